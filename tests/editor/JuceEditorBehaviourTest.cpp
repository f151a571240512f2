/*
 * Drives a JuceEditor inside the EditorTest fixture and checks traffic in both directions between
 * it and the plugin's parameters. Host writes made with hostSets reach the cache and the controls
 * only after tick(). Slider moves, button clicks, typed text, display messages and menu choices
 * write parameters directly. Listener helpers count slider and parameter notifications, so tests
 * can run the message loop until asynchronous notifications arrive even when a refresh tick falls
 * in between. Later groups cover the A/B set switch, the settings and monitor menus, saved
 * defaults, the help document, the about box, and closing the editor while a popup menu or file
 * dialog is still open.
 */
#include "JuceEditorTestSupport.h"
#include "Display.h"
#include "MessageLoop.h"
#include "LookAndFeelTestSupport.h"

#include <functional>

namespace tessaline
{
namespace
{
using test::EditorTest;
using test::userClicks;

// Maps band b to the host index of that band's parameter in the family that starts at first, so
// bands of one family sit at consecutive host indices. For example, band (hostFirstGain, 2) is
// hostFirstGain + 2.
constexpr int band (int first, int b) { return first + b; }

/** Counts the change notifications a slider delivers to its listeners. */
struct SliderNotifications : juce::Slider::Listener
{
    // Registers itself on construction and unregisters in the destructor, so an instance must not
    // outlive the slider it watches.
    explicit SliderNotifications (juce::Slider& s) : slider (s) { slider.addListener (this); }
    ~SliderNotifications() override { slider.removeListener (this); }
    // Counts every change the slider reports, whether it arrives synchronously or asynchronously.
    void sliderValueChanged (juce::Slider*) override { ++count; }

    /** Waits until the slider has delivered the given number of notifications in all. */
    bool waitFor (int total)
    {
        // Returns false if the loop helper gives up before count reaches total. The total counts
        // from construction, so the held-button test passes the repeat number rather than 1.
        return test::runMessageLoopUntil ([this, total] { return count >= total; });
    }

    juce::Slider& slider;
    int count = 0;
};

/** A wheel turn as the window system delivers it. */
juce::MouseWheelDetails wheelTurn (float deltaY)
{
    // Value-initialised so that every other field is zero or false and only the vertical delta
    // differs between tests.
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = deltaY;
    return wheel;
}

/** Counts the notifications a parameter sends to its listeners. */
struct NotificationCounter : juce::AudioProcessorParameter::Listener
{
    // Records the index and normalised value of each change, so a test can check how many writes
    // happened and which host index each one named.
    void parameterValueChanged (int index, float value) override { changes.push_back ({ index, value }); }
    // Gesture begin and end calls are counted separately; slider writes in these tests are
    // expected to produce none.
    void parameterGestureChanged (int, bool) override { ++gestures; }
    std::vector<std::pair<int, float>> changes;
    int gestures = 0;
};

//==============================================================================
using EditorRefresh = EditorTest;

// Each case pairs a host write with a predicate over the editor. The predicate must be false
// before the write, still false right after it, and true only after tick(). This shows that
// controls follow parameters on the refresh timer, not on the parameter notification.
TEST_F (EditorRefresh, AParameterChangeReachesItsControlOnTheNextTick)
{
    using Check = std::function<bool (JuceEditor&)>;
    // Builds a predicate that compares a slider's position with the normalised form of a real
    // value, because the editor's sliders run on the 0–1 scale of their parameters.
    auto sliderAt = [this] (juce::Slider& slider, int hostIndex, float real) -> Check
    {
        // Converted once, when the case is built, with the parameter at that host index, so each
        // predicate carries a fixed target.
        const double expected = param (hostIndex).convertTo0to1 (real);
        return [&slider, expected] (JuceEditor&) { return std::abs (slider.getValue() - expected) < 1e-6; };
    };
    auto& e = *editor;
    struct Case
    {
        const char* what;
        int hostIndex;
        float realValue;
        Check check;
    };
    // Cases for controls other than sliders check text and toggle state instead. Monitor mode 3
    // must read "Monitor R", routing 4 on band 2 must show "M", and peaking type 0 must light type
    // button 2 and show the bandwidth slider.
    const Case cases[] = {
        { "band gain", band (hostFirstGain, 0), 6.0f, sliderAt (e.getGainSlider(), band (hostFirstGain, 0), 6.0f) },
        { "band frequency", band (hostFirstFreq, 0), 1000.0f, sliderAt (e.getFreqSlider(), band (hostFirstFreq, 0), 1000.0f) },
        { "band bandwidth", band (hostFirstBW, 0), 2.5f, sliderAt (e.getBWSlider(), band (hostFirstBW, 0), 2.5f) },
        { "band slope", band (hostFirstSlope, 0), 3.0f, sliderAt (e.getSlopeSlider(), band (hostFirstSlope, 0), 3.0f) },
        { "output gain", hostVolGain, -6.0f, sliderAt (e.getOutputSlider(), hostVolGain, -6.0f) },
        { "bypass", hostBypass, 1.0f, [] (JuceEditor& e) { return e.getBypassButton().getToggleState(); } },
        { "monitor", hostMonitorMode, 3.0f, [] (JuceEditor& e) { return e.getMonitorButton().getButtonText() == "Monitor R"; } },
        { "set B", hostEnaAB, 1.0f, [] (JuceEditor& e) { return e.getSetABButton().getToggleState() && e.getSetABButton().getButtonText() == "Set B"; } },
        { "routing", band (hostFirstEna, 2), 4.0f, [] (JuceEditor& e) { return e.getBandSwitch (2).getToggleState() && e.getBandSwitch (2).getButtonText() == "M"; } },
        { "peaking", band (hostFirstType, 0), 0.0f, [] (JuceEditor& e) { return e.getTypeButton (2).getToggleState() && e.getBWSlider().isVisible(); } },
        { "selected band", hostSelectedBand, 3.0f, [] (JuceEditor& e) { return e.getSelectToggle (3).getToggleState() && ! e.getSelectToggle (0).getToggleState(); } },
        { "linear-phase mode", hostProcessingMode, 2.0f, [] (JuceEditor& e) { return e.getLinPhaseButton().isEnabled(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Guards against a case whose expected state is already the default, which would make the
        // later check prove nothing.
        EXPECT_FALSE (c.check (*editor)) << "already shown before the change";
        hostSets (c.hostIndex, c.realValue);
        EXPECT_FALSE (c.check (*editor)) << "shown before the tick";
        // Stands in for one firing of the editor's refresh timer.
        tick();
        EXPECT_TRUE (c.check (*editor));
    }
}

// Several host writes between two ticks. Only the last value reaches the cache and the slider, and
// a single tick applies writes to unrelated parameters together.
TEST_F (EditorRefresh, TheLastOfSeveralChangesWinsAndTheCacheFollows)
{
    for (float db : { 3.0f, -4.0f, 12.5f })
        hostSets (band (hostFirstGain, 0), db);
    tick();
    EXPECT_FLOAT_EQ ((float) editor->getParameterCache().gain[0], 12.5f);
    // The gain slider spans -18 to 18 dB, so 12.5 dB sits at (12.5 + 18) / 36 ≈ 0.847.
    EXPECT_NEAR (editor->getGainSlider().getValue(), (12.5 + 18.0) / 36.0, 1e-6);

    hostSets (band (hostFirstFreq, 6), 20000.0f);
    hostSets (hostVolGain, 0.0f);
    hostSets (band (hostFirstLinP, 4), 1.0f);
    tick();
    EXPECT_FLOAT_EQ ((float) editor->getParameterCache().freq[6], 20000.0f);
    EXPECT_FLOAT_EQ (editor->getParameterCache().volGain, 0.0f);
    EXPECT_TRUE (editor->getParameterCache().linP[4]);

    // An index that names no parameter changes nothing.
    const auto before = editor->getParameterCache().gain;
    // Calls the cache update directly with indices above and below the parameter range, so they
    // cannot arrive through hostSets.
    editor->updateParameterCache (99, 0.0f);
    editor->updateParameterCache (-1, 0.0f);
    EXPECT_EQ (editor->getParameterCache().gain, before);
}

/** The largest and smallest dB value of a band's stored curve. */
std::pair<float, float> curveRange (const Graph& graph, int b)
{
    // Sentinels that lie beyond any curve value, so the first column replaces both of them.
    float hi = -1000.0f, lo = 1000.0f;
    // Scans every column of the band's curve; hi and lo end as its peak and trough in dB.
    for (int col = 0; col < graph.getNumColumns(); ++col)
    {
        hi = std::max (hi, graph.getBandCurve (b, col));
        lo = std::min (lo, graph.getBandCurve (b, col));
    }
    return { hi, lo };
}

// The graph recomputes the curves of every band changed in a tick. It renders its grid and paths
// again when the zoom changes, and it keeps its background image for parameters that touch
// neither.
TEST_F (EditorRefresh, TheDisplayFollowsBandsZoomAndNothingElse)
{
    auto& graph = editor->getGraph();
    // Band 2 is made peaking and enabled before its gain is set, so its curve peaks at that gain.
    hostSets (band (hostFirstType, 2), 0.0f);
    hostSets (band (hostFirstEna, 2), 1.0f);
    hostSets (band (hostFirstGain, 2), 6.0f);
    tick();
    EXPECT_NEAR (curveRange (graph, 2).first, 6.0f, 0.1f);

    // Two bands in one tick: both are computed again.
    hostSets (band (hostFirstGain, 2), -6.0f);
    // Band 4 gets type, enable and gain in the same tick as band 2's gain change, so one tick must
    // recompute both bands.
    for (auto [hostIndex, value] : { std::pair { hostFirstType, 0.0f }, { hostFirstEna, 1.0f }, { hostFirstGain, 3.0f } })
        hostSets (band (hostIndex, 4), value);
    tick();
    EXPECT_NEAR (curveRange (graph, 2).second, -6.0f, 0.1f);
    EXPECT_NEAR (curveRange (graph, 4).first, 3.0f, 0.1f);

    // The zoom alone renders the grid again and rebuilds the paths at the new scale.
    const auto* background = graph.getBackgroundImage().getPixelData();
    // Keeps the pixel buffer pointer and the path height from before the zoom change. A different
    // pointer afterwards means the background was rendered into a new image.
    const float pathHeight = graph.getFillPath (Graph::groupLR).getBounds().getHeight();
    hostSets (hostResol, 2.0f);
    tick();
    EXPECT_NE (graph.getBackgroundImage().getPixelData(), background);
    EXPECT_LT (graph.getFillPath (Graph::groupLR).getBounds().getHeight(), pathHeight);

    // Other parameters leave the display as it is.
    background = graph.getBackgroundImage().getPixelData();
    // Each of these is set to 1.0 whatever its own range; they are chosen because none of them is
    // a band or zoom parameter.
    for (int hostIndex : { hostBypass, hostVolGain, hostEnaAB, hostSelectedBand, hostProcessingMode, hostUpsampling })
        hostSets (hostIndex, 1.0f);
    tick();
    // An unchanged pixel pointer means the background image was neither recreated nor replaced.
    EXPECT_EQ (graph.getBackgroundImage().getPixelData(), background);
}

// With linear-phase processing and a lowpass band (type 1) whose Lin Phase switch is on, the
// bandwidth row turns into a slope row with its own nudge buttons. The gain row is disabled and
// the slope range starts at 12 dB. Under minimum phase the Lin Phase button goes off and disabled,
// and the range starts at 6 dB.
TEST_F (EditorRefresh, SlopeModeAndLinearPhaseShapeTheBandRow)
{
    hostSets (hostProcessingMode, (float) modeLinearPhaseBest);
    hostSets (band (hostFirstType, 0), 1.0f);
    hostSets (band (hostFirstLinP, 0), 1.0f);
    tick();
    auto& e = *editor;
    // Type 1 lights type button 4, so button positions do not equal type values; the type-button
    // test lists the full mapping.
    EXPECT_TRUE (e.getTypeButton (4).getToggleState());
    EXPECT_EQ (e.getBandwidthRowLabel().getText(), "Slope");
    EXPECT_FALSE (e.getBWSlider().isVisible());
    EXPECT_TRUE (e.getSlopeSlider().isVisible());
    EXPECT_TRUE (e.getNudgeButton (JuceEditor::slopeRow, true).isVisible());
    EXPECT_FALSE (e.getNudgeButton (JuceEditor::bandwidthRow, true).isVisible());
    EXPECT_FALSE (e.getGainSlider().isEnabled());
    EXPECT_FALSE (e.getGainRowLabel().isEnabled());
    EXPECT_TRUE (e.getLinPhaseButton().getToggleState());
    EXPECT_EQ (e.getSlopeSlider().minValue, 12.0);

    // Minimum phase: Lin Phase off and disabled whatever the band's switch holds.
    hostSets (hostProcessingMode, (float) modeMinimumPhase);
    tick();
    EXPECT_FALSE (e.getLinPhaseButton().isEnabled());
    EXPECT_FALSE (e.getLinPhaseButton().getToggleState());
    EXPECT_EQ (e.getSlopeSlider().minValue, 6.0);
    // At the top of its range the minimum-phase slope reads 48 dB; the typing test shows linear
    // phase reaching 96 dB.
    EXPECT_EQ (e.getSlopeSlider().getTextFromValue (1.0), "48.0 dB");
}

//==============================================================================
using EditorWrites = EditorTest;

// Each slider write must set its parameter to the slider's normalised position, with exactly one
// change notification for the right host index and no gesture calls.
TEST_F (EditorWrites, SlidersWriteNormalisedValuesAndNotify)
{
    struct Case
    {
        juce::Slider& slider;
        int hostIndex;
    };
    const Case cases[] = {
        { editor->getOutputSlider(), hostVolGain },
        { editor->getGainSlider(), band (hostFirstGain, 2) },
        { editor->getFreqSlider(), band (hostFirstFreq, 2) },
        { editor->getBWSlider(), band (hostFirstBW, 2) },
        { editor->getSlopeSlider(), band (hostFirstSlope, 2) },
    };
    // Band 2 is selected first so that the band sliders address band 2's parameters.
    userClicks (*editor, editor->getSelectToggle (2));

    for (const auto& c : cases)
    {
        // A fresh counter for each case, attached only around the setValue call, so counts never
        // mix between sliders.
        NotificationCounter counter;
        auto& p = param (c.hostIndex);
        p.addListener (&counter);
        auto& slider = c.slider;
        // A synchronous notification makes the write happen inside this call, before the listener
        // is removed.
        slider.setValue (2.0 / 3.0, juce::sendNotificationSync);
        p.removeListener (&counter);

        SCOPED_TRACE (slider.getName().toStdString());
        EXPECT_NEAR (p.getValue(), (float) slider.getValue(), 1e-6f);
        ASSERT_EQ (counter.changes.size(), 1u);
        EXPECT_EQ (counter.changes[0].first, c.hostIndex);
        EXPECT_EQ (counter.gestures, 0);
    }
}

TEST_F (EditorWrites, NoSelectedBandMeansBandControlsWriteNothing)
{
    // Clears the toggles without notification, so hostSelectedBand is not written and only the
    // toggles show no selection.
    for (int b = 0; b < 7; ++b)
        editor->getSelectToggle (b).setToggleState (false, juce::dontSendNotification);
    const float before = param (band (hostFirstGain, 0)).getValue();
    editor->getGainSlider().setValue (0.9, juce::sendNotificationSync);
    userClicks (*editor, editor->getTypeButton (2));
    EXPECT_EQ (param (band (hostFirstGain, 0)).getValue(), before);
    EXPECT_EQ (plain (band (hostFirstType, 0)), 2.0f);
}

TEST_F (EditorWrites, ButtonsWriteTheirParameters)
{
    auto& e = *editor;
    userClicks (e, e.getBypassButton());
    EXPECT_EQ (plain (hostBypass), 1.0f);

    // The select toggle and the band switch both pick the band.
    userClicks (e, e.getSelectToggle (4));
    EXPECT_EQ (plain (hostSelectedBand), 4.0f);
    // The band switch writes the item chosen beforehand (3) as the band's enable value and also
    // selects that band. A second click writes 0, so the switch alternates between the chosen
    // routing and off.
    e.getBandSwitch (5).setSelectedItem (3);
    userClicks (e, e.getBandSwitch (5));
    EXPECT_EQ (plain (band (hostFirstEna, 5)), 3.0f);
    EXPECT_EQ (plain (hostSelectedBand), 5.0f);
    userClicks (e, e.getBandSwitch (5));
    EXPECT_EQ (plain (band (hostFirstEna, 5)), 0.0f);

    // Type buttons act on the band the select toggles show: highpass and lowpass zero the gain.
    userClicks (e, e.getSelectToggle (3));
    struct Case
    {
        int position;
        float type;
        float gain;
    };
    // Each case gives a type-button position, the type it writes and the gain expected afterwards.
    // Positions 0 and 4 write types 2 and 1 and zero the gain; the others keep 9 dB. The last case
    // clicks position 4 again, which writes the same values.
    const Case cases[] = { { 0, 2, 0 }, { 1, 3, 9 }, { 2, 0, 9 }, { 3, 4, 9 }, { 4, 1, 0 }, { 4, 1, 0 } };
    for (const auto& c : cases)
    {
        // Gain goes back to 9 dB before every click, so each case shows by itself whether its
        // click cleared the gain.
        hostSets (band (hostFirstGain, 3), 9.0f);
        userClicks (e, e.getTypeButton (c.position));
        EXPECT_EQ (plain (band (hostFirstType, 3)), c.type) << c.position;
        EXPECT_EQ (plain (band (hostFirstGain, 3)), c.gain) << c.position;
    }

    // Lin Phase writes the switch of the selected band 3.
    userClicks (e, e.getLinPhaseButton());
    EXPECT_EQ (plain (band (hostFirstLinP, 3)), 1.0f);
}

TEST_F (EditorWrites, NudgeButtonsStepTheirSliderByOneInterval)
{
    auto& e = *editor;
    userClicks (e, e.getSelectToggle (2));
    // The tick loads band 2's values into the controls, so the nudges start from band 2's current
    // parameters.
    tick();

    // The step reaches the parameter with the slider's asynchronous notification.
    auto nudge = [&] (JuceEditor::NudgeRow row, bool up, int hostIndex, float expected, float tolerance)
    {
        userClicks (e, e.getNudgeButton (row, up));
        // Runs the message loop until the plain value is within tolerance, because the step
        // reaches the parameter asynchronously.
        EXPECT_TRUE (test::runMessageLoopUntil ([&] { return std::abs (plain (hostIndex) - expected) <= tolerance; }))
            << "reached " << plain (hostIndex) << " instead of " << expected;
    };

    const double before = e.getGainSlider().getValue();
    // One gain step is 0.1 dB, which is 1/360 of the slider's 36 dB range, so 0 dB becomes 0.1 dB.
    nudge (JuceEditor::gainRow, true, band (hostFirstGain, 2), 0.1f, 1e-4f);
    EXPECT_NEAR (e.getGainSlider().getValue(), before + 1.0 / 360.0, 1e-9);

    nudge (JuceEditor::bandwidthRow, false, band (hostFirstBW, 2), 1.2f, 1e-4f);

    const float freqBefore = plain (band (hostFirstFreq, 2));
    nudge (JuceEditor::frequencyRow, true, band (hostFirstFreq, 2), freqBefore + 10.0f, 0.05f);  // 10-Hz steps from 100 Hz

    // At +18 dB the "+" keeps the gain where it is: the slider does not change, so it sends
    // no notification either.
    hostSets (band (hostFirstGain, 2), 18.0f);
    tick();
    userClicks (e, e.getNudgeButton (JuceEditor::gainRow, true));
    // +18 dB is the top of the slider, position 1.0, so the "+" has nowhere to move it.
    EXPECT_EQ (e.getGainSlider().getValue(), 1.0);
    EXPECT_EQ (plain (band (hostFirstGain, 2)), 18.0f);
}

/** The editor's sliders, by what they set. */
using SliderOf = juce::Slider& (*) (JuceEditor&);
// Plain functions rather than lambdas, so cases can store them as SliderOf pointers and compare
// them, as the typing test does with slopeSliderOf.
juce::Slider& gainSliderOf (JuceEditor& e) { return e.getGainSlider(); }
juce::Slider& outputSliderOf (JuceEditor& e) { return e.getOutputSlider(); }
juce::Slider& freqSliderOf (JuceEditor& e) { return e.getFreqSlider(); }
juce::Slider& bwSliderOf (JuceEditor& e) { return e.getBWSlider(); }
juce::Slider& slopeSliderOf (JuceEditor& e) { return e.getSlopeSlider(); }

/** A user's step on a band slider: the slider, its parameter family and what moves it. */
struct StepCase
{
    const char* what;
    SliderOf slider;
    // The family's first host index; a test adds the band number through band().
    int firstHostIndex;
    std::function<void (JuceEditor&)> step;
};

// Looks the button up only when the step runs, so the case works with whatever editor it is given.
std::function<void (JuceEditor&)> nudgeStep (JuceEditor::NudgeRow row, bool up)
{
    return [row, up] (JuceEditor& e) { userClicks (e, e.getNudgeButton (row, up)); };
}

// Sends the wheel event straight to the slider's mouseWheelMove with a synthetic mouse event, so
// no window or display is involved.
std::function<void (JuceEditor&)> wheelStep (SliderOf slider, float deltaY)
{
    return [slider, deltaY] (JuceEditor& e)
    {
        auto& s = slider (e);
        s.mouseWheelMove (test::mouseEventOn (s, {}), wheelTurn (deltaY));
    };
}

// Stopping timer 0 leaves tick() as the only refresh, so the test decides when refreshes fall
// between a step and its pending notification.
TEST_F (EditorWrites, AStepOutlivesATickBeforeItsNotification)
{
    // The refresh tick sets the controls from the cache while the step's notification is
    // still on its way; the step must reach the parameter all the same.
    editor->stopTimer (0);
    const StepCase cases[] = {
        { "gain nudge", gainSliderOf, hostFirstGain, nudgeStep (JuceEditor::gainRow, true) },
        { "gain wheel", gainSliderOf, hostFirstGain, wheelStep (gainSliderOf, 1.0f / 6.0f) },
        { "frequency nudge", freqSliderOf, hostFirstFreq, nudgeStep (JuceEditor::frequencyRow, false) },
        { "frequency wheel", freqSliderOf, hostFirstFreq, wheelStep (freqSliderOf, 0.1f) },
        { "bandwidth nudge", bwSliderOf, hostFirstBW, nudgeStep (JuceEditor::bandwidthRow, true) },
        { "bandwidth wheel", bwSliderOf, hostFirstBW, wheelStep (bwSliderOf, -1.0f / 6.0f) },
        { "slope nudge", slopeSliderOf, hostFirstSlope, nudgeStep (JuceEditor::slopeRow, true) },
    };

    // Decreases by one on every case (-2, -3, ...), so each case writes a new output gain and its
    // tick has a real change to apply.
    float otherValue = -1.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Reselects band 2 and refreshes, so every case starts from controls that match the cache.
        userClicks (*editor, editor->getSelectToggle (2));
        tick();

        auto& slider = c.slider (*editor);
        auto& p = param (band (c.firstHostIndex, 2));
        const double before = slider.getValue();
        SliderNotifications notified (slider);

        c.step (*editor);
        const double stepped = slider.getValue();
        // A step that leaves the slider where it was, such as a nudge at the end of the range,
        // would make the rest of the case prove nothing.
        ASSERT_NE (stepped, before);

        hostSets (hostVolGain, otherValue -= 1.0f); // some automation arrives meanwhile
        tick();
        // The step's notification must still arrive although a tick ran between the step and the
        // notification.
        ASSERT_TRUE (notified.waitFor (1));
        EXPECT_NEAR (p.getValue(), stepped, 1e-6);

        // A later tick must keep the stepped position, which holds only if the step's value
        // reached the parameter and the cache.
        tick();
        EXPECT_NEAR (slider.getValue(), stepped, 1e-6);
    }
}

TEST_F (EditorWrites, HeldNudgeButtonsDeliverEveryRepeat)
{
    // A held button repeats its click; refresh ticks fall between the repeats and their
    // notifications. 200 repeats are 200 steps.
    editor->stopTimer (0);
    struct Case
    {
        const char* what;
        JuceEditor::NudgeRow row;
        SliderOf slider;
        int firstHostIndex;
        // Start value, value after 200 up-steps, and allowed error. Gain goes from -10 to 10 dB in
        // 0.1 dB steps. Frequency goes from 20 Hz to 100, 1000 and then 4000 Hz through the step
        // sizes named in its label.
        float from, to, tolerance;
    };
    const Case cases[] = {
        { "gain, 0.1 dB each", JuceEditor::gainRow, gainSliderOf, hostFirstGain, -10.0f, 10.0f, 1e-3f },
        { "frequency: 80 steps of 1 Hz, 90 of 10 Hz, 30 of 100 Hz", JuceEditor::frequencyRow, freqSliderOf,
          hostFirstFreq, 20.0f, 4000.0f, 0.5f },
    };

    userClicks (*editor, editor->getSelectToggle (2));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const int hostIndex = band (c.firstHostIndex, 2);
        hostSets (hostIndex, c.from);
        tick();

        auto& button = editor->getNudgeButton (c.row, true);
        SliderNotifications notified (c.slider (*editor));
        for (int repeat = 1; repeat <= 200; ++repeat)
        {
            userClicks (*editor, button);
            tick();
            // The count is cumulative, so repeat n waits for n notifications in all. A missing
            // notification fails here and reports which repeat lost it.
            ASSERT_TRUE (notified.waitFor (repeat)) << repeat;
        }
        tick();
        EXPECT_NEAR (plain (hostIndex), c.to, c.tolerance);
    }
}

//==============================================================================
using EditorTyping = EditorTest;

/** Types a text into a slider's text box as the user does (the box reports it at once). */
void typeInto (juce::Slider& slider, const juce::String& text)
{
    // Treats the first Label child as the slider's text box and returns after it. Setting the text
    // with synchronous notification lets the slider parse it within the call.
    for (auto* child : slider.getChildren())
        if (auto* box = dynamic_cast<juce::Label*> (child))
            return box->setText (text, juce::sendNotificationSync);
    // Records a fatal failure, but it returns only from this helper, so the calling test carries
    // on.
    FAIL() << "the slider has no text box";
}

// For each slider and phase mode, both ends of the range must display as listed, and typing either
// end text must land exactly on that end. Each further typed text must land on its listed plain
// value. Out-of-range numbers clamp, and texts that are not numbers, such as "abc", "nan" or
// "inf", land on the value the case lists.
TEST_F (EditorTyping, TypedTextsLandWhereTheSlidersReadInBothPhaseModes)
{
    struct Typed
    {
        const char* text;
        float plain;
    };
    struct Case
    {
        const char* what;
        SliderOf slider;
        int hostIndex;
        bool linearPhase;
        const char* bottomText;
        const char* topText;
        // Each entry is a typed text and the plain parameter value it must produce.
        std::vector<Typed> typed;
    };

    const int b = 3;
    // Slope texts map to plain steps. In minimum phase "24" gives 2, "12.0 dB" gives 1 and "96"
    // clamps to 3. In linear phase the same steps stand for twice the slope, so "24" gives 1 and
    // "48.0 dB" gives 2.
    const std::vector<Case> cases {
        { "gain", gainSliderOf, band (hostFirstGain, b), false, "-18.0 dB", "18.0 dB",
          { { "7.5", 7.5f }, { "-3 dB", -3.0f }, { "abc", 0.0f }, { "nan", 0.0f }, { "-inf", 0.0f }, { "99", 18.0f } } },
        { "output", outputSliderOf, hostVolGain, false, "-18.0 dB", "18.0 dB",
          { { "-6", -6.0f }, { "nan", 0.0f }, { "inf", 0.0f } } },
        { "frequency", freqSliderOf, band (hostFirstFreq, b), false, "16 Hz", "20.0 kHz",
          { { "1k2", 1200.0f }, { "440 Hz", 440.0f }, { "nan", 16.0f }, { "inf", 16.0f } } },
        { "bandwidth", bwSliderOf, band (hostFirstBW, b), false, "0.1 Oct", "4.0 Oct",
          { { "1.3", 1.3f }, { "nan", 0.1f } } },
        { "slope", slopeSliderOf, band (hostFirstSlope, b), false, "6.0 dB", "48.0 dB",
          { { "24", 2.0f }, { "12.0 dB", 1.0f }, { "96", 3.0f }, { "nan", 0.0f } } },
        { "slope, linear phase", slopeSliderOf, band (hostFirstSlope, b), true, "12.0 dB", "96.0 dB",
          { { "96", 3.0f }, { "48.0 dB", 2.0f }, { "24", 1.0f }, { "6", 0.0f }, { "200", 3.0f }, { "inf", 0.0f } } },
    };

    userClicks (*editor, editor->getSelectToggle (b));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The slope row is shown for lowpass, the gain row is enabled for peaking.
        hostSets (band (hostFirstType, b), c.slider == slopeSliderOf ? 1.0f : 0.0f);
        // Mode 0 is Linear Phase Best and 5 is Minimum Phase, matching settings items 101 and 106
        // less 101.
        hostSets (hostProcessingMode, c.linearPhase ? 0.0f : 5.0f);
        hostSets (band (hostFirstLinP, b), c.linearPhase ? 1.0f : 0.0f);
        tick();

        auto& slider = c.slider (*editor);
        auto& p = param (c.hostIndex);
        EXPECT_EQ (slider.getTextFromValue (0.0), c.bottomText);
        EXPECT_EQ (slider.getTextFromValue (1.0), c.topText);

        // The end texts come first, with targets taken from the parameter's own range ends, so
        // display and parsing must agree at both ends.
        std::vector<Typed> typed { { c.bottomText, p.convertFrom0to1 (0.0f) }, { c.topText, p.convertFrom0to1 (1.0f) } };
        typed.insert (typed.end(), c.typed.begin(), c.typed.end());
        for (const auto& t : typed)
        {
            SCOPED_TRACE (t.text);
            // Start at the far end, so the typed text has to move the value.
            slider.setValue (p.convertTo0to1 (t.plain) < 0.5f ? 1.0 : 0.0, juce::sendNotificationSync);
            typeInto (slider, t.text);
            // The tolerance grows with the value: 0.2 Hz at 20000 Hz, but only 1e-5 around 0.
            EXPECT_NEAR (plain (c.hostIndex), t.plain, std::abs (t.plain) * 1e-5f + 1e-5f);
        }
    }
}

//==============================================================================
using EditorDisplayMessages = EditorTest;

// Display messages are '#'-separated: a command, a band and a value. Frequency clamps at 20000 Hz
// and gain at -18 dB.
TEST_F (EditorDisplayMessages, MessagesWriteTheBandsParameters)
{
    auto& e = *editor;
    e.actionListenerCallback ("select band#3");
    EXPECT_EQ (plain (hostSelectedBand), 3.0f);

    e.actionListenerCallback ("set frequency#2#25000");
    EXPECT_EQ (plain (band (hostFirstFreq, 2)), 20000.0f);
    e.actionListenerCallback ("set frequency#3#1234.57");
    EXPECT_NEAR (plain (band (hostFirstFreq, 3)), 1234.57f, 0.01f);

    e.actionListenerCallback ("set gain#0#-20");
    EXPECT_EQ (plain (band (hostFirstGain, 0)), -18.0f);
    e.actionListenerCallback ("set gain#4#-3.5");
    EXPECT_EQ (plain (band (hostFirstGain, 4)), -3.5f);

    // Slope for lowpass and highpass, bandwidth for the others.
    hostSets (band (hostFirstType, 6), 1.0f);
    // "set slope" writes the slope parameter of a lowpass band (band 6 is made type 1). For band
    // 2, which is not lowpass or highpass, it writes the bandwidth, and 0.25 lands there as the
    // normalised value.
    e.actionListenerCallback ("set slope#6#0.5");
    EXPECT_FLOAT_EQ (param (band (hostFirstSlope, 6)).getValue(), 2.0f / 3.0f);
    const float bwBefore = param (band (hostFirstBW, 2)).getValue();
    e.actionListenerCallback ("set slope#2#0.25");
    EXPECT_FLOAT_EQ (param (band (hostFirstBW, 2)).getValue(), 0.25f);
    // Confirms that the bandwidth really moved, rather than already being 0.25.
    EXPECT_NE (bwBefore, 0.25f);

    // Anything else is ignored.
    const float gainBefore = plain (band (hostFirstGain, 1));
    // An incomplete command, an unknown verb, band 9 outside the seven bands, and an empty
    // message.
    for (auto* ignored : { "set gainz", "move band#1#3", "set gain#9#3", "" })
        e.actionListenerCallback (ignored);
    EXPECT_EQ (plain (band (hostFirstGain, 1)), gainBefore);
}

// A change message from the graph steps the zoom 1 → 2 → 4 → 1; values 0 and 3, which lie outside
// that cycle, stay as they are.
TEST_F (EditorDisplayMessages, AClickOnTheDisplayStepsTheZoom)
{
    struct Case
    {
        float from, to;
    };
    const Case cases[] = { { 1, 2 }, { 2, 4 }, { 4, 1 }, { 0, 0 }, { 3, 3 } };
    for (const auto& c : cases)
    {
        hostSets (hostResol, c.from);
        editor->changeListenerCallback (&editor->getGraph());
        EXPECT_EQ (plain (hostResol), c.to) << c.from;
    }
}

//==============================================================================
using EditorSets = EditorTest;

// The first click keeps the current parameters as set A and loads set B, which has not been edited
// yet. The second click restores every parameter of set A and keeps B's edits in the plugin's
// setBSnapshot.
TEST_F (EditorSets, SwitchingToBAndBackRestoresEveryParameter)
{
    hostSets (band (hostFirstGain, 1), 7.5f);
    hostSets (hostVolGain, -3.0f);
    // Normalised values of every parameter after the edits, i.e. set A as it stood before the
    // switch.
    std::vector<float> setA;
    for (int i = 0; i < numParameters; ++i)
        setA.push_back (param (i).getValue());

    auto& ab = editor->getSetABButton();
    userClicks (*editor, ab);
    EXPECT_EQ (plain (hostEnaAB), 1.0f);
    EXPECT_EQ (plain (band (hostFirstGain, 1)), 0.0f);   // set B still holds the start values
    hostSets (band (hostFirstGain, 1), -2.0f);
    tick();
    // The button label follows the parameter only after a tick.
    EXPECT_EQ (ab.getButtonText(), "Set B");

    userClicks (*editor, ab);
    EXPECT_EQ (plain (hostEnaAB), 0.0f);
    for (int i = 0; i < numParameters; ++i)
        EXPECT_EQ (param (i).getValue(), setA[(size_t) i]) << i;
    // The -2 dB written while B was active is kept, in normalised form, in set B's snapshot.
    EXPECT_FLOAT_EQ (plugin->setBSnapshot[(size_t) band (hostFirstGain, 1)], param (band (hostFirstGain, 1)).convertTo0to1 (-2.0f));
}

// Control-click copies the active set onto the other set and leaves the button and fxEnaAB as they
// were, so a later switch finds the same values.
TEST_F (EditorSets, ControlClickCopiesOntoTheOtherSetWithoutSwitching)
{
    hostSets (band (hostFirstGain, 1), 7.5f);
    auto& ab = editor->getSetABButton();
    {
        // The modifiers are restored at the end of the block, so the later click is a plain one.
        test::ScopedCurrentModifiers control (juce::ModifierKeys::ctrlModifier);
        userClicks (*editor, ab);
    }
    EXPECT_FALSE (ab.getToggleState());
    EXPECT_EQ (plain (hostEnaAB), 0.0f);
    EXPECT_EQ (plain (band (hostFirstGain, 1)), 7.5f);

    // Switching now changes nothing but fxEnaAB.
    userClicks (*editor, ab);
    EXPECT_EQ (plain (hostEnaAB), 1.0f);
    EXPECT_EQ (plain (band (hostFirstGain, 1)), 7.5f);
}

//==============================================================================
using EditorMenus = EditorTest;

/** Id, text and tick of every item of a menu and its submenus, in order. */
std::vector<std::tuple<int, juce::String, bool>> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<std::tuple<int, juce::String, bool>> items;
    // Passing true makes the iterator descend into submenus. Separators and submenu headers are
    // skipped, but each visited item must be enabled.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        const auto& item = it.getItem();
        if (! item.isSeparator && item.subMenu == nullptr)
            items.emplace_back (item.itemID, item.text, item.isTicked);
        EXPECT_TRUE (item.isEnabled);
    }
    return items;
}

TEST_F (EditorMenus, SettingsMenuOfAFreshInstallation)
{
    using Item = std::tuple<int, juce::String, bool>;
    // On a fresh installation Minimum Phase, Auto upsampling and tooltips are ticked and the
    // analyzer is off. Mode items run 101–106, upsampling items 201–205, and the other commands
    // 1–7.
    const std::vector<Item> expected {
        { 1, "Load", false }, { 2, "Save", false }, { 3, "Analyzer", false },
        { 101, "Linear Phase Best", false }, { 102, "Linear Phase Good", false }, { 103, "Linear Phase Medium", false },
        { 104, "Linear Phase Low", false }, { 105, "Linear Phase Auto", false }, { 106, "Minimum Phase", true },
        { 201, "Off", false }, { 202, "2x", false }, { 203, "4x", false }, { 204, "8x", false }, { 205, "Auto", true },
        { 4, "Save as Default", false }, { 5, "Help", false }, { 6, "About", false }, { 7, "Show tooltips", true },
    };
    EXPECT_EQ (itemsOf (editor->createSettingsMenu()), expected);

    // Six monitor items with ids 1 to 6, "All" first and ticked, "S" last.
    const auto monitor = itemsOf (editor->createMonitorMenu());
    ASSERT_EQ (monitor.size(), 6u);
    EXPECT_EQ (monitor[0], Item (1, "All", true));
    EXPECT_EQ (monitor[5], Item (6, "S", false));
}

TEST_F (EditorMenus, ModeUpsamplingAndMonitorChoicesWriteTheirParameters)
{
    struct Case
    {
        void (JuceEditor::*chosen) (int);
        int result;
        int hostIndex;
        float expected;
    };
    // Mode is result - 101, upsampling result - 201 and monitor mode result - 1. Result 0 and the
    // out-of-range 7 leave the value the previous case wrote.
    const Case cases[] = {
        { &JuceEditor::settingsMenuChosen, 101, hostProcessingMode, 0 },
        { &JuceEditor::settingsMenuChosen, 104, hostProcessingMode, 3 },
        { &JuceEditor::settingsMenuChosen, 201, hostUpsampling, 0 },
        { &JuceEditor::settingsMenuChosen, 204, hostUpsampling, 3 },
        { &JuceEditor::settingsMenuChosen, 0, hostUpsampling, 3 },
        { &JuceEditor::monitorMenuChosen, 5, hostMonitorMode, 4 },
        { &JuceEditor::monitorMenuChosen, 0, hostMonitorMode, 4 },
        { &JuceEditor::monitorMenuChosen, 7, hostMonitorMode, 4 },
        { &JuceEditor::monitorMenuChosen, 1, hostMonitorMode, 0 },
    };
    for (const auto& c : cases)
    {
        (editor.get()->*c.chosen) (c.result);
        EXPECT_EQ (plain (c.hostIndex), c.expected) << c.result;
    }
}

// Item 4 stores the current mode and upsampling as plain numbers (Linear Phase Medium is 2, 2x is
// 1) and confirms with an info alert.
TEST_F (EditorMenus, SaveAsDefaultStoresModeAndUpsamplingAndSaysSo)
{
    hostSets (hostProcessingMode, (float) modeLinearPhaseMedium);
    hostSets (hostUpsampling, (float) upsampling2x);
    editor->settingsMenuChosen (4);
    EXPECT_EQ (setting (SettingsKeys::processingMode), "2");
    EXPECT_EQ (setting (SettingsKeys::upsampling), "1");
    ASSERT_EQ (editor->alerts.size(), 1u);
    EXPECT_EQ (editor->alerts[0].icon, juce::MessageBoxIconType::InfoIcon);
    EXPECT_EQ (editor->alerts[0].title, "Quorvel Tessaline");
    EXPECT_EQ (editor->alerts[0].message, "Upsampling and Mode settings have been saved as default.");

    // A new instance starts from them.
    JucePlugin next;
    // A plugin created after saving starts from the stored mode and upsampling.
    EXPECT_EQ (next.plainValueAtHostIndex (hostProcessingMode), 2.0f);
    EXPECT_EQ (next.plainValueAtHostIndex (hostUpsampling), 1.0f);
}

// Item 3 toggles the analyzer setting between "1" and "0" together with the global flag. Item 7
// toggles tooltips, setting the delay to noTooltipDelayMs when off and 700 ms when on.
TEST_F (EditorMenus, AnalyzerAndTooltipsSwitchTheirSettings)
{
    editor->settingsMenuChosen (3);
    EXPECT_EQ (setting (SettingsKeys::analyzer), "1");
    EXPECT_TRUE (GlobalSettings::analyzerEnabled());
    editor->settingsMenuChosen (3);
    EXPECT_EQ (setting (SettingsKeys::analyzer), "0");

    editor->settingsMenuChosen (7);
    EXPECT_EQ (setting (SettingsKeys::tooltips), "0");
    EXPECT_EQ (editor->getTooltipDelay(), JuceEditor::noTooltipDelayMs);
    editor->settingsMenuChosen (7);
    EXPECT_EQ (setting (SettingsKeys::tooltips), "1");
    EXPECT_EQ (editor->getTooltipDelay(), 700);
}

/** Pixels of the display's label colour in a rectangle of its background image. */
int labelInk (const Graph& graph, juce::Rectangle<int> area)
{
    int count = 0;
    const auto& image = graph.getBackgroundImage();
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += image.getPixelAt (x, y).getBrightness() > 0.7f ? 1 : 0;
    return count;
}

TEST_F (EditorMenus, SwitchingTheAnalyzerRedrawsItsScale)
{
    // The "0", "-60" and "-120" beside the spectrum are part of the display's background.
    auto& graph = editor->getGraph();
    const int centreY = graph.getCentreY();
    // The lowest label row sits 24 times pixelsPerDb below the centre line. Each rectangle is 30 ×
    // 11 pixels and ends at its label's row: the top edge, the centre and that bottom row.
    const int bottom = centreY + (int) (24.0f * graph.getPixelsPerDb());
    const juce::Rectangle<int> scale[] = { { 1, 1, 30, 11 }, { 1, centreY - 11, 30, 11 }, { 1, bottom - 11, 30, 11 } };

    for (bool on : { true, false, true })
    {
        SCOPED_TRACE (on ? "on" : "off");
        editor->settingsMenuChosen (3);
        ASSERT_EQ (GlobalSettings::analyzerEnabled(), on);
        // The "-60" and "-120" rows hold nothing else; the "0" shares its rows with "18".
        EXPECT_EQ (labelInk (graph, scale[1]) > 0, on);
        EXPECT_EQ (labelInk (graph, scale[2]) > 0, on);
        // Only the part of the top rectangle right of its first 18 pixels is checked.
        EXPECT_EQ (labelInk (graph, scale[0].withTrimmedLeft (18)) > 0, on);
    }
}

// Item 5 looks for the document under Contents/Resources of the bundle. Without it a warning alert
// names the file; once the file exists it is opened and no further alert appears.
TEST_F (EditorMenus, HelpOpensTheBundlesDocumentOrSaysItIsMissing)
{
    EXPECT_EQ (editor->helpDocumentName(), "Quorvel_Tessaline.pdf");

    editor->settingsMenuChosen (5);
    ASSERT_EQ (editor->alerts.size(), 1u);
    EXPECT_EQ (editor->alerts[0].icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (editor->alerts[0].title, "Error!");
    EXPECT_EQ (editor->alerts[0].message, "Help file Quorvel_Tessaline.pdf not found. Please re-install the software.");
    EXPECT_TRUE (editor->openedDocuments.empty());

    const auto bundle = home.folder.getChildFile ("Tessaline.vst3");
    const auto document = bundle.getChildFile ("Contents/Resources/Quorvel_Tessaline.pdf");
    ASSERT_TRUE (document.getParentDirectory().createDirectory());
    ASSERT_TRUE (document.replaceWithText ("%PDF-1.4"));
    // Pointing bundle at the temporary folder lets the second lookup find the document.
    editor->bundle = bundle;
    editor->settingsMenuChosen (5);
    ASSERT_EQ (editor->openedDocuments.size(), 1u);
    EXPECT_EQ (editor->openedDocuments[0], document);
    EXPECT_EQ (editor->alerts.size(), 1u);
}

// Item 6 widens a window narrower than 680 pixels and centres a 680 × 282 about box. It dims and
// disables every other child and turns tooltips off. A change message from the box closes it and
// brings the controls back.
TEST_F (EditorMenus, AboutWidensTheWindowDimsTheControlsAndAClickCloses)
{
    struct Case
    {
        int w, h, expectedW, expectedH;
    };
    // Only these sizes are checked: 642 × 370 becomes 680 × 391, 600 × 590 becomes 680 × 590, and
    // 700 × 400 stays.
    const Case cases[] = { { 642, 370, 680, 391 }, { 600, 590, 680, 590 }, { 700, 400, 700, 400 } };
    for (const auto& c : cases)
    {
        editor->setSize (c.w, c.h);
        editor->settingsMenuChosen (6);
        EXPECT_EQ (editor->getWidth(), c.expectedW);
        EXPECT_EQ (editor->getHeight(), c.expectedH);
        EXPECT_TRUE (editor->getAboutBox().isVisible());
        EXPECT_EQ (editor->getAboutBox().getBounds(),
                   juce::Rectangle<int> ((c.expectedW - 680) / 2, (c.expectedH - 282) / 2, 680, 282));
        EXPECT_EQ (editor->getTooltipDelay(), JuceEditor::noTooltipDelayMs);
        // The snapshot is rendered for the first case only.
        if (c.w == 642)
            test::render (*editor, "editor-about");
        for (auto* child : editor->getChildren())
            if (child != &editor->getAboutBox())
            {
                EXPECT_FALSE (child->isEnabled());
                EXPECT_NEAR (child->getAlpha(), 0.5f, 0.01f);
            }

        // A tick meanwhile keeps the controls disabled.
        hostSets (hostProcessingMode, (float) modeLinearPhaseBest);
        hostSets (band (hostFirstType, 0), 0.0f);
        // Linear phase with a peaking band would otherwise enable Lin Phase and gain, so this tick
        // checks that the about box overrides the refresh.
        tick();
        EXPECT_FALSE (editor->getLinPhaseButton().isEnabled());
        EXPECT_FALSE (editor->getGainSlider().isEnabled());

        editor->changeListenerCallback (&editor->getAboutBox());
        EXPECT_FALSE (editor->getAboutBox().isVisible());
        EXPECT_EQ (editor->getTooltipDelay(), 700);
        EXPECT_TRUE (editor->getGainSlider().isEnabled());
        EXPECT_EQ (editor->getGainSlider().getAlpha(), 1.0f);
        EXPECT_TRUE (editor->getLinPhaseButton().isEnabled());
        // After closing, the refresh rules apply again: minimum phase disables Lin Phase.
        hostSets (hostProcessingMode, (float) modeMinimumPhase);
        tick();
        EXPECT_FALSE (editor->getLinPhaseButton().isEnabled());
    }
}

// True once no modal component is registered, i.e. every popup menu and dialog has gone.
bool noModalComponents()
{
    return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0;
}

TEST_F (EditorMenus, ClosingTheEditorWhileAMenuIsOpenIsSafe)
{
    if (! test::haveDisplay())
        GTEST_SKIP() << "needs a display for the popup menus";

    // Popup menus need the editor to be on the desktop as a visible window.
    editor->addToDesktop (0);
    editor->setVisible (true);
    for (auto* button : { &editor->getSettingsButton(), &editor->getMonitorButton() })
    {
        // The click returns with the menu open; dismissing it changes nothing.
        const float mode = plain (hostMonitorMode);
        // Returns with the menu still modal, so the menu's choice arrives later through the
        // message loop.
        editor->buttonClicked (button);
        EXPECT_GT (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
        EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
        EXPECT_TRUE (test::runMessageLoopUntil (noModalComponents));
        // A dismissed menu leaves monitor mode as it was, as a result of 0 does in the menu-choice
        // test.
        EXPECT_EQ (plain (hostMonitorMode), mode);
    }

    // The menu's answer arrives after the editor has gone.
    editor->buttonClicked (&editor->getSettingsButton());
    // The editor is destroyed while its settings menu is open; dismissing the menu afterwards must
    // let the loop empty without failure.
    closeEditor();
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (test::runMessageLoopUntil (noModalComponents));
}

TEST_F (EditorMenus, LoadAndSaveOpenTheirDialogsWithoutWaiting)
{
    if (! test::haveDisplay())
        GTEST_SKIP() << "needs a display for the file dialogs";

    for (int item : { 1, 2 })
    {
        SCOPED_TRACE (item);
        const float gain = plain (hostVolGain);
        editor->settingsMenuChosen (item);
        // The dialog appears as a modal component after settingsMenuChosen has already returned.
        EXPECT_TRUE (test::runMessageLoopUntil ([] { return ! noModalComponents(); }));
        // Opening either dialog writes no parameter.
        EXPECT_EQ (plain (hostVolGain), gain);
    }

    // The dialog belongs to the processor: closing the editor leaves it, destroying the
    // processor ends it without a choice.
    closeEditor();
    // The dialog stays modal after the editor has gone.
    EXPECT_FALSE (noModalComponents());
    plugin.reset();
    // Destroying the processor must make the dialog go away.
    EXPECT_TRUE (test::runMessageLoopUntil (noModalComponents));
}

} // namespace
} // namespace tessaline
