// The engine's vector paths against its sample-by-sample band chain: every processing mode
// and upsampling factor, with each vector width the processor runs, must give the same bits.

#include "dsp/VectorWidth.h"
#include "engine/BandDesign.h"
#include "engine/EngineRig.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

using namespace tessaline;
using tessaline::test::EngineRig;

namespace
{
// Every run in this file uses this one rate.
constexpr double rate = 48000.0;

// One band's settings in the plain units setBand takes; linP is written to kindLinearPhase as 1 or
// 0.
struct Band
{
    int type, slope, routing;
    float gainDb, frequencyHz, bandwidth;
    bool linP;
};

// Every type (5 is a high shelf too) and slope, every routing, linear phase on and off.
const Band bandsA[] = {
    { filterHighPass, 3, routingStereo, 0.0f, 40.0f, 1.0f, true },
    { filterLowShelf, 1, routingLeft, 5.0f, 150.0f, 1.3f, true },
    { filterPeaking, 1, routingMid, -6.0f, 700.0f, 0.7f, false },
    { filterPeaking, 1, routingSide, 4.0f, 2500.0f, 2.0f, true },
    { filterPeaking, 1, routingRight, 9.0f, 9000.0f, 1.0f, true },
    { filterHighShelf, 1, routingStereo, -3.0f, 6000.0f, 1.0f, false },
    { filterLowPass, 0, routingStereo, 0.0f, 16000.0f, 1.0f, true },
};
// The second set places other types, slopes and routings on other positions and adds an unrouted
// band that still has a gain.
const Band bandsB[] = {
    { filterLowPass, 2, routingMid, 0.0f, 12000.0f, 1.0f, true },
    { filterHighPass, 0, routingSide, 0.0f, 90.0f, 1.0f, false },
    { 5, 1, routingStereo, 6.0f, 4000.0f, 0.5f, true },
    { filterPeaking, 1, routingOff, 8.0f, 300.0f, 1.0f, true },
    { filterLowShelf, 1, routingRight, -7.0f, 200.0f, 2.5f, false },
    { filterPeaking, 1, routingLeft, -12.0f, 1200.0f, 0.3f, true },
    { filterHighPass, 1, routingStereo, 0.0f, 25.0f, 1.0f, true },
};

/** A change made between two blocks, at the first block that starts at or after `at`. */
struct Event
{
    double at; // in blocks of the list (N host samples; 4096 in Minimum Phase)
    // The kinds are a band parameter, the monitor mode through setMonitor, the bypass parameter,
    // the bypassedCall flag passed to each process call, and the output gain entry.
    enum Kind { bandValue, monitor, bypass, bypassedCalls, outputGain } kind;
    int band = 0, parameterKind = 0;
    float value = 0.0f;
};

const Event events[] = {
    { 0.3, Event::bandValue, 0, kindGain, 6.0f },         // a ramp on a band that ignores the gain: a jump
    { 0.5, Event::bandValue, 2, kindGain, 3.0f },         // ramps
    { 0.5, Event::bandValue, 3, kindFrequency, 1800.0f },
    { 0.5, Event::bandValue, 5, kindBandwidth, 2.2f },
    { 0.9, Event::bandValue, 1, kindRouting, (float) routingMid }, // routing crossfades
    { 1.1, Event::bandValue, 2, kindRouting, (float) routingSide },
    { 1.4, Event::bandValue, 4, kindRouting, (float) routingOff },
    { 1.6, Event::bandValue, 0, kindSlope, 1.0f },        // coefficient crossfades
    { 1.6, Event::bandValue, 5, kindType, (float) filterLowShelf },
    { 1.9, Event::bandValue, 3, kindLinearPhase, 0.0f },  // linear-phase crossfades
    { 1.9, Event::bandValue, 2, kindLinearPhase, 1.0f },
    { 2.1, Event::bandValue, 1, kindFrequency, 500.0f },  // a ramp during a crossfade
    { 2.1, Event::bandValue, 1, kindType, (float) filterPeaking },
    { 2.3, Event::monitor, 0, 0, 4.0f },
    { 2.4, Event::monitor, 0, 0, 5.0f },
    { 2.45, Event::monitor, 0, 0, 2.0f },
    { 2.5, Event::monitor, 0, 0, 3.0f },
    { 2.55, Event::monitor, 0, 0, 0.0f },
    { 2.6, Event::outputGain, 0, 0, -5.0f },
    { 2.7, Event::bypass, 0, 0, 1.0f },
    { 2.75, Event::bypass, 0, 0, 0.0f },                  // before the bypass fade has ended
    { 2.8, Event::bypassedCalls, 0, 0, 1.0f },
    { 2.85, Event::bypassedCalls, 0, 0, 0.0f },
    { 3.0, Event::bandValue, 6, kindGain, -9.0f },        // every band ramping at once
    { 3.0, Event::bandValue, 5, kindGain, 9.0f },
    { 3.0, Event::bandValue, 4, kindFrequency, 3000.0f },
    { 3.0, Event::bandValue, 3, kindBandwidth, 0.2f },
    { 3.0, Event::bandValue, 2, kindFrequency, 100.0f },
    { 3.0, Event::bandValue, 1, kindGain, -2.0f },
    { 3.0, Event::bandValue, 0, kindFrequency, 80.0f },
};

/** Host blocks of changing sizes, 1 to 4096 samples. */
const int blockSizes[] = { 1, 1, 2, 3, 5, 64, 512, 4096, 100, 17, 2048, 777, 1, 128, 1000, 4095 };

// One parameterised run: a mode value, an upsampling code and the sample type.
struct Case
{
    int mode, upsampling;
    bool doublePrecision;
};

// Lets GoogleTest print the parameter in its failure messages.
void PrintTo (const Case& c, std::ostream* os)
{
    *os << "mode " << c.mode << ", upsampling " << c.upsampling << (c.doublePrecision ? ", 64 bit" : ", 32 bit");
}

// The "block of the list" in host samples. For modes 0 to 3, each length is half that mode's base
// latency in EngineSetupTest's table, so output appears two of these blocks after its input. Auto
// takes Low's length, and Minimum Phase uses 4096 as its time scale.
int blockLengthOf (int mode)
{
    const int lengths[] = { 32768, 16384, 8192, 4096, 4096, 4096 };
    return lengths[mode];
}

/** The input: noise with stretches of exact zeros and negative zeros in it. */
template <typename Sample>
std::vector<Sample> inputFor (size_t length, unsigned seed)
{
    // Fixed seeds, so the reference run and every vector run get identical input.
    auto x = test::noise<Sample> (length, seed);
    for (size_t k = 0; k < length; ++k)
    {
        // In each stretch of 9000 samples, phases 3000 to 3399 are +0, phases 3400 to 3799 are -0,
        // and phases 3800 to 3899 are -0 on even k with noise on odd k. For example, k = 12800 has
        // phase 3800 and becomes -0.
        const size_t phase = k % 9000;
        if (phase >= 3000 && phase < 3400)
            x[k] = (Sample) 0;
        else if (phase >= 3400 && phase < 3800)
            x[k] = -(Sample) 0;
        else if (phase >= 3800 && phase < 3900 && k % 2 == 0)
            x[k] = -(Sample) 0;
    }
    return x;
}

/** The output of one rig over the whole script. */
template <typename Sample>
std::pair<std::vector<Sample>, std::vector<Sample>> runScript (const Case& c, const Band (&bands)[numBands], bool stretches)
{
    // A fresh rig per run. Stretches are off for the reference and on for the vector runs, whose
    // width the caller forces.
    EngineRig rig;
    rig.engine().setStretchesEnabled (stretches);
    for (int b = 0; b < numBands; ++b)
    {
        const auto& s = bands[b];
        rig.setBand (kindType, b, (float) s.type);
        rig.setBand (kindSlope, b, (float) s.slope);
        rig.setBand (kindRouting, b, (float) s.routing);
        rig.setBand (kindGain, b, s.gainDb);
        rig.setBand (kindFrequency, b, s.frequencyHz);
        rig.setBand (kindBandwidth, b, s.bandwidth);
        rig.setBand (kindLinearPhase, b, s.linP ? 1.0f : 0.0f);
    }
    // Mode and upsampling are set after the bands and before prepare. Prepare uses 4096 as the
    // block size, the largest entry in blockSizes.
    rig.set (entryProcessingMode, (float) c.mode);
    rig.set (entryUpsampling, (float) c.upsampling);
    rig.prepare (rate, 4096);

    // Every event's effect reaches the output: the linear-phase modes give their input back
    // two blocks of the list later.
    const int n = blockLengthOf (c.mode);
    // The last event is at 3.0 blocks, and linear-phase output arrives two blocks later, so 5.5
    // leaves half a block of margin. For Low that is 5.5 × 4096 = 22528 samples.
    const size_t length = (size_t) ((c.mode == modeMinimumPhase ? 3.5 : 5.5) * n);
    const auto left = inputFor<Sample> (length, 11), right = inputFor<Sample> (length, 12);

    std::vector<Sample> outL, outR;
    outL.reserve (length);
    outR.reserve (length);
    size_t nextEvent = 0;
    bool bypassedCalls = false;
    for (size_t start = 0, block = 0; start < length; ++block)
    {
        // Fires every event due at or before this block's start. Block sizes vary, so the exact
        // sample where an event lands depends on the blockSizes cycle, but that cycle is the same
        // in every run.
        for (; nextEvent < std::size (events) && events[nextEvent].at * n <= (double) start; ++nextEvent)
        {
            const auto& e = events[nextEvent];
            switch (e.kind)
            {
                case Event::bandValue: rig.setBand (e.parameterKind, e.band, e.value); break;
                case Event::monitor: rig.setMonitor ((int) e.value); break;
                case Event::bypass: rig.setBypass (e.value > 0.5f); break;
                // The flag persists and goes to every later process call until the next event of
                // this kind.
                case Event::bypassedCalls: bypassedCalls = e.value > 0.5f; break;
                case Event::outputGain: rig.set (entryVolGain, e.value); break;
            }
        }

        // Sizes cycle through blockSizes, and the last block is cut to length.
        const size_t end = std::min (length, start + (size_t) blockSizes[block % std::size (blockSizes)]);
        std::vector<Sample> l (left.begin() + (long) start, left.begin() + (long) end);
        std::vector<Sample> r (right.begin() + (long) start, right.begin() + (long) end);
        rig.process (l, r, bypassedCalls);
        outL.insert (outL.end(), l.begin(), l.end());
        outR.insert (outR.end(), r.begin(), r.end());
        start = end;
    }
    return { outL, outR };
}

template <typename Sample>
bool sameBits (Sample a, Sample b)
{
    // Comparing bytes tells +0 from -0 and matches identical NaN bits, where == would not.
    return std::memcmp (&a, &b, sizeof a) == 0;
}

template <typename Sample>
void expectSameBits (const std::vector<Sample>& fast, const std::vector<Sample>& reference, const char* channel)
{
    ASSERT_EQ (fast.size(), reference.size());
    size_t nonZero = 0;
    for (size_t k = 0; k < fast.size(); ++k)
    {
        ASSERT_TRUE (sameBits (fast[k], reference[k]))
            << channel << " sample " << k << ": " << (double) fast[k] << " against " << (double) reference[k];
        // At least a quarter of the reference must be non-zero, so two runs that are mostly silent
        // cannot pass together.
        nonZero += reference[k] != 0 ? 1 : 0;
    }
    EXPECT_GT (nonZero, fast.size() / 4) << channel;
}

/** With TESSALINE_VECTOR_PATH_DUMP naming a folder, every output goes there as raw samples,
    left then right, so that the outputs of two builds can be compared file by file. */
template <typename Sample>
void dumpOutput (const std::pair<std::vector<Sample>, std::vector<Sample>>& out, const std::string& name)
{
    // Dumping happens only when this environment variable is set.
    const char* folder = std::getenv ("TESSALINE_VECTOR_PATH_DUMP");
    if (folder == nullptr)
        return;
    // Writes folder/name.raw with the left samples first, then the right, in Sample's in-memory
    // byte layout.
    std::ofstream file (std::string (folder) + "/" + name + ".raw", std::ios::binary);
    for (const auto* channel : { &out.first, &out.second })
        file.write (reinterpret_cast<const char*> (channel->data()), (std::streamsize) (channel->size() * sizeof (Sample)));
}

class EngineVectorPath : public ::testing::TestWithParam<Case>
{
protected:
    // For both band sets, runs the reference with stretches off, then a vector run for each width
    // from 2, 4 and 8 that the machine supports. The width is reset to 0 before comparing, so a
    // failing assertion cannot leave it forced for later runs.
    template <typename Sample>
    void check()
    {
        const auto c = GetParam();
        for (const auto* bands : { &bandsA, &bandsB })
        {
            SCOPED_TRACE (bands == &bandsA ? "bands A" : "bands B");
            const auto reference = runScript<Sample> (c, *bands, false);
            const std::string name = "mode" + std::to_string (c.mode) + "-up" + std::to_string (c.upsampling)
                                     + (c.doublePrecision ? "-double" : "-float") + (bands == &bandsA ? "-A" : "-B");
            dumpOutput (reference, name + "-chain");
            for (const int width : { 2, 4, 8 })
            {
                if (! dsp::vectorWidth::isSupported (width))
                    continue;
                SCOPED_TRACE ("vectors of " + juce::String (width) + " doubles");
                dsp::vectorWidth::force (width);
                const auto fast = runScript<Sample> (c, *bands, true);
                dsp::vectorWidth::force (0);
                dumpOutput (fast, name + "-width" + std::to_string (width));
                expectSameBits (fast.first, reference.first, "left");
                expectSameBits (fast.second, reference.second, "right");
            }
        }
    }
};
} // namespace

TEST_P (EngineVectorPath, GivesTheBitsOfTheSampleBySampleBandChain)
{
    if (GetParam().doublePrecision)
        check<double>();
    else
        check<float>();
}

namespace
{
// Every mode is paired with several factors. Upsampling Auto (code 4) appears only with Minimum
// Phase and Low, and mode Auto only at x1 and x8. The sample type alternates along each row.
const Case cases[] = {
    { 5, 0, false }, { 5, 1, true }, { 5, 2, false }, { 5, 3, true }, { 5, 4, false }, // Minimum Phase
    { 3, 0, true }, { 3, 1, false }, { 3, 2, true }, { 3, 3, false }, { 3, 4, true },  // Low
    { 4, 0, false }, { 4, 3, true },                                                 // Auto (Low in real time)
    { 2, 0, false }, { 2, 1, true }, { 2, 2, false }, { 2, 3, true },                  // Medium
    { 1, 0, true }, { 1, 1, false }, { 1, 2, true }, { 1, 3, false },                  // Good
    { 0, 0, false }, { 0, 1, true }, { 0, 2, false }, { 0, 3, true },                  // Best
};

// Builds the test's name from its mode and factor indices, so the mode must be 0 to 5 and the
// upsampling code 0 to 4.
std::string nameOf (const ::testing::TestParamInfo<Case>& info)
{
    const char* modes[] = { "Best", "Good", "Medium", "Low", "Auto", "MinimumPhase" };
    const char* factors[] = { "Off", "X2", "X4", "X8", "AutoFactor" };
    return std::string (modes[info.param.mode]) + factors[info.param.upsampling] + (info.param.doublePrecision ? "Double" : "Float");
}
} // namespace

INSTANTIATE_TEST_SUITE_P (ModesAndFactors, EngineVectorPath, ::testing::ValuesIn (cases), nameOf);

// Every band is off except band 2, a +6 dB peak on the left channel only. The right input is all
// -0.0. In Minimum Phase, every reference sample on the right must be -0.0. In Low, the reference
// is only the bit pattern that each vector run must reproduce.
TEST (EngineVectorPath, AChannelThatNoBandFiltersKeepsItsNegativeZeros)
{
    // A left-only band: the right channel, all negative zeros, passes the band's lane as it
    // passes the band in the chain (in Minimum Phase it comes out as it went in).
    auto run = [] (int mode, bool stretches)
    {
        EngineRig rig;
        rig.engine().setStretchesEnabled (stretches);
        for (int b = 0; b < numBands; ++b)
            rig.setBand (kindRouting, b, (float) routingOff);
        rig.setBand (kindType, 2, (float) filterPeaking);
        rig.setBand (kindGain, 2, 6.0f);
        rig.setBand (kindRouting, 2, (float) routingLeft);
        rig.set (entryProcessingMode, (float) mode);
        rig.set (entryUpsampling, (float) upsamplingOff);
        rig.prepare (rate, 512);
        // 5 × 4096 samples run well past Low's latency of 8192 at x1.
        const size_t length = mode == modeMinimumPhase ? 2048 : 5 * 4096;
        return rig.run (test::noise (length, 13), std::vector<double> (length, -0.0), 512).second;
    };

    for (const int mode : { (int) modeMinimumPhase, (int) modeLinearPhaseLow })
    {
        const auto reference = run (mode, false);
        if (mode == modeMinimumPhase)
            for (size_t k = 0; k < reference.size(); ++k)
                ASSERT_TRUE (reference[k] == 0.0 && std::signbit (reference[k])) << "sample " << k;

        for (const int width : { 2, 4, 8 })
        {
            if (! dsp::vectorWidth::isSupported (width))
                continue;
            SCOPED_TRACE ("mode " + juce::String (mode) + ", vectors of " + juce::String (width) + " doubles");
            dsp::vectorWidth::force (width);
            const auto fast = run (mode, true);
            dsp::vectorWidth::force (0);
            for (size_t k = 0; k < fast.size(); ++k)
                ASSERT_TRUE (sameBits (fast[k], reference[k])) << "sample " << k;
        }
    }
}
