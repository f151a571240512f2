#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace tessaline
{

/** A band's filter-type button, drawing a small filter-shape icon in place of its text, or
    (icon code 0) the "Lin Phase" button, drawing its text. */
class FilterButton : public juce::TextButton
{
public:
    /** The shapes; any other code draws only the background. */
    enum IconCode
    {
        textIcon = 0,
        highpassIcon = 1,
        lowShelfIcon = 2,
        peakingIcon = 3,
        highShelfIcon = 4,
        lowpassIcon = 5
    };

    /** Creates the button with its name and the icon it draws. */
    FilterButton (const juce::String& buttonName, int iconCode);

    /** The icon this button draws. */
    int getIconCode() const noexcept { return iconCode; }

    /** The icon's polylines, each a list of points as fractions of the width and height. */
    static std::vector<std::vector<juce::Point<float>>> iconPolylines (int iconCode);

    void paintButton (juce::Graphics&, bool isMouseOver, bool isButtonDown) override;

private:
    int iconCode = textIcon;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterButton)
};

} // namespace tessaline
