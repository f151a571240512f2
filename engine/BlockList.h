#pragma once

#include "engine/QuorvelIIRFilter.h"
#include "engine/StereoSample.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessaline
{

/** One band's settings at one input sample of a block, as the two passes need them. */
struct BandSnapshot
{
    enum Fade : int { fadeL, fadeR, fadeMS, fadeLinP, fadeCoef, numFades };
    enum : uint8_t { routingMask = 0x07, linPBit = 0x08, onLBit = 0x10, onRBit = 0x20, onMBit = 0x40, onSBit = 0x80 };

    uint16_t fade[numFades] {}; ///< the band's countdowns (the crossfade length fits 16 bits)
    uint8_t flags = 0;          ///< routing code, linear-phase switch and path flags
    uint8_t designCount = 0;    ///< section count of the design stored beside it, 0 when none
    uint32_t saved = 0;         ///< serial of the saved design it carries, 0 when none

    int routing() const noexcept { return flags & routingMask; }
    bool linP() const noexcept { return (flags & linPBit) != 0; }
    bool anyFade() const noexcept { return (fade[0] | fade[1] | fade[2] | fade[3] | fade[4]) != 0; }
};
static_assert (sizeof (BandSnapshot) == 16);

/** A band's saved design as the snapshots of a crossfade refer to it. */
struct SavedDesign
{
    uint32_t serial = 0;
    int32_t count = 0;
    double coefficients[5] {};
};

/**
    The storage of the linear-phase modes for blocks of N input samples at an upsampling
    factor F: the input of three blocks (one value per input sample: the other subsamples
    are stuffed zeros), the time-reversed pass's output of two blocks per subsample, and
    per input sample and band the settings snapshots of three blocks with a design each.

    Slots 0..2 rotate over the blocks: the block being filled, the one before it and the one
    being output. What is played is the earlier block's reversed output plus the reversed
    ringing of the block after it, summed as it is played.

    Allocated and zeroed in one go off the audio thread; nothing in it allocates afterwards.
*/
class BlockList
{
public:
    static constexpr int numSlots = 3;
    static constexpr int numBands = 7;

    BlockList (int blockLength, int factor);

    int getBlockLength() const noexcept { return length; }
    int getFactor() const noexcept { return factor; }
    int getNodeCount() const noexcept { return length * factor; }

    /** Bytes that the list holds. */
    size_t getMemoryBytes() const noexcept;

    /** Zeroes every sample, snapshot and saved design. */
    void clear() noexcept;

    /** The input sample at position p of a slot. */
    StereoSample& input (int slot, int p) noexcept { return inputs[(size_t) (slot * length + p)]; }
    const StereoSample& input (int slot, int p) const noexcept { return inputs[(size_t) (slot * length + p)]; }

    /** The reversed output of one block, per subsample: buffer 0 or 1. */
    StereoSample* output (int buffer) noexcept { return outputs.data() + (size_t) buffer * (size_t) getNodeCount(); }

    /** The reversed ringing that the last block leaves over the block before it, per subsample:
        what is played is that block's output plus this. */
    StereoSample* ringing() noexcept { return output (2); }

    /** The seven bands' snapshots at position p of a slot. */
    BandSnapshot* snapshots (int slot, int p) noexcept { return bandSnapshots.data() + index (slot, p); }
    const BandSnapshot* snapshots (int slot, int p) const noexcept { return bandSnapshots.data() + index (slot, p); }

    /** Band b's design at position p of a slot: valid while its snapshot's designCount is not 0. */
    double* design (int slot, int p, int b) noexcept { return designs.data() + 5 * (index (slot, p) + (size_t) b); }
    const double* design (int slot, int p, int b) const noexcept { return designs.data() + 5 * (index (slot, p) + (size_t) b); }

    /** The snapshots and designs of the list's last subsample: with upsampling it has its own,
        otherwise it is the last input sample's. */
    BandSnapshot* tailSnapshots (int slot) noexcept;
    double* tailDesign (int slot, int b) noexcept;
    const BandSnapshot* tailSnapshots (int slot) const noexcept { return const_cast<BlockList*> (this)->tailSnapshots (slot); }
    const double* tailDesign (int slot, int b) const noexcept { return const_cast<BlockList*> (this)->tailDesign (slot, b); }

    /** Stores a design at position p of a slot (or at the tail for p = tailPosition). */
    void storeDesign (int slot, int p, int b, const BandCoefficients& c) noexcept;
    static constexpr int tailPosition = -1;

    /** Keeps a band's saved design under a new serial, which the snapshots carry. */
    uint32_t keepSavedDesign (int b, const BandCoefficients& c) noexcept;

    /** The saved design of a serial, or null when there is none. So many changes in a row that
        the band's ring has passed it again (blocks of only a few samples, all changing the
        band) also give null: the snapshot then falls back on its own design. */
    const SavedDesign* findSavedDesign (int b, uint32_t serial) const noexcept;

private:
    size_t index (int slot, int p) const noexcept { return (size_t) numBands * (size_t) (slot * length + p); }

    const int length, factor;
    const size_t savedCapacity;
    std::vector<StereoSample> inputs, outputs;
    std::vector<BandSnapshot> bandSnapshots, tailBandSnapshots;
    std::vector<double> designs, tailDesigns;
    std::vector<SavedDesign> savedDesigns;
    uint32_t savedSerial[numBands] {};
};

} // namespace tessaline
