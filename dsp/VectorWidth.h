#pragma once

namespace tessaline::dsp
{

/**
    The width of the vectors that the engine's wavefront and the decimator run with, in
    doubles: 8 (AVX-512), 4 (AVX2) or 2 (SSE2). The processor is asked once, at start-up;
    each width's code is compiled for its own instruction set, so the bundle also runs on
    processors that lack the wider ones.
*/
namespace vectorWidth
{
    /** The widest width this processor runs. */
    int widest() noexcept;

    /** True when this processor can run vectors of this many doubles (2, 4 or 8). */
    bool isSupported (int width) noexcept;

    /** The width everything runs with from now on; a width the processor lacks, or 0, goes
        back to the widest. For tests and benchmarks only: call it while no audio runs. */
    void force (int width) noexcept;

    /** The width in use now. */
    int active() noexcept;
} // namespace vectorWidth

} // namespace tessaline::dsp

// Function attributes that compile one function for a wider instruction set than the rest
// of the code. Fused multiply-adds stay off everywhere (-ffp-contract=off), so each width
// rounds exactly as the plain code does.
#if defined(__x86_64__)
 #define TESSALINE_TARGET_AVX512 __attribute__ ((target ("avx512f")))
 #define TESSALINE_TARGET_AVX2 __attribute__ ((target ("avx2")))
#else
 #define TESSALINE_TARGET_AVX512
 #define TESSALINE_TARGET_AVX2
#endif
