#include "processor/ClientStateChecks.h"

#include "settings/XmlTextCheck.h"

#include <cstdint>
#include <cstring>

namespace tessaline
{

namespace
{
constexpr int maxPrivateProperties = 8;

// The framework's var markers (juce_Variant.cpp).
enum : uint8_t
{
    markerInt = 1,
    markerBoolTrue = 2,
    markerBoolFalse = 3,
    markerDouble = 4,
    markerString = 5,
    markerInt64 = 6,
    markerUndefined = 9
};

/** Reads the framework's stream forms within the bytes, failing at the first field that does
    not fit or is not plain. */
class PrivateDataReader
{
public:
    PrivateDataReader (const void* data, size_t numBytes)
        : p (static_cast<const uint8_t*> (data)), end (p + numBytes)
    {
    }

    bool atEnd() const noexcept { return p == end; }

    /** A zero-terminated UTF-8 string, not empty when a name is expected. */
    bool string (bool mayBeEmpty) noexcept
    {
        const auto* zero = static_cast<const uint8_t*> (std::memchr (p, 0, (size_t) (end - p)));
        if (zero == nullptr || (zero == p && ! mayBeEmpty) || ! isValidUtf8 (reinterpret_cast<const char*> (p), (size_t) (zero - p)))
            return false;
        p = zero + 1;
        return true;
    }

    /** OutputStream::writeCompressedInt: a byte with the count of little-endian bytes that
        follow (at most four) and the sign in its top bit. */
    bool compressedInt (int& value) noexcept
    {
        if (p >= end)
            return false;
        const auto head = *p++;
        const int count = head & 0x7f;
        if (count > 4 || end - p < count)
            return false;
        uint32_t u = 0;
        for (int i = 0; i < count; ++i)
            u |= (uint32_t) p[i] << (8 * i);
        p += count;
        if (u > (uint32_t) INT32_MAX)
            return false;
        value = (head & 0x80) != 0 ? -(int) u : (int) u;
        return true;
    }

    /** var::writeToStream of a plain value. */
    bool plainVar() noexcept
    {
        int numBytes = 0;
        if (! compressedInt (numBytes) || numBytes < 0 || numBytes > end - p)
            return false;
        if (numBytes == 0)
            return true; // void

        const auto marker = p[0];
        const auto* next = p + numBytes;
        switch (marker)
        {
            case markerBoolTrue:
            case markerBoolFalse:
            case markerUndefined: if (numBytes != 1) return false; break;
            case markerInt:       if (numBytes != 5) return false; break;
            case markerInt64:
            case markerDouble:    if (numBytes != 9) return false; break;
            case markerString:
            {
                // The text and its terminating zero.
                const auto* text = reinterpret_cast<const char*> (p + 1);
                const auto length = (size_t) numBytes - 1;
                if (length == 0 || text[length - 1] != 0 || ! isValidUtf8 (text, length - 1))
                    return false;
                break;
            }
            default:
                return false;
        }
        p = next;
        return true;
    }

private:
    const uint8_t* p;
    const uint8_t* end;
};
} // namespace

bool isPlainPrivateData (const void* data, size_t numBytes) noexcept
{
    if (data == nullptr || numBytes == 0 || numBytes > maxPrivateDataBytes)
        return false;

    PrivateDataReader in (data, numBytes);
    int numProperties = 0, numChildren = 0;
    if (! in.string (false) || ! in.compressedInt (numProperties) || numProperties < 0 || numProperties > maxPrivateProperties)
        return false;

    for (int i = 0; i < numProperties; ++i)
        if (! in.string (false) || ! in.plainVar())
            return false;

    return in.compressedInt (numChildren) && numChildren == 0 && in.atEnd();
}

} // namespace tessaline
