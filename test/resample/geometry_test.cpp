/*
 * Checks the numbers a resampling pass is planned with, before any table is built. The PlanAxis
 * tests pass one axis's extent, margins and output count directly and compare the resulting plan.
 * The FrameGeometry tests go through HostFrameJob and PlanFrame instead, so track values, keyframe
 * margins and the host's frame all feed the two plans in gPluginState. That state is global, so
 * keyframes have to be cleared between tests.
 */
#include "resample/geometry.h"

#include <cstdint>

#include <gtest/gtest.h>

#include "keyframes/keyframe_table.h"
#include "plugin/filter_table.h"
#include "plugin/frame_callback.h"
#include "plugin/plugin_state.h"
#include "resample/frame.h"
#include "test/support/direct_record.h"

namespace {

// Plans both axes of the state for that job, as the frame callback does.
void ComputeFrameGeometry(PluginState &state, int32_t frameIndex, const FilterTable *filter,
                          const FrameInfo *frame)
{
    PlanFrame(state.plans, HostFrameJob(state, frameIndex, filter, frame));
}

// The fields up to outputs are inputs to PlanAxis; the rest are the plan values expected back.
struct AxisCase {
    const char *what;
    int32_t extent;
    double lead, trail;
    int32_t outputs;
    // For "fractional clip": 720 - 8.5 - 8.5 = 703, scale 640 / 703 = 0.9104, radius 3 / 0.9104 =
    // 3.2953125. filterScale equals scale when reducing but stays at 1 when enlarging, so the
    // radius never drops below 3 in these cases.
    double clipExtent, clipStart, scale, filterScale, radius;
    // One more than twice the radius, truncated: radius 3.5 gives 8, radius 3.25 gives 7.
    int32_t taps;
};

TEST(PlanAxis, ScaleRadiusAndTapCount)
{
    const AxisCase cases[] = {
        {"half", 640, 0, 0, 320, 640, 0, 0.5, 0.5, 6, 13},
        {"unchanged", 640, 0, 0, 640, 640, 0, 1, 1, 3, 7},
        {"doubling", 320, 0, 0, 640, 320, 0, 2, 1, 3, 7},
        {"radius 3.5", 480, 100, 100, 240, 280, 100, 0.8571428571428571, 0.8571428571428571, 3.5, 8},
        {"fractional clip", 720, 8.5, 8.5, 640, 703, 8.5, 0.9103840682788051, 0.9103840682788051,
         3.2953125, 7},
        {"radius 3.25", 650, 0, 0, 600, 650, 0, 600.0 / 650, 600.0 / 650, 3.25, 7},
        {"radius 19.2", 640, 0, 0, 100, 640, 0, 0.15625, 0.15625, 19.2, 39},
        {"radius 180", 1920, 0, 0, 32, 1920, 0, 1.0 / 60, 1.0 / 60, 180, 361},
        // A clip of no positive extent leaves the axis unclipped.
        {"margins fill the frame", 640, 320, 320, 320, 640, 0, 0.5, 0.5, 6, 13},
        {"margins exceed the frame", 640, 500.25, 400, 320, 640, 0, 0.5, 0.5, 6, 13},
        {"negative margins widen the clip", 640, -100, 0, 740, 740, -100, 1, 1, 3, 7},
    };
    for (const AxisCase &c : cases) {
        SCOPED_TRACE(c.what);
        ResampleAxis p = {};
        // 7, 9 and 1000 differ from one another, so columns, rows and stride landing in the wrong
        // fields would show.
        PlanAxis(p, c.extent, c.lead, c.trail, c.outputs, 7, 9, 1000);
        EXPECT_EQ(p.sourceExtent, c.extent);
        EXPECT_EQ(p.clipExtent, c.clipExtent);
        EXPECT_EQ(p.clipStart, c.clipStart);
        EXPECT_EQ(p.outputCount, c.outputs);
        // Compared exactly, not within a tolerance: reordering the arithmetic in PlanAxis can
        // change the last bit and fail here.
        EXPECT_EQ(p.scale, c.scale);
        EXPECT_EQ(p.filterScale, c.filterScale);
        EXPECT_EQ(p.radius, c.radius);
        EXPECT_EQ(p.tapCount, c.taps);
        EXPECT_EQ(p.columnCount, 7);
        EXPECT_EQ(p.rowCount, 9);
        EXPECT_EQ(p.rowStride, 1000);
    }
}

TEST(PlanAxis, EmptyOutputOrSourceGivesAPlanWithNothingToDivide)
{
    ResampleAxis p = {};
    PlanAxis(p, 640, 0, 0, 0, 0, 0, 640);
    EXPECT_EQ(p.outputCount, 0);
    EXPECT_EQ(p.tapCount, 0);
    // A negative output count is held to 0, like an empty one.
    PlanAxis(p, 640, 0, 0, -5, 0, 0, 640);
    EXPECT_EQ(p.outputCount, 0);
    EXPECT_EQ(p.tapCount, 0);

    // With no source extent the scale falls back to 1 instead of 320 / 0, and one tap remains. The
    // plan is reused, so the 0 taps left by the call above must be overwritten.
    PlanAxis(p, 0, 0, 0, 320, 320, 0, 640);
    EXPECT_EQ(p.scale, 1.0);
    EXPECT_EQ(p.tapCount, 1);
}

class FrameGeometry : public ::testing::Test {
protected:
    void SetUp() override
    {
        gPluginState.keyframes = {};
        frame_ = {};
        frame_.frameWidth = 640;
        frame_.frameHeight = 480;
        // Wider than the frame, so the stride does not limit the output unless a test lowers it.
        frame_.rowStride = 1920;
    }
    test::DirectRecord direct_;
    FilterTable &record_ = direct_.record;
    int32_t *values_ = direct_.values;
    FrameInfo frame_;
};

TEST_F(FrameGeometry, PlansBothAxesFromTheTracksAndTheFrame)
{
    values_[kTrackWidth] = 320;
    values_[kTrackHeight] = 240;
    ComputeFrameGeometry(gPluginState, 0, &record_, &frame_);
    const ResampleAxis &h = gPluginState.plans.horizontal;
    const ResampleAxis &v = gPluginState.plans.vertical;
    EXPECT_EQ(h.sourceExtent, 640);
    EXPECT_EQ(h.outputCount, 320);
    EXPECT_EQ(h.columnCount, 320);
    EXPECT_EQ(h.rowCount, 480);  // every source row, not just the clip's
    EXPECT_EQ(h.tapCount, 13);
    EXPECT_EQ(h.rowStride, 1920);
    EXPECT_EQ(v.sourceExtent, 480);
    EXPECT_EQ(v.outputCount, 240);
    // The vertical pass works on rows already resampled to 320 columns, not on the 640 of the
    // source.
    EXPECT_EQ(v.columnCount, 320);
    EXPECT_EQ(v.rowCount, 240);
    EXPECT_EQ(v.tapCount, 13);
    EXPECT_EQ(v.radius, 6.0);
}

TEST_F(FrameGeometry, UsesTheFramesInterpolatedMargins)
{
    KeyframeTable &t = gPluginState.keyframes;
    t.count = 2;
    // Records 1 and 2 are the two counted keyframes; 0 and 3 bracket them with frames just outside
    // their range.
    t.records[0].frame = -1;
    t.records[1] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The vertical margins come first, then the horizontal. Frame 50 is halfway from all zeros, so
    // they become 15 and 20.
    t.records[2] = {100, 30, 30, 40, 40, 0, 0, 0, 0};
    t.records[3].frame = 101;
    ComputeFrameGeometry(gPluginState, 50, &record_, &frame_);
    EXPECT_EQ(gPluginState.plans.horizontal.clipStart, 20.0);
    EXPECT_EQ(gPluginState.plans.horizontal.clipExtent, 600.0);
    EXPECT_EQ(gPluginState.plans.horizontal.scale, 320.0 / 600);
    // 3 / (320 / 600) = 5.625; twice that is 11.25, giving 12 taps.
    EXPECT_EQ(gPluginState.plans.horizontal.radius, 5.625);
    EXPECT_EQ(gPluginState.plans.horizontal.tapCount, 12);
    EXPECT_EQ(gPluginState.plans.vertical.clipStart, 15.0);
    EXPECT_EQ(gPluginState.plans.vertical.clipExtent, 450.0);
    EXPECT_EQ(gPluginState.plans.vertical.tapCount, 12);
    // Leaves no margins behind for tests that use the global state without this fixture.
    gPluginState.keyframes = {};
}

TEST_F(FrameGeometry, OutputIsHeldToTheHostsBuffers)
{
    // The frame stays 640 by 480 throughout, yet a height of 700 is accepted: the current frame
    // height is not the limit.
    struct Case {
        int32_t width, height, stride, wantWidth, wantHeight;
    };
    const Case cases[] = {
        {4000, 5000, 1920, 1920, 1080},  // "height" held to its track maximum
        {1000, 700, 800, 800, 700},      // "width" held to the row stride
        {0, -3, 1920, 0, 0},
        {INT32_MIN, INT32_MAX, 1920, 0, 1080},
    };
    for (const Case &c : cases) {
        values_[kTrackWidth] = c.width;
        values_[kTrackHeight] = c.height;
        frame_.rowStride = c.stride;
        ComputeFrameGeometry(gPluginState, 0, &record_, &frame_);
        EXPECT_EQ(gPluginState.plans.horizontal.columnCount, c.wantWidth) << c.width;
        // Both passes must agree on the width, or the vertical one would work on columns the
        // horizontal one did not produce.
        EXPECT_EQ(gPluginState.plans.vertical.columnCount, c.wantWidth) << c.width;
        EXPECT_EQ(gPluginState.plans.vertical.rowCount, c.wantHeight) << c.height;
    }
}

}  // namespace
