#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace tessaline
{

/**
    Runs a function on the message thread soon after any thread has signalled it, the audio
    thread included. Signalling takes no lock and allocates nothing: it adds one to a Linux
    event counter that the message loop polls (the host's run loop, or JUCE's own), which
    wakes the loop at once. Signals that arrive before the function has run are answered by
    one call.

    The message loop may still call a callback that it gathered before the wake-up was
    destroyed (JUCE's run loop calls copies outside its lock), so the callback holds the
    counter and the function through a channel of its own: the destructor returns only once
    no call of the function is in flight, none can start afterwards, and the counter is
    closed only when the last copy of the callback has gone.
*/
class MessageThreadWakeUp
{
public:
    /** Sets up the wake-up; call it on the message thread. */
    explicit MessageThreadWakeUp (std::function<void()> callOnMessageThread);

    /** Any thread but the audio thread. Waits for a call of the function in flight on another
        thread; a call on this thread (the function destroying its own wake-up) is not waited for. */
    ~MessageThreadWakeUp();

    /** Any thread: asks for a call of the function on the message thread. Returns false when
        the wake-up could not be set up (no event counter or no message loop to watch it). */
    bool signal() noexcept;

    /** True when signals reach the message loop. */
    bool isConnected() const noexcept { return connected; }

private:
    struct Channel;

    std::shared_ptr<Channel> channel;
    int eventFd = -1; // the channel's counter, open as long as the channel lives
    bool connected = false;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadWakeUp)
};

} // namespace tessaline
