#pragma once

#include "engine/QuorvelIIRFilter.h"
#include "engine/ReservedArray.h"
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
    uint8_t unused = 0;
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

/** Every band's snapshot from an input sample of a slot on, up to the next such row. */
struct SettingsRow
{
    BandSnapshot band[7];
    int32_t position = 0;
    int32_t unused = 0;
};

/** The designs stored at one input sample of a slot: the bands in mask have one, with its
    section count. Their coefficients lie in the slot's store from the lowest band's to the
    highest's, five per band (band b's at offset + 5 b; a band between them without a design
    leaves its five unused). */
struct DesignRow
{
    int32_t position = 0;
    uint32_t offset = 0; // where band 0's coefficients would lie in the slot's store
    uint8_t count[7] {};
    uint8_t mask = 0;
};
static_assert (sizeof (DesignRow) == 16);

/** The designs of one input sample as the passes read them (none anywhere: count all 0). */
struct DesignView
{
    const uint8_t* count;   ///< per band, 0 where it has none
    const double* designs;  ///< band b's five coefficients at designs + 5 b, where it has one
    uint32_t mask;          ///< the bands with a design

    const double* of (size_t b) const noexcept { return designs + 5 * b; }
};

/**
    The storage of the linear-phase modes for blocks of N input samples at an upsampling
    factor F: the input of three blocks (one value per input sample: the other subsamples
    are stuffed zeros), the time-reversed pass's output of two blocks per subsample, and per
    slot the bands' settings and designs as rows: a row of settings where any band's snapshot
    differs from the input sample before, and a row of designs at every input sample that
    stores one. A still block is a row or two; a ramp adds a row of designs per input sample.

    Slots 0..2 rotate over the blocks: the block being filled, the one before it and the one
    being output. What is played is the earlier block's reversed output plus the reversed
    ringing of the block after it, summed as it is played.

    The rows' worst case (a row of each kind with seven designs at every input sample) is
    reserved as address space when the list is made, off the audio thread; only the pages
    that rows reach become resident, on first touch. A long ramp thus leaves its pages
    resident until the list is made again. Nothing in the list allocates after construction.
*/
class BlockList
{
public:
    static constexpr int numSlots = 3;
    static constexpr int numBands = 7;
    static constexpr uint8_t allBands = (1u << numBands) - 1u;
    static constexpr DesignRow emptyRow {};
    static constexpr double noCoefficients[5 * numBands] {}; // what a view without designs points at

    BlockList (int blockLength, int factor);
    BlockList (const BlockList&) = delete;
    BlockList& operator= (const BlockList&) = delete;

    int getBlockLength() const noexcept { return length; }
    int getFactor() const noexcept { return factor; }
    int getNodeCount() const noexcept { return length * factor; }

    /** What the list holds, in bytes. */
    struct Usage
    {
        size_t audio = 0;    ///< inputs, reversed outputs and ringing
        size_t settings = 0; ///< the settings rows that the slots have held at most, summed over the slots
        size_t designs = 0;  ///< the design rows and coefficients that the slots have held at most, summed
        size_t rows = 0;     ///< the pages that settings and design rows have reached since construction
        size_t saved = 0;    ///< the pages that saved designs have reached
        size_t fixed = 0;    ///< the object and its tails
        size_t reserved = 0; ///< the address space kept for the rows' and saved designs' worst case
        size_t total() const noexcept { return audio + rows + saved + fixed; }
    };
    Usage getUsage() const noexcept;

    /** Bytes of the list in memory: the audio and what of the reserved room is resident,
        as the kernel reports it (allocates: not for the audio thread). */
    size_t getMemoryBytes() const;

    /** Zeroes every sample and empties every slot's rows. */
    void clear() noexcept;

    /** The input sample at position p of a slot. */
    StereoSample& input (int slot, int p) noexcept { return inputs[(size_t) (slot * length + p)]; }
    const StereoSample& input (int slot, int p) const noexcept { return inputs[(size_t) (slot * length + p)]; }

    /** The reversed output of one block, per subsample: buffer 0 or 1. */
    StereoSample* output (int buffer) noexcept { return outputs.data() + (size_t) buffer * (size_t) getNodeCount(); }

    /** The reversed ringing that the last block leaves over the block before it, per subsample:
        what is played is that block's output plus this. */
    StereoSample* ringing() noexcept { return output (2); }

    //==============================================================================
    /** Empties a slot before it is filled: one row of zero settings at input sample 0. */
    void startSlot (int slot) noexcept;

    /** The seven bands' settings from input sample p of a slot on (filled in order of p). */
    void keepSettings (int slot, int p, const BandSnapshot* bands) noexcept;

    /** Stores band b's design at input sample p of a slot (or at the tail for p = tailPosition);
        the input samples of a slot's designs come in order but for the one before the last. */
    __attribute__ ((always_inline)) void storeDesign (int slot, int p, int b, const BandCoefficients& c) noexcept
    {
        // Mostly the bands come in order, each after the last one of the last row or as the
        // first of a new row after it.
        auto& room = rooms[slot];
        if (p >= 0)
        {
            DesignRow* last = room.numDesigns > 0 ? room.designs + room.numDesigns - 1 : nullptr;
            if (last == nullptr || last->position < p)
                last = startRow (room, p, b);
            if (last->position == p && (last->mask >> b) == 0)
            {
                appendDesign (room, *last, b, c);
                return;
            }
        }
        storeDesignInOrder (slot, p, b, c);
    }
    static constexpr int tailPosition = -1;

    /** A slot's rows, in order of their input samples. */
    const SettingsRow* settingsRows (int slot) const noexcept { return rooms[slot].settings; }
    int numSettingsRows (int slot) const noexcept { return rooms[slot].numSettings; }
    const DesignRow* designRows (int slot) const noexcept { return rooms[slot].designs; }
    int numDesignRows (int slot) const noexcept { return rooms[slot].numDesigns; }
    DesignView viewOf (int slot, const DesignRow& row) const noexcept
    {
        return { row.count, rooms[slot].coefficients + row.offset, row.mask };
    }
    /** Where a slot's design rows' offsets count from. */
    const double* designStore (int slot) const noexcept { return rooms[slot].coefficients; }
    /** The view of an input sample without designs. */
    static DesignView noDesigns() noexcept { return { emptyRow.count, noCoefficients, 0 }; }

    /** The snapshots and designs of the list's last subsample: with upsampling it has its own,
        otherwise it is the last input sample's. */
    const BandSnapshot* tailSnapshots (int slot) const noexcept;
    DesignView tailDesigns (int slot) const noexcept;
    /** The list's last subsample's snapshots, with upsampling. */
    void keepTailSnapshots (int slot, const BandSnapshot* bands) noexcept;

    /** Keeps a band's saved design under a new serial, which the snapshots carry. */
    uint32_t keepSavedDesign (int b, const BandCoefficients& c) noexcept;

    /** The saved design of a serial, or null when there is none. So many changes in a row that
        the band's ring has passed it again (blocks of only a few samples, all changing the
        band) also give null: the snapshot then falls back on its own design. */
    const SavedDesign* findSavedDesign (int b, uint32_t serial) const noexcept;

private:
    /** A slot's rows in the reserved room, and how far they have reached. */
    struct Room
    {
        ReservedArray<SettingsRow> settingsRoom;
        ReservedArray<DesignRow> designsRoom;
        ReservedArray<double> coefficientsRoom;
        SettingsRow* settings = nullptr;
        DesignRow* designs = nullptr;
        double* coefficients = nullptr;
        int numSettings = 0, numDesigns = 0;
        uint32_t numCoefficients = 0;
        int reachedSettings = 0, reachedDesigns = 0;
        uint32_t reachedCoefficients = 0;
    };

    static uint8_t countOf (const BandCoefficients& c) noexcept { return (uint8_t) (c.count < 1 ? 1 : c.count > QuorvelIIRFilter::maxSections ? QuorvelIIRFilter::maxSections : c.count); }

    /** A row at p after the slot's last, for band b to come first into it. */
    static DesignRow* startRow (Room& room, int p, int b) noexcept
    {
        DesignRow* row = room.designs + room.numDesigns++;
        *row = DesignRow();
        row->position = p;
        row->offset = room.numCoefficients - 5 * (uint32_t) b;
        room.reachedDesigns = room.reachedDesigns > room.numDesigns ? room.reachedDesigns : room.numDesigns;
        return row;
    }

    /** Band b, above every band of the slot's last row, into that row. */
    static void appendDesign (Room& room, DesignRow& row, int b, const BandCoefficients& c) noexcept
    {
        double* at = room.coefficients + row.offset + 5 * b;
        for (int k = 0; k < 5; ++k)
            at[k] = c.coefficients[k];
        room.numCoefficients = row.offset + 5 * (uint32_t) (b + 1);
        room.reachedCoefficients = room.reachedCoefficients > room.numCoefficients ? room.reachedCoefficients : room.numCoefficients;
        row.count[b] = countOf (c);
        row.mask = (uint8_t) (row.mask | (1u << b));
    }

    void storeDesignInOrder (int slot, int p, int b, const BandCoefficients& c) noexcept;
    DesignRow& designRowAt (Room& room, int p) noexcept;
    static void insertDesign (Room& room, int index, int b, const BandCoefficients& c) noexcept;
    /** Room before a slot's first row, so that where band 0's coefficients would lie is never
        before the store's start. */
    static constexpr uint32_t headroom = 5 * numBands;

    const int length, factor;
    const size_t savedCapacity;
    std::vector<StereoSample> inputs, outputs;
    Room rooms[numSlots];
    ReservedArray<SavedDesign> savedDesigns;
    uint32_t savedSerial[numBands] {};
    uint32_t savedReached = 0; // the highest ring index in use, plus one

    // The list's last subsample with upsampling: its snapshots and designs per slot.
    BandSnapshot tailBands[numSlots][numBands] {};
    DesignRow tailRow[numSlots] {};
    double tailCoefficients[numSlots][5 * numBands] {};
};

/** A slot's rows read forward, input sample by input sample, while nothing writes to them. */
class ForwardRows
{
public:
    void start (const BlockList& list, int slot) noexcept
    {
        settings = list.settingsRows (slot);
        settingsEnd = settings + list.numSettingsRows (slot);
        designs = list.designRows (slot);
        designsEnd = designs + list.numDesignRows (slot);
        store = list.designStore (slot);
    }

    /** The settings at input sample p, which does not go back from one call to the next. */
    const BandSnapshot* settingsAt (int p) noexcept
    {
        while (settings + 1 < settingsEnd && settings[1].position <= p)
            ++settings;
        return settings->band;
    }

    /** The designs at input sample p, which does not go back from one call to the next. */
    DesignView designsAt (int p) noexcept
    {
        while (designs < designsEnd && designs->position < p)
            ++designs;
        if (designs < designsEnd && designs->position == p)
            return { designs->count, store + designs->offset, designs->mask };
        return BlockList::noDesigns();
    }

private:
    const SettingsRow *settings = nullptr, *settingsEnd = nullptr;
    const DesignRow *designs = nullptr, *designsEnd = nullptr;
    const double* store = nullptr;
};

} // namespace tessaline
