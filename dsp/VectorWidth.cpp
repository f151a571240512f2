/*
 * Asks the processor for its widest vector width once, during static initialisation, and keeps the
 * width in use in an atomic that every dispatcher reads with relaxed order.
 */
#include "dsp/VectorWidth.h"

#include <atomic>

namespace tessaline::dsp::vectorWidth
{

namespace
{
int askProcessor() noexcept
{
#if defined(__x86_64__) && defined(__clang__)
    __builtin_cpu_init();
    // The processor is queried only in x86-64 Clang builds; every other build reports 2.
    if (__builtin_cpu_supports ("avx512f"))
        return 8;
    if (__builtin_cpu_supports ("avx2"))
        return 4;
#endif
    return 2;
}

// Asked during static initialisation, so that the audio thread never meets a guarded one.
const int widestOnThisProcessor = askProcessor();
std::atomic<int> inUse { widestOnThisProcessor };
} // namespace

int widest() noexcept
{
    return widestOnThisProcessor;
}

bool isSupported (int width) noexcept
{
    return (width == 2 || width == 4 || width == 8) && width <= widestOnThisProcessor;
}

void force (int width) noexcept
{
    // An unsupported width, such as 0 or 6, resets to the widest instead of being stored.
    inUse.store (isSupported (width) ? width : widestOnThisProcessor, std::memory_order_relaxed);
}

int active() noexcept
{
    return inUse.load (std::memory_order_relaxed);
}

} // namespace tessaline::dsp::vectorWidth
