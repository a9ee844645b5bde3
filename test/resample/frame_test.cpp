// The frame callback called directly, where the table allocator can be made
// to fail: the host's frame must come back as it went in.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/filter_table.h"
#include "plugin/plugin_state.h"
#include "resample/table_memory.h"
#include "test/support/countdown_allocator.h"
#include "test/support/direct_record.h"

namespace {

// Owns the pixels, the record and the allocator, so a test can call ProcessFrame with no host.
// Global plugin state outlives a test, hence the keyframe reset in SetUp.
class DirectFrame : public ::testing::Test {
protected:
    // Wider and taller than the 640 by 480 frame, so the buffers also hold pixels outside it for
    // Same to compare.
    static constexpr int32_t kStride = 700;
    static constexpr int32_t kRows = 500;

    void SetUp() override
    {
        gPluginState.keyframes = {};
        edit_.resize(static_cast<size_t>(kStride) * kRows);
        temp_.resize(edit_.size());
        for (size_t i = 0; i < edit_.size(); ++i)
            for (int c = 0; c < 3; ++c)
                edit_[i].c[c] = static_cast<int16_t>((i * 7 + c * 1000) % 4096);
    }
    FrameInfo Frame()
    {
        FrameInfo f = {};
        f.editBuffer = edit_.data();
        f.tempBuffer = temp_.data();
        f.frameWidth = 640;
        f.frameHeight = 480;
        f.rowStride = kStride;
        return f;
    }
    static bool Same(const std::vector<HostPixel> &a, const std::vector<HostPixel> &b)
    {
        for (size_t i = 0; i < a.size(); ++i)
            for (int c = 0; c < 3; ++c)
                if (a[i].c[c] != b[i].c[c])
                    return false;
        return true;
    }

    // Must stay declared before record_ and values_, which are initialised from it.
    test::DirectRecord direct_;
    FilterTable &record_ = direct_.record;
    int32_t *values_ = direct_.values;
    std::vector<HostPixel> edit_, temp_;
    test::CountdownAllocator allocator_;
};

TEST_F(DirectFrame, ScalesToTheTracksAndReturnsOne)
{
    FrameInfo f = Frame();
    EXPECT_EQ(ProcessFrame(&record_, &f), 1);
    EXPECT_EQ(f.frameWidth, 320);
    EXPECT_EQ(f.frameHeight, 240);
    // The result has to end up in the buffer the host passed as editBuffer; the two pointers may
    // not come back swapped.
    EXPECT_EQ(f.editBuffer, edit_.data());
    EXPECT_EQ(f.tempBuffer, temp_.data());
}

TEST_F(DirectFrame, FailedAllocationLeavesTheFrameAsItCame)
{
    // Each pass asks for weights, indices and the builder's scratch, in that
    // order: fail each of the six in turn.
    const std::vector<HostPixel> source = edit_;
    for (int fail = 0; fail < 6; ++fail) {
        SCOPED_TRACE(fail);
        // Each round starts from the same pixels, whatever the round before did to them.
        edit_ = source;
        allocator_.FailAfter(fail);
        FrameInfo f = Frame();
        EXPECT_EQ(ProcessFrame(&record_, &f), 0);
        EXPECT_EQ(f.frameWidth, 640);
        EXPECT_EQ(f.frameHeight, 480);
        EXPECT_EQ(f.editBuffer, edit_.data());
        // Rounds 3 to 5 fail in the second pass's requests, and even then no pixel may have
        // changed.
        EXPECT_TRUE(Same(edit_, source));
        EXPECT_EQ(gPluginState.plans.horizontal.weights, nullptr);
        EXPECT_EQ(gPluginState.plans.vertical.indices, nullptr);
    }
    // Six granted requests are enough for success, which shows that rounds 0 to 5 covered every
    // request.
    allocator_.FailAfter(6);
    FrameInfo f = Frame();
    EXPECT_EQ(ProcessFrame(&record_, &f), 1);
}

TEST_F(DirectFrame, OversizedTablesAreRefusedNotWrapped)
{
    // The product of the two arguments does not fit in size_t.
    EXPECT_EQ(AllocateTable(SIZE_MAX / 2, 4), nullptr);
}

}  // namespace
