#include "HostileInputs.h"
#include "settings/XmlTextCheck.h"

#include <gtest/gtest.h>

using namespace tessaline;
using P = XmlTextProblem;
using namespace std::string_literals;
using test::repeated;

namespace
{
P check (const std::string& text, const XmlTextLimits& limits = {}) { return checkXmlText (text.data(), text.size(), limits); }

// What the framework writes for this plug-in, and what the check must let through.
const char* const propertiesFile = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
                                   "  <VALUE name=\"P3V5hnjusfk\" val=\"642\"/>\n  <VALUE name=\"JcCFuhijtOO\" val=\"0\"/>\n</PROPERTIES>\n";
} // namespace

TEST (XmlTextCheck, PassesWhatTheFrameworkWritesAndValidXmlOfItsKind)
{
    const std::string accepted[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <1364480844 fxGain0=\"0.0\" A_Buf56=\"1.0\"/>",
        propertiesFile,
        "<a b='1' c=\"x &amp; &lt;&gt;&quot;&apos; &AMP;&#65;&#x41;&#X1F600;&#1114111;\">text &#x10FFFF; &lt;</a>",
        "\xef\xbb\xbf<a>\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\x9b</a>", // byte order mark, two-, three- and four-byte characters
        "<!-- a comment <a><a><a> --><a><!-- inside --><![CDATA[ <a><a> & ]]></a>",
        "<?pi before?><a/><?pi after?>",
        "<a>" + repeated ("<b x=\"1\"/>", 200) + "</a>",
        "< a\tb = '1'\nc=\"2\"d='3' ></a >",
        "<a/>\0<<<<\xff\xfe garbage after the end"s,
        "",
    };
    for (const auto& text : accepted)
        EXPECT_EQ (check (text), P::none) << text.substr (0, 60);
}

TEST (XmlTextCheck, RefusesWhatTheParserMishandles)
{
    const std::pair<std::string, P> refused[] = {
        // Not UTF-8.
        { "<a b=\"\x80\"/>", P::invalidUtf8 },                   // a lone continuation byte
        { "<a b=\"\xc0\xaf\"/>", P::invalidUtf8 },               // overlong '/'
        { "<a b=\"\xe0\x80\xaf\"/>", P::invalidUtf8 },           // overlong, three bytes
        { "<a b=\"\xf0\x80\x80\xaf\"/>", P::invalidUtf8 },       // overlong, four bytes
        { "<a b=\"\xed\xa0\x80\"/>", P::invalidUtf8 },           // a surrogate
        { "<a b=\"\xf4\x90\x80\x80\"/>", P::invalidUtf8 },       // above U+10FFFF
        { "<a b=\"\xf5\x80\x80\x80\"/>", P::invalidUtf8 },
        { "<a b=\"\xff\"/>", P::invalidUtf8 },
        { "<a b=\"\xe2\x82\"/>", P::invalidUtf8 },               // cut by the quote
        { "<a/>\xe2\x82", P::invalidUtf8 },                      // cut by the end
        { "<a/>\xe2\x82\0\xac"s, P::invalidUtf8 },               // cut by a zero byte
        { "<a>\xc3</a>", P::invalidUtf8 },                       // in text
        { "<!-- \xc3 -->", P::invalidUtf8 },                     // in a comment
        { "<a><![CDATA[\x80]]></a>", P::invalidUtf8 },
        // References.
        { "<a b=\"&\"/>", P::badReference },
        { "<a b=\"&amp\"/>", P::badReference },
        { "<a b=\"&nbsp;\"/>", P::badReference },
        { "<a b=\"&#;\"/>", P::badReference },
        { "<a b=\"&#x;\"/>", P::badReference },
        { "<a b=\"&#x\"/>", P::badReference },
        { "<a b=\"&#0;\"/>", P::badReference },
        { "<a b=\"&#xD800;\"/>", P::badReference },
        { "<a b=\"&#x110000;\"/>", P::badReference },
        { "<a b=\"&#xFFFFFFFF;\"/>", P::badReference },
        { "<a b=\"&#123456789;\"/>", P::badReference },
        { "<a b=\"&#12a;\"/>", P::badReference },
        { "<a>&#65</a>", P::badReference },
        // Markup.
        { "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", P::unsupportedMarkup },
        { "<!DOCTYPE PROPERTIES SYSTEM \"/dev/zero\"><PROPERTIES/>", P::unsupportedMarkup },
        { "<a><!ELEMENT x></a>", P::unsupportedMarkup },
        { "<a><?pi?>text</a>", P::unsupportedMarkup },
        { "<a b=\"1\" <c/>", P::unsupportedMarkup },
        // Tags the parser reads with an error, after which it reads on as text and would find
        // tags in what looks like a value here.
        { "<a `b=\"<c><c>\"/>", P::unsupportedMarkup },
        { "<a b=x><c/></a>", P::unsupportedMarkup },
        { "<a b><c/></a>", P::unsupportedMarkup },
        { "<a b=\"<c>\"/>", P::unsupportedMarkup },
        { "<a/ >", P::unsupportedMarkup },
        { "<\xc3\xa9/>", P::unsupportedMarkup },
        { "<a b\xe2\x80\x83='1'/>", P::unsupportedMarkup },
        { "<a <!-- c --> b='1'/>", P::unsupportedMarkup },
        { "<>", P::unsupportedMarkup },
        // Cut off.
        { "<a b=\"1", P::unterminated },
        { "<a b=\"1\"", P::unterminated },
        { "<a b=", P::unterminated },
        { "<a b", P::unterminated },
        { "<a/", P::unterminated },
        { "<a", P::unterminated },
        { "<a/><!-- ", P::unterminated },
        { "<a><![CDATA[ ", P::unterminated },
        { "<?xml version", P::unterminated },
        { "<a></a", P::unterminated },
        // Limits.
        { repeated ("<a>", 9), P::tooDeep },
        { repeated ("<a>", 100000), P::tooDeep },
        { repeated ("<a>", 50) + repeated ("</a>", 50), P::tooDeep },
        { "<a>" + repeated ("<b/>", 256) + "</a>", P::tooManyElements },
        { "<a" + repeated (" b=\"\"", 1025) + "/>", P::tooManyAttributes },
    };
    for (const auto& [text, problem] : refused)
        EXPECT_EQ (check (text), problem) << text.substr (0, 60);
}

TEST (XmlTextCheck, NestingCountsOpenElementsOnly)
{
    XmlTextLimits limits;
    limits.maxDepth = 3;
    EXPECT_EQ (check ("<a><b><c/></b><b><c></c></b></a>", limits), P::none);
    EXPECT_EQ (check ("<a><b><c><d/></c></b></a>", limits), P::tooDeep);
    EXPECT_EQ (check ("</x></x></x><a><b><c></c></b></a>", limits), P::none); // stray end tags do not lend depth
    EXPECT_EQ (check (repeated ("<a>", 8)), P::none);
}

TEST (XmlTextCheck, StringsAndUtf8)
{
    EXPECT_EQ (checkXmlText (juce::String (propertiesFile)), P::none);
    EXPECT_EQ (checkXmlText (juce::String ("<a><?x?>y</a>")), P::unsupportedMarkup);

    EXPECT_TRUE (isValidUtf8 ("a\0b", 3));
    EXPECT_TRUE (isValidUtf8 ("\xf4\x8f\xbf\xbf", 4));
    EXPECT_FALSE (isValidUtf8 ("\xf4\x8f\xbf", 3));
    EXPECT_FALSE (isValidUtf8 ("\xc1\xbf", 2));
}
