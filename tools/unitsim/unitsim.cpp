/*
 * Simulates the transmitter unit on a pseudo-terminal whose slave side the program opens as its
 * serial port, while this object reads and writes the master side. start() or plugIn() opens the
 * pty and points the optional link path at it; onReadable() collects bytes into texts closed by a
 * carriage return, records and signals each one, and hands an exact "/c" check to answerCheck().
 * answerCheck() plans its writes through writeAfter(), whose delayed writes carry the pty
 * generation, so closePty() in unplug() or stop() voids any answer still waiting.
 */
#include "unitsim.h"

#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Must be called right after the failing call, before anything else can change errno.
QString systemError(const char *what)
{
    return QString::fromLocal8Bit(what) + u": "_s + QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

UnitSim::UnitSim(QObject *parent)
    : QObject(parent)
{
}

UnitSim::~UnitSim()
{
    stop();
}

// Calling stop() first lets start() be repeated: the old pty is closed and the old link removed
// before the new link path is stored; the clock restarts, so elapsedMs counts from this call.
bool UnitSim::start(const QString &linkPath)
{
    stop();
    m_linkPath = linkPath;
    m_clock.start();
    if (!openPty())
        return false;
    updateLink();
    return true;
}

// Removes the link even when no pty was open, so stop() after a failed start() still clears the
// path.
void UnitSim::stop()
{
    closePty();
    if (!m_linkPath.isEmpty())
        QFile::remove(m_linkPath);
}

// A no-op when already absent, so presenceChanged(false) is emitted only on a real change.
void UnitSim::unplug()
{
    if (!isPresent())
        return;
    closePty();
    if (!m_linkPath.isEmpty())
        QFile::remove(m_linkPath);
    Q_EMIT presenceChanged(false);
}

bool UnitSim::plugIn()
{
    if (isPresent())
        return true;
    // The clock from start() keeps running across re-plugs, so elapsed times stay comparable; it
    // is started here only when plugIn() comes without start().
    if (!m_clock.isValid())
        m_clock.start();
    if (!openPty())
        return false;
    updateLink();
    Q_EMIT presenceChanged(true);
    return true;
}

bool UnitSim::openPty()
{
    // The usual order is posix_openpt, grantpt, unlockpt, then ptsname; each failure closes the
    // master and leaves errorString() naming the step that failed.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) {
        m_error = systemError("posix_openpt");
        return false;
    }
    if (grantpt(master) != 0 || unlockpt(master) != 0) {
        m_error = systemError("grantpt/unlockpt");
        ::close(master);
        return false;
    }
    const char *name = ptsname(master);
    if (!name) {
        m_error = systemError("ptsname");
        ::close(master);
        return false;
    }
    const QString path = QString::fromLocal8Bit(name);
    // The slave is opened here and held in m_slaveKeep, so the master stays connected even before
    // the program opens the device.
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (slave < 0) {
        m_error = systemError("open slave");
        ::close(master);
        return false;
    }
    // Raw both ways: no echo, no line editing, no CR/LF translation.
    termios tio {};
    // If the attributes cannot be read, the slave keeps its defaults and the pty is still used.
    if (tcgetattr(slave, &tio) == 0) {
        cfmakeraw(&tio);
        cfsetispeed(&tio, B9600);
        cfsetospeed(&tio, B9600);
        tcsetattr(slave, TCSANOW, &tio);
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);

    m_master = master;
    m_slaveKeep = slave;
    m_path = path;
    // Drops any half text from an earlier pty, so it is not joined to the first bytes on the new
    // one.
    m_pending.clear();
    m_notifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &UnitSim::onReadable);
    return true;
}

void UnitSim::closePty()
{
    // Raising the generation voids every answer writeAfter() scheduled on the pty being closed.
    ++m_generation;
    delete m_notifier;
    m_notifier = nullptr;
    if (m_master >= 0)
        ::close(m_master);
    if (m_slaveKeep >= 0)
        ::close(m_slaveKeep);
    m_master = -1;
    m_slaveKeep = -1;
}

void UnitSim::updateLink()
{
    if (m_linkPath.isEmpty())
        return;
    // Replace the link in one step, so the program never finds the path missing mid-update.
    const QByteArray link = QFile::encodeName(m_linkPath);
    // For a link /tmp/ravivar-com1 the new symlink is made as /tmp/ravivar-com1.new and renamed
    // over the old one.
    const QByteArray temp = link + ".new";
    ::unlink(temp.constData());
    // On failure the pty stays open and start() still succeeds; only m_error records it.
    if (::symlink(QFile::encodeName(m_path).constData(), temp.constData()) != 0
        || ::rename(temp.constData(), link.constData()) != 0) {
        m_error = systemError("symlink");
        ::unlink(temp.constData());
    }
}

// Reads until the non-blocking master reports EAGAIN, so one notifier wakeup drains everything
// waiting.
void UnitSim::onReadable()
{
    char buf[512];
    for (;;) {
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n > 0) {
            for (ssize_t i = 0; i < n; ++i) {
                m_bytes.append(buf[i]);
                m_pending.append(buf[i]);
                // A text ends at each CR; an LF after it starts the next pending text, so
                // "a\r\nb\r" gives "a\r" and "\nb\r".
                if (buf[i] != '\r')
                    continue;
                const QByteArray text = m_pending;
                m_pending.clear();
                const qint64 ms = m_clock.elapsed();
                timespec now {};
                ::clock_gettime(CLOCK_REALTIME, &now);
                m_received.append({ text, ms, QDateTime::currentDateTime(),
                    qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000 });
                Q_EMIT textReceived(text, ms);
                // Only the exact bytes "/c\r" count as a check; "/c" followed by other bytes, or
                // with a leading LF, gets no answer.
                if (text == "/c\r")
                    answerCheck();
                // A textReceived listener may have unplugged the unit, closing m_master; reading
                // on would use a closed descriptor.
                if (!isPresent())
                    return; // unplugged by a listener
            }
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return;
        // Nothing holds the slave side (should not happen while m_slaveKeep is open): rest a
        // moment rather than spin on a readable-but-hung-up master.
        if (m_notifier) {
            m_notifier->setEnabled(false);
            QPointer<QSocketNotifier> notifier = m_notifier;
            QTimer::singleShot(100, this, [notifier] {
                if (notifier)
                    notifier->setEnabled(true);
            });
        }
        return;
    }
}

// The checks run in order: silence wins over everything, then each ignored check uses up one
// count, and only then is an answer scheduled.
void UnitSim::answerCheck()
{
    if (m_silent)
        return;
    if (m_ignoreChecks > 0) {
        --m_ignoreChecks;
        return;
    }
    // With a 100 ms delay, a 20 ms gap and pieces on: the stray line and "Ok" are due at 100 ms,
    // CR at 120 ms, and LF at 140 ms, when answered() is emitted.
    int at = m_answerDelayMs;
    if (!m_strayLine.isNull())
        writeAfter(at, m_strayLine + "\r\n", false);
    if (m_pieces) {
        writeAfter(at, "Ok", false);
        writeAfter(at + m_pieceGapMs, "\r", false);
        writeAfter(at + 2 * m_pieceGapMs, "\n", true);
    } else {
        writeAfter(at, "Ok\r\n", true);
    }
}

void UnitSim::writeAfter(int ms, const QByteArray &bytes, bool last)
{
    // The lambda keeps its own copy of the bytes, so a delayed write does not depend on the
    // caller's array.
    auto send = [this, bytes, last] {
        write(bytes);
        if (last) {
            ++m_checksAnswered;
            Q_EMIT answered();
        }
    };
    // A zero or negative delay writes at once, still inside onReadable(), and skips the generation
    // check.
    if (ms <= 0) {
        send();
        return;
    }
    const quint64 generation = m_generation;
    QTimer::singleShot(ms, Qt::PreciseTimer, this, [this, generation, send] {
        if (generation == m_generation)
            send();
    });
}

// Loops over partial writes; false when no pty is open or write() fails for any reason but EINTR,
// by which time part of the bytes may already have been written.
bool UnitSim::write(const QByteArray &bytes)
{
    if (m_master < 0)
        return false;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

QList<QByteArray> UnitSim::texts() const
{
    QList<QByteArray> out;
    out.reserve(m_received.size());
    for (const Received &r : m_received)
        out.append(r.text);
    return out;
}

// Leaves m_pending and checksAnswered untouched, so a text half received and the answer count
// survive the clear.
void UnitSim::clearReceived()
{
    m_received.clear();
    m_bytes.clear();
}
