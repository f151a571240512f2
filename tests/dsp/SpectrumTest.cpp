/*
 * Checks the real FFT against a direct DFT scaled by 1/N, and checks the windowing and power
 * helpers that the analyzer builds on. The transform writes n/2+1 bins as interleaved real and
 * imaginary pairs, so an output of 2*(n/2+1) doubles is needed. Further tests show that the input
 * is read without being changed, that an in-place call gives the same result, and that four
 * threads can build and run transforms at once.
 */
#include "dsp/Spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <atomic>
#include <thread>
#include <vector>

namespace tessaline::dsp
{
namespace
{

constexpr double pi = 3.14159265358979323846;

/** X[k] = (1/N) sum x[n] e^(-j 2 pi k n / N), straight from the definition. */
std::complex<double> directDft (const std::vector<double>& x, int k)
{
    // Sums the definition in O(n^2), which is cheap enough for the sizes checked here, up to 2048.
    const auto n = (int) x.size();
    std::complex<double> sum;
    for (int i = 0; i < n; ++i)
        sum += x[(size_t) i] * std::polar (1.0, -2.0 * pi * (double) k * (double) i / (double) n);
    return sum / (double) n;
}

// A fixed seed makes each size's signal the same on every run, so a failing bin can be reproduced.
std::vector<double> randomSignal (int n, unsigned seed)
{
    std::mt19937 gen (seed);
    std::uniform_real_distribution<double> dist (-1.0, 1.0);
    std::vector<double> x ((size_t) n);
    for (auto& v : x)
        v = dist (gen);
    return x;
}

class RealFftOrderTest : public ::testing::TestWithParam<int> {};

TEST_P (RealFftOrderTest, MatchesTheDirectTransformScaledByOneOverN)
{
    const int order = GetParam();
    RealFft fft (order);
    // Order 3 gives n = 8 and 5 bins, so the output holds 10 doubles.
    const int n = 1 << order;
    ASSERT_EQ (fft.getSize(), n);
    ASSERT_EQ (fft.getNumBins(), n / 2 + 1);

    const auto x = randomSignal (n, (unsigned) order);
    // Any entry the transform does not write keeps the -1 fill and fails the comparisons below.
    std::vector<double> out ((size_t) (2 * fft.getNumBins()), -1.0);
    fft.forward (x.data(), out.data());

    // Every bin of the small sizes; a spread of bins, both ends included, of the large one.
    const int step = n <= 64 ? 1 : 37;
    std::vector<int> checked;
    // For n = 2048 the step of 37 visits bins 0, 37, ... 999, and the Nyquist bin 1024 is added
    // after the loop.
    for (int k = 0; k < n / 2; k += step)
        checked.push_back (k);
    checked.push_back (n / 2);

    for (int k : checked)
    {
        const auto expected = directDft (x, k);
        EXPECT_NEAR (out[(size_t) (2 * k)], expected.real(), 1e-12) << "bin " << k;
        EXPECT_NEAR (out[(size_t) (2 * k + 1)], expected.imag(), 1e-12) << "bin " << k;
    }
    // For a real input, the imaginary parts of the DC and Nyquist bins must be exactly zero, not
    // merely near zero.
    EXPECT_EQ (out[1], 0.0);
    EXPECT_EQ (out[(size_t) (2 * (n / 2) + 1)], 0.0);
}

INSTANTIATE_TEST_SUITE_P (Sizes, RealFftOrderTest, ::testing::Values (3, 4, 11));

TEST (RealFftTest, LeavesItsInputAloneAndMayWriteOverIt)
{
    RealFft fft (4);
    auto x = randomSignal (16, 7);
    const auto original = x;
    // 18 = 2 * (16/2 + 1), the interleaved size for 16 samples.
    std::vector<double> out (18);
    fft.forward (x.data(), out.data());
    EXPECT_EQ (x, original);

    // The in-place buffer needs two more doubles than the 16 input samples to hold all 9 bins.
    std::vector<double> inPlace (18, 0.0);
    std::copy (x.begin(), x.end(), inPlace.begin());
    fft.forward (inPlace.data(), inPlace.data());
    EXPECT_EQ (inPlace, out);
}

TEST (RealFftTest, PlansFromSeveralThreadsAtOnce)
{
    std::vector<std::thread> threads;
    std::atomic<int> good { 0 };
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&good, t]
        {
            for (int i = 0; i < 8; ++i)
            {
                // Orders 5 to 8 rotate by thread and iteration. An all-ones input has a DC bin of
                // exactly 1 after scaling, and 4 threads times 8 runs makes 32 successes.
                RealFft fft (5 + (t + i) % 4);
                std::vector<double> x ((size_t) fft.getSize(), 1.0), out ((size_t) (2 * fft.getNumBins()));
                fft.forward (x.data(), out.data());
                if (std::abs (out[0] - 1.0) < 1e-12)
                    ++good;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ (good.load(), 32);
}

TEST (SpectrumPrimitivesTest, SymmetricHannIsZeroAtBothEndsAndOneInTheMiddle)
{
    const int n = 2048;
    std::vector<double> x ((size_t) n, 1.0);
    applySymmetricHann (x.data(), n);

    EXPECT_EQ (x[0], 0.0);
    EXPECT_NEAR (x[(size_t) n - 1], 0.0, 1e-15);
    for (int i : { 1, 100, 1023, 1024, 2000 })
    {
        // The symmetric window divides by n-1 = 2047, which puts zeros at both ends; the last
        // sample is only near zero because of cosine rounding.
        EXPECT_NEAR (x[(size_t) i], 0.5 * (1.0 - std::cos (2.0 * pi * i / 2047.0)), 1e-15) << i;
        EXPECT_NEAR (x[(size_t) i], x[(size_t) (n - 1 - i)], 1e-12) << i;
    }
}

TEST (SpectrumPrimitivesTest, PowerScaleOffsetAndLogarithm)
{
    // Three interleaved bins whose powers are 3^2+4^2 = 25, 1+4 = 5 and 0.25.
    std::vector<double> bins { 3.0, 4.0, -1.0, 2.0, 0.0, 0.5 };
    std::vector<double> p (3);
    powerSpectrum (bins.data(), p.data(), 3);
    EXPECT_EQ (p, (std::vector<double> { 25.0, 5.0, 0.25 }));

    // In place over the interleaved bins, as the analyzer does.
    powerSpectrum (bins.data(), bins.data(), 3);
    EXPECT_EQ (std::vector<double> (bins.begin(), bins.begin() + 3), p);

    multiply (p.data(), 4.0, 3);
    EXPECT_EQ (p, (std::vector<double> { 100.0, 20.0, 1.0 }));
    add (p.data(), 900.0, 3);
    EXPECT_EQ (p, (std::vector<double> { 1000.0, 920.0, 901.0 }));
    // Only the first entry is converted: log10(1000) = 3.
    log10InPlace (p.data(), 1);
    EXPECT_DOUBLE_EQ (p[0], 3.0);
}

} // namespace
} // namespace tessaline::dsp
