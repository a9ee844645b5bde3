// The tool's frame threads and the library's slices share the cores.
#include "cli/threads.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace {

// DRAVEL_THREADS for one test, put back as it was after it.
class ThreadsVariable : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char *v = std::getenv("DRAVEL_THREADS");
        had_ = v != nullptr;
        if (had_)
            old_ = v;
    }
    void TearDown() override { Set(had_ ? old_.c_str() : nullptr); }
    static void Set(const char *value)
    {
#if defined(_WIN32)
        _putenv((std::string("DRAVEL_THREADS=") + (value != nullptr ? value : "")).c_str());
#else
        if (value != nullptr)
            setenv("DRAVEL_THREADS", value, 1);
        else
            unsetenv("DRAVEL_THREADS");
#endif
    }
    static std::string Get()
    {
        const char *v = std::getenv("DRAVEL_THREADS");
        return v != nullptr ? v : "(unset)";
    }

private:
    bool had_ = false;
    std::string old_;
};

TEST_F(ThreadsVariable, FramesInFlightLeaveTheRestOfTheCoresToSlices)
{
    const int cores = cli::UsableCores();
    const struct {
        int frames;
        int slices;
    } cases[] = {{1, cores}, {cores, 1}, {2 * cores, 1}, {2, cores / 2 > 1 ? cores / 2 : 1}};
    for (const auto &c : cases) {
        Set(nullptr);
        cli::ShareCoresWithSlices(c.frames);
        EXPECT_EQ(Get(), std::to_string(c.slices)) << c.frames << " frame threads on " << cores << " cores";
    }
    // The user's own value, even one the library ignores, stays.
    for (const char *user : {"2", "abc"}) {
        Set(user);
        cli::ShareCoresWithSlices(1);
        EXPECT_EQ(Get(), user);
    }
}

}  // namespace
