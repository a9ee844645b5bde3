// The aspect lock's worked examples, through the built library: the source
// size comes from the host's frame-size message.
#include <cstdint>
#include <initializer_list>
#include <utility>

#include <gtest/gtest.h>

#include "host/keyframe_block.h"
#include "test/support/plugin_fixture.h"

namespace {

using host::KeyframeBlock;

// One worked example. The lists do not own their elements and a copied LockCase would share them,
// so the test walks the array by reference while it is alive.
struct LockCase {
    const char *what;
    int32_t width, height, mode;
    std::initializer_list<std::pair<int, int32_t>> tracks;  // set before the move
    int track;       // moved; -1 for a change of mode
    int32_t value;
    std::initializer_list<std::pair<int, int32_t>> want;  // tracks after
};

// Track n (3..10) and its field in a keyframe record.
int FieldOfTrack(int track)
{
    // Tracks come in pairs of whole part and hundredths, one pair per edge. Track 8 gives edge 2
    // and an odd remainder, so field 5 + 2 = 7; track 5 gives edge 1 and field 2.
    const int edge = (track - 3) / 2;
    return (track - 3) % 2 == 0 ? 1 + edge : 5 + edge;
}

TEST(AspectLock, WorkedExamples)
{
    // The lock keeps (left + right) / (top + bottom) equal to width / height. At 640 x 480 a top
    // of 30 asks for 40 across. With right at 100, left would be -60, so it is held at 0 and a
    // vertical edge is solved instead: bottom = 100 * 0.75 - 30 = 45 in mode 1, top = 75 in mode
    // 3. With hundredths at 720 x 480: (25 + 10.50) * 1.5 - 12 = 41.25, written as 41 and 25.
    const LockCase cases[] = {
        {"top sets left", 640, 480, 1, {}, 3, 30, {{3, 30}, {7, 40}, {8, 0}}},
        {"top sets right in mode 2", 640, 480, 2, {}, 3, 30, {{9, 40}, {10, 0}}},
        {"hundredths on both sides", 720, 480, 1, {{5, 10}, {6, 50}, {9, 12}}, 3, 25,
         {{7, 41}, {8, 25}}},
        {"left would be negative: bottom gives way", 640, 480, 1, {{9, 100}}, 3, 30,
         {{7, 0}, {8, 0}, {5, 45}, {6, 0}, {3, 30}}},
        {"the changed edge itself gives way", 640, 480, 3, {{9, 100}}, 3, 30,
         {{7, 0}, {3, 75}, {4, 0}}},
        {"right changed: bottom would be negative", 640, 480, 1, {{3, 30}}, 9, 10,
         {{5, 0}, {7, 30}, {9, 10}}},
        {"bottom sets right in mode 4", 640, 480, 4, {{9, 100}}, 5, 30, {{9, 40}, {10, 0}}},
        {"no carry: hundredths of 100", 1920, 1080, 1, {}, 4, 56, {{7, 0}, {8, 100}}},
        {"negative write-back", 640, 480, 1, {{5, -10}, {9, 3}}, 3, 5,
         {{7, 0}, {5, -2}, {6, -74}}},
        {"size unknown: nothing changes", 0, 0, 1, {{9, 100}}, 3, 30, {{3, 30}, {7, 0}, {5, 0}, {9, 100}}},
        {"size with one zero: nothing changes", 640, 0, 1, {}, 3, 30, {{7, 0}}},
        {"mode change, top relatively larger", 640, 480, 1, {{3, 30}}, -1, 1, {{7, 40}}},
        {"mode change in mode 2", 640, 480, 2, {{3, 30}}, -1, 2, {{9, 40}}},
        {"mode change, left relatively larger, mode 3", 640, 480, 3, {{7, 40}}, -1, 3, {{3, 30}}},
        {"mode change, left relatively larger, mode 1", 640, 480, 1, {{7, 40}}, -1, 1, {{5, 30}}},
        {"mode change at equal proportions, mode 1", 640, 480, 1, {{3, 30}, {7, 40}}, -1, 1,
         {{7, 40}, {8, 0}}},
        {"mode change at equal proportions, mode 2", 640, 480, 2, {{3, 30}, {7, 40}}, -1, 2,
         {{9, 0}, {10, 0}}},
        {"mode change with no margins", 640, 480, 4, {}, -1, 4, {{9, 0}, {10, 0}}},
        // At the int32 edges the whole part still fits and the hundredths stay;
        // only a whole part beyond int32 is held to its limit.
        {"hundredths kept just below 2^31", 2, 1, 1, {{3, 1073741823}, {4, 75}}, -1, 1,
         {{7, 2147483647}, {8, 50}}},
        {"hundredths kept just above -2^31 - 1", 1, 1, 1,
         {{3, 2147483647}, {4, 125}, {5, -2147483647 - 1}, {6, -100}}, 3, 2147483647,
         {{5, -2147483647 - 1}, {6, -24}, {7, 0}, {8, 0}}},
        {"beyond int32: held at the limit", 4, 1, 1, {{3, 1073741823}, {4, 75}}, -1, 1,
         {{7, 2147483647}, {8, 0}}},
        {"beyond -2^31 - 1: held at the limit", 1, 1, 1,
         {{3, 2147483647}, {4, 300}, {5, -2147483647 - 1}, {6, -300}}, 3, 2147483647,
         {{5, -2147483647 - 1}, {6, 0}, {7, 0}, {8, 0}}},
    };
    for (const LockCase &c : cases) {
        SCOPED_TRACE(c.what);
        test::FreshPlugin plugin;
        ASSERT_TRUE(plugin.loaded()) << plugin.error();
        host::StandInHost &h = plugin.host();
        h.SendWindowMessage(0x467);
        // The size has to be in place before the next message, through which the library learns
        // it.
        h.SetSourceSize(c.width, c.height);
        h.SendWindowMessage(0x465);
        // Selects keyframe 1, the record read back at the end.
        h.MoveTrack(0, 1);
        // SetTrack only places a value and runs no update. The starting margins therefore neither
        // trigger the lock nor reach the keyframe before the move under test.
        for (const auto &tv : c.tracks)
            h.SetTrack(tv.first, tv.second);
        h.ResetRefreshCount();
        // For a mode change, the move of track 11 itself runs the lock. Otherwise the mode is
        // placed silently and the margin's move runs it, so either way there is one update to
        // measure.
        if (c.track < 0) {
            h.MoveTrack(11, c.value);
        } else {
            h.SetTrack(11, c.mode);
            h.MoveTrack(c.track, c.value);
        }
        // One refresh is expected for each case, also when the source size is unknown and the lock
        // changes nothing.
        EXPECT_EQ(h.refreshCount(), 1);
        // What the lock wrote, and what the move stored, is in R[k] too.
        const bool locked = c.width != 0 && c.height != 0;
        const KeyframeBlock b = host::Stored(h);
        for (const auto &tv : c.want) {
            EXPECT_EQ(h.Track(tv.first), tv.second) << "track " << tv.first;
            if (locked || tv.first == c.track) {
                EXPECT_EQ(b.Get(1, FieldOfTrack(tv.first)), tv.second) << "field of track " << tv.first;
            }
        }
    }
}

}  // namespace
