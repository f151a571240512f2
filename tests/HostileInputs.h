#pragma once

#include "processor/Parameters.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessaline::test
{

/** The state text as the plug-in starts it, followed by what a case puts into the element. */
inline std::string stateText (const std::string& rest)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <1364480844" + rest;
}

/** A text in the binary XML form of a state chunk and a settings file. */
inline juce::MemoryBlock binaryState (const std::string& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

/** A text repeated n times. */
inline std::string repeated (const std::string& s, int n)
{
    std::string out;
    out.reserve (s.size() * (size_t) n);
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

/** A state element holding elements nested to the given depth, closed or left open. */
inline std::string nestedState (int levels, bool closed)
{
    std::string text = stateText (">");
    text.reserve (text.size() + (size_t) levels * 7 + 16);
    for (int i = 0; i < levels; ++i)
        text += "<a>";
    if (closed)
    {
        for (int i = 0; i < levels; ++i)
            text += "</a>";
        text += "</1364480844>";
    }
    return text;
}

/** A state element with the given number of attributes of distinct unknown names. */
inline std::string manyAttributesState (int count)
{
    std::string text = stateText ("");
    text.reserve (text.size() + (size_t) count * 14 + 4);
    for (int i = 0; i < count; ++i)
        text += " u" + std::to_string (i) + "=\"1\"";
    return text + "/>";
}

/** One hostile state chunk and what it must do: nothing at all (refused), or set the listed
    parameters (host index, normalised value; nullopt: the parameter keeps its value). */
struct HostileChunk
{
    const char* name;
    std::function<juce::MemoryBlock()> make;
    bool refused;
    std::vector<std::pair<int, std::optional<float>>> expected = {};
    bool large = false; ///< tens of megabytes: not sent through a host's own state as well
};

inline juce::MemoryBlock stateWith (const std::string& rest) { return binaryState (stateText (rest)); }

/** Hostile chunks for every path that reads a state: the host chunk, settings files and the
    built bundle in a host. */
inline const std::vector<HostileChunk>& hostileChunks()
{
    const float gainZero = 0.5f;
    static const std::vector<HostileChunk> chunks = {
        // Nesting: the framework's parser recurses once per level.
        { "1000 levels, unclosed", [] { return binaryState (nestedState (1000, false)); }, true },
        { "1000 levels, closed", [] { return binaryState (nestedState (1000, true)); }, true },
        { "10^4 levels, closed", [] { return binaryState (nestedState (10000, true)); }, true },
        { "10^5 levels, unclosed", [] { return binaryState (nestedState (100000, false)); }, true },
        { "10^5 levels, closed", [] { return binaryState (nestedState (100000, true)); }, true },
        { "nine levels", [] { return stateWith (" fxGain0=\"6.0\"><a><a><a><a><a><a><a><a></a></a></a></a></a></a></a></a></1364480844>"); }, true },

        // Text that is not UTF-8: the parser reads past its buffer or loops for ever.
        { "invalid UTF-8 in the declaration", [] { return binaryState ("<?xml version=\"1.0\" encoding=\"UTF\xc0\xaf-8\"?> <1364480844 fxGain0=\"6.0\"/>"); }, true },
        { "invalid UTF-8 in the tag", [] { return binaryState ("<1364480844\xff fxGain0=\"6.0\"/>"); }, true },
        { "invalid UTF-8 in a name", [] { return stateWith (" fx\x80Gain0=\"6.0\"/>"); }, true },
        { "overlong form in a value", [] { return stateWith (" fxGain0=\"6.0\xe0\x80\xaf\"/>"); }, true },
        { "surrogate in a value", [] { return stateWith (" fxGain0=\"6.0\xed\xa0\x80\"/>"); }, true },
        { "code point above U+10FFFF", [] { return stateWith (" fxGain0=\"6.0\xf4\x90\x80\x80\"/>"); }, true },
        { "sequence cut by the closing quote", [] { return stateWith (" fxGain0=\"6.0\xe2\x82\"/>"); }, true },
        { "lead byte before the end", [] { return binaryState (stateText (" fxGain0=\"6.0\"/>\xf0")); }, true },
        { "hang: stray bytes in the element", [] { return binaryState ("<1364480844 ><?#\xbf>!\xc3\x80&>"); }, true },

        // Markup the parser mishandles even in valid UTF-8.
        { "hang: processing instruction then text", [] { return stateWith (" fxGain0=\"6.0\"><?p?>x</1364480844>"); }, true },
        { "hang: an illegal character in a tag, then text", [] { return stateWith ("><a`b=\"<?p?>x\"/></1364480844>"); }, true },
        { "tags inside a value after an illegal character", [] { return stateWith ("><a`b=\"" + repeated ("<a>", 100000) + "\"/></1364480844>"); }, true },
        { "document type with entities", [] { return binaryState ("<!DOCTYPE x [<!ENTITY a \"&a;&a;\">]><1364480844 fxGain0=\"&a;\"/>"); }, true },
        { "unknown entity", [] { return stateWith (" fxGain0=\"&six;\"/>"); }, true },
        { "hexadecimal reference cut off", [] { return stateWith (" fxGain0=\"&#x\"/>"); }, true },
        { "reference beyond Unicode", [] { return stateWith (" fxGain0=\"&#xFFFFFFFF;\"/>"); }, true },
        { "reference to U+0000", [] { return stateWith (" fxGain0=\"&#0;\"/>"); }, true },
        { "reference with a letter", [] { return stateWith (" fxGain0=\"&#1a;\"/>"); }, true },

        // Size.
        { "80000 attributes within the size bound", [] { return binaryState (manyAttributesState (80000)); }, true },
        { "300 sibling elements", []
          {
              std::string text = stateText (" fxGain0=\"6.0\">");
              for (int i = 0; i < 300; ++i)
                  text += "<a/>";
              return binaryState (text + "</1364480844>");
          }, true },
        { "a valid state padded past the bound", []
          {
              auto block = stateWith (" fxGain0=\"6.0\"/>");
              block.setSize ((size_t) (1 << 20) + 1, true);
              return block;
          }, true },
        { "2,000,000 attributes (25 MB)", [] { return binaryState (manyAttributesState (2000000)); }, true, {}, true },

        // Numbers: read without overflow, clamped into the parameter's range.
        { "integers beyond the int range are clamped", []
          {
              return stateWith (" fxType0=\"4294967297\" fxProcessingMode=\"4294967296\" fxSlope0=\"-4294967297\""
                                " fxSelectedBand=\"99999999999999999999999\" fxResol=\"-2147483649\" fxMode=\" +3\"/>");
          },
          false,
          { { hostFirstType, 1.0f }, { hostProcessingMode, 1.0f }, { hostFirstSlope, 0.0f }, { hostSelectedBand, 1.0f },
            { hostResol, 0.0f }, { hostMonitorMode, 0.6f } } },
        { "long exponents and digit strings", [gainZero]
          {
              return stateWith (" fxGain0=\"1e-99999999999999999999\" fxGain1=\"1e99999999999999999999\""
                                " fxVolGain=\"0." + std::string (3000, '0') + "1e3001\""
                                " fxFreq0=\"1" + std::string (5000, '0') + "\" fxBW0=\"" + std::string (4000, '0') + "2.5e-0000000000000000000000001\"/>");
          },
          false,
          { { hostFirstGain, gainZero }, { hostFirstGain + 1, std::nullopt }, { hostVolGain, 19.0f / 36.0f },
            { hostFirstFreq, std::nullopt }, { hostFirstBW, (0.25f - 0.1f) / 3.9f } } },
    };
    return chunks;
}

/** A settings file whose value holds text and then an element with a long attribute: the
    framework's property file writes such a value out on a single line as it reads it, and the
    line break it then asks for is a null pointer. */
inline std::string settingsFileWithTextThenAnElementInAValue()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"x\"><c>t<d a=\""
           + std::string (71, 'a') + "\" b=\"1\"/></c></VALUE>\n</PROPERTIES>\n";
}

/** User settings files that the store refuses and moves aside: not of the form it writes, or
    beyond what its reading takes. */
inline const std::vector<std::pair<const char*, std::string>>& hostileSettingsFiles()
{
    static const std::vector<std::pair<const char*, std::string>> files = {
        { "50000 open elements (150 KB)", "<PROPERTIES>" + repeated ("<a>", 50000) },
        { "10^4 open elements (30 KB)", "<PROPERTIES>" + repeated ("<a>", 10000) },
        { "10^5 closed elements (700 KB)", "<PROPERTIES>" + repeated ("<a>", 100000) + repeated ("</a>", 100000) + "</PROPERTIES>" },
        { "invalid UTF-8", "<PROPERTIES><VALUE name=\"UBddVJeyb23\" val=\"0\xc0\"/></PROPERTIES>" },
        { "an external document type", "<!DOCTYPE PROPERTIES SYSTEM \"/dev/zero\"><PROPERTIES><VALUE name=\"UBddVJeyb23\" val=\"&x;\"/></PROPERTIES>" },
        { "a processing instruction then text", "<PROPERTIES><?p?>x<VALUE name=\"UBddVJeyb23\" val=\"0\"/></PROPERTIES>" },
        { "text then an element inside a value", settingsFileWithTextThenAnElementInAValue() },
        { "an element inside a value", "<PROPERTIES><VALUE name=\"UBddVJeyb23\"><v/></VALUE></PROPERTIES>" },
        { "text inside a value", "<PROPERTIES><VALUE name=\"UBddVJeyb23\" val=\"0\">3</VALUE></PROPERTIES>" },
        { "an illegal character in a tag", "<PROPERTIES><VALUE`name=\"UBddVJeyb23\" val=\"&lt;a b='&amp;#x<?p ?>x\"/></PROPERTIES>" },
        { "the compressed binary form", "CPRP\x1f\x8b\x08" },
        { "the binary form", std::string ("PROP\x01\0\0\0UBddVJeyb23\0" "0\0", 22) },
    };
    return files;
}

//==============================================================================
/** The private data the framework's VST3 client writes behind the state: the host bypass. */
inline juce::MemoryBlock clientPrivateData (bool bypass)
{
    juce::ValueTree tree ("JUCEPrivateData");
    tree.setProperty ("Bypass", bypass, nullptr);
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

/** Private data built field by field in the framework's stream forms. */
class PrivateDataWriter
{
public:
    PrivateDataWriter& string (const std::string& s) { data.append (s.data(), s.size() + 1); return *this; }
    PrivateDataWriter& bytes (std::initializer_list<uint8_t> b) { data.append (b.begin(), b.end()); return *this; }
    PrivateDataWriter& falseVar() { return count (1).bytes ({ 3 }); }

    PrivateDataWriter& count (int n)
    {
        juce::MemoryOutputStream out;
        out.writeCompressedInt (n);
        data.append (static_cast<const char*> (out.getData()), out.getDataSize());
        return *this;
    }

    juce::MemoryBlock block() const { return { data.data(), data.size() }; }

private:
    std::string data;
};

/** A type name and one property named "Bypass", whose value the caller writes next. */
inline PrivateDataWriter bypassTree()
{
    PrivateDataWriter w;
    w.string ("JUCEPrivateData").count (1).string ("Bypass");
    return w;
}

struct HostileTrailer
{
    const char* name;
    std::function<juce::MemoryBlock()> make;
};

/** Private data that the framework's recursive ValueTree and var readers would trust. */
inline const std::vector<HostileTrailer>& hostileTrailers()
{
    static const std::vector<HostileTrailer> trailers = {
        { "a property count of 2^31 - 1", [] { return PrivateDataWriter().string ("JUCEPrivateData").count (0x7fffffff).string ("Bypass").falseVar().count (0).block(); } },
        { "a child count of 2^31 - 1", [] { return bypassTree().falseVar().count (0x7fffffff).block(); } },
        { "a var array of 2^31 - 1 entries", [] { return bypassTree().count (6).bytes ({ 7 }).count (0x7fffffff).count (0).block(); } },
        { "a binary var of 2^31 - 1 bytes", [] { return bypassTree().count (0x7fffffff).bytes ({ 8 }).count (0).block(); } },
        { "a string var longer than the data", [] { return bypassTree().count (1000).bytes ({ 5, 'x', 0 }).count (0).block(); } },
        { "100000 nested children", []
          {
              PrivateDataWriter w;
              for (int i = 0; i < 100000; ++i)
                  w.string ("a").count (0).count (1);
              return w.string ("a").count (0).count (0).block();
          } },
        { "100000 nested arrays", []
          {
              auto w = bypassTree();
              for (int i = 0; i < 100000; ++i)
                  w.count (3).bytes ({ 7 }).count (1);
              return w.falseVar().count (0).block();
          } },
        { "one child", [] { return bypassTree().falseVar().count (1).string ("a").count (0).count (0).block(); } },
        { "one array", [] { return bypassTree().count (3).bytes ({ 7 }).count (1).falseVar().count (0).block(); } },
        { "an unknown var marker", [] { return bypassTree().count (1).bytes ({ 42 }).count (0).block(); } },
        { "a count of five bytes", [] { return bypassTree().bytes ({ 5, 1, 0, 0, 0, 0 }).count (0).block(); } },
        { "an empty type name", [] { return PrivateDataWriter().string ("").count (0).count (0).block(); } },
        { "a name that is not UTF-8", [] { return PrivateDataWriter().string ("JUCEPrivateData").count (1).string ("By\xc0\xafpass").falseVar().count (0).block(); } },
        { "bytes after the tree", [] { return bypassTree().falseVar().count (0).bytes ({ 1, 2, 3 }).block(); } },
        { "nine properties", []
          {
              PrivateDataWriter w;
              w.string ("JUCEPrivateData").count (9);
              for (int i = 0; i < 9; ++i)
                  w.string ("p" + std::to_string (i)).falseVar();
              return w.count (0).block();
          } },
        { "more than 1024 bytes", [] { return bypassTree().count (1100).bytes ({ 5 }).string (std::string (1098, 'x')).count (0).block(); } },
    };
    return trailers;
}

} // namespace tessaline::test
