// The host's messages through the built library: the frame-size query and
// set-up against the host's limits.
#include <climits>
#include <cstdint>

#include <gtest/gtest.h>

#include "host/boundary.h"
#include "host/keyframe_block.h"
#include "test/support/plugin_fixture.h"

namespace {

using host::KeyframeBlock;
using test::PluginTest;

using host::kQuerySizeMessage;
using host::kSetUpMessage;
using host::kTrackMoved;

// A snapshot of the 15 tracks' limits, taken before a message and compared afterwards to show
// whether the plugin rewrote any of them.
struct Ranges {
    int32_t min[15], max[15];
};

Ranges ReadRanges(const host::StandInHost &h)
{
    // The arrays start uninitialised; the loop must fill all 15 entries of both, because the
    // comparison reads every one.
    Ranges r;
    for (int t = 0; t < 15; ++t) {
        r.min[t] = h.TrackMinimum(t);
        r.max[t] = h.TrackMaximum(t);
    }
    return r;
}

bool operator==(const Ranges &a, const Ranges &b)
{
    for (int t = 0; t < 15; ++t)
        if (a.min[t] != b.min[t] || a.max[t] != b.max[t])
            return false;
    return true;
}

// The block that set-up leaves when it starts from zeros. Seeded(5000) has frames -1, 0, 5000 and
// 5001: the lower sentinel, two keyframes and the upper sentinel. Keyframe 1 is not written here
// because its frame 0 is already in the zero block. The argument must stay below INT32_MAX, or the
// upper sentinel's frame would overflow.
KeyframeBlock Seeded(int32_t maxFrameCount)
{
    KeyframeBlock b;
    b.Count() = 2;
    b.Field(0, 0) = -1;
    b.Field(2, 0) = maxFrameCount;
    b.Field(3, 0) = maxFrameCount + 1;
    return b;
}

TEST_F(PluginTest, OtherMessagesAreLeftToTheHost)
{
    const Ranges before = ReadRanges(host());
    // The set-up and size messages return 1, so a 0 here tells that the plugin did not take the
    // message as its own.
    for (uint32_t message : {0u, 0x400u, 0x464u, 0x466u, 0x468u, 0x10465u, 0xFFFFFFFFu})
        EXPECT_EQ(host().SendWindowMessage(message), 0) << message;
    EXPECT_TRUE(ReadRanges(host()) == before);
    EXPECT_TRUE(host::Stored(host()) == KeyframeBlock());
    EXPECT_EQ(host().refreshCount(), 0);
}

TEST_F(PluginTest, StaticRangesUntilSetUp)
{
    EXPECT_EQ(host().TrackMaximum(0), 2);
    EXPECT_EQ(host().TrackMaximum(1), 1000);
    EXPECT_EQ(host().TrackMaximum(3), 1024);
    EXPECT_EQ(host().TrackMinimum(13), 32);
    EXPECT_EQ(host().TrackMaximum(13), 1920);
    EXPECT_EQ(host().TrackMaximum(14), 1080);
    // A table not set up is not edited: updates change nothing ("DEL/ADD"
    // below).
    for (int t = 0; t < 15; ++t) {
        // Track 12 is left out because it springs back and asks for a refresh even without a
        // table, which would break the count of 0 below.
        if (t != 12) {
            EXPECT_EQ(host().MoveTrack(t, 1), 1) << t;
        }
    }
    // The tracks end at 14, so 15 is one past the last; such an update is not handled and returns
    // 0, where a real track gives 1.
    EXPECT_EQ(host().Update(kTrackMoved + 15), 0);
    EXPECT_TRUE(host::Stored(host()) == KeyframeBlock());
    EXPECT_EQ(host().refreshCount(), 0);
}

// With no table to edit, "DEL/ADD" still springs back to 0 with one
// refresh; any other value stays and asks for none.
TEST_F(PluginTest, DelAddSpringsBackBeforeSetUp)
{
    KeyframeBlock corrupt = KeyframeBlock::Keyed({{0, 5}, {10, 6}});
    // Keyframe 2 now repeats frame 0 of keyframe 1, so the block has a count of 2 but no valid
    // order. Together with the empty block it shows that the spring-back does not depend on what
    // is stored.
    corrupt.Field(2, 0) = 0;
    for (const KeyframeBlock &block : {KeyframeBlock(), corrupt}) {
        test::FreshPlugin plugin;
        ASSERT_TRUE(plugin.loaded());
        host::StandInHost &h = plugin.host();
        host::Store(h, block);
        for (int32_t value : {1, -1}) {
            h.ResetRefreshCount();
            EXPECT_EQ(h.MoveTrack(12, value), 1);
            EXPECT_EQ(h.Track(12), 0) << value;
            EXPECT_EQ(h.refreshCount(), 1) << value;
        }
        h.ResetRefreshCount();
        // 5 lies outside the track's range of -1 to 1 and is still kept: the spring-back answers
        // to the values 1 and -1, not to everything except 0.
        EXPECT_EQ(h.MoveTrack(12, 5), 1);
        EXPECT_EQ(h.Track(12), 5);
        EXPECT_EQ(h.refreshCount(), 0);
        EXPECT_TRUE(host::Stored(h) == block);
        EXPECT_EQ(h.TrackMaximum(0), 2);
    }
}

TEST_F(PluginTest, SetUpSeedsAnEmptyTableAndFitsTheRanges)
{
    host::Limits limits;
    limits.minWidth = 16;
    limits.minHeight = 8;
    limits.maxWidth = 1280;
    limits.maxHeight = 720;
    limits.maxFrameCount = 5000;
    host().SetLimits(limits);
    host().SetTrack(0, 7);  // set-up changes no track value
    EXPECT_EQ(host().SendWindowMessage(kSetUpMessage), 1);
    EXPECT_EQ(host().refreshCount(), 1);
    EXPECT_TRUE(host::Stored(host()) == Seeded(5000));

    // The maxima follow from the limits: 5000 / 1000 = 5 for "k frame", 720 - 3 = 717 for top and
    // bottom, 1280 - 3 = 1277 for left and right. Track 0 ends at the number of keyframes, 2 after
    // seeding. Width and height take the host's minimum and maximum unchanged.
    const int32_t wantMax[15] = {2, 5, 999, 717, 99, 717, 99, 1277, 99, 1277, 99, 4, 1, 1280, 720};
    const int32_t wantMin[15] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 16, 8};
    for (int t = 0; t < 15; ++t) {
        EXPECT_EQ(host().TrackMaximum(t), wantMax[t]) << t;
        EXPECT_EQ(host().TrackMinimum(t), wantMin[t]) << t;
    }
    // 7 is above the track's new maximum of 2, so fitting a range does not pull the current value
    // into it.
    EXPECT_EQ(host().Track(0), 7);
    EXPECT_EQ(host().TrackDefault(13), 320);
    EXPECT_EQ(host().strayCalls(), 0);
}

TEST_F(PluginTest, FrameCountLimitSetsTheThousandsRange)
{
    struct Case {
        int32_t maxFrameCount, kFrameMax;
    };
    // The range is the limit divided by 1000 and rounded down: 999 gives 0, 1999 gives 1 and
    // 123456 gives 123.
    for (const Case &c : {Case{999, 0}, Case{1000, 1}, Case{1999, 1}, Case{123456, 123}}) {
        // Each case needs its own plugin: the table seeded by one case is valid, so a second
        // set-up would keep it instead of seeding with the next limit.
        test::FreshPlugin plugin;
        ASSERT_TRUE(plugin.loaded());
        host::Limits limits;
        limits.maxFrameCount = c.maxFrameCount;
        plugin.host().SetLimits(limits);
        plugin.host().SendWindowMessage(kSetUpMessage);
        EXPECT_EQ(plugin.host().TrackMaximum(1), c.kFrameMax) << c.maxFrameCount;
        EXPECT_TRUE(host::Stored(plugin.host()) == Seeded(c.maxFrameCount));
    }
}

TEST_F(PluginTest, SecondSetUpKeepsAddedKeyframes)
{
    host().SendWindowMessage(kSetUpMessage);
    host().MoveTrack(12, 1);
    host().MoveTrack(12, 1);
    const KeyframeBlock edited = host::Stored(host());
    // Word 0 is the count: two seeded keyframes and two added ones. The check stops the test if
    // the edits failed, since the comparison below would then prove little.
    ASSERT_EQ(edited.words[0], 4);
    host().ResetRefreshCount();
    EXPECT_EQ(host().SendWindowMessage(kSetUpMessage), 1);
    EXPECT_TRUE(host::Stored(host()) == edited);
    EXPECT_EQ(host().TrackMaximum(0), 4);
    EXPECT_EQ(host().refreshCount(), 1);
}

TEST_F(PluginTest, StoredBlockIsKeptByteForByte)
{
    // The last keyframe lies far past the default last frame of 100000, and set-up still keeps it:
    // the host's limit does not trim a stored table.
    KeyframeBlock stored = KeyframeBlock::Keyed({{0, 1, 2, 3, 4, 5, 6, 7, 8}, {100, 9}, {2000000, 10, 11}});
    for (int f = 0; f < 9; ++f)
        stored.Field(9, f) = 0x12345678 + f;  // leftovers are never read, and kept
    host::Store(host(), stored);
    EXPECT_EQ(host().SendWindowMessage(kSetUpMessage), 1);
    EXPECT_TRUE(host::Stored(host()) == stored);
    EXPECT_EQ(host().TrackMaximum(0), 3);
}

// Seeding writes the count and three frames and nothing else: what the
// host left in the other fields stays, and is used.
TEST_F(PluginTest, SetUpOfAnEmptyBlockWritesOnlyTheCountAndThreeFrames)
{
    host::Limits limits;
    limits.maxFrameCount = 100;
    host().SetLimits(limits);
    // The count stays 0, so set-up sees an empty table although the records hold data.
    KeyframeBlock left;
    left.SetRecord(1, {0, 10});
    left.SetRecord(2, {77, 30});
    left.SetRecord(3, {5, 1, 2, 3, 4, 5, 6, 7, 8});
    left.SetRecord(7, {9, 9, 9, 9, 9, 9, 9, 9, 9});
    host::Store(host(), left);
    EXPECT_EQ(host().SendWindowMessage(kSetUpMessage), 1);
    // Record 2 gets frame 100 in place of 77 and record 3 gets 101 in place of 5, while their
    // other fields stay. Record 1 keeps its own frame, which happens to be the 0 that a fresh
    // table has.
    KeyframeBlock want = left;
    want.Count() = 2;
    want.Field(0, 0) = -1;
    want.Field(2, 0) = 100;
    want.Field(3, 0) = 101;
    EXPECT_TRUE(host::Stored(host()) == want);
    EXPECT_EQ(host().TrackMaximum(0), 2);
    host().MoveTrack(0, 2);
    // Choosing keyframe 2 loads its record into the tracks, and the 30 left there by the host
    // appears in "top".
    EXPECT_EQ(host().Track(3), 30);  // editing works on it

    // Where the four fields leave no valid table, it is replaced.
    for (int32_t firstFrame : {100, 200, -1}) {
        test::FreshPlugin plugin;
        ASSERT_TRUE(plugin.loaded());
        plugin.host().SetLimits(limits);
        KeyframeBlock bad = left;
        bad.Field(1, 0) = firstFrame;
        host::Store(plugin.host(), bad);
        plugin.host().SendWindowMessage(kSetUpMessage);
        EXPECT_TRUE(host::Stored(plugin.host()) == Seeded(100)) << firstFrame;
    }
}

TEST_F(PluginTest, CorruptStoredBlockIsReplacedBySetUp)
{
    const KeyframeBlock valid = KeyframeBlock::Keyed({{0, 5}, {10, 6}, {20, 7}});
    // A negative record means that the value goes into the count; otherwise it goes into the given
    // field of that record.
    struct Case {
        const char *what;
        int record, field;
        int32_t value;
    };
    // Starting from frames 0, 10, 20, the changes give 0, 0, 20 for the repeat and 0, 10, 5 for
    // the decrease. A count of 1 is refused as well as 11, since a table needs at least two
    // keyframes.
    const Case cases[] = {
        {"count 11", -1, 0, 11},         {"count 1", -1, 0, 1},
        {"count -3", -1, 0, -3},         {"count INT32_MAX", -1, 0, INT32_MAX},
        {"frames repeat", 2, 0, 0},      {"frames decrease", 3, 0, 5},
        {"keyframe 1 below 0 and the lower sentinel above it", 1, 0, -5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        test::FreshPlugin plugin;
        ASSERT_TRUE(plugin.loaded());
        KeyframeBlock corrupt = valid;
        if (c.record < 0)
            corrupt.Count() = c.value;
        else
            corrupt.Field(c.record, c.field) = c.value;
        host::Store(plugin.host(), corrupt);
        EXPECT_EQ(plugin.host().SendWindowMessage(kSetUpMessage), 1);
        EXPECT_TRUE(host::Stored(plugin.host()) == Seeded(100000));
        EXPECT_EQ(plugin.host().TrackMaximum(0), 2);
    }
}

// Keyframes in order from frame 0 up keep their place: set-up puts only a
// sentinel that is out of order back, at -1 or past both the last keyframe
// and the host's last frame. The sentinels' other fields and the leftovers
// stay.
TEST_F(PluginTest, SetUpMendsOnlyTheSentinels)
{
    KeyframeBlock valid = KeyframeBlock::Keyed({{0, 5}, {10, 6}, {20, 7}});
    // 41 and 42 mark the sentinels' other fields and 43 a record past the upper sentinel, so that
    // a mend which rewrites more than a frame shows up.
    valid.Field(0, 1) = 41;
    valid.Field(4, 1) = 42;
    valid.Field(9, 2) = 43;
    struct Case {
        const char *what;
        int32_t lower, last, upper;  // frames of records 0, 3 and 4 as stored
        int32_t maxFrameCount;
        int32_t wantLower, wantUpper;
    };
    // An upper sentinel already past the last keyframe stays, as 21 does after 20, even when the
    // host's last frame is far beyond it. Otherwise it becomes the larger of the last keyframe and
    // the host's last frame, plus one: 500 against 100 gives 501. At INT32_MAX the addition is
    // held at the limit and does not wrap.
    const Case cases[] = {
        {"upper sentinel on the last keyframe", -1, 20, 20, 100000, -1, 100001},
        {"upper sentinel below the last keyframe", -1, 20, 0, 100000, -1, 100001},
        {"lower sentinel above keyframe 1", 3, 20, 21, 100000, -1, 21},
        {"lower sentinel on keyframe 1", 0, 20, 21, 100000, -1, 21},
        {"both", INT32_MAX, 20, INT32_MIN, 100000, -1, 100001},
        {"last keyframe past the host's last frame", -1, 500, 7, 100, -1, 501},
        {"host's last frame at the int32 limit", -1, 20, 5, INT32_MAX, -1, INT32_MAX},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        test::FreshPlugin plugin;
        ASSERT_TRUE(plugin.loaded());
        host::Limits limits;
        limits.maxFrameCount = c.maxFrameCount;
        plugin.host().SetLimits(limits);
        KeyframeBlock stored = valid;
        stored.Field(0, 0) = c.lower;
        stored.Field(3, 0) = c.last;
        stored.Field(4, 0) = c.upper;
        host::Store(plugin.host(), stored);
        EXPECT_EQ(plugin.host().SendWindowMessage(kSetUpMessage), 1);
        KeyframeBlock want = stored;
        want.Field(0, 0) = c.wantLower;
        want.Field(4, 0) = c.wantUpper;
        EXPECT_TRUE(host::Stored(plugin.host()) == want);
        EXPECT_EQ(plugin.host().TrackMaximum(0), 3);
    }

    // A last keyframe at the int32 limit leaves no room for a sentinel.
    test::FreshPlugin plugin;
    ASSERT_TRUE(plugin.loaded());
    KeyframeBlock stored = valid;
    // Frames must rise strictly, and no int32 is greater than this one, so mending the sentinel
    // cannot help and the whole table is seeded anew.
    stored.Field(3, 0) = INT32_MAX;
    host::Store(plugin.host(), stored);
    plugin.host().SendWindowMessage(kSetUpMessage);
    EXPECT_TRUE(host::Stored(plugin.host()) == Seeded(100000));
}

TEST_F(PluginTest, NullLimitsServiceSkipsTheWholeSetUp)
{
    host().SetQueryHostLimitsPresent(false);
    const Ranges before = ReadRanges(host());
    // The message still counts as handled and returns 1, but without limits neither the ranges nor
    // the block are touched and no refresh is asked for.
    EXPECT_EQ(host().SendWindowMessage(kSetUpMessage), 1);
    EXPECT_TRUE(ReadRanges(host()) == before);
    EXPECT_TRUE(host::Stored(host()) == KeyframeBlock());
    EXPECT_EQ(host().refreshCount(), 0);
}

TEST_F(PluginTest, AbsurdLimitsStillGiveAValidTable)
{
    struct Case {
        int32_t maxWidth, maxHeight, maxFrameCount, seededLast;
    };
    // The seeded last frame is held between 1 and INT32_MAX - 1: keyframe 2 must come after frame
    // 0, and the upper sentinel one past it must still fit in an int32.
    const Case cases[] = {
        {0, 0, 0, 1},
        {-5, -5, -5, 1},
        {INT32_MIN, INT32_MIN, INT32_MIN, 1},
        {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX - 1},
    };
    for (const Case &c : cases) {
        test::FreshPlugin plugin;
        ASSERT_TRUE(plugin.loaded());
        host::Limits limits;
        limits.maxWidth = c.maxWidth;
        limits.maxHeight = c.maxHeight;
        limits.maxFrameCount = c.maxFrameCount;
        plugin.host().SetLimits(limits);
        plugin.host().SendWindowMessage(kSetUpMessage);
        EXPECT_TRUE(host::Stored(plugin.host()) == Seeded(c.seededLast)) << c.maxFrameCount;
        EXPECT_EQ(plugin.host().TrackMaximum(13), c.maxWidth);
        // The margin of 3 is taken off negative limits too, so -5 gives -8. INT32_MIN - 3 would
        // overflow, so the result is expected to stop at INT32_MIN, and the test avoids the
        // subtraction as well.
        EXPECT_EQ(plugin.host().TrackMaximum(7), c.maxWidth == INT32_MIN ? INT32_MIN : c.maxWidth - 3);
        // Editing works on it.
        EXPECT_EQ(plugin.host().MoveTrack(12, 1), 1);
    }
}

TEST_F(PluginTest, FrameSizeMessageGivesTheLockItsSize)
{
    host().SendWindowMessage(kSetUpMessage);
    host().SetSourceSize(640, 480);
    EXPECT_EQ(host().SendWindowMessage(kQuerySizeMessage), 1);
    // With track 11 at 1, moving "top" makes the plugin compute "left" from it by the ratio of the
    // frame's width to its height.
    host().SetTrack(11, 1);
    host().MoveTrack(3, 30);
    EXPECT_EQ(host().Track(7), 40);  // 30 * 640 / 480

    // A frame replaces the size: 720 x 576.
    host().RunFrame(0, 720, 576);
    // The old size would give 36 * 640 / 480 = 48, so 45 can only come from the frame's own size.
    host().MoveTrack(3, 36);
    EXPECT_EQ(host().Track(7), 45);  // 36 * 720 / 576
    EXPECT_EQ(host().strayCalls(), 0);
}

// A host that answers a refresh by asking the size again: the lock, later
// in the same update, works from the new size.
TEST_F(PluginTest, FrameSizeMessageInsideARefreshReachesTheLock)
{
    host().SendWindowMessage(kSetUpMessage);
    host().SetSourceSize(640, 480);
    host().SendWindowMessage(kQuerySizeMessage);
    host().SetTrack(11, 1);
    // This runs inside MoveTrack, at the refresh caused by the clamp and before the lock is
    // computed. It sends the same size each time, so further refreshes change nothing.
    host().SetRefreshObserver([this] {
        host().SetSourceSize(720, 576);
        host().SendWindowMessage(kQuerySizeMessage);
    });
    host().MoveTrack(3, 2000);  // held to 1077 with a refresh, then locked
    EXPECT_EQ(host().Track(3), 1077);
    // A size read at the start of the update would give 1077 * 640 / 480 = 1436. The fraction .25
    // goes to track 8 as 25 hundredths.
    EXPECT_EQ(host().Track(7), 1346);  // 1077 * 720 / 576 = 1346.25
    EXPECT_EQ(host().Track(8), 25);
}

}  // namespace
