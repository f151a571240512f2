#pragma once

#include "engine/EngineHost.h"
#include "engine/LinearPhaseCycle.h"
#include "engine/SetupWorker.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>

namespace tessaline
{

/** The set-up that the processing mode and upsampling parameters ask for. */
struct SetupChoice
{
    int upsamplingCode, factor, mode, blockLength;
};

/**
    When and where the engine's set-up is rebuilt, and what the host learns of it: the lock that
    rebuilds hold and the block operation only tries, a rebuild that waits for the message
    thread, the worker that makes a waiting set-up's storage when the message thread does not
    answer in time (a block takes it over without waiting or allocating), and the latency.
*/
class SetupControl
{
public:
    static constexpr double waitSeconds = 0.01; ///< the longest wait of the audio for the message thread's rebuild

    explicit SetupControl (EngineHost& host);
    ~SetupControl();

    /** Stops the worker after the job it runs; it makes nothing afterwards. */
    void stopWorker();

    juce::CriticalSection& getLock() noexcept { return lock; }

    /** What "Auto" stands for from now on (prepare). */
    void setAutomaticCode (double hostRate) noexcept { automaticCode.store (automaticUpsamplingFor (hostRate), std::memory_order_relaxed); }

    /** The set-up the parameters ask for now. */
    SetupChoice choose() const noexcept;

    /** Whether a rebuild for that choice would change the factor or the block length built last. */
    bool differsFromBuilt (const SetupChoice& choice) const noexcept
    {
        return choice.factor != builtFactor.load() || choice.blockLength != builtBlockLength.load();
    }

    /** A rebuild has built this factor and block length, with this latency. */
    void noteBuilt (int factor, int blockLength, int latency) noexcept;

    /** Asks for a rebuild that waits (offline the next block runs it; in real time the message
        thread is woken). Any thread, no lock, no allocation. */
    void request() noexcept;

    bool isPending() const noexcept { return pending.load (std::memory_order_acquire); }

    /** Takes the waiting request over, before the parameters are read: a change that lands
        after this asks again. Under the lock. */
    void takeRequest() noexcept { pending.exchange (false); }

    /** The wait is over: its silence counts from nothing again, and the worker is not asked. */
    void endWait() noexcept
    {
        workerAsked.store (false, std::memory_order_release);
        pendingSilence = 0;
    }

    /** The block operation's silent block while a rebuild waits: once waitSeconds of audio have
        been silenced (at least one block), the worker is asked for the set-up's storage. */
    void waitSilently (int samples, double hostRate) noexcept;

    /** The storage the worker made for the waiting rebuild, if any; the caller owns it. */
    LinearPhaseCycle::Storage* takePrepared() noexcept { return preparedStorage.exchange (nullptr); }

    /** Storage made for a set-up asked for earlier: the request stands, the worker releases it
        and makes the one asked for now. */
    void putBack (LinearPhaseCycle::Storage* storage) noexcept;

    /** Storage the block operation let go (the old set-up's, or a new one it did not need):
        the worker releases it, and the host learns the latency of what is now built. */
    void retire (LinearPhaseCycle::Storage* storage) noexcept;

    /** After a rebuild under the lock: storage the worker made for it is not needed any more. */
    void afterRebuild() noexcept;

    bool isSetupPrepared() const noexcept { return preparedStorage.load (std::memory_order_acquire) != nullptr; }

    /** Tells the host the latest set-up's latency, once the set-up is complete and its lock
        free: a host that goes on when it learns the new latency must not meet a busy lock and
        hear a block of silence. Not on the audio thread in real time. */
    void reportLatency();

private:
    void runWorker();

    EngineHost& host;
    juce::CriticalSection lock;
    std::atomic<bool> pending { false };
    int pendingSilence = 0; // host samples silenced while a requested rebuild waited (under the lock)
    std::atomic<int> automaticCode { upsampling8x };
    std::atomic<int> builtFactor { -1 }, builtBlockLength { -1 }; // for checks off the lock
    std::atomic<int> latestLatency { 0 };                         // the last rebuild's
    std::recursive_mutex latencyReportLock;                       // never taken by the audio thread in real time

    // Storage the worker made for the waiting rebuild, and storage the block operation let go
    // (a stack through Storage::next), which the worker releases.
    std::atomic<LinearPhaseCycle::Storage*> preparedStorage { nullptr }, retiredStorage { nullptr };
    std::atomic<bool> workerAsked { false }; // the waiting rebuild is the worker's to prepare
    SetupWorker worker { [this] { runWorker(); } };
};

} // namespace tessaline
