/*
 * Checks the plugin's parameter set against fixed expectations: the mapping between normalised and
 * plain values, the identifiers behind parameterAt and parameterTable, the starting values of the
 * two settings sets, defaults read from the user settings file, and a typed-out row for each of
 * the 57 parameters. Tests reach a parameter either by host index or through byId, which searches
 * by identifier. Each fixture test builds one JucePlugin inside a temporary home, while the
 * settings-store test builds its own plugin once per case.
 */
#include "processor/JucePlugin.h"
#include "settings/GlobalSettings.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace tessaline;

namespace
{
// One worked value of a parameter's mapping: the normalised position, the plain value it must
// give, and the tolerance allowed on that plain value.
struct MappingCase
{
    const char* id;
    float normalised;
    float plain;
    float tolerance;
};

// Worked values of the range mappings.
const MappingCase mappingCases[] = {
    { "fxFreq0", 0.0f, 16.0f, 1e-4f },
    { "fxFreq0", 0.225699f, 80.0f, 0.01f },
    { "fxFreq0", 0.385487f, 250.0f, 0.02f },
    { "fxFreq0", 0.677097f, 2000.0f, 0.2f },
    { "fxFreq0", 0.856729f, 7200.0f, 0.5f },
    { "fxFreq0", 0.934089f, 12500.0f, 1.0f },
    { "fxFreq0", 0.985225f, 18000.0f, 1.5f },
    { "fxFreq0", 0.25f, 95.137f, 0.001f },
    { "fxFreq0", 0.5f, 565.685f, 0.005f },
    { "fxFreq0", 0.75f, 3363.586f, 0.02f },
    { "fxFreq7", 1.0f, 20000.0f, 0.0f },
    { "fxVolGain", 0.0f, -18.0f, 0.0f },
    { "fxVolGain", 0.5f, 0.0f, 0.0f },
    { "fxVolGain", 1.0f, 18.0f, 0.0f },
    { "fxGain4", 0.25f, -9.0f, 0.0f },
    { "fxBW3", 0.307692f, 1.3f, 1e-5f },
    { "fxBW3", 0.0f, 0.1f, 0.0f },
    { "fxBW3", 1.0f, 4.0f, 0.0f },
};

// Scans every parameter, skipping any that is not a RangedAudioParameter, and returns nullptr when
// none has the identifier.
juce::RangedAudioParameter* byId (JucePlugin& p, const juce::String& id)
{
    for (auto* param : p.getParameters())
        if (auto* r = dynamic_cast<juce::RangedAudioParameter*> (param); r != nullptr && r->getParameterID() == id)
            return r;
    return nullptr;
}
} // namespace

// The temporary home is declared before the plugin, so it is in place while the plugin is built
// and is destroyed only after it.
class ParameterSet : public ::testing::Test
{
protected:
    test::ScopedTemporaryHome home;
    JucePlugin plugin;
};

TEST_F (ParameterSet, MapsNormalisedToPlainAndBack)
{
    for (const auto& c : mappingCases)
    {
        SCOPED_TRACE (juce::String (c.id) + " @ " + juce::String (c.normalised));
        auto* p = byId (plugin, c.id);
        ASSERT_NE (p, nullptr);
        p->setValueNotifyingHost (c.normalised);
        EXPECT_NEAR (p->convertFrom0to1 (p->getValue()), c.plain, c.tolerance);
        EXPECT_NEAR (p->convertTo0to1 (c.plain), c.normalised, 2e-6f);
    }
}

// The seven normalised values are the positions of the seven default frequencies among the mapping
// cases (16 at 0, 80 at 0.225699 and so on), one per band.
TEST_F (ParameterSet, FrequencyDefaultsMatchTheirNormalisedValues)
{
    const float normalised[] = { 0.0f, 0.225699f, 0.385487f, 0.677097f, 0.856729f, 0.934089f, 0.985225f };
    for (int b = 0; b < numBands; ++b)
        EXPECT_NEAR (plugin.parameterTable[(size_t) bandEntry (kindFrequency, b)]->getDefaultValue(), normalised[b], 2e-6f) << b;
}

// Plain values outside 16…20000 clamp to the ends of the normalised range, and the top position
// gives exactly 20000.
TEST_F (ParameterSet, FrequencyIsLimitedToItsRange)
{
    auto* f = byId (plugin, "fxFreq0");
    EXPECT_EQ (f->convertTo0to1 (30000.0f), 1.0f);
    EXPECT_EQ (f->convertTo0to1 (3.0f), 0.0f);
    f->setValueNotifyingHost (1.0f);
    EXPECT_EQ (plugin.plainValue (bandEntry (kindFrequency, 0)), 20000.0f);
}

// A negative tableEntry marks a parameter with no place in parameterTable; every other entry must
// point at the same object the host sees at that index. Frequency band 6 is "fxFreq7", because the
// identifiers skip fxFreq6.
TEST_F (ParameterSet, TableEntriesFollowKindAndBand)
{
    const auto& specs = parameterInfoTable();
    for (int i = 0; i < numParameters; ++i)
    {
        const auto& s = specs[(size_t) i];
        auto* p = plugin.parameterAt (i);
        EXPECT_EQ (p->getParameterID(), juce::String (s.id));
        if (s.tableEntry >= 0)
            EXPECT_EQ (plugin.parameterTable[(size_t) s.tableEntry], p) << s.id;
    }
    EXPECT_EQ (plugin.parameterTable[(size_t) bandEntry (kindFrequency, 6)]->getParameterID(), "fxFreq7");
    EXPECT_EQ (plugin.parameterTable[(size_t) bandEntry (kindType, 5)]->getParameterID(), "fxType5");
    EXPECT_EQ (plugin.plainValue (bandEntry (kindType, 5)), 5.0f);
    EXPECT_EQ (plugin.parameterTable[entryResol]->getParameterID(), "fxResol");
    EXPECT_EQ (plugin.fxModeParameter->getParameterID(), "fxMode");
    EXPECT_EQ (plugin.fxBypassParameter->getParameterID(), "fxBypass");
}

// Both settings sets hold normalised values, each equal to its parameter's default while the
// plugin is new.
TEST_F (ParameterSet, SettingsSetsStartWithTheDefaults)
{
    for (int i = 0; i < numParameters; ++i)
    {
        EXPECT_EQ (plugin.setASnapshot[i], plugin.parameterAt (i)->getDefaultValue()) << i;
        EXPECT_EQ (plugin.setBSnapshot[i], plugin.parameterAt (i)->getDefaultValue()) << i;
    }
}

// Each case writes the user settings file itself, then builds a plugin that must take its
// processing-mode and upsampling defaults from it. Missing keys give 5 and 4; "x3" has no leading
// digits and gives 0, while "1abc" gives 1; 17 clamps down to 5 and −3 up to 0. The defaults are
// stored normalised, so mode 5 of 0…5 is 1.0 and upsampling 2 of 0…4 is 0.5.
TEST (ParameterDefaultsFromSettings, ReadFromTheUserSettingsStore)
{
    struct Case
    {
        // nullptr leaves the key out of the file, so the built-in default must apply.
        const char* modeText; // nullptr: key missing
        const char* upText;
        int mode, up;
    };
    const Case cases[] = {
        { nullptr, nullptr, 5, 4 },
        { "0", "2", 0, 2 },
        { "x3", "1abc", 0, 1 },
        { "17", "-3", 5, 0 }, // an edited file outside the range is limited, for host and engine alike
    };

    for (const auto& c : cases)
    {
        test::ScopedTemporaryHome home;
        juce::PropertiesFile::Options o = GlobalSettings::currentFileOptions();
        {
            juce::PropertiesFile f (o);
            f.setValue ("P3V5hnjusfk", "700");
            if (c.modeText) f.setValue ("UBddVJeyb23", c.modeText);
            if (c.upText) f.setValue ("eVVgfyYDBW8", c.upText);
            ASSERT_TRUE (f.save());
        }
        // The settings object is deleted so the plugin built next reads the file just saved
        // instead of an instance made earlier.
        GlobalSettings::deleteInstance();
        {
            JucePlugin plugin;
            EXPECT_EQ (plugin.plainValue (entryProcessingMode), (float) c.mode);
            EXPECT_EQ (plugin.plainValue (entryUpsampling), (float) c.up);
            EXPECT_EQ (plugin.parameterTable[entryProcessingMode]->getDefaultValue(), (float) c.mode / 5.0f);
            EXPECT_EQ (plugin.parameterTable[entryUpsampling]->getDefaultValue(), (float) c.up / 4.0f);
        }
        // Deleted again so neither the next case nor a later test sees this case's values.
        GlobalSettings::deleteInstance();
    }
}

//==============================================================================
// The parameter set as the format fixes it, typed out row by row: identifier, name, class,
// plain range and plain default (the store-based defaults of a fresh user settings store).
namespace
{
// Which JUCE parameter class a row requires: AudioParameterBool, AudioParameterFloat or
// AudioParameterInt.
enum class Kind
{
    boolean,
    floating,
    integer
};

struct Row
{
    const char* id;
    const char* name;
    Kind kind;
    float minimum, maximum, defaultPlain;
};

// Row i describes the parameter at host index i; the identifiers run fxGain1 to fxGain7 with no
// fxGain0, and jump from fxFreq5 to fxFreq7.
const Row parameterTableRows[] = {
    { "fxBypass", "Bypass", Kind::boolean, 0, 1, 0 },
    { "fxVolGain", "Output Gain", Kind::floating, -18, 18, 0 },
    { "fxGain1", "Gain C1", Kind::floating, -18, 18, 0 },
    { "fxGain2", "Gain C2", Kind::floating, -18, 18, 0 },
    { "fxGain3", "Gain C3", Kind::floating, -18, 18, 0 },
    { "fxGain4", "Gain C4", Kind::floating, -18, 18, 0 },
    { "fxGain5", "Gain C5", Kind::floating, -18, 18, 0 },
    { "fxGain6", "Gain C6", Kind::floating, -18, 18, 0 },
    { "fxGain7", "Gain C7", Kind::floating, -18, 18, 0 },
    { "fxFreq0", "Freq C1", Kind::floating, 16, 20000, 16 },
    { "fxFreq1", "Freq C2", Kind::floating, 16, 20000, 80 },
    { "fxFreq2", "Freq C3", Kind::floating, 16, 20000, 250 },
    { "fxFreq3", "Freq C4", Kind::floating, 16, 20000, 2000 },
    { "fxFreq4", "Freq C5", Kind::floating, 16, 20000, 7200 },
    { "fxFreq5", "Freq C6", Kind::floating, 16, 20000, 12500 },
    { "fxFreq7", "Freq C7", Kind::floating, 16, 20000, 18000 },
    { "fxBW1", "BW C1", Kind::floating, 0.1f, 4.0f, 1.3f },
    { "fxBW2", "BW C2", Kind::floating, 0.1f, 4.0f, 1.3f },
    { "fxBW3", "BW C3", Kind::floating, 0.1f, 4.0f, 1.3f },
    { "fxBW4", "BW C4", Kind::floating, 0.1f, 4.0f, 1.3f },
    { "fxBW5", "BW C5", Kind::floating, 0.1f, 4.0f, 1.3f },
    { "fxBW6", "BW C6", Kind::floating, 0.1f, 4.0f, 1.3f },
    { "fxBW7", "BW C7", Kind::floating, 0.1f, 4.0f, 1.3f },
    { "fxSlope1", "Slope C1", Kind::integer, 0, 3, 1 },
    { "fxSlope2", "Slope C2", Kind::integer, 0, 3, 1 },
    { "fxSlope3", "Slope C3", Kind::integer, 0, 3, 1 },
    { "fxSlope4", "Slope C4", Kind::integer, 0, 3, 1 },
    { "fxSlope5", "Slope C5", Kind::integer, 0, 3, 1 },
    { "fxSlope6", "Slope C6", Kind::integer, 0, 3, 1 },
    { "fxSlope7", "Slope C7", Kind::integer, 0, 3, 1 },
    { "fxEna1", "ENA C1", Kind::integer, 0, 5, 0 },
    { "fxEna2", "ENA C2", Kind::integer, 0, 5, 0 },
    { "fxEna3", "ENA C3", Kind::integer, 0, 5, 0 },
    { "fxEna4", "ENA C4", Kind::integer, 0, 5, 0 },
    { "fxEna5", "ENA C5", Kind::integer, 0, 5, 0 },
    { "fxEna6", "ENA C6", Kind::integer, 0, 5, 0 },
    { "fxEna7", "ENA C7", Kind::integer, 0, 5, 0 },
    { "fxType0", "Filter Type C1", Kind::integer, 0, 5, 2 },
    { "fxType1", "Filter Type C2", Kind::integer, 0, 5, 3 },
    { "fxType2", "Filter Type C3", Kind::integer, 0, 5, 0 },
    { "fxType3", "Filter Type C4", Kind::integer, 0, 5, 0 },
    { "fxType4", "Filter Type C5", Kind::integer, 0, 5, 0 },
    { "fxType5", "Filter Type C6", Kind::integer, 0, 5, 5 },
    { "fxType6", "Filter Type C7", Kind::integer, 0, 5, 1 },
    { "fxLinP1", "Linear Phase Switch C1", Kind::boolean, 0, 1, 0 },
    { "fxLinP2", "Linear Phase Switch C2", Kind::boolean, 0, 1, 0 },
    { "fxLinP3", "Linear Phase Switch C3", Kind::boolean, 0, 1, 0 },
    { "fxLinP4", "Linear Phase Switch C4", Kind::boolean, 0, 1, 0 },
    { "fxLinP5", "Linear Phase Switch C5", Kind::boolean, 0, 1, 0 },
    { "fxLinP6", "Linear Phase Switch C6", Kind::boolean, 0, 1, 0 },
    { "fxLinP7", "Linear Phase Switch C7", Kind::boolean, 0, 1, 0 },
    { "fxSelectedBand", "Selected Band", Kind::integer, 0, 6, 0 },
    { "fxMode", "Monitor Mode", Kind::integer, 0, 5, 0 },
    { "fxEnaAB", "AB", Kind::boolean, 0, 1, 0 },
    { "fxProcessingMode", "Processing Mode", Kind::integer, 0, 5, 5 },
    { "fxUpsampling", "Upsampling Factor", Kind::integer, 0, 4, 4 },
    { "fxResol", "FFT Resolution", Kind::integer, 0, 4, 4 },
};
} // namespace

// Both the table and the plugin must have 57 entries, so the loop below covers every parameter and
// leaves no row unchecked.
TEST_F (ParameterSet, MatchesTheTableOfTheFormat)
{
    ASSERT_EQ (std::size (parameterTableRows), 57u);
    ASSERT_EQ (plugin.getParameters().size(), 57);

    for (int i = 0; i < 57; ++i)
    {
        const auto& row = parameterTableRows[i];
        SCOPED_TRACE (juce::String (i) + " " + row.id);
        auto* p = plugin.parameterAt (i);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), row.id);
        // 100 characters is longer than any name in the table, so the full name is compared.
        EXPECT_EQ (p->getName (100), row.name);
        EXPECT_EQ (p->getLabel(), "");
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);

        const auto& range = p->getNormalisableRange();
        EXPECT_EQ (range.start, row.minimum);
        EXPECT_EQ (range.end, row.maximum);
        switch (row.kind)
        {
            case Kind::boolean:  EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (p), nullptr); break;
            case Kind::floating: EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (p), nullptr); break;
            case Kind::integer:  EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (p), nullptr); break;
        }
        // The default is compared in plain units, with a tolerance of 1e-5 times the larger of 1
        // and the default: 18000 allows 0.18, and defaults up to 1 allow 1e-5.
        EXPECT_NEAR (p->convertFrom0to1 (p->getDefaultValue()), row.defaultPlain, 1e-5f * juce::jmax (1.0f, row.defaultPlain));
    }
}
