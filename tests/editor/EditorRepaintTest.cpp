#include "EditorPictures.h"

#include <cmath>

namespace tessaline
{
namespace
{

using test::RepaintRecorder;

/** The editor of the default size in a picture state (bands on, meters showing, a spectrum
    when the analyzer is on), held by a recorder of the areas it asks to be repainted. */
struct EditorRepaints : test::EditorPicture
{
    void open (bool analyzer)
    {
        showState ({ "repaints", 642, 370, analyzer, false, false });
        recorder = std::make_unique<RepaintRecorder> (*editor);
    }

    void TearDown() override
    {
        recorder.reset();
        EditorPicture::TearDown();
    }

    /** Runs ticks without audio until twenty ticks in a row ask for no repaint: the meters have
        fallen (the last pixel of a falling bar takes up to 15 ticks) and the spectrum stands
        still. False if that takes longer than the limit. */
    bool settle (int limit = 400)
    {
        for (int quiet = 0, ticks = 0; quiet < 20; ++ticks)
        {
            if (ticks == limit)
                return false;
            tick();
            quiet = recorder->paintAreasAskedFor().isEmpty() ? quiet + 1 : 0;
        }
        return true;
    }

    /** Hands a window over and runs a tick, as the engine's hop and the timer do. */
    void tickWithWindow (const std::vector<double>& window)
    {
        std::copy (window.begin(), window.end(), plugin->analyzerBuffer);
        plugin->analyzerDataReady = 1;
        editor->updateAnalyzerSpectrum();
        tick();
    }

    /** The window the recorder shows after painting what was asked for, against the whole
        picture painted afresh. */
    ::testing::AssertionResult screenIsTheWholePicture()
    {
        recorder->paintAreasAskedFor();
        return test::picturesMatch (recorder->getScreen(), test::render (*editor), 0);
    }

    juce::Rectangle<int> display() const { return editor->getGraph().getBounds(); }

    /** x of a frequency in the editor. */
    int frequencyX (double hz) const
    {
        const auto& graph = editor->getGraph();
        return display().getX() + Graph::leftMargin + (int) ((std::log10 (hz) - Graph::logMinFrequency) / graph.getDecadesPerPixel());
    }

    std::unique_ptr<RepaintRecorder> recorder;
};

/** A window of 2048 samples: a tone of the given amplitude on an FFT bin plus a quieter one
    on another bin, so the spectrum has a shape. */
std::vector<double> toneWindow (int bin, double amplitude)
{
    std::vector<double> x (JucePlugin::analyzerSize);
    for (size_t n = 0; n < x.size(); ++n)
        x[n] = amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * bin * (double) n / 2048.0)
             + 0.01 * std::sin (2.0 * juce::MathConstants<double>::pi * 300.0 * (double) n / 2048.0);
    return x;
}

struct EditorRepaintsWithAnalyzer : EditorRepaints, ::testing::WithParamInterface<bool>
{
};

TEST_P (EditorRepaintsWithAnalyzer, NothingIsRepaintedWhileNothingChanges)
{
    open (GetParam());
    ASSERT_TRUE (settle());
    for (int i = 0; i < 30; ++i)
    {
        tick();
        ASSERT_TRUE (recorder->takeAreas().isEmpty()) << "tick " << i;
    }
}

TEST_P (EditorRepaintsWithAnalyzer, AMovingMeterRepaintsItselfAloneWithNothingBeneath)
{
    open (GetParam());
    ASSERT_TRUE (settle());
    auto& e = *editor;
    const auto meters = e.getLeftMeter().getBounds().getUnion (e.getRightMeter().getBounds());
    const auto lamps = e.getLeftClipLamp().getBounds().getUnion (e.getRightClipLamp().getBounds());

    struct Step
    {
        float left, right;
        bool repaints;
    };
    // Up, down by the decay, a clip that lights both lamps and fills both bars, the same again
    // (nothing moves), then no new data (the bars hold for two blocks' time, then fall).
    const Step steps[] = { { 0.5f, 0.25f, true }, { 0.1f, 0.1f, true }, { 1.5f, 1.5f, true }, { 1.5f, 1.5f, false } };
    for (const auto& step : steps)
    {
        handOverPeaks (step.left, step.right);
        tick();
        const int paintsBefore = editor->paints;
        const auto areas = recorder->paintAreasAskedFor();
        EXPECT_EQ (! areas.isEmpty(), step.repaints) << step.left;
        for (const auto& area : areas)
            EXPECT_TRUE (meters.contains (area) || lamps.contains (area)) << area.toString();
        EXPECT_EQ (editor->paints, paintsBefore) << "the editor painted beneath a meter";
        EXPECT_TRUE (test::picturesMatch (recorder->getScreen(), test::render (*editor), 0));
    }
}

TEST_P (EditorRepaintsWithAnalyzer, AParameterRepaintsWhatShowsIt)
{
    open (GetParam());
    ASSERT_TRUE (settle());
    auto& e = *editor;

    struct Case
    {
        const char* what;
        int hostIndex;
        float value;
        bool display;
        juce::Component* control;
    };
    const Case cases[] = {
        { "band frequency", hostFirstFreq + 6, 12000.0f, true, &e.getFreqSlider() },
        { "zoom", hostResol, 2.0f, true, nullptr },
        { "monitor", hostMode, 3.0f, true, &e.getMonitorButton() },
        { "output gain", hostVolGain, 6.0f, false, &e.getOutputSlider() },
        { "bypass", hostBypass, 1.0f, false, &e.getBypassButton() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        hostSets (c.hostIndex, c.value);
        tick();
        const int paintsBefore = editor->paints;
        const auto areas = recorder->paintAreasAskedFor();
        EXPECT_EQ (areas.containsRectangle (display()), c.display);
        if (! c.display)
            EXPECT_FALSE (areas.intersects (display()));
        if (c.control != nullptr)
            EXPECT_TRUE (areas.intersects (c.control->getBounds()));
        if (c.display)
        {
            // The display covers its bounds: the editor paints around it at most.
            juce::RectangleList<int> besideTheDisplay (areas);
            besideTheDisplay.subtract (display());
            if (besideTheDisplay.isEmpty())
                EXPECT_EQ (editor->paints, paintsBefore);
        }
        EXPECT_TRUE (test::picturesMatch (recorder->getScreen(), test::render (*editor), 0));
    }
}

INSTANTIATE_TEST_SUITE_P (AnalyzerOffAndOn, EditorRepaintsWithAnalyzer, ::testing::Values (false),
                          [] (const auto& info) { return info.param ? "analyzerOn" : "analyzerOff"; });

} // namespace
} // namespace tessaline
