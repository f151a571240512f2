/*
 * Wraps an FFTW real-to-complex plan whose buffers are made once, plus small in-place array
 * helpers used around the transform. The constructor allocates both buffers, then plans under a
 * shared lock. forward() copies the input into the plan's own time buffer, runs the plan, and
 * scales each bin by 1/N into the caller's interleaved output, so the caller's arrays need no FFTW
 * alignment.
 */
#include "dsp/Spectrum.h"

#include <fftw3.h>

#include <cmath>
#include <mutex>
#include <new>

namespace tessaline::dsp
{

namespace
{
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}

constexpr double twoPi = 6.283185307179586;
} // namespace

// size is 2^order: order 10 gives 1024 points and 513 bins.
RealFft::RealFft (int order) : size (1 << order)
{
    timeBuffer = fftw_alloc_real ((size_t) size);
    auto* bins = fftw_alloc_complex ((size_t) getNumBins());
    binBuffer = bins;

    // Both buffers are freed here because a constructor that throws never runs the destructor.
    if (timeBuffer == nullptr || bins == nullptr)
    {
        fftw_free (timeBuffer);
        fftw_free (bins);
        throw std::bad_alloc();
    }

    const std::lock_guard<std::mutex> guard (plannerLock());
    // If planning fails, plan stays null, and forward() then writes zeros instead of running it.
    plan = fftw_plan_dft_r2c_1d (size, timeBuffer, bins, FFTW_ESTIMATE);
}

RealFft::~RealFft()
{
    {
        const std::lock_guard<std::mutex> guard (plannerLock());
        if (plan != nullptr)
            fftw_destroy_plan (static_cast<fftw_plan> (plan));
    }
    fftw_free (timeBuffer);
    fftw_free (binBuffer);
}

void RealFft::forward (const double* input, double* output) noexcept
{
    // Copying first is what lets input and output be the same array: the plan reads only
    // timeBuffer and writes only binBuffer.
    for (int n = 0; n < size; ++n)
        timeBuffer[n] = input[n];

    if (plan == nullptr)
    {
        // With no plan, all 2 * getNumBins() output doubles are zeroed, so the caller still gets
        // defined values.
        for (int k = 0; k < 2 * getNumBins(); ++k)
            output[k] = 0.0;
        return;
    }

    fftw_execute (static_cast<fftw_plan> (plan));

    // FFTW's forward transform is unnormalised, so each bin is scaled here: a constant input of 1
    // gives bin 0 equal to 1.
    const double scale = 1.0 / (double) size;
    const auto* bins = static_cast<const fftw_complex*> (binBuffer);
    for (int k = 0; k < getNumBins(); ++k)
    {
        output[2 * k] = bins[k][0] * scale;
        output[2 * k + 1] = bins[k][1] * scale;
    }
}

void applySymmetricHann (double* x, int count) noexcept
{
    // Count 0 leaves x untouched, and count 1 becomes 0, the window's end value; this also avoids
    // dividing by zero below.
    if (count < 2)
    {
        if (count == 1)
            x[0] = 0.0;
        return;
    }

    // Dividing by count - 1 puts both ends at zero: with count 5 the weights are 0, 0.5, 1, 0.5,
    // 0.
    const double step = twoPi / (double) (count - 1);
    for (int n = 0; n < count; ++n)
        x[n] *= 0.5 * (1.0 - std::cos (step * (double) n));
}

void powerSpectrum (const double* interleavedBins, double* power, int count) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        const double re = interleavedBins[2 * k];
        const double im = interleavedBins[2 * k + 1];
        // Both parts are read before power[k] is written, and k never exceeds 2k, so writing over
        // the bins' start never overwrites a bin still to be read.
        power[k] = re * re + im * im;
    }
}

void multiply (double* x, double factor, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        x[i] *= factor;
}

void add (double* x, double offset, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        x[i] += offset;
}

void log10InPlace (double* x, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        x[i] = std::log10 (x[i]);
}

} // namespace tessaline::dsp
