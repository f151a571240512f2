#include "JuceEditorTestSupport.h"
#include "editor/HoverTooltips.h"

namespace tessaline
{
namespace
{

/** The editor with its refresh timer running, driven by hand: the ticks that the test runs
    report to the pacing as the timer's would. */
struct EditorRest : test::EditorTest, ::testing::WithParamInterface<bool>
{
    void SetUp() override
    {
        setting (SettingsKeys::analyzer, GetParam() ? "1" : "0");
        plugin->prepareToPlay (48000.0, 512);
        openEditor();
    }

    /** Ticks without audio until the timer rests; false if it has not after the limit. */
    bool tickUntilResting (int limit = 400)
    {
        for (int ticks = 0; ticks < limit; ++ticks)
        {
            tick();
            if (editor->isRefreshResting())
                return true;
        }
        return false;
    }

    bool timerRuns() const { return editor->isTimerRunning (0) && ! editor->isRefreshResting(); }

    void handOverWindow()
    {
        std::fill (plugin->analyzerBuffer, plugin->analyzerBuffer + JucePlugin::analyzerSize, 0.25);
        plugin->analyzerDataReady = 1;
        editor->updateAnalyzerSpectrum();
    }
};

TEST_P (EditorRest, TheTimerRestsOnceNothingMovesAndTheNextNewsStartsIt)
{
    plugin->peakLeft = 0.8f;
    plugin->peakRight = 0.5f;
    tick(); // the bars rise, then fall without data
    ASSERT_TRUE (timerRuns());
    ASSERT_TRUE (tickUntilResting());
    EXPECT_FALSE (editor->isTimerRunning (0));
    EXPECT_TRUE (editor->getLeftMeter().isEmpty());

    struct News
    {
        const char* what;
        std::function<void()> arrive;
    };
    const News news[] = {
        { "a peak", [this] { plugin->peakLeft = 0.01f; tick(); } },
        { "a parameter", [this] { hostSets (hostFirstGain + 2, 4.5f); tick(); } },
        { "an analyzer window", [this] { handOverWindow(); } },
    };
    for (const auto& n : news)
    {
        SCOPED_TRACE (n.what);
        n.arrive();
        EXPECT_TRUE (timerRuns());
        EXPECT_EQ (editor->getTimerInterval (0), 33);
        ASSERT_TRUE (tickUntilResting());
    }
}

TEST_P (EditorRest, WhilePeaksArriveTheTimerNeverRests)
{
    for (int t = 0; t < 3 * RefreshPacing::quietTicksToRest; ++t)
    {
        plugin->peakLeft = plugin->peakRight = t % 2 == 0 ? 0.001f : 0.0f; // below the meter's scale
        tick();
        ASSERT_TRUE (timerRuns()) << t;
    }
}

TEST_P (EditorRest, ATimerStoppedByItsOwnerStaysStopped)
{
    editor->stopTimer (0);
    for (int t = 0; t < 2 * RefreshPacing::quietTicksToRest; ++t)
        tick();
    handOverWindow();
    plugin->peakLeft = 0.5f;
    tick();
    EXPECT_FALSE (editor->isTimerRunning (0));
}

INSTANTIATE_TEST_SUITE_P (AnalyzerOffAndOn, EditorRest, ::testing::Bool(),
                          [] (const auto& info) { return info.param ? "analyzerOn" : "analyzerOff"; });

TEST (HoverTooltips, TheWindowIsThereOnlyWhileTheMouseIsOverTheEditor)
{
    juce::Component editor, child;
    editor.setBounds (0, 0, 200, 100);
    child.setBounds (10, 10, 50, 20);
    editor.addAndMakeVisible (child);
    HoverTooltips tooltips (editor, 700);
    EXPECT_EQ (tooltips.getWindow(), nullptr);

    // The mouse enters a child (the framework tells the editor's nested listeners): the window
    // is made, with the delay asked for.
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent enter (juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f }, {},
                                  juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                  &child, &child, now, { 5.0f, 5.0f }, now, 0, false);
    tooltips.mouseEnter (enter);
    ASSERT_NE (tooltips.getWindow(), nullptr);
    tooltips.setDelay (900);
    EXPECT_EQ (tooltips.getDelay(), 900);

    // No mouse is over the editor here: the next look drops the window.
    tooltips.dropIfResting();
    EXPECT_EQ (tooltips.getWindow(), nullptr);
}

} // namespace
} // namespace tessaline
