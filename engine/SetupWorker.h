#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include <semaphore.h>

namespace tessaline
{

/**
    What the calling thread is known to be doing, kept per thread (a thread id that the system
    hands out again to a new thread never inherits it).
*/
namespace threadRole
{
    /** Marks the calling thread as the one that runs the message loop. */
    void noteMessageLoop() noexcept;

    /** Whether the calling thread may wait for the engine's lock and allocate: a thread known
        to run the message loop, or one of the engine's own. Any other thread (the host's audio
        threads, whatever pool they come from, and threads nobody knows) may not. */
    bool mayBlock() noexcept;
} // namespace threadRole

/**
    A thread of the engine's own for the work that the audio thread must not do: allocating
    and releasing the storage of a new set-up. Waking it takes no lock and allocates nothing
    (a semaphore post). It runs from construction to destruction; the job runs once per
    wake-up (wake-ups that come while it runs are answered by one more run).
*/
class SetupWorker
{
public:
    explicit SetupWorker (std::function<void()> job);

    /** Stops the thread after the job it is running, if any. */
    ~SetupWorker();

    /** Any thread: asks for a run of the job. */
    void wake() noexcept;

    /** Stops the thread early (the destructor does it otherwise); wake() then does nothing. */
    void stop();

private:
    void run();

    const std::function<void()> job;
    sem_t semaphore {};
    std::atomic<bool> stopping { false }, pending { false };
    std::thread thread;

    SetupWorker (const SetupWorker&) = delete;
    SetupWorker& operator= (const SetupWorker&) = delete;
};

} // namespace tessaline
