// The host's own layouts: the documented byte offsets on the 32-bit build,
// natural C layout with wide pointers elsewhere.
#include "host/record_layout.h"

#include <gtest/gtest.h>

namespace {

TEST(RecordLayout, FilterTableSlots)
{
    const host::RecordLayout &t = host::FilterTableLayout();
    // The pointer width picks the expected numbers at run time, so both branches compile on each
    // build. The second branch holds literal offsets written for one pointer width, whereas
    // FrameInfoSlots computes its own from p.
    if (sizeof(void *) == 4) {
        for (int slot = 0; slot < host::kFilterSlotCount; ++slot)
            EXPECT_EQ(t.offset[slot], static_cast<size_t>(slot) * 4) << "slot " << slot;
        EXPECT_EQ(t.size, 160u);
    } else {
        EXPECT_EQ(t.offset[host::kName], 16u);
        EXPECT_EQ(t.offset[host::kFrameCallback], 80u);
        EXPECT_EQ(t.offset[host::kTrackValues], 120u);
        EXPECT_EQ(t.offset[host::kExtraData], 136u);
        EXPECT_EQ(t.offset[host::kExtraDataSize], 144u);
        EXPECT_EQ(t.offset[host::kInformation], 152u);
        EXPECT_EQ(t.offset[host::kServices], 168u);
        EXPECT_EQ(t.size, 240u);
    }
}

TEST(RecordLayout, FrameInfoSlots)
{
    const host::RecordLayout &f = host::FrameInfoLayout();
    const size_t p = sizeof(void *);
    EXPECT_EQ(f.offset[host::kEditBuffer], p);
    EXPECT_EQ(f.offset[host::kTempBuffer], 2 * p);
    EXPECT_EQ(f.offset[host::kFrameWidth], 3 * p);
    // The frame index lies 16 bytes after the frame width, which itself starts three pointer
    // widths in: 3 * 4 + 16 = 28 with 4-byte pointers, 3 * 8 + 16 = 40 with 8-byte ones.
    EXPECT_EQ(f.offset[host::kFrameIndex], 3 * p + 16);
    if (p == 4) {
        EXPECT_EQ(f.offset[host::kFrameIndex], 28u);
    }
}

}  // namespace
