// The host's own reading of a stored block (the tool's preview draws the
// clip from it) against the filter's interpolation, bit for bit.
#include "host/keyframe_block.h"

#include <cstring>

#include <gtest/gtest.h>

#include "keyframes/interpolate.h"
#include "test/support/split_mix.h"

namespace {

TEST(KeyframeBlock, MarginsAtAreTheFiltersOwn)
{
    test::SplitMix64 r{14};
    int valid = 0;
    for (int round = 0; round < 3000; ++round) {
        // Mostly tables the filter could hold, with hundredths out of range
        // as the lock leaves them; some corrupt, which both read as uncropped.
        const int32_t n = round % 10 == 0 ? r.Range(-1, 12) : r.Range(2, 10);
        host::KeyframeBlock b;
        b.Count() = n;
        int32_t frame = r.Range(-3, 0) - 1;
        for (int i = 0; i < 12; ++i) {
            frame += round % 7 == 0 ? r.Range(-1, 3) : r.Range(1, 400);
            b.Field(i, 0) = frame;
            for (int f = 1; f < 9; ++f)
                b.Field(i, f) = f < 5 ? r.Range(-50, 2000) : r.Range(-150, 150);
        }
        std::string why;
        valid += host::CheckKeyframeBlock(b, &why);
        KeyframeTable table;
        static_assert(sizeof table == sizeof b.words, "the stored block");
        std::memcpy(&table, b.words, sizeof table);
        for (int k = 0; k < 8; ++k) {
            const int32_t f = k < 2 ? b.Frame(r.Range(0, 11)) + k : r.Range(-5, frame + 5);
            const host::FrameMargins ours = host::MarginsAt(b, f);
            const Margins theirs = InterpolateMargins(table, f);
            const double want[4] = {theirs.top, theirs.bottom, theirs.left, theirs.right};
            ASSERT_EQ(std::memcmp(ours.edge, want, sizeof want), 0)
                << "round " << round << " frame " << f << ": " << ours.edge[0] << " " << want[0];
        }
    }
    EXPECT_GT(valid, 2000);  // the comparison ran mostly on tables in use
}

}  // namespace
