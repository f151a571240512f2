#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace tessaline
{

/** Why a text is kept away from the framework's XML parser. */
enum class XmlTextProblem
{
    none,
    invalidUtf8,       ///< a byte sequence that is not UTF-8 (also overlong forms, surrogates, above U+10FFFF)
    badReference,      ///< an '&' that does not start one of the five named or a numeric character reference
    unsupportedMarkup, ///< a document type or other declaration, a processing instruction inside an element, a tag
                       ///< that is more than a name, attributes name="value" and ">" or "/>", '<' in a value
    unterminated,      ///< a tag, quoted value, comment, CDATA section or declaration cut off by the end of the text
    tooDeep,
    tooManyElements,
    tooManyAttributes
};

/** Bounds far above anything this plug-in writes (the state element has no children and 169
    attributes; the user settings file is two levels deep with a few elements). */
struct XmlTextLimits
{
    int maxDepth = 8;
    int maxElements = 256;
    int maxAttributes = 1024;
};

/** Whether the bytes are well-formed UTF-8 (no overlong form, no surrogate, nothing above
    U+10FFFF); zero bytes count as characters. */
bool isValidUtf8 (const char* text, size_t numBytes) noexcept;

/** Checks, in one pass and without parsing, that a text is safe for the framework's parser:
    valid UTF-8, only the kind of XML it writes itself (tags it reads without an error, no
    document type, no entity other than the predefined and numeric ones, no processing
    instruction inside an element) and within the limits. The text ends after numBytes or at
    the first zero byte, where the parser stops. */
XmlTextProblem checkXmlText (const char* text, size_t numBytes, const XmlTextLimits& limits = {});

/** The same check for a string's UTF-8 text. */
XmlTextProblem checkXmlText (const juce::String& text, const XmlTextLimits& limits = {});

} // namespace tessaline
