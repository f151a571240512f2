/*
 * Paints a band's filter-type button. The look-and-feel draws the background in the on or off
 * colour. On top goes either the button's text (code 0) or an icon built from fixed polylines
 * scaled to the current size. iconPolylines is static, so the shapes can be read without a button.
 */
#include "editor/FilterButton.h"

namespace tessaline
{

FilterButton::FilterButton (const juce::String& buttonName, int code)
    : juce::TextButton (buttonName), iconCode (code)
{
}

// Points run from 0 to 1 across the width and down the height, so y 0.3 lies above y 0.7. An
// unknown code returns no lines.
std::vector<std::vector<juce::Point<float>>> FilterButton::iconPolylines (int code)
{
    using P = juce::Point<float>;

    switch (code)
    {
        case highpassIcon:
            return { { P (0.3f, 0.7f), P (0.4f, 0.3f), P (0.7f, 0.3f) } };
        case lowShelfIcon:
            return { { P (0.3f, 0.3f), P (0.5f, 0.3f), P (0.6f, 0.5f) },
                     { P (0.3f, 0.7f), P (0.5f, 0.7f), P (0.6f, 0.5f) },
                     { P (0.6f, 0.5f), P (0.8f, 0.5f) } };
        case peakingIcon:
            return { { P (0.2f, 0.7f), P (0.3f, 0.7f), P (0.4f, 0.3f), P (0.6f, 0.3f), P (0.7f, 0.7f), P (0.8f, 0.7f) } };
        case highShelfIcon:
            return { { P (0.2f, 0.5f), P (0.4f, 0.5f) },
                     { P (0.4f, 0.5f), P (0.5f, 0.3f), P (0.7f, 0.3f) },
                     { P (0.4f, 0.5f), P (0.5f, 0.7f), P (0.7f, 0.7f) } };
        case lowpassIcon:
            return { { P (0.3f, 0.3f), P (0.6f, 0.3f), P (0.7f, 0.7f) } };
        default:
            return {};
    }
}

void FilterButton::paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    // A toggled type button shows as held down, whether or not the mouse is on it.
    if (getClickingTogglesState())
        isButtonDown = isButtonDown || getToggleState();

    auto& lf = getLookAndFeel();
    lf.drawButtonBackground (g, *this,
                             findColour (getToggleState() ? buttonOnColourId : buttonColourId),
                             isMouseOver, isButtonDown);

    if (iconCode == textIcon)
    {
        lf.drawButtonText (g, *this, isMouseOver, isButtonDown);
        return;
    }

    // The icon takes the on text colour whenever the button is drawn as down, and that includes a
    // toggled type button.
    g.setColour (findColour (isButtonDown ? textColourOnId : textColourOffId));

    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());
    juce::Path icon;

    // Each polyline is drawn as 2-pixel segments between neighbouring points. On a 40 by 20 button
    // the highpass icon's first segment runs from (12, 14) to (16, 6).
    for (const auto& line : iconPolylines (iconCode))
        for (size_t i = 1; i < line.size(); ++i)
            icon.addLineSegment ({ line[i - 1].x * width, line[i - 1].y * height,
                                   line[i].x * width, line[i].y * height },
                                 2.0f);

    g.fillPath (icon);
}

} // namespace tessaline
