#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace ravivar {

// What a start from the command line hands to the program already running with the same
// settings file, over its single-instance socket: reservation lines to append (the running
// program writes them to its own reservation file, its file watch reloads once) or an iEPG file
// to confirm in its window. One request a line, one answer a line; each request carries an id
// that its answer repeats, and the program answers an append only once it has written it, so a
// line handed over is written once, by the program alone.

struct HandOver
{
    enum class Result {
        NoProgram, // none runs with the settings file: the caller does it itself
        Done, // written (append) or taken by the window (import)
        Refused, // the program could not or would not (reason)
        NoWindow, // an import to a program without a window (the service)
        NoAnswer, // handed over, but no answer came in time: it may still be done
        Unreachable, // a program holds the lock but cannot be reached (reason)
    };
    Result result = Result::NoProgram;
    QString reason;
};

// The patience of a client: the running program may be within an entry's waits; its event loop
// answers all the same.
constexpr int HandOverAnswerMs = 30000;

HandOver handOverAppend(const QString &iniPath, const QString &reservPath, const QStringList &lines,
    int answerMs = HandOverAnswerMs);
HandOver handOverImport(const QString &iniPath, const QString &iepgPath);

// The running program's side: answers the requests that SingleInstance passes on.
class HandOverDesk : public QObject
{
    Q_OBJECT

public:
    // reservPath: the program's own reservation file, asked at each request (the settings may
    // have changed it); withWindow: whether iEPG files can be confirmed here.
    HandOverDesk(std::function<QString()> reservPath, bool withWindow, QObject *parent = nullptr);
    // The answer line for one request line; empty for a request it does not know.
    QByteArray answer(const QByteArray &request);

Q_SIGNALS:
    // An iEPG file to confirm; emitted after the answer has gone.
    void importRequested(const QString &path);

private:
    std::function<QString()> m_reservPath;
    bool m_withWindow;
    QList<QByteArray> m_written; // ids of the appends written, newest last
};

} // namespace ravivar
