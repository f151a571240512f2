// A band designed again and again as its inputs move (BandDesigner, which keeps the terms that
// only some inputs decide) against each input's design from scratch (designBand): the same
// coefficients, bit for bit, at every step of every kind of ramp.

#include "engine/BandDesign.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cstring>
#include <limits>
#include <random>

using namespace tessaline;

namespace
{
struct Settings
{
    int type, slope;
    bool linearPhase;
    double rate;
};

struct Point
{
    double gainDb, frequencyHz, bandwidthOctaves;
};

void expectFromScratch (BandDesigner& designer, const Point& p, const Settings& s, int step)
{
    const auto& kept = designer.design (p.gainDb, p.frequencyHz, p.bandwidthOctaves, s.type, s.slope, s.linearPhase, s.rate);
    const auto fresh = designBand (p.gainDb, p.frequencyHz, p.bandwidthOctaves, s.type, s.slope, s.linearPhase, s.rate);
    ASSERT_EQ (kept.count, fresh.count) << "step " << step;
    ASSERT_EQ (std::memcmp (kept.coefficients, fresh.coefficients, sizeof fresh.coefficients), 0)
        << "step " << step << ": " << p.gainDb << " dB, " << p.frequencyHz << " Hz, " << p.bandwidthOctaves << " oct";
}

/** Which inputs move in a ramp, from where to where. */
struct Ramp
{
    const char* name;
    Point from, to;
};

const Ramp ramps[] = {
    { "Gain", { -6.0, 1000.0, 1.0 }, { 9.0, 1000.0, 1.0 } },
    { "GainThroughZero", { -1.0, 250.0, 0.4 }, { 1.0, 250.0, 0.4 } },
    { "Frequency", { 4.0, 40.0, 1.3 }, { 4.0, 18000.0, 1.3 } },
    { "Bandwidth", { -9.0, 3000.0, 0.1 }, { -9.0, 3000.0, 4.0 } },
    { "Everything", { 12.0, 16000.0, 3.0 }, { -12.0, 25.0, 0.2 } },
    { "AboveTheLimits", { 6.0, 8000.0, 0.5 }, { -3.0, 21000.0, 3.5 } },
};

/** Every type code (5 and beyond are high shelves) with every slope, both linear-phase
    settings and a low, a usual and an upsampled design rate. */
std::vector<Settings> allSettings()
{
    std::vector<Settings> all;
    for (int type = -1; type <= 6; ++type)
        for (int slope = 0; slope <= 3; ++slope)
            for (const bool linearPhase : { false, true })
                for (const double rate : { 22050.0, 48000.0, 384000.0 })
                    all.push_back ({ type, slope, linearPhase, rate });
    return all;
}
} // namespace

TEST (BandDesigner, EveryStepOfARampIsTheDesignFromScratch)
{
    // Gains step as the linear smoother does, frequencies and bandwidths as the multiplicative.
    constexpr int steps = 240;
    for (const auto& ramp : ramps)
    {
        SCOPED_TRACE (ramp.name);
        for (const auto& s : allSettings())
        {
            SCOPED_TRACE (testing::Message() << "type " << s.type << ", slope " << s.slope << (s.linearPhase ? ", linear phase" : "")
                                             << ", " << s.rate << " Hz");
            juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> gain (ramp.from.gainDb);
            juce::SmoothedValue<double, juce::ValueSmoothingTypes::Multiplicative> frequency (ramp.from.frequencyHz),
                bandwidth (ramp.from.bandwidthOctaves);
            for (auto* smoother : { &frequency, &bandwidth })
                smoother->reset (steps);
            gain.reset (steps);
            gain.setTargetValue (ramp.to.gainDb);
            frequency.setTargetValue (ramp.to.frequencyHz);
            bandwidth.setTargetValue (ramp.to.bandwidthOctaves);

            BandDesigner designer;
            for (int i = 0; i < steps + 2; ++i)
            {
                const Point p { gain.getNextValue(), frequency.getNextValue(), bandwidth.getNextValue() };
                expectFromScratch (designer, p, s, i);
                if (HasFatalFailure())
                    return;
            }
        }
    }
}

TEST (BandDesigner, AnyInputChangingAtAnyStepKeepsNoStaleTerm)
{
    // Each step changes a random few of the inputs, among values that repeat (so that kept terms
    // come back into use), including ones that cannot be designed.
    const double gains[] = { -12.0, -3.0, 0.0, 1e-15, 0.5, 7.0, std::numeric_limits<double>::quiet_NaN() };
    const double frequencies[] = { 20.0, 440.0, 440.000001, 9000.0, 20000.0, 0.0, std::numeric_limits<double>::infinity() };
    const double bandwidths[] = { 0.1, 0.7, 1.0, 2.5, 4.0, -1.0 };
    const double rates[] = { 22050.0, 48000.0, 96000.0, 0.0 };

    std::mt19937 random (22);
    auto pick = [&random] (const auto& values) { return values[random() % std::size (values)]; };

    BandDesigner designer;
    Point p { 0.0, 440.0, 1.0 };
    Settings s { filterPeaking, 1, false, 48000.0 };
    for (int i = 0; i < 200000; ++i)
    {
        switch (random() % 8)
        {
            case 0: p.gainDb = pick (gains); break;
            case 1: p.frequencyHz = pick (frequencies); break;
            case 2: p.bandwidthOctaves = pick (bandwidths); break;
            case 3: s.type = (int) (random() % 7) - 1; break;
            case 4: s.slope = (int) (random() % 4); break;
            case 5: s.linearPhase = ! s.linearPhase; break;
            case 6: s.rate = pick (rates); break;
            default: break; // the same inputs again
        }
        expectFromScratch (designer, p, s, i);
        if (HasFatalFailure())
            return;
    }
}
