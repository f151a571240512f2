// The block list's rows: settings only where they change, designs stored in any order of
// bands and of the two last input samples, read back as they were stored.

#include "engine/BlockList.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tessaline;

namespace
{
/** A design whose coefficients tell where it was stored. */
BandCoefficients designFor (int p, int b, int count = 1)
{
    BandCoefficients c;
    for (int k = 0; k < 5; ++k)
        c.coefficients[k] = 1000.0 * p + 10.0 * b + k;
    c.count = count;
    return c;
}

/** The designs a slot's row at p holds, or null when it has none. */
const DesignRow* rowAt (const BlockList& list, int slot, int p)
{
    for (int r = 0; r < list.numDesignRows (slot); ++r)
        if (list.designRows (slot)[r].position == p)
            return list.designRows (slot) + r;
    return nullptr;
}

struct Store
{
    int p, b;
};
} // namespace

TEST (BlockList, DesignsStoredInAnyOrderOfBandsAndOfTheLastTwoRowsReadBackAsStored)
{
    // Bands below, above and between those a row holds, rows before the last one, and a band
    // stored twice at one place (the second one holds).
    const Store stores[] = { { 5, 3 }, { 5, 1 }, { 5, 6 }, { 7, 2 }, { 6, 4 }, { 6, 0 }, { 5, 5 }, { 7, 0 },
                             { 6, 6 }, { 7, 6 }, { 6, 4 }, { 8, 3 }, { 7, 4 }, { 8, 0 }, { 8, 6 } };
    BlockList list (16, 1);
    const int slot = 1;
    int count = 1;
    for (const auto& s : stores)
        list.storeDesign (slot, s.p, s.b, designFor (s.p, s.b, count = count % 4 + 1));

    std::vector<int> positions;
    for (int r = 0; r < list.numDesignRows (slot); ++r)
        positions.push_back (list.designRows (slot)[r].position);
    EXPECT_EQ (positions, (std::vector<int> { 5, 6, 7, 8 }));

    count = 1;
    std::vector<int> expectedCount (16 * 7, 0);
    for (const auto& s : stores)
        expectedCount[(size_t) (s.p * 7 + s.b)] = count = count % 4 + 1;
    for (const int p : positions)
    {
        const auto view = list.viewOf (slot, *rowAt (list, slot, p));
        for (int b = 0; b < 7; ++b)
        {
            SCOPED_TRACE ("input sample " + std::to_string (p) + ", band " + std::to_string (b));
            ASSERT_EQ (view.count[b], expectedCount[(size_t) (p * 7 + b)]);
            if (view.count[b] == 0)
                continue;
            EXPECT_NE (view.mask & (1u << b), 0u);
            for (int k = 0; k < 5; ++k)
                EXPECT_EQ (view.of ((size_t) b)[k], 1000.0 * p + 10.0 * b + k);
        }
    }
    EXPECT_EQ (rowAt (list, 0, 5), nullptr) << "other slots stay empty";
}

TEST (BlockList, SettingsMakeARowOnlyWhereTheyChange)
{
    BlockList list (64, 2);
    BandSnapshot still[7], moved[7];
    moved[2].flags = BandSnapshot::linPBit;
    moved[2].fade[BandSnapshot::fadeLinP] = 9;

    const int slot = 2;
    for (int p = 0; p < 64; ++p)
        list.keepSettings (slot, p, p >= 20 && p < 30 ? moved : still);
    ASSERT_EQ (list.numSettingsRows (slot), 3);
    EXPECT_EQ (list.settingsRows (slot)[1].position, 20);
    EXPECT_EQ (list.settingsRows (slot)[1].band[2].fade[BandSnapshot::fadeLinP], 9);
    EXPECT_EQ (list.settingsRows (slot)[2].position, 30);

    // Settings kept twice at one input sample: the second replaces the first.
    list.startSlot (slot);
    list.keepSettings (slot, 0, moved);
    list.keepSettings (slot, 0, still);
    list.keepSettings (slot, 1, still);
    ASSERT_EQ (list.numSettingsRows (slot), 1);
    EXPECT_EQ (list.settingsRows (slot)[0].band[2].flags, 0);
}

TEST (BlockList, AnEmptiedSlotHoldsZeroSettingsAndNoDesigns)
{
    BlockList list (32, 1);
    BandSnapshot moved[7];
    moved[0].flags = 0x11;
    list.keepSettings (0, 3, moved);
    list.storeDesign (0, 3, 2, designFor (3, 2));
    list.storeDesign (0, BlockList::tailPosition, 4, designFor (31, 4));
    EXPECT_EQ (list.tailDesigns (0).count[4], 1);
    EXPECT_EQ (list.tailSnapshots (0)[0].flags, 0x11);

    list.startSlot (0);
    EXPECT_EQ (list.numSettingsRows (0), 1);
    EXPECT_EQ (list.settingsRows (0)[0].position, 0);
    EXPECT_EQ (list.tailSnapshots (0)[0].flags, 0);
    EXPECT_EQ (list.numDesignRows (0), 0);
    EXPECT_EQ (list.tailDesigns (0).mask, 0u);
}
