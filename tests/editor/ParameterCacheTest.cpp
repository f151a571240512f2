/*
 * Tests ParameterCache, which the editor uses to hold the plug-in's parameter values in plain
 * units, against a real JucePlugin. fill reads every parameter at once. update takes a host
 * parameter index and a normalised value, converts it through that parameter's range and writes
 * only the matching field. Band parameters sit in parameterTable at bandEntry (kind, band), while
 * bypass and monitor mode are separate parameters outside the table. Out-of-range indices and
 * non-finite values must leave the cache unchanged.
 */
#include "editor/ParameterCache.h"
#include "processor/JucePlugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tessaline
{
namespace
{

struct ParameterCacheTest : ::testing::Test
{
    JucePlugin plugin;
    ParameterCache cache;

    // A table entry's host index comes from the parameter itself, and update is called with that
    // host index rather than with the table entry number.
    int hostIndexOf (int entry) const { return plugin.parameterTable[(size_t) entry]->getParameterIndex(); }

    static bool sameValues (const ParameterCache& a, const ParameterCache& b)
    {
        // Every field is compared exactly, so a single stray write anywhere fails the update
        // tests.
        return a.bypass == b.bypass && a.monitorMode == b.monitorMode && a.gain == b.gain && a.freq == b.freq
            && a.bw == b.bw && a.slope == b.slope && a.ena == b.ena && a.type == b.type && a.linP == b.linP
            && a.volGain == b.volGain && a.enaAB == b.enaAB && a.resol == b.resol
            && a.processingMode == b.processingMode && a.upsampling == b.upsampling
            && a.selectedBand == b.selectedBand;
    }
};

TEST_F (ParameterCacheTest, FillTakesEveryParameterRealValue)
{
    // Move a few parameters away from their defaults so the fill has something to find.
    plugin.parameterTable[bandEntry (kindGain, 2)]->setValueNotifyingHost (0.75f);
    // Routing is set through convertTo0to1 so that the stored normalised value maps back to the
    // plain code 4, as cache.ena[6] checks.
    plugin.parameterTable[bandEntry (kindRouting, 6)]->setValueNotifyingHost (plugin.parameterTable[bandEntry (kindRouting, 6)]->convertTo0to1 (4.0f));
    // Monitor mode 3 and bypass on go to the two parameters outside the table.
    plugin.fxModeParameter->setValueNotifyingHost (plugin.fxModeParameter->convertTo0to1 (3.0f));
    plugin.fxBypassParameter->setValueNotifyingHost (1.0f);

    cache.fill (plugin);

    // Floats are compared to within four units in the last place. Integer fields take the plain
    // value truncated, and linear phase counts any nonzero value as on.
    for (int b = 0; b < numBands; ++b)
    {
        const auto i = (size_t) b;
        // The normalised round trip may move a float by its last digit.
        EXPECT_FLOAT_EQ ((float) cache.gain[i], plugin.plainValue (bandEntry (kindGain, b))) << b;
        EXPECT_FLOAT_EQ ((float) cache.freq[i], plugin.plainValue (bandEntry (kindFrequency, b))) << b;
        EXPECT_FLOAT_EQ ((float) cache.bw[i], plugin.plainValue (bandEntry (kindBandwidth, b))) << b;
        EXPECT_EQ (cache.slope[i], (int) plugin.plainValue (bandEntry (kindSlope, b))) << b;
        EXPECT_EQ (cache.ena[i], (int) plugin.plainValue (bandEntry (kindRouting, b))) << b;
        EXPECT_EQ (cache.type[i], (int) plugin.plainValue (bandEntry (kindType, b))) << b;
        EXPECT_EQ (cache.linP[i], plugin.plainValue (bandEntry (kindLinearPhase, b)) != 0.0f) << b;
    }
    // Normalised 0.75 on band 2's gain reads back as 9.0 in plain units.
    EXPECT_EQ (cache.gain[2], 9.0);
    EXPECT_EQ (cache.ena[6], 4);
    EXPECT_EQ (cache.monitorMode, 3);
    EXPECT_TRUE (cache.bypass);
    EXPECT_FLOAT_EQ (cache.volGain, plugin.plainValue (entryVolGain));
    EXPECT_EQ (cache.resol, plugin.plainValue (entryResol));
    EXPECT_EQ (cache.processingMode, (int) plugin.plainValue (entryProcessingMode));
    EXPECT_EQ (cache.upsampling, (int) plugin.plainValue (entryUpsampling));
    EXPECT_EQ (cache.selectedBand, (int) plugin.plainValue (entrySelectedBand));
    EXPECT_EQ (cache.enaAB, plugin.plainValue (entryEnaAB) != 0.0f);
}

// Each row names the entry to move, the normalised value to send, the plain value expected, and a
// reader that pulls the matching field out as a double. This lets bool, int, float and double
// fields share one check.
struct UpdateCase
{
    const char* what;
    int entry; ///< parameterTable entry, or bypassSlot / monitorSlot
    float normalised;
    double expected;
    double (*read) (const ParameterCache&);
};

// Plain results follow each parameter's own range. For example, 0.25 on a band gain gives -9, and
// 0 and 1 on a frequency give 16 and 20000.
const UpdateCase updateCases[] = {
    { "first band's frequency at the top", bandEntry (kindFrequency, 0), 1.0f, 20000.0, [] (const ParameterCache& c) { return c.freq[0]; } },
    { "band C7's frequency (fxFreq7)", bandEntry (kindFrequency, 6), 0.0f, 16.0, [] (const ParameterCache& c) { return c.freq[6]; } },
    { "output gain at the middle", entryVolGain, 0.5f, 0.0, [] (const ParameterCache& c) { return (double) c.volGain; } },
    { "band gain", bandEntry (kindGain, 4), 0.25f, -9.0, [] (const ParameterCache& c) { return c.gain[4]; } },
    { "bandwidth", bandEntry (kindBandwidth, 1), 1.0f, 4.0, [] (const ParameterCache& c) { return c.bw[1]; } },
    { "linear phase on", bandEntry (kindLinearPhase, 3), 1.0f, 1.0, [] (const ParameterCache& c) { return c.linP[3] ? 1.0 : 0.0; } },
    { "linear phase off", bandEntry (kindLinearPhase, 3), 0.0f, 0.0, [] (const ParameterCache& c) { return c.linP[3] ? 1.0 : 0.0; } },
    { "slope code", bandEntry (kindSlope, 5), 1.0f, 3.0, [] (const ParameterCache& c) { return (double) c.slope[5]; } },
    { "routing code", bandEntry (kindRouting, 0), 1.0f, 5.0, [] (const ParameterCache& c) { return (double) c.ena[0]; } },
    { "filter type code", bandEntry (kindType, 2), 0.0f, 0.0, [] (const ParameterCache& c) { return (double) c.type[2]; } },
    { "zoom", entryResol, 0.5f, 2.0, [] (const ParameterCache& c) { return (double) c.resol; } },
    { "set B active", entryEnaAB, 1.0f, 1.0, [] (const ParameterCache& c) { return c.enaAB ? 1.0 : 0.0; } },
    { "processing mode", entryProcessingMode, 0.0f, 0.0, [] (const ParameterCache& c) { return (double) c.processingMode; } },
    { "upsampling", entryUpsampling, 0.5f, 2.0, [] (const ParameterCache& c) { return (double) c.upsampling; } },
    { "selected band", entrySelectedBand, 1.0f, 6.0, [] (const ParameterCache& c) { return (double) c.selectedBand; } },
    { "bypass", bypassSlot, 1.0f, 1.0, [] (const ParameterCache& c) { return c.bypass ? 1.0 : 0.0; } },
    { "monitor mode", monitorSlot, 0.4f, 2.0, [] (const ParameterCache& c) { return (double) c.monitorMode; } },
};

TEST_F (ParameterCacheTest, EachIndexReachesItsOwnFieldOnly)
{
    cache.fill (plugin);

    for (const auto& c : updateCases)
    {
        SCOPED_TRACE (c.what);
        // The two sentinel entries select the bypass and monitor-mode parameters, which are
        // outside the table.
        const juce::AudioProcessorParameter* p = c.entry == bypassSlot ? static_cast<juce::AudioProcessorParameter*> (plugin.fxBypassParameter)
                                               : c.entry == monitorSlot   ? static_cast<juce::AudioProcessorParameter*> (plugin.fxModeParameter)
                                                                       : plugin.parameterTable[(size_t) c.entry];

        // This snapshot is compared once the parameter's own value has been sent back.
        const ParameterCache before = cache;
        cache.update (plugin, p->getParameterIndex(), c.normalised);
        EXPECT_NEAR (c.read (cache), c.expected, 1e-3);

        // Putting back this one parameter's value restores the whole cache: no other field moved.
        cache.update (plugin, p->getParameterIndex(), p->getValue());
        EXPECT_TRUE (sameValues (cache, before));
    }
}

TEST_F (ParameterCacheTest, TableEntriesSevenAndThirteenAreTheFirstAndLastBandFrequencies)
{
    // Entries 7 and 13 carry the IDs fxFreq0 and fxFreq7, yet the cache stores them at freq[0] and
    // freq[6].
    EXPECT_EQ (plugin.parameterTable[7]->getParameterID(), "fxFreq0");
    EXPECT_EQ (plugin.parameterTable[13]->getParameterID(), "fxFreq7");

    cache.update (plugin, hostIndexOf (7), 1.0f);
    cache.update (plugin, hostIndexOf (13), 1.0f);
    EXPECT_NEAR (cache.freq[0], 20000.0, 0.01);
    EXPECT_NEAR (cache.freq[6], 20000.0, 0.01);
}

TEST_F (ParameterCacheTest, BadIndicesAndValuesChangeNothing)
{
    cache.fill (plugin);
    const ParameterCache before = cache;

    // Indices below 0, one past the end (numParameters), far beyond it and INT_MIN are all
    // ignored.
    for (int index : { -1, numParameters, 1000, std::numeric_limits<int>::min() })
        cache.update (plugin, index, 1.0f);
    EXPECT_TRUE (sameValues (cache, before));

    // NaN and infinity sent to every valid index leave every field as it was.
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        for (int index = 0; index < numParameters; ++index)
            cache.update (plugin, index, bad);
    EXPECT_TRUE (sameValues (cache, before));
}

} // namespace
} // namespace tessaline
