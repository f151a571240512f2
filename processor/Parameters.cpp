/*
 * Builds, once, the table that describes every parameter in host order, and reads leading integers
 * from text. makeInfoTable appends rows through a counter, so the order of its add calls is the
 * host order: bypass, output gain, the seven band families with one row per band, then the global
 * rows. That order must match the HostIndex values, and the calls must give exactly numParameters
 * rows (2 + 7 × 7 + 6 = 57). The table is built on first use and shared by every later caller.
 */
#include "processor/Parameters.h"

#include "settings/GlobalSettings.h"

#include <algorithm>
#include <climits>

namespace tessaline
{

namespace
{
using PC = ParameterClass;
using RM = RangeMapping;

// Plain defaults in Hz, one per band, each inside the 16..20000 range of the frequency rows.
constexpr float frequencyDefaults[numBands] = { 16.0f, 80.0f, 250.0f, 2000.0f, 7200.0f, 12500.0f, 18000.0f };
// C6 starts at the code 5, which designs a high shelf as 4 does.
constexpr float typeDefaults[numBands] = { filterHighPass, filterLowShelf, filterPeaking, filterPeaking, filterPeaking, 5, filterLowPass };

// Identifiers and names of the band families. Frequencies and types count from 0 in
// their identifiers, and there is no fxFreq6: stored projects and hosts rely on these.
constexpr const char* gainIds[numBands] = { "fxGain1", "fxGain2", "fxGain3", "fxGain4", "fxGain5", "fxGain6", "fxGain7" };
// Display names count bands from 1, while some identifier families above and below count from 0.
constexpr const char* gainNames[numBands] = { "Gain C1", "Gain C2", "Gain C3", "Gain C4", "Gain C5", "Gain C6", "Gain C7" };
constexpr const char* freqIds[numBands] = { "fxFreq0", "fxFreq1", "fxFreq2", "fxFreq3", "fxFreq4", "fxFreq5", "fxFreq7" };
constexpr const char* freqNames[numBands] = { "Freq C1", "Freq C2", "Freq C3", "Freq C4", "Freq C5", "Freq C6", "Freq C7" };
constexpr const char* bwIds[numBands] = { "fxBW1", "fxBW2", "fxBW3", "fxBW4", "fxBW5", "fxBW6", "fxBW7" };
constexpr const char* bwNames[numBands] = { "BW C1", "BW C2", "BW C3", "BW C4", "BW C5", "BW C6", "BW C7" };
constexpr const char* slopeIds[numBands] = { "fxSlope1", "fxSlope2", "fxSlope3", "fxSlope4", "fxSlope5", "fxSlope6", "fxSlope7" };
constexpr const char* slopeNames[numBands] = { "Slope C1", "Slope C2", "Slope C3", "Slope C4", "Slope C5", "Slope C6", "Slope C7" };
constexpr const char* enaIds[numBands] = { "fxEna1", "fxEna2", "fxEna3", "fxEna4", "fxEna5", "fxEna6", "fxEna7" };
constexpr const char* enaNames[numBands] = { "ENA C1", "ENA C2", "ENA C3", "ENA C4", "ENA C5", "ENA C6", "ENA C7" };
constexpr const char* typeIds[numBands] = { "fxType0", "fxType1", "fxType2", "fxType3", "fxType4", "fxType5", "fxType6" };
constexpr const char* typeNames[numBands] = { "Filter Type C1", "Filter Type C2", "Filter Type C3", "Filter Type C4",
                                              "Filter Type C5", "Filter Type C6", "Filter Type C7" };
constexpr const char* linIds[numBands] = { "fxLinP1", "fxLinP2", "fxLinP3", "fxLinP4", "fxLinP5", "fxLinP6", "fxLinP7" };
constexpr const char* linNames[numBands] = { "Linear Phase Switch C1", "Linear Phase Switch C2", "Linear Phase Switch C3",
                                             "Linear Phase Switch C4", "Linear Phase Switch C5", "Linear Phase Switch C6",
                                             "Linear Phase Switch C7" };

// Each row lists id, name, class, minimum, maximum, plain default, mapping, table entry, settings
// key and settings default, in that order.
std::array<ParameterInfo, numParameters> makeInfoTable()
{
    std::array<ParameterInfo, numParameters> s {};
    int i = 0;
    // Writes at the counter and then advances it, so the first add fills row 0.
    auto add = [&] (ParameterInfo p) { s[(size_t) i++] = p; };

    // Bypass and monitor rows carry a slot marker instead of a parameterTable entry.
    add ({ "fxBypass", "Bypass", PC::boolean, 0, 1, 0, RM::none, bypassSlot, nullptr, nullptr });
    add ({ "fxVolGain", "Output Gain", PC::floating, -18, 18, 0, RM::symmetric, entryVolGain, nullptr, nullptr });
    for (int b = 0; b < numBands; ++b)
        add ({ gainIds[b], gainNames[b], PC::floating, -18, 18, 0, RM::symmetric, bandEntry (kindGain, b), nullptr, nullptr });
    for (int b = 0; b < numBands; ++b)
        add ({ freqIds[b], freqNames[b], PC::floating, 16, 20000, frequencyDefaults[b], RM::logFrequency,
               bandEntry (kindFrequency, b), nullptr, nullptr });
    for (int b = 0; b < numBands; ++b)
        add ({ bwIds[b], bwNames[b], PC::floating, 0.1f, 4.0f, 1.3f, RM::linear, bandEntry (kindBandwidth, b), nullptr, nullptr });
    for (int b = 0; b < numBands; ++b)
        add ({ slopeIds[b], slopeNames[b], PC::integer, 0, 3, 1, RM::none, bandEntry (kindSlope, b), nullptr, nullptr });
    for (int b = 0; b < numBands; ++b)
        add ({ enaIds[b], enaNames[b], PC::integer, 0, 5, 0, RM::none, bandEntry (kindRouting, b), nullptr, nullptr });
    for (int b = 0; b < numBands; ++b)
        add ({ typeIds[b], typeNames[b], PC::integer, 0, 5, typeDefaults[b], RM::none, bandEntry (kindType, b), nullptr, nullptr });
    for (int b = 0; b < numBands; ++b)
        add ({ linIds[b], linNames[b], PC::boolean, 0, 1, 0, RM::none, bandEntry (kindLinearPhase, b), nullptr, nullptr });
    add ({ "fxSelectedBand", "Selected Band", PC::integer, 0, 6, 0, RM::none, entrySelectedBand, nullptr, nullptr });
    add ({ "fxMode", "Monitor Mode", PC::integer, 0, 5, 0, RM::none, monitorSlot, nullptr, nullptr });
    add ({ "fxEnaAB", "AB", PC::boolean, 0, 1, 0, RM::none, entryEnaAB, nullptr, nullptr });
    // These two rows name a user-settings key, so their defaults can come from the user settings.
    add ({ "fxProcessingMode", "Processing Mode", PC::integer, 0, 5, modeMinimumPhase, RM::none, entryProcessingMode,
           SettingsKeys::processingMode, SettingsKeys::processingModeDefault });
    add ({ "fxUpsampling", "Upsampling Factor", PC::integer, 0, 4, upsamplingAuto, RM::none, entryUpsampling,
           SettingsKeys::upsampling, SettingsKeys::upsamplingDefault });
    add ({ "fxResol", "FFT Resolution", PC::integer, 0, 4, 4, RM::none, entryResol, nullptr, nullptr });
    return s;
}
} // namespace

const std::array<ParameterInfo, numParameters>& parameterInfoTable()
{
    // A function-local static: built once, with thread-safe initialisation, on the first call;
    // every caller gets the same array.
    static const auto specs = makeInfoTable();
    return specs;
}

// Leading whitespace is not skipped here; callers that allow it skip it first.
int leadingInteger (const char* text) noexcept
{
    if (text == nullptr)
        return 0;

    bool negative = false;
    // Consumes one sign; "+" leaves negative false.
    if (*text == '-' || *text == '+')
        negative = (*text++ == '-');

    // Saturates at the int range: a longer digit string reads as the nearest int.
    const long long limit = negative ? -(long long) INT_MIN : (long long) INT_MAX;
    // The limit for a negative number is 2147483648, so "-2147483648" reads as INT_MIN and
    // "-99999999999" also clamps to INT_MIN; v stays within this bound, so v * 10 cannot overflow
    // a long long.
    long long v = 0;
    bool any = false;
    while (*text >= '0' && *text <= '9')
    {
        any = true;
        v = std::min (limit, v * 10 + (*text++ - '0'));
    }
    // A sign without digits, an empty text and "abc" all read as 0.
    if (! any)
        return 0;
    // Stops at the first non-digit: "12ab" gives 12.
    return (int) (negative ? -v : v);
}

} // namespace tessaline
