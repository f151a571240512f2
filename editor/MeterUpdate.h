#pragma once

#include "editor/LevelMeter.h"
#include "editor/PeakMeter.h"

#include <atomic>

namespace tessaline
{

/** How far a level meter falls per 33-ms update: 0.1^0.033 in single precision, so the distance
    to a lower target shrinks to a tenth in about a second. */
constexpr double meterDecayPerUpdate = 0.9268298149108887;

/** The editor's two output meters and their clip lamps. */
struct OutputMeters
{
    LevelMeter& left;
    LevelMeter& right;
    PeakMeter& leftClip;
    PeakMeter& rightClip;
};

/** The meter level (0 empty, 1 full) of a peak: 0 dBFS fills the bar, -60 dBFS and below empty it. */
float meterLevelForPeak (float peak) noexcept;

/** One meter update of the editor's refresh timer. Takes the peaks the audio thread has raised
    since the last update (leaving -1, "taken", in their place), lights a lamp whose channel went
    above 1.0, clears both lamps after a click on either, and moves the bars. A negative or
    non-finite peak means no new data for that channel. When neither channel has new data for
    longer than about two host blocks (whole 33-ms ticks counted in idleTicks), the bars fall
    toward empty. Returns whether the meters may still move: new data arrived or a bar is not
    empty yet. */
bool updateMeters (std::atomic<float>& peakLeft, std::atomic<float>& peakRight,
                   double sampleRate, int blockSize, OutputMeters meters, int& idleTicks);

} // namespace tessaline
