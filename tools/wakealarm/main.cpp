// ravivar-wakealarm: holds one wake alarm for ravivar, which lacks the capability to set one.
// Installed with CAP_WAKE_ALARM. Reads moments (seconds since the epoch, one a line; 0 drops the
// alarm) on its standard input and answers each with "armed <seconds>", "dropped" or
// "error <reason>". The alarm lives on the kernel's alarm timer, one per process, and goes with
// it: the helper ends when its input closes, so no alarm outlives the program.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

void answer(const std::string &text)
{
    std::fputs((text + "\n").c_str(), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **)
{
    if (argc > 1) {
        std::fputs("usage: ravivar-wakealarm (moments on standard input)\n", stderr);
        return 2;
    }
    const int fd = ::timerfd_create(CLOCK_REALTIME_ALARM, TFD_CLOEXEC);
    if (fd < 0) {
        answer(std::string("error ") + std::strerror(errno));
        return 1;
    }
    answer("ready");
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
        char *end = nullptr;
        errno = 0;
        const long long seconds = std::strtoll(line, &end, 10);
        if (end == line || errno != 0 || seconds < 0) {
            answer("error unreadable moment");
            continue;
        }
        itimerspec spec {};
        spec.it_value.tv_sec = time_t(seconds);
        if (::timerfd_settime(fd, TFD_TIMER_ABSTIME, &spec, nullptr) != 0)
            answer(std::string("error ") + std::strerror(errno));
        else
            answer(seconds == 0 ? "dropped" : "armed " + std::to_string(seconds));
    }
    ::close(fd);
    return 0;
}
