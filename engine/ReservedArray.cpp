#include "engine/ReservedArray.h"

#include <cstdint>
#include <new>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace tessaline::reserved
{

namespace
{
size_t pageSize() noexcept
{
    static const size_t size = (size_t) sysconf (_SC_PAGESIZE);
    return size;
}
} // namespace

size_t roundUpToPages (size_t bytes) noexcept
{
    return (bytes + pageSize() - 1) / pageSize() * pageSize();
}

void* reserve (size_t bytes)
{
    const size_t length = roundUpToPages (bytes);
    // Without MAP_NORESERVE: the whole room counts against the system's commit limit now, off
    // the audio thread, so a system that cannot back it refuses the set-up here rather than
    // failing the audio thread's first write into a page later.
    void* start = mmap (nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED)
        throw std::bad_alloc();
    // A huge page would make 2 MB resident for the first object written into it.
    madvise (start, length, MADV_NOHUGEPAGE);
    return start;
}

void release (void* start, size_t bytes) noexcept
{
    if (start != nullptr)
        munmap (start, roundUpToPages (bytes));
}

size_t residentBytes (const void* start, size_t bytes)
{
    if (start == nullptr || bytes == 0)
        return 0;
    const size_t page = pageSize();
    const auto first = reinterpret_cast<uintptr_t> (start) / page * page;
    const size_t pages = (reinterpret_cast<uintptr_t> (start) + bytes - first + page - 1) / page;
    std::vector<unsigned char> flags (pages);
    if (mincore (reinterpret_cast<void*> (first), pages * page, flags.data()) != 0)
        return 0;
    size_t resident = 0;
    for (const auto f : flags)
        resident += (f & 1) != 0 ? page : 0;
    return resident;
}

} // namespace tessaline::reserved
