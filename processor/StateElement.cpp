#include "processor/StateElement.h"

#include "processor/ClientStateChecks.h"
#include "processor/JucePlugin.h"
#include "settings/XmlTextCheck.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace tessaline
{

namespace
{
constexpr const char* bandPrefixes[] = { "fxGain", "fxFreq", "fxBW", "fxSlope", "fxEna", "fxType", "fxLinP" };
constexpr int bandKinds[] = { kindGain, kindFrequency, kindBandwidth, kindSlope, kindRouting, kindType, kindLinearPhase };

// The attribute names of the settings sets: "A_Buf" holds set B and "B_Buf" holds set A.
// Every stored project relies on that swap.
juce::String setBAttribute (int index) { return "A_Buf" + juce::String (index); }
juce::String setAAttribute (int index) { return "B_Buf" + juce::String (index); }

bool isOn (float plain) noexcept { return plain >= 0.5f; }

/** How a parameter's value is written and read in the element. */
enum class TextForm
{
    real,
    integer,
    onOff
};

TextForm formOf (ParameterClass c) noexcept
{
    switch (c)
    {
        case ParameterClass::floating: return TextForm::real;
        case ParameterClass::integer:  return TextForm::integer;
        case ParameterClass::boolean:  return TextForm::onOff;
    }
    return TextForm::real;
}

void writeValue (juce::XmlElement& xml, const juce::String& name, float plain, TextForm form)
{
    switch (form)
    {
        case TextForm::real:    xml.setAttribute (name, (double) plain); break;
        case TextForm::integer: xml.setAttribute (name, juce::roundToInt (plain)); break;
        case TextForm::onOff:   xml.setAttribute (name, isOn (plain) ? 1 : 0); break;
    }
}

/** A double attribute, or the fallback when it is missing or reads as NaN or infinity. */
double finiteDouble (const juce::XmlElement& xml, const juce::String& name, double fallback)
{
    if (! xml.hasAttribute (name))
        return fallback;
    const double v = readStateDouble (xml.getStringAttribute (name));
    return std::isfinite (v) ? v : fallback;
}

/** An integer attribute, or the fallback when it is missing. */
int intAttribute (const juce::XmlElement& xml, const juce::String& name, int fallback)
{
    return xml.hasAttribute (name) ? readStateInt (xml.getStringAttribute (name)) : fallback;
}

/** The plain value an attribute asks for; the current one when it is missing or unusable. */
float readValue (const juce::XmlElement& xml, const juce::String& name, float currentPlain, TextForm form)
{
    switch (form)
    {
        case TextForm::real:    return (float) finiteDouble (xml, name, (double) currentPlain);
        case TextForm::integer: return (float) intAttribute (xml, name, juce::roundToInt (currentPlain));
        case TextForm::onOff:   return xml.getBoolAttribute (name, isOn (currentPlain)) ? 1.0f : 0.0f;
    }
    return currentPlain;
}

/** An array entry: unclamped, but never NaN or infinite (also not after rounding to float). */
float readEntry (const juce::XmlElement& xml, const juce::String& name, float current)
{
    const auto v = (float) finiteDouble (xml, name, (double) current);
    return std::isfinite (v) ? v : current;
}

/** Whether a block holds the binary XML form with a text the parser may see. */
bool holdsCheckedText (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != 0x21324356u)
        return false;
    const auto* raw = static_cast<const uint8_t*> (data);
    const auto length = (int) juce::ByteOrder::littleEndianInt (raw + 4);
    if (length <= 0)
        return false;
    return checkXmlText (reinterpret_cast<const char*> (raw + 8), (size_t) juce::jmin (length, sizeInBytes - 8))
           == XmlTextProblem::none;
}

/** Whether the text of a binary XML block ends like a whole element. The framework's parser
    also returns an element whose start tag was cut off with the data (an attribute cut right
    after its opening quote even reads as empty, so as 0): such a block is no state. */
bool endsWithCompleteElement (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 8)
        return true; // the framework's own checks refuse it
    const auto* raw = static_cast<const uint8_t*> (data);
    const auto length = (int) juce::ByteOrder::littleEndianInt (raw + 4);
    if (length <= 0)
        return true;

    const auto* text = raw + 8;
    int end = juce::jmin (length, sizeInBytes - 8);
    if (const void* zero = std::memchr (text, 0, (size_t) end))
        end = (int) (static_cast<const uint8_t*> (zero) - text);
    while (end > 0 && juce::CharacterFunctions::isWhitespace ((char) text[end - 1]))
        --end;
    return end > 0 && text[end - 1] == '>';
}
} // namespace

juce::String bandAttributeName (int kind, int band)
{
    return bandPrefixes[kind] + juce::String (band);
}

std::unique_ptr<juce::XmlElement> readStateElement (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0 || sizeInBytes > maxStateBytes)
        return {};

    if (! holdsCheckedText (data, sizeInBytes) || ! endsWithCompleteElement (data, sizeInBytes))
        return {};

    auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (stateTag))
        return {};
    return xml;
}

bool isStateChunk (const void* data, int sizeInBytes)
{
    return readStateElement (data, sizeInBytes) != nullptr;
}

double readStateDouble (const juce::String& text)
{
    const auto* s = text.getCharPointer().findEndOfWhitespace().getAddress();
    constexpr auto infinity = std::numeric_limits<double>::infinity();

    bool negative = false;
    if (*s == '-' || *s == '+')
        negative = (*s++ == '-');

    auto startsWithWord = [s] (const char* word)
    {
        for (int i = 0; i < 3; ++i)
            if ((s[i] | 0x20) != word[i])
                return false;
        return true;
    };
    if (startsWithWord ("nan"))
        return std::numeric_limits<double>::quiet_NaN();
    if (startsWithWord ("inf"))
        return negative ? -infinity : infinity;

    // The significant digits (at most 40 are kept) and the power of ten of the last one kept.
    // Counts saturate far beyond the double range, so no length of text can overflow them.
    constexpr long long saturation = 1'000'000'000;
    char digits[48];
    int numDigits = 0;
    long long scale = 0;
    bool anyDigit = false, point = false;
    for (;; ++s)
    {
        if (*s >= '0' && *s <= '9')
        {
            anyDigit = true;
            if (numDigits == 0 && *s == '0')
            {
                if (point)
                    scale = juce::jmax (-saturation, scale - 1);
                continue;
            }
            if (numDigits < 40)
            {
                digits[numDigits++] = *s;
                if (point)
                    scale = juce::jmax (-saturation, scale - 1);
            }
            else if (! point)
            {
                scale = juce::jmin (saturation, scale + 1);
            }
        }
        else if (*s == '.' && ! point)
        {
            point = true;
        }
        else
        {
            break;
        }
    }

    if (! anyDigit)
        return 0.0;

    if (*s == 'e' || *s == 'E')
    {
        const auto* e = s + 1;
        bool negativeExponent = false;
        if (*e == '-' || *e == '+')
            negativeExponent = (*e++ == '-');
        if (*e >= '0' && *e <= '9')
        {
            long long exponent = 0;
            for (; *e >= '0' && *e <= '9'; ++e)
                exponent = juce::jmin (saturation, exponent * 10 + (*e - '0'));
            scale += negativeExponent ? -exponent : exponent;
        }
    }

    const double zero = negative ? -0.0 : 0.0;
    if (numDigits == 0)
        return zero;

    // The power of ten of the leading digit decides overflow and underflow before the
    // conversion sees the number.
    const long long leadingPower = scale + numDigits - 1;
    if (leadingPower > 309)
        return negative ? -infinity : infinity;
    if (leadingPower < -330)
        return zero;

    char buffer[72];
    std::memcpy (buffer, digits, (size_t) numDigits);
    const auto length = numDigits + std::snprintf (buffer + numDigits, sizeof buffer - (size_t) numDigits, "e%lld", scale);
    double v = 0.0;
    const auto result = std::from_chars (buffer, buffer + length, v);
    if (result.ec == std::errc::result_out_of_range)
        v = leadingPower > 0 ? infinity : 0.0;
    return negative ? -v : v;
}

int readStateInt (const juce::String& text)
{
    return leadingInteger (text.getCharPointer().findEndOfWhitespace().getAddress());
}

void setParameterNotifying (juce::AudioProcessorParameter& parameter, float normalisedValue)
{
    parameter.setValue (normalisedValue);
    parameter.sendValueChangedMessageToListeners (normalisedValue);
}

//==============================================================================
juce::XmlElement JucePlugin::createStateXml() const
{
    juce::XmlElement xml (stateTag);

    for (int band = 0; band < numBands; ++band)
        for (auto kind : bandKinds)
        {
            const int entry = bandEntry (kind, band);
            writeValue (xml, bandAttributeName (kind, band), plainValue (entry), formOf (tableClasses[(size_t) entry]));
        }

    writeValue (xml, "fxBypass", plainValueAtHostIndex (hostBypass), TextForm::onOff);
    writeValue (xml, "fxMode", plainValueAtHostIndex (hostMonitorMode), TextForm::integer);
    writeValue (xml, "fxEnaAB", plainValue (entryEnaAB), TextForm::onOff);
    writeValue (xml, "fxVolGain", plainValue (entryVolGain), TextForm::real);
    writeValue (xml, "fxResol", plainValue (entryResol), TextForm::integer);
    writeValue (xml, "fxProcessingMode", plainValue (entryProcessingMode), TextForm::integer);
    writeValue (xml, "fxUpsampling", plainValue (entryUpsampling), TextForm::integer);
    writeValue (xml, "fxSelectedBand", plainValue (entrySelectedBand), TextForm::integer);

    const int count = juce::jmin (numParameters, getParameters().size());
    for (int j = 0; j < count; ++j)
    {
        if (j == hostEnaAB)
            continue;
        xml.setAttribute (setBAttribute (j), (double) setBSnapshot[(size_t) j]);
        xml.setAttribute (setAAttribute (j), (double) setASnapshot[(size_t) j]);
    }

    return xml;
}

void JucePlugin::applyStateXml (const juce::XmlElement& xml)
{
    auto apply = [&xml] (juce::RangedAudioParameter& p, const juce::String& name, float currentPlain, TextForm form)
    {
        const float plain = readValue (xml, name, currentPlain, form);
        setParameterNotifying (p, p.convertTo0to1 (plain));
    };
    auto applyEntry = [&] (int entry, const char* name)
    {
        apply (*parameterTable[(size_t) entry], name, plainValue (entry), formOf (tableClasses[(size_t) entry]));
    };

    for (int band = 0; band < numBands; ++band)
        for (auto kind : bandKinds)
        {
            const int entry = bandEntry (kind, band);
            apply (*parameterTable[(size_t) entry], bandAttributeName (kind, band), plainValue (entry),
                   formOf (tableClasses[(size_t) entry]));
        }

    apply (*fxBypassParameter, "fxBypass", plainValueAtHostIndex (hostBypass), TextForm::onOff);
    apply (*fxModeParameter, "fxMode", plainValueAtHostIndex (hostMonitorMode), TextForm::integer);
    applyEntry (entryEnaAB, "fxEnaAB");
    applyEntry (entryVolGain, "fxVolGain");
    applyEntry (entryProcessingMode, "fxProcessingMode");
    applyEntry (entryUpsampling, "fxUpsampling");

    // The display zoom and the selected band change (and notify) only when they differ.
    using Assigned = std::pair<int, const char*>;
    for (const auto& [entry, name] : { Assigned { entryResol, "fxResol" }, Assigned { entrySelectedBand, "fxSelectedBand" } })
    {
        auto& p = *static_cast<juce::AudioParameterInt*> (parameterTable[(size_t) entry]);
        p = intAttribute (xml, name, p.get());
    }

    const int count = juce::jmin (numParameters, getParameters().size());
    for (int j = 0; j < count; ++j)
    {
        if (j == hostEnaAB)
            continue;
        setBSnapshot[(size_t) j] = readEntry (xml, setBAttribute (j), setBSnapshot[(size_t) j]);
        setASnapshot[(size_t) j] = readEntry (xml, setAAttribute (j), setASnapshot[(size_t) j]);
    }
}

void JucePlugin::getStateInformation (juce::MemoryBlock& destData)
{
    copyXmlToBinary (createStateXml(), destData);
}

void JucePlugin::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto xml = readStateElement (data, sizeInBytes))
        applyStateXml (*xml);
}

//==============================================================================
void JucePlugin::switchSettingsSet (bool setBActive)
{
    auto* enaAB = parameterTable[entryEnaAB];
    setParameterNotifying (*enaAB, enaAB->convertTo0to1 (setBActive ? 1.0f : 0.0f));

    // Leaving a set stores its live values; the set switched to is loaded into the parameters.
    float* leaving = setBActive ? setASnapshot.get() : setBSnapshot.get();
    const float* entering = setBActive ? setBSnapshot.get() : setASnapshot.get();

    const int count = juce::jmin (numParameters, getParameters().size());
    for (int i = 0; i < count; ++i)
    {
        auto* p = parameterAt (i);
        leaving[(size_t) i] = p->getValue();
        // A stored set may hold entries outside 0..1; a boolean parameter would keep them.
        if (i != hostEnaAB)
            setParameterNotifying (*p, juce::jlimit (0.0f, 1.0f, entering[(size_t) i]));
    }
}

void JucePlugin::copySettingsToOtherSet()
{
    const int count = juce::jmin (numParameters, getParameters().size());
    for (int i = 0; i < count; ++i)
        setASnapshot[(size_t) i] = setBSnapshot[(size_t) i] = parameterAt (i)->getValue();
}

} // namespace tessaline
