// The progress line's text: frames, rate, and the share and time left when
// the number of frames is known.
#include "cli/progress.h"

#include <gtest/gtest.h>

namespace {

TEST(Progress, SaysWhatIsDoneAndWhatIsLeft)
{
    struct Case {
        int64_t done, total;
        double seconds;
        const char *text;
    };
    const Case cases[] = {
        {30, 120, 2.0134, "frame 30 of 120 (25%), 14.9 fps, 0:06 left"},
        {600, 1200, 60, "frame 600 of 1200 (50%), 10.0 fps, 1:00 left"},
        {1, 10000, 1, "frame 1 of 10000 (0%), 1.0 fps, 2:46:39 left"},
        {120, 120, 4, "frame 120 of 120 (100%), 30.0 fps, 0:00 left"},
        // More frames than the size promised, and no time yet.
        {130, 120, 10, "frame 130 of 120 (100%), 13.0 fps, 0:00 left"},
        {0, 100, 0, "frame 0 of 100 (0%), 0.0 fps, ? left"},
        {0, 0, 1, "frame 0 of 0 (100%), 0.0 fps, ? left"},
        // A pipe: no count.
        {30, -1, 2, "frame 30, 15.0 fps"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cli::ProgressText(c.done, c.total, c.seconds), c.text);
}

}  // namespace
