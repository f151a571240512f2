#include "engine/MessageThreadWakeUp.h"

#include <mutex>

#include <sys/eventfd.h>
#include <unistd.h>

namespace tessaline
{

/** What the registered callback reaches: the counter and the function, with the switch that
    the owner's destructor turns off. */
struct MessageThreadWakeUp::Channel
{
    explicit Channel (std::function<void()> f)
        : function (std::move (f)), fd (::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC))
    {
    }

    ~Channel()
    {
        if (fd >= 0)
            ::close (fd);
    }

    void answer()
    {
        // Reading resets the counter, so the loop does not call again for the same signals.
        eventfd_t count = 0;
        [[maybe_unused]] const auto read = ::read (fd, &count, sizeof (count));

        const std::lock_guard<std::recursive_mutex> held (mutex);
        if (open)
            function();
    }

    /** Returns once no call of the function runs on another thread; none starts afterwards. */
    void shut()
    {
        const std::lock_guard<std::recursive_mutex> held (mutex);
        open = false;
    }

    std::recursive_mutex mutex; // held by a call of the function
    bool open = true;
    const std::function<void()> function;
    const int fd;
};

MessageThreadWakeUp::MessageThreadWakeUp (std::function<void()> callOnMessageThread)
    : channel (std::make_shared<Channel> (std::move (callOnMessageThread))),
      eventFd (channel->fd)
{
    if (eventFd < 0 || juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;

    juce::LinuxEventLoop::registerFdCallback (eventFd, [c = channel] (int) { c->answer(); });
    connected = true;
}

MessageThreadWakeUp::~MessageThreadWakeUp()
{
    if (connected)
        juce::LinuxEventLoop::unregisterFdCallback (eventFd);
    channel->shut();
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

} // namespace tessaline
