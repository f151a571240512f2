#include "JuceEditorTestSupport.h"

#include <cmath>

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

TEST_F (ProcessorHooks, PrepareSetsTheAnalyzerRateOnlyWhileTheAnalyzerIsOn)
{
    auto& graph = editor->getGraph();

    setAnalyzer ("0");
    const float widthBefore = graph.analyzerBinWidth;
    plugin->prepareToPlay (96000.0, 256);
    EXPECT_EQ (graph.analyzerBinWidth, widthBefore);

    setAnalyzer ("1");
    plugin->prepareToPlay (44100.0, 256);
    EXPECT_FLOAT_EQ (graph.analyzerBinWidth, 21.533203125f);
    EXPECT_NEAR (graph.analyzerRiseCoefficient, std::exp (1024.0 / (0.2 * 44100.0) * std::log (0.01)), 1e-5);
    EXPECT_NEAR (graph.analyzerFallCoefficient, 0.98936, 1e-5);
}

TEST_F (ProcessorHooks, ReleaseEmptiesTheMetersAndClearsTheAnalyzer)
{
    setAnalyzer ("1");
    editor->getLeftMeter().setLevel (1.0f);
    editor->getRightMeter().setLevel (0.5f);
    auto& graph = editor->getGraph();
    std::fill (graph.smoothedSpectrum.begin(), graph.smoothedSpectrum.end(), -20.0);
    plugin->peakLeft = 0.7f;

    plugin->releaseResources();
    EXPECT_EQ (editor->getLeftMeter().getLevel(), 0.0f);
    EXPECT_EQ (editor->getRightMeter().getLevel(), 0.0f);
    EXPECT_EQ (plugin->peakLeft.load(), 0.0f);
    for (double db : graph.smoothedSpectrum)
        ASSERT_EQ (db, -144.0);

    // With the analyzer off the spectrum is left alone.
    setAnalyzer ("0");
    std::fill (graph.smoothedSpectrum.begin(), graph.smoothedSpectrum.end(), -20.0);
    plugin->releaseResources();
    EXPECT_EQ (graph.smoothedSpectrum[10], -20.0);
}

TEST_F (ProcessorHooks, TheEnginesChangeMessageHandsTheWindowToTheEditor)
{
    setAnalyzer ("1");
    auto& graph = editor->getGraph();
    plugin->prepareToPlay (44100.0, 256);
    for (int n = 0; n < JucePlugin::analyzerSize; ++n)
        plugin->analyzerBuffer[n] = std::sin (2.0 * juce::MathConstants<double>::pi * 64.0 * n / 2048.0);
    plugin->analyzerDataReady = 1;

    plugin->changeListenerCallback (plugin->engine.get());
    EXPECT_EQ (plugin->analyzerDataReady.load(), 0);
    EXPECT_GT (graph.currentSpectrum[64], -20.0);
    EXPECT_LT (graph.currentSpectrum[300], -100.0);

    // Another source does nothing.
    plugin->analyzerDataReady = 1;
    juce::ChangeBroadcaster other;
    plugin->changeListenerCallback (&other);
    EXPECT_EQ (plugin->analyzerDataReady.load(), 1);
}

} // namespace
} // namespace tessaline
