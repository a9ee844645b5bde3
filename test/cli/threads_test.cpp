// The tool's frame threads and the library's slices share the cores.
#include "cli/threads.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "test/support/scoped_variable.h"

namespace {

// DRAVEL_THREADS for one test, put back as it was after it.
class ThreadsVariable : public ::testing::Test {
protected:
    static void Set(const char *value) { test::SetVariable("DRAVEL_THREADS", value); }
    static std::string Get()
    {
        const char *v = std::getenv("DRAVEL_THREADS");
        return v != nullptr ? v : "(unset)";
    }

private:
    test::ScopedVariable kept_{"DRAVEL_THREADS", std::getenv("DRAVEL_THREADS")};
};

TEST_F(ThreadsVariable, FramesInFlightLeaveTheRestOfTheCoresToSlices)
{
    const int cores = cli::UsableCores();
    const struct {
        int frames;
        int slices;
    } cases[] = {{cores, 1}, {2 * cores, 1}, {2, cores / 2 > 1 ? cores / 2 : 1}};
    for (const auto &c : cases) {
        Set(nullptr);
        cli::ShareCoresWithSlices(c.frames);
        EXPECT_EQ(Get(), std::to_string(c.slices)) << c.frames << " frame threads on " << cores << " cores";
    }
    // One frame thread leaves the library's default.
    Set(nullptr);
    cli::ShareCoresWithSlices(1);
    EXPECT_EQ(Get(), "(unset)");
    // The user's own value, even one the library ignores, stays.
    for (const char *user : {"2", "abc"}) {
        Set(user);
        cli::ShareCoresWithSlices(2);
        EXPECT_EQ(Get(), user);
    }
}

}  // namespace
