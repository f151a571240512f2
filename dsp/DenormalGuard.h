#pragma once

#if defined(__SSE__) || defined(__x86_64__)
 #include <xmmintrin.h>
#endif

namespace tessaline::dsp
{

/** Switches flush-to-zero and denormals-are-zero on for its lifetime and restores the
    caller's floating-point modes when it goes out of scope, on every exit path. */
class DenormalGuard
{
public:
    DenormalGuard() noexcept
    {
       #if defined(__SSE__) || defined(__x86_64__)
        saved = _mm_getcsr();
        _mm_setcsr (saved | 0x8040u); // FTZ (bit 15) and DAZ (bit 6)
       #endif
    }

    ~DenormalGuard() noexcept
    {
       #if defined(__SSE__) || defined(__x86_64__)
        _mm_setcsr (saved);
       #endif
    }

    DenormalGuard (const DenormalGuard&) = delete;
    DenormalGuard& operator= (const DenormalGuard&) = delete;

private:
    unsigned int saved = 0;
};

} // namespace tessaline::dsp
