/*
 * Checks how FilterButton draws: each icon's pixels lie along the polylines that iconPolylines
 * returns, scaled to the button's size; an unknown code leaves only the background; and which
 * background colour, pressed state and text the button asks its look-and-feel for. The helpers
 * sample points along every icon's segments, measure each point's distance to the icon under test,
 * and compare rendered pixels near and far from it. A recording look-and-feel captures the
 * arguments of drawButtonBackground and counts drawButtonText calls, so the button's choices can
 * be checked without reading pixels.
 */
#include "ControlTestSupport.h"
#include "editor/FilterButton.h"

#include <cmath>

namespace tessaline
{
namespace
{

using Polylines = std::vector<std::vector<juce::Point<float>>>;

/** Distance in pixels from a point to the nearest segment of an icon drawn at width x height. */
float distanceToIcon (const Polylines& icon, juce::Point<float> p, float width, float height)
{
    // Starting at the largest float lets any segment replace it; an icon with no segment of two
    // points keeps this value, which the caller treats as far from the icon.
    auto best = std::numeric_limits<float>::max();

    for (const auto& line : icon)
        for (size_t i = 1; i < line.size(); ++i)
        {
            // Icon points are in unit coordinates, scaled by width and height: (0.5, 0.3) on a 100
            // x 60 button is pixel (50, 18).
            const juce::Line<float> segment (line[i - 1].x * width, line[i - 1].y * height,
                                             line[i].x * width, line[i].y * height);
            juce::Point<float> nearest;
            best = juce::jmin (best, segment.getDistanceFromPoint (p, nearest));
        }

    return best;
}

/** Midpoints and quarter points of every icon's segments: places where some icon draws. */
std::vector<juce::Point<float>> probePoints (float width, float height)
{
    std::vector<juce::Point<float>> points;

    // Every code from highpassIcon to lowpassIcon contributes probes, so one icon's probes fall on
    // or off another icon, giving both near and far samples for each code under test.
    for (int code = FilterButton::highpassIcon; code <= FilterButton::lowpassIcon; ++code)
        for (const auto& line : FilterButton::iconPolylines (code))
            for (size_t i = 1; i < line.size(); ++i)
                for (float t : { 0.25f, 0.5f, 0.75f })
                {
                    const auto a = line[i - 1], b = line[i];
                    // Linear interpolation at t along the segment, then scaled to pixels.
                    points.push_back ({ (a.x + (b.x - a.x) * t) * width, (a.y + (b.y - a.y) * t) * height });
                }

    return points;
}

/** The pixel nearest in colour to `wanted` among the 3 x 3 pixels around a point. */
juce::Colour closestAround (const juce::Image& image, juce::Point<float> p, juce::Colour wanted)
{
    auto best = image.getPixelAt ((int) p.x, (int) p.y);

    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
        {
            const auto c = image.getPixelAt ((int) p.x + dx, (int) p.y + dy);
            // Searching the 3 x 3 neighbourhood tolerates antialiasing and the truncation to int:
            // a probe on a thin line may land on a partly covered pixel. Ties keep the earlier
            // pixel, starting with the centre.
            if (test::colourDistance (c, wanted) < test::colourDistance (best, wanted))
                best = c;
        }

    return best;
}

// Rendering and probing use the same size, so probe coordinates are pixel coordinates of the
// rendered image.
constexpr int buttonWidth = 100, buttonHeight = 60;

/** A type button as the editor makes it: toggling on click. */
std::unique_ptr<FilterButton> makeTypeButton (int code, bool on)
{
    auto button = std::make_unique<FilterButton> ("new component", code);
    // With clicking toggling the state, an on button is drawn held down; the
    // BackgroundColourAndPressedLook cases show that a button that does not toggle on click is not
    // drawn down even when on.
    button->setClickingTogglesState (true);
    button->setToggleState (on, juce::dontSendNotification);
    button->setSize (buttonWidth, buttonHeight);
    return button;
}

TEST (FilterButtonTest, EachIconIsDrawnWhereItsSegmentsLie)
{
    const auto w = (float) buttonWidth, h = (float) buttonHeight;

    for (int code = FilterButton::highpassIcon; code <= FilterButton::lowpassIcon; ++code)
    {
        SCOPED_TRACE (code);
        auto button = makeTypeButton (code, true);
        const auto image = test::render (*button, "filter-button-" + juce::String (code));

        // A toggled type button draws as held down, so its icon takes the on-text colour.
        const auto iconColour = button->findColour (juce::TextButton::textColourOnId);
        // Pixel (50, 7), near the top middle, serves as the background sample; the probes below
        // expect it to be clear of the icon.
        const auto background = image.getPixelAt (buttonWidth / 2, 7);
        const auto contrast = test::colourDistance (iconColour, background);
        // The contrast must be large enough that a quarter of it still separates icon pixels from
        // background pixels.
        ASSERT_GT (contrast, 40);

        const auto icon = FilterButton::iconPolylines (code);
        int onChecked = 0, offChecked = 0;

        for (const auto p : probePoints (w, h))
        {
            const auto distance = distanceToIcon (icon, p, w, h);

            // Probes within 0.3 px of this icon must find the icon colour nearby; probes beyond 3
            // px must show the background to within 2; probes in between are skipped, since
            // antialiasing blurs them.
            if (distance < 0.3f)
            {
                EXPECT_LT (test::colourDistance (closestAround (image, p, iconColour), iconColour), contrast / 4)
                    << p.toString();
                ++onChecked;
            }
            else if (distance > 3.0f)
            {
                EXPECT_LE (test::colourDistance (image.getPixelAt ((int) p.x, (int) p.y), background), 2)
                    << p.toString();
                ++offChecked;
            }
        }

        // At least six probes of each kind, so neither check can pass with nothing checked.
        EXPECT_GE (onChecked, 6);
        EXPECT_GE (offChecked, 6);
    }
}

TEST (FilterButtonTest, UnknownCodeDrawsOnlyTheBackground)
{
    // Code 9 lies outside the range from highpassIcon to lowpassIcon, so none of the probe points
    // may show an icon.
    auto button = makeTypeButton (9, true);
    const auto image = test::render (*button);
    const auto background = image.getPixelAt (buttonWidth / 2, 7);

    for (const auto p : probePoints ((float) buttonWidth, (float) buttonHeight))
        EXPECT_LE (test::colourDistance (image.getPixelAt ((int) p.x, (int) p.y), background), 2) << p.toString();
}

/** Records what the button asks its look-and-feel to draw. */
struct RecordingLookAndFeel : juce::LookAndFeel_V4
{
    // Each render overwrites these fields, so they hold the last call's arguments.
    void drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour& colour,
                               bool highlighted, bool down) override
    {
        backgroundColour = colour;
        drawnDown = down;
        drawnHighlighted = highlighted;
        juce::LookAndFeel_V4::drawButtonBackground (g, b, colour, highlighted, down);
    }

    void drawButtonText (juce::Graphics& g, juce::TextButton& b, bool highlighted, bool down) override
    {
        ++textDrawn;
        juce::LookAndFeel_V4::drawButtonText (g, b, highlighted, down);
    }

    juce::Colour backgroundColour;
    bool drawnDown = false, drawnHighlighted = false;
    int textDrawn = 0;
};

TEST (FilterButtonTest, BackgroundColourAndPressedLook)
{
    struct Case
    {
        int code;
        bool clickingToggles, on;
        bool expectOnColour, expectDown, expectText;
    };

    RecordingLookAndFeel lookAndFeel;
    // Distinct on and off colours let the recorded background show which one the button chose.
    lookAndFeel.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff0d6efd));
    lookAndFeel.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffe03931));

    // Codes 3 and 5 toggled on take the on colour, draw down and skip the text; code 1, on but not
    // toggling on click, takes the on colour without drawing down; code 0 draws its text whether
    // on or off.
    for (const auto& c : { Case { 3, true, true, true, true, false },
                           Case { 3, true, false, false, false, false },
                           Case { 1, false, true, true, false, false },
                           Case { 0, true, true, true, true, true },
                           Case { 0, true, false, false, false, true },
                           Case { 5, true, true, true, true, false } })
    {
        SCOPED_TRACE (juce::String (c.code) + (c.on ? " on" : " off"));
        FilterButton button ("new component", c.code);
        button.setButtonText ("Lin Phase");
        button.setClickingTogglesState (c.clickingToggles);
        button.setToggleState (c.on, juce::dontSendNotification);
        button.setSize (80, 24);
        button.setLookAndFeel (&lookAndFeel);
        // The look-and-feel is shared by all cases, so its text counter is reset before each
        // render.
        lookAndFeel.textDrawn = 0;

        test::render (button);
        button.setLookAndFeel (nullptr);

        EXPECT_EQ (lookAndFeel.backgroundColour, juce::Colour (c.expectOnColour ? 0xffe03931 : 0xff0d6efd));
        EXPECT_EQ (lookAndFeel.drawnDown, c.expectDown);
        // No mouse is over the button during rendering, so it is never drawn highlighted.
        EXPECT_FALSE (lookAndFeel.drawnHighlighted);
        EXPECT_EQ (lookAndFeel.textDrawn, c.expectText ? 1 : 0);
    }
}

TEST (FilterButtonTest, PluginLookShowsTheOnColourPressed)
{
    struct Case
    {
        int code;
        bool on;
        juce::Colour background, icon;
    };

    const juce::Colour onColour (0xffe03931), offColour (0xff0d6efd), textColour (0xfff2f0ee);

    // Under the plugin look an on button's background is the on colour with saturation scaled by
    // 0.9, an off button the plain off colour, and the icon takes the text colour in every case.
    for (const auto& c : { Case { 3, true, onColour.withMultipliedSaturation (0.9f), textColour },
                           Case { 3, false, offColour, textColour },
                           Case { 1, true, onColour.withMultipliedSaturation (0.9f), textColour } })
    {
        SCOPED_TRACE (juce::String (c.code) + (c.on ? " on" : " off"));
        test::ScopedPluginLook look;
        auto button = makeTypeButton (c.code, c.on);
        const auto image = test::render (*button, "filter-button-plugin-look-" + juce::String (c.code) + (c.on ? "-on" : "-off"));

        // Inside the rounded corners, away from the icon.
        for (const auto p : { juce::Point<int> (50, 7), juce::Point<int> (10, 50), juce::Point<int> (92, 30) })
            EXPECT_LE (test::colourDistance (image.getPixelAt (p.x, p.y), c.background), 1) << p.toString();

        // The peaking icon's top edge and the highpass's top run share (0.5, 0.3).
        EXPECT_LE (test::colourDistance (image.getPixelAt (50, 18), c.icon), 1);
    }
}

} // namespace
} // namespace tessaline
