#include "JuceEditorTestSupport.h"
#include "LookAndFeelTestSupport.h"

#include <functional>

namespace tessaline
{
namespace
{
using test::EditorTest;
using test::userClicks;

constexpr int band (int first, int b) { return first + b; }

/** Counts the notifications a parameter sends to its listeners. */
struct NotificationCounter : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int index, float value) override { changes.push_back ({ index, value }); }
    void parameterGestureChanged (int, bool) override { ++gestures; }
    std::vector<std::pair<int, float>> changes;
    int gestures = 0;
};

//==============================================================================
using EditorRefresh = EditorTest;

TEST_F (EditorRefresh, AParameterChangeReachesItsControlOnTheNextTick)
{
    using Check = std::function<bool (JuceEditor&)>;
    auto sliderAt = [this] (juce::Slider& slider, int hostIndex, float real) -> Check
    {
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
    const Case cases[] = {
        { "band gain", band (hostFirstGain, 0), 6.0f, sliderAt (e.getGainSlider(), band (hostFirstGain, 0), 6.0f) },
        { "band frequency", band (hostFirstFreq, 0), 1000.0f, sliderAt (e.getFreqSlider(), band (hostFirstFreq, 0), 1000.0f) },
        { "band bandwidth", band (hostFirstBW, 0), 2.5f, sliderAt (e.getBWSlider(), band (hostFirstBW, 0), 2.5f) },
        { "band slope", band (hostFirstSlope, 0), 3.0f, sliderAt (e.getSlopeSlider(), band (hostFirstSlope, 0), 3.0f) },
        { "output gain", hostVolGain, -6.0f, sliderAt (e.getOutputSlider(), hostVolGain, -6.0f) },
        { "bypass", hostBypass, 1.0f, [] (JuceEditor& e) { return e.getBypassButton().getToggleState(); } },
        { "monitor", hostMode, 3.0f, [] (JuceEditor& e) { return e.getMonitorButton().getButtonText() == "Monitor R"; } },
        { "set B", hostEnaAB, 1.0f, [] (JuceEditor& e) { return e.getSetABButton().getToggleState() && e.getSetABButton().getButtonText() == "Set B"; } },
        { "routing", band (hostFirstEna, 2), 4.0f, [] (JuceEditor& e) { return e.getBandSwitch (2).getToggleState() && e.getBandSwitch (2).getButtonText() == "M"; } },
        { "peaking", band (hostFirstType, 0), 0.0f, [] (JuceEditor& e) { return e.getTypeButton (2).getToggleState() && e.getBWSlider().isVisible(); } },
        { "selected band", hostSelectedBand, 3.0f, [] (JuceEditor& e) { return e.getSelectToggle (3).getToggleState() && ! e.getSelectToggle (0).getToggleState(); } },
        { "linear-phase mode", hostProcessingMode, 2.0f, [] (JuceEditor& e) { return e.getLinPhaseButton().isEnabled(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_FALSE (c.check (*editor)) << "already shown before the change";
        hostSets (c.hostIndex, c.realValue);
        EXPECT_FALSE (c.check (*editor)) << "shown before the tick";
        tick();
        EXPECT_TRUE (c.check (*editor));
    }
}

TEST_F (EditorRefresh, TheLastOfSeveralChangesWinsAndTheCacheFollows)
{
    for (float db : { 3.0f, -4.0f, 12.5f })
        hostSets (band (hostFirstGain, 0), db);
    tick();
    EXPECT_FLOAT_EQ ((float) editor->getParameterCache().gain[0], 12.5f);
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
    editor->updateParameterCache (99, 0.0f);
    editor->updateParameterCache (-1, 0.0f);
    EXPECT_EQ (editor->getParameterCache().gain, before);
}

/** The largest and smallest dB value of a band's stored curve. */
std::pair<float, float> curveRange (const Graph& graph, int b)
{
    float hi = -1000.0f, lo = 1000.0f;
    for (int col = 0; col < graph.getNumColumns(); ++col)
    {
        hi = std::max (hi, graph.getBandCurve (b, col));
        lo = std::min (lo, graph.getBandCurve (b, col));
    }
    return { hi, lo };
}

TEST_F (EditorRefresh, TheDisplayFollowsBandsZoomAndNothingElse)
{
    auto& graph = editor->getGraph();
    hostSets (band (hostFirstType, 2), 0.0f);
    hostSets (band (hostFirstEna, 2), 1.0f);
    hostSets (band (hostFirstGain, 2), 6.0f);
    tick();
    EXPECT_NEAR (curveRange (graph, 2).first, 6.0f, 0.1f);

    // Two bands in one tick: both are computed again.
    hostSets (band (hostFirstGain, 2), -6.0f);
    for (auto [hostIndex, value] : { std::pair { hostFirstType, 0.0f }, { hostFirstEna, 1.0f }, { hostFirstGain, 3.0f } })
        hostSets (band (hostIndex, 4), value);
    tick();
    EXPECT_NEAR (curveRange (graph, 2).second, -6.0f, 0.1f);
    EXPECT_NEAR (curveRange (graph, 4).first, 3.0f, 0.1f);

    // The zoom alone renders the grid again and rebuilds the paths at the new scale.
    const auto* background = graph.getBackgroundImage().getPixelData();
    const float pathHeight = graph.getFillPath (Graph::groupLR).getBounds().getHeight();
    hostSets (hostResol, 2.0f);
    tick();
    EXPECT_NE (graph.getBackgroundImage().getPixelData(), background);
    EXPECT_LT (graph.getFillPath (Graph::groupLR).getBounds().getHeight(), pathHeight);

    // Other parameters leave the display as it is.
    background = graph.getBackgroundImage().getPixelData();
    for (int hostIndex : { hostBypass, hostVolGain, hostEnaAB, hostSelectedBand, hostProcessingMode, hostUpsampling })
        hostSets (hostIndex, 1.0f);
    tick();
    EXPECT_EQ (graph.getBackgroundImage().getPixelData(), background);
}

TEST_F (EditorRefresh, SlopeModeAndLinearPhaseShapeTheBandRow)
{
    hostSets (hostProcessingMode, 0.0f);
    hostSets (band (hostFirstType, 0), 1.0f);
    hostSets (band (hostFirstLinP, 0), 1.0f);
    tick();
    auto& e = *editor;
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
    hostSets (hostProcessingMode, 5.0f);
    tick();
    EXPECT_FALSE (e.getLinPhaseButton().isEnabled());
    EXPECT_FALSE (e.getLinPhaseButton().getToggleState());
    EXPECT_EQ (e.getSlopeSlider().minValue, 6.0);
    EXPECT_EQ (e.getSlopeSlider().getTextFromValue (1.0), "48.0 dB");
}

//==============================================================================
using EditorWrites = EditorTest;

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
    userClicks (*editor, editor->getSelectToggle (2));

    for (const auto& c : cases)
    {
        NotificationCounter counter;
        auto& p = param (c.hostIndex);
        p.addListener (&counter);
        auto& slider = c.slider;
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
    const Case cases[] = { { 0, 2, 0 }, { 1, 3, 9 }, { 2, 0, 9 }, { 3, 4, 9 }, { 4, 1, 0 }, { 4, 1, 0 } };
    for (const auto& c : cases)
    {
        hostSets (band (hostFirstGain, 3), 9.0f);
        userClicks (e, e.getTypeButton (c.position));
        EXPECT_EQ (plain (band (hostFirstType, 3)), c.type) << c.position;
        EXPECT_EQ (plain (band (hostFirstGain, 3)), c.gain) << c.position;
    }

    userClicks (e, e.getLinPhaseButton());
    EXPECT_EQ (plain (band (hostFirstLinP, 3)), 1.0f);
}

TEST_F (EditorWrites, NudgeButtonsStepTheirSliderByOneInterval)
{
    auto& e = *editor;
    userClicks (e, e.getSelectToggle (2));
    tick();

    const double before = e.getGainSlider().getValue();
    userClicks (e, e.getNudgeButton (JuceEditor::gainRow, true));
    test::dispatchPendingMessages();
    EXPECT_NEAR (e.getGainSlider().getValue(), before + 1.0 / 360.0, 1e-9);
    EXPECT_NEAR (plain (band (hostFirstGain, 2)), 0.1f, 1e-4f);

    userClicks (e, e.getNudgeButton (JuceEditor::bandwidthRow, false));
    test::dispatchPendingMessages();
    EXPECT_NEAR (plain (band (hostFirstBW, 2)), 1.2f, 1e-4f);

    const float freqBefore = plain (band (hostFirstFreq, 2));
    userClicks (e, e.getNudgeButton (JuceEditor::frequencyRow, true));
    test::dispatchPendingMessages();
    EXPECT_NEAR (plain (band (hostFirstFreq, 2)), freqBefore + 10.0f, 0.05f);  // 10-Hz steps from 100 Hz

    // At +18 dB the "+" keeps the gain where it is.
    hostSets (band (hostFirstGain, 2), 18.0f);
    tick();
    userClicks (e, e.getNudgeButton (JuceEditor::gainRow, true));
    test::dispatchPendingMessages();
    EXPECT_EQ (plain (band (hostFirstGain, 2)), 18.0f);
}

//==============================================================================
using EditorDisplayMessages = EditorTest;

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
    e.actionListenerCallback ("set slope#6#0.5");
    EXPECT_FLOAT_EQ (param (band (hostFirstSlope, 6)).getValue(), 2.0f / 3.0f);
    const float bwBefore = param (band (hostFirstBW, 2)).getValue();
    e.actionListenerCallback ("set slope#2#0.25");
    EXPECT_FLOAT_EQ (param (band (hostFirstBW, 2)).getValue(), 0.25f);
    EXPECT_NE (bwBefore, 0.25f);

    // Anything else is ignored.
    const float gainBefore = plain (band (hostFirstGain, 1));
    for (auto* ignored : { "set gainz", "move band#1#3", "set gain#9#3", "" })
        e.actionListenerCallback (ignored);
    EXPECT_EQ (plain (band (hostFirstGain, 1)), gainBefore);
}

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

TEST_F (EditorSets, SwitchingToBAndBackRestoresEveryParameter)
{
    hostSets (band (hostFirstGain, 1), 7.5f);
    hostSets (hostVolGain, -3.0f);
    std::vector<float> setA;
    for (int i = 0; i < numParameters; ++i)
        setA.push_back (param (i).getValue());

    auto& ab = editor->getSetABButton();
    userClicks (*editor, ab);
    EXPECT_EQ (plain (hostEnaAB), 1.0f);
    EXPECT_EQ (plain (band (hostFirstGain, 1)), 0.0f);   // set B still holds the start values
    hostSets (band (hostFirstGain, 1), -2.0f);
    tick();
    EXPECT_EQ (ab.getButtonText(), "Set B");

    userClicks (*editor, ab);
    EXPECT_EQ (plain (hostEnaAB), 0.0f);
    for (int i = 0; i < numParameters; ++i)
        EXPECT_EQ (param (i).getValue(), setA[(size_t) i]) << i;
    EXPECT_FLOAT_EQ (plugin->setBSnapshot[(size_t) band (hostFirstGain, 1)], param (band (hostFirstGain, 1)).convertTo0to1 (-2.0f));
}

TEST_F (EditorSets, ControlClickCopiesOntoTheOtherSetWithoutSwitching)
{
    hostSets (band (hostFirstGain, 1), 7.5f);
    auto& ab = editor->getSetABButton();
    {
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
    const std::vector<Item> expected {
        { 1, "Load", false }, { 2, "Save", false }, { 3, "Analyzer", false },
        { 101, "Linear Phase Best", false }, { 102, "Linear Phase Good", false }, { 103, "Linear Phase Medium", false },
        { 104, "Linear Phase Low", false }, { 105, "Linear Phase Auto", false }, { 106, "Minimum Phase", true },
        { 201, "Off", false }, { 202, "2x", false }, { 203, "4x", false }, { 204, "8x", false }, { 205, "Auto", true },
        { 4, "Save as Default", false }, { 5, "Help", false }, { 6, "About", false }, { 7, "Show tooltips", true },
    };
    EXPECT_EQ (itemsOf (editor->createSettingsMenu()), expected);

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
    const Case cases[] = {
        { &JuceEditor::settingsMenuChosen, 101, hostProcessingMode, 0 },
        { &JuceEditor::settingsMenuChosen, 104, hostProcessingMode, 3 },
        { &JuceEditor::settingsMenuChosen, 201, hostUpsampling, 0 },
        { &JuceEditor::settingsMenuChosen, 204, hostUpsampling, 3 },
        { &JuceEditor::settingsMenuChosen, 0, hostUpsampling, 3 },
        { &JuceEditor::monitorMenuChosen, 5, hostMode, 4 },
        { &JuceEditor::monitorMenuChosen, 0, hostMode, 4 },
        { &JuceEditor::monitorMenuChosen, 7, hostMode, 4 },
        { &JuceEditor::monitorMenuChosen, 1, hostMode, 0 },
    };
    for (const auto& c : cases)
    {
        (editor.get()->*c.chosen) (c.result);
        EXPECT_EQ (plain (c.hostIndex), c.expected) << c.result;
    }
}

TEST_F (EditorMenus, SaveAsDefaultStoresModeAndUpsamplingAndSaysSo)
{
    hostSets (hostProcessingMode, 2.0f);
    hostSets (hostUpsampling, 1.0f);
    editor->settingsMenuChosen (4);
    EXPECT_EQ (setting (SettingsKeys::processingMode), "2");
    EXPECT_EQ (setting (SettingsKeys::upsampling), "1");
    ASSERT_EQ (editor->alerts.size(), 1u);
    EXPECT_EQ (editor->alerts[0].icon, juce::MessageBoxIconType::InfoIcon);
    EXPECT_EQ (editor->alerts[0].title, "Quorvel Tessaline");
    EXPECT_EQ (editor->alerts[0].message, "Upsampling and Mode settings have been saved as default.");

    // A new instance starts from them.
    JucePlugin next;
    EXPECT_EQ (next.plainValueAtHostIndex (hostProcessingMode), 2.0f);
    EXPECT_EQ (next.plainValueAtHostIndex (hostUpsampling), 1.0f);
}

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
    editor->bundle = bundle;
    editor->settingsMenuChosen (5);
    ASSERT_EQ (editor->openedDocuments.size(), 1u);
    EXPECT_EQ (editor->openedDocuments[0], document);
    EXPECT_EQ (editor->alerts.size(), 1u);
}

TEST_F (EditorMenus, AboutWidensTheWindowDimsTheControlsAndAClickCloses)
{
    struct Case
    {
        int w, h, expectedW, expectedH;
    };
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
        if (c.w == 642)
            test::render (*editor, "editor-about");
        for (auto* child : editor->getChildren())
            if (child != &editor->getAboutBox())
            {
                EXPECT_FALSE (child->isEnabled());
                EXPECT_NEAR (child->getAlpha(), 0.5f, 0.01f);
            }

        // A tick meanwhile keeps the controls disabled.
        hostSets (hostProcessingMode, 0.0f);
        hostSets (band (hostFirstType, 0), 0.0f);
        tick();
        EXPECT_FALSE (editor->getLinPhaseButton().isEnabled());
        EXPECT_FALSE (editor->getGainSlider().isEnabled());

        editor->changeListenerCallback (&editor->getAboutBox());
        EXPECT_FALSE (editor->getAboutBox().isVisible());
        EXPECT_EQ (editor->getTooltipDelay(), 700);
        EXPECT_TRUE (editor->getGainSlider().isEnabled());
        EXPECT_EQ (editor->getGainSlider().getAlpha(), 1.0f);
        EXPECT_TRUE (editor->getLinPhaseButton().isEnabled());
        hostSets (hostProcessingMode, 5.0f);
        tick();
        EXPECT_FALSE (editor->getLinPhaseButton().isEnabled());
    }
}

bool haveDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

TEST_F (EditorMenus, ClosingTheEditorWhileAMenuIsOpenIsSafe)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display for the popup menus";

    editor->addToDesktop (0);
    editor->setVisible (true);
    for (auto* button : { &editor->getSettingsButton(), &editor->getMonitorButton() })
    {
        // The click returns with the menu open; dismissing it changes nothing.
        const float mode = plain (hostMode);
        editor->buttonClicked (button);
        EXPECT_GT (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
        EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
        test::dispatchPendingMessages (50);
        EXPECT_EQ (plain (hostMode), mode);
    }

    editor->buttonClicked (&editor->getSettingsButton());
    closeEditor();
    test::dispatchPendingMessages (100);
    juce::PopupMenu::dismissAllActiveMenus();
    test::dispatchPendingMessages (50);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

TEST_F (EditorMenus, LoadAndSaveOpenTheirDialogsWithoutWaiting)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display for the file dialogs";

    for (int item : { 1, 2 })
    {
        SCOPED_TRACE (item);
        const float gain = plain (hostVolGain);
        editor->settingsMenuChosen (item);
        test::dispatchPendingMessages (50);
        EXPECT_GT (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
        EXPECT_EQ (plain (hostVolGain), gain);
    }

    // The dialog belongs to the processor: closing the editor leaves it, destroying the
    // processor ends it without a choice.
    closeEditor();
    test::dispatchPendingMessages (50);
    plugin.reset();
    test::dispatchPendingMessages (100);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

} // namespace
} // namespace tessaline
