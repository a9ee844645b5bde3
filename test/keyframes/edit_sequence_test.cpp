// Long runs of track moves through the built library: a user's whole
// session, and a seeded random sequence that checks the table's invariants
// after every step.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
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

// A linear congruential generator whose whole state is s. A run is repeated exactly only if the
// seed and the order of the draws are the same, so a draw added or removed anywhere changes every
// step after it.
struct Rng {
    uint64_t s;
    uint32_t Next()
    {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        // The multiplication wraps modulo 2^64, and the shift by 33 keeps the top 31 bits. A cast
        // of the result to int32_t is therefore zero or positive; negative values have to come
        // from Range or from a cast to int16_t.
        return static_cast<uint32_t>(s >> 33);
    }
    int32_t Range(int32_t lo, int32_t hi)  // inclusive
    {
        // Widened to 64 bits first, because hi - lo can exceed int32. Range(-3, 12) has a span of
        // 16 and gives -3 plus 0..15. The caller keeps lo <= hi: with hi one below lo the span is
        // 0 and the remainder below divides by zero.
        const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1;
        return static_cast<int32_t>(lo + static_cast<int64_t>(Next() % span));
    }
    bool Chance(int percent) { return Range(0, 99) < percent; }
};

::testing::AssertionResult TableIsValid(const KeyframeBlock &b)
{
    // The checker writes its reason into why, and the failure carries it into the message beside
    // the step number.
    std::string why;
    if (host::CheckKeyframeBlock(b, &why))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << why;
}

int32_t Selected(const host::StandInHost &h, const KeyframeBlock &b)
{
    // Track 0 can hold a selection outside the table after a random move, so it is held to
    // 1..count before it picks a record. With 3 keyframes, 50 reads record 3 and -4 reads record
    // 1.
    const int32_t k = h.Track(0);
    return k < 1 ? 1 : k > b.words[0] ? b.words[0] : k;
}

// Tracks 1..10 show R[k].
::testing::AssertionResult TracksMirror(const host::StandInHost &h, const KeyframeBlock &b)
{
    const int k = Selected(h, b);
    // The index is the track number, so entry 0 is only a filler. The frame is split into
    // thousands and units, 1234 into 1 and 234. Whole margins (fields 1 to 4) alternate with their
    // hundredths (fields 5 to 8).
    const int32_t want[11] = {0,
                              b.Frame(k) / 1000, b.Frame(k) % 1000,
                              b.Get(k, 1), b.Get(k, 5), b.Get(k, 2), b.Get(k, 6),
                              b.Get(k, 3), b.Get(k, 7), b.Get(k, 4), b.Get(k, 8)};
    for (int t = 1; t <= 10; ++t)
        if (h.Track(t) != want[t])
            return ::testing::AssertionFailure() << "track " << t << " is " << h.Track(t)
                                                 << ", R[" << k << "] gives " << want[t];
    return ::testing::AssertionSuccess();
}

int32_t PickValue(Rng &rng, const host::StandInHost &h, int track)
{
    // One draw in ten takes a value at or near the int32 limits, two take a small value around the
    // keyframe numbers and the add and delete values, and the other seven stay within the range
    // the track currently reports.
    switch (rng.Range(0, 9)) {
    case 0: {
        const int32_t extremes[] = {INT32_MIN, INT32_MIN + 1, -1000000, -1, 0, 1, 1000000,
                                    INT32_MAX - 1, INT32_MAX};
        return extremes[rng.Range(0, 8)];
    }
    case 1:
    case 2:
        return rng.Range(-3, 12);
    default: {
        // Random limits can leave a track with its minimum above its maximum. Range must not be
        // called then, so the minimum itself is used.
        const int32_t lo = h.TrackMinimum(track), hi = h.TrackMaximum(track);
        return lo <= hi ? rng.Range(lo, hi) : lo;
    }
    }
}

KeyframeBlock RandomBlock(Rng &rng)
{
    KeyframeBlock b;
    // Fills every word, margins included, with either a small number or a random 31-bit one.
    // Unless the branch below runs, the count and the frames are noise as well.
    for (int32_t &w : b.words)
        w = rng.Chance(50) ? rng.Range(-5, 50) : static_cast<int32_t>(rng.Next());
    if (rng.Chance(60)) {  // a valid table more often than not
        // Rewrites only the count and the frames; the margins keep their noise. Record 0 is the
        // lower sentinel at -1, and each later frame is at least 1 higher, so keyframe 1 lands on
        // 0..299. The loop runs to n + 1 to place the upper sentinel, which is record 11 when n is
        // 10.
        const int32_t n = rng.Range(2, 10);
        b.Count() = n;
        b.Field(0, 0) = -1;
        for (int i = 1; i <= n + 1; ++i)
            b.Field(i, 0) = b.Field(i - 1, 0) + rng.Range(1, 300);
    }
    return b;
}

TEST(EditSequence, RandomMovesKeepTheTableValid)
{
    // The default seed is fixed so that an ordinary run repeats. The seed in use is printed before
    // anything can fail, and setting the variable to that number replays the run.
    uint64_t seed = 20261222;
    if (const char *s = std::getenv("DRAVEL_SEED"))
        seed = std::strtoull(s, nullptr, 10);
    std::printf("seed %llu (set DRAVEL_SEED to replay)\n", static_cast<unsigned long long>(seed));
    Rng rng{seed};

    test::FreshPlugin plugin;
    ASSERT_TRUE(plugin.loaded()) << plugin.error();
    host::StandInHost &h = plugin.host();
    // Frames below ask for at most 300 x 300: within these buffers whatever
    // limits the random set-ups report.
    ASSERT_TRUE(h.AllocateBuffers(320, 320, 320));
    host::Limits limits;
    limits.maxFrameCount = 40;  // few free frames: adds and corrections are frequent
    h.SetLimits(limits);
    // The limits are set before the set-up message and the source size before the size message,
    // since the library picks them up while it handles the message.
    h.SendWindowMessage(kSetUpMessage);
    h.SetSourceSize(640, 480);
    h.SendWindowMessage(kQuerySizeMessage);

    const int kSteps = 20000;
    for (int step = 0; step < kSteps; ++step) {
        std::string what;
        // These two record what the step may claim about the tracks: mirror that they show the
        // selected keyframe, edited which margin track was moved. The checks after the branches
        // read them.
        bool mirror = false;
        int edited = -1;
        // An add or delete can be refused without any error, so only a changed count tells that it
        // took place.
        const int32_t countBefore = host::Stored(h).words[0];
        // Of 100 draws, 70 move a track, 6 send a bare status, 6 change the source size, 4 change
        // the limits, 4 hand back a stored block and 10 render a frame. The first two groups must
        // stay below 76, which the track 0 check further down relies on.
        const int action = rng.Range(0, 99);
        if (action < 70) {
            int track = rng.Range(0, 14);
            // A quarter of the moves are steered to track 12 (add and delete) or track 0
            // (selection), which a plain draw from 15 tracks would reach too seldom to keep the
            // table changing.
            if (rng.Chance(25))
                track = rng.Chance(50) ? 12 : 0;
            int32_t value = PickValue(rng, h, track);
            if (track == 12 && rng.Chance(80))
                value = rng.Chance(60) ? 1 : -1;
            what = "move track " + std::to_string(track) + " to " + std::to_string(value);
            // Taken from the final value, because PickValue can also return 1 or -1 by itself for
            // track 12.
            const bool addOrDelete = track == 12 && (value == 1 || value == -1);
            ASSERT_EQ(h.MoveTrack(track, value), 1) << what;
            mirror = track == 0;
            if (addOrDelete) {
                ASSERT_EQ(h.Track(12), 0) << what;
                // After a refused add or delete the tracks need not match the record: an earlier
                // step may have stored another block without a switch. Only a changed count makes
                // the mirror check valid.
                mirror = host::Stored(h).words[0] != countBefore;
            }
            if (track >= 3 && track <= 10)
                edited = track;
        } else if (action < 76) {
            // Half the statuses are arbitrary, and half lie from 5 below to 30 above the first
            // track's status, so both ends of the accepted range are hit often.
            const int32_t status = rng.Chance(50) ? static_cast<int32_t>(rng.Next())
                                                  : kTrackMoved + rng.Range(-5, 30);
            what = "status " + std::to_string(status);
            // The unsigned difference wraps for a status below kTrackMoved: one below gives
            // 4294967295. The single comparison with 14 thus rejects both sides and accepts
            // exactly tracks 0 to 14.
            const uint32_t n = static_cast<uint32_t>(status) - static_cast<uint32_t>(kTrackMoved);
            ASSERT_EQ(h.Update(status), n <= 14 ? 1 : 0) << what;
        } else if (action < 82) {
            const int32_t w = rng.Chance(20) ? 0 : rng.Range(-10, 4000);
            const int32_t hh = rng.Chance(20) ? 0 : rng.Range(-10, 4000);
            what = "frame size " + std::to_string(w) + "x" + std::to_string(hh);
            h.SetSourceSize(w, hh);
            ASSERT_EQ(h.SendWindowMessage(kQuerySizeMessage), 1);
        } else if (action < 86) {
            host::Limits l;
            // Minimum and maximum are drawn independently, so a minimum above its maximum and a
            // maximum of 0 both occur. The set-up message must still return 1.
            l.minWidth = rng.Range(-5, 64);
            l.minHeight = rng.Range(-5, 64);
            l.maxWidth = rng.Chance(10) ? static_cast<int32_t>(rng.Next()) : rng.Range(0, 1920);
            l.maxHeight = rng.Chance(10) ? static_cast<int32_t>(rng.Next()) : rng.Range(0, 1080);
            l.maxFrameCount = rng.Chance(10) ? static_cast<int32_t>(rng.Next()) : rng.Range(0, 60);
            h.SetLimits(l);
            // In about one set-up of ten the host does not offer its limits query. It is put back
            // right after the message so that later steps start from a normal host.
            h.SetQueryHostLimitsPresent(!rng.Chance(10));
            what = "set-up";
            ASSERT_EQ(h.SendWindowMessage(kSetUpMessage), 1);
            h.SetQueryHostLimitsPresent(true);
        } else if (action < 90) {
            // A host handing back a stored block, then setting up.
            what = "stored block";
            host::Store(h, RandomBlock(rng));
            h.SendWindowMessage(kSetUpMessage);
        } else {
            what = "frame";
            const int32_t sw = rng.Range(1, 24), sh = rng.Range(1, 24);
            for (int32_t r = 0; r < sh; ++r)
                for (int32_t c = 0; c < sw; ++c)
                    h.EditAt(r, c) = host::Pixel{{static_cast<int16_t>(rng.Next()),
                                                  static_cast<int16_t>(rng.Next()),
                                                  static_cast<int16_t>(rng.Next())}};
            // The output size is varied for this frame only. Both tracks are saved here and
            // restored below, so rendering leaves the session's tracks as they were.
            const int32_t keepW = h.Track(13), keepH = h.Track(14);
            h.SetTrack(13, rng.Range(-2, 300));
            h.SetTrack(14, rng.Range(-2, 300));
            const host::FrameResult fr = h.RunFrame(rng.Range(-5, 70), sw, sh);
            // Taller than the host's maxHeight of the last set-up: refused.
            ASSERT_EQ(fr.returned, sh <= h.TrackMaximum(14) ? 1 : 0);
            ASSERT_GE(fr.width, 0);
            ASSERT_LE(fr.width, 320);
            h.SetTrack(13, keepW);
            h.SetTrack(14, keepH);
        }

        const KeyframeBlock b = host::Stored(h);
        ASSERT_TRUE(TableIsValid(b)) << "step " << step << ", after " << what;
        // Track moves and bare statuses both go through the update, which first brings track 0's
        // maximum in line with the count, even for a status that names no track. The other actions
        // promise nothing about it.
        if (action < 76) {
            ASSERT_EQ(h.TrackMaximum(0), b.words[0]) << "step " << step << ", after " << what;
        }
        if (mirror) {
            ASSERT_TRUE(TracksMirror(h, b)) << "step " << step << ", after " << what;
        }
        if (edited >= 0) {
            // Odd tracks hold whole margins and even ones hundredths. Track 9 gives 1 + 3 = field
            // 4; track 10 gives 5 + 7 / 2 = 5 + 3 = field 8.
            const int field = (edited - 3) % 2 == 0 ? 1 + (edited - 3) / 2 : 5 + (edited - 3) / 2;
            // Compares with the track as it stands after the move, not with the value sent,
            // because the filter may have corrected the margin sum.
            ASSERT_EQ(b.Get(Selected(h, b), field), h.Track(edited)) << "step " << step << ", " << what;
        }
        ASSERT_EQ(h.strayCalls(), 0) << "step " << step << ", after " << what;
    }
}

// A user's session: set up, build a zoom of keyframes through the tracks,
// add to ten, move and delete, use the lock; frames follow the table, and a
// host that stores the block and hands it back gets the same frames.
TEST(EditSequence, AWholeSessionThroughTheTracks)
{
    test::FreshPlugin plugin;
    ASSERT_TRUE(plugin.loaded()) << plugin.error();
    host::StandInHost &h = plugin.host();
    ASSERT_TRUE(h.AllocateBuffers(640, 480, 640));
    h.SendWindowMessage(kSetUpMessage);
    h.SetSourceSize(640, 480);
    h.SendWindowMessage(kQuerySizeMessage);

    // Keyframe 1 at frame 0 stays whole. Keyframe 2 at frame 100 with the
    // lock deriving left from top; keyframe 3 at 250 with sub-pixel margins.
    h.MoveTrack(12, 1);
    EXPECT_EQ(h.Track(0), 2);
    h.MoveTrack(2, 100);
    h.MoveTrack(11, 1);
    h.MoveTrack(3, 30);
    h.MoveTrack(4, 25);  // top 30.25: left 40.33
    EXPECT_EQ(h.Track(7), 40);
    EXPECT_EQ(h.Track(8), 33);
    // With the lock off, the margins set next stay as entered instead of deriving one another.
    h.MoveTrack(11, 0);
    // Keyframe 3 starts as a copy of keyframe 2, so it already has top 30.25 and left 40.33. Only
    // its frame, bottom 12.50 and right 7.75 are set here.
    h.MoveTrack(12, 1);
    h.MoveTrack(2, 250);
    h.MoveTrack(5, 12);
    h.MoveTrack(6, 50);
    h.MoveTrack(9, 7);
    h.MoveTrack(10, 75);

    // Up to ten keyframes; the eleventh is refused.
    for (int i = 0; i < 8; ++i)
        h.MoveTrack(12, 1);
    EXPECT_EQ(host::Stored(h).words[0], 10);
    h.MoveTrack(12, 1);
    EXPECT_EQ(host::Stored(h).words[0], 10);
    EXPECT_EQ(h.TrackMaximum(0), 10);
    // Delete the seven copies after keyframe 3 and the sentinel's neighbour.
    h.MoveTrack(0, 4);
    for (int i = 0; i < 7; ++i)
        h.MoveTrack(12, -1);
    EXPECT_EQ(host::Stored(h).words[0], 3);
    h.MoveTrack(0, 3);
    h.MoveTrack(1, 0);
    h.MoveTrack(2, 200);  // keyframe 3 moves from 250 to 200

    // A row is the frame, then top, bottom, left and right, then their hundredths in the same
    // order.
    const KeyframeBlock want = KeyframeBlock::Keyed({
        {0},
        {100, 30, 0, 40, 0, 25, 0, 33, 0},
        {200, 30, 12, 40, 7, 25, 50, 33, 75},
    });
    const KeyframeBlock got = host::Stored(h);
    // Stops here on a wrong count, since the record by record comparison below would only report
    // follow-on differences.
    ASSERT_EQ(got.words[0], 3);
    for (int r = 1; r <= 3; ++r)
        for (int f = 0; f < 9; ++f)
            EXPECT_EQ(got.Get(r, f), want.Get(r, f)) << "record " << r << " field " << f;
    EXPECT_EQ(got.Frame(4), 100001);  // the sentinel moved with the records

    // The same frames from the table as a host stored it, in a new instance.
    test::FreshPlugin reloaded;
    ASSERT_TRUE(reloaded.loaded());
    host::StandInHost &h2 = reloaded.host();
    ASSERT_TRUE(h2.AllocateBuffers(640, 480, 640));
    host::Store(h2, got);
    h2.SendWindowMessage(kSetUpMessage);
    // Set-up must keep a valid stored block as it is and not replace it with a fresh table.
    EXPECT_TRUE(host::Stored(h2) == got);

    std::vector<host::Pixel> first;
    for (int32_t frame : {0, 50, 100, 150, 200, 201}) {
        // Both instances are refilled with the same pattern before every frame, because RunFrame
        // leaves its result in the buffer that held the input.
        for (host::StandInHost *x : {&h, &h2})
            for (int32_t i = 0; i < 640 * 480; ++i)
                x->Edit()[i] = host::Pixel{{static_cast<int16_t>(i % 4001), static_cast<int16_t>(i % 777 - 300),
                                            static_cast<int16_t>((i * 7) % 3001 - 1500)}};
        const host::FrameResult a = h.RunFrame(frame, 640, 480);
        const host::FrameResult b = h2.RunFrame(frame, 640, 480);
        ASSERT_EQ(a.width, 320);
        ASSERT_EQ(b.height, 240);
        for (int32_t i = 0; i < 320 * 240; ++i)
            ASSERT_TRUE(h.Edit()[i] == h2.Edit()[i]) << "frame " << frame << " pixel " << i;
        std::vector<host::Pixel> out(h.Edit(), h.Edit() + 320 * 240);
        // Frame 0 shows keyframe 1, which has no margins, and serves as the picture of the whole
        // clip. It has to stay first in the list, since the later frames are compared with it.
        if (frame == 0) {
            first = out;
        } else if (frame != 201) {
            EXPECT_FALSE(out == first) << "frame " << frame << " shows the clip";
        } else {
            EXPECT_TRUE(out == first) << "after the last keyframe the frame is whole again";
        }
    }
}

}  // namespace
