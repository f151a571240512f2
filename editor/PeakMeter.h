#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tessaline
{

/** A clip lamp showing its lit or its unlit image. A click only records itself; the meter
    update clears the lamps on its next tick. */
class PeakMeter : public juce::Component,
                  public juce::SettableTooltipClient
{
public:
    /** Creates an unlit lamp; the images are scaled to the lamp's size when first painted. */
    PeakMeter (const juce::Image& lit, const juce::Image& unlit);
    ~PeakMeter() override;

    /** Lights the lamp and forgets an earlier click. */
    void light();

    /** Puts the lamp out and forgets the click. */
    void clear();

    bool isLit() const noexcept { return lit; }

    /** True once the user has clicked the lamp, until light() or clear(). */
    bool wasClicked() const noexcept { return clicked; }

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    juce::Image litImage, unlitImage, litScaled, unlitScaled;
    bool lit = false;
    bool clicked = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PeakMeter)
};

} // namespace tessaline
