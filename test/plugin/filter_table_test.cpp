// The table as a host sees it after loading the built library.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "host/record_layout.h"
#include "test/support/plugin_fixture.h"

namespace {

using test::PluginTest;

// The label is compared with its leading blanks, which are part of the text.
struct TrackRow {
    const char *label;
    int32_t def, min, max;
};

// A row's index is the track number passed to calls such as Track and TrackMinimum, so the order
// of the rows is checked as well as their values.
const TrackRow kTracks[15] = {
    {" SWITCH", 1, 1, 2},
    {"k frame", 0, 0, 1000},
    {"   frame", 0, 0, 999},
    {"top", 0, 0, 1024},
    {"         dt", 0, 0, 99},
    {"bottom", 0, 0, 1024},
    {"         db", 0, 0, 99},
    {"left", 0, 0, 1024},
    {"         dl", 0, 0, 99},
    {"right", 0, 0, 1024},
    {"         dr", 0, 0, 99},
    {"KARmode", 0, 0, 4},
    {"DEL/ADD", 0, -1, 1},
    {"width", 320, 32, 1920},
    {"height", 240, 32, 1080},
};

TEST_F(PluginTest, TableHeaderAndSlots)
{
    EXPECT_EQ(host().Flags(), 0x00046400u);
    EXPECT_EQ(host().TableInt32(host::kHostWord4), 0x30000000);
    EXPECT_EQ(host().TableInt32(host::kHostWord8), 0x30000000);
    EXPECT_EQ(host().Name(), "Dravel");
    EXPECT_EQ(host().TrackCount(), 15);
    for (int slot : {host::kHostWord36, host::kHostWord40, host::kHostWord44, host::kHostWord72})
        EXPECT_EQ(host().TableInt32(slot), 0) << "slot " << slot;

    EXPECT_NE(host().TablePointer(host::kFrameCallback), nullptr);
    EXPECT_EQ(host().TablePointer(host::kCallback52), nullptr);
    EXPECT_EQ(host().TablePointer(host::kCallback56), nullptr);
    EXPECT_NE(host().TablePointer(host::kUpdateCallback), nullptr);
    EXPECT_NE(host().TablePointer(host::kMessageCallback), nullptr);
    EXPECT_EQ(host().TablePointer(host::kTrackValues), nullptr);

    EXPECT_NE(host().TablePointer(host::kExtraData), nullptr);
    // 436 bytes hold 109 int32 words: the keyframe count and 108 more, enough for 12 records of
    // nine fields.
    EXPECT_EQ(host().TableInt32(host::kExtraDataSize), 436);
    const std::string info = host().Information();
    EXPECT_NE(info.find("Dravel"), std::string::npos) << info;

    // The host's fields from byte 88 on start zero, services included.
    const host::RecordLayout &layout = host::FilterTableLayout();
    // The start comes from the layout description, and the loop goes byte by byte up to
    // layout.size, so gaps between fields must be zero too.
    const size_t from = layout.offset[host::kHostField88];
    const unsigned char *table = static_cast<const unsigned char *>(host().Table());
    for (size_t at = from; at < layout.size; ++at)
        EXPECT_EQ(table[at], 0) << "byte " << at;
}

TEST_F(PluginTest, TracksByteForByte)
{
    for (int t = 0; t < 15; ++t) {
        SCOPED_TRACE(t);
        // For "   frame" the label must come back with eight characters, three of them blanks.
        const std::string label = host().TrackLabel(t);
        EXPECT_EQ(label.size(), std::strlen(kTracks[t].label));
        EXPECT_EQ(label, kTracks[t].label);
        EXPECT_EQ(host().TrackDefault(t), kTracks[t].def);
        EXPECT_EQ(host().TrackMinimum(t), kTracks[t].min);
        EXPECT_EQ(host().TrackMaximum(t), kTracks[t].max);
        EXPECT_EQ(host().Track(t), kTracks[t].def);  // the host starts from the defaults
    }
}

TEST_F(PluginTest, SameTableOnEveryCall)
{
    // Addresses are compared, so a second table with equal contents would fail here.
    EXPECT_EQ(host().CallGetFilterTableAgain(), host().Table());
    EXPECT_EQ(host().CallGetFilterTableAgain(), host().Table());
}

// A zero block has a count of 0, which set-up takes as an empty table and seeds.
TEST_F(PluginTest, KeyframeBlockIsZeroAtLoad)
{
    unsigned char block[host::kKeyframeBlockSize];
    host().ReadBlock(block);
    // ASSERT_EQ ends the test at the first nonzero byte, so a filled block gives one failure and
    // not one per byte.
    for (unsigned char b : block)
        ASSERT_EQ(b, 0);
    EXPECT_EQ(host().ExtraDataSize(), 436);
}

}  // namespace
