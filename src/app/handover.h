#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace ravivar {

// What a start from the command line hands to the program already running with the same
// settings file, over its single-instance socket: reservation lines to append (the running
// program writes them, its file watch reloads once) or an iEPG file to confirm in its window.
// One request a line, one answer a line.

// The answer of an append: nullopt when no program answers on the socket (none runs), else
// empty for written or the reason it could not be.
std::optional<QString> handOverAppend(
    const QString &iniPath, const QString &reservPath, const QStringList &lines);
// True when a running program took the file.
bool handOverImport(const QString &iniPath, const QString &iepgPath);

// The running program's side: answers the requests that SingleInstance passes on.
class HandOverDesk : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    // The answer line for one request line; empty for a request it does not know.
    QByteArray answer(const QByteArray &request);

Q_SIGNALS:
    // An iEPG file to confirm; emitted after the answer has gone.
    void importRequested(const QString &path);
};

} // namespace ravivar
