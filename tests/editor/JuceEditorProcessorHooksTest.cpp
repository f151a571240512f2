#include "JuceEditorTestSupport.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace tessaline
{
namespace
{

/** A processor whose editor the processor itself made, as the host asks for it. */
class ProcessorHooks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        editor = dynamic_cast<JuceEditor*> (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
    }

    void TearDown() override
    {
        plugin->editorBeingDeleted (editor);
        delete editor;
        plugin.reset();
    }

    static void setAnalyzer (const char* value)
    {
        if (auto store = GlobalSettings::getInstance())
            store->setValue (SettingsKeys::analyzer, value);
    }

    test::ScopedTemporaryHome home;
    std::unique_ptr<JucePlugin> plugin = std::make_unique<JucePlugin>();
    JuceEditor* editor = nullptr;
};

TEST_F (ProcessorHooks, PrepareSetsTheAnalyzerFactorsInSinglePrecision)
{
    // e^(-4.6051702 * 1024 / (0.2 fs)) and e^(-4.6051702 * 1024 / (10 fs)) in single precision,
    // in that order, widened to double: 0.6118806 rising at 48 kHz (the order
    // (1024 / (0.2 fs)) * -4.6051702 gives 0.61188054). The bin width is fs / 2048.
    setAnalyzer ("1");
    auto& analyzer = editor->getAnalyzer();

    plugin->prepareToPlay (48000.0, 256);
    EXPECT_EQ (analyzer.getRiseCoefficient(), (double) 0.6118806f);
    EXPECT_NEAR (analyzer.getFallCoefficient(), std::pow (0.01, 1024.0 / (10.0 * 48000.0)), 1e-7);
    EXPECT_EQ (analyzer.getBinWidth(), 23.4375f);

    plugin->prepareToPlay (44100.0, 256);
    EXPECT_EQ (analyzer.getBinWidth(), 21.533203125f);
    EXPECT_NEAR (analyzer.getRiseCoefficient(), 0.586, 5e-4);
    EXPECT_NEAR (analyzer.getFallCoefficient(), 0.98936, 1e-5);
}

TEST_F (ProcessorHooks, ReleaseEmptiesTheMetersAndClearsTheAnalyzer)
{
    setAnalyzer ("1");
    editor->getLeftMeter().setLevel (1.0f);
    editor->getRightMeter().setLevel (0.5f);
    auto& analyzer = editor->getAnalyzer();
    analyzer.updateRate (44100.0);
    auto handOverNoise = [&]
    {
        juce::Random random (7);
        std::vector<double> window (JucePlugin::analyzerSize);
        for (auto& x : window)
            x = 2.0 * random.nextDouble() - 1.0;
        analyzer.analyzeWindow (window.data());
        ASSERT_GT (analyzer.getSmoothedSpectrum()[10], -144.0);
    };
    handOverNoise();
    plugin->peakLeft = 0.7f;

    plugin->releaseResources();
    EXPECT_EQ (editor->getLeftMeter().getLevel(), 0.0f);
    EXPECT_EQ (editor->getRightMeter().getLevel(), 0.0f);
    EXPECT_EQ (plugin->peakLeft.load(), 0.0f);
    for (double db : analyzer.getSmoothedSpectrum())
        ASSERT_EQ (db, -144.0);

    // With the analyzer off the spectrum is left alone.
    setAnalyzer ("0");
    handOverNoise();
    const double before = analyzer.getSmoothedSpectrum()[10];
    plugin->releaseResources();
    EXPECT_EQ (analyzer.getSmoothedSpectrum()[10], before);
}

TEST_F (ProcessorHooks, AHandedOverWindowGoesToTheEditor)
{
    setAnalyzer ("1");
    const auto& analyzer = editor->getAnalyzer();
    plugin->prepareToPlay (44100.0, 256);
    for (int n = 0; n < JucePlugin::analyzerSize; ++n)
        plugin->analyzerBuffer[n] = std::sin (2.0 * juce::MathConstants<double>::pi * 64.0 * n / 2048.0);
    plugin->analyzerDataReady = 1;

    plugin->analyzerWindowReady();
    EXPECT_EQ (plugin->analyzerDataReady.load(), 0);
    EXPECT_GT (analyzer.getCurrentSpectrum()[64], -20.0);
    EXPECT_LT (analyzer.getCurrentSpectrum()[300], -100.0);
}

//==============================================================================
/** A processor and an editor opened at a chosen moment, with a 1 kHz tone to play. */
class AnalyzerFollowsTheRate : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (editor != nullptr)
        {
            plugin->editorBeingDeleted (editor.get());
            editor.reset();
        }
        plugin.reset();
    }

    /** Opens the editor as the host does, so the processor knows it. */
    void openEditor()
    {
        editor.reset (dynamic_cast<JuceEditor*> (plugin->createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);
    }

    /** Plays a sine through the processor at its current rate, handing every analyzer window
        to the editor as the engine's change message does. */
    void playTone (double frequencyHz, double seconds)
    {
        constexpr int blockSize = 512;
        const double rate = plugin->getSampleRate();
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        double phase = 0.0;

        for (int done = 0; done < (int) (seconds * rate); done += blockSize)
        {
            for (int n = 0; n < blockSize; ++n)
            {
                const auto sample = (float) (0.5 * std::sin (phase));
                phase += juce::MathConstants<double>::twoPi * frequencyHz / rate;
                buffer.setSample (0, n, sample);
                buffer.setSample (1, n, sample);
            }
            plugin->processBlock (buffer, midi);
            if (plugin->analyzerDataReady.load() != 0)
                plugin->analyzerWindowReady();
        }
        editor->timerCallback (0);
    }

    /** The frequency of the smoothed spectrum's highest bin. */
    double spectrumPeakHz() const
    {
        const auto& analyzer = editor->getAnalyzer();
        const auto& spectrum = analyzer.getSmoothedSpectrum();
        const auto peak = std::max_element (spectrum.begin() + 1, spectrum.begin() + Analyzer::halfSize);
        return (double) (peak - spectrum.begin()) * analyzer.getBinWidth();
    }

    /** The frequency of the pixel column where the drawn spectrum reaches highest: the
        highest of the points its curve passes through or bends toward. */
    double drawnPeakHz() const
    {
        const auto& graph = editor->getGraph();
        float highestY = std::numeric_limits<float>::max();
        int column = -1;
        auto consider = [&] (float x, float y)
        {
            if (x >= (float) Graph::leftMargin && x < (float) graph.getWidth() && y < highestY)
            {
                highestY = y;
                column = (int) x - Graph::leftMargin;
            }
        };

        for (juce::Path::Iterator it (graph.getAnalyzerPath()); it.next();)
        {
            consider (it.x1, it.y1);
            if (it.elementType == juce::Path::Iterator::quadraticTo)
                consider (it.x2, it.y2);
        }
        return column < 0 ? 0.0 : graph.columnFrequency (column);
    }

    static void setAnalyzer (bool on)
    {
        if (auto store = GlobalSettings::getInstance())
            store->setValue (SettingsKeys::analyzer, on ? "1" : "0");
    }

    test::ScopedTemporaryHome home;
    std::unique_ptr<JucePlugin> plugin = std::make_unique<JucePlugin>();
    std::unique_ptr<JuceEditor> editor;
};

TEST_F (AnalyzerFollowsTheRate, AToneIsShownAtItsFrequencyAfterTheRateChanges)
{
    struct Case
    {
        const char* what;
        double rateBeforeEditor;   ///< 0: the editor opens before the first prepare
        bool analyzerOnAtPrepare;
        bool prepareOffTheMessageThread;
    };
    const Case cases[] = {
        { "44.1 -> 96 kHz with the analyzer off, then on", 44100.0, false, false },
        { "editor before prepare, analyzer switched on later", 0.0, false, false },
        { "editor before prepare, analyzer on", 0.0, true, false },
        { "editor before prepare, prepared on another thread", 0.0, true, true },
        { "44.1 -> 96 kHz prepared on another thread", 44100.0, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TearDown();
        plugin = std::make_unique<JucePlugin>();
        setAnalyzer (true);
        if (c.rateBeforeEditor > 0.0)
            plugin->prepareToPlay (c.rateBeforeEditor, 512);
        openEditor();

        setAnalyzer (c.analyzerOnAtPrepare);
        if (c.prepareOffTheMessageThread)
            std::thread ([this] { plugin->prepareToPlay (96000.0, 512); }).join();
        else
            plugin->prepareToPlay (96000.0, 512);
        if (! c.analyzerOnAtPrepare)
            editor->settingsMenuChosen (3);
        ASSERT_TRUE (GlobalSettings::analyzerEnabled());

        playTone (1000.0, 0.5);

        // Bins lie 46.9 Hz apart at 96 kHz; the drawn point of a bin sits at the first column
        // at or above the bin's frequency.
        const double binWidth = 96000.0 / 2048.0;
        EXPECT_EQ (editor->getAnalyzer().getBinWidth(), (float) binWidth);
        EXPECT_NEAR (spectrumPeakHz(), 1000.0, binWidth);
        EXPECT_NEAR (drawnPeakHz(), 1000.0, 1.5 * binWidth);
    }
}

} // namespace
} // namespace tessaline
