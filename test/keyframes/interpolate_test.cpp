/*
 * Checks the margin interpolation directly on tables built in memory, without the plugin library
 * or a host. MakeTable turns a short list of keys into a table with both sentinels, each test asks
 * InterpolateMargins for chosen frames, and ExpectZero covers the frames and tables that must
 * leave the picture uncropped. Most expectations compare doubles exactly, so the order of
 * multiplication, addition and division in the interpolation is part of what they hold fixed. The
 * corrupt tables and int32 extremes also cover blocks that no edit would produce.
 */
#include "keyframes/interpolate.h"

#include <climits>
#include <cmath>
#include <initializer_list>
#include <utility>

#include <gtest/gtest.h>

namespace {

// The field order serves brace initialisation: {100, 10, 50} is frame 100 with a top margin of
// 10.50. Each whole part is followed by its hundredths, and edges left out are 0.
struct Key {
    int32_t frame;
    int32_t top, dt;
    int32_t bottom = 0, db = 0, left = 0, dl = 0, right = 0, dr = 0;
};

// A table as the filter keeps it: sentinels at -1 and one past the last frame.
KeyframeTable MakeTable(std::initializer_list<Key> keys, int32_t upperSentinel)
{
    // Starts from zeros so that unused records hold no stray values. Keys fill the records from 1
    // up, and the list must leave one record free behind them for the upper sentinel.
    KeyframeTable t = {};
    t.count = static_cast<int32_t>(keys.size());
    t.records[0].frame = -1;
    int i = 1;
    for (const Key &k : keys) {
        Keyframe &r = t.records[i++];
        r.frame = k.frame;
        r.top = k.top;
        r.dt = k.dt;
        r.bottom = k.bottom;
        r.db = k.db;
        r.left = k.left;
        r.dl = k.dl;
        r.right = k.right;
        r.dr = k.dr;
    }
    // After the loop i is count + 1, the record right behind the last key.
    t.records[i].frame = upperSentinel;
    return t;
}

void ExpectZero(const Margins &m)
{
    EXPECT_EQ(m.top, 0.0);
    EXPECT_EQ(m.bottom, 0.0);
    EXPECT_EQ(m.left, 0.0);
    EXPECT_EQ(m.right, 0.0);
}

TEST(InterpolateMargins, SeededTableGivesZeroMarginsEverywhere)
{
    // Two keyframes without margins, at frames 0 and 100000. The frames asked for include both
    // sentinels and the int32 limits, which lie outside every pair.
    const KeyframeTable t = MakeTable({{0, 0, 0}, {100000, 0, 0}}, 100001);
    for (int32_t f : {INT32_MIN, -1, 0, 1, 50000, 100000, 100001, INT32_MAX})
        ExpectZero(InterpolateMargins(t, f));
}

TEST(InterpolateMargins, LinearBetweenKeyframesWithHundredths)
{
    // Frame 150 is halfway between 10.50 and 20.00, so the top is (10.5 + 20) / 2 = 15.25.
    const KeyframeTable t = MakeTable({{100, 10, 50}, {200, 20, 0}}, 201);
    EXPECT_EQ(InterpolateMargins(t, 150).top, 15.25);
}

TEST(InterpolateMargins, AtAndAroundTheEndKeyframes)
{
    // Keyframe 1's own frame: one multiplication and one division away from 0.1.
    const KeyframeTable t = MakeTable({{10, 0, 10}, {13, 0, 99, 4, 0, 5, 0, 6, 0}}, 14);
    // The weight at the keyframe's own frame is 3 of 3, but 0.1 * 3 / 3 does not round back to
    // 0.1. A shortcut that returned the stored margin directly would fail this exact comparison.
    EXPECT_EQ(InterpolateMargins(t, 10).top, 0.10000000000000002);
    ExpectZero(InterpolateMargins(t, 9));

    // Keyframe 2's own frame: 0.99 * 3 / 3, one rounding each way.
    const Margins last = InterpolateMargins(t, 13);
    EXPECT_EQ(last.top, 0.9899999999999999);
    EXPECT_EQ(last.bottom, 4.0);
    EXPECT_EQ(last.left, 5.0);
    EXPECT_EQ(last.right, 6.0);
    ExpectZero(InterpolateMargins(t, 14));
}

TEST(InterpolateMargins, PicksTheLowerPairAtAnInnerKeyframe)
{
    const KeyframeTable t = MakeTable({{0, 0, 0}, {10, 10, 0}, {20, 30, 0}}, 21);
    EXPECT_EQ(InterpolateMargins(t, 10).top, 10.0);  // pair (1, 2), d2 = 0
    // One frame past the keyframe the next pair takes over with weights 9 and 1: (90 + 30) / 10 =
    // 12.
    EXPECT_EQ(InterpolateMargins(t, 11).top, (10.0 * 9 + 30.0 * 1) / 10);  // pair (2, 3)
}

TEST(InterpolateMargins, EveryEdgeUsesItsOwnFields)
{
    // All sixteen margin numbers differ, so reading a wrong edge or the wrong hundredths changes a
    // result. Frame 1 lies in the middle of a span of 2, which gives both keys the weight 1.
    const KeyframeTable t =
        MakeTable({{0, 1, 10, 2, 20, 3, 30, 4, 40}, {2, 5, 50, 6, 60, 7, 70, 8, 80}}, 3);
    const Margins m = InterpolateMargins(t, 1);
    EXPECT_EQ(m.top, (1.1 * 1 + 5.5 * 1) / 2);
    // Written as hundredths * 0.01 + whole because a decimal literal may differ from that result
    // in the last bit.
    EXPECT_EQ(m.bottom, (2.2 * 1 + (60 * 0.01 + 6) * 1) / 2);
    EXPECT_EQ(m.left, ((30 * 0.01 + 3) * 1 + (70 * 0.01 + 7) * 1) / 2);
    EXPECT_EQ(m.right, ((40 * 0.01 + 4) * 1 + (80 * 0.01 + 8) * 1) / 2);
}

TEST(InterpolateMargins, TableNotSetUpGivesZeroMargins)
{
    // All zero: records 1 and 2 share frame 0, a span of 0 at frame 0.
    const KeyframeTable t = {};
    // Dividing by a span of 0 would give NaN, which fails the comparison with 0.0.
    ExpectZero(InterpolateMargins(t, 0));
    ExpectZero(InterpolateMargins(t, 1));
}

TEST(InterpolateMargins, CorruptStoredBlocksGiveZeroMargins)
{
    KeyframeTable good = MakeTable({{0, 5, 0}, {10, 15, 0}, {20, 25, 0}}, 21);
    // Shows that the unspoiled table does give a margin, halfway from 5 to 15, so the zeros below
    // come from the damage.
    ASSERT_EQ(InterpolateMargins(good, 5).top, 10.0);

    struct Case {
        const char *what;
        void (*spoil)(KeyframeTable &);
    };
    const Case cases[] = {
        {"count 1", [](KeyframeTable &t) { t.count = 1; }},
        {"count 11", [](KeyframeTable &t) { t.count = 11; }},
        {"count -1", [](KeyframeTable &t) { t.count = -1; }},
        {"count INT32_MAX", [](KeyframeTable &t) { t.count = INT32_MAX; }},
        {"count INT32_MIN", [](KeyframeTable &t) { t.count = INT32_MIN; }},
        {"two keyframes on one frame", [](KeyframeTable &t) { t.records[2].frame = 0; }},
        {"frames decreasing", [](KeyframeTable &t) { t.records[2].frame = -5; }},
        {"keyframe 1 below 0, lower sentinel not below it",
         [](KeyframeTable &t) { t.records[1].frame = -3; }},
    };
    for (const Case &c : cases) {
        // Each case spoils its own copy, so that it differs from the good table in one respect
        // only.
        KeyframeTable t = good;
        c.spoil(t);
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(IsKeyframeTableValid(t));
        // One bad record rejects the whole table. With two keyframes on frame 0, frame 15 still
        // lies between sound keys at 0 and 20, yet it must give zero margins.
        for (int32_t f : {INT32_MIN, -1, 0, 5, 10, 15, 20, INT32_MAX})
            ExpectZero(InterpolateMargins(t, f));
    }
}

// Only records 1..count are read: sentinels out of order (the table is not
// valid for editing) change no margin of keyframes in order from frame 0 up.
TEST(InterpolateMargins, SentinelsPlayNoPart)
{
    const KeyframeTable good = MakeTable({{0, 5, 0}, {10, 15, 0}, {20, 25, 0}}, 21);
    // The first number replaces the lower sentinel, the second the upper one in record 4. Each
    // pair breaks the strict order somewhere, for example 20 on the last keyframe's frame or 0 on
    // the first's.
    for (const auto &sentinels : {std::pair<int32_t, int32_t>{-1, 20}, {-1, INT32_MIN}, {0, 21},
                                  {INT32_MAX, 0}}) {
        KeyframeTable t = good;
        t.records[0].frame = sentinels.first;
        t.records[4].frame = sentinels.second;
        SCOPED_TRACE(::testing::Message() << sentinels.first << ", " << sentinels.second);
        EXPECT_FALSE(IsKeyframeTableValid(t));
        for (int32_t f : {INT32_MIN, -1, 0, 5, 10, 15, 20, 21, INT32_MAX}) {
            const Margins want = InterpolateMargins(good, f);
            EXPECT_EQ(InterpolateMargins(t, f).top, want.top) << "frame " << f;
        }
    }
}

TEST(InterpolateMargins, ExtremeValuesStayFinite)
{
    // Frames spanning the whole int32 range and margins at its limits.
    KeyframeTable t = MakeTable({{0, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN},
                                 {INT32_MAX - 1, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}},
                                INT32_MAX);
    ASSERT_TRUE(IsKeyframeTableValid(t));
    for (int32_t f : {0, 1, 1 << 30, INT32_MAX - 2, INT32_MAX - 1}) {
        const Margins m = InterpolateMargins(t, f);
        EXPECT_TRUE(std::isfinite(m.top) && std::isfinite(m.bottom) && std::isfinite(m.left) &&
                    std::isfinite(m.right))
            << "frame " << f;
    }
    // At frame 0 the first key has the full weight; the expected sum uses the same order as the
    // interpolation, hundredths first and then the whole part.
    EXPECT_EQ(InterpolateMargins(t, 0).top, INT32_MAX * 0.01 + INT32_MAX);

    // A stored block whose frames span more than int32 can hold.
    t.records[0].frame = INT32_MIN;
    // The keys now stand at INT32_MIN + 1 and INT32_MAX - 1, a distance of 4294967293. Differences
    // between frames must be taken in a type wider than int32.
    t.records[1].frame = INT32_MIN + 1;
    t.records[1].top = 0;
    t.records[1].dt = 0;
    t.records[2].top = 100;
    t.records[2].dt = 0;
    EXPECT_EQ(InterpolateMargins(t, INT32_MIN + 1).top, 0.0);
    EXPECT_EQ(InterpolateMargins(t, INT32_MAX - 1).top, 100.0);
    // Frame 0 is not the exact middle of that span: the result lies about 1e-8 above 50, hence the
    // tolerance.
    EXPECT_NEAR(InterpolateMargins(t, 0).top, 50.0, 1e-6);
}

}  // namespace
