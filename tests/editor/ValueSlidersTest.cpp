/*
 * Exercises the gain, bandwidth, frequency and slope sliders through their JUCE interface: the
 * text shown for normalised values, how typed text is parsed and snapped, mouse-wheel steps with
 * and without Shift, frequency nudges, when change notifications arrive, and where the thumb is
 * drawn. Tables of cases are run by checkTexts, checkTypedCases and checkWheel. The last two reset
 * the value without notification before each case, so every case starts from a known position and
 * no listener fires early. Text goes in through the slider's own text box label, the path a user's
 * typing takes.
 */
#include "ControlTestSupport.h"
#include "MessageLoop.h"
#include "editor/ValueSliders.h"

#include <cmath>

namespace tessaline
{
namespace
{

/** Configures a slider as the editor does: normalised range, interval, editable text box. */
void configure (juce::Slider& slider, double interval)
{
    // All sliders work on 0..1 and map it to their unit themselves; an interval of 0 leaves the
    // range continuous, as the frequency slider uses it.
    slider.setRange (0.0, 1.0, interval);
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    // Passing false as the read-only flag keeps the text box editable, which typeInto relies on.
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 60, 16);
    slider.setSize (200, 20);
}

// Finds the slider's text box as its first Label child; it exists only because configure chose a
// text box style.
juce::Label& textBoxOf (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return *label;

    throw std::runtime_error ("slider has no text box");
}

/** Types a text into the slider's text box as the user would and returns what it shows then. */
juce::String typeInto (juce::Slider& slider, const juce::String& text)
{
    auto& box = textBoxOf (slider);
    // The synchronous notification makes the slider parse the text and rewrite the box before
    // setText returns, so getText yields the slider's reformatted display rather than the raw
    // input.
    box.setText (text, juce::sendNotificationSync);
    return box.getText();
}

double logFrequencyNormalised (double hz)
{
    // Maps 16 Hz..20 kHz logarithmically onto 0..1; for example 1000 Hz gives log10(62.5) /
    // log10(1250), about 0.58.
    return std::log10 (hz / 16.0) / std::log10 (20000.0 / 16.0);
}

struct TypedCase
{
    const char* typed;
    double expectedNormalised;
    // Left null for inputs whose parsed value is checked but whose display is not.
    const char* shown; // nullptr: not checked
};

// Each start value differs from what the rejected inputs expect, so the cases show that unparsable
// text lands on a fixed value instead of leaving the slider where it was.
void checkTypedCases (juce::Slider& slider, std::initializer_list<TypedCase> cases, double startValue)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        slider.setValue (startValue, juce::dontSendNotification);
        const auto shown = typeInto (slider, c.typed);
        // Comparing the normalised value also checks snapping to the interval, since the slider
        // applies its interval to the parsed value.
        EXPECT_NEAR (slider.getValue(), c.expectedNormalised, 1.0e-9);

        if (c.shown != nullptr)
            EXPECT_EQ (shown, juce::String (c.shown));
    }
}

struct ValueText
{
    double normalised;
    const char* text;
};

void checkTexts (juce::Slider& slider, std::initializer_list<ValueText> cases)
{
    for (const auto& c : cases)
        EXPECT_EQ (slider.getTextFromValue (c.normalised), juce::String (c.text)) << c.normalised;
}

//==============================================================================
TEST (GainSliderTest, TextsAndTypedValues)
{
    // Interval 1/360 over a 36 dB span gives 0.1 dB steps, with 0.5 at 0 dB.
    GainSlider slider ("Gain");
    configure (slider, 1.0 / 360.0);

    checkTexts (slider, { { 0.5, "0.0 dB" }, { 0.0, "-18.0 dB" }, { 1.0, "18.0 dB" }, { 0.25, "-9.0 dB" } });

    // Worked example for "2.04": (2.04 + 18) / 36 = 200.4 / 360, which snaps to 200 / 360 and
    // shows "2.0 dB". Rejected text goes to 0 dB (0.5), not back to the 0.25 start.
    checkTypedCases (slider,
                     { { "30", 1.0, "18.0 dB" },
                       { "abc", 0.5, "0.0 dB" },
                       { "nan", 0.5, "0.0 dB" },  // a number that is no number reads as none
                       { "-inf", 0.5, "0.0 dB" },
                       { "1e999", 0.5, "0.0 dB" },
                       { "1e99999999999", 0.5, "0.0 dB" }, // an exponent beyond any int
                       { "1e-99999999999", 0.5, "0.0 dB" },
                       { "-6", 12.0 / 36.0, "-6.0 dB" },
                       { "  7.5 dB", 25.5 / 36.0, "7.5 dB" },
                       { "2.04", 200.0 / 360.0, "2.0 dB" }, // snapped to the 0.1 dB grid
                       { "-100", 0.0, "-18.0 dB" } },
                     0.25);
}

TEST (BWSliderTest, TextsAndTypedValues)
{
    BWSlider slider ("BW");
    // 39 steps span 0.1..4.0 octaves, 0.1 octave each, so 12/39 shows 1.3 Oct.
    configure (slider, 1.0 / 39.0);

    checkTexts (slider, { { 0.0, "0.1 Oct" }, { 1.0, "4.0 Oct" }, { 12.0 / 39.0, "1.3 Oct" } });

    // "2.26" lies between 2.2 and 2.3 octaves and snaps up to 22/39. Out-of-range and unparsable
    // input clamps to the range ends or falls to the bottom.
    checkTypedCases (slider,
                     { { "1.3", 1.2 / 3.9, "1.3 Oct" },
                       { "0", 0.0, "0.1 Oct" },
                       { "9", 1.0, "4.0 Oct" },
                       { "2.26", 22.0 / 39.0, "2.3 Oct" },
                       { "wide", 0.0, "0.1 Oct" },
                       { "inf", 0.0, "0.1 Oct" },
                       { "NaN", 0.0, "0.1 Oct" } },
                     0.5);
}

TEST (FreqSliderTest, TextsAndTypedValues)
{
    FreqSlider slider ("Freq");
    configure (slider, 0.0);

    // logRatio is the decade count of the 16 Hz..20 kHz span that the slider's mapping divides by.
    EXPECT_DOUBLE_EQ (slider.logRatio, std::log10 (20000.0 / 16.0));

    // Below 1 kHz whole hertz are shown, so 999.6 Hz rounds to "1000 Hz", while exactly 1 kHz
    // switches to the kilohertz form.
    checkTexts (slider, { { 0.0, "16 Hz" },
                          { 1.0, "20.0 kHz" },
                          { logFrequencyNormalised (999.6), "1000 Hz" },
                          { logFrequencyNormalised (1000.0), "1.0 kHz" },
                          { logFrequencyNormalised (440.0), "440 Hz" } });

    // A "k" may stand in for the decimal point ("1k25" is 1250 Hz) or follow the number as a unit,
    // in either case. A second "k", a missing leading digit, or a non-finite number is rejected
    // and reads as the bottom, 16 Hz.
    checkTypedCases (slider,
                     { { "1k25", logFrequencyNormalised (1250.0), nullptr },
                       { "1k2", logFrequencyNormalised (1200.0), "1.2 kHz" },
                       { "1k05", logFrequencyNormalised (1050.0), nullptr },
                       { "2k", logFrequencyNormalised (2000.0), "2.0 kHz" },
                       { "1K2", logFrequencyNormalised (1200.0), "1.2 kHz" },
                       { "1.5k", logFrequencyNormalised (1500.0), "1.5 kHz" },
                       { "2 kHz", logFrequencyNormalised (2000.0), "2.0 kHz" },
                       { "3.2 kHz", logFrequencyNormalised (3200.0), "3.2 kHz" },
                       { "k5", 0.0, "16 Hz" },
                       { "1k2k", 0.0, "16 Hz" },
                       { "440", logFrequencyNormalised (440.0), "440 Hz" },
                       { "440 Hz", logFrequencyNormalised (440.0), "440 Hz" },
                       { "100000", 1.0, "20.0 kHz" },
                       { "5", 0.0, "16 Hz" },
                       { "abc", 0.0, "16 Hz" },
                       { "inf", 0.0, "16 Hz" },
                       { "nan", 0.0, "16 Hz" },
                       { "infk", 0.0, "16 Hz" } },
                     0.5);
}

TEST (SlopeSliderTest, TextsAndTypedValues)
{
    SlopeSlider slider ("Slope");
    configure (slider, 1.0 / 3.0);

    // Positions double the slope per step: normalised = log2(dB / 6) / 3, so 24 dB is log2(4) / 3
    // = 2/3.
    checkTexts (slider, { { 0.0, "6.0 dB" }, { 1.0 / 3.0, "12.0 dB" }, { 2.0 / 3.0, "24.0 dB" }, { 1.0, "48.0 dB" } });

    checkTypedCases (slider,
                     { { "24", 2.0 / 3.0, "24.0 dB" },
                       { "7", 0.0, "6.0 dB" },
                       { "100", 1.0, "48.0 dB" },
                       { "12 dB", 1.0 / 3.0, "12.0 dB" },
                       { "steep", 0.0, "6.0 dB" },
                       { "inf", 0.0, "6.0 dB" },
                       { "nan", 0.0, "6.0 dB" } },
                     1.0 / 3.0);

    // Before snapping, "7" reads close to log2 (7 / 6) intervals.
    EXPECT_NEAR (slider.getValueFromText ("7"), std::log2 (7.0 / 6.0) / 3.0, 0.003);

    // With linear phase the positions start at 12 dB and every shown value can be typed back.
    slider.minValue = 12.0;
    // Setting minValue moves the doubling base to 12 dB: positions read 12, 24, 48 and 96 dB, and
    // "6" clamps to the bottom.
    checkTexts (slider, { { 0.0, "12.0 dB" }, { 1.0 / 3.0, "24.0 dB" }, { 2.0 / 3.0, "48.0 dB" }, { 1.0, "96.0 dB" } });
    checkTypedCases (slider,
                     { { "24", 1.0 / 3.0, "24.0 dB" },
                       { "6", 0.0, "12.0 dB" },
                       { "48", 2.0 / 3.0, "48.0 dB" },
                       { "96", 1.0, "96.0 dB" },
                       { "96.0 dB", 1.0, "96.0 dB" },
                       { "200", 1.0, "96.0 dB" } },
                     0.0);
}

TEST (SlopeSliderTest, FastLogStaysCloseToLog10)
{
    // The step size is chosen so the samples avoid falling only on round values; the looser
    // tolerance covers the whole 1..16 range, and 4 is held to a near-exact match.
    for (float x = 1.0f; x < 16.0f; x += 0.0371f)
        EXPECT_NEAR (fastLog10 (x), std::log10 (x), 0.0025) << x;

    EXPECT_NEAR (fastLog10 (4.0f), std::log10 (4.0f), 1.0e-6);
}

//==============================================================================
/** Records the wheel events that reach it. */
struct WheelCatcher : juce::Component
{
    // Counts events so the disabled-slider test can see whether a wheel event travelled up to this
    // component.
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheelEvents; }
    int wheelEvents = 0;
};

juce::MouseWheelDetails wheelOf (float deltaX, float deltaY)
{
    // Value-initialised, then every flag set explicitly, so no smooth, inertial or reversed
    // handling affects the step counts.
    juce::MouseWheelDetails wheel {};
    wheel.deltaX = deltaX;
    wheel.deltaY = deltaY;
    wheel.isReversed = false;
    wheel.isSmooth = false;
    wheel.isInertial = false;
    return wheel;
}

struct WheelCase
{
    const char* what;
    float deltaX, deltaY;
    juce::ModifierKeys mods;
    double start, expected;
};

template <typename SliderType>
void checkWheel (SliderType& slider, std::initializer_list<WheelCase> cases)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        slider.setValue (c.start, juce::dontSendNotification);
        // The event carries the case's modifiers, which the sliders read to choose the Shift
        // fraction or to ignore the turn while a button is held.
        slider.mouseWheelMove (test::mouseEventOn (slider, c.mods), wheelOf (c.deltaX, c.deltaY));
        EXPECT_NEAR (slider.getValue(), c.expected, 1.0e-6);
    }
}

// No modifiers and no buttons: a plain wheel turn.
const juce::ModifierKeys noKeys;
const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);

// With Shift a sixth of a unit moves 0.0025, or 0.9 of a step, which rounds to one step. Any
// nonzero turn moves at least one step, and results clamp to 0..1. A horizontal turn counts in the
// reverse sense, so a positive deltaX moves down.
TEST (SliderWheelTest, GainStepsIncludingShift)
{
    GainSlider slider ("Gain");
    configure (slider, 1.0 / 360.0);

    // One sixth of a wheel unit is 0.025 of the length: 9 steps of 0.1 dB.
    checkWheel (slider, { { "up", 0.0f, 1.0f / 6.0f, noKeys, 0.5, 189.0 / 360.0 },
                          { "down", 0.0f, -1.0f / 6.0f, noKeys, 0.5, 171.0 / 360.0 },
                          { "sideways counts reversed", 1.0f / 6.0f, 0.0f, noKeys, 0.5, 171.0 / 360.0 },
                          { "shift: a tenth, snapped to one step", 0.0f, 1.0f / 6.0f, shift, 0.5, 181.0 / 360.0 },
                          { "shift on a tiny turn: still one step", 0.0f, 0.001f, shift, 0.5, 181.0 / 360.0 },
                          { "shift on a tiny turn down", 0.0f, -0.001f, shift, 0.5, 179.0 / 360.0 },
                          { "a tiny turn still moves one step", 0.0f, 0.001f, noKeys, 0.5, 181.0 / 360.0 },
                          { "at the top it stays", 0.0f, 1.0f, noKeys, 1.0, 1.0 },
                          { "clamped at the bottom", 0.0f, -1.0f, noKeys, 0.1, 0.0 },
                          { "a button held down: nothing", 0.0f, 1.0f / 6.0f,
                            juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 0.5, 0.5 } });
}

TEST (SliderWheelTest, FrequencyIsContinuous)
{
    FreqSlider slider ("Freq");
    configure (slider, 0.0);

    // The slider moves 0.15 of its length per wheel unit; the arithmetic is done in float to match
    // the single-precision wheel delta.
    const auto amount = static_cast<double> (0.1f * 0.15f);
    checkWheel (slider, { { "up", 0.0f, 0.1f, noKeys, 0.5, 0.5 + amount },
                          { "shift: a tenth", 0.0f, 0.1f, shift, 0.5, 0.5 + amount * 0.1 },
                          { "down", 0.0f, -0.1f, noKeys, 0.5, 0.5 - amount } });
}

// 5.85 steps round to 6 (10/39 to 16/39), and 1.46 steps round to 1.
TEST (SliderWheelTest, BandwidthShiftIsAQuarter)
{
    BWSlider slider ("BW");
    configure (slider, 1.0 / 39.0);

    // A full wheel unit is 0.15 of the length, 5.85 steps; with Shift 1.46 steps.
    checkWheel (slider, { { "full unit", 0.0f, 1.0f, noKeys, 10.0 / 39.0, 16.0 / 39.0 },
                          { "full unit with shift", 0.0f, 1.0f, shift, 10.0 / 39.0, 11.0 / 39.0 },
                          { "small turn: one step", 0.0f, 1.0f / 6.0f, noKeys, 10.0 / 39.0, 11.0 / 39.0 },
                          { "small turn with shift: one step", 0.0f, 1.0f / 6.0f, shift, 10.0 / 39.0, 11.0 / 39.0 },
                          { "small turn down with shift: one step", 0.0f, -1.0f / 6.0f, shift, 10.0 / 39.0, 9.0 / 39.0 },
                          { "shift at the bottom stays", 0.0f, -1.0f / 6.0f, shift, 0.0, 0.0 } });
}

// Two events with the same timestamp must both count: 9 + 9 steps from 180/360 gives 198/360.
TEST (SliderWheelTest, EqualTimeStampsAreNotFiltered)
{
    GainSlider slider ("Gain");
    configure (slider, 1.0 / 360.0);
    slider.setValue (0.5, juce::dontSendNotification);

    const auto time = juce::Time::getCurrentTime();
    slider.mouseWheelMove (test::mouseEventOn (slider, noKeys, time), wheelOf (0.0f, 1.0f / 6.0f));
    slider.mouseWheelMove (test::mouseEventOn (slider, noKeys, time), wheelOf (0.0f, 1.0f / 6.0f));
    EXPECT_NEAR (slider.getValue(), 198.0 / 360.0, 1.0e-9);
}

TEST (SliderWheelTest, DisabledSliderHandsTheWheelOnward)
{
    // The framework passes a wheel event on to the nearest enabled ancestor.
    WheelCatcher outer;
    juce::Component holder;
    GainSlider slider ("Gain");
    configure (slider, 1.0 / 360.0);
    outer.addAndMakeVisible (holder);
    holder.addAndMakeVisible (slider);
    slider.setValue (0.5, juce::dontSendNotification);

    // A disabled slider neither moves nor swallows the event; outer receives it.
    slider.setEnabled (false);
    slider.mouseWheelMove (test::mouseEventOn (slider, noKeys), wheelOf (0.0f, 1.0f / 6.0f));
    EXPECT_EQ (outer.wheelEvents, 1);
    EXPECT_EQ (slider.getValue(), 0.5);

    slider.setEnabled (true);
    // Disabling only the holder has the same effect: the slider counts as disabled, and the event
    // skips the holder and reaches outer.
    holder.setEnabled (false);
    slider.mouseWheelMove (test::mouseEventOn (slider, noKeys), wheelOf (0.0f, 1.0f / 6.0f));
    EXPECT_EQ (outer.wheelEvents, 2);
    EXPECT_EQ (slider.getValue(), 0.5);

    // With everything enabled the slider consumes the event itself: outer's count stays at 2 and
    // the value moves 9 steps.
    holder.setEnabled (true);
    slider.mouseWheelMove (test::mouseEventOn (slider, noKeys), wheelOf (0.0f, 1.0f / 6.0f));
    EXPECT_EQ (outer.wheelEvents, 2);
    EXPECT_NEAR (slider.getValue(), 189.0 / 360.0, 1.0e-9);
}

//==============================================================================
TEST (FreqSliderTest, NudgeSteps)
{
    struct NudgeCase
    {
        double fromHz;
        bool up;
        double toHz;
    };

    FreqSlider slider ("Freq");
    configure (slider, 0.0);

    // The expected values follow the decade of the start frequency: 1 Hz steps below 100 Hz, 10 Hz
    // from 100 Hz, 100 Hz from 1 kHz. So 100 Hz down lands on 90 and not 99, and 1000 Hz down
    // lands on 900. Results clamp to 16 Hz and 20 kHz.
    for (const auto& c : { NudgeCase { 50.0, true, 51.0 },
                           NudgeCase { 99.0, true, 100.0 },
                           NudgeCase { 100.0, false, 90.0 },
                           NudgeCase { 105.0, true, 115.0 },
                           NudgeCase { 995.0, true, 1005.0 },
                           NudgeCase { 1000.0, false, 900.0 },
                           NudgeCase { 1000.0, true, 1100.0 },
                           NudgeCase { 16.0, false, 16.0 },
                           NudgeCase { 16.5, false, 16.0 },
                           NudgeCase { 19950.0, true, 20000.0 },
                           NudgeCase { 20000.0, true, 20000.0 } })
    {
        SCOPED_TRACE (juce::String (c.fromHz) + (c.up ? " up" : " down"));
        slider.setValue (logFrequencyNormalised (c.fromHz), juce::dontSendNotification);
        slider.nudge (c.up);
        // Converts the normalised value back to hertz with the inverse of logFrequencyNormalised.
        EXPECT_NEAR (16.0 * std::pow (20000.0 / 16.0, slider.getValue()), c.toHz, 1.0e-6);
    }
}

TEST (SliderNotificationTest, WheelAndNudgeNotifyAsynchronously)
{
    struct Counter : juce::Slider::Listener
    {
        void sliderValueChanged (juce::Slider*) override { ++calls; }
        int calls = 0;
    };

    GainSlider gain ("Gain");
    configure (gain, 1.0 / 360.0);
    FreqSlider freq ("Freq");
    configure (freq, 0.0);

    const std::pair<juce::Slider*, std::function<void()>> moves[] {
        { &gain, [&] { gain.mouseWheelMove (test::mouseEventOn (gain, noKeys), wheelOf (0.0f, 1.0f / 6.0f)); } },
        { &freq, [&] { freq.nudge (true); } }
    };

    // The value changes at once, but the listener is not called until the message loop runs. After
    // every posted message is delivered, exactly one call has arrived.
    for (const auto& [slider, move] : moves)
    {
        SCOPED_TRACE (slider->getName());
        Counter counter;
        slider->setValue (0.5, juce::dontSendNotification);
        slider->addListener (&counter);

        move();
        EXPECT_NE (slider->getValue(), 0.5);
        EXPECT_EQ (counter.calls, 0);
        EXPECT_TRUE (test::runMessageLoopUntil ([&] { return counter.calls > 0; }));
        EXPECT_TRUE (test::deliverPostedMessages());
        EXPECT_EQ (counter.calls, 1);
        slider->removeListener (&counter);
    }
}

TEST (SliderDrawingTest, ThumbSitsAtTheValueOnTheTrack)
{
    test::ScopedPluginLook look;

    for (const auto value : { 0.25, 0.75 })
    {
        SCOPED_TRACE (value);
        GainSlider slider ("Gain");
        configure (slider, 1.0 / 360.0);
        slider.setValue (value, juce::dontSendNotification);

        // The image is named after the value, so each rendering of the loop can be told apart.
        const auto image = test::render (slider, "gain-slider-" + juce::String (value));

        const auto thumbX = juce::roundToInt (slider.getPositionOfValue (value));
        const auto midY = slider.getHeight() / 2;
        // The position mirrored across the centre samples the track on the thumb's other side.
        const auto otherX = juce::roundToInt (slider.getPositionOfValue (1.0 - value));

        // A distance of 2 allows for antialiasing at the sampled pixels.
        EXPECT_LE (test::colourDistance (image.getPixelAt (thumbX, midY), juce::Colour (0xff0d6efd)), 2);
        EXPECT_LE (test::colourDistance (image.getPixelAt (otherX, midY), juce::Colours::white), 2);
        // Row 1 lies above the track, so the background there stays fully transparent.
        EXPECT_EQ (image.getPixelAt (otherX, 1).getAlpha(), 0);
        EXPECT_EQ (textBoxOf (slider).getText(), value < 0.5 ? "-9.0 dB" : "9.0 dB");
    }
}

} // namespace
} // namespace tessaline
