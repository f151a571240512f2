#include "engine/BlockList.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

namespace tessaline
{

namespace
{
/** Saved designs change at most once per host block and band; a ring of N/4 entries per band
    outlives three blocks of changes for any host block of 12 samples or more. */
size_t savedCapacityFor (int blockLength) noexcept
{
    return (size_t) std::max (64, blockLength / 4);
}

size_t pageSize() noexcept
{
    static const size_t size = (size_t) sysconf (_SC_PAGESIZE);
    return size;
}

size_t roundUpToPages (size_t bytes) noexcept
{
    return (bytes + pageSize() - 1) / pageSize() * pageSize();
}

/** The bytes of the pages that the first `bytes` of a room have reached. */
size_t pagesReached (size_t bytes) noexcept
{
    return roundUpToPages (bytes);
}

/** How much of [start, start + bytes) is resident, as the kernel says. */
size_t residentBytes (const void* start, size_t bytes) noexcept
{
    if (bytes == 0)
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

/** Where a part of n elements of type T starts in the region, page-aligned, from `at` on. */
template <typename T>
T* carve (char* base, size_t& at, size_t n) noexcept
{
    T* part = reinterpret_cast<T*> (base + at);
    at += roundUpToPages (n * sizeof (T));
    return part;
}

constexpr DesignRow emptyDesignRow {};
} // namespace

BlockList::BlockList (int blockLength, int upsamplingFactor)
    : length (std::max (1, blockLength)), factor (std::max (1, upsamplingFactor)),
      savedCapacity (savedCapacityFor (length)),
      inputs ((size_t) (numSlots * length)),
      outputs (3 * (size_t) length * (size_t) factor)
{
    reserve();
    for (int s = 0; s < numSlots; ++s)
        startSlot (s);
}

BlockList::~BlockList()
{
    if (region != nullptr)
        munmap (region, regionBytes);
}

void BlockList::reserve()
{
    // Per slot at most one row of each kind per input sample, seven designs each; the saved
    // designs' rings after them. Pages that are never written are never resident.
    const auto n = (size_t) length;
    const size_t perSlot = roundUpToPages (n * sizeof (SettingsRow)) + roundUpToPages (n * sizeof (DesignRow))
                           + roundUpToPages (n * 5 * numBands * sizeof (double));
    regionBytes = numSlots * perSlot + roundUpToPages (savedCapacity * numBands * sizeof (SavedDesign));
    region = mmap (nullptr, regionBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (region == MAP_FAILED)
    {
        region = nullptr;
        throw std::bad_alloc();
    }
    // Huge pages would make a whole 2 MB resident for the first row in them.
    madvise (region, regionBytes, MADV_NOHUGEPAGE);

    auto* base = static_cast<char*> (region);
    size_t at = 0;
    for (auto& room : rooms)
    {
        room.settings = carve<SettingsRow> (base, at, n);
        room.designs = carve<DesignRow> (base, at, n);
        room.coefficients = carve<double> (base, at, n * 5 * numBands);
    }
    savedDesigns = carve<SavedDesign> (base, at, savedCapacity * numBands);
}

BlockList::Usage BlockList::getUsage() const noexcept
{
    Usage u;
    u.audio = (inputs.capacity() + outputs.capacity()) * sizeof (StereoSample);
    for (const auto& room : rooms)
        u.rows += pagesReached ((size_t) room.reachedSettings * sizeof (SettingsRow))
                  + pagesReached ((size_t) room.reachedDesigns * sizeof (DesignRow))
                  + pagesReached ((size_t) room.reachedCoefficients * sizeof (double));
    // Each band's ring is reached up to the highest place its serials have taken.
    u.saved = numBands * pagesReached ((size_t) savedReached * sizeof (SavedDesign));
    u.fixed = sizeof (*this);
    u.reserved = regionBytes;
    return u;
}

size_t BlockList::getMemoryBytes() const noexcept
{
    return sizeof (*this) + residentBytes (inputs.data(), inputs.size() * sizeof (StereoSample))
           + residentBytes (outputs.data(), outputs.size() * sizeof (StereoSample)) + residentBytes (region, regionBytes);
}

void BlockList::clear() noexcept
{
    std::fill (inputs.begin(), inputs.end(), StereoSample());
    std::fill (outputs.begin(), outputs.end(), StereoSample());
    for (int s = 0; s < numSlots; ++s)
    {
        startSlot (s);
        std::fill (std::begin (tailBands[s]), std::end (tailBands[s]), BandSnapshot());
        tailRow[s] = DesignRow();
    }
    // The saved designs' serials go on counting, so no entry in the rings can be taken for
    // one kept after this.
}

//==============================================================================
void BlockList::startSlot (int slot) noexcept
{
    auto& room = rooms[slot];
    room.settings[0] = SettingsRow();
    room.numSettings = 1;
    room.numDesigns = 0;
    room.numCoefficients = 0;
    room.reachedSettings = std::max (room.reachedSettings, 1);
}

void BlockList::keepSettings (int slot, int p, const BandSnapshot* bands) noexcept
{
    // A row only where the settings differ from the input sample before.
    auto& room = rooms[slot];
    SettingsRow* last = room.settings + room.numSettings - 1;
    if (last->position != p)
    {
        if (std::memcmp (last->band, bands, sizeof last->band) == 0)
            return;
        last = room.settings + room.numSettings++;
        last->position = p;
        room.reachedSettings = std::max (room.reachedSettings, room.numSettings);
    }
    std::memcpy (last->band, bands, sizeof last->band);
}

DesignRow& BlockList::designRowAt (Room& room, int p) noexcept
{
    // The last row or the one before it; a new row goes in its place in the order.
    int index = room.numDesigns;
    while (index > 0 && room.designs[index - 1].position > p)
        --index;
    if (index > 0 && room.designs[index - 1].position == p)
        return room.designs[index - 1];

    const uint32_t offset = index < room.numDesigns ? room.designs[index].offset : room.numCoefficients;
    std::memmove (room.designs + index + 1, room.designs + index, (size_t) (room.numDesigns - index) * sizeof (DesignRow));
    room.designs[index] = DesignRow();
    room.designs[index].position = p;
    room.designs[index].offset = offset;
    ++room.numDesigns;
    room.reachedDesigns = std::max (room.reachedDesigns, room.numDesigns);
    return room.designs[index];
}

void BlockList::insertDesign (Room& room, int index, int b, const BandCoefficients& c) noexcept
{
    // A band new to the row moves the coefficients after its place (those of its later bands
    // and of any row after it) on by five.
    auto& row = room.designs[index];
    const uint32_t bit = 1u << b;
    double* at = room.coefficients + row.offset + 5 * (uint32_t) __builtin_popcount (row.mask & (bit - 1u));
    if ((row.mask & bit) == 0)
    {
        double* end = room.coefficients + room.numCoefficients;
        std::memmove (at + 5, at, (size_t) (end - at) * sizeof (double));
        room.numCoefficients += 5;
        room.reachedCoefficients = std::max (room.reachedCoefficients, room.numCoefficients);
        for (int r = index + 1; r < room.numDesigns; ++r)
            room.designs[r].offset += 5;
        row.mask = (uint8_t) (row.mask | bit);
    }
    std::memcpy (at, c.coefficients, sizeof c.coefficients);
    row.count[b] = (uint8_t) std::clamp (c.count, 1, QuorvelIIRFilter::maxSections);
}

void BlockList::storeDesign (int slot, int p, int b, const BandCoefficients& c) noexcept
{
    if (p == tailPosition && factor > 1)
    {
        std::memcpy (tailCoefficients[slot] + 5 * b, c.coefficients, sizeof c.coefficients);
        tailRow[slot].count[b] = (uint8_t) std::clamp (c.count, 1, QuorvelIIRFilter::maxSections);
        tailRow[slot].mask = (uint8_t) ((1u << numBands) - 1u); // all seven in place, stored or not
        return;
    }
    auto& room = rooms[slot];
    const auto& row = designRowAt (room, p == tailPosition ? length - 1 : p);
    insertDesign (room, (int) (&row - room.designs), b, c);
}

DesignView BlockList::noDesigns() noexcept
{
    return { emptyDesignRow.count, nullptr, 0 };
}

const BandSnapshot* BlockList::tailSnapshots (int slot) const noexcept
{
    if (factor > 1)
        return tailBands[slot];
    const auto& room = rooms[slot];
    return room.settings[room.numSettings - 1].band;
}

DesignView BlockList::tailDesigns (int slot) const noexcept
{
    if (factor > 1)
        return { tailRow[slot].count, tailCoefficients[slot], tailRow[slot].mask };
    const auto& room = rooms[slot];
    if (room.numDesigns > 0 && room.designs[room.numDesigns - 1].position == length - 1)
        return viewOf (slot, room.designs[room.numDesigns - 1]);
    return noDesigns();
}

void BlockList::keepTailSnapshots (int slot, const BandSnapshot* bands) noexcept
{
    std::memcpy (tailBands[slot], bands, sizeof tailBands[slot]);
}

//==============================================================================
uint32_t BlockList::keepSavedDesign (int b, const BandCoefficients& c) noexcept
{
    uint32_t serial = ++savedSerial[b];
    if (serial == 0)
        serial = savedSerial[b] = 1;

    const auto index = (uint32_t) (serial % savedCapacity);
    auto& entry = savedDesigns[(size_t) b * savedCapacity + index];
    entry.serial = serial;
    entry.count = std::clamp (c.count, 1, QuorvelIIRFilter::maxSections);
    std::copy (c.coefficients, c.coefficients + 5, entry.coefficients);
    savedReached = std::max (savedReached, index + 1);
    return serial;
}

const SavedDesign* BlockList::findSavedDesign (int b, uint32_t serial) const noexcept
{
    if (serial == 0)
        return nullptr;
    const auto& entry = savedDesigns[(size_t) b * savedCapacity + serial % savedCapacity];
    return entry.serial == serial ? &entry : nullptr;
}

} // namespace tessaline
