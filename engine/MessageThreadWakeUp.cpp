#include "engine/MessageThreadWakeUp.h"

#include <sys/eventfd.h>
#include <unistd.h>

namespace tessaline
{

MessageThreadWakeUp::MessageThreadWakeUp (std::function<void()> callOnMessageThread)
    : function (std::move (callOnMessageThread))
{
    eventFd = ::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (eventFd < 0 || juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;

    juce::LinuxEventLoop::registerFdCallback (eventFd, [this] (int fd) { answer (fd); });
    connected = true;
}

MessageThreadWakeUp::~MessageThreadWakeUp()
{
    if (connected)
        juce::LinuxEventLoop::unregisterFdCallback (eventFd);
    if (eventFd >= 0)
        ::close (eventFd);
}

bool MessageThreadWakeUp::signal() noexcept
{
    if (! connected)
        return false;

    // A non-blocking write of eight bytes to the counter: it never waits (a full counter,
    // which would take 2^64 - 2 signals, fails at once and still leaves the loop woken).
    const eventfd_t one = 1;
    [[maybe_unused]] const auto written = ::write (eventFd, &one, sizeof (one));
    return true;
}

void MessageThreadWakeUp::answer (int fd)
{
    // Reading resets the counter, so the loop does not call again for the same signals.
    eventfd_t count = 0;
    [[maybe_unused]] const auto read = ::read (fd, &count, sizeof (count));
    function();
}

} // namespace tessaline
