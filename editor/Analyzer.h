#pragma once

#include "dsp/Spectrum.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tessaline
{

class JucePlugin;

/** Whether the user setting switches the analyzer on (its text reads "1"). */
bool analyzerSettingOn();

/**
    The editor's spectrum analyzer: turns the windows that the engine hands over into a spectrum
    in dB per FFT bin and smooths it, rising fast and falling slowly, at the rate of the
    processor it follows. The display draws the smoothed spectrum; it changes nothing here.
    Message thread only.
*/
class Analyzer
{
public:
    static constexpr int fftOrder = 11;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int halfSize = fftSize / 2;
    static constexpr int numBins = halfSize + 1;
    static constexpr double hannCorrection = 1.632993161855452; ///< sqrt (8 / 3)
    static constexpr float floorDb = -144.0f;

    /** Both spectra start at the floor, with the factors of a rate as updateRate computes them. */
    explicit Analyzer (double sampleRate);
    ~Analyzer();

    /** Recomputes the smoothing factors and bin width for a sample rate as the display's set-up
        does: exp ((1024 / (0.2 fs)) * ln 0.01) rising and the same with 10 fs falling, in single
        precision. A rate that is not positive gives factors and a bin width of 0. */
    void updateRate (double sampleRate);

    /** The same for a rate that the processor has (re)set while the editor is open, in the
        processor's order: exp (ln 0.01 * 1024 / (0.2 fs)) and exp (ln 0.01 * 1024 / (10 fs)),
        in single precision (0.6118806 rising at 48 kHz, where the set-up's order gives
        0.61188054). */
    void followSampleRate (double sampleRate);

    /** Takes the processor's analyzer window when one is ready: while the analyzer is on it
        turns the window into the spectrum (analyzeWindow); in every case it hands the buffer
        back to the engine. */
    void takeWindow (JucePlugin& processor);

    /** Turns a window of fftSize samples into the current spectrum in dB and smooths it into
        the smoothed spectrum with the rise and fall factors. The window is used as working
        space: its contents are not the samples afterwards. Allocates nothing. */
    void analyzeWindow (double* window) noexcept;

    /** Sets both spectra to the floor. */
    void reset() noexcept;

    /** The sample rate that the factors and bin width were last computed for. */
    double getSampleRate() const noexcept { return sampleRate; }
    /** Hz between FFT bins. */
    float getBinWidth() const noexcept { return binWidth; }
    /** Smoothing factor when a bin rises. */
    double getRiseCoefficient() const noexcept { return riseCoefficient; }
    /** Smoothing factor otherwise. */
    double getFallCoefficient() const noexcept { return fallCoefficient; }

    /** dB of each bin of the latest window; entry halfSize stays at the floor. */
    const std::vector<double>& getCurrentSpectrum() const noexcept { return currentSpectrum; }
    /** The smoothed dB per bin that the display draws. */
    const std::vector<double>& getSmoothedSpectrum() const noexcept { return smoothedSpectrum; }

    /** Changes whenever the smoothed spectrum or the bin width changes: the display compares
        it with the one it last drew. */
    std::uint64_t getVersion() const noexcept { return version; }

private:
    void setRate (double sampleRate, bool processorOrder);

    std::vector<double> currentSpectrum;
    std::vector<double> smoothedSpectrum;
    std::vector<double> fftOutput;  // interleaved complex bins 0..halfSize of the latest window
    std::vector<double> hannWindow; // the symmetric Hann window of fftSize points, made once
    std::unique_ptr<dsp::RealFft> fft;
    double sampleRate = 0.0;
    double riseCoefficient = 0.0, fallCoefficient = 0.0;
    float binWidth = 0.0f;
    std::uint64_t version = 1; // a display that has drawn nothing yet holds 0
};

} // namespace tessaline
