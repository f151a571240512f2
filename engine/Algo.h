#pragma once

#include "engine/BlockState.h"
#include "engine/EngineHost.h"
#include "engine/ForwardChain.h"
#include "engine/LinearPhaseCycle.h"
#include "engine/OutputStage.h"
#include "engine/ParameterFollower.h"
#include "engine/SetupControl.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace tessaline
{

/**
    The equaliser engine owned by the processor, which it meets through an EngineHost.

    Gains, frequencies, bandwidths and the output gain follow the parameters through 20 ms
    smoothers; a change of the processing mode or the upsampling rebuilds the set-up under the
    engine's lock. The block operation only tries that lock and outputs silence when it is busy.

    A rebuild runs at once on the thread that asks for it only where that thread may wait for
    the lock and allocate: the message thread, or a thread of the engine's own. Asked for on any
    other thread (host automation on the audio thread, whatever thread a host's pool processes
    on), it waits. When the host processes offline, the next block runs it, so an offline render
    is exact and the same every time. In real time it is handed to the message thread, woken at
    once (and looked for every messagePollIntervalMs); blocks are silent until it has run. If it
    has not run once rebuildWaitSeconds of audio have been silenced (at least one block), the
    engine's own worker thread makes the new set-up's storage and the next block takes it over
    without waiting or allocating; the worker then releases the old storage and the host learns
    the new latency.

    The work goes to members with one job each: following the parameters (ParameterFollower),
    set-up, rebuilds and latency (SetupControl), the Minimum Phase chain (ForwardChain), the
    linear-phase cycle (LinearPhaseCycle, with its time-reversed pass in ReversePass) and the
    output stage (OutputStage).
*/
class Algo
{
public:
    static constexpr int numBands = tessaline::numBands;
    static constexpr int analyzerWindow = EngineHost::analyzerWindowSize;
    static constexpr int messagePollIntervalMs = 10; ///< how often the host's message thread calls answerOnMessageThread
    static constexpr double rebuildWaitSeconds = SetupControl::waitSeconds;

    explicit Algo (EngineHost& host);
    ~Algo();

    /** Sets up the engine for a sample rate: resets smoothers, clears buffers and fades,
        rebuilds the set-up and designs all bands. Not on the audio thread. */
    void prepare (double sampleRate);

    /** Processes one host block in place (channels 0 and 1). bypassedCall skips the bands,
        the monitor matrix and the output gain. Audio thread only; never blocks or allocates. */
    void process (juce::AudioBuffer<float>& buffer, bool bypassedCall);
    void process (juce::AudioBuffer<double>& buffer, bool bypassedCall);

    /** A change of a parameter table entry, on the thread that changed it. The engine reads
        the parameter's current plain value through the host; the value handed over is not used. */
    void parameterValueChanged (int entry, float newValue);

    /** Rebuilds the set-up from the processing mode and the upsampling parameters. A rebuild
        that leaves the factor, the block length and the rate as they are changes nothing.
        Takes the engine's lock; never call it on the audio thread. */
    void updateProcessingSetup();

    /** The message thread's part, which the host calls when woken and every
        messagePollIntervalMs: a waiting rebuild (in real time), and the host told the latest
        latency. */
    void answerOnMessageThread();

    /** Runs a rebuild that another thread asked for, if one is waiting. Takes the lock. */
    void handlePendingRebuild();

    /** Analyzer windows handed over (or offered while the last was not taken) since the last
        call; message thread. */
    int takeAnalyzerHops() noexcept { return output.takeAnalyzerHops(); }

    /** Designs band 0..6, or all bands for -1 (after reading every band's settings from the
        host), advancing their smoothers by one step. */
    void designBands (int band);

    //==============================================================================
    // Read-outs of the current set-up.
    int getUpsamplingFactor() const noexcept { return upsamplingFactor; }
    int getFadeLength() const noexcept { return bands.fadeLength; }
    int getCurrentLatency() const noexcept { return currentLatency; }
    int getMuteCountdown() const noexcept { return output.getMuteCountdown(); }
    bool isMinimumPhase() const noexcept { return minimumPhase; }
    int getBlockLength() const noexcept { return blockLength; }
    /** Resident bytes of the linear-phase block list and its work lists (0 in Minimum Phase;
        allocates: not for the audio thread). */
    size_t getListMemoryBytes() const { return linear.getMemoryBytes(); }
    /** What the block list holds, by kind (all 0 in Minimum Phase). */
    BlockList::Usage getListUsage() const noexcept { return linear.getListUsage(); }
    bool isRebuildPending() const noexcept { return setup.isPending(); }

    /** Stops the engine's own thread, which may call the host (wakeMessageThread) at any time:
        the host calls this before it takes away what those calls reach. */
    void stopWorker() { setup.stopWorker(); }
    /** Whether the worker has made the storage of a waiting set-up, for a block to take over. */
    bool isSetupPrepared() const noexcept { return setup.isSetupPrepared(); }
    const BandCoefficients& getBandCoefficients (int band) const noexcept { return bands.coef[(size_t) band]; }

    /** With false, every mode takes every sample through the band chains one by one, as
        the chain is written, instead of running stretches through the vector wavefront and
        the block decimator: the same results, slower; the reference for checking them. */
    void setStretchesEnabled (bool enabled) noexcept
    {
        stretchesEnabled = enabled;
        linear.setStretchesEnabled (enabled);
    }

    /** The lock rebuilds hold; the block operation only tries it. */
    juce::CriticalSection& getSetupLock() noexcept { return setup.getLock(); }

private:
    void rebuild (bool force);
    void rebuildLocked (bool force);
    bool needsNewStorage (const SetupChoice& choice) const noexcept;
    void applySetup (const SetupChoice& choice, bool force, LinearPhaseCycle::Storage* prepared);
    bool takePreparedSetup() noexcept;

    template <typename Sample>
    void processBlock (juce::AudioBuffer<Sample>& buffer, bool bypassedCall);
    void readBlockState (BlockState& block, bool bypassedCall) noexcept;
    void noteBandChanges (int band, bool linP, int slope, int type, int routing) noexcept;

    EngineHost& host;
    ParameterFollower follower;
    Bands bands;
    Stretch stretch;
    ForwardChain forward;
    LinearPhaseCycle linear { bands, forward, follower, stretch };
    OutputStage output { follower.outputGain };

    // Set-up results.
    int nodeCount = -1;
    int currentLatency = 0;
    int blockLength = -1;    // N in host samples, 0 in Minimum Phase
    double setupRate = -1.0; // the rate the last rebuild designed for
    double hostRate = 0.0;
    int upsamplingFactor = 1;
    int upsamplingCode = 0;
    bool minimumPhase = false;
    bool stretchesEnabled = true;

    // Destroyed first: its worker stops before anything it reaches goes.
    SetupControl setup { host };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Algo)
};

} // namespace tessaline
