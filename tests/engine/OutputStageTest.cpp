#include "MessageLoop.h"
#include "engine/BandDesign.h"
#include "engine/EngineRig.h"
#include "settings/GlobalSettings.h"

#include <algorithm>
#include <cmath>

using namespace tessaline;
using tessaline::test::EngineRig;

TEST (OutputStage, MonitorCodesPickTheChannels)
{
    struct Case
    {
        int code;
        double (*left) (double, double);
        double (*right) (double, double);
    };
    const Case cases[] = {
        { 0, [] (double l, double) { return l; }, [] (double, double r) { return r; } },
        { 1, [] (double l, double) { return l; }, [] (double, double r) { return r; } },
        { 2, [] (double l, double) { return l; }, [] (double l, double) { return l; } },
        { 3, [] (double, double r) { return r; }, [] (double, double r) { return r; } },
        { 4, [] (double l, double r) { return (l + r) * 0.5; }, [] (double l, double r) { return (l + r) * 0.5; } },
        { 5, [] (double l, double r) { return (l - r) * 0.5; }, [] (double l, double r) { return (l - r) * 0.5; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.code);
        EngineRig rig;
        rig.setMonitor (c.code);
        rig.prepareMinimumPhase (48000.0, 0);
        const auto l = test::noise (700, 20), r = test::noise (700, 21);
        const auto out = rig.run (l, r, 256);
        for (size_t n = 0; n < l.size(); ++n)
        {
            ASSERT_EQ (out.first[n], c.left (l[n], r[n])) << n;
            ASSERT_EQ (out.second[n], c.right (l[n], r[n])) << n;
        }
    }
}

namespace
{
/** The output multiplier for a plain output gain without upsampling, as set-up computes it. */
double setupMultiplier (float gainDb) { return (double) std::exp (gainDb * 0.115129254758358f); }
} // namespace

TEST (OutputStage, SoftBypassCrossfadesOverExactlyKSamples)
{
    // Processed = m (the output gain), dry = 1: the output shows the bypass share directly.
    struct Case
    {
        const char* name;
        int onSamples; // samples processed with the bypass on before it is turned off again
    };
    const Case cases[] = { { "on, completed", 1000 }, { "reversed with 200 to go", 280 }, { "reversed at once", 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineRig rig;
        rig.set (entryVolGain, 6.0f);
        rig.prepareMinimumPhase (48000.0, 0);
        const int k = rig.engine().getFadeLength();
        ASSERT_EQ (k, 480);
        const double m = setupMultiplier (rig.host.plainValue (entryVolGain));

        std::vector<double> l (1000, 1.0), r (1000, 1.0);
        rig.process (l, r);
        ASSERT_EQ (l.back(), m);

        rig.setBypass (true);
        std::vector<double> on ((size_t) c.onSamples, 1.0), onR = on;
        rig.process (on, onR);
        for (int i = 0; i < c.onSamples; ++i)
        {
            const double x = i < k ? (double) (k - i) / k : 0.0; // processed share
            const double expected = i < k ? m * x + 1.0 * (1.0 - x) : 1.0;
            ASSERT_EQ (on[(size_t) i], expected) << "bypassing, sample " << i;
        }

        rig.setBypass (false);
        std::vector<double> off (1000, 1.0), offR = off;
        rig.process (off, offR);
        // A running fade keeps its counter: the processed share jumps to 1 - c/K and rises.
        const int remaining = std::max (0, k - c.onSamples);
        const int count = remaining > 0 ? remaining : k;
        for (int i = 0; i < 1000; ++i)
        {
            const int counter = count - i;
            const double x = counter > 0 ? 1.0 - (double) counter / k : 1.0;
            const double expected = counter > 0 ? m * x + 1.0 * (1.0 - x) : m;
            ASSERT_EQ (off[(size_t) i], expected) << "un-bypassing, sample " << i;
        }
    }
}

TEST (OutputStage, PeaksHoldTheLargestOutputSinceTheLastReset)
{
    EngineRig rig;
    rig.prepareMinimumPhase (48000.0, 0);
    auto l = test::noise (512, 30), r = test::noise (512, 31, 0.25);

    rig.host.peakLeft = -1.0f;
    rig.host.peakRight = -1.0f;
    rig.process (l, r);
    float maxL = 0.0f, maxR = 0.0f;
    for (size_t n = 0; n < l.size(); ++n)
    {
        maxL = std::max (maxL, std::abs ((float) l[n]));
        maxR = std::max (maxR, std::abs ((float) r[n]));
    }
    EXPECT_EQ (rig.host.peakLeft.load(), maxL);
    EXPECT_EQ (rig.host.peakRight.load(), maxR);

    rig.host.peakLeft = 5.0f;
    rig.process (l, r);
    EXPECT_EQ (rig.host.peakLeft.load(), 5.0f);

    rig.host.peakLeft = -1.0f;
    std::vector<double> silence (64, 0.0), silenceR = silence;
    rig.process (silence, silenceR);
    EXPECT_EQ (rig.host.peakLeft.load(), 0.0f);
}

namespace
{
class ScopedAnalyzer
{
public:
    explicit ScopedAnalyzer (bool on) { GlobalSettings::getInstance()->setValue (SettingsKeys::analyzer, on ? "1" : "0"); }
    ~ScopedAnalyzer() { GlobalSettings::getInstance()->setValue (SettingsKeys::analyzer, "0"); }
};
} // namespace

TEST (OutputStage, AnalyzerCopiesAWindowEveryHopWhenTheEditorHasTakenTheLast)
{
    EngineRig rig;
    rig.prepareMinimumPhase (48000.0, 0);
    const ScopedAnalyzer analyzer (true);
    ASSERT_TRUE (GlobalSettings::analyzerEnabled());
    const auto& handedOn = rig.host.analyzerWindowsHandedOn;

    std::vector<double> mono;
    auto feed = [&] (int count)
    {
        auto l = test::noise ((size_t) count, (unsigned) mono.size() + 1), r = test::noise ((size_t) count, (unsigned) mono.size() + 2);
        rig.process (l, r);
        for (size_t n = 0; n < l.size(); ++n)
            mono.push_back ((l[n] + r[n]) * 0.5);
    };
    auto window = [&rig] { return std::vector<double> (rig.host.analyzerBuffer, rig.host.analyzerBuffer + 2048); };
    auto expectWindowEndingAt = [&] (size_t end)
    {
        const auto w = window();
        for (size_t i = 0; i < 2048; ++i)
        {
            const long n = (long) end - 2048 + (long) i;
            ASSERT_EQ (w[i], n >= 0 ? mono[(size_t) n] : 0.0) << "entry " << i;
        }
    };

    // The first hop is the first output sample; the ring is still empty then.
    feed (1);
    EXPECT_EQ (rig.host.analyzerDataReady.load(), 1);
    expectWindowEndingAt (0);
    rig.host.analyzerDataReady = 0;

    feed (1023);
    EXPECT_EQ (rig.host.analyzerDataReady.load(), 0);
    feed (1);
    EXPECT_EQ (rig.host.analyzerDataReady.load(), 1);
    expectWindowEndingAt (1024);

    // Not taken: the hop at 2048 copies nothing.
    feed (1100);
    expectWindowEndingAt (1024);
    rig.host.analyzerDataReady = 0;
    feed (1000); // passes 3072
    EXPECT_EQ (rig.host.analyzerDataReady.load(), 1);
    expectWindowEndingAt (3072);

    // The message thread hands on one window per hop (0, 1024, 2048, 3072), even for hops that
    // came together, and no more once its timer has run again.
    EXPECT_TRUE (test::runMessageLoopUntil ([&] { return handedOn.load() >= 4; }));
    EXPECT_TRUE (test::runMessageLoopPastTimersDueWithin (Algo::messagePollIntervalMs));
    EXPECT_EQ (handedOn.load(), 4);
}

TEST (OutputStage, AHopWakesTheMessageThreadOnceUntilItIsTakenAndTheTimerOnlyBacksItUp)
{
    // The message thread learns of analyzer windows from the wake-up, so its timer can rest:
    // once a second while nothing waits (the wake-up reaches the loop here).
    EngineRig rig;
    rig.prepareMinimumPhase (48000.0, 0);
    const ScopedAnalyzer analyzer (true);
    auto& host = rig.host;
    auto feed = [&rig] (int count)
    {
        auto l = test::noise ((size_t) count, 1), r = test::noise ((size_t) count, 2);
        rig.process (l, r);
    };
    ASSERT_TRUE (test::runMessageLoopPastTimersDueWithin (Algo::messagePollIntervalMs));
    EXPECT_EQ (host.backupIntervalMs(), 1000);

    const int before = host.wakes.load();
    feed (1); // the hop at the first sample
    EXPECT_EQ (host.wakes.load(), before + 1);
    feed (1024); // a second hop before the message thread has taken the first: no second wake
    EXPECT_EQ (host.wakes.load(), before + 1);
    EXPECT_TRUE (test::runMessageLoopUntil ([&] { return host.analyzerWindowsHandedOn.load() == 2; }));
    feed (1024);
    EXPECT_EQ (host.wakes.load(), before + 2);
    EXPECT_TRUE (test::runMessageLoopUntil ([&] { return host.analyzerWindowsHandedOn.load() == 3; }));
    EXPECT_EQ (host.backupIntervalMs(), 1000);
}

TEST (OutputStage, AnalyzerOffCopiesNothingAndSendsNothing)
{
    EngineRig rig;
    rig.prepareMinimumPhase (48000.0, 0);
    const ScopedAnalyzer analyzer (false);

    auto l = test::noise (5000, 40), r = l;
    rig.process (l, r);
    // The message thread's poll hands a copied window on: let it run once.
    EXPECT_TRUE (test::runMessageLoopPastTimersDueWithin (Algo::messagePollIntervalMs));
    EXPECT_EQ (rig.host.analyzerDataReady.load(), 0);
    EXPECT_EQ (rig.host.analyzerWindowsHandedOn.load(), 0);
}

