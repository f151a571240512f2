#include "engine/SetupWorker.h"

#include <cerrno>

namespace tessaline
{

namespace
{
// Per thread, so that neither a reused thread id nor a full table can mislead the engine.
thread_local bool runsMessageLoop = false;
thread_local bool isEngineThread = false;
} // namespace

void threadRole::noteMessageLoop() noexcept
{
    runsMessageLoop = true;
}

bool threadRole::mayBlock() noexcept
{
    return runsMessageLoop || isEngineThread;
}

SetupWorker::SetupWorker (std::function<void()> j) : job (std::move (j))
{
    sem_init (&semaphore, 0, 0);
    thread = std::thread ([this] { run(); });
}

SetupWorker::~SetupWorker()
{
    stop();
    sem_destroy (&semaphore);
}

void SetupWorker::stop()
{
    if (stopping.exchange (true) || ! thread.joinable())
        return;
    sem_post (&semaphore);
    thread.join();
}

void SetupWorker::wake() noexcept
{
    // One post per run asked for: a burst of wake-ups from the audio thread costs one run more.
    if (! pending.exchange (true, std::memory_order_acq_rel))
        sem_post (&semaphore);
}

void SetupWorker::run()
{
    isEngineThread = true;
    for (;;)
    {
        while (sem_wait (&semaphore) != 0 && errno == EINTR)
        {
        }
        if (stopping.load())
            return;
        pending.store (false, std::memory_order_release);
        job();
    }
}

} // namespace tessaline
