#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

namespace tessaline
{

namespace reserved
{
/** Reserves bytes of zero-filled address space (rounded up to whole pages) whose pages become
    resident only when first written, without huge pages; throws std::bad_alloc on failure. */
void* reserve (size_t bytes);
void release (void* start, size_t bytes) noexcept;
size_t roundUpToPages (size_t bytes) noexcept;

/** How much of [start, start + bytes) is resident, as the kernel says (allocates: not for the
    audio thread). */
size_t residentBytes (const void* start, size_t bytes);
} // namespace reserved

/**
    Room for up to a fixed number of plain objects, reserved as address space when made (off
    the audio thread) and zero-filled: only the pages that are written become resident, on
    first touch, and stay so until the array goes. For work lists whose worst case is far
    larger than what they usually hold.
*/
template <typename T>
class ReservedArray
{
    static_assert (std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    ReservedArray() noexcept = default;
    explicit ReservedArray (size_t n) : count (n), items (n > 0 ? static_cast<T*> (reserved::reserve (bytes())) : nullptr) {}
    ~ReservedArray() { reserved::release (items, bytes()); }

    ReservedArray (ReservedArray&& other) noexcept { swap (other); }
    ReservedArray& operator= (ReservedArray&& other) noexcept
    {
        swap (other);
        return *this;
    }
    ReservedArray (const ReservedArray&) = delete;
    ReservedArray& operator= (const ReservedArray&) = delete;

    void swap (ReservedArray& other) noexcept
    {
        std::swap (count, other.count);
        std::swap (items, other.items);
    }

    size_t size() const noexcept { return count; }
    T* data() noexcept { return items; }
    const T* data() const noexcept { return items; }
    T& operator[] (size_t i) noexcept { return items[i]; }
    const T& operator[] (size_t i) const noexcept { return items[i]; }

    /** Bytes of the room that are resident (allocates: not for the audio thread). */
    size_t residentBytes() const { return reserved::residentBytes (items, bytes()); }

private:
    size_t bytes() const noexcept { return count * sizeof (T); }

    size_t count = 0;
    T* items = nullptr;
};

} // namespace tessaline
