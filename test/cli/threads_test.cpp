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
    // One frame thread leaves a core to the writer, and on two cores or
    // one the library's default.
    const std::string one = cores > 2 ? std::to_string(cores - 1) : "(unset)";
    const struct {
        int frames;
        std::string slices;
    } cases[] = {{cores, cores > 1 ? "1" : one},
                 {2 * cores, "1"},
                 {2, std::to_string(cores / 2 > 1 ? cores / 2 : 1)},
                 {1, one}};
    for (const auto &c : cases) {
        Set(nullptr);
        cli::ShareCoresWithSlices(c.frames);
        EXPECT_EQ(Get(), c.slices) << c.frames << " frame threads on " << cores << " cores";
    }
    // The user's own value, even one the library ignores, stays.
    for (const char *user : {"2", "abc"}) {
        Set(user);
        cli::ShareCoresWithSlices(2);
        EXPECT_EQ(Get(), user);
    }
}

}  // namespace
