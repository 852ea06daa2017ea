#include "window/programend.h"

#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

// SIGTERM and SIGINT end the program as closing its window does.

namespace {
int signalPipe[2] = { -1, -1 };
}

ProgramEnd::~ProgramEnd()
{
    if (!m_watching)
        return;
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    delete m_notifier;
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

void ProgramEnd::onSignal(int signal)
{
    const char byte = char(signal);
    // Only async-signal-safe work here; a full pipe means an end is on its way already.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

bool ProgramEnd::watchSignals()
{
    if (m_watching)
        return true;
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    m_watching = true;
    m_notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ProgramEnd::readSignal);
    struct sigaction action = {};
    action.sa_handler = &ProgramEnd::onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    return true;
}

void ProgramEnd::readSignal()
{
    char buffer[16];
    while (::read(signalPipe[0], buffer, sizeof buffer) > 0) { }
    end();
}
