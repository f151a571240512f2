#include "editor/MeterUpdate.h"

#include <cmath>

namespace tessaline
{

namespace
{
/** Takes a channel's peak and marks the store as read in one step, so a peak raised between a
    read and a reset cannot be lost. */
float takePeak (std::atomic<float>& store) noexcept
{
    const auto peak = store.exchange (-1.0f, std::memory_order_acq_rel);
    return std::isfinite (peak) ? peak : -1.0f;
}

constexpr int tickMs = 33;
} // namespace

float meterLevelForPeak (float peak) noexcept
{
    const float decibels = peak == 0.0f ? -144.0f : 20.0f * std::log10 (peak);
    return (0.0f - decibels) / -60.0f + 1.0f;
}

bool updateMeters (std::atomic<float>& peakLeft, std::atomic<float>& peakRight,
                   double sampleRate, int blockSize, OutputMeters meters, int& idleTicks)
{
    const auto left = takePeak (peakLeft);
    const auto right = takePeak (peakRight);

    if (left > 1.0f)
        meters.leftClip.light();

    if (right > 1.0f)
        meters.rightClip.light();

    if (meters.leftClip.wasClicked() || meters.rightClip.wasClicked())
    {
        meters.leftClip.clear();
        meters.rightClip.clear();
    }

    if (left >= 0.0f || right >= 0.0f)
    {
        // A channel without new data keeps its bar where it is.
        if (left >= 0.0f)
            meters.left.setLevel (meterLevelForPeak (left));

        if (right >= 0.0f)
            meters.right.setLevel (meterLevelForPeak (right));

        idleTicks = 0;
        return true;
    }

    const auto blockMs = (blockSize > 0 ? blockSize * 1000.0 : 1024000.0) / (sampleRate > 0.0 ? sampleRate : 44100.0);
    const auto roundedBlockMs = static_cast<int> (juce::jmin (blockMs, 1.0e6) + 0.5);

    if (idleTicks * tickMs > 2 * roundedBlockMs)
    {
        meters.left.setLevel (0.0f);
        meters.right.setLevel (0.0f);
    }
    else
    {
        ++idleTicks;
    }
    return ! meters.left.isEmpty() || ! meters.right.isEmpty();
}

} // namespace tessaline
