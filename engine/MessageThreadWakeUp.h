#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace tessaline
{

/**
    Runs a function on the message thread soon after any thread has signalled it, the audio
    thread included. Signalling takes no lock and allocates nothing: it adds one to a Linux
    event counter that the message loop polls (the host's run loop, or JUCE's own), which
    wakes the loop at once. Signals that arrive before the function has run are answered by
    one call.
*/
class MessageThreadWakeUp
{
public:
    /** Sets up the wake-up; call it on the message thread. */
    explicit MessageThreadWakeUp (std::function<void()> callOnMessageThread);
    ~MessageThreadWakeUp();

    /** Any thread: asks for a call of the function on the message thread. Returns false when
        the wake-up could not be set up (no event counter or no message loop to watch it). */
    bool signal() noexcept;

    /** True when signals reach the message loop. */
    bool isConnected() const noexcept { return connected; }

private:
    void answer (int fd);

    std::function<void()> function;
    int eventFd = -1;
    bool connected = false;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadWakeUp)
};

} // namespace tessaline
