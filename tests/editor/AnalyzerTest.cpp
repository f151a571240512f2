#include "GraphTestSupport.h"
#include "editor/Analyzer.h"

#include <cmath>
#include <complex>
#include <limits>

namespace tessaline
{
namespace
{

constexpr double pi = 3.14159265358979323846;
constexpr int windowSize = 2048;

/** A sine of the given amplitude centred on an FFT bin. */
std::vector<double> sineOnBin (int bin, double amplitude)
{
    std::vector<double> x (windowSize);
    for (int n = 0; n < windowSize; ++n)
        x[(size_t) n] = amplitude * std::sin (2.0 * pi * bin * n / windowSize);
    return x;
}

/** The level of one bin as the analyzer defines it, from the direct DFT of the windowed samples:
    10 log10 (|X[k]|^2 * 2 sqrt (8/3) + 3.98107e-15), X scaled by 1/N, symmetric Hann window. */
double expectedLevel (const std::vector<double>& x, int k)
{
    std::complex<double> sum;
    for (int n = 0; n < windowSize; ++n)
    {
        const double w = 0.5 * (1.0 - std::cos (2.0 * pi * n / (windowSize - 1)));
        sum += w * x[(size_t) n] * std::polar (1.0, -2.0 * pi * k * n / windowSize);
    }
    const double power = std::norm (sum / (double) windowSize);
    return 10.0 * std::log10 (power * 2.0 * std::sqrt (8.0 / 3.0) + 3.98107e-15);
}

struct AnalyzerTest : test::GraphFixture
{
    AnalyzerTest() { analyzer.updateRate (44100.0); }

    /** Hands a window over as the engine does and lets the analyzer take it. */
    void handOver (const std::vector<double>& samples)
    {
        std::copy (samples.begin(), samples.end(), plugin.analyzerBuffer);
        plugin.analyzerDataReady.store (1);
        analyzer.takeWindow (plugin);
    }

    int analyzerY (double db) const { return (int) db * (graph->getHeight() - 4) / (-120) + 2; }

    test::ScopedAnalyzerSetting analyzerOn { true };
};

TEST_F (AnalyzerTest, SmoothingFactorsAndBinWidthFollowTheSampleRate)
{
    // Over one hop of 1024 samples a difference shrinks to 1 % in 0.2 s rising and 10 s falling.
    for (double fs : { 44100.0, 48000.0, 96000.0 })
    {
        analyzer.updateRate (fs);
        EXPECT_NEAR (analyzer.getRiseCoefficient(), std::pow (0.01, 1024.0 / (0.2 * fs)), 1e-6) << fs;
        EXPECT_NEAR (analyzer.getFallCoefficient(), std::pow (0.01, 1024.0 / (10.0 * fs)), 1e-6) << fs;
        EXPECT_EQ (analyzer.getBinWidth(), (float) (fs / 2048.0)) << fs;
    }

    analyzer.updateRate (44100.0);
    EXPECT_EQ (analyzer.getBinWidth(), 21.533203125f);
    EXPECT_NEAR (analyzer.getRiseCoefficient(), 0.586, 5e-4);
    EXPECT_NEAR (analyzer.getFallCoefficient(), 0.98936, 1e-5);

    for (double bad : { 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN() })
    {
        analyzer.updateRate (bad);
        EXPECT_EQ (analyzer.getRiseCoefficient(), 0.0);
        EXPECT_EQ (analyzer.getFallCoefficient(), 0.0);
        EXPECT_EQ (analyzer.getBinWidth(), 0.0f);
    }
}

TEST_F (AnalyzerTest, ASineOnABinPeaksThereAtItsLevel)
{
    for (int bin : { 50, 100, 700 })
    {
        resetAnalyzer();
        const auto x = sineOnBin (bin, 1.0);
        handOver (x);

        for (int k : { bin - 3, bin - 1, bin, bin + 1, bin + 5, 10, 1000 })
            EXPECT_NEAR (analyzer.getCurrentSpectrum()[(size_t) k], expectedLevel (x, k), 1e-6) << bin << " / " << k;

        // A full-scale sine lands at about -6.9 dB; the Hann window's neighbours lie 6 dB lower.
        EXPECT_NEAR (analyzer.getCurrentSpectrum()[(size_t) bin], -6.9, 0.01);
        EXPECT_NEAR (analyzer.getCurrentSpectrum()[(size_t) bin + 1], -6.9 - 6.02, 0.02);
        EXPECT_LT (analyzer.getCurrentSpectrum()[(size_t) bin + 5], -100.0);
        EXPECT_EQ (analyzer.getCurrentSpectrum()[1024], -144.0);
    }
}

TEST_F (AnalyzerTest, SpectrumRisesFastAndFallsSlowly)
{
    const double rise = analyzer.getRiseCoefficient(), fall = analyzer.getFallCoefficient();
    const auto tone = sineOnBin (100, 0.5);
    const double level = expectedLevel (tone, 100);
    const double silence = 10.0 * std::log10 (3.98107e-15);

    handOver (tone);
    double smoothed = (-144.0 - level) * rise + level;
    EXPECT_NEAR (analyzer.getSmoothedSpectrum()[100], smoothed, 1e-9);

    handOver (tone);
    smoothed = (smoothed - level) * rise + level;
    EXPECT_NEAR (analyzer.getSmoothedSpectrum()[100], smoothed, 1e-9);

    handOver (std::vector<double> (windowSize, 0.0));
    EXPECT_NEAR (analyzer.getCurrentSpectrum()[100], silence, 1e-9);
    smoothed = (smoothed - silence) * fall + silence;
    EXPECT_NEAR (analyzer.getSmoothedSpectrum()[100], smoothed, 1e-9);

    // Entry 1024 is never written by a window.
    EXPECT_EQ (analyzer.getSmoothedSpectrum()[1024], -144.0);

    resetAnalyzer();
    for (size_t k = 0; k < 1025; ++k)
    {
        ASSERT_EQ (analyzer.getCurrentSpectrum()[k], -144.0);
        ASSERT_EQ (analyzer.getSmoothedSpectrum()[k], -144.0);
    }
}

TEST_F (AnalyzerTest, WindowsAreTakenOnlyWhenReadyAndDiscardedWhileOff)
{
    const auto tone = sineOnBin (200, 1.0);

    // Not ready: nothing happens.
    std::copy (tone.begin(), tone.end(), plugin.analyzerBuffer);
    plugin.analyzerDataReady.store (0);
    analyzer.takeWindow (plugin);
    EXPECT_EQ (analyzer.getCurrentSpectrum()[200], -144.0);
    EXPECT_EQ (plugin.analyzerBuffer[5], tone[5]);

    {
        test::ScopedAnalyzerSetting off (false);
        handOver (tone);
        EXPECT_EQ (plugin.analyzerDataReady.load(), 0);
        EXPECT_EQ (analyzer.getCurrentSpectrum()[200], -144.0);
    }

    handOver (tone);
    EXPECT_EQ (plugin.analyzerDataReady.load(), 0);
    EXPECT_NEAR (analyzer.getCurrentSpectrum()[200], -6.9, 0.01);
}

TEST_F (AnalyzerTest, NonFiniteSamplesCountAsTheFloor)
{
    auto x = sineOnBin (100, 1.0);
    x[1000] = std::numeric_limits<double>::quiet_NaN();
    handOver (x);
    for (size_t k = 0; k < 1025; ++k)
    {
        ASSERT_EQ (analyzer.getCurrentSpectrum()[k], -144.0) << k;
        ASSERT_EQ (analyzer.getSmoothedSpectrum()[k], -144.0) << k;
    }

    // The next good window rises as from silence.
    handOver (sineOnBin (100, 1.0));
    EXPECT_GT (analyzer.getSmoothedSpectrum()[100], -144.0);
}

TEST_F (AnalyzerTest, TheDisplayRebuildsItsAreaWhenTheAnalyzerChanges)
{
    // A window, a restart and a new rate each give the analyzer a new version; a window that
    // is not ready does not.
    auto version = analyzer.getVersion();
    plugin.analyzerDataReady.store (0);
    analyzer.takeWindow (plugin);
    EXPECT_EQ (analyzer.getVersion(), version);

    handOver (sineOnBin (100, 1.0));
    EXPECT_NE (analyzer.getVersion(), version);
    graph->refreshAnalyzer();
    const auto withTone = test::pathPoints (graph->getAnalyzerPath());

    // The same bins at 48 kHz lie at other frequencies: the area moves right.
    version = analyzer.getVersion();
    analyzer.updateRate (48000.0);
    EXPECT_NE (analyzer.getVersion(), version);
    graph->refreshAnalyzer();
    const auto at48k = test::pathPoints (graph->getAnalyzerPath());
    EXPECT_NE (at48k, withTone);

    // Nothing changed: the area stays as it is.
    graph->refreshAnalyzer();
    EXPECT_EQ (test::pathPoints (graph->getAnalyzerPath()), at48k);

    version = analyzer.getVersion();
    analyzer.reset();
    EXPECT_NE (analyzer.getVersion(), version);
    graph->refreshAnalyzer();
    for (const auto& p : test::pathPoints (graph->getAnalyzerPath()))
        if (p.y != (float) (height + 3))
            ASSERT_EQ (p.y, (float) analyzerY (-144.0));
}

TEST_F (AnalyzerTest, PathStartsAtThirtyAndEndsOnTheFloorAboveNyquist)
{
    handOver (sineOnBin (100, 1.0));
    graph->updateAnalyzerPath();

    const auto points = test::pathPoints (graph->getAnalyzerPath());
    const float bottom = (float) (height + 3);
    ASSERT_GE (points.size(), 6u);

    EXPECT_EQ (points[0], juce::Point<float> (0.0f, bottom));
    EXPECT_EQ (points[1].x, 30.0f);

    // The first columns at or above 21.5 Hz (bin 1) and 43.1 Hz (bin 2) give the next two
    // points; the curve runs to their midpoint.
    auto firstColumnFrom = [this] (double hz)
    {
        int column = 0;
        while (graph->columnFrequency (column) < hz)
            ++column;
        return 32 + column;
    };
    EXPECT_EQ (points[2].x, (float) ((firstColumnFrom (21.533203125) + firstColumnFrom (2 * 21.533203125)) / 2));

    // Area closed along the bottom; the last curve point is the last column, on Y(-144).
    const auto n = points.size();
    EXPECT_EQ (points[n - 1], juce::Point<float> (27.0f, bottom));
    EXPECT_EQ (points[n - 2], juce::Point<float> ((float) (width + 5), bottom));
    EXPECT_EQ (points[n - 3], juce::Point<float> ((float) (width - 1), (float) analyzerY (-144.0)));

    // Everything is below the 0 dB line at y = 2 and the tone raises the area near its bin.
    const float toneY = (float) analyzerY (analyzer.getSmoothedSpectrum()[100]);
    float highest = bottom;
    for (const auto& p : points)
        highest = juce::jmin (highest, p.y);
    EXPECT_GE (highest, 2.0f);
    EXPECT_NEAR (highest, toneY, 3.0f);
}

TEST_F (AnalyzerTest, SilenceLiesBelowTheBottomAndNarrowDisplaysAddNoPoints)
{
    resetAnalyzer();
    const float floorY = (float) ((height - 4) * 144 / 120 + 2);
    ASSERT_GT (floorY, (float) height);
    for (const auto& p : test::pathPoints (graph->getAnalyzerPath()))
        if (p.y != (float) (height + 3))
            EXPECT_EQ (p.y, floorY);

    graph->setSize (30, 100);
    EXPECT_EQ (test::pathPoints (graph->getAnalyzerPath()),
               (std::vector<juce::Point<float>> { { 0.0f, 103.0f }, { 35.0f, 103.0f }, { 27.0f, 103.0f } }));

    // Without a bin width no point is added either.
    graph->setSize (width, height);
    analyzer.updateRate (0.0);
    graph->updateAnalyzerPath();
    EXPECT_EQ (test::pathPoints (graph->getAnalyzerPath()).size(), 3u);
}

TEST_F (AnalyzerTest, ThePathKeepsItsShapeWhileTheAnalyzerIsOff)
{
    handOver (sineOnBin (100, 1.0));
    graph->updateAnalyzerPath();
    const auto shape = test::pathPoints (graph->getAnalyzerPath());

    test::ScopedAnalyzerSetting off (false);
    resetAnalyzer();
    EXPECT_EQ (test::pathPoints (graph->getAnalyzerPath()), shape);
}

} // namespace
} // namespace tessaline
