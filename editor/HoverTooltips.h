#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tessaline
{

/**
    The editor's tooltip window, there only while the mouse moves over the editor. A tooltip
    window polls the mouse position on two timers (its own and the desktop's for its global
    mouse listener), each poll a round trip to the window system, also while the mouse is
    elsewhere or lies still and nothing else in the editor moves.

    The window is made when the mouse enters or moves over the editor or any of its children,
    and dropped by the first dropIfResting() after the mouse has left them all or has lain
    still for restMs (a tip that shows then goes, as a system's tips go after a few seconds).
    Message thread only.
*/
class HoverTooltips : public juce::MouseListener
{
public:
    static constexpr juce::uint32 restMs = 5000;

    /** Watches the mouse over the editor and all its children; the editor must outlive this. */
    HoverTooltips (juce::Component& editor, int delayMs);
    ~HoverTooltips() override;

    /** The delay before a tip appears, in ms, now and for any later window. */
    void setDelay (int milliseconds);
    int getDelay() const noexcept { return delayMs; }

    /** Drops the window when the mouse is over neither the editor nor any of its children, or
        has not moved for restMs. */
    void dropIfResting();

    /** The window, or null while the mouse is away or still. */
    juce::TooltipWindow* getWindow() const noexcept { return window.get(); }

    void mouseEnter (const juce::MouseEvent&) override { mouseMoved(); }
    void mouseMove (const juce::MouseEvent&) override { mouseMoved(); }
    void mouseDrag (const juce::MouseEvent&) override { mouseMoved(); }

private:
    void mouseMoved();

    juce::Component& editor;
    int delayMs;
    juce::uint32 lastMoveMs = 0;
    std::unique_ptr<juce::TooltipWindow> window;

    JUCE_DECLARE_NON_COPYABLE (HoverTooltips)
};

} // namespace tessaline
