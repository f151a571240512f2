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
    // Up, down by the decay, a clip that lights both lamps and fills both bars, then the same
    // again (nothing moves: the bars are full, the lamps lit).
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
        { "monitor", hostMonitorMode, 3.0f, true, &e.getMonitorButton() },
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

INSTANTIATE_TEST_SUITE_P (AnalyzerOffAndOn, EditorRepaintsWithAnalyzer, ::testing::Bool(),
                          [] (const auto& info) { return info.param ? "analyzerOn" : "analyzerOff"; });

TEST_F (EditorRepaints, ANewWindowRepaintsOnlyAroundWhereTheSpectrumMoved)
{
    open (true);
    ASSERT_TRUE (settle());

    // The same noise again and again: the spectrum rises to it and stands, about -50 dB a bin.
    std::vector<double> noise (JucePlugin::analyzerSize);
    juce::Random random (11);
    for (auto& x : noise)
        x = 0.1 * (2.0 * random.nextDouble() - 1.0);
    int ticks = 0;
    for (int quiet = 0; quiet < 3; ++ticks)
    {
        ASSERT_LT (ticks, 1000) << "the spectrum never stood";
        tickWithWindow (noise);
        quiet = recorder->paintAreasAskedFor().isEmpty() ? quiet + 1 : 0;
    }

    // A tone on bin 100 (about -27 dB) lifts that bin and its neighbours well above the noise;
    // its side lobes fall beneath the noise within a few bins.
    const auto& graph = editor->getGraph();
    const auto& spectrum = editor->getAnalyzer().getSmoothedSpectrum();
    const auto was = spectrum;
    auto withTone = noise;
    for (size_t n = 0; n < withTone.size(); ++n)
        withTone[n] += 0.1 * std::sin (2.0 * juce::MathConstants<double>::pi * 100.0 * (double) n / 2048.0);
    tickWithWindow (withTone);
    const auto areas = recorder->paintAreasAskedFor();
    ASSERT_FALSE (areas.isEmpty());
    EXPECT_TRUE (display().contains (areas.getBounds())) << areas.getBounds().toString();

    // The first pixel column that shows the tone's bin or the next: from that bin's old level to
    // its new one. Not whole rows: pieces of strips, all together a small part of the display
    // (where the noise's slow fall crosses a row elsewhere, there too).
    int column = 0;
    while (column < graph.getNumColumns() && (int) (graph.columnFrequency (column) / editor->getAnalyzer().getBinWidth()) < 100)
        ++column;
    const auto bin = (size_t) (graph.columnFrequency (column) / editor->getAnalyzer().getBinWidth());
    ASSERT_LE (bin, 102u);
    auto rowOf = [&] (double db) { return display().getY() + (int) db * (graph.getHeight() - 4) / (-120) + 2; };
    EXPECT_GT (spectrum[bin], was[bin] + 6.0);
    const juce::Rectangle<int> moved (display().getX() + Graph::leftMargin + column, rowOf (spectrum[bin]), 1,
                                      rowOf (was[bin]) - rowOf (spectrum[bin]));
    EXPECT_TRUE (areas.containsRectangle (moved)) << moved.toString();
    int pixels = 0;
    for (const auto& area : areas)
    {
        EXPECT_LE (area.getWidth(), AnalyzerLayer::stripColumns) << area.toString();
        pixels += area.getWidth() * area.getHeight();
    }
    EXPECT_LT (pixels, display().getWidth() * display().getHeight() / 20);
    EXPECT_TRUE (test::picturesMatch (recorder->getScreen(), test::render (*editor), 0));
}

TEST_F (EditorRepaints, TheSpectrumsFallStopsAskingOnceItIsOutOfSight)
{
    open (true);
    ASSERT_TRUE (settle());

    // Silence: every bin falls toward the floor, 1 % of the distance per window at 48 kHz. Near
    // the bottom edge a point crosses a row only every few windows: the fall has ended when ten
    // windows in a row ask for nothing.
    const std::vector<double> silence (JucePlugin::analyzerSize, 0.0);
    int falling = 0;
    for (int quiet = 0; quiet < 10; ++falling)
    {
        ASSERT_LT (falling, 1000) << "the fall never ended";
        tickWithWindow (silence);
        const auto areas = recorder->paintAreasAskedFor();
        EXPECT_TRUE (areas.isEmpty() || display().contains (areas.getBounds()));
        quiet = areas.isEmpty() ? quiet + 1 : 0;
    }
    EXPECT_GT (falling, 20);

    for (int i = 0; i < 30; ++i)
    {
        tickWithWindow (silence);
        ASSERT_TRUE (recorder->takeAreas().isEmpty()) << i;
    }
}

TEST_F (EditorRepaints, TheWindowShowsTheWholePictureAfterEveryStep)
{
    open (true);
    auto& graph = editor->getGraph();
    const auto now = juce::Time::getCurrentTime();
    auto mouse = [&] (juce::Point<float> at, juce::Point<float> pressedAt)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys::leftButtonModifier,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &graph, &graph, now, pressedAt, now, 1, true);
    };

    // Windows of every kind: noise, tones, silence, each moving the spectrum somewhere else.
    juce::Random random (7);
    for (int step = 0; step < 60; ++step)
    {
        std::vector<double> window (JucePlugin::analyzerSize);
        const int kind = step % 4;
        for (size_t n = 0; n < window.size(); ++n)
            window[n] = kind == 3 ? 0.0
                      : kind == 2 ? 0.4 * std::sin (0.013 * (double) (n * (size_t) (step + 1)))
                                  : 0.3 * (2.0 * random.nextDouble() - 1.0) * (kind == 0 ? 1.0 : 0.01);
        handOverPeaks (step % 5 == 0 ? -1.0f : 0.01f * (float) (step % 13), step % 7 == 0 ? 1.2f : 0.2f);
        tickWithWindow (window);
        ASSERT_TRUE (screenIsTheWholePicture()) << "window " << step;
    }

    // Many windows while the window paints nothing (hidden), then one paint of all it was asked.
    for (int step = 0; step < 40; ++step)
        tickWithWindow (toneWindow (30 + step, 0.05 * (step % 5)));
    ASSERT_TRUE (screenIsTheWholePicture()) << "after a pause";

    // A band dragged across the display while windows arrive: it follows the mouse on every
    // tick. Then the mouse leaves.
    const juce::Point<float> handle ((float) graph.getHandleX (2), (float) graph.getHandleY (2));
    graph.mouseEnter (mouse (handle, handle));
    ASSERT_TRUE (screenIsTheWholePicture()) << "mouse entered";
    graph.mouseDown (mouse (handle, handle));
    for (int step = 1; step <= 12; ++step)
    {
        const auto to = handle + juce::Point<float> (11.0f * (float) step, -3.0f * (float) step);
        graph.mouseDrag (mouse (to, handle));
        ASSERT_TRUE (test::deliverPostedMessages());
        tickWithWindow (toneWindow (20 + 7 * step, 0.2));
        EXPECT_NEAR (graph.getHandleX (2), to.x, 1.0f) << "drag step " << step;
        EXPECT_NEAR (graph.getHandleY (2), to.y, 1.0f) << "drag step " << step;
        ASSERT_TRUE (screenIsTheWholePicture()) << "drag step " << step;
    }
    graph.mouseExit (mouse (handle, handle));
    ASSERT_TRUE (screenIsTheWholePicture()) << "mouse left";

    // The zoom, the monitor mode, then the analyzer switched off and on again from the menu.
    hostSets (hostResol, 4.0f);
    tickWithWindow (toneWindow (90, 0.3));
    ASSERT_TRUE (screenIsTheWholePicture()) << "zoom";
    hostSets (hostMonitorMode, (float) monitorMid);
    tick();
    ASSERT_TRUE (screenIsTheWholePicture()) << "monitor";
    editor->settingsMenuChosen (3);
    tick();
    ASSERT_TRUE (screenIsTheWholePicture()) << "analyzer off";
    editor->settingsMenuChosen (3);
    tickWithWindow (toneWindow (90, 0.3));
    ASSERT_TRUE (screenIsTheWholePicture()) << "analyzer on";
}

} // namespace
} // namespace tessaline
