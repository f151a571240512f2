#include "editor/RefreshPacing.h"

namespace tessaline
{

RefreshPacing::RefreshPacing (juce::Component& window, juce::MultiTimer& t, int id, int interval, std::function<void()> tickFunction)
    : timer (t), timerId (id), intervalMs (interval), tick (std::move (tickFunction)),
      displayRefresh (&window, [this] { displayRefreshed(); })
{
}

RefreshPacing::~RefreshPacing() = default;

void RefreshPacing::wake()
{
    quietTicks = 0;
    if (resting)
        timer.startTimer (timerId, intervalMs);
    resting = false;
}

void RefreshPacing::tickDone (bool busy)
{
    if (busy)
    {
        quietTicks = 0;
        if (resting)
            wake();
        return;
    }

    if (resting || ++quietTicks < quietTicksToRest || ! timer.isTimerRunning (timerId))
        return;

    timer.stopTimer (timerId);
    resting = true;
    lastRestingTick = juce::Time::getMillisecondCounter();
}

void RefreshPacing::displayRefreshed()
{
    // The display refreshes more often than the editor ticks (100 times a second under X11
    // without a refresh rate): a resting editor ticks on the first refresh of each interval,
    // a little early rather than a whole refresh late.
    if (! resting)
        return;
    const auto now = juce::Time::getMillisecondCounter();
    if (now - lastRestingTick + 5 < (juce::uint32) intervalMs)
        return;
    lastRestingTick = now;
    tick();
}

} // namespace tessaline
