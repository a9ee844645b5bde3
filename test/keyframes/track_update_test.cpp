// Editing through the tracks, against the built library: every track's
// handling with the refreshes it asks for.
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "host/boundary.h"
#include "host/keyframe_block.h"
#include "test/support/plugin_fixture.h"

namespace {

using host::BlockKey;
using host::KeyframeBlock;

using host::kQuerySizeMessage;
using host::kSetUpMessage;
using host::kTrackMoved;

// Set up with margin maxima of 1024 (both axes), then the case's block handed
// back, the tracks' maximum of track 0 brought in line and the count reset.
class Editing : public ::testing::Test {
protected:
    void Prepare(const KeyframeBlock &block, int32_t selected)
    {
        // Replaces the instance on each call, so a test can loop over cases without one case's
        // table or tracks reaching the next.
        plugin_.reset(new test::FreshPlugin);
        ASSERT_TRUE(plugin_->loaded()) << plugin_->error();
        host::Limits limits;
        // A limit of 1027 gives the margin maximum of 1024, three less. The corrected values in
        // the cases follow from it, such as 1024 - 50 = 974.
        limits.maxWidth = 1027;
        limits.maxHeight = 1027;
        h().SetLimits(limits);
        h().SendWindowMessage(kSetUpMessage);
        // Stored after the set-up message and without a second one, so the case's block goes
        // straight to the update under test.
        host::Store(h(), block);
        // Placed without an update, so a selection outside the table, such as 50 or -4, stays in
        // the track for the cases that need it.
        h().SetTrack(0, selected);
        h().Update(0);  // track 0's maximum follows the count
        // Update(0) asks for a refresh when the block's count differs from the maximum of track 0.
        // That refresh belongs to the preparation and must not be counted for the case.
        h().ResetRefreshCount();
    }
    host::StandInHost &h() { return plugin_->host(); }
    // Returns a snapshot by value, so a block taken before an edit does not show the edit. Like
    // h(), it needs Prepare to have run.
    KeyframeBlock Block() { return host::Stored(h()); }

    std::unique_ptr<test::FreshPlugin> plugin_;
};

// The distances leave room on both sides of keyframe 2, which may stand on any frame from 1 to
// 2999. The upper sentinel is at 3001.
const KeyframeBlock kThree = KeyframeBlock::Keyed({{0}, {1200}, {3000}});

TEST_F(Editing, CountFollowsTheTableBeforeAnything)
{
    Prepare(kThree, 1);
    // Swaps in five keyframes behind the filter's back while track 0 still has the maximum 3 from
    // Prepare.
    host::Store(h(), KeyframeBlock::Keyed({{0}, {1}, {2}, {3}, {4}}));
    EXPECT_EQ(h().Update(0), 0);  // status 0 names no track, yet step one runs
    EXPECT_EQ(h().TrackMaximum(0), 5);
    EXPECT_EQ(h().refreshCount(), 1);
}

TEST_F(Editing, StatusesThatNameNoTrack)
{
    Prepare(kThree, 1);
    // Includes the first status past track 14 and the int32 limits, where subtracting the base
    // carelessly could overflow or wrap into the valid range.
    for (int32_t status : {0, 0xFFFF, kTrackMoved + 15, kTrackMoved + 1000, -1, INT32_MIN, INT32_MAX})
        EXPECT_EQ(h().Update(status), 0) << status;
    // Tracks 13 and 14 are named by their statuses and so return 1, but they ask for no refresh
    // and leave the block alone.
    EXPECT_EQ(h().Update(kTrackMoved + 13), 1);
    EXPECT_EQ(h().Update(kTrackMoved + 14), 1);
    EXPECT_EQ(h().refreshCount(), 0);
    EXPECT_TRUE(Block() == kThree);
}

// One move and its outcome. Prepare loads block and selected, before places further tracks without
// an update, then track is moved to value. The refresh count must match exactly, and check
// receives the host and the block as stored after the move.
struct TrackCase {
    const char *what;
    KeyframeBlock block;
    int32_t selected;
    std::function<void(host::StandInHost &)> before;  // further track values
    int track;
    int32_t value;
    int refreshes;
    std::function<void(host::StandInHost &, const KeyframeBlock &)> check;
};

// The cases leave this function in the returned vector, so lambdas that need one of the local
// blocks capture it by copy; a reference would dangle.
std::vector<TrackCase> TrackCases()
{
    const KeyframeBlock two = KeyframeBlock::Keyed({{0, 5}, {3000}});
    const auto none = [](host::StandInHost &) {};
    const KeyframeBlock ten = KeyframeBlock::Keyed({{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {100}});
    return {
        {"switch mirrors the keyframe", KeyframeBlock::Keyed({{0}, {1234, 1, 2, 3, 4, 5, 6, 7, 8}, {3000}}), 1,
         none, 0, 2, 1,
         [](host::StandInHost &h, const KeyframeBlock &) {
             // Frame 1234 splits into 1 and 234. Fields 1 to 4 are whole parts and 5 to 8
             // hundredths, so the tracks show them alternately as 1, 5, 2, 6 and so on.
             const int32_t want[11] = {2, 1, 234, 1, 5, 2, 6, 3, 7, 4, 8};
             for (int t = 0; t <= 10; ++t)
                 EXPECT_EQ(h.Track(t), want[t]) << "track " << t;
         }},
        {"position past the next keyframe", kThree, 2, [](host::StandInHost &h) { h.SetTrack(2, 200); },
         1, 3, 1,
         [](host::StandInHost &h, const KeyframeBlock &b) {
             // The tracks ask for 3 * 1000 + 200 = 3200, past the next keyframe at 3000. The frame
             // is held one below it, and the tracks are rewritten to 2 and 999.
             EXPECT_EQ(b.Frame(2), 2999);
             EXPECT_EQ(h.Track(1), 2);
             EXPECT_EQ(h.Track(2), 999);
         }},
        {"position before the previous keyframe", kThree, 2, [](host::StandInHost &h) { h.SetTrack(2, 0); },
         1, 0, 1,
         [](host::StandInHost &h, const KeyframeBlock &b) {
             // Frame 0 belongs to keyframe 1, so the lowest frame open to keyframe 2 is 1.
             EXPECT_EQ(b.Frame(2), 1);
             EXPECT_EQ(h.Track(1), 0);
             EXPECT_EQ(h.Track(2), 1);
         }},
        {"keyframe 1 at frame 0", kThree, 1, [](host::StandInHost &h) { h.SetTrack(1, 0); }, 2, 0, 0,
         [](host::StandInHost &, const KeyframeBlock &b) { EXPECT_EQ(b.Frame(1), 0); }},
        {"position in range", kThree, 2, [](host::StandInHost &h) { h.SetTrack(1, 2); }, 2, 345, 0,
         [](host::StandInHost &h, const KeyframeBlock &b) {
             // 2 * 1000 + 345 lies between the neighbours; nothing is corrected, and so no refresh
             // is asked for.
             EXPECT_EQ(b.Frame(2), 2345);
             EXPECT_EQ(h.Track(2), 345);
         }},
        {"position tracks far out of range", kThree, 2,
         [](host::StandInHost &h) { h.SetTrack(2, INT32_MAX); }, 1, INT32_MAX, 1,
         [](host::StandInHost &, const KeyframeBlock &b) { EXPECT_EQ(b.Frame(2), 2999); }},
        {"top sum above its maximum", kThree, 1, [](host::StandInHost &h) { h.SetTrack(5, 50); }, 3,
         1000, 1,
         [](host::StandInHost &h, const KeyframeBlock &b) {
             // The moved edge gives way and the opposite one stays: 1000 + 50 exceeds 1024, so top
             // becomes 1024 - 50.
             EXPECT_EQ(h.Track(3), 974);
             EXPECT_EQ(b.Get(1, 1), 974);
         }},
        {"bottom sum above its maximum", kThree, 1, [](host::StandInHost &h) { h.SetTrack(3, 1000); },
         5, 50, 1,
         [](host::StandInHost &h, const KeyframeBlock &b) {
             // The same rule from the other side: 1024 - 1000 = 24 for bottom, while top keeps its
             // 1000.
             EXPECT_EQ(h.Track(5), 24);
             EXPECT_EQ(b.Get(1, 2), 24);
         }},
        {"opposite beyond the maximum makes it negative", kThree, 1,
         [](host::StandInHost &h) { h.SetTrack(9, 1100); }, 7, 10, 1,
         [](host::StandInHost &h, const KeyframeBlock &b) {
             // The correction has no floor at 0: with right at 1100, left becomes 1024 - 1100 =
             // -76.
             EXPECT_EQ(h.Track(7), -76);
             EXPECT_EQ(b.Get(1, 3), -76);
         }},
        {"margin with the lock off", kThree, 3, none, 9, 12, 0,
         [](host::StandInHost &, const KeyframeBlock &b) { EXPECT_EQ(b.Get(3, 4), 12); }},
        {"margin sum at int32 limits", kThree, 3, [](host::StandInHost &h) { h.SetTrack(7, INT32_MAX); },
         9, INT32_MAX, 1,
         [](host::StandInHost &h, const KeyframeBlock &b) {
             // The sum of two INT32_MAX margins does not fit in int32, so it has to be formed in a
             // wider type. The corrected value, -2147482623, fits again.
             EXPECT_EQ(h.Track(9), 1024 - INT32_MAX);
             EXPECT_EQ(b.Get(3, 4), 1024 - INT32_MAX);
         }},
        {"hundredths with the lock off", kThree, 2, none, 8, 37, 0,
         [](host::StandInHost &, const KeyframeBlock &b) { EXPECT_EQ(b.Get(2, 7), 37); }},
        {"hundredths with the lock on, size unknown", kThree, 2,
         [](host::StandInHost &h) { h.SetTrack(11, 2); }, 10, 99, 1,
         [](host::StandInHost &, const KeyframeBlock &b) { EXPECT_EQ(b.Get(2, 8), 99); }},
        {"margin with the lock on, size unknown", kThree, 2,
         [](host::StandInHost &h) { h.SetTrack(11, 1); }, 3, 30, 1,
         [](host::StandInHost &h, const KeyframeBlock &b) {
             // Without a source size the lock derives no edge, so left stays 0; the margin itself
             // is stored and the refresh is still asked for.
             EXPECT_EQ(b.Get(2, 1), 30);
             EXPECT_EQ(h.Track(7), 0);
         }},
        {"sum corrected and lock on", kThree, 2,
         [](host::StandInHost &h) {
             // Both reasons for a refresh meet here: the sum correction, 1024 - 1000 = 24, asks
             // for one and the lock for another, which makes two.
             h.SetTrack(11, 1);
             h.SetTrack(5, 1000);
         },
         3, 100, 2, [](host::StandInHost &h, const KeyframeBlock &) { EXPECT_EQ(h.Track(3), 24); }},
        {"mode off", kThree, 1, none, 11, 0, 0, [](host::StandInHost &, const KeyframeBlock &) {}},
        {"mode on", kThree, 1, none, 11, 3, 1, [](host::StandInHost &, const KeyframeBlock &) {}},
        {"mode out of range", kThree, 1, none, 11, 99, 1,
         [](host::StandInHost &, const KeyframeBlock &b) { EXPECT_TRUE(b == kThree); }},
        {"add after keyframe 1", two, 1, none, 12, 1, 1,
         [](host::StandInHost &h, const KeyframeBlock &b) {
             // The new keyframe is inserted at the next frame, 1, with the margins of the one it
             // copies, hence top 5. The old keyframe 2 and the sentinel move up one record with
             // their frames unchanged.
             EXPECT_EQ(b.words[0], 3);
             EXPECT_EQ(b.Frame(1), 0);
             EXPECT_EQ(b.Frame(2), 1);
             EXPECT_EQ(b.Frame(3), 3000);
             EXPECT_EQ(b.Frame(4), 3001);
             EXPECT_EQ(b.Get(2, 1), 5);
             // The copy becomes the selected keyframe, the tracks show it, and track 12 returns to
             // 0, ready for the next add.
             EXPECT_EQ(h.Track(0), 2);
             EXPECT_EQ(h.Track(1), 0);
             EXPECT_EQ(h.Track(2), 1);
             EXPECT_EQ(h.Track(3), 5);
             EXPECT_EQ(h.TrackMaximum(0), 3);
             EXPECT_EQ(h.Track(12), 0);
         }},
        {"add with no free frame", KeyframeBlock::Keyed({{0}, {1}}), 1, none, 12, 1, 1,
         [](host::StandInHost &h, const KeyframeBlock &b) {
             // Frame 1 is taken by keyframe 2, so the add is refused: table and selection stay,
             // yet track 12 still returns to 0 and a refresh is asked for.
             EXPECT_TRUE(b == KeyframeBlock::Keyed({{0}, {1}}));
             EXPECT_EQ(h.Track(12), 0);
             EXPECT_EQ(h.Track(0), 1);
         }},
        {"add at the last keyframe before the sentinel", KeyframeBlock::Keyed({{0}, {10}}), 2, none, 12, 1, 1,
         [](host::StandInHost &, const KeyframeBlock &b) { EXPECT_EQ(b.words[0], 2); }},
        {"add at ten keyframes", ten, 1, none, 12, 1, 1,
         [ten](host::StandInHost &h, const KeyframeBlock &b) {
             EXPECT_TRUE(b == ten);
             EXPECT_EQ(h.Track(12), 0);
         }},
        {"delete an inner keyframe", kThree, 2, none, 12, -1, 1,
         [](host::StandInHost &h, const KeyframeBlock &b) {
             // The later records close the gap. The selection stays at 2, which is now the
             // keyframe at 3000, so the position tracks show 3 and 0.
             EXPECT_EQ(b.words[0], 2);
             EXPECT_EQ(b.Frame(1), 0);
             EXPECT_EQ(b.Frame(2), 3000);
             EXPECT_EQ(b.Frame(3), 3001);
             EXPECT_EQ(h.Track(0), 2);
             EXPECT_EQ(h.Track(1), 3);
             EXPECT_EQ(h.Track(2), 0);
             EXPECT_EQ(h.TrackMaximum(0), 2);
             EXPECT_EQ(h.Track(12), 0);
         }},
        {"delete the last keyframe", kThree, 3, none, 12, -1, 1,
         [](host::StandInHost &h, const KeyframeBlock &b) {
             // No keyframe follows the deleted one, so the selection drops to the new last one, at
             // 1200. The sentinel keeps its frame 3001 rather than moving down to 1201.
             EXPECT_EQ(b.words[0], 2);
             EXPECT_EQ(b.Frame(2), 1200);
             EXPECT_EQ(b.Frame(3), 3001);
             EXPECT_EQ(h.Track(0), 2);
             EXPECT_EQ(h.Track(1), 1);
             EXPECT_EQ(h.Track(2), 200);
         }},
        {"delete at two keyframes", two, 1, none, 12, -1, 1,
         [two](host::StandInHost &h, const KeyframeBlock &b) {
             // Two keyframes are the least a table may hold, because every interpolation needs a
             // pair.
             EXPECT_TRUE(b == two);
             EXPECT_EQ(h.Track(12), 0);
         }},
        {"DEL/ADD back at 0", kThree, 1, none, 12, 0, 0,
         [](host::StandInHost &, const KeyframeBlock &b) { EXPECT_TRUE(b == kThree); }},
        {"DEL/ADD out of range", kThree, 1, none, 12, 5, 0,
         [](host::StandInHost &h, const KeyframeBlock &b) {
             // Only 1 and -1 act and are set back to 0. Another value does nothing and stays in
             // the track.
             EXPECT_TRUE(b == kThree);
             EXPECT_EQ(h.Track(12), 5);
         }},
        {"width", kThree, 1, none, 13, 640, 0,
         [](host::StandInHost &, const KeyframeBlock &b) { EXPECT_TRUE(b == kThree); }},
        {"height", kThree, 1, none, 14, 480, 0,
         [](host::StandInHost &, const KeyframeBlock &b) { EXPECT_TRUE(b == kThree); }},
        // A selection outside 1..N is held to it for every access.
        {"selection above the count", kThree, 50, none, 3, 7, 0,
         [](host::StandInHost &, const KeyframeBlock &b) { EXPECT_EQ(b.Get(3, 1), 7); }},
        {"selection below 1", kThree, -4, none, 2, 5, 0,
         [](host::StandInHost &, const KeyframeBlock &b) { EXPECT_EQ(b.Frame(1), 5); }},
        {"switch to a selection out of range", kThree, 1, none, 0, INT32_MIN, 1,
         [](host::StandInHost &h, const KeyframeBlock &) { EXPECT_EQ(h.Track(2), 0); }},
        {"delete with the selection out of range", kThree, 99, none, 12, -1, 1,
         [](host::StandInHost &h, const KeyframeBlock &b) {
             // The selection 99 is held to 3, so the last keyframe goes and the selection is
             // written back as 2.
             EXPECT_EQ(b.words[0], 2);
             EXPECT_EQ(b.Frame(2), 1200);
             EXPECT_EQ(h.Track(0), 2);
         }},
        {"add with the selection out of range", kThree, 0, none, 12, 1, 1,
         [](host::StandInHost &h, const KeyframeBlock &b) {
             // The selection 0 is held to 1: the copy follows keyframe 1 at frame 1 and is
             // selected as 2.
             EXPECT_EQ(b.words[0], 4);
             EXPECT_EQ(b.Frame(2), 1);
             EXPECT_EQ(h.Track(0), 2);
         }},
    };
}

// What a host sees from inside each refresh of a position edit: the
// keyframe already holds the position the tracks show, the corrected one
// included.
TEST_F(Editing, PositionIsInTheBlockAtEveryRefresh)
{
    struct Seen {
        int32_t frame, thousands, units;
        bool operator==(const Seen &) const = default;
    };
    struct Case {
        const char *what;
        int32_t selected, thousands, units;
        std::vector<Seen> seen;
    };
    // Each position goes through exactly one refresh. In the third case 9000 is held to 3000, one
    // below the sentinel at 3001. In the last one thousands * 1000 + units is far beyond int32 and
    // must still come out as 2999.
    const Case cases[] = {
        {"past the next keyframe", 2, 3, 200, {{2999, 2, 999}}},
        {"before the previous keyframe", 2, 0, 0, {{1, 0, 1}}},
        {"past the upper sentinel", 3, 9, 0, {{3000, 3, 0}}},
        {"tracks beyond int32", 2, INT32_MAX, INT32_MAX, {{2999, 2, 999}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Prepare(kThree, c.selected);
        std::vector<Seen> seen;
        // The observer runs inside the refresh, while MoveTrack is still under way. It refers to
        // seen and c, so it has to be removed before this round of the loop ends.
        h().SetRefreshObserver(
            [&] { seen.push_back({Block().Frame(c.selected), h().Track(1), h().Track(2)}); });
        // The thousands are placed without an update, so the move of the units is the only edit,
        // and it reads both tracks.
        h().SetTrack(1, c.thousands);
        h().MoveTrack(2, c.units);
        h().SetRefreshObserver(nullptr);
        // Comparing the whole list also fixes the number of refreshes.
        EXPECT_TRUE(seen == c.seen);
        EXPECT_EQ(Block().Frame(c.selected), c.seen.back().frame);
    }
}

// A margin edit with its sum corrected and the lock on: the first refresh
// shows the corrected margin before the lock has run, the second the lock's
// edge; the keyframe takes the margin only after both.
TEST_F(Editing, MarginEditIsSeenStepByStep)
{
    struct Seen {
        int32_t top, left, storedTop, storedLeft;
        bool operator==(const Seen &) const = default;
    };
    Prepare(kThree, 2);
    // The lock needs a known source size. Without this message it would leave left at 0 and the
    // second refresh would show nothing new.
    h().SetSourceSize(640, 480);
    h().SendWindowMessage(kQuerySizeMessage);
    h().SetTrack(5, 50);  // bottom
    h().SetTrack(11, 1);  // the lock writes bottom and left
    std::vector<Seen> seen;
    h().SetRefreshObserver([&] {
        seen.push_back({h().Track(3), h().Track(7), Block().Get(2, 1), Block().Get(2, 3)});
    });
    h().MoveTrack(3, 1000);  // top: 1000 + 50 > 1024, so 974
    h().SetRefreshObserver(nullptr);
    // Mode 1 from top: left = (50 + 974) x 640 / 480 - 0, above the maximum
    // but the lock's results are not corrected.
    const std::vector<Seen> want = {{974, 0, 0, 0}, {974, 1365, 0, 1365}};
    EXPECT_TRUE(seen == want) << seen.size();
    // The moved margin is stored last, after the final refresh, so it can be seen in the block
    // only once the move has returned.
    EXPECT_EQ(Block().Get(2, 1), 974);
}

TEST_F(Editing, EveryTrackWithItsRefreshes)
{
    for (const TrackCase &c : TrackCases()) {
        SCOPED_TRACE(c.what);
        Prepare(c.block, c.selected);
        // Runs after Prepare, which would otherwise replace the host and lose these values. The
        // hooks only place tracks, so they add nothing to the refresh count.
        c.before(h());
        // The update returns 1 for each track it knows, also when an add, delete or position is
        // refused or corrected.
        EXPECT_EQ(h().MoveTrack(c.track, c.value), 1);
        EXPECT_EQ(h().refreshCount(), c.refreshes);
        c.check(h(), Block());
        EXPECT_EQ(h().strayCalls(), 0);
    }
}

}  // namespace
