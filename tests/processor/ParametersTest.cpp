#include "processor/JucePlugin.h"
#include "settings/GlobalSettings.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace tessaline;

namespace
{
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

juce::RangedAudioParameter* byId (JucePlugin& p, const juce::String& id)
{
    for (auto* param : p.getParameters())
        if (auto* r = dynamic_cast<juce::RangedAudioParameter*> (param); r != nullptr && r->getParameterID() == id)
            return r;
    return nullptr;
}
} // namespace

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

TEST_F (ParameterSet, FrequencyDefaultsMatchTheirNormalisedValues)
{
    const float normalised[] = { 0.0f, 0.225699f, 0.385487f, 0.677097f, 0.856729f, 0.934089f, 0.985225f };
    for (int b = 0; b < numBands; ++b)
        EXPECT_NEAR (plugin.parameterTable[(size_t) bandEntry (kindFrequency, b)]->getDefaultValue(), normalised[b], 2e-6f) << b;
}

TEST_F (ParameterSet, FrequencyIsLimitedToItsRange)
{
    auto* f = byId (plugin, "fxFreq0");
    EXPECT_EQ (f->convertTo0to1 (30000.0f), 1.0f);
    EXPECT_EQ (f->convertTo0to1 (3.0f), 0.0f);
    f->setValueNotifyingHost (1.0f);
    EXPECT_EQ (plugin.plainValue (bandEntry (kindFrequency, 0)), 20000.0f);
}

TEST_F (ParameterSet, TableEntriesFollowKindAndBand)
{
    const auto& specs = parameterSpecs();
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

TEST_F (ParameterSet, SettingsSetsStartWithTheDefaults)
{
    for (int i = 0; i < numParameters; ++i)
    {
        EXPECT_EQ (plugin.setASnapshot[i], plugin.parameterAt (i)->getDefaultValue()) << i;
        EXPECT_EQ (plugin.setBSnapshot[i], plugin.parameterAt (i)->getDefaultValue()) << i;
    }
}

TEST (ParameterDefaultsFromSettings, ReadFromTheUserSettingsStore)
{
    struct Case
    {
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
        GlobalSettings::deleteInstance();
        {
            JucePlugin plugin;
            EXPECT_EQ (plugin.plainValue (entryProcessingMode), (float) c.mode);
            EXPECT_EQ (plugin.plainValue (entryUpsampling), (float) c.up);
            EXPECT_EQ (plugin.parameterTable[entryProcessingMode]->getDefaultValue(), (float) c.mode / 5.0f);
            EXPECT_EQ (plugin.parameterTable[entryUpsampling]->getDefaultValue(), (float) c.up / 4.0f);
        }
        GlobalSettings::deleteInstance();
    }
}
