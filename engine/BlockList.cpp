#include "engine/BlockList.h"

#include <algorithm>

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
} // namespace

BlockList::BlockList (int blockLength, int upsamplingFactor)
    : length (std::max (1, blockLength)), factor (std::max (1, upsamplingFactor)),
      savedCapacity (savedCapacityFor (length)),
      inputs ((size_t) (numSlots * length)),
      outputs (3 * (size_t) length * (size_t) factor),
      bandSnapshots ((size_t) (numSlots * length * numBands)),
      tailBandSnapshots ((size_t) (numSlots * numBands)),
      designs (5 * bandSnapshots.size()),
      tailDesigns (5 * tailBandSnapshots.size()),
      savedDesigns (savedCapacity * numBands)
{
}

size_t BlockList::getMemoryBytes() const noexcept
{
    return sizeof (*this)
           + (inputs.capacity() + outputs.capacity()) * sizeof (StereoSample)
           + (bandSnapshots.capacity() + tailBandSnapshots.capacity()) * sizeof (BandSnapshot)
           + (designs.capacity() + tailDesigns.capacity()) * sizeof (double)
           + savedDesigns.capacity() * sizeof (SavedDesign);
}

void BlockList::clear() noexcept
{
    std::fill (inputs.begin(), inputs.end(), StereoSample());
    std::fill (outputs.begin(), outputs.end(), StereoSample());
    std::fill (bandSnapshots.begin(), bandSnapshots.end(), BandSnapshot());
    std::fill (tailBandSnapshots.begin(), tailBandSnapshots.end(), BandSnapshot());
    std::fill (savedDesigns.begin(), savedDesigns.end(), SavedDesign());
    std::fill (std::begin (savedSerial), std::end (savedSerial), 0u);
    // Designs are read only where a snapshot says one is stored.
}

BandSnapshot* BlockList::tailSnapshots (int slot) noexcept
{
    if (factor == 1)
        return snapshots (slot, length - 1);
    return tailBandSnapshots.data() + (size_t) (slot * numBands);
}

double* BlockList::tailDesign (int slot, int b) noexcept
{
    if (factor == 1)
        return design (slot, length - 1, b);
    return tailDesigns.data() + 5 * (size_t) (slot * numBands + b);
}

void BlockList::storeDesign (int slot, int p, int b, const BandCoefficients& c) noexcept
{
    const bool tail = p == tailPosition;
    double* d = tail ? tailDesign (slot, b) : design (slot, p, b);
    std::copy (c.coefficients, c.coefficients + 5, d);
    (tail ? tailSnapshots (slot) : snapshots (slot, p))[b].designCount = (uint8_t) std::clamp (c.count, 1, QuorvelIIRFilter::maxSections);
}

uint32_t BlockList::keepSavedDesign (int b, const BandCoefficients& c) noexcept
{
    uint32_t serial = ++savedSerial[b];
    if (serial == 0)
        serial = savedSerial[b] = 1;

    auto& entry = savedDesigns[(size_t) b * savedCapacity + serial % savedCapacity];
    entry.serial = serial;
    entry.count = std::clamp (c.count, 1, QuorvelIIRFilter::maxSections);
    std::copy (c.coefficients, c.coefficients + 5, entry.coefficients);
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
