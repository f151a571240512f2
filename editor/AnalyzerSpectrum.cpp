#include "editor/AnalyzerSpectrum.h"
#include "editor/Graph.h"
#include "processor/JucePlugin.h"
#include "settings/GlobalSettings.h"

#include <cmath>

namespace tessaline
{

bool analyzerSettingOn()
{
    const auto store = GlobalSettings::getInstance();
    return store != nullptr && store->getValue (SettingsKeys::analyzer, SettingsKeys::analyzerDefault) == "1";
}

void analyzeWindow (Graph& graph, double* window) noexcept
{
    constexpr int n = Graph::fftSize;
    constexpr int bins = Graph::halfSize;
    constexpr double floorPower = 3.98107e-15; // -144 dB

    // The window's factors are the display's table of the same formula: no cosine per sample.
    for (int i = 0; i < n; ++i)
        window[i] *= graph.hannWindow[(size_t) i];
    graph.fftSetup->forward (window, graph.fftOutput.data());
    dsp::powerSpectrum (graph.fftOutput.data(), window, bins);
    dsp::multiply (window, 2.0 * Graph::hannCorrection, bins);
    dsp::add (window, floorPower, bins);
    dsp::log10InPlace (window, bins);

    for (int k = 0; k < bins; ++k)
        graph.currentSpectrum[(size_t) k] = 10.0 * window[k];

    for (size_t k = 0; k < (size_t) Graph::numSpectrumBins; ++k)
    {
        double s = graph.currentSpectrum[k];
        // A window with non-finite samples would leave a NaN in the smoothed spectrum that
        // no later window could wash out; such a bin counts as the floor.
        if (! std::isfinite (s))
            s = graph.currentSpectrum[k] = Graph::analyzerFloorDb;

        const double d = graph.smoothedSpectrum[k];
        const double c = s > d ? graph.analyzerRiseCoefficient : graph.analyzerFallCoefficient;
        graph.smoothedSpectrum[k] = (d - s) * c + s;
    }
    graph.spectrumChanged();
}

void updateAnalyzerSpectrum (JucePlugin& processor, Graph& graph)
{
    if (processor.analyzerDataReady.load (std::memory_order_acquire) == 0)
        return;

    if (analyzerSettingOn() && processor.analyzerBuffer != nullptr)
        analyzeWindow (graph, processor.analyzerBuffer);

    processor.analyzerDataReady.store (0, std::memory_order_release);
}

} // namespace tessaline
