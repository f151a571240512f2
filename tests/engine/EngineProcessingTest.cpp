#include "MessageLoop.h"
#include "engine/BandDesign.h"
#include "engine/EngineRig.h"
#include "settings/GlobalSettings.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <thread>

using namespace tessaline;
using tessaline::test::EngineRig;

namespace
{
struct TransparencyCase
{
    const char* name;
    int mode;
    int upsampling;
    int delay;
    bool bypassedCall;
};

const TransparencyCase transparencyCases[] = {
    { "Minimum Phase, no upsampling", 5, 0, 0, false },
    { "Minimum Phase, x2", 5, 1, 16, false },
    { "Minimum Phase, x4", 5, 2, 8, false },
    { "Minimum Phase, x8", 5, 3, 4, false },
    { "Minimum Phase, Auto at 48 kHz (x8)", 5, 4, 4, false },
    { "bypassed call, no upsampling", 5, 0, 0, true },
    { "bypassed call, x2", 5, 1, 16, true },
    { "bypassed call, x4", 5, 2, 8, true },
    { "bypassed call, x8", 5, 3, 4, true },
    // Linear phase: 2N, plus the decimator's centre with upsampling.
    { "Linear Phase Best, no upsampling", 0, 0, 65536, false },
    { "Linear Phase Best, no upsampling, bypassed call", 0, 0, 65536, true },
    { "Linear Phase Good, no upsampling", 1, 0, 32768, false },
    { "Linear Phase Good, no upsampling, bypassed call", 1, 0, 32768, true },
    { "Linear Phase Medium, no upsampling", 2, 0, 16384, false },
    { "Linear Phase Medium, no upsampling, bypassed call", 2, 0, 16384, true },
    { "Linear Phase Low, no upsampling", 3, 0, 8192, false },
    { "Linear Phase Low, no upsampling, bypassed call", 3, 0, 8192, true },
    { "Linear Phase Auto in real time, no upsampling", 4, 0, 8192, false },
    { "Linear Phase Auto in real time, no upsampling, bypassed call", 4, 0, 8192, true },
    { "Linear Phase Best, x8", 0, 3, 65540, false },
    { "Linear Phase Good, x4, bypassed call", 1, 2, 32776, true },
    { "Linear Phase Medium, x2", 2, 1, 16400, false },
    { "Linear Phase Low, x2, bypassed call", 3, 1, 8208, true },
    { "Linear Phase Low, x8, bypassed call", 3, 3, 8196, true },
};

template <typename Sample>
void expectDelayedInput (const TransparencyCase& tc)
{
    EngineRig rig;
    // Linear-phase switches on: bands that are off stay out of the reversed pass as well.
    for (int b = 0; b < 7; ++b)
        rig.setBand (kindLinearPhase, b, 1.0f);
    if (tc.bypassedCall)
    {
        // A bypassed call skips the bands, the monitor matrix and the output gain.
        rig.setBand (kindRouting, 0, 1.0f);
        rig.setBand (kindGain, 0, 12.0f);
        rig.setBand (kindRouting, 4, 4.0f);
        rig.setBand (kindType, 4, 2.0f);
        rig.set (entryVolGain, 6.0f);
        rig.setMonitor (5);
    }
    rig.set (entryProcessingMode, (float) tc.mode);
    rig.set (entryUpsampling, (float) tc.upsampling);
    rig.prepare (48000.0, 500);
    rig.runOutMute();

    const auto left = test::noise<Sample> ((size_t) tc.delay + 3000, 10);
    const auto right = test::noise<Sample> ((size_t) tc.delay + 3000, 11);
    const auto out = rig.run (left, right, 500, tc.bypassedCall);

    for (int n = 0; n < (int) left.size(); ++n)
    {
        const Sample l = n >= tc.delay ? left[(size_t) (n - tc.delay)] : Sample (0);
        const Sample r = n >= tc.delay ? right[(size_t) (n - tc.delay)] : Sample (0);
        ASSERT_EQ (out.first[(size_t) n], l) << "left sample " << n;
        ASSERT_EQ (out.second[(size_t) n], r) << "right sample " << n;
    }
}
} // namespace

TEST (EngineProcessing, AllBandsOffPassesTheInputExactlyDelayedByTheDecimatorCentre)
{
    for (const auto& tc : transparencyCases)
    {
        SCOPED_TRACE (tc.name);
        expectDelayedInput<double> (tc);
        expectDelayedInput<float> (tc);
    }
}

TEST (EngineProcessing, AUnitImpulseAtTwiceTheRateComesOutSixteenSamplesLater)
{
    EngineRig rig;
    rig.prepareMinimumPhase (48000.0, 1);
    rig.runOutMute();

    std::vector<double> impulse (200, 0.0);
    impulse[5] = 1.0;
    const auto out = rig.run (impulse, impulse, 64);
    for (size_t n = 0; n < out.first.size(); ++n)
    {
        ASSERT_EQ (out.first[n], n == 21 ? 1.0 : 0.0) << n;
        ASSERT_EQ (out.second[n], n == 21 ? 1.0 : 0.0) << n;
    }
}

namespace
{
/** Holds a lock on another thread for its lifetime, as a rebuild on the message thread does. */
class LockHeldElsewhere
{
public:
    explicit LockHeldElsewhere (juce::CriticalSection& lock)
        : holder ([this, &lock]
                  {
                      const juce::ScopedLock sl (lock);
                      stage = 1;
                      while (stage.load() != 2)
                          std::this_thread::yield();
                  })
    {
        while (stage.load() != 1)
            std::this_thread::yield();
    }

    ~LockHeldElsewhere()
    {
        stage = 2;
        holder.join();
    }

private:
    std::atomic<int> stage { 0 };
    std::thread holder;
};
} // namespace

TEST (EngineProcessing, ABusyLockGivesASilentBlockAndTheNextContinuesExactly)
{
    EngineRig busy, reference;
    for (auto* rig : { &busy, &reference })
    {
        rig->setBand (kindRouting, 0, 1.0f);
        rig->setBand (kindGain, 0, 9.0f);
        rig->setBand (kindFrequency, 0, 1000.0f);
        rig->prepareMinimumPhase (48000.0, 1);
        rig->runOutMute();
    }

    const auto x = test::noise (256 * 5, 50);
    auto blockOf = [&x] (int b) { return std::vector<double> (x.begin() + b * 256, x.begin() + (b + 1) * 256); };
    auto runBlock = [&blockOf] (EngineRig& rig, int b)
    {
        auto l = blockOf (b), r = blockOf (b);
        rig.process (l, r);
        return l;
    };

    for (auto* rig : { &busy, &reference })
    {
        runBlock (*rig, 0);
        // Ramps and crossfades that are still running when the lock is busy.
        rig->set (entryVolGain, 3.0f);
        rig->setBand (kindGain, 0, -6.0f);
        rig->setBand (kindRouting, 0, 2.0f);
        rig->setBypass (true);
        runBlock (*rig, 1);
    }

    std::vector<double> silent;
    {
        const LockHeldElsewhere held (busy.engine().getSetupLock());
        silent = runBlock (busy, 2);
    }
    for (size_t n = 0; n < silent.size(); ++n)
        ASSERT_EQ (silent[n], 0.0) << n;

    busy.setBypass (false);
    reference.setBypass (false);
    for (int b = 3; b < 5; ++b)
    {
        const auto got = runBlock (busy, b);
        const auto expected = runBlock (reference, b);
        for (size_t n = 0; n < got.size(); ++n)
            ASSERT_EQ (got[n], expected[n]) << "block " << b << " sample " << n;
    }
}

TEST (EngineProcessing, RunsWithoutDenormalsAndRestoresTheCallersFloatingPointModes)
{
    EngineRig rig;
    rig.prepareMinimumPhase (48000.0, 0);
    const unsigned int callers = _mm_getcsr() & ~0x8040u;

    const double tiny = 1.0e-310; // a denormal double
    std::vector<double> l (16, tiny), r (16, -tiny);
    _mm_setcsr (callers);
    rig.process (l, r);
    EXPECT_EQ (_mm_getcsr(), callers);
    EXPECT_EQ (l[3], 0.0) << "denormal input is read as zero";

    // Leaving early over a busy lock restores them too.
    const LockHeldElsewhere held (rig.engine().getSetupLock());
    _mm_setcsr (callers);
    rig.process (l, r);
    EXPECT_EQ (_mm_getcsr(), callers);
}

