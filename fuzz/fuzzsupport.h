#pragma once

#include "core/context.h"
#include "support/scripteddialogs.h"

#include <QByteArray>
#include <QString>
#include <memory>

using namespace ravivar;

// What every fuzz target shares: one Qt application for the process, a scratch folder, and a
// context with scripted dialogs that never block.
struct FuzzApp
{
    static FuzzApp &instance();

    QString folder;
    // A fresh context in the scratch folder (settings file path set, dialogs scripted; *script,
    // when given, is set to them).
    std::unique_ptr<Context> makeContext(ScriptedDialogs **script = nullptr) const;
    // Writes raw bytes to a file in the scratch folder and returns its path.
    QString writeFile(const QString &name, const QByteArray &bytes) const;
};
