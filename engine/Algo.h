#pragma once

#include "engine/BandChain.h"
#include "engine/BlockList.h"
#include "engine/Decimator.h"
#include "engine/MessageThreadWakeUp.h"
#include "engine/SetupWorker.h"
#include "engine/QuorvelIIRFilter.h"
#include "engine/StageProgram.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace tessaline
{

class JucePlugin;

/**
    The equaliser engine owned by the processor.

    Gains, frequencies, bandwidths and the output gain follow the parameters through 20 ms
    smoothers; a change of the processing mode or the upsampling rebuilds the set-up under
    setupLock. The block operation only tries that lock and outputs silence when it is busy.

    A rebuild runs at once on the thread that asks for it only where that thread may wait for
    the lock and allocate: the message thread, or a thread of the engine's own. Asked for on any
    other thread (host automation on the audio thread, whatever thread a host's pool processes
    on), it waits. When the host processes offline, the next block runs it, so an offline render
    is exact and the same every time. In real time it is handed to the message thread, woken at
    once (and looked for by the message-thread timer); blocks are silent until it has run. If it
    has not run once rebuildWaitSeconds of audio have been silenced (at least one block), the
    engine's own worker thread makes the new set-up's storage and the next block takes it over
    without waiting or allocating; the worker then releases the old storage and tells the host
    the new latency.
*/
class Algo : public juce::AudioProcessorParameter::Listener,
             public juce::ChangeBroadcaster,
             private juce::Timer
{
public:
    static constexpr int numBands = 7;
    static constexpr int analyzerWindow = 2048;
    static constexpr int messagePollIntervalMs = 10; ///< how often the analyzer's change messages go out and waiting rebuilds are looked for
    static constexpr double rebuildWaitSeconds = 0.01; ///< the longest wait of the audio for the message thread's rebuild

    explicit Algo (JucePlugin& owner);
    ~Algo() override;

    /** Sets up the engine for a sample rate: resets smoothers, clears buffers and fades,
        rebuilds the set-up and designs all bands. Not on the audio thread. */
    void prepare (double sampleRate);

    /** Processes one host block in place (channels 0 and 1). bypassedCall skips the bands,
        the monitor matrix and the output gain. Audio thread only; never blocks or allocates. */
    void process (juce::AudioBuffer<float>& buffer, bool bypassedCall);
    void process (juce::AudioBuffer<double>& buffer, bool bypassedCall);

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    /** Rebuilds the set-up from the processing mode and the upsampling parameters. A
        rebuild that leaves the factor, the block length and the rate as they are changes
        nothing. Takes setupLock; never call it on the audio thread. */
    void updateProcessingSetup();

    /** Runs a rebuild that another thread asked for, if one is waiting. Takes setupLock;
        message thread (it is what the wake-up calls). */
    void handlePendingRebuild()
    {
        if (rebuildPending.load (std::memory_order_acquire))
            rebuild (false);
    }

    /** Designs band 0..6, or all bands for -1, advancing their smoothers by one step. */
    void designBands (int band);

    //==============================================================================
    // Read-outs of the current set-up.
    int getUpsamplingFactor() const noexcept { return upsamplingFactor; }
    int getFadeLength() const noexcept { return fadeLength; }
    int getCurrentLatency() const noexcept { return currentLatency; }
    int getMuteCountdown() const noexcept { return muteCountdown; }
    bool isMinimumPhase() const noexcept { return minimumPhase; }
    int getBlockLength() const noexcept { return blockLength; }
    /** Bytes that the linear-phase block list holds (0 in Minimum Phase). */
    size_t getListMemoryBytes() const noexcept { return blockList != nullptr ? blockList->getMemoryBytes() : 0; }
    bool isRebuildPending() const noexcept { return rebuildPending.load (std::memory_order_acquire); }
    /** Whether the worker has made the storage of a waiting set-up, for a block to take over. */
    bool isSetupPrepared() const noexcept { return preparedStorage.load (std::memory_order_acquire) != nullptr; }
    const BandCoefficients& getBandCoefficients (int band) const noexcept { return bandCoef[(size_t) band]; }

    /** With false, every mode takes every sample through the band chains one by one, as
        the chain is written, instead of running stretches through the vector wavefront and
        the block decimator: the same results, slower; the reference for checking them. */
    void setStretchesEnabled (bool enabled) noexcept { stretchesEnabled = enabled; }

    /** The lock rebuilds hold; the block operation only tries it. */
    juce::CriticalSection& getSetupLock() noexcept { return setupLock; }

private:
    /** Smoother targets written by any thread and taken over by the thread that steps the
        smoothers, under setupLock. Between two take-overs it keeps what the changes add up
        to: the last jump, then the last ramp requested after it, which starts from the
        jumped value (a jump makes earlier ramps moot). */
    struct PendingTarget
    {
        enum : int { none = 0, jump = 1, ramp = 2 };
        std::atomic<double> jumpValue { 0.0 }, rampValue { 0.0 };
        std::atomic<int> request { none };

        void post (double v, bool jumpToIt) noexcept
        {
            if (jumpToIt)
            {
                jumpValue.store (v, std::memory_order_relaxed);
                request.store (jump, std::memory_order_release);
            }
            else
            {
                rampValue.store (v, std::memory_order_relaxed);
                request.fetch_or (ramp, std::memory_order_release);
            }
        }
    };
    static_assert (std::atomic<double>::is_always_lock_free);

    using LinearSmoother = juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear>;
    using MultiplicativeSmoother = juce::SmoothedValue<double, juce::ValueSmoothingTypes::Multiplicative>;

    /** What a followed parameter's change does. */
    enum class Follow : int { none, outputGain, gain, frequency, bandwidth, setup };

    /** The set-up that the processing mode and upsampling parameters ask for. */
    struct SetupChoice
    {
        int upsamplingCode, factor, mode, blockLength;
    };

    SetupChoice chooseSetup() const noexcept;
    void timerCallback() override;
    void rebuild (bool force);
    void rebuildLocked (bool force);
    void reportLatency();
    void requestRebuild() noexcept;
    void answerWakeUp();
    int rebuildWaitSamples() const noexcept;
    void noteMessageThreadIfCurrent();
    template <typename Smoother>
    void takePendingTarget (Smoother& smoother, PendingTarget& pending) noexcept;
    void takePendingTargets() noexcept;
    int rampSteps() const noexcept;
    template <typename Smoother>
    void resetSmoother (Smoother& s, double value) noexcept;
    float plain (int entry) const noexcept;
    int rounded (int entry) const noexcept;

    /** What one call of the block operation reads at its start and keeps for all its samples. */
    struct BlockState
    {
        bool bypassedCall = false, bypassOn = false, analyzerOn = false, anyRamp = false;
        int monitor = 0;
        int subsamples = 1;
        const double* taps = nullptr;
        std::array<int, numBands> routing {};
        std::array<bool, numBands> linP {};
        std::array<BandWeights, numBands> weights {};
        std::array<BandPath, numBands> chainPath {};
        std::array<bool, numBands> fading {};
        std::array<size_t, numBands> fadingBands {}, chainBands {};
        size_t numFading = 0, numChain = 0;
    };

    template <typename Sample>
    void processBlock (juce::AudioBuffer<Sample>& buffer, bool bypassedCall);
    bool isRamping (size_t band) const noexcept;
    void redesignRampingBands() noexcept;
    void runBandsPerSample (BlockState& block, int count) noexcept;
    bool designRampingBands (int count) noexcept;
    void runMinimumPhaseChunk (BlockState& block, int count) noexcept;
    void runFadingBand (BlockState& block, size_t band, int count, bool ramps) noexcept;
    void keepForwardProgram (const size_t* bands, size_t numBandsInProgram, const BandPath* paths, bool mayKeep) noexcept;
    void decimateOrPass (const BlockState& block, int i, int j, double a, double b, double dryA, double dryB) noexcept;
    void decimateChunk (const BlockState& block, int count, const StereoSample* dryIn) noexcept;
    void outputStage (const BlockState& block, int i, double& l, double& r) noexcept;
    template <typename Sample>
    void outputChunk (const BlockState& block, int count, Sample* left, Sample* right, float& peakL, float& peakR) noexcept;
    void detectBandChanges (int band, bool linP, int slope, int type, int routing) noexcept;
    void feedAnalyzer (double left, double right) noexcept;

    struct SetupStorage;
    static std::unique_ptr<SetupStorage> makeStorage (int blockLength, int factor);
    void swapStorage (SetupStorage& other) noexcept;
    bool needsNewStorage (const SetupChoice& choice) const noexcept;
    void applySetup (const SetupChoice& choice, bool force, SetupStorage* prepared);
    bool takePreparedSetup() noexcept;
    void retire (SetupStorage* storage) noexcept;
    void runSetupWorker();

    // The linear-phase modes: the block list's duties, the forward chain on the list's
    // output and the time-reversed pass at the end of every cycle.
    void replaceList (int newBlockLength, int factor);
    void resetCycle() noexcept;
    void detectLinearBandChanges (int band, bool linP, int slope, int type) noexcept;
    void runLinearChunk (BlockState& block, int count) noexcept;
    void keepBandSnapshot (BandSnapshot& s, size_t band, const BlockState& block) const noexcept;
    enum class ForwardChange { none, designs, paths };
    ForwardChange forwardChangeAt (const BandSnapshot* out) const noexcept;
    void loadForwardSnapshot (size_t band, BandSnapshot& s, const double* design, bool keepDesign) noexcept;
    void deferForwardDesign (size_t band, BandSnapshot& s, const double* design, bool keepDesign) noexcept;
    bool forwardSettledOn (const BandSnapshot* out) const noexcept;
    void keepSlotUniformity (const BandSnapshot* steadyRow) noexcept;
    void startFillingSlot() noexcept;
    void runForwardStretch (const BlockState& block, int firstSubsample, int endSubsample) noexcept;
    void runFadingStretch (BlockState& block, int firstSample, int endSample) noexcept;
    void runForwardSubsamples (BlockState& block, int firstSubsample, int endSubsample) noexcept;
    void keepTailSnapshots (const BlockState& block) noexcept;
    void reversePass (bool bypassedCall) noexcept;
    void reverseWalk (int slot, StereoSample* x, bool ringing) noexcept;
    enum class ReverseChange { none, designs, settings };
    ReverseChange reverseChangeAt (const BandSnapshot* snaps, uint32_t& designed) const noexcept;
    void settleReverseDesigns (const StageProgram::CoefficientChange* changes, int count) noexcept;
    void takeReverseSettings (const BandSnapshot* snaps) noexcept;
    void loadReverseBand (size_t band, const BandSnapshot& s, const double* design) noexcept;
    void fillReverseNodes (StereoSample* x, int lo, int hi, bool silence) noexcept;
    void runFadingNodes (StereoSample* x, bool ringing) noexcept;
    void buildReverseProgram() noexcept;
    void runReverseProgram (StereoSample* x, int lo, int hi, bool ringing) noexcept;
    void runReverseNodes (StereoSample* x, int lo, int hi, bool ringing) noexcept;
    StereoSample reverseSource (int node, bool ringing) noexcept;

    JucePlugin& owner;

    // Output gain and smoothers.
    double outputMultiplier = 1.0;
    LinearSmoother outputGainSmoother { 0.0 };
    std::array<LinearSmoother, numBands> gainSmoother;
    std::array<MultiplicativeSmoother, numBands> freqSmoother;
    std::array<MultiplicativeSmoother, numBands> bwSmoother;
    PendingTarget outputGainTarget;
    std::array<PendingTarget, numBands> gainTarget, freqTarget, bwTarget;

    Decimator decimator;

    // Set-up results.
    int nodeCount = -1;
    int currentLatency = 0;
    std::atomic<int> latestLatency { 0 }; // the last rebuild's, for reporting outside setupLock
    int blockLength = -1;         // N in host samples, 0 in Minimum Phase
    double setupRate = -1.0;      // the rate the last rebuild designed for
    double hostRate = 0.0;

    // Band paths, crossfades and remembered settings.
    std::array<BandPath, numBands> path {};
    uint32_t bypassFade = 0;
    int muteCountdown = 0;
    std::array<bool, numBands> lastLinP {};
    std::array<int, numBands> lastSlope {}, lastType {}, lastRouting {};
    bool lastBypass = false;

    // Filters and designs; copies are by value, so nothing is allocated on the audio thread.
    std::array<QuorvelIIRFilter, numBands> forwardA, forwardB, reverseA, reverseB;
    std::array<QuorvelIIRFilter, numBands> previousForwardA, previousForwardB, previousReverseA, previousReverseB;
    std::array<BandCoefficients, numBands> bandCoef {};

    // Set-up state.
    int upsamplingFactor = 1;
    int fadeLength = 0;
    int upsamplingCode = 0;
    std::atomic<int> autoUpsamplingCode { 3 };
    bool minimumPhase = false;

    // The linear-phase block list, built by rebuilds (never on the audio thread), and the
    // cycle the cursor walks through it.
    std::unique_ptr<BlockList> blockList;
    int listPosition = 0; // the input sample of the cycle that comes next
    int fillSlot = 0, previousSlot = 2, outputSlot = 1;
    int readyBuffer = 0;  // the list's output buffer played in this cycle
    bool warmedUp = false;

    // A band's design that its crossfade keeps (the snapshots refer to it by serial, 0 = none).
    std::array<BandCoefficients, numBands> savedCoef {};
    std::array<uint32_t, numBands> savedSerial {};

    // The flags and countdowns that the forward chain runs with in the linear-phase modes:
    // the output slot's snapshot of the last input sample.
    std::array<BandPath, numBands> forwardPath {};

    // Per slot: whether every input sample of its cycle has the same snapshot (slotRow).
    std::array<bool, 3> slotUniform {}, slotRowKept {};
    std::array<std::array<BandSnapshot, numBands>, 3> slotRow {};

    // The time-reversed pass: the settings of the last snapshot met, per band.
    std::array<BandPath, numBands> reversePath {};
    std::array<BandWeights, numBands> reverseWeights {};
    std::array<uint8_t, numBands> reverseFlags {};
    std::array<bool, numBands> reverseTakesPart {};
    bool reverseSteady = false, reverseFiltering = true, stretchesEnabled = true;
    std::array<BandSnapshot, numBands> lastVisit {}; // the snapshots of the last node checked
    ReverseChange lastVisitChange {};
    uint32_t lastVisitDesigned = 0; // the bands with designs there
    bool lastVisitKept = false;
    StageProgram program;        // the time-reversed pass
    StageProgram forwardProgram; // the forward chain's bands without crossfades
    bool forwardProgramKept = false;
    // The design changes of the reversed stretch not yet run; the filters take each band's
    // last one when it runs, instead of every one.
    std::vector<StageProgram::CoefficientChange> designChanges;
    int numDesignChanges = 0;
    // The nodes with settings of a run of crossfading nodes not yet through the chain, from
    // the highest down (each with the nodes below it that its settings hold for).
    struct ReverseVisit
    {
        const BandSnapshot* snaps;
        const double* designs;
        int hi, lo;
    };
    std::vector<ReverseVisit> fadingVisits;
    int numFadingVisits = 0;

    /** The storage that a set-up's block length and factor call for: the block list and the
        reversed pass's work lists. Made and released only where allocation is allowed. */
    struct SetupStorage
    {
        int blockLength = 0, factor = 1; // what it was made for
        std::unique_ptr<BlockList> list;
        std::vector<StageProgram::CoefficientChange> designChanges;
        std::vector<ReverseVisit> fadingVisits;
        SetupStorage* next = nullptr; // among the retired ones
    };

    // A stretch of the block on its way through: the input, the bands' subsamples (with room
    // for the decimator's history before them), the dry input of the linear-phase modes, and
    // the decimated and dry output.
    static constexpr int chunkLength = 512;
    StereoSample chunkIn[chunkLength], chunkDryIn[chunkLength], chunkOut[chunkLength], chunkDry[chunkLength];
    StereoSample subsampleBuffer[Decimator::historyLength + chunkLength * 8];
    StereoSample* subsamples() noexcept { return subsampleBuffer + Decimator::historyLength; }
    const StereoSample* chunkOutput = chunkOut;
    const StereoSample* chunkDryOutput = chunkDry;

    // The designs of bands whose smoothers move, per input sample of the stretch, and the
    // changes that take them into the wavefront at their samples.
    static constexpr int rampChunkLength = 256; // the longest stretch while smoothers move
    double rampDesigns[rampChunkLength][numBands][5] {};
    uint32_t rampMask[rampChunkLength] {};
    std::array<StageProgram::CoefficientChange, rampChunkLength> chunkChanges {};

    // The linear-phase modes: the designs that the forward chain's stretch takes at their
    // samples, and the last one per band, which the filters take when the stretch has run.
    std::array<StageProgram::CoefficientChange, chunkLength> forwardChanges {};
    int numForwardChanges = 0;
    std::array<const double*, numBands> pendingForwardDesign {};

    // The run of input samples whose forward paths change (crossfades) not yet through the
    // chain: where it starts in the stretch, each sample's output snapshots and the section
    // counts of the designs they load (0 for none).
    int fadingRunStart = -1;
    std::array<BandSnapshot*, chunkLength> fadingRows {};
    std::array<std::array<uint8_t, numBands>, chunkLength> fadingLoads {};

    // Analyzer feed.
    alignas (16) double analyzerRing[2 * analyzerWindow] {};
    int analyzerIndex = 0;
    int analyzerHop = 1024;

    juce::CriticalSection setupLock;
    std::atomic<bool> rebuildPending { false };
    int pendingSilence = 0; // host samples silenced while a requested rebuild waited (under setupLock)
    std::atomic<int> analyzerHopsPending { 0 };
    // Storage the worker made for the waiting rebuild, and storage the block operation let go
    // (a stack through SetupStorage::next), which the worker releases.
    std::atomic<SetupStorage*> preparedStorage { nullptr }, retiredStorage { nullptr };
    std::atomic<bool> workerAsked { false }; // the waiting rebuild is the worker's to prepare
    std::atomic<int> builtFactor { -1 }, builtBlockLength { -1 }; // for checks off the lock
    const double rampSeconds = 0.02;
    const double fadeSeconds = 0.01;

    std::array<Follow, 64> followKind {};
    std::array<int, 64> followBand {};

    // Destroyed first, the wake-up before the worker it may wake.
    SetupWorker setupWorker { [this] { runSetupWorker(); } };
    MessageThreadWakeUp rebuildWakeUp { [this] { answerWakeUp(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Algo)
};

} // namespace tessaline
