#pragma once

#include <cstddef>

namespace tessaline::dsp
{

/**
    A forward real FFT of 2^order points in double precision whose result is scaled by 1/N.

    The plan and the buffers are made once, in the constructor (never on the audio thread);
    forward() allocates nothing. Plans are created and destroyed under one process-wide lock,
    because the FFT library's planner is not thread-safe.
*/
class RealFft
{
public:
    explicit RealFft (int order);
    ~RealFft();

    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;

    /** Number of input points. */
    int getSize() const noexcept { return size; }

    /** Number of output bins, size / 2 + 1. */
    int getNumBins() const noexcept { return size / 2 + 1; }

    /**
        X[k] = (1/N) sum x[n] e^(-j 2 pi k n / N) for k = 0..N/2, written to output as
        interleaved real and imaginary parts (2 * getNumBins() doubles). The input is
        left unchanged; input and output may be the same array.
    */
    void forward (const double* input, double* output) noexcept;

private:
    int size = 0;
    double* timeBuffer = nullptr;
    void* binBuffer = nullptr;
    void* plan = nullptr;
};

/** x[n] *= 0.5 (1 - cos(2 pi n / (count - 1))): the symmetric Hann window, 0 at both ends. */
void applySymmetricHann (double* x, int count) noexcept;

/** power[k] = re^2 + im^2 of interleaved complex bins; power may alias the bins' start. */
void powerSpectrum (const double* interleavedBins, double* power, int count) noexcept;

/** x[i] *= factor. */
void multiply (double* x, double factor, int count) noexcept;

/** x[i] += offset. */
void add (double* x, double offset, int count) noexcept;

/** x[i] := log10 (x[i]). */
void log10InPlace (double* x, int count) noexcept;

} // namespace tessaline::dsp
