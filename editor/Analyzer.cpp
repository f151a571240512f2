#include "editor/Analyzer.h"
#include "processor/JucePlugin.h"
#include "settings/GlobalSettings.h"

#include <algorithm>
#include <cmath>

namespace tessaline
{

bool analyzerSettingOn()
{
    // The store publishes the key whenever it changes: no lock and no text on every refresh
    // and every paint.
    return GlobalSettings::analyzerEnabled();
}

Analyzer::Analyzer (double rate)
{
    fftOutput.assign ((size_t) (2 * numBins), 0.0);
    fft = std::make_unique<dsp::RealFft> (fftOrder);
    currentSpectrum.assign ((size_t) numBins, (double) floorDb);
    smoothedSpectrum.assign ((size_t) numBins, (double) floorDb);
    hannWindow.assign ((size_t) fftSize, 1.0);
    dsp::applySymmetricHann (hannWindow.data(), fftSize);
    updateRate (rate);
}

Analyzer::~Analyzer() = default;

void Analyzer::updateRate (double rate)
{
    setRate (rate, false);
}

void Analyzer::followSampleRate (double rate)
{
    setRate (rate, true);
}

void Analyzer::setRate (double rate, bool processorOrder)
{
    sampleRate = rate;
    ++version; // the bins lie at other frequencies
    const float fs = rate > 0.0 && std::isfinite (rate) ? (float) rate : 0.0f;
    if (fs <= 0.0f)
    {
        riseCoefficient = fallCoefficient = 0.0;
        binWidth = 0.0f;
        return;
    }

    // Over one hop of 1024 samples a difference shrinks to 1 % in 0.2 s rising, 10 s falling.
    // The two orders of the same single-precision terms differ in the last bit.
    constexpr float lnHundredth = -4.605170249938965f;
    auto factor = [fs, processorOrder] (float seconds)
    {
        return (double) (processorOrder ? std::exp (lnHundredth * 1024.0f / (seconds * fs))
                                        : std::exp ((1024.0f / (seconds * fs)) * lnHundredth));
    };
    riseCoefficient = factor (0.2f);
    fallCoefficient = factor (10.0f);
    binWidth = fs * 0.00048828125f;
}

void Analyzer::analyzeWindow (double* window) noexcept
{
    constexpr double floorPower = 3.98107e-15; // -144 dB

    // The window's factors are a table of the same formula: no cosine per sample.
    for (int i = 0; i < fftSize; ++i)
        window[i] *= hannWindow[(size_t) i];
    fft->forward (window, fftOutput.data());
    dsp::powerSpectrum (fftOutput.data(), window, halfSize);
    dsp::multiply (window, 2.0 * hannCorrection, halfSize);
    dsp::add (window, floorPower, halfSize);
    dsp::log10InPlace (window, halfSize);

    for (int k = 0; k < halfSize; ++k)
        currentSpectrum[(size_t) k] = 10.0 * window[k];

    for (size_t k = 0; k < (size_t) numBins; ++k)
    {
        double s = currentSpectrum[k];
        // A window with non-finite samples would leave a NaN in the smoothed spectrum that
        // no later window could wash out; such a bin counts as the floor.
        if (! std::isfinite (s))
            s = currentSpectrum[k] = floorDb;

        const double d = smoothedSpectrum[k];
        const double c = s > d ? riseCoefficient : fallCoefficient;
        smoothedSpectrum[k] = (d - s) * c + s;
    }
    ++version;
}

void Analyzer::takeWindow (JucePlugin& processor)
{
    if (processor.analyzerDataReady.load (std::memory_order_acquire) == 0)
        return;

    if (analyzerSettingOn() && processor.analyzerBuffer != nullptr)
        analyzeWindow (processor.analyzerBuffer);

    processor.analyzerDataReady.store (0, std::memory_order_release);
}

void Analyzer::reset() noexcept
{
    std::fill (currentSpectrum.begin(), currentSpectrum.end(), (double) floorDb);
    std::fill (smoothedSpectrum.begin(), smoothedSpectrum.end(), (double) floorDb);
    ++version;
}

} // namespace tessaline
