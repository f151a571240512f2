/*
 * Keeps a tooltip window only while the mouse moves over the editor: mouse events create it with
 * the stored delay, and dropIfResting() destroys it.
 */
#include "editor/HoverTooltips.h"

namespace tessaline
{

HoverTooltips::HoverTooltips (juce::Component& e, int delay)
    : editor (e), delayMs (delay)
{
    editor.addMouseListener (this, true);
}

HoverTooltips::~HoverTooltips()
{
    editor.removeMouseListener (this);
}

void HoverTooltips::setDelay (int milliseconds)
{
    delayMs = milliseconds;
    if (window != nullptr)
        window->setMillisecondsBeforeTipAppears (milliseconds);
}

void HoverTooltips::mouseMoved()
{
    lastMoveMs = juce::Time::getMillisecondCounter();
    if (window == nullptr)
        window = std::make_unique<juce::TooltipWindow> (nullptr, delayMs);
}

void HoverTooltips::dropIfResting()
{
    // Unsigned millisecond subtraction still gives the elapsed time when the counter wraps.
    if (window != nullptr
        && (! editor.isMouseOverOrDragging (true) || juce::Time::getMillisecondCounter() - lastMoveMs > restMs))
        window.reset();
}

} // namespace tessaline
