#pragma once

#include "core/context.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// A context in a temporary application folder with scripted dialogs.
struct TestApp
{
    TestApp();
    QTemporaryDir dir;
    std::unique_ptr<Context> ctx;

    ScriptedDialogs &dialogs() { return *ctx->script(); }
    QString path(const QString &name) const { return dir.filePath(name); }
    // Writes a UTF-8 file (CRLF line ends) into the folder and returns its path.
    QString writeFile(const QString &name, const QStringList &lines) const;
};

// The path of a fixture file under tests/fixtures.
QString fixturePath(const QString &name);
