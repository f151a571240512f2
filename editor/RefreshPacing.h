#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tessaline
{

/**
    When the editor's refresh runs. While anything on screen may move, the editor's refresh
    timer ticks every intervalMs. Once quietTicksToRest ticks in a row have found nothing to do
    (no peaks, meters at rest, no analyzer window, no parameter change, no repaint asked for),
    the timer stops: the window then ticks from its own display refresh, which runs whether the
    editor asks for it or not, at most every intervalMs, and no wake-up of the message thread is
    added for the editor. The first tick that finds something to do starts the timer again, as
    does wake().

    Without a window on screen there is no display refresh: a resting editor then ticks only
    after a wake(). Message thread only.
*/
class RefreshPacing
{
public:
    static constexpr int quietTicksToRest = 30; ///< about a second of ticks at 33 ms

    /** The timer is the editor's, started with the given id and interval; tick runs the
        editor's refresh once and must report through tickDone. The window must outlive this. */
    RefreshPacing (juce::Component& window, juce::MultiTimer& timer, int timerId, int intervalMs, std::function<void()> tick);
    ~RefreshPacing();

    /** Ends a rest: the timer starts again. A timer that its owner stopped stays stopped. */
    void wake();

    /** What the tick that has just run found: busy when something moved, changed or may still
        move. After enough quiet ticks in a row the timer stops, but only when it is running:
        a timer that its owner stopped stays stopped. */
    void tickDone (bool busy);

    /** Whether the timer is stopped for a rest. */
    bool isResting() const noexcept { return resting; }

private:
    void displayRefreshed();

    juce::MultiTimer& timer;
    const int timerId, intervalMs;
    std::function<void()> tick;
    int quietTicks = 0;
    bool resting = false;
    juce::uint32 lastRestingTick = 0;
    juce::VBlankAttachment displayRefresh;

    JUCE_DECLARE_NON_COPYABLE (RefreshPacing)
};

} // namespace tessaline
