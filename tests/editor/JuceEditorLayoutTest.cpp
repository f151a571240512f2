/*
 * Checks the editor built by the EditorTest fixture: which children it creates and in what order,
 * how its buttons, sliders and tooltips are set up, where each control lands at the default size
 * and at the size limits, how the size moves between editor and processor, and what the rendered
 * image shows. Children without their own getter are reached by their index in getChildren(), so
 * the order proven by the first construction test is what lets the layout test address labels as
 * kids[n]. Tests that need construction to read a changed setting or processor state call
 * openEditor() to rebuild the editor.
 */
#include "JuceEditorTestSupport.h"
#include "LookAndFeelTestSupport.h"

namespace tessaline
{
namespace
{
using test::EditorTest;

/** The text a child shows: a label's text, a button's caption, else empty. */
juce::String textOf (juce::Component& c)
{
    // Label is tried before Button; a component that is neither yields an empty string, which is
    // why meters, sliders and the graph expect "".
    if (auto* label = dynamic_cast<juce::Label*> (&c))
        return label->getText();
    if (auto* button = dynamic_cast<juce::Button*> (&c))
        return button->getButtonText();
    return {};
}

// A plain function whose address fits Row::kind; dynamic_cast also accepts subclasses of T, so
// each row checks that a child is at least a T, not its exact type.
template <typename T>
bool is (juce::Component* c) { return dynamic_cast<T*> (c) != nullptr; }

using EditorConstruction = EditorTest;

// Walks one table of expected children against getChildren() in order, so inserting, removing or
// reordering a child in the editor shifts every later row and also breaks the kids[n] indices used
// by the layout test.
TEST_F (EditorConstruction, ChildrenInCreationOrderWithTheirNamesAndTexts)
{
    struct Row
    {
        const char* name;
        const char* text;
        // One of the is<T> instantiations, applied to the child at the same index.
        bool (*kind) (juce::Component*);
    };

    // The 17 fixed rows at the front: two level meters, four numeric labels, the captions, the
    // output slider, bypass, the graph and the three top buttons.
    std::vector<Row> rows {
        { "new component", "", is<LevelMeter> },
        { "new component", "", is<LevelMeter> },
        { "new label", "-60", is<juce::Label> },
        { "new label", "0", is<juce::Label> },
        { "new label", "-40", is<juce::Label> },
        { "new label", "-20", is<juce::Label> },
        { "new label", "Gain", is<juce::Label> },
        { "new label", "Out", is<juce::Label> },
        { "new label", "Type", is<juce::Label> },
        { "new label", "On/Off", is<juce::Label> },
        { "new label", "Select", is<juce::Label> },
        { "Output", "", is<GainSlider> },
        { "new button", "Bypass", is<juce::TextButton> },
        { "new component", "", is<Graph> },
        { "new button", "Settings", is<juce::TextButton> },
        { "new button", "Set A", is<juce::TextButton> },
        { "new button", "Monitor All", is<juce::TextButton> },
    };
    // The five filter type buttons keep the default caption "new button", since textOf reads the
    // button text.
    for (int t = 0; t < 5; ++t)
        rows.push_back ({ "new component", "new button", is<FilterButton> });
    rows.push_back ({ "new component", "Lin Phase", is<FilterButton> });
    // Band C1 starts as a highpass, so the bandwidth row shows the slope.
    for (auto* text : { "Gain", "Freq", "Slope" })
        rows.push_back ({ "new label", text, is<juce::Label> });
    rows.push_back ({ "Freq", "", is<FreqSlider> });
    rows.push_back ({ "Gain", "", is<GainSlider> });
    rows.push_back ({ "BW", "", is<BWSlider> });
    rows.push_back ({ "Slope", "", is<SlopeSlider> });
    rows.push_back ({ "new component", "", is<PeakMeter> });
    rows.push_back ({ "new component", "", is<PeakMeter> });
    // Four +/- pairs, "+" first in each; the third pair lands at indices 36 and 37.
    for (int n = 0; n < 8; ++n)
        rows.push_back ({ "new button", n % 2 == 0 ? "+" : "-", is<juce::TextButton> });
    for (int b = 0; b < 7; ++b)
        rows.push_back ({ "new component", "Off", is<DropDownTextButton> });
    // Each band adds its toggle followed by its number label, so these 14 rows interleave.
    static const char* numbers[] = { "1", "2", "3", "4", "5", "6", "7" };
    for (int b = 0; b < 7; ++b)
    {
        rows.push_back ({ "new toggle button", "", is<juce::ToggleButton> });
        rows.push_back ({ "new label", numbers[b], is<juce::Label> });
    }
    // 17 fixed + 5 type buttons + Lin Phase + 3 labels + 4 sliders + 2 peak meters + 8 nudge
    // buttons + 7 band switches + 14 toggle/label rows = 61.
    ASSERT_EQ (rows.size(), 61u);

    const auto& children = editor->getChildren();
    // Rows 1..61, then the resize corner; the about box stays in front of all of them.
    ASSERT_EQ (children.size(), 63);
    for (size_t i = 0; i < rows.size(); ++i)
    {
        // Rows are reported 1-based, so a failure at "row 29" is index 28, the BW slider.
        SCOPED_TRACE ("row " + std::to_string (i + 1));
        auto* c = children[(int) i];
        EXPECT_TRUE (rows[i].kind (c));
        EXPECT_EQ (c->getName(), rows[i].name);
        EXPECT_EQ (textOf (*c), rows[i].text);
        // Index 28 is the BW slider and 36/37 are the third +/- pair; these are hidden while the
        // slope row shows, and every other child must be visible.
        const bool bandwidthControl = i == 28 || i == 36 || i == 37;
        EXPECT_EQ (c->isVisible(), ! bandwidthControl);
    }
    EXPECT_EQ (children[61], &editor->getResizeCorner());
    EXPECT_EQ (children[62], &editor->getAboutBox());
    // The about box is the front-most child but starts hidden.
    EXPECT_FALSE (editor->getAboutBox().isVisible());

    // Band 1's select toggle starts on and the other six off.
    EXPECT_TRUE (editor->getSelectToggle (0).getToggleState());
    for (int b = 1; b < 7; ++b)
        EXPECT_FALSE (editor->getSelectToggle (b).getToggleState());
    // isResizable() is false even though a resize corner is a child; sizing goes through that
    // corner and the constrainer checked below.
    EXPECT_FALSE (editor->isResizable());
}

// Switches toggle on click, while buttons that open menus fire on mouse down.
TEST_F (EditorConstruction, ControlsAreConfiguredAsSwitchesSlidersAndMenus)
{
    auto& e = *editor;
    EXPECT_TRUE (e.getBypassButton().getClickingTogglesState());
    EXPECT_TRUE (e.getSetABButton().getClickingTogglesState());
    EXPECT_TRUE (e.getSettingsButton().getTriggeredOnMouseDown());
    EXPECT_TRUE (e.getMonitorButton().getTriggeredOnMouseDown());
    // Set A's on colour equals its off colour, so its toggle state does not change its fill.
    EXPECT_EQ (e.getSetABButton().findColour (juce::TextButton::buttonOnColourId),
               e.getSetABButton().findColour (juce::TextButton::buttonColourId));
    for (int b = 0; b < 7; ++b)
    {
        auto& sw = e.getBandSwitch (b);
        EXPECT_TRUE (sw.getClickingTogglesState());
        EXPECT_TRUE (sw.getTriggeredOnMouseDown());
        EXPECT_EQ (sw.getItems(), juce::StringArray ({ "Off", "LR", "L", "R", "M", "S" }));
        // All seven select toggles share radio group 3, so switching one on switches the others
        // off.
        EXPECT_EQ (e.getSelectToggle (b).getRadioGroupId(), 3);
    }
    for (int t = 0; t < 5; ++t)
    {
        EXPECT_EQ (e.getTypeButton (t).getRadioGroupId(), 2);
        // The type buttons share radio group 2 and carry icon codes 1 to 5 in order.
        EXPECT_EQ (e.getTypeButton (t).getIconCode(), t + 1);
    }
    // Group 0 keeps Lin Phase out of the type buttons' group, so it toggles independently of them.
    EXPECT_EQ (e.getLinPhaseButton().getRadioGroupId(), 0);

    struct SliderCase
    {
        juce::Slider& slider;
        double interval;
        juce::Slider::SliderStyle style;
        juce::Slider::TextEntryBoxPosition box;
        int boxWidth;
        bool returnsToCentre;
    };
    // Every slider runs on 0..1 and the interval fixes its steps: 1/3 gives slope positions 0,
    // 1/3, 2/3 and 1, 1/39 gives 40 BW positions, and 0 leaves frequency continuous.
    const SliderCase sliders[] = {
        { e.getOutputSlider(), 1.0 / 360.0, juce::Slider::LinearVertical, juce::Slider::TextBoxAbove, 80, true },
        { e.getGainSlider(), 1.0 / 360.0, juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight, 60, true },
        { e.getFreqSlider(), 0.0, juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight, 60, false },
        { e.getBWSlider(), 1.0 / 39.0, juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight, 60, false },
        { e.getSlopeSlider(), 1.0 / 3.0, juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight, 60, false },
    };
    for (const auto& s : sliders)
    {
        SCOPED_TRACE (s.slider.getName().toStdString());
        EXPECT_EQ (s.slider.getMinimum(), 0.0);
        EXPECT_EQ (s.slider.getMaximum(), 1.0);
        EXPECT_DOUBLE_EQ (s.slider.getInterval(), s.interval);
        EXPECT_EQ (s.slider.getSliderStyle(), s.style);
        EXPECT_EQ (s.slider.getTextBoxPosition(), s.box);
        EXPECT_EQ (s.slider.getTextBoxWidth(), s.boxWidth);
        EXPECT_EQ (s.slider.getTextBoxHeight(), 16);
        EXPECT_TRUE (s.slider.isTextBoxEditable());
        EXPECT_EQ (s.slider.isDoubleClickReturnEnabled(), s.returnsToCentre);
        // Only output and gain return to 0.5 on double-click; the other three have it disabled.
        if (s.returnsToCentre)
            EXPECT_EQ (s.slider.getDoubleClickReturnValue(), 0.5);
    }
}

TEST_F (EditorConstruction, TooltipsFollowTheUserSetting)
{
    struct Case
    {
        const char* value;
        int delay;
    };
    // Only the exact value "1" enables tooltips with a 700 ms delay; "0", an empty value and even
    // "true" give the int maximum, so a tooltip never comes up in practice.
    const Case cases[] = { { "1", 700 }, { "0", 2147483647 }, { "", 2147483647 }, { "true", 2147483647 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        setting (SettingsKeys::tooltips, c.value);
        // The delay is read when the editor is built, so it is reopened after each change of the
        // setting.
        openEditor();
        EXPECT_EQ (editor->getTooltipDelay(), c.delay);
    }

    EXPECT_EQ (editor->getBypassButton().getTooltip(),
               "The bypass button switches bypass on or off. The bypass is a soft bypass, disabling the plugin, the volume stage and the monitor setting.");
    EXPECT_EQ (editor->getGraph().getTooltip(),
               "This display shows the transfer curve of the equalizer. You can see the effect of the gain, frequency and BW. If enabled the spectrum analyzer is shown.");
    EXPECT_EQ (editor->getTypeButton (4).getTooltip(), "This button switches lowpass mode on for this filter.");
    EXPECT_EQ (editor->getNudgeButton (JuceEditor::slopeRow, false).getTooltip(),
               "The up/down switches adjusts the slope in small increments.");
    EXPECT_EQ (editor->getRightClipLamp().getTooltip(),
               "The clip indicator lights up if the output signal exceeds the maximum level. You can reset this indicator by clicking on it.");
    // The band number labels carry no tooltip.
    EXPECT_TRUE (editor->getBandNumberLabel (0).getTooltip().isEmpty());
}

//==============================================================================
using EditorLayout = EditorTest;

// Expects 642 x 370 as the size of a freshly built editor, then checks absolute bounds for every
// control.
TEST_F (EditorLayout, DefaultSizePlacesEveryControl)
{
    auto& e = *editor;
    ASSERT_EQ (e.getWidth(), 642);
    ASSERT_EQ (e.getHeight(), 370);

    using R = juce::Rectangle<int>;
    struct Case
    {
        juce::Component& c;
        R bounds;
    };
    const auto& kids = e.getChildren();
    // Labels without getters are reached by child index; the BW and Slope sliders share one
    // rectangle since only one shows at a time, each "-" nudge sits at x 419 left of its "+" at
    // 436, the about box reaches past both side edges, and the resize corner fills the last 16 px:
    // 642 - 16 = 626, 370 - 16 = 354.
    const Case cases[] = {
        { e.getGraph(), R (10, 18, 482, 141) },
        { e.getSetABButton(), R (571, 18, 61, 18) },
        { e.getMonitorButton(), R (509, 18, 61, 18) },
        { e.getBypassButton(), R (571, 43, 61, 18) },
        { e.getSettingsButton(), R (509, 43, 61, 18) },
        { e.getOutputSlider(), R (536, 88, 42, 250) },
        { e.getLeftClipLamp(), R (600, 88, 6, 20) },
        { e.getRightClipLamp(), R (609, 88, 6, 20) },
        { e.getLeftMeter(), R (600, 112, 6, 223) },
        { e.getRightMeter(), R (609, 112, 6, 223) },
        { *kids[3], R (576, 105, 24, 16) },  // "0"
        { *kids[5], R (576, 179, 24, 16) },  // "-20"
        { *kids[4], R (576, 253, 24, 16) },  // "-40"
        { *kids[2], R (576, 325, 24, 16) },  // "-60"
        { *kids[6], R (542, 336, 32, 16) },  // "Gain" caption
        { *kids[7], R (592, 336, 32, 16) },  // "Out"
        { *kids[9], R (2, 173, 46, 16) },    // "On/Off"
        { *kids[10], R (2, 199, 46, 16) },   // "Select"
        { e.getGainRowLabel(), R (2, 240, 46, 16) },
        { *kids[24], R (2, 264, 46, 16) },   // "Freq"
        { e.getBandwidthRowLabel(), R (2, 288, 46, 16) },
        { *kids[8], R (2, 324, 46, 16) },    // "Type"
        { e.getGainSlider(), R (56, 240, 358, 20) },
        { e.getFreqSlider(), R (56, 264, 358, 20) },
        { e.getBWSlider(), R (56, 288, 358, 20) },
        { e.getSlopeSlider(), R (56, 288, 358, 20) },
        { e.getNudgeButton (JuceEditor::gainRow, true), R (436, 240, 16, 20) },
        { e.getNudgeButton (JuceEditor::gainRow, false), R (419, 240, 16, 20) },
        { e.getNudgeButton (JuceEditor::frequencyRow, true), R (436, 264, 16, 20) },
        { e.getNudgeButton (JuceEditor::bandwidthRow, false), R (419, 288, 16, 20) },
        { e.getNudgeButton (JuceEditor::slopeRow, true), R (436, 288, 16, 20) },
        { e.getLinPhaseButton(), R (398, 324, 56, 18) },
        { e.getAboutBox(), R (-19, 44, 680, 282) },
        { e.getResizeCorner(), R (626, 354, 16, 16) },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.c.getBounds(), c.bounds) << c.c.getName();

    // Column origins of the seven bands; each band control sits at a fixed offset from its column,
    // e.g. band 1 at 46 puts its switch at x 56, its toggle at 62 and its number label at 63.
    const int columns[] = { 46, 107, 168, 230, 290, 351, 412 };
    for (int b = 0; b < 7; ++b)
    {
        SCOPED_TRACE (b);
        EXPECT_EQ (e.getBandSwitch (b).getBounds(), R (columns[b] + 10, 173, 32, 18));
        EXPECT_EQ (e.getSelectToggle (b).getBounds(), R (columns[b] + 16, 193, 20, 20));
        EXPECT_EQ (e.getBandNumberLabel (b).getBounds(), R (columns[b] + 17, 210, 17, 16));
        // Only the first five bands have a type button.
        if (b < 5)
            EXPECT_EQ (e.getTypeButton (b).getBounds(), R (columns[b] + 10, 324, 32, 18));
    }
}

// The display grows with the window as width w - 160 and height h - 229: 600 x 345 gives 440 x
// 116, 1024 x 590 gives 864 x 361, and the default 642 x 370 gives 482 x 141.
TEST_F (EditorLayout, LimitsPlaceTheColumnsAndTheDisplay)
{
    struct Case
    {
        int w, h;
        int displayW, displayH;
        int columns[7];
        int linPhaseX;
    };
    const Case cases[] = {
        { 600, 345, 440, 116, { 42, 98, 153, 210, 265, 320, 376 }, 364 },
        { 1024, 590, 864, 361, { 82, 192, 301, 412, 520, 629, 739 }, 706 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.w);
        editor->setSize (c.w, c.h);
        EXPECT_EQ (editor->getGraph().getBounds(), juce::Rectangle<int> (10, 18, c.displayW, c.displayH));
        for (int b = 0; b < 7; ++b)
            EXPECT_EQ (editor->getBandSwitch (b).getX(), c.columns[b] + 10);
        EXPECT_EQ (editor->getLinPhaseButton().getX(), c.linPhaseX);
        EXPECT_EQ (editor->getResizeCorner().getBounds(), juce::Rectangle<int> (c.w - 16, c.h - 16, 16, 16));
        // setSize also stores the new size in the processor's editorWidth and editorHeight.
        EXPECT_EQ (plugin->editorWidth, c.w);
        EXPECT_EQ (plugin->editorHeight, c.h);
    }
}

// The size is read from the processor when the editor is built, written back on resize, and so
// survives closing and reopening.
TEST_F (EditorLayout, SizeComesFromTheProcessorAndGoesBackToIt)
{
    plugin->editorWidth = 700;
    plugin->editorHeight = 400;
    openEditor();
    EXPECT_EQ (editor->getBounds().getWidth(), 700);
    EXPECT_EQ (editor->getBounds().getHeight(), 400);

    // 812 x 433 lies within the limits, so it is stored unclamped.
    editor->setSize (812, 433);
    EXPECT_EQ (plugin->editorWidth, 812);
    EXPECT_EQ (plugin->editorHeight, 433);

    openEditor();
    EXPECT_EQ (editor->getWidth(), 812);
    EXPECT_EQ (editor->getHeight(), 433);
}

TEST_F (EditorLayout, TheCornerKeepsTheWindowWithinItsLimits)
{
    const auto& limits = editor->getSizeConstrainer();
    EXPECT_EQ (limits.getMinimumWidth(), 600);
    EXPECT_EQ (limits.getMinimumHeight(), 345);
    EXPECT_EQ (limits.getMaximumWidth(), 1024);
    EXPECT_EQ (limits.getMaximumHeight(), 590);

    auto& constrainer = editor->getSizeConstrainer();
    struct Case
    {
        int w, h, expectedW, expectedH;
    };
    const Case cases[] = { { 100, 100, 600, 345 }, { 5000, 5000, 1024, 590 }, { 700, 400, 700, 400 } };
    for (const auto& c : cases)
    {
        // The flags stretch only the bottom and right edges, as dragging the resize corner does;
        // 100 x 100 and 5000 x 5000 clamp to the nearest limit while 700 x 400 passes unchanged.
        constrainer.setBoundsForComponent (editor.get(), { 0, 0, c.w, c.h }, false, false, true, true);
        EXPECT_EQ (editor->getWidth(), c.expectedW);
        EXPECT_EQ (editor->getHeight(), c.expectedH);
    }
}

//==============================================================================
using EditorPainting = EditorTest;

TEST_F (EditorPainting, BackgroundFrameAndTitle)
{
    // Installs the plug-in's look for this scope, so the renders use it.
    test::ScopedPluginLook look;
    const auto image = test::render (*editor, "editor-default");
    const auto frame = editor->getGraph().getBounds();

    // The background colour is expected at the top-left corner and at a point among the band
    // controls.
    EXPECT_TRUE (test::pixelIs (image, 3, 3, juce::Colour (0xfff8f9fa)));
    EXPECT_TRUE (test::pixelIs (image, 300, 230, juce::Colour (0xfff8f9fa)));
    // The frame's colours are transparent in the plug-in's look; colours set on the editor show.
    EXPECT_TRUE (test::pixelIs (image, frame.getX() - 1, frame.getCentreY(), juce::Colour (0xfff8f9fa)));
    // The outline colour paints the top and left edges and the shadow colour the right and bottom;
    // the top-right pixel at (right, y - 1) takes the outline colour.
    editor->setColour (juce::TextEditor::outlineColourId, juce::Colours::red);
    editor->setColour (juce::TextEditor::shadowColourId, juce::Colours::blue);
    const auto framed = test::render (*editor);
    EXPECT_TRUE (test::pixelIs (framed, frame.getX() - 1, frame.getCentreY(), juce::Colours::red));
    EXPECT_TRUE (test::pixelIs (framed, frame.getCentreX(), frame.getY() - 1, juce::Colours::red));
    EXPECT_TRUE (test::pixelIs (framed, frame.getRight(), frame.getCentreY(), juce::Colours::blue));
    EXPECT_TRUE (test::pixelIs (framed, frame.getCentreX(), frame.getBottom(), juce::Colours::blue));
    EXPECT_TRUE (test::pixelIs (framed, frame.getRight(), frame.getY() - 1, juce::Colours::red));
    // Removing both colours returns the frame to transparent for the title check and the later
    // renders.
    editor->removeColour (juce::TextEditor::outlineColourId);
    editor->removeColour (juce::TextEditor::shadowColourId);

    // The title lies in the band above the display, centred.
    int darkInTitle = 0, leftmost = image.getWidth(), rightmost = 0;
    // Scans every row above the display's top (18 px at the default size) for pixels darker than
    // half brightness.
    for (int y = 0; y < frame.getY(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getBrightness() < 0.5f)
            {
                ++darkInTitle;
                leftmost = std::min (leftmost, x);
                rightmost = std::max (rightmost, x);
            }
    EXPECT_GT (darkInTitle, 50);
    // The dark span's midpoint, in integer division, must lie within 4 px of the image centre, 321
    // at the default width.
    EXPECT_NEAR ((leftmost + rightmost) / 2, image.getWidth() / 2, 4);

    // These renders at the largest and smallest sizes only produce named images; nothing is
    // asserted on them.
    editor->setSize (1024, 590);
    test::render (*editor, "editor-largest");
    editor->setSize (600, 345);
    test::render (*editor, "editor-smallest");
}

// Shapes four bands through host parameters, feeds the analyzer synthetic windows, then checks
// that the analyzer brightens the display's lower part.
TEST_F (EditorPainting, BandsAndAnalyzerOverTheGrid)
{
    test::ScopedPluginLook look;
    setting (SettingsKeys::analyzer, "1");
    plugin->prepareToPlay (48000.0, 512);
    openEditor();                     // the display takes the rate when it is built
    editor->settingsMenuChosen (3);   // off
    editor->settingsMenuChosen (3);   // on again, from the floor

    // Each entry sets one band's type, enable, gain and frequency through host indices offset from
    // the first band's index.
    const struct { int band; float type, ena, gain, freq; } bands[] = {
        { 1, 3, 1, 4, 120 }, { 2, 0, 2, -6, 900 }, { 3, 0, 3, 5, 3000 }, { 5, 4, 1, -3, 9000 },
    };
    for (const auto& b : bands)
    {
        hostSets (hostFirstType + b.band, b.type);
        hostSets (hostFirstEna + b.band, b.ena);
        hostSets (hostFirstGain + b.band, b.gain);
        hostSets (hostFirstFreq + b.band, b.freq);
    }
    hostSets (hostResol, 1);
    // Twenty windows are handed over one by one, each flagged ready before updateAnalyzerSpectrum;
    // the slow sine's phase moves on by 1024 samples per window while the fast sine repeats in
    // each.
    for (int window = 0; window < 20; ++window)
    {
        for (int n = 0; n < JucePlugin::analyzerSize; ++n)
            plugin->analyzerBuffer[n] = 0.3 * std::sin (0.07 * (n + window * 1024)) + 0.05 * std::sin (0.9 * n);
        plugin->analyzerDataReady = 1;
        editor->updateAnalyzerSpectrum();
    }
    // One refresh tick redraws the graph from the latest parameters and spectrum before rendering.
    tick();

    const auto image = test::render (*editor, "editor-bands-analyzer");
    const auto display = editor->getGraph().getBounds();
    // The analyzer's area lifts the display's lower part above its dark background.
    int brighter = 0;
    // Samples a row 30 px above the display's bottom, skipping 40 px at the left and 10 px at the
    // right; more than 20 pixels brighter than 0.3 count as the analyzer showing.
    for (int x = display.getX() + 40; x < display.getRight() - 10; ++x)
        if (image.getPixelAt (x, display.getBottom() - 30).getBrightness() > 0.3f)
            ++brighter;
    EXPECT_GT (brighter, 20);
}

} // namespace
} // namespace tessaline
