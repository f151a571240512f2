#include "engine/SetupControl.h"

#include <algorithm>
#include <utility>

namespace tessaline
{

SetupControl::SetupControl (EngineHost& h) : host (h)
{
}

SetupControl::~SetupControl()
{
    stopWorker();
    delete preparedStorage.exchange (nullptr);
    for (auto* r = retiredStorage.exchange (nullptr); r != nullptr;)
        delete std::exchange (r, r->next);
}

void SetupControl::stopWorker()
{
    worker.stop();
}

SetupChoice SetupControl::choose() const noexcept
{
    const int u = juce::roundToInt (host.plainValue (entryUpsampling));
    const int code = u >= upsamplingOff && u <= upsampling8x ? u : automaticCode.load (std::memory_order_relaxed);
    const int mode = juce::roundToInt (host.plainValue (entryProcessingMode));
    return { code, factorOfUpsampling (code), mode, blockLengthOfMode (mode, host.isOffline()) };
}

void SetupControl::noteBuilt (int factor, int blockLength, int latency) noexcept
{
    latestLatency.store (latency, std::memory_order_release);
    builtFactor.store (factor);
    builtBlockLength.store (blockLength);
}

void SetupControl::request() noexcept
{
    if (pending.exchange (true, std::memory_order_acq_rel))
        return; // already asked for

    // Offline the next block runs it, at the change's sample; a rebuild on the message thread
    // could instead meet a block there and silence it, different in every render.
    if (! host.isOffline())
        host.wakeMessageThread();
}

void SetupControl::waitSilently (int samples, double hostRate) noexcept
{
    pendingSilence += samples;
    const int wait = std::max (1, (int) (hostRate * waitSeconds));
    if (pendingSilence >= wait && ! workerAsked.exchange (true, std::memory_order_acq_rel))
        worker.wake();
}

void SetupControl::putBack (LinearPhaseCycle::Storage* storage) noexcept
{
    pending.store (true);
    retire (storage);
}

void SetupControl::retire (LinearPhaseCycle::Storage* storage) noexcept
{
    storage->next = retiredStorage.load (std::memory_order_relaxed);
    while (! retiredStorage.compare_exchange_weak (storage->next, storage, std::memory_order_release, std::memory_order_relaxed))
    {
    }
    worker.wake();
}

void SetupControl::afterRebuild() noexcept
{
    if (preparedStorage.load() != nullptr)
        worker.wake();
}

void SetupControl::reportLatency()
{
    // Whoever reports last makes sure the host holds the latest set-up's latency. The message
    // thread and the worker may both report: one at a time.
    const std::lock_guard<std::recursive_mutex> oneAtATime (latencyReportLock);
    for (;;)
    {
        const int latency = latestLatency.load (std::memory_order_acquire);
        if (host.reportedLatency() != latency)
            host.reportLatency (latency);
        if (latestLatency.load (std::memory_order_acquire) == latency)
            return;
    }
}

void SetupControl::runWorker()
{
    // Release what the block operation let go; the set-up it took over is complete then, and
    // the message thread tells the host its latency (or this thread, where no loop runs).
    auto* retired = retiredStorage.exchange (nullptr, std::memory_order_acquire);
    const bool tookOver = retired != nullptr;
    while (retired != nullptr)
        delete std::exchange (retired, retired->next);
    if (tookOver && ! host.wakeMessageThread())
        reportLatency();

    if (pending.load() && workerAsked.load() && ! host.isOffline())
    {
        const auto choice = choose();
        delete preparedStorage.exchange (LinearPhaseCycle::makeStorage (choice.blockLength, choice.factor).release());
    }

    // Storage that nobody waits for any more goes at once: either this sees the rebuild that
    // made it needless, or that rebuild sees the storage and wakes this thread again.
    if (! pending.load())
        delete preparedStorage.exchange (nullptr);
}

} // namespace tessaline
