#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

class QSocketNotifier;

// A simulated transmitter unit on a pseudo-terminal. The program opens the pty's slave side as
// its serial port; the unit reads the master side. It records every text it receives (up to and
// including the carriage return) with its arrival time, and answers the check "/c" with "Ok" CR LF.
// Its answer can be withheld, delayed, cut into pieces or preceded by a stray line, and the unit
// can be pulled (the pty disappears) and plugged in again (a new pty behind the same link path).
// It works on the event loop of the thread it lives on: tests use it in-process.
class UnitSim : public QObject
{
    Q_OBJECT

public:
    struct Received
    {
        QByteArray text; // the bytes of one text, its closing carriage return included
        qint64 elapsedMs; // since start()
        QDateTime at; // wall-clock time of arrival
        qint64 atUsecs = 0; // the same, in microseconds since the epoch
    };

    explicit UnitSim(QObject *parent = nullptr);
    ~UnitSim() override;

    // Opens a pty and listens on it. linkPath, when given, is kept as a symlink to the pty's
    // device (replaced if it exists), so a settings file can name a path that survives a
    // re-plug. False (with errorString()) when no pty can be had.
    bool start(const QString &linkPath = QString());
    void stop();
    bool isPresent() const { return m_master >= 0; }
    QString devicePath() const { return m_path; } // the pty's slave device, /dev/pts/N
    QString linkPath() const { return m_linkPath; }
    QString errorString() const { return m_error; }

    // The unit pulled: the pty is closed (the program's port sees the device gone); the link
    // path is removed. plugIn() opens a new pty and points the link path at it again.
    void unplug();
    bool plugIn();

    // How the unit answers "/c".
    void setSilent(bool silent) { m_silent = silent; }
    void setAnswerDelay(int ms) { m_answerDelayMs = ms; } // the whole answer comes ms late
    void setPieces(bool pieces, int gapMs = 20) // "Ok", CR, LF as three writes
    {
        m_pieces = pieces;
        m_pieceGapMs = gapMs;
    }
    // A line (with CR LF) written before "Ok"; an empty line gives a lone line break; a null
    // QByteArray means none.
    void setStrayLine(const QByteArray &line) { m_strayLine = line; }
    void setIgnoreChecks(int n) { m_ignoreChecks = n; } // the next n checks go unanswered

    // Writes raw bytes to the program as if the unit had sent them (chatter, a lone line break).
    bool write(const QByteArray &bytes);

    const QList<Received> &received() const { return m_received; }
    QList<QByteArray> texts() const;
    QByteArray bytes() const { return m_bytes; } // every byte received, in order
    int checksAnswered() const { return m_checksAnswered; }
    void clearReceived();

Q_SIGNALS:
    void textReceived(const QByteArray &text, qint64 elapsedMs);
    void answered(); // the last piece of an answer has been written
    void presenceChanged(bool present);

private:
    bool openPty();
    void closePty();
    void updateLink();
    void onReadable();
    void answerCheck();
    void writeAfter(int ms, const QByteArray &bytes, bool last);

    int m_master = -1;
    int m_slaveKeep = -1; // a slave fd held open so the master never sees a hang-up between opens
    QSocketNotifier *m_notifier = nullptr;
    QString m_path;
    QString m_linkPath;
    QString m_error;
    QElapsedTimer m_clock;
    QByteArray m_pending; // bytes of a text not yet closed by its carriage return
    QByteArray m_bytes;
    QList<Received> m_received;
    int m_checksAnswered = 0;
    quint64 m_generation = 0; // answers scheduled before an unplug are dropped

    bool m_silent = false;
    int m_answerDelayMs = 0;
    bool m_pieces = false;
    int m_pieceGapMs = 20;
    QByteArray m_strayLine;
    int m_ignoreChecks = 0;
};
