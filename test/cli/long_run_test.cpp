// The tool over long runs and interruptions: memory that does not grow with
// the number of frames, and no partial output after Ctrl-C.
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

constexpr int32_t kWidth = 64, kHeight = 48;

std::string FrameBytes(int index)
{
    std::string f = "FRAME\n";
    f.reserve(6 + kWidth * kHeight * 3 / 2);
    for (int i = 0; i < kWidth * kHeight * 3 / 2; ++i)
        f += static_cast<char>((i * 7 + index * 13) & 0xFF);
    return f;
}

// Each wait for the tool ends by this time: far beyond a run under
// valgrind on a busy machine, short of a hang that stops the suite.
constexpr auto kDeadline = std::chrono::minutes(5);

struct Child {
    pid_t pid = -1;
    int input = -1;  // write end of the tool's standard input
};

// Starts the tool reading Y4M from a pipe: `dravel process ... - OUT`,
// with `ignored` (when not 0) ignored, as nohup does for SIGHUP.
Child Start(const std::vector<std::string> &args, int ignored = 0)
{
    int fds[2];
    Child c;
    if (pipe(fds) != 0)
        return c;
    c.pid = fork();
    if (c.pid == 0) {
        // The tool starts as from an interactive shell, whatever this test
        // inherited (nohup ignores SIGHUP, a background job SIGINT) or set
        // itself (SIGPIPE): every signal the tests send is caught or fatal.
        for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT})
            signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (ignored != 0)
            signal(ignored, SIG_IGN);
        dup2(fds[0], 0);
        close(fds[0]);
        close(fds[1]);
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(DRAVEL_TOOL_PATH));
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(DRAVEL_TOOL_PATH, argv.data());
        _exit(127);
    }
    close(fds[0]);
    c.input = fds[1];
    return c;
}

// Waits for the tool to end, with its resource use when `usage` is given.
// At the deadline it is killed and the wait fails.
::testing::AssertionResult Wait(const Child &c, int *status, rusage *usage = nullptr)
{
    if (c.pid <= 0)
        return ::testing::AssertionFailure() << "the tool was not started";
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    rusage ignored = {};
    for (;;) {
        const pid_t done = wait4(c.pid, status, WNOHANG, usage != nullptr ? usage : &ignored);
        if (done == c.pid)
            return ::testing::AssertionSuccess();
        if (done < 0)
            return ::testing::AssertionFailure() << "waitpid: " << std::strerror(errno);
        if (std::chrono::steady_clock::now() > end) {
            kill(c.pid, SIGKILL);
            wait4(c.pid, status, 0, nullptr);
            return ::testing::AssertionFailure() << "the tool did not end within the deadline; killed";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Writes all of `s` to the tool's input; false when the tool stops reading
// (it ended, or took no bytes until the deadline).
bool WriteAll(int fd, const std::string &s)
{
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    size_t done = 0;
    if (fd < 0)
        return false;
    while (done < s.size()) {
        pollfd ready = {fd, POLLOUT, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) != 1)
            return false;
        const ssize_t n = write(fd, s.data() + done, s.size() - done);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

class LongRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/dravel-long-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // The clip moves on every frame, all the way to frame 19999.
        std::ofstream(dir_ / "move.keys") << "0 0 0 0 0\n19999 10.5 12 15.25 9\n";
        // A tool that ended leaves writes to its input failing, not fatal.
        oldPipe_ = signal(SIGPIPE, SIG_IGN);
    }
    void TearDown() override
    {
        signal(SIGPIPE, oldPipe_);
        fs::remove_all(dir_);
    }

    // Peak resident memory in KiB of one run over `frames` frames.
    long PeakMemory(int frames)
    {
        Child c = Start({"process", "-q", "--keys", (dir_ / "move.keys").string(), "--size", "40x32",
                         "-", (dir_ / "out.y4m").string()});
        EXPECT_GT(c.pid, 0);
        std::string header = "YUV4MPEG2 W" + std::to_string(kWidth) + " H" + std::to_string(kHeight) +
                             " F25:1 C420jpeg\n";
        bool ok = WriteAll(c.input, header);
        for (int i = 0; ok && i < frames; ++i)
            ok = WriteAll(c.input, FrameBytes(i));
        close(c.input);
        int status = 0;
        rusage usage = {};
        EXPECT_TRUE(Wait(c, &status, &usage));
        EXPECT_TRUE(ok);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(fs::file_size(dir_ / "out.y4m"),
                  static_cast<uintmax_t>(std::string("YUV4MPEG2 W40 H32 F25:1 C420jpeg\n").size() +
                                         static_cast<uintmax_t>(frames) * (6 + 40 * 32 * 3 / 2)));
        return usage.ru_maxrss;
    }

    fs::path dir_;
    void (*oldPipe_)(int) = SIG_DFL;
};

TEST_F(LongRun, MemoryDoesNotGrowWithFrames)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's own memory says nothing about the tool's";
#endif
    const long at1000 = PeakMemory(1000);
    const long at20000 = PeakMemory(20000);
    std::printf("peak resident memory: %ld KiB after 1000 frames, %ld KiB after 20000\n", at1000, at20000);
    EXPECT_LE(at20000, at1000 + at1000 / 20);
}

// Starts the tool on a pipe and waits until its temporary output exists.
Child StartWithPartialOutput(const fs::path &dir, const fs::path &keys, const fs::path &out, int ignored = 0)
{
    Child c = Start({"process", "-q", "--keys", keys.string(), "-", out.string()}, ignored);
    EXPECT_GT(c.pid, 0);
    EXPECT_TRUE(WriteAll(c.input, "YUV4MPEG2 W64 H48 F25:1\n" + FrameBytes(0) + FrameBytes(1)));
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    bool started = false;
    while (!started && std::chrono::steady_clock::now() < end) {
        for (const auto &e : fs::directory_iterator(dir))
            started = started || e.path().filename().string().find(".partial-") != std::string::npos;
        if (!started)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(started) << "no temporary output within the deadline";
    return c;
}

TEST_F(LongRun, SignalsLeaveNoPartialOutput)
{
    // Ctrl-C, kill, a closed terminal and a reader gone: cleaned up, then
    // the signal's own end, so a caller sees what stopped the tool.
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        SCOPED_TRACE(strsignal(sig));
        const fs::path dir = dir_ / std::to_string(sig), out = dir / "cut.y4m";
        fs::create_directory(dir);
        Child c = StartWithPartialOutput(dir, dir_ / "move.keys", out);
        ASSERT_GT(c.pid, 0);
        kill(c.pid, sig);
        int status = 0;
        ASSERT_TRUE(Wait(c, &status));
        close(c.input);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        for (const auto &e : fs::directory_iterator(dir))
            EXPECT_EQ(e.path().filename().string().find(".partial-"), std::string::npos) << e.path();
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(LongRun, AnIgnoredHangupStaysIgnored)
{
    // Under nohup the run goes on after the terminal closes.
    const fs::path out = dir_ / "kept.y4m";
    Child c = StartWithPartialOutput(dir_, dir_ / "move.keys", out, SIGHUP);
    ASSERT_GT(c.pid, 0);
    kill(c.pid, SIGHUP);
    EXPECT_TRUE(WriteAll(c.input, FrameBytes(2)));
    close(c.input);
    int status = 0;
    EXPECT_TRUE(Wait(c, &status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(fs::file_size(out), static_cast<uintmax_t>(std::string("YUV4MPEG2 W64 H48 F25:1 C420jpeg\n").size() +
                                                         3 * (6 + 64 * 48 * 3 / 2)));
}

}  // namespace
