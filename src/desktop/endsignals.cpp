/*
 * Turns SIGTERM, SIGINT and SIGHUP into Qt signals on the event thread through a self-pipe. The
 * handler writes the signal's number as one byte. The read end's notifier then calls readSignal,
 * which drains the pipe and emits hangUp and endAsked. The pipe is one static pair shared by the
 * watching instance. The destructor restores default handling and closes it.
 */
#include "desktop/endsignals.h"

#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace ravivar {

namespace {
int signalPipe[2] = { -1, -1 };
}

EndSignals::EndSignals(QObject *parent)
    : QObject(parent)
{
}

EndSignals::~EndSignals()
{
    if (!m_watching)
        return;
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    if (m_hangUpWatched)
        std::signal(SIGHUP, SIG_DFL);
    delete m_notifier;
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

void EndSignals::onSignal(int signal)
{
    const char byte = char(signal);
    // Only async-signal-safe work here; a full pipe means an end is on its way already.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

bool EndSignals::watch()
{
    if (m_watching)
        return true;
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    m_watching = true;
    m_notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &EndSignals::readSignal);
    struct sigaction action = {};
    action.sa_handler = &EndSignals::onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted by the handler resume.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    struct sigaction before = {};
    // SIGHUP is taken only when it was not ignored at start (nohup); the flag lets the destructor
    // reset only what was set.
    m_hangUpWatched = sigaction(SIGHUP, nullptr, &before) == 0 && before.sa_handler != SIG_IGN
        && sigaction(SIGHUP, &action, nullptr) == 0;
    return true;
}

void EndSignals::readSignal()
{
    char buffer[16];
    bool end = false;
    bool hangUpSeen = false;
    // Reads until the non-blocking pipe is empty, so signals arriving together give at most one
    // emission of each kind, hangUp before endAsked.
    for (ssize_t n; (n = ::read(signalPipe[0], buffer, sizeof buffer)) > 0;) {
        for (ssize_t i = 0; i < n; ++i)
            (buffer[i] == char(SIGHUP) ? hangUpSeen : end) = true;
    }
    if (hangUpSeen)
        Q_EMIT hangUp();
    if (end)
        Q_EMIT endAsked();
}

void EndSignals::runEnded() { }

} // namespace ravivar
