/*
 * Pixel tests of the plugin's look-and-feel drawing. Each test either calls a drawing method
 * through the fixture's lf pointer inside drawInto, or renders a real JUCE component with render.
 * It then checks the resulting image with pixelIs probes, alpha sums or brightness probes. The
 * helpers below derive expected colours from two base colours and measure coverage, so the
 * expected values in the tables stay readable. Tests are grouped under aliases of LookAndFeelTest
 * by control type. The alert-window tests skip themselves when no display is available.
 */
#include "Display.h"
#include "LookAndFeelTestSupport.h"

namespace tessaline::test
{
namespace
{

// Base colours from which every expected colour here is derived. accent has the same ARGB as the
// accent constant in the colour-table test.
const juce::Colour accent (0xff0d6efd);
const juce::Colour red (0xffff0000);

// Halves only the alpha and keeps the RGB; this is the expected look of disabled controls. An
// opaque colour goes from alpha 255 to 127.5, which roundToInt makes 128.
juce::Colour half (juce::Colour c) { return c.withAlpha ((juce::uint8) juce::roundToInt (c.getAlpha() * 0.5)); }
// Scales the HSB saturation. The tables use 1.3 and 0.9 as the state tints for hover and press.
// For pure red at 0.9, the weakest channels rise to about 255 × 0.1 = 25.5.
juce::Colour saturated (juce::Colour c, float factor) { return c.withMultipliedSaturation (factor); }

/** The brightest pixel (smallest of its three channels) in a square around (x, y). */
int brightestAround (const juce::Image& image, int x, int y, int radius = 1)
{
    // Scores each pixel by its weakest channel, so only near-white pixels score high; a saturated
    // red or blue disc scores low. Radius 1 scans a 3 × 3 block, and radius 0 reads the single
    // pixel.
    int best = 0;
    for (int j = y - radius; j <= y + radius; ++j)
        for (int i = x - radius; i <= x + radius; ++i)
        {
            const auto c = image.getPixelAt (i, j);
            best = std::max (best, (int) std::min ({ c.getRed(), c.getGreen(), c.getBlue() }));
        }
    return best;
}

/** Sum of alpha over the image, in pixels of full coverage. */
double ink (const juce::Image& image)
{
    // An opaque 10 × 10 square adds 100 and a half-transparent one adds 50. This lets glyph area
    // be compared between renders without caring where the text lands.
    double sum = 0.0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            sum += image.getPixelAt (x, y).getFloatAlpha();
    return sum;
}

//==============================================================================
// Tick boxes, drawn 90 units wide: the disc is 63 across, centred at (31.5, 45); the tick
// runs through (45, 30).
struct TickCase
{
    // Label for SCOPED_TRACE and for the saved image name.
    const char* what;
    // Given to the owner component. The cases show that "new toggle button" selects the
    // band-toggle dot and any other name selects the general tick box.
    const char* name;
    // The four state flags, passed straight to drawTickBox in its argument order.
    bool ticked, enabled, highlighted, down;
    // Expected colour at the disc centre.
    juce::Colour disc;
    int tickBrightnessMin, tickBrightnessMax;   // brightest pixel around (45, 30)
};

using LookAndFeelTickBox = LookAndFeelTest;

// Draws each state into a 90 × 90 image and checks three things: the disc centre colour, an empty
// corner, and the brightness near the tick path.
TEST_F (LookAndFeelTickBox, DiscColoursAndTickMarks)
{
    const auto redDisc = saturated (red, 0.9f);

    // A range of 0 to 255 accepts anything, for states where the tick is not asserted. A range of
    // 0 to 30 rules out any white over the red disc, whose weakest channel is about 25. The range
    // 0xf0 to 0xff demands a near-white tick, and the disabled case expects a dimmer band.
    const TickCase cases[] = {
        // The editor's band select toggles: a plain dot, red when ticked, no tick mark.
        { "band ticked", "new toggle button", true, true, false, false, redDisc, 0, 30 },
        { "band ticked hovered", "new toggle button", true, true, true, false, redDisc, 0, 30 },
        { "band ticked pressed", "new toggle button", true, true, true, true, saturated (red, 1.3f), 0, 30 },
        { "band unticked", "new toggle button", false, true, false, false, saturated (accent, 0.9f), 0, 255 },
        { "band unticked pressed", "new toggle button", false, true, true, true, saturated (accent, 1.3f), 0, 255 },
        { "band unticked disabled", "new toggle button", false, false, false, false, saturated (half (accent), 0.9f), 0, 255 },
        // Any other tick box: accent disc with the state tint and a white tick on a grey edge.
        { "other ticked", "other", true, true, false, false, accent, 0xf0, 0xff },
        { "other ticked hovered", "other", true, true, true, false, saturated (accent, 1.3f), 0xf0, 0xff },
        { "other ticked pressed", "other", true, true, true, true, saturated (accent, 0.9f), 0xf0, 0xff },
        { "other ticked disabled", "other", true, false, false, false, half (accent), 0xc8, 0xd8 },
        { "other unticked", "other", false, true, false, false, accent, 0, 0x80 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Only the name of this component matters to drawTickBox here; it is never shown or sized.
        juce::Component owner (c.name);
        const auto image = drawInto (90, 90, [&] (juce::Graphics& g)
        {
            lf->drawTickBox (g, owner, 0.0f, 0.0f, 90.0f, 90.0f, c.ticked, c.enabled, c.highlighted, c.down);
        }, juce::String ("tickbox ") + c.what);

        // Pixel (31, 45) sits on the disc centre (31.5, 45) given in the comment above TickCase.
        EXPECT_TRUE (pixelIs (image, 31, 45, c.disc));
        // Outside the disc nothing is drawn but the tick.
        EXPECT_EQ (image.getPixelAt (80, 80).getAlpha(), 0);
        // The 3 × 3 probe around (45, 30) lies on the tick path, so its brightest pixel tells
        // whether a white tick was drawn.
        const int brightest = brightestAround (image, 45, 30);
        EXPECT_GE (brightest, c.tickBrightnessMin);
        EXPECT_LE (brightest, c.tickBrightnessMax);
    }
}

// A 5 × 5 block around (45, 30) must be plain disc colour. That point is about 20.2 from the disc
// centre (13.5 across, 15 down), inside the 31.5 radius, so any tick stroke would show up here.
TEST_F (LookAndFeelTickBox, BandToggleDotShowsNoTickMark)
{
    juce::Component owner ("new toggle button");
    const auto image = drawInto (90, 90, [&] (juce::Graphics& g)
    {
        lf->drawTickBox (g, owner, 0.0f, 0.0f, 90.0f, 90.0f, true, true, false, false);
    });
    for (int y = 28; y <= 32; ++y)
        for (int x = 43; x <= 47; ++x)
            EXPECT_TRUE (pixelIs (image, x, y, saturated (red, 0.9f)));
}

// Renders a real 40 × 20 ToggleButton, so the box size comes from the look-and-feel's own layout
// rather than from explicit drawTickBox bounds.
TEST_F (LookAndFeelTickBox, ToggleButtonTwentyHighGetsAnElevenPointFiveFiveDisc)
{
    juce::ToggleButton button;
    button.setName ("new toggle button");
    button.setSize (40, 20);
    button.setToggleState (true, juce::dontSendNotification);
    const auto image = render (button, "toggle 40x20 ticked");

    // Box 16.5 wide at x = 4; the disc is 0.7 of it, 11.55 across, centred at (9.775, 10).
    double rowCoverage = 0.0, columnCoverage = 0.0;
    // Row 10 passes through the disc centre, so the summed alpha along it equals the diameter;
    // anti-aliased edges each add part of a pixel.
    for (int i = 0; i < 40; ++i)
        rowCoverage += image.getPixelAt (i, 10).getFloatAlpha();
    // Column 9 has its pixel centre at 9.5, 0.275 from the disc centre. Its chord is 2 × √(5.775²
    // − 0.275²) ≈ 11.54, well within the 0.6 tolerance.
    for (int j = 0; j < 20; ++j)
        columnCoverage += image.getPixelAt (9, j).getFloatAlpha();
    EXPECT_NEAR (rowCoverage, 11.55, 0.6);
    EXPECT_NEAR (columnCoverage, 11.55, 0.6);
    EXPECT_TRUE (pixelIs (image, 9, 10, saturated (red, 0.9f)));
    // The disc spans 9.775 ± 5.775, that is 4.0 to 15.55, so pixels 3 and 16 must be empty.
    EXPECT_EQ (image.getPixelAt (3, 10).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (16, 10).getAlpha(), 0);

    // Unticking switches the dot to accent with the 0.9 tint, matching the "band unticked" table
    // case.
    button.setToggleState (false, juce::dontSendNotification);
    EXPECT_TRUE (pixelIs (render (button, "toggle 40x20 unticked"), 9, 10, saturated (accent, 0.9f)));
}

//==============================================================================
using LookAndFeelButtons = LookAndFeelTest;

// Renders each on/off and enabled combination of a TextButton. The background, the rounded corner
// and the text brightness are checked separately.
TEST_F (LookAndFeelButtons, TextButtonBackgrounds)
{
    struct Case
    {
        const char* what;
        bool on, enabled;
        juce::Colour expected;
    };
    // The "on" colour has the same ARGB as TextButton::buttonOnColourId in the colour table.
    // Disabled states expect the same colour at half alpha.
    const Case cases[] = {
        { "off", false, true, accent },
        { "on", true, true, juce::Colour (0xffe03931) },
        { "off disabled", false, false, half (accent) },
        { "on disabled", true, false, half (juce::Colour (0xffe03931)) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::TextButton button ("Bypass");
        button.setSize (80, 24);
        button.setToggleState (c.on, juce::dontSendNotification);
        button.setEnabled (c.enabled);
        const auto image = render (button, juce::String ("text button ") + c.what);
        // Both probes sit near the edges but clear of the corner rounding, so they test the fill
        // rather than the outline.
        EXPECT_TRUE (pixelIs (image, 3, 12, c.expected));
        EXPECT_TRUE (pixelIs (image, 76, 3, c.expected));
        // Corner size 4: the very corner stays clear.
        EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 128);
        // Text in 0xfff2f0ee somewhere in the middle.
        EXPECT_GE (brightestAround (image, 40, 12, 12), c.enabled ? 0xe0 : 0x60);
    }
}

// drawButtonBackground is called directly with a fixed colour. Hover alone must give the 1.3 tint,
// and hover plus press the 0.9 tint, at the button centre.
TEST_F (LookAndFeelButtons, HoverAndPressTintTheBackground)
{
    juce::TextButton button;
    button.setSize (40, 20);
    for (auto [hl, down, factor] : { std::tuple { true, false, 1.3f }, std::tuple { true, true, 0.9f } })
    {
        // hl and down are copied into named captures because structured bindings cannot be
        // captured directly before C++20.
        const auto image = drawInto (40, 20, [&, hl = hl, down = down] (juce::Graphics& g)
        {
            lf->drawButtonBackground (g, button, juce::Colour (0xffe03931), hl, down);
        });
        EXPECT_TRUE (pixelIs (image, 20, 10, saturated (juce::Colour (0xffe03931), factor)));
    }
}

//==============================================================================
using LookAndFeelSliders = LookAndFeelTest;

// For each value, the thumb centre is found as an alpha-weighted centroid along row 10. The white
// track is then checked on the side away from the thumb.
TEST_F (LookAndFeelSliders, HorizontalTrackAndThumbPosition)
{
    // 200 x 20 without a text box: the slider range runs from x = 9 to 191 (thumb radius 9
    // at each end); the track is 7 thick, reaching 3.5 beyond the range; the thumb is 9.8 across.
    for (double value : { 0.0, 0.25, 0.5, 1.0 })
    {
        SCOPED_TRACE (value);
        juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        slider.setRange (0.0, 1.0);
        slider.setSize (200, 20);
        slider.setValue (value, juce::dontSendNotification);
        const auto image = render (slider, "slider horizontal " + juce::String (value));

        // The weight is alpha × (1 − red) ÷ 0.95, clamped to 0..1. White track pixels have red 1
        // and weigh 0. Accent has red 0x0d (about 0.05), so an opaque thumb pixel weighs 0.95 ÷
        // 0.95 = 1.
        double blueSum = 0.0, weightedX = 0.0;
        for (int x = 0; x < 200; ++x)
        {
            const auto c = image.getPixelAt (x, 10);
            const double w = juce::jlimit (0.0, 1.0, (c.getFloatAlpha() * (1.0f - c.getFloatRed())) / 0.95);
            blueSum += w;
            // x + 0.5 is the pixel's centre, so the centroid is in the same coordinates as the
            // expected centre.
            weightedX += w * (x + 0.5);
        }
        // The thumb travels 182 pixels, from 9 to 191. For example, 0.25 gives 9 + 45.5 = 54.5.
        const double expectedCentre = 9.0 + value * 182.0;
        EXPECT_NEAR (weightedX / blueSum, expectedCentre, 0.5);
        // blueSum counts the thumb's width in pixels of full weight, so it should come to about
        // the 9.8 diameter.
        EXPECT_NEAR (blueSum, 9.8, 1.0);
        EXPECT_TRUE (pixelIs (image, (int) expectedCentre, 10, accent, 4));

        // The white track: 7 thick around y = 10, from x = 5.5 to 194.5.
        const int trackX = value < 0.5 ? 150 : 40;
        // The 7-thick track spans y = 6.5 to 13.5, so rows 7 and 12 are fully covered and rows 5
        // and 14 are empty.
        EXPECT_TRUE (pixelIs (image, trackX, 7, juce::Colours::white));
        EXPECT_TRUE (pixelIs (image, trackX, 12, juce::Colours::white));
        EXPECT_EQ (image.getPixelAt (trackX, 5).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (trackX, 14).getAlpha(), 0);
        // The end away from the thumb.
        if (value < 0.5)
        {
            // The track ends at 194.5, so pixel 195 is empty and pixel 193 is well covered.
            EXPECT_EQ (image.getPixelAt (195, 10).getAlpha(), 0);
            EXPECT_GT (image.getPixelAt (193, 10).getAlpha(), 200);
        }
        else
        {
            // The left end is at 5.5, so pixel 4 is empty and pixel 6 is covered.
            EXPECT_EQ (image.getPixelAt (4, 10).getAlpha(), 0);
            EXPECT_GT (image.getPixelAt (6, 10).getAlpha(), 200);
        }
    }
}

// A vertical slider puts its maximum at the top. The thumb is then checked again after the slider
// is disabled.
TEST_F (LookAndFeelSliders, VerticalThumbAndDisabledThumb)
{
    juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    slider.setRange (0.0, 1.0);
    slider.setSize (20, 200);
    slider.setValue (0.75, juce::dontSendNotification);
    auto image = render (slider, "slider vertical");
    // Vertical: 0.75 lies a quarter down the range from y = 9 to 191.
    const int y = juce::roundToInt (9.0 + 0.25 * 182.0);
    EXPECT_TRUE (pixelIs (image, 10, y, accent, 4));
    // Row 150 is below the thumb, where only the white track is drawn.
    EXPECT_TRUE (pixelIs (image, 10, 150, juce::Colours::white));

    // Disabling the slider changes only the thumb's alpha. Re-rendering the same slider isolates
    // that effect.
    slider.setEnabled (false);
    image = render (slider, "slider vertical disabled");
    // Half alpha over the white track, without tint.
    EXPECT_TRUE (pixelIs (image, 10, y, juce::Colours::white.overlaidWith (half (accent)), 3));
}

// The text box must be the look-and-feel's own label type, and its colours must come partly from
// the slider and partly from the colour table. It must also swallow mouse-wheel events that a
// plain label passes to its parent.
TEST_F (LookAndFeelSliders, TextBoxTakesTheSlidersColoursAndDropsTheWheel)
{
    juce::Slider slider;
    slider.setColour (juce::Slider::textBoxTextColourId, juce::Colours::green);
    std::unique_ptr<juce::Label> box (lf->createSliderTextBox (slider));
    ASSERT_NE (dynamic_cast<QuorvelLookAndFeel::SliderLabelComp*> (box.get()), nullptr);
    // The editor text colour follows the slider's textBoxTextColourId, green here, rather than the
    // table's grey.
    EXPECT_EQ (box->findColour (juce::TextEditor::textColourId), juce::Colours::green);
    EXPECT_EQ (box->findColour (juce::TextEditor::backgroundColourId).getARGB(), 0xffffffffu);
    EXPECT_EQ (box->findColour (juce::TextEditor::highlightColourId), accent);
    EXPECT_EQ (box->findColour (juce::Label::textColourId).getARGB(), 0xff545454u);
    EXPECT_EQ (box->getJustificationType(), juce::Justification (juce::Justification::centred));
    EXPECT_FALSE (box->isOpaque());

    // Counts the wheel events that reach it from its children.
    struct Parent : juce::Component
    {
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheels; }
        int wheels = 0;
    };
    Parent parent;
    juce::Label plain;
    parent.addAndMakeVisible (*box);
    parent.addAndMakeVisible (plain);

    // Builds a mouse event aimed at c and calls mouseWheelMove directly, without going through a
    // window or peer.
    auto wheelOver = [] (juce::Component& c)
    {
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  &c, &c, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 0, false);
        c.mouseWheelMove (e, juce::MouseWheelDetails { 0.0f, 0.5f, false, false, false });
    };
    wheelOver (*box);
    EXPECT_EQ (parent.wheels, 0);
    wheelOver (plain);   // a plain label hands the wheel on
    EXPECT_EQ (parent.wheels, 1);
    // Detaches both children before the locals go out of scope.
    parent.removeAllChildren();
}

//==============================================================================
using LookAndFeelLabels = LookAndFeelTest;

// Renders the text "HHHH" in black into a 200-wide label of the given name and height. The name
// selects the sizing path and the height sets the available space.
juce::Image renderLabel (const juce::String& name, int height, float fontHeight)
{
    juce::Label label (name, "HHHH");
    label.setSize (200, height);
    label.setFont (juce::Font (fontHeight));
    label.setColour (juce::Label::textColourId, juce::Colours::black);
    return render (label, "label " + name + " " + juce::String (height));
}

// Compares ink between labels that differ only in name or in height, to check the font height the
// look-and-feel applies.
TEST_F (LookAndFeelLabels, SmallLabelsDrawAtFourFifthsOfTheirHeight)
{
    // Ink grows with the square of the font height.
    const double normal = ink (renderLabel ("new label", 60, 40.0f));
    const double small = ink (renderLabel ("small", 60, 40.0f));
    // "small" draws at 0.8 of the normal height, so its ink is 0.64 of normal.
    EXPECT_NEAR (small / normal, 0.8 * 0.8, 0.04);

    // 16 high with a 1-pixel border: the height is 14; 30 high: 18.
    const double at16 = ink (renderLabel ("new label", 16, 11.0f));
    const double at30 = ink (renderLabel ("new label", 30, 11.0f));
    // 14² ÷ 18² = 196 ÷ 324 ≈ 0.605. The requested font height of 11 is overridden by the height
    // derived from each label.
    EXPECT_NEAR (at16 / at30, (14.0 * 14.0) / (18.0 * 18.0), 0.05);
}

// An editable slider text box gets a rounded white fill with clear corners. A plain label with a
// background colour fills its whole rectangle, corners included.
TEST_F (LookAndFeelLabels, EditableLabelsGetARoundedWhiteBackground)
{
    // A slider's text box is an editable label with the white text-box background.
    juce::Slider slider;
    std::unique_ptr<juce::Label> box (lf->createSliderTextBox (slider));
    box->setText ("1.0 dB", juce::dontSendNotification);
    box->setEditable (true, true, false);
    box->setSize (60, 16);
    const auto editable = render (*box, "label slider text box");
    EXPECT_TRUE (pixelIs (editable, 30, 1, juce::Colours::white));
    EXPECT_TRUE (pixelIs (editable, 2, 8, juce::Colours::white));
    // The alpha at the corner stays under 128 because of the rounding.
    EXPECT_LT (editable.getPixelAt (0, 0).getAlpha(), 128);

    juce::Label fixed ("new label", "");
    fixed.setSize (50, 20);
    fixed.setColour (juce::Label::backgroundColourId, juce::Colours::red);
    const auto image = render (fixed);
    // Both corners of the plain label are red, so it has no rounding.
    EXPECT_TRUE (pixelIs (image, 0, 0, juce::Colours::red));
    EXPECT_TRUE (pixelIs (image, 49, 19, juce::Colours::red));
}

//==============================================================================
using LookAndFeelAlerts = LookAndFeelTest;

// Draws the alert box for each icon type at 400 × 150, with the text area at (20, 100). It checks
// the outline, the background, the icon pixels at an offset of (5, 5), and the 70-pixel shift of
// the text.
TEST_F (LookAndFeelAlerts, IconAtFiveFiveAndTextShiftedByItsWidth)
{
    if (! test::haveDisplay())
        GTEST_SKIP() << "an alert window needs a display: run under xvfb-run";
    struct Case
    {
        juce::MessageBoxIconType type;
        int icon;   // index into the picture table, -1 for none
        const char* what;
    };
    // NoIcon must come first: its text position is saved and later cases subtract it.
    const Case cases[] = {
        { juce::MessageBoxIconType::NoIcon, -1, "none" },
        { juce::MessageBoxIconType::InfoIcon, EmbeddedImages::infoIcon, "info" },
        { juce::MessageBoxIconType::QuestionIcon, EmbeddedImages::questionIcon, "question" },
        { juce::MessageBoxIconType::WarningIcon, EmbeddedImages::warningIcon, "warning" },
    };

    // Scans columns left to right over rows 100 to 129 and returns the first column holding a dark
    // pixel, which is the left edge of the message text. Returns -1 if no pixel is dark.
    auto leftmostText = [] (const juce::Image& image)
    {
        for (int x = 0; x < image.getWidth(); ++x)
            for (int y = 100; y < 130; ++y)
                if (image.getPixelAt (x, y).getBrightness() < 0.4f)
                    return x;
        return -1;
    };

    int textWithoutIcon = -1;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::AlertWindow alert ("Title", "Message", c.type);
        alert.setSize (400, 150);

        juce::AttributedString s;
        s.append ("Message text", lf->getAlertWindowMessageFont(), juce::Colours::black);
        s.setJustification (juce::Justification::topLeft);
        juce::TextLayout layout;
        // Lays the text out 300 wide, the same width as the text area passed to drawAlertBox.
        layout.createLayout (s, 300.0f);

        const auto image = drawInto (400, 150, [&] (juce::Graphics& g)
        {
            lf->drawAlertBox (g, alert, { 20, 100, 300, 40 }, layout);
        }, juce::String ("alert box ") + c.what);

        // The outline colour at both side edges and the background colour inside match the
        // AlertWindow entries in the colour table.
        EXPECT_TRUE (pixelIs (image, 0, 75, juce::Colour (0xff666666)));
        EXPECT_TRUE (pixelIs (image, 399, 75, juce::Colour (0xff666666)));
        EXPECT_TRUE (pixelIs (image, 390, 20, juce::Colour (0xfff8f9fa)));

        const int text = leftmostText (image);
        ASSERT_GE (text, 0);
        if (c.icon < 0)
        {
            textWithoutIcon = text;
            EXPECT_TRUE (pixelIs (image, 40, 40, juce::Colour (0xfff8f9fa)));
            continue;
        }
        // The expected colour is the icon pixel blended over the background by its own alpha. This
        // reproduces the icon drawn at (5, 5) over the alert fill.
        const auto icon = EmbeddedImages::load (EmbeddedImages::pictureTable()[(size_t) c.icon]);
        for (auto [ix, iy] : { std::pair { 35, 35 }, std::pair { 35, 50 }, std::pair { 20, 40 } })
            EXPECT_TRUE (pixelIs (image, ix + 5, iy + 5, juce::Colour (0xfff8f9fa).interpolatedWith (
                                                              icon.getPixelAt (ix, iy).withAlpha (1.0f),
                                                              icon.getPixelAt (ix, iy).getFloatAlpha()), 3));
        // The icons are 70 × 70, so the message must start exactly one icon width further right
        // than in the no-icon case.
        EXPECT_EQ (text - textWithoutIcon, 70);
    }
}

// Renders a real AlertWindow with a button, so the window's own layout decides the sizes. The
// checks are the outline at mid-height and the info icon pixel at (35, 35), which lands at (40,
// 40).
TEST_F (LookAndFeelAlerts, RealAlertWindowRenders)
{
    if (! test::haveDisplay())
        GTEST_SKIP() << "an alert window needs a display: run under xvfb-run";
    juce::AlertWindow alert ("Quorvel Tessaline", "Upsampling and Mode settings have been saved as default.",
                             juce::MessageBoxIconType::InfoIcon);
    alert.addButton ("OK", 1);
    ASSERT_GT (alert.getWidth(), 70);
    const auto image = render (alert, "alert window info");
    EXPECT_TRUE (pixelIs (image, 0, alert.getHeight() / 2, juce::Colour (0xff666666)));
    const auto icon = EmbeddedImages::load (EmbeddedImages::pictureTable()[EmbeddedImages::infoIcon]);
    EXPECT_TRUE (pixelIs (image, 40, 40, icon.getPixelAt (35, 35), 3));
}

//==============================================================================
using LookAndFeelOtherControls = LookAndFeelTest;

// Draws a vertical bar whose thumb starts at 20 and is 100 long, at two widths. The thumb must be
// inset by the margin on every side: 2 for width 12 and 3 for width 16.
TEST_F (LookAndFeelOtherControls, ScrollBarThumbMargins)
{
    for (auto [width, margin] : { std::pair { 12, 2 }, std::pair { 16, 3 } })
    {
        SCOPED_TRACE (width);
        juce::ScrollBar bar (true);
        bar.setSize (width, 200);
        const auto image = drawInto (width, 200, [&, width = width] (juce::Graphics& g)
        {
            lf->drawScrollbar (g, bar, 0, 0, width, 200, true, 20, 100, false, false);
        }, "scrollbar " + juce::String (width));
        EXPECT_EQ (image.getPixelAt (margin - 1, 70).getAlpha(), 0);
        EXPECT_TRUE (pixelIs (image, margin, 70, juce::Colour (0xffe9ebee)));
        EXPECT_TRUE (pixelIs (image, width - margin - 1, 70, juce::Colour (0xffe9ebee)));
        EXPECT_EQ (image.getPixelAt (width - margin, 70).getAlpha(), 0);
        // The thumb spans y = 20 to 120 before insetting, so the rows just inside each end must
        // still be empty.
        EXPECT_EQ (image.getPixelAt (width / 2, 20 + margin - 1).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (width / 2, 120 - margin).getAlpha(), 0);
        // The minimum thumb size is twice the width: 24 and 32 here.
        EXPECT_EQ (lf->getMinimumScrollbarThumbSize (bar), 2 * width);
    }
    EXPECT_FALSE (lf->areScrollbarButtonsVisible());
    EXPECT_EQ (lf->getDefaultScrollbarWidth(), 12);
    EXPECT_EQ (lf->getScrollbarEffect(), nullptr);
}

TEST_F (LookAndFeelOtherControls, ProgressBar)
{
    // The bar keeps a reference to this variable. The drawing, however, uses the value passed to
    // drawProgressBar.
    double progress = -1.0;
    juce::ProgressBar bar (progress);
    bar.setSize (100, 20);
    // A value of -1 must leave even the leftmost pixel unfilled. A value of 0.5 fills 50 of the
    // 100 pixels, so pixel 49 is accent and pixel 50 is background.
    for (auto [value, filledUpTo] : { std::pair { -1.0, 0 }, std::pair { 0.5, 50 } })
    {
        const auto image = drawInto (100, 20, [&, value = value] (juce::Graphics& g)
        {
            lf->drawProgressBar (g, bar, 100, 20, value, {});
        });
        EXPECT_TRUE (pixelIs (image, 99, 10, juce::Colour (0xffd0d0d0)));
        if (filledUpTo > 0)
        {
            EXPECT_TRUE (pixelIs (image, filledUpTo - 1, 10, accent));
            EXPECT_TRUE (pixelIs (image, filledUpTo, 10, juce::Colour (0xffd0d0d0)));
        }
        else
        {
            EXPECT_TRUE (pixelIs (image, 0, 10, juce::Colour (0xffd0d0d0)));
        }
    }
}

TEST_F (LookAndFeelOtherControls, ComboBoxTooltipMenuAndTableHeader)
{
    juce::ComboBox box;
    box.setSize (120, 24);
    const auto combo = drawInto (120, 24, [&] (juce::Graphics& g)
    {
        // The button area starts at x = 96 and is 24 wide. Probes at x = 108 hit its centre:
        // accent between the arrows, with white arrows above and below row 12.
        lf->drawComboBox (g, 120, 24, false, 96, 0, 24, 24, box);
    }, "combo box");
    EXPECT_TRUE (pixelIs (combo, 50, 12, juce::Colours::white));
    EXPECT_TRUE (pixelIs (combo, 100, 12, accent));
    EXPECT_TRUE (pixelIs (combo, 108, 9, juce::Colours::white));    // up arrow
    EXPECT_TRUE (pixelIs (combo, 108, 14, juce::Colours::white));   // down arrow

    const auto tip = drawInto (200, 30, [&] (juce::Graphics& g) { lf->drawTooltip (g, "Gain of the band", 200, 30); },
                               "tooltip");
    EXPECT_TRUE (pixelIs (tip, 1, 1, juce::Colour (0xffeeeebb)));
    EXPECT_TRUE (pixelIs (tip, 198, 28, juce::Colour (0xffeeeebb)));
    // Radius 0 reads one pixel. The bound rules out a pixel whose every channel exceeds 0xee.
    EXPECT_LT (brightestAround (tip, 4, 15, 0), 0xee + 1);

    const auto menu = drawInto (50, 50, [&] (juce::Graphics& g) { lf->drawPopupMenuBackground (g, 50, 50); });
    EXPECT_TRUE (pixelIs (menu, 25, 25, juce::Colours::white));

    juce::TableHeaderComponent header;
    header.setBounds (0, 0, 100, 20);
    const auto head = drawInto (100, 20, [&] (juce::Graphics& g) { lf->drawTableHeaderBackground (g, header); });
    EXPECT_TRUE (pixelIs (head, 50, 5, juce::Colours::white));
    // The header is white near the top, with a different colour near the bottom edge at row 18.
    EXPECT_TRUE (pixelIs (head, 50, 18, juce::Colour (0xffeff1f3)));
}

} // namespace
} // namespace tessaline::test
