#pragma once

#include "engine/BlockState.h"
#include "engine/ParameterFollower.h"

#include <atomic>
#include <cstdint>

namespace tessaline
{

/**
    The last steps of every sample: the monitor matrix and the output gain, the mute after a
    latency change, the soft bypass's crossfade against the dry signal, the peaks and the
    analyzer's feed (the mean of the two output channels, a window of 2048 handed over every
    1024 samples while the last has been taken).
*/
class OutputStage
{
public:
    static constexpr int analyzerWindow = EngineHost::analyzerWindowSize;
    static constexpr int analyzerHop = 1024;

    explicit OutputStage (ParameterFollower::LinearSmoother& outputGainSmoother) noexcept : gain (outputGainSmoother) {}

    /** The prepare step: no mute, no bypass crossfade, an empty analyzer ring. */
    void reset() noexcept;

    /** The bypass switch as the next block will find it unchanged. */
    void setLastBypass (bool on) noexcept { lastBypass = on; }

    /** The gain once a set-up is built: the factor times the output gain's current level. */
    void setMultiplier (double m) noexcept { multiplier = m; }

    /** Mutes input and output for the next samples. */
    void startMute (int samples) noexcept { muteCountdown = samples; }
    int getMuteCountdown() const noexcept { return muteCountdown; }

    /** Runs a stretch's output (the decimated and dry pairs in stretch) into the host's
        channels; keeps the stretch's peaks. */
    template <typename Sample>
    void run (const BlockState& block, const Stretch& stretch, int count, int factor, int fadeLength, bool plainAllowed,
              Sample* left, Sample* right, float& peakL, float& peakR) noexcept;

    /** Analyzer windows copied or not since the last call (message thread). */
    int takeAnalyzerHops() noexcept { return analyzerHopsPending.exchange (0, std::memory_order_acq_rel); }

    void setAnalyzerTarget (EngineHost& host) noexcept { analyzerHost = &host; }

private:
    void sample (const BlockState& block, const Stretch& stretch, int i, int factor, int fadeLength, double& l, double& r) noexcept;
    void feedAnalyzer (double left, double right) noexcept;

    ParameterFollower::LinearSmoother& gain;
    EngineHost* analyzerHost = nullptr;
    double multiplier = 1.0;
    int muteCountdown = 0;
    uint32_t bypassFade = 0;
    bool lastBypass = false;

    alignas (16) double analyzerRing[2 * analyzerWindow] {};
    int analyzerIndex = 0;
    std::atomic<int> analyzerHopsPending { 0 };
};

} // namespace tessaline
