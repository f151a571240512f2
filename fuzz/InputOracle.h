#pragma once

// Facts about hostile bytes that the fuzz target and the corpus replay check the plug-in
// against. They are worked out here from the formats alone, without the plug-in's own reading
// of its state (readStateElement) or of its settings file, so a fault there cannot hide itself.

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string_view>

namespace tessaline::oracle
{

/** Whether the bytes decode as UTF-8 to Unicode scalar values, each in its shortest form. */
inline bool decodesAsUtf8 (std::string_view text)
{
    for (size_t i = 0; i < text.size();)
    {
        const auto lead = (uint8_t) text[i];
        const int extra = lead < 0x80 ? 0 : (lead & 0xe0) == 0xc0 ? 1 : (lead & 0xf0) == 0xe0 ? 2 : (lead & 0xf8) == 0xf0 ? 3 : -1;
        if (extra < 0 || i + (size_t) extra >= text.size())
            return false;

        uint32_t code = extra == 0 ? lead : (uint32_t) (lead & (0x3f >> extra));
        for (int k = 1; k <= extra; ++k)
        {
            const auto next = (uint8_t) text[i + (size_t) k];
            if ((next & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3fu);
        }

        const uint32_t smallest[] = { 0, 0x80, 0x800, 0x10000 };
        if (code < smallest[extra] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
        i += (size_t) extra + 1;
    }
    return true;
}

/** The text a parser would see: up to the first zero byte. */
inline std::string_view upToZero (std::string_view text)
{
    const auto zero = text.find ('\0');
    return zero == std::string_view::npos ? text : text.substr (0, zero);
}

/** Whether the bytes surely hold no state that may be applied: not the binary XML form, a
    length field of 0 or less, more than 1 MiB, a text that is not UTF-8 or does not even
    name the state element's tag. A state chunk like this must change nothing. */
inline bool surelyNoState (const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*> (data);
    if (size <= 8 || size > ((size_t) 1 << 20) || std::memcmp (bytes, "VC2!", 4) != 0)
        return true;

    const auto length = (int32_t) ((uint32_t) bytes[4] | (uint32_t) bytes[5] << 8 | (uint32_t) bytes[6] << 16 | (uint32_t) bytes[7] << 24);
    if (length <= 0)
        return true;

    const auto text = upToZero ({ reinterpret_cast<const char*> (bytes + 8), std::min ((size_t) length, size - 8) });
    return ! decodesAsUtf8 (text) || text.find ("1364480844") == std::string_view::npos;
}

/** Whether a user settings file surely cannot be used: more than 64 KiB, or a text that is
    not UTF-8. The store must then read every key as its default. */
inline bool surelyUnusableSettingsFile (const void* data, size_t size)
{
    return size > 64 * 1024 || ! decodesAsUtf8 (upToZero ({ static_cast<const char*> (data), size }));
}

} // namespace tessaline::oracle
