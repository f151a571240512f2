#include "settings/XmlTextCheck.h"

#include <cstring>

namespace tessaline
{

namespace
{
/** Length of the well-formed UTF-8 sequence at p (the table of the Unicode standard's
    chapter 3), or 0 when the bytes there are not one. */
size_t utf8SequenceLength (const uint8_t* p, const uint8_t* end) noexcept
{
    const auto b0 = p[0];
    if (b0 < 0x80)
        return 1;

    size_t length = 0;
    uint8_t lo = 0x80, hi = 0xbf; // range of the second byte
    if (b0 >= 0xc2 && b0 <= 0xdf)      length = 2;
    else if (b0 == 0xe0)             { length = 3; lo = 0xa0; }
    else if (b0 == 0xed)             { length = 3; hi = 0x9f; } // no surrogates
    else if (b0 >= 0xe1 && b0 <= 0xef) length = 3;
    else if (b0 == 0xf0)             { length = 4; lo = 0x90; }
    else if (b0 == 0xf4)             { length = 4; hi = 0x8f; } // nothing above U+10FFFF
    else if (b0 >= 0xf1 && b0 <= 0xf3) length = 4;
    else
        return 0;

    if ((size_t) (end - p) < length || p[1] < lo || p[1] > hi)
        return 0;
    for (size_t i = 2; i < length; ++i)
        if ((p[i] & 0xc0) != 0x80)
            return 0;
    return length;
}

bool isHexDigit (uint8_t c) noexcept { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }
int hexValue (uint8_t c) noexcept { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

bool isSpace (uint8_t c) noexcept { return c == ' ' || (c >= 9 && c <= 13); }
bool isNameChar (uint8_t c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == ':' || c == '.';
}

/** One pass over the text, reading its markup as the framework's parser does where the two
    agree, and refusing everything else: a tag is only what the parser reads without an error
    (after one it reads on from there as text, so it would see tags in what looked like a
    quoted value). */
class Scanner
{
public:
    Scanner (const char* text, size_t numBytes, const XmlTextLimits& l)
        : p (reinterpret_cast<const uint8_t*> (text)), end (p + numBytes), limits (l)
    {
        if (const void* zero = std::memchr (p, 0, numBytes))
            end = static_cast<const uint8_t*> (zero);
    }

    XmlTextProblem run()
    {
        while (p < end && ok())
            content();
        return problem;
    }

private:
    bool ok() const noexcept { return problem == XmlTextProblem::none; }
    void fail (XmlTextProblem why) noexcept { problem = why; }

    /** A refusal where the text ends in the middle of something, or has something else there. */
    void failHere() noexcept { fail (p >= end ? XmlTextProblem::unterminated : XmlTextProblem::unsupportedMarkup); }

    bool startsWith (const char* s) const noexcept
    {
        const auto n = std::strlen (s);
        return (size_t) (end - p) >= n && std::memcmp (p, s, n) == 0;
    }

    /** ASCII comparison ignoring case, as the parser compares the named references. */
    bool startsWithIgnoringCase (const char* s) const noexcept
    {
        const auto n = std::strlen (s);
        if ((size_t) (end - p) < n)
            return false;
        for (size_t i = 0; i < n; ++i)
            if ((p[i] >= 'A' && p[i] <= 'Z' ? p[i] | 0x20 : p[i]) != (uint8_t) s[i])
                return false;
        return true;
    }

    /** Steps over one character, checking its encoding. */
    void step() noexcept
    {
        if (const auto n = utf8SequenceLength (p, end))
            p += n;
        else
            fail (XmlTextProblem::invalidUtf8);
    }

    /** Steps past the next occurrence of a terminator, or fails at the end of the text. */
    void skipPast (const char* terminator)
    {
        while (p < end && ok())
        {
            if (startsWith (terminator))
            {
                p += std::strlen (terminator);
                return;
            }
            step();
        }
        if (ok())
            fail (XmlTextProblem::unterminated);
    }

    void skipSpace() noexcept
    {
        while (p < end && isSpace (*p))
            ++p;
    }

    bool name() noexcept
    {
        const auto* start = p;
        while (p < end && isNameChar (*p))
            ++p;
        return p != start;
    }

    void content()
    {
        if (*p == '&')
            return reference();
        if (*p != '<')
            return step();

        if (startsWith ("<!--"))
        {
            p += 4;
            return skipPast ("-->");
        }
        if (startsWith ("<![CDATA["))
            return skipPast ("]]>");

        // Outside the outer element the parser skips a processing instruction; inside one it
        // goes back before it whenever text follows, and loops for ever.
        if (startsWith ("<?"))
        {
            if (depth > 0)
                return fail (XmlTextProblem::unsupportedMarkup);
            return skipPast ("?>");
        }

        // A document type may declare entities that expand without bound or name files (also
        // devices and pipes) that the parser would read.
        if (startsWith ("<!"))
            return fail (XmlTextProblem::unsupportedMarkup);

        if (startsWith ("</"))
        {
            p += 2;
            depth = juce::jmax (0, depth - 1);
            return skipPast (">");
        }

        ++p;
        startTag();
    }

    /** "<", then a name, attributes of the form name = "value" or name = 'value', and ">" or
        "/>", with ASCII white space between them. */
    void startTag()
    {
        if (++elements > limits.maxElements)
            return fail (XmlTextProblem::tooManyElements);
        if (++depth > limits.maxDepth)
            return fail (XmlTextProblem::tooDeep);

        skipSpace();
        if (! name())
            return failHere();

        while (ok())
        {
            skipSpace();
            if (p >= end)
                return fail (XmlTextProblem::unterminated);
            if (*p == '>')
            {
                ++p;
                return;
            }
            if (*p == '/')
            {
                ++p;
                if (p >= end || *p != '>')
                    return failHere();
                ++p;
                --depth;
                return;
            }

            if (! name())
                return failHere();
            skipSpace();
            if (p >= end || *p != '=')
                return failHere();
            ++p;
            skipSpace();
            if (p >= end || (*p != '"' && *p != '\''))
                return failHere();
            if (++attributes > limits.maxAttributes)
                return fail (XmlTextProblem::tooManyAttributes);
            quoted();
        }
    }

    /** A quoted value: references checked, no '<' (the framework writes "&lt;"). */
    void quoted()
    {
        const auto quote = *p++;
        while (p < end && ok())
        {
            if (*p == quote)
            {
                ++p;
                return;
            }
            if (*p == '&')
                reference();
            else if (*p == '<')
                fail (XmlTextProblem::unsupportedMarkup);
            else
                step();
        }
        if (ok())
            fail (XmlTextProblem::unterminated);
    }

    /** A reference the parser expands to one valid character: "&amp;", "&quot;", "&apos;",
        "&lt;", "&gt;" (in any case, as the parser compares them) or "&#" with up to eight
        decimal digits or "&#x" with up to eight hexadecimal digits, then ";". */
    void reference()
    {
        ++p;
        for (auto* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            if (startsWithIgnoringCase (name))
            {
                p += std::strlen (name);
                return;
            }
        }

        if (p >= end || *p != '#')
            return fail (XmlTextProblem::badReference);
        ++p;

        const bool hex = p < end && (*p == 'x' || *p == 'X');
        if (hex)
            ++p;

        uint32_t code = 0;
        int digits = 0;
        while (p < end && (hex ? isHexDigit (*p) : (*p >= '0' && *p <= '9')) && digits < 8)
        {
            code = code * (hex ? 16u : 10u) + (uint32_t) (hex ? hexValue (*p) : *p - '0');
            ++p;
            ++digits;
        }

        if (digits == 0 || p >= end || *p != ';' || code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return fail (XmlTextProblem::badReference);
        ++p;
    }

    const uint8_t* p;
    const uint8_t* end;
    const XmlTextLimits& limits;
    int depth = 0, elements = 0, attributes = 0;
    XmlTextProblem problem = XmlTextProblem::none;
};
} // namespace

bool isValidUtf8 (const char* text, size_t numBytes) noexcept
{
    const auto* p = reinterpret_cast<const uint8_t*> (text);
    const auto* end = p + numBytes;
    while (p < end)
    {
        const auto n = utf8SequenceLength (p, end);
        if (n == 0)
            return false;
        p += n;
    }
    return true;
}

XmlTextProblem checkXmlText (const char* text, size_t numBytes, const XmlTextLimits& limits)
{
    if (text == nullptr || numBytes == 0)
        return XmlTextProblem::none;
    return Scanner (text, numBytes, limits).run();
}

XmlTextProblem checkXmlText (const juce::String& text, const XmlTextLimits& limits)
{
    return checkXmlText (text.toRawUTF8(), text.getNumBytesAsUTF8(), limits);
}

} // namespace tessaline
