/*
 * Tests how the processor saves its state as one XML element and loads it back. It checks the
 * element's attribute names, order and text form, pins the default bytes in JUCE's binary form,
 * and round-trips random states between two instances. It applies hand-built elements one
 * attribute at a time and checks which values and listener calls result. It also feeds rejected,
 * cut-off and mutated chunks, which must leave both the state and the listeners untouched, and it
 * covers switching and copying the A/B settings sets. Each test uses a FreshProcessor, so its
 * defaults come from an empty user settings store.
 */
#include "processor/StateElement.h"
#include "processor/StateTestHelpers.h"

#include <cmath>
#include <functional>

using namespace tessaline;
using test::FreshProcessor;
using test::NotificationCounter;
using test::ValueSnapshot;

namespace
{
/** The attribute names of a state element, in their order, built from the format itself. */
juce::StringArray expectedAttributeNames()
{
    // The names come in three runs. First, seven bands of seven names each, 49 in all. Then eight
    // global names. Then an A/B pair for each of the entries 0..56 except 53, which is 56 pairs or
    // 112 names. That gives 49 + 8 + 112 = 169, the count the first test asserts.
    juce::StringArray names;
    // The band loop is the outer one, so each band's seven names stay together: fxGain0 … fxLinP0,
    // then fxGain1, and so on.
    for (int k = 0; k < 7; ++k)
        for (auto* prefix : { "fxGain", "fxFreq", "fxBW", "fxSlope", "fxEna", "fxType", "fxLinP" })
            names.add (prefix + juce::String (k));
    names.addArray ({ "fxBypass", "fxMode", "fxEnaAB", "fxVolGain", "fxResol", "fxProcessingMode", "fxUpsampling",
                      "fxSelectedBand" });
    // Entry 53 has no pair in the state, so no loaded chunk can ever touch it.
    for (int j = 0; j < 57; ++j)
        if (j != 53)
            names.addArray ({ "A_Buf" + juce::String (j), "B_Buf" + juce::String (j) });
    return names;
}

// Values stay as raw text, so cases can supply strings that are not numbers at all.
juce::XmlElement elementWith (std::initializer_list<std::pair<const char*, const char*>> attributes)
{
    juce::XmlElement xml (stateTag);
    for (auto& [name, value] : attributes)
        xml.setAttribute (name, value);
    return xml;
}

// Reads the plain value in dB, Hz or steps, so checks don't depend on each parameter's
// normalisation.
float plainOf (JucePlugin& p, int hostIndex) { return p.plainValueAtHostIndex (hostIndex); }
} // namespace

//==============================================================================
TEST (StateElement, FreshInstanceHoldsEveryAttributeInOrderWithItsTextForm)
{
    FreshProcessor plugin;
    const auto xml = plugin->createStateXml();

    // The tag is this fixed run of digits; the bad-chunk tests reject any other tag.
    EXPECT_EQ (xml.getTagName(), "1364480844");
    EXPECT_EQ (xml.getNumChildElements(), 0);
    // ASSERT rather than EXPECT, so the indexed loop below never reads past the last attribute.
    ASSERT_EQ (xml.getNumAttributes(), 169);

    const auto names = expectedAttributeNames();
    for (int i = 0; i < 169; ++i)
        EXPECT_EQ (xml.getAttributeName (i), names[i]) << "attribute " << i;

    EXPECT_FALSE (xml.hasAttribute ("A_Buf53"));
    EXPECT_FALSE (xml.hasAttribute ("B_Buf53"));
    // On a fresh instance both sets hold the same values, so each A_Buf/B_Buf pair has the same
    // text.
    for (int j = 0; j < 57; ++j)
        if (j != 53)
            EXPECT_EQ (xml.getStringAttribute ("A_Buf" + juce::String (j)), xml.getStringAttribute ("B_Buf" + juce::String (j)));

    // Continuous values are written as the float widened to double, with a decimal point. For
    // example, the float nearest 1.3 prints as 1.299999952316284. Switches and choices are written
    // as integers.
    const std::pair<const char*, const char*> texts[] = {
        { "fxGain0", "0.0" },    { "fxFreq0", "16.0" },  { "fxFreq1", "80.0" },   { "fxFreq6", "18000.0" },
        { "fxBW3", "1.299999952316284" }, { "fxSlope2", "1" }, { "fxEna4", "0" }, { "fxType0", "2" },
        { "fxType5", "5" },      { "fxLinP6", "0" },     { "fxBypass", "0" },     { "fxMode", "0" },
        { "fxEnaAB", "0" },      { "fxVolGain", "0.0" }, { "fxResol", "4" },      { "fxProcessingMode", "5" },
        { "fxUpsampling", "4" }, { "fxSelectedBand", "0" }, { "A_Buf0", "0.0" }, { "A_Buf1", "0.5" },
        { "A_Buf10", "0.225699171423912" }, { "B_Buf16", "0.307692289352417" }, { "A_Buf23", "0.3333333432674408" },
        { "A_Buf42", "1.0" },    { "B_Buf56", "1.0" },
    };
    for (auto& [name, text] : texts)
        EXPECT_EQ (xml.getStringAttribute (name), text) << name;
}

TEST (StateElement, BandAttributesAreKeyedByBandPosition)
{
    FreshProcessor plugin;
    // Band positions start at 0 in the attributes while the trailing comments count from 1. Gain
    // spans -18..+18 dB, so 0.75 gives -18 + 0.75 × 36 = +9 dB.
    plugin->parameterTable[bandEntry (kindGain, 0)]->setValueNotifyingHost (0.75f);      // fxGain1: +9 dB
    plugin->parameterTable[bandEntry (kindFrequency, 6)]->setValueNotifyingHost (1.0f); // fxFreq7: 20 kHz
    plugin->parameterTable[bandEntry (kindLinearPhase, 3)]->setValueNotifyingHost (1.0f);

    const auto xml = plugin->createStateXml();
    // Each value appears under the attribute for its band position, printed in the text form shown
    // above.
    EXPECT_EQ (xml.getStringAttribute ("fxGain0"), "9.0");
    EXPECT_EQ (xml.getStringAttribute ("fxFreq6"), "20000.0");
    EXPECT_EQ (xml.getStringAttribute ("fxLinP3"), "1");
}

TEST (StateElement, SetsAreStoredUnderTheOtherLetter)
{
    FreshProcessor plugin;
    // Set A is written under B_Buf and set B under A_Buf; loading swaps them back, as a later case
    // shows.
    plugin->setASnapshot[7] = 0.25f;
    plugin->setBSnapshot[7] = 0.75f;
    const auto xml = plugin->createStateXml();
    EXPECT_EQ (xml.getStringAttribute ("A_Buf7"), "0.75");
    EXPECT_EQ (xml.getStringAttribute ("B_Buf7"), "0.25");
}

TEST (StateElement, DefaultBlobIsPinned)
{
    FreshProcessor plugin;
    const auto bytes = test::stateBytes (*plugin);

    // The size is 8 header bytes (magic and length) plus 3123 text bytes plus one trailing zero:
    // 3132.
    ASSERT_EQ (bytes.getSize(), 3132u);
    const auto* raw = static_cast<const uint8_t*> (bytes.getData());
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) raw, 4), "VC2!");
    // The length field counts only the text, without the trailing zero.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (raw + 4), 3123u);
    EXPECT_EQ (raw[3131], 0);

    const auto text = juce::String::fromUTF8 ((const char*) raw + 8, 3123);
    // The declaration and the element sit on one line, separated by a space; the next checks
    // exclude any line break.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <1364480844 fxGain0=\"0.0\" fxFreq0=\"16.0\" "));
    EXPECT_TRUE (text.endsWith (" A_Buf56=\"1.0\" B_Buf56=\"1.0\"/>"));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    // The hash pins every byte, so a change in attribute order, text form or any default shows up
    // here.
    EXPECT_EQ (test::fnv1a (bytes), 0xdb8202a02326d4d8ull) << "the default state bytes changed";
}

TEST (StateElement, RoundTripBetweenTwoInstancesRestoresEverything)
{
    // A fixed seed makes every round reproducible.
    juce::Random random (5);
    for (int round = 0; round < 20; ++round)
    {
        FreshProcessor source, target;
        test::randomise (*source, random);
        // A set entry outside 0..1 must survive a round trip unclamped.
        if (round == 0)
            source->setBSnapshot[5] = 1.7f; // outside 0..1: kept as it is

        // Settling first makes the bytes a fixed point. Otherwise a one-step float drift in a
        // frequency or bandwidth would break the byte comparison at the end.
        ASSERT_TRUE (test::settle (*source));
        const auto bytes = test::stateBytes (*source);
        // Entry 53 is not in the chunk, so the target must keep its own values; remember them
        // before loading.
        const float targetEntry53A = target->setASnapshot[53], targetEntry53B = target->setBSnapshot[53];
        target->setStateInformation (bytes.getData(), (int) bytes.getSize());

        for (int i = 0; i < numParameters; ++i)
        {
            // A switch stores its normalised value as given; the state keeps it as off or on.
            auto* p = source->parameterAt (i);
            // Passing the value through convertFrom0to1 and back rounds a switch to off or on,
            // which is what the state keeps.
            EXPECT_EQ (target->parameterAt (i)->getValue(), p->convertTo0to1 (p->convertFrom0to1 (p->getValue()))) << "parameter " << i;
            if (i == 53)
                continue;
            EXPECT_EQ (target->setASnapshot[(size_t) i], source->setASnapshot[(size_t) i]) << "A " << i;
            EXPECT_EQ (target->setBSnapshot[(size_t) i], source->setBSnapshot[(size_t) i]) << "B " << i;
        }
        EXPECT_EQ (target->setASnapshot[53], targetEntry53A);
        EXPECT_EQ (target->setBSnapshot[53], targetEntry53B);
        // The target writes exactly the bytes it loaded.
        EXPECT_EQ (test::stateBytes (*target), bytes);
    }
}

//==============================================================================
// Elements with the right tag, applied attribute by attribute.
namespace
{
// A table row: an optional setup step, the element's attributes, and a check that receives the
// values from before the load and the listener calls made during it.
struct ApplyCase
{
    const char* name;
    // May be nullptr; the test loop checks before calling it.
    std::function<void (JucePlugin&)> prepare;
    std::initializer_list<std::pair<const char*, const char*>> attributes;
    std::function<void (JucePlugin&, const ValueSnapshot& before, const NotificationCounter&)> check;
};

// Parameters not listed may move only by float noise from normalisation (1e-6), while both sets
// must match exactly.
void expectOnlyChanged (JucePlugin& p, const ValueSnapshot& before, std::initializer_list<int> changed)
{
    const ValueSnapshot after (p);
    for (int i = 0; i < numParameters; ++i)
        if (std::find (changed.begin(), changed.end(), i) == changed.end())
            EXPECT_NEAR (after.parameters[(size_t) i], before.parameters[(size_t) i], 1e-6f) << "parameter " << i;
    EXPECT_EQ (after.setA, before.setA);
    EXPECT_EQ (after.setB, before.setB);
}

// Host indexes named from 1, as in the case texts: linP4 is stored as fxLinP3, freqC3 as fxFreq2
// and gainC1 as fxGain0.
const int linP4 = hostFirstLinP + 3, freqC3 = hostFirstFreq + 2, gainC1 = hostFirstGain;

const ApplyCase applyCases[] = {
    { "only fxGain0 changes band C1's gain; all but fxResol and fxSelectedBand are notified", nullptr,
      { { "fxGain0", "6.0" } },
      [] (JucePlugin& p, const ValueSnapshot& before, const NotificationCounter& n)
      {
          EXPECT_EQ (plainOf (p, gainC1), 6.0f);
          expectOnlyChanged (p, before, { gainC1 });
          // A load notifies every parameter once, changed or not, except fxResol and
          // fxSelectedBand.
          for (int i = 0; i < numParameters; ++i)
              EXPECT_EQ (n.count (i), (i == hostResol || i == hostSelectedBand) ? 0 : 1) << "parameter " << i;
      } },
    { "fxLinP3 true", nullptr, { { "fxLinP3", "true" } },
      [] (JucePlugin& p, const ValueSnapshot&, const NotificationCounter&) { EXPECT_EQ (plainOf (p, linP4), 1.0f); } },
    { "fxLinP3 yes", nullptr, { { "fxLinP3", "yes" } },
      [] (JucePlugin& p, const ValueSnapshot&, const NotificationCounter&) { EXPECT_EQ (plainOf (p, linP4), 1.0f); } },
    { "fxLinP3 0.9 reads as off", [] (JucePlugin& p) { p.getParameters()[linP4]->setValueNotifyingHost (1.0f); },
      { { "fxLinP3", "0.9" } },
      [] (JucePlugin& p, const ValueSnapshot&, const NotificationCounter&) { EXPECT_EQ (plainOf (p, linP4), 0.0f); } },
    { "fxFreq2 30000 is limited to 20 kHz", nullptr, { { "fxFreq2", "30000" } },
      [] (JucePlugin& p, const ValueSnapshot&, const NotificationCounter&) { EXPECT_EQ (plainOf (p, freqC3), 20000.0f); } },
    { "out of range and non-numeric values", nullptr,
      { { "fxGain0", "100" }, { "fxType0", "-3" }, { "fxSlope0", "7" }, { "fxVolGain", "abc" }, { "fxEna0", "x9" } },
      [] (JucePlugin& p, const ValueSnapshot&, const NotificationCounter&)
      {
          // Out-of-range numbers land on the nearest limit: 100 dB on +18, -3 on type 0 and 7 on
          // slope step 3. The non-numeric texts for fxVolGain and fxEna0 end at 0.
          EXPECT_EQ (plainOf (p, gainC1), 18.0f);
          EXPECT_EQ (plainOf (p, hostFirstType), 0.0f);
          EXPECT_EQ (plainOf (p, hostFirstSlope), 3.0f);
          EXPECT_EQ (plainOf (p, hostVolGain), 0.0f);
          EXPECT_EQ (plainOf (p, hostFirstEna), 0.0f);
      } },
    { "fxResol equal to the current value is not notified", nullptr, { { "fxResol", "4" }, { "fxSelectedBand", "0" } },
      [] (JucePlugin&, const ValueSnapshot&, const NotificationCounter& n)
      {
          // These two are notified only when the loaded value differs from the current one.
          EXPECT_EQ (n.count (hostResol), 0);
          EXPECT_EQ (n.count (hostSelectedBand), 0);
      } },
    { "fxResol and fxSelectedBand that differ are set and notified once", nullptr,
      { { "fxResol", "2" }, { "fxSelectedBand", "9" } },
      [] (JucePlugin& p, const ValueSnapshot&, const NotificationCounter& n)
      {
          EXPECT_EQ (plainOf (p, hostResol), 2.0f);
          // A band index of 9 is held to 6, the last of bands 0..6.
          EXPECT_EQ (plainOf (p, hostSelectedBand), 6.0f);
          EXPECT_EQ (n.count (hostResol), 1);
          EXPECT_EQ (n.count (hostSelectedBand), 1);
      } },
    { "A_Buf5 1.7 is kept, A_Buf53 is ignored", nullptr, { { "A_Buf5", "1.7" }, { "A_Buf53", "0.3" }, { "B_Buf53", "0.3" } },
      [] (JucePlugin& p, const ValueSnapshot& before, const NotificationCounter&)
      {
          // A_Buf5 lands in set B and stays 1.7, unclamped. Set A's entry 5 is untouched because
          // B_Buf5 is absent, and entry 53 is ignored under both letters.
          EXPECT_EQ (p.setBSnapshot[5], 1.7f);
          EXPECT_EQ (p.setBSnapshot[53], before.setB[53]);
          EXPECT_EQ (p.setASnapshot[53], before.setA[53]);
          EXPECT_EQ (p.setASnapshot[5], before.setA[5]);
      } },
    { "fxEnaAB 1 while set A is active swaps nothing", nullptr,
      { { "fxEnaAB", "1" }, { "fxGain0", "-6.0" }, { "A_Buf2", "0.25" }, { "B_Buf2", "0.125" } },
      [] (JucePlugin& p, const ValueSnapshot&, const NotificationCounter&)
      {
          // The switch, the gain and the set entries are each applied as given, and the letters
          // are swapped as usual.
          EXPECT_EQ (plainOf (p, hostEnaAB), 1.0f);
          EXPECT_EQ (plainOf (p, gainC1), -6.0f);
          EXPECT_EQ (p.setBSnapshot[2], 0.25f);
          EXPECT_EQ (p.setASnapshot[2], 0.125f);
      } },
    { "NaN and infinity read as missing, also in the sets", nullptr,
      { { "fxGain0", "nan" }, { "fxFreq0", "inf" }, { "fxBW0", "-Infinity" }, { "fxVolGain", "1e400" },
        { "A_Buf5", "NaN" }, { "B_Buf5", "-inf" }, { "A_Buf6", "1e39" } },
      [] (JucePlugin& p, const ValueSnapshot& before, const NotificationCounter&)
      {
          // Non-finite texts, 1e400 (beyond double) and 1e39 (beyond float, in a set) count as
          // absent, so nothing moves.
          expectOnlyChanged (p, before, {});
          for (int i = 0; i < numParameters; ++i)
              EXPECT_TRUE (std::isfinite (p.getParameters()[i]->getValue()));
      } },
    { "unknown names and names in another case are ignored", nullptr,
      { { "FXGAIN0", "6.0" }, { "fxgain0", "6.0" }, { "fxGain7", "6.0" }, { "a_buf5", "0.9" }, { "whatever", "1" } },
      [] (JucePlugin& p, const ValueSnapshot& before, const NotificationCounter&) { expectOnlyChanged (p, before, {}); } },
};
} // namespace

TEST (StateElement, AppliesAnElementAsTheFormatSays)
{
    for (const auto& c : applyCases)
    {
        SCOPED_TRACE (c.name);
        FreshProcessor plugin;
        if (c.prepare)
            c.prepare (*plugin);
        // The snapshot is taken after setup, so only the load's own changes count.
        const ValueSnapshot before (*plugin);

        const auto bytes = test::binaryOf (elementWith (c.attributes));
        // The counter is created after setup so its calls are not counted. It detaches when the
        // iteration ends.
        NotificationCounter counter (*plugin);
        plugin->setStateInformation (bytes.getData(), (int) bytes.getSize());
        c.check (*plugin, before, counter);
    }
}

//==============================================================================
// Chunks that must change nothing at all.
namespace
{
juce::MemoryBlock bytesOf (std::initializer_list<uint8_t> b) { return { b.begin(), b.size() }; }

// Overwrites bytes 4..7 with a little-endian length and keeps the magic and the text. For example,
// 0x80000000 becomes 00 00 00 80, which is negative when read as a signed int.
juce::MemoryBlock withLength (juce::MemoryBlock block, uint32_t length)
{
    auto* raw = static_cast<uint8_t*> (block.getData());
    for (int i = 0; i < 4; ++i)
        raw[4 + i] = (uint8_t) (length >> (8 * i));
    return block;
}

// A valid chunk that sets fxGain0 to 6 dB, so any broken variant that got through would show as a
// change.
juce::MemoryBlock changedElement()
{
    return test::binaryOf (elementWith ({ { "fxGain0", "6.0" } }));
}

// Builds the same layout as copyXmlToBinary: the magic, the text length without the zero, the
// text, then a zero byte.
juce::MemoryBlock withText (const char* text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) strlen (text));
    out.write (text, strlen (text));
    out.writeByte (0);
    return out.getMemoryBlock();
}

struct BadChunk
{
    const char* name;
    std::function<juce::MemoryBlock()> make;
};

// Each entry must leave the bytes unchanged and call no listener.
const BadChunk badChunks[] = {
    { "empty", [] { return juce::MemoryBlock(); } },
    { "eight bytes", [] { return bytesOf ({ 'V', 'C', '2', '!', 1, 0, 0, 0 }); } },
    { "nine bytes, nothing to parse", [] { return bytesOf ({ 'V', 'C', '2', '!', 1, 0, 0, 0, '<' }); } },
    { "another magic number", [] { auto b = changedElement(); static_cast<char*> (b.getData())[2] = '3'; return b; } },
    { "length 0", [] { return withLength (changedElement(), 0); } },
    { "negative length", [] { return withLength (changedElement(), 0x80000000u); } },
    { "length -1", [] { return withLength (changedElement(), 0xffffffffu); } },
    { "text that does not parse", [] { return withText ("<1364480844 fxGain0=\"6.0\"/"); } },
    { "a value cut off", [] { return withText ("<1364480844 fxGain0=\"6.0"); } },
    { "not XML at all", [] { return withText ("fxGain0=6"); } },
    { "another tag", [] { return withText ("<1364480845 fxGain0=\"6.0\"/>"); } },
    { "a tag with letters", [] { return withText ("<Tessaline fxGain0=\"6.0\"/>"); } },
    { "plain XML without the binary form", [] { return bytesOf ({ '<', '1', '3', '6', '4', '4', '8', '0', '8', '4', '4', '/', '>' }); } },
    { "truncated inside the text", [] { auto b = changedElement(); b.setSize (b.getSize() - 12); return b; } },
    { "a host envelope in front", []
      {
          // The valid chunk starts 16 bytes in, behind an envelope; the test expects it not to be
          // found there.
          juce::MemoryOutputStream out;
          out.write ("VstW", 4);
          out.writeIntBigEndian (8);
          out.writeIntBigEndian (1);
          out.writeIntBigEndian (0);
          out << changedElement();
          return out.getMemoryBlock();
      } },
};
} // namespace

TEST (StateElement, BadChunksChangeNothing)
{
    FreshProcessor plugin;
    juce::Random random (11);
    // A random state differs from the defaults, so a silent reset would show in the byte
    // comparison.
    test::randomise (*plugin, random);
    const auto before = test::stateBytes (*plugin);

    for (const auto& c : badChunks)
    {
        SCOPED_TRACE (c.name);
        const auto chunk = c.make();
        NotificationCounter counter (*plugin);
        plugin->setStateInformation (chunk.getData(), (int) chunk.getSize());
        EXPECT_EQ (counter.total(), 0);
        EXPECT_EQ (test::stateBytes (*plugin), before);
    }
    // A null pointer with zero size must change nothing either.
    plugin->setStateInformation (nullptr, 0);
    EXPECT_EQ (test::stateBytes (*plugin), before);
}

TEST (StateElement, LengthBeyondTheDataParsesTheBytesThatAreThere)
{
    FreshProcessor plugin;
    // A length of 2^30 lies far beyond the block.
    auto chunk = withLength (changedElement(), 1u << 30);
    // Dropping the last byte removes the trailing zero; the text that is there must still be read
    // and applied.
    chunk.setSize (chunk.getSize() - 1); // no trailing zero either
    plugin->setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_EQ (plugin->plainValueAtHostIndex (hostFirstGain), 6.0f);
}

//==============================================================================
// Random, truncated and bit-flipped chunks: never a crash, and values change only when the
// bytes hold a state element.
TEST (StateElement, SurvivesMutatedChunks)
{
    FreshProcessor source;
    juce::Random random (1234);
    test::randomise (*source, random);
    const auto valid = test::stateBytes (*source);

    FreshProcessor plugin;
    int applied = 0;
    for (int round = 0; round < 1500; ++round)
    {
        juce::MemoryBlock chunk = valid;
        auto* raw = static_cast<uint8_t*> (chunk.getData());
        // There are five kinds of damage, taken in turn by round.
        switch (round % 5)
        {
            // Truncation to any length shorter than the full chunk.
            case 0: chunk.setSize ((size_t) random.nextInt ((int) valid.getSize())); break;
            case 1:
                // Flips 1 to 8 random bits anywhere, the header included.
                for (int flips = 1 + random.nextInt (8); --flips >= 0;)
                    raw[random.nextInt ((int) chunk.getSize())] ^= (uint8_t) (1 << random.nextInt (8));
                break;
            case 2:
                // Replaces 1 to 4 bytes at positions 8 to size-2, so the header and trailing zero
                // stay intact.
                for (int edits = 1 + random.nextInt (4); --edits >= 0;)
                    raw[8 + random.nextInt ((int) chunk.getSize() - 9)] = (uint8_t) random.nextInt (256);
                break;
            case 3:
            {
                // Up to 63 random bytes; half of them get the magic in front.
                chunk.setSize ((size_t) random.nextInt (64));
                for (size_t i = 0; i < chunk.getSize(); ++i)
                    static_cast<uint8_t*> (chunk.getData())[i] = (uint8_t) random.nextInt (256);
                if (chunk.getSize() >= 4 && random.nextBool())
                    chunk.copyFrom ("VC2!", 0, 4);
                break;
            }
            case 4:
            {
                // One value's text replaced by something else.
                std::string text ((const char*) raw + 8, chunk.getSize() - 9);
                // Finds a value's opening =" from a random point; if none is found, the chunk
                // stays valid as it is.
                const auto at = text.find ("=\"", (size_t) random.nextInt ((int) text.size()));
                if (at == std::string::npos)
                    break;
                // The replacements cover non-finite, empty, space-led, lowest-int, hex, a lone
                // UTF-8 lead byte and beyond-float texts.
                const char* replacements[] = { "nan", "-inf", "1e999", "", " 7", "-2147483648", "0x10", "\xc3", "1e39" };
                const auto end = text.find ('"', at + 2);
                text.replace (at + 2, end - at - 2, replacements[random.nextInt (9)]);
                // The chunk is rebuilt with a length that matches the edited text.
                juce::MemoryOutputStream out;
                out.writeInt (0x21324356);
                out.writeInt ((int) text.size());
                out.write (text.data(), text.size());
                out.writeByte (0);
                chunk = out.getMemoryBlock();
                break;
            }
        }

        const auto before = test::stateBytes (*plugin);
        // readStateElement decides the outcome. A rejected chunk must leave the bytes unchanged;
        // an accepted one is counted.
        const bool holdsState = readStateElement (chunk.getData(), (int) chunk.getSize()) != nullptr;
        plugin->setStateInformation (chunk.getData(), (int) chunk.getSize());

        if (holdsState)
            ++applied;
        else
            ASSERT_EQ (test::stateBytes (*plugin), before) << "round " << round;

        for (int i = 0; i < numParameters; ++i)
        {
            const float v = plugin->getParameters()[i]->getValue();
            // Whatever gets applied, normalised values stay in 0..1 and set entries stay finite.
            ASSERT_TRUE (v >= 0.0f && v <= 1.0f) << "round " << round << " parameter " << i;
            ASSERT_TRUE (std::isfinite (plugin->setASnapshot[(size_t) i]) && std::isfinite (plugin->setBSnapshot[(size_t) i]));
        }
    }
    // At least 100 of the 1500 loads must be applied, so application is tested and not only
    // rejection.
    EXPECT_GT (applied, 100);
}

TEST (StateElement, AnElementCutOffWithTheDataIsNoState)
{
    // The framework's parser would accept a start tag that ends with the data, and reads an
    // attribute cut right after its opening quote as empty, that is as 0.
    FreshProcessor plugin;
    const auto before = test::stateBytes (*plugin);
    // Each text ends before its element closes, and each must be rejected.
    for (auto* text : { "<1364480844 fxGain0=\"6.0\" fxGain1=\"3.0\"", "<1364480844 fxGain0=\"6.0\" fxSlope0=\"",
                        "<1364480844 fxGain0=\"6.0\" fxSlope0=", "<1364480844" })
    {
        SCOPED_TRACE (text);
        const auto chunk = withText (text);
        plugin->setStateInformation (chunk.getData(), (int) chunk.getSize());
        EXPECT_EQ (test::stateBytes (*plugin), before);
    }

    // Blanks after the element are fine.
    const auto chunk = withText ("<1364480844 fxGain0=\"6.0\"/> \n");
    plugin->setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_EQ (plugin->plainValueAtHostIndex (hostFirstGain), 6.0f);
}

//==============================================================================
TEST (SettingsSets, SwitchingToBAndBackRestoresSetA)
{
    FreshProcessor plugin;
    juce::Random random (3);
    // fxEnaAB is left alone so the first switch really goes from A to B.
    for (int i = 0; i < numParameters; ++i)
        if (i != hostEnaAB)
            plugin->parameterAt (i)->setValueNotifyingHost (random.nextFloat());
    // Values pass through their parameter's normalisation on every load: equal up to float steps.
    const ValueSnapshot setA (*plugin);

    // Switching stores the live values in set A, with the switch entry as 1, and loads set B,
    // which still holds the defaults.
    plugin->switchSettingsSet (true);
    EXPECT_TRUE (plugin->plainValueAtHostIndex (hostEnaAB) >= 0.5f);
    for (int i = 0; i < numParameters; ++i)
    {
        EXPECT_FLOAT_EQ (plugin->setASnapshot[(size_t) i], i == hostEnaAB ? 1.0f : setA.parameters[(size_t) i]) << i;
        if (i != hostEnaAB) // set B still holds the defaults
            EXPECT_FLOAT_EQ (plugin->parameterAt (i)->getValue(), plugin->parameterAt (i)->getDefaultValue()) << i;
    }

    // Switching back stores this change in set B and restores set A.
    plugin->parameterAt (hostFirstGain)->setValueNotifyingHost (0.9f);
    plugin->switchSettingsSet (false);
    EXPECT_FLOAT_EQ (plugin->setBSnapshot[hostFirstGain], 0.9f);
    EXPECT_FALSE (plugin->plainValueAtHostIndex (hostEnaAB) >= 0.5f);
    for (int i = 0; i < numParameters; ++i)
        if (i != hostEnaAB)
            EXPECT_FLOAT_EQ (plugin->parameterAt (i)->getValue(), setA.parameters[(size_t) i]) << i;
}

TEST (SettingsSets, CopyMakesTheNextSwitchChangeOnlyTheSwitch)
{
    FreshProcessor plugin;
    plugin->parameterAt (hostFirstGain)->setValueNotifyingHost (0.8f);
    plugin->parameterAt (hostFirstLinP)->setValueNotifyingHost (1.0f);
    {
        NotificationCounter counter (*plugin);
        // Copying fills both sets with the live values and notifies no listener.
        plugin->copySettingsToOtherSet();
        EXPECT_EQ (counter.total(), 0);
    }
    const ValueSnapshot before (*plugin);
    EXPECT_EQ (before.setA, before.parameters);
    EXPECT_EQ (before.setB, before.parameters);

    // With equal sets, switching loads the same values, so only fxEnaAB moves.
    plugin->switchSettingsSet (true);
    const ValueSnapshot after (*plugin);
    for (int i = 0; i < numParameters; ++i)
        if (i != hostEnaAB)
            EXPECT_FLOAT_EQ (after.parameters[(size_t) i], before.parameters[(size_t) i]) << i;
}

TEST (SettingsSets, EntriesOutsideTheRangeLoadAsTheNearestLimit)
{
    FreshProcessor plugin;
    // Entries outside 0..1 load as the nearest limit: 1.7 turns bypass on and -0.5 gives gain's
    // minimum of -18 dB.
    plugin->setBSnapshot[hostBypass] = 1.7f;
    plugin->setBSnapshot[hostFirstGain] = -0.5f;
    plugin->switchSettingsSet (true);
    EXPECT_EQ (plugin->parameterAt (hostBypass)->getValue(), 1.0f);
    EXPECT_EQ (plugin->plainValueAtHostIndex (hostFirstGain), -18.0f);
}
