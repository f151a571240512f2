#pragma once

#include "engine/BandDesign.h"
#include "engine/BlockState.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

namespace tessaline
{

/**
    Follows the parameters that glide: the output gain and every band's gain, frequency and
    bandwidth, each through a 20 ms smoother, and designs the bands from the smoothed values.

    Any thread posts new targets (follow); the thread that steps the smoothers takes them over
    (takePendingTargets) under the engine's lock. Between two take-overs a target keeps what the
    changes add up to: the last jump, then the last ramp asked for after it, which starts from
    the jumped value (a jump makes earlier ramps moot).
*/
class ParameterFollower
{
public:
    using LinearSmoother = juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear>;
    using MultiplicativeSmoother = juce::SmoothedValue<double, juce::ValueSmoothingTypes::Multiplicative>;

    static constexpr double rampSeconds = 0.02;

    /** No ramp length yet: gains at 0 dB, frequencies at 1 Hz, bandwidths at 1 octave. */
    ParameterFollower();

    /** The prepare step: every smoother takes its parameter's value, with no ramp running and
        a ramp length of floor (0.02 x rate) steps; targets posted before are superseded. */
    void reset (const EngineHost& host, double hostRate) noexcept;

    /** A change of a followed table entry (the output gain, a band's gain, frequency or
        bandwidth): its smoother's next target. A low or high pass band's gain jumps. Any thread. */
    void follow (const EngineHost& host, int entry) noexcept;

    /** Whether an entry is one that follow takes. */
    static bool follows (int entry) noexcept;

    /** Hands the posted targets to the smoothers. */
    void takePendingTargets() noexcept;

    bool isRamping (size_t band) const noexcept
    {
        return gain[band].isSmoothing() || frequency[band].isSmoothing() || bandwidth[band].isSmoothing();
    }

    /** Where designs go: the design rate (host rate times the upsampling factor) and whether
        the engine runs Minimum Phase (no band is linear phase then). */
    void setDesignTarget (double rate, bool minimumPhaseMode) noexcept
    {
        designRate = rate;
        minimumPhase = minimumPhaseMode;
    }

    /** The settings of a band that are read once per block: its slope and type codes and its
        linear-phase switch. Designs use the last ones given. */
    void setBandSettings (int band, int slope, int type, bool linearPhase) noexcept
    {
        const auto i = (size_t) band;
        slopes[i] = slope;
        types[i] = type;
        linearPhases[i] = linearPhase;
    }

    /** Reads every band's settings from the host: a rebuild, which designs every band before
        a block has given them. */
    void readBandSettings (const EngineHost& host) noexcept;

    /** Designs one band (0..6) into bands.coef, stepping its smoothers once, with the settings
        given last. */
    void design (Bands& bands, int band) noexcept;

    LinearSmoother outputGain { 0.0 };

private:
    /** A smoother's target as any thread posts it and its stepping thread takes it over. */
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

    template <typename Smoother>
    void take (Smoother& smoother, PendingTarget& pending) noexcept;
    template <typename Smoother>
    void resetSmoother (Smoother& s, double value) noexcept;
    int rampSteps() const noexcept;

    std::array<BandDesigner, numBands> designers;
    std::array<int, numBands> slopes {}, types {};
    std::array<bool, numBands> linearPhases {};
    std::array<LinearSmoother, numBands> gain;
    std::array<MultiplicativeSmoother, numBands> frequency, bandwidth;
    PendingTarget outputGainTarget;
    std::array<PendingTarget, numBands> gainTarget, frequencyTarget, bandwidthTarget;
    double hostRate = 0.0, designRate = 0.0;
    bool minimumPhase = false;
};

} // namespace tessaline
