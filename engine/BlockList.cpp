#include "engine/BlockList.h"

#include <algorithm>
#include <cstring>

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

/** The bytes of the pages that the first `bytes` of a room have reached. */
size_t pagesReached (size_t bytes) noexcept
{
    return reserved::roundUpToPages (bytes);
}

} // namespace

BlockList::BlockList (int blockLength, int upsamplingFactor)
    : length (std::max (1, blockLength)), factor (std::max (1, upsamplingFactor)),
      savedCapacity (savedCapacityFor (length)),
      inputs ((size_t) (numSlots * length)),
      outputs (3 * (size_t) length * (size_t) factor),
      savedDesigns (savedCapacity * numBands)
{
    // Per slot at most one row of each kind per input sample, seven designs each.
    const auto n = (size_t) length;
    for (int s = 0; s < numSlots; ++s)
    {
        auto& room = rooms[s];
        room.settingsRoom = ReservedArray<SettingsRow> (n);
        room.designsRoom = ReservedArray<DesignRow> (n);
        room.coefficientsRoom = ReservedArray<double> (headroom + n * 5 * numBands);
        room.settings = room.settingsRoom.data();
        room.designs = room.designsRoom.data();
        room.coefficients = room.coefficientsRoom.data();
        startSlot (s);
    }
}

BlockList::Usage BlockList::getUsage() const noexcept
{
    Usage u;
    u.audio = (inputs.capacity() + outputs.capacity()) * sizeof (StereoSample);
    for (const auto& room : rooms)
    {
        u.settings += (size_t) room.reachedSettings * sizeof (SettingsRow);
        u.designs += (size_t) room.reachedDesigns * sizeof (DesignRow) + (room.reachedCoefficients - headroom) * sizeof (double);
    }
    for (const auto& room : rooms)
        u.rows += pagesReached ((size_t) room.reachedSettings * sizeof (SettingsRow))
                  + pagesReached ((size_t) room.reachedDesigns * sizeof (DesignRow))
                  + pagesReached ((size_t) room.reachedCoefficients * sizeof (double));
    // Each band's ring is reached up to the highest place its serials have taken.
    u.saved = numBands * pagesReached ((size_t) savedReached * sizeof (SavedDesign));
    u.fixed = sizeof (*this);
    u.reserved = savedDesigns.size() * sizeof (SavedDesign);
    for (const auto& room : rooms)
        u.reserved += room.settingsRoom.size() * sizeof (SettingsRow) + room.designsRoom.size() * sizeof (DesignRow)
                      + room.coefficientsRoom.size() * sizeof (double);
    return u;
}

size_t BlockList::getMemoryBytes() const
{
    size_t bytes = sizeof (*this) + reserved::residentBytes (inputs.data(), inputs.size() * sizeof (StereoSample))
                   + reserved::residentBytes (outputs.data(), outputs.size() * sizeof (StereoSample)) + savedDesigns.residentBytes();
    for (const auto& room : rooms)
        bytes += room.settingsRoom.residentBytes() + room.designsRoom.residentBytes() + room.coefficientsRoom.residentBytes();
    return bytes;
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
    room.numCoefficients = headroom;
    room.reachedSettings = std::max (room.reachedSettings, 1);
    room.reachedCoefficients = std::max (room.reachedCoefficients, headroom);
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

void BlockList::storeDesignInOrder (int slot, int p, int b, const BandCoefficients& c) noexcept
{
    if (p == tailPosition && factor > 1)
    {
        std::memcpy (tailCoefficients[slot] + 5 * b, c.coefficients, sizeof c.coefficients);
        tailRow[slot].count[b] = countOf (c);
        tailRow[slot].mask = allBands; // all seven in place, stored or not
        return;
    }
    auto& room = rooms[slot];
    const auto& row = designRowAt (room, p == tailPosition ? length - 1 : p);
    insertDesign (room, (int) (&row - room.designs), b, c);
}

DesignRow& BlockList::designRowAt (Room& room, int p) noexcept
{
    // The last row or the one before it; a new row, without designs yet, goes in its place
    // in the order, where the row after it starts.
    int index = room.numDesigns;
    while (index > 0 && room.designs[index - 1].position > p)
        --index;
    if (index > 0 && room.designs[index - 1].position == p)
        return room.designs[index - 1];

    const uint32_t start = index < room.numDesigns ? room.designs[index].offset + 5 * (uint32_t) __builtin_ctz (room.designs[index].mask)
                                                   : room.numCoefficients;
    std::memmove (room.designs + index + 1, room.designs + index, (size_t) (room.numDesigns - index) * sizeof (DesignRow));
    room.designs[index] = DesignRow();
    room.designs[index].position = p;
    room.designs[index].offset = start; // until its first band comes
    ++room.numDesigns;
    room.reachedDesigns = std::max (room.reachedDesigns, room.numDesigns);
    return room.designs[index];
}

void BlockList::insertDesign (Room& room, int index, int b, const BandCoefficients& c) noexcept
{
    // A band outside the row's span widens it: the coefficients after the span (of any row
    // after it) move on by the growth, and the span's own by what it grows in front.
    auto& row = room.designs[index];
    const uint32_t bit = 1u << b;
    if ((row.mask & bit) == 0)
    {
        const bool empty = row.mask == 0;
        const int lowest = empty ? b : __builtin_ctz (row.mask), highest = empty ? b - 1 : 31 - __builtin_clz (row.mask);
        const uint32_t start = empty ? row.offset : row.offset + 5 * (uint32_t) lowest, end = start + 5 * (uint32_t) (highest - lowest + 1);
        const uint32_t front = 5 * (uint32_t) (lowest - std::min (lowest, b));
        const uint32_t growth = front + 5 * (uint32_t) (std::max (highest, b) - highest);
        if (growth > 0)
        {
            double* store = room.coefficients;
            std::memmove (store + end + growth, store + end, (room.numCoefficients - end) * sizeof (double));
            if (front > 0)
                std::memmove (store + start + front, store + start, (end - start) * sizeof (double));
            for (int r = index + 1; r < room.numDesigns; ++r)
                room.designs[r].offset += growth;
            room.numCoefficients += growth;
            room.reachedCoefficients = std::max (room.reachedCoefficients, room.numCoefficients);
        }
        row.offset = empty ? start - 5 * (uint32_t) b : row.offset + front;
        row.mask = (uint8_t) (row.mask | bit);
    }
    std::memcpy (room.coefficients + row.offset + 5 * (uint32_t) b, c.coefficients, sizeof c.coefficients);
    row.count[b] = countOf (c);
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
