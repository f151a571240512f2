#pragma once

#include "engine/BandChain.h"
#include "engine/Decimator.h"
#include "engine/QuorvelIIRFilter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <vector>

namespace tessaline
{

class JucePlugin;

/**
    The equaliser engine owned by the processor.

    Gains, frequencies, bandwidths and the output gain follow the parameters through 20 ms
    smoothers; a change of the processing mode or the upsampling rebuilds the set-up under
    setupLock. The block operation only tries that lock and outputs silence when it is busy.
*/
class Algo : public juce::AudioProcessorParameter::Listener,
             public juce::ChangeBroadcaster,
             private juce::AsyncUpdater
{
public:
    static constexpr int numBands = 7;
    static constexpr int analyzerWindow = 2048;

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

    /** Runs a rebuild that the audio thread asked for, if one is waiting (message thread). */
    void handlePendingRebuild() { handleUpdateNowIfNeeded(); }

    /** Designs band 0..6, or all bands for -1, advancing their smoothers by one step. */
    void designBands (int band);

    //==============================================================================
    // Read-outs of the current set-up.
    int getUpsamplingFactor() const noexcept { return upsamplingFactor; }
    int getFadeLength() const noexcept { return fadeLength; }
    int getCurrentLatency() const noexcept { return currentLatency; }
    int getMuteCountdown() const noexcept { return muteCountdown; }
    bool isMinimumPhase() const noexcept { return minimumPhase; }
    bool isRebuildPending() const noexcept { return rebuildPending.load (std::memory_order_acquire); }
    const BandCoefficients& getBandCoefficients (int band) const noexcept { return bandCoef[(size_t) band]; }

    /** The lock rebuilds hold; the block operation only tries it. */
    juce::CriticalSection& getSetupLock() noexcept { return setupLock; }

private:
    /** A smoother target written by any thread and taken over by the thread that steps
        the smoothers, under setupLock. */
    struct PendingTarget
    {
        enum : int { none = 0, ramp = 1, jump = 2 };
        std::atomic<double> value { 0.0 };
        std::atomic<int> request { none };

        void post (double v, bool jumpToIt) noexcept
        {
            value.store (v, std::memory_order_relaxed);
            request.store (jumpToIt ? jump : ramp, std::memory_order_release);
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
    void handleAsyncUpdate() override;
    void rebuild (bool force);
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
        std::array<BandWeights, numBands> weights {};
        std::array<BandPath, numBands> chainPath {};
        std::array<size_t, numBands> fadingBands {}, chainBands {};
        size_t numFading = 0, numChain = 0;
    };

    template <typename Sample>
    void processBlock (juce::AudioBuffer<Sample>& buffer, bool bypassedCall);
    bool isRamping (size_t band) const noexcept;
    void redesignRampingBands() noexcept;
    void runBandsPerSample (BlockState& block, int count) noexcept;
    void runBandsOverChunk (const BlockState& block, int count) noexcept;
    void decimateOrPass (const BlockState& block, int i, int j, double a, double b, double dryA, double dryB) noexcept;
    void outputStage (const BlockState& block, int i, double& l, double& r) noexcept;
    void detectBandChanges (int band, int slope, int type, int routing) noexcept;
    void feedAnalyzer (double left, double right) noexcept;
    void delayForBlockLength (double& a, double& b, double& dryA, double& dryB) noexcept;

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

    // Until the time-reversed pass exists the linear-phase modes run the forward chain and
    // a plain delay of 2N samples, so that they keep the latency they report. Allocated by
    // rebuilds, never on the audio thread.
    static constexpr bool reversePassAvailable = false;
    std::vector<double> blockDelay; // four interleaved channels: a, b, dry a, dry b
    int blockDelayLength = 0;
    int blockDelayIndex = 0;

    // A stretch of the block on its way through: the input, the bands' (sub)samples and the
    // decimated and dry output, per channel.
    static constexpr int chunkLength = 128;
    alignas (16) double chunkInA[chunkLength] {}, chunkInB[chunkLength] {};
    alignas (16) double chunkA[chunkLength * 8] {}, chunkB[chunkLength * 8] {};
    alignas (16) double chunkOutA[chunkLength] {}, chunkOutB[chunkLength] {}, chunkDryA[chunkLength] {}, chunkDryB[chunkLength] {};

    // Analyzer feed.
    alignas (16) double analyzerRing[2 * analyzerWindow] {};
    int analyzerIndex = 0;
    int analyzerHop = 1024;

    juce::CriticalSection setupLock;
    std::atomic<bool> rebuildPending { false };
    std::atomic<int> builtFactor { -1 }, builtBlockLength { -1 }; // for checks off the lock
    const double rampSeconds = 0.02;
    const double fadeSeconds = 0.01;

    std::array<Follow, 64> followKind {};
    std::array<int, 64> followBand {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Algo)
};

} // namespace tessaline
