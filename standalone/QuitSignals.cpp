#include "QuitSignals.h"

#include <juce_events/juce_events.h>

#if JUCE_LINUX || JUCE_BSD
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// A signal handler may only do async-signal-safe work, so it writes one byte into a pipe whose
// read end the message loop watches.
int pipeFds[2] = {-1, -1};
constexpr int handledSignals[] = {SIGTERM, SIGINT, SIGHUP};

void onSignal (int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write (pipeFds[1], &byte, 1);
}
} // namespace

QuitSignals::QuitSignals (std::function<void()> onQuitRequest)
{
    if (::pipe (pipeFds) != 0)
        return;

    for (auto fd : pipeFds)
    {
        ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) | O_NONBLOCK);
        ::fcntl (fd, F_SETFD, FD_CLOEXEC);
    }

    juce::LinuxEventLoop::registerFdCallback (pipeFds[0],
                                              [callback = std::move (onQuitRequest)] (int fd)
                                              {
                                                  char bytes[16];
                                                  while (::read (fd, bytes, sizeof (bytes)) > 0)
                                                  {
                                                  }
                                                  callback();
                                              });

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset (&action.sa_mask);
    for (auto sig : handledSignals)
        sigaction (sig, &action, nullptr);
}

QuitSignals::~QuitSignals()
{
    if (pipeFds[0] < 0)
        return;

    // From here on a signal ends the process the default way.
    for (auto sig : handledSignals)
        std::signal (sig, SIG_DFL);

    juce::LinuxEventLoop::unregisterFdCallback (pipeFds[0]);
    ::close (pipeFds[0]);
    ::close (pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
}

#else

// Other platforms deliver their quit requests to the application object themselves.
QuitSignals::QuitSignals (std::function<void()>) {}
QuitSignals::~QuitSignals() = default;

#endif
