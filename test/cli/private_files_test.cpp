// The tool's own files against another user, signals and short memory: the
// copies of the library and the output's temporary file are nobody else's
// to touch, and however a run ends, nothing of them is left.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cli/threads.h"

namespace {

namespace fs = std::filesystem;

bool UnderValgrind()
{
    const char *preload = std::getenv("LD_PRELOAD");
    return preload != nullptr && std::strstr(preload, "vgpreload") != nullptr;
}

std::string ReadFile(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const fs::path &p, const std::string &bytes)
{
    std::ofstream(p, std::ios::binary) << bytes;
}

// An 8-bit 4:2:0 clip of `frames` frames whose samples vary.
std::string Clip(int width, int height, int frames)
{
    std::string y4m = "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) + " F25:1 C420jpeg\n";
    const size_t bytes = size_t(width) * height * 3 / 2;
    for (int f = 0; f < frames; ++f) {
        y4m += "FRAME\n";
        for (size_t i = 0; i < bytes; ++i)
            y4m += static_cast<char>((i * 7 + i / width * 3 + f * 11) & 0xFF);
    }
    return y4m;
}

// The environment the tool gets: this process's, with `extra` set or, for
// "NAME=" alone, removed.
std::vector<std::string> Environment(const std::vector<std::string> &extra)
{
    std::vector<std::string> env;
    for (char **e = environ; *e != nullptr; ++e) {
        const std::string var = *e;
        bool replaced = false;
        for (const std::string &x : extra)
            replaced = replaced || var.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0;
        if (!replaced)
            env.push_back(var);
    }
    for (const std::string &x : extra)
        if (x.back() != '=')
            env.push_back(x);
    return env;
}

// A run of the tool in `dir`, started at once or, with `gate`, once a byte
// comes down the pipe (so that its process id is known before it runs).
struct Child {
    pid_t pid = -1;
    int gate = -1;  // write end, with a gated start

    // The tool's arguments after its name; standard error to dir/err.
    void Start(const fs::path &dir, const std::vector<std::string> &args, const std::vector<std::string> &extra,
               rlim_t addressSpace = RLIM_INFINITY, bool gated = false, const std::string &input = "")
    {
        std::vector<std::string> argv = {DRAVEL_TOOL_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        const std::vector<std::string> env = Environment(extra);
        std::vector<char *> a, e;
        for (const std::string &s : argv)
            a.push_back(const_cast<char *>(s.c_str()));
        a.push_back(nullptr);
        for (const std::string &s : env)
            e.push_back(const_cast<char *>(s.c_str()));
        e.push_back(nullptr);
        const std::string err = (dir / "err").string();
        const std::string in = input.empty() ? "/dev/null" : (dir / input).string();
        int fds[2] = {-1, -1};
        if (gated) {
            ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        }
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Only what is safe after fork in a threaded program.
            if (gated) {
                char c;
                close(fds[1]);
                if (read(fds[0], &c, 1) != 1)
                    _exit(120);
            }
            const int inFd = open(in.c_str(), O_RDONLY);
            const int out = open("/dev/null", O_WRONLY);
            const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (inFd < 0 || out < 0 || errFd < 0 || chdir(dir.c_str()) != 0)
                _exit(121);
            dup2(inFd, 0);
            dup2(out, 1);
            dup2(errFd, 2);
            const struct rlimit limit = {addressSpace, addressSpace};
            if (addressSpace != RLIM_INFINITY && setrlimit(RLIMIT_AS, &limit) != 0)
                _exit(122);
            execve(a[0], a.data(), e.data());
            _exit(123);
        }
        if (gated) {
            close(fds[0]);
            gate = fds[1];
        }
    }
    void Go()
    {
        ASSERT_EQ(write(gate, "g", 1), 1);
        close(gate);
        gate = -1;
    }
    // The wait status, or -1 after killing it when it outlives the deadline.
    int Wait(int seconds = 120)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            int status = 0;
            const pid_t r = waitpid(pid, &status, WNOHANG);
            if (r == pid)
                return status;
            if (r < 0 || std::chrono::steady_clock::now() > end) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                ADD_FAILURE() << "the tool did not end within " << seconds << " s";
                return -1;
            }
            poll(nullptr, 0, 5);
        }
    }
};

class PrivateFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/dravel-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        ASSERT_TRUE(fs::create_directory(dir_ / "tmp"));
        WriteFile(dir_ / "pan.keys", "0 0 0 0 0\n9 10.5 3.25 20 7.75\n");
        WriteFile(dir_ / "in.y4m", Clip(96, 64, 12));
        ASSERT_EQ(Run({"process", "-q", "--threads", "1", "--keys", "pan.keys", "in.y4m", "one.y4m"}, {}), 0)
            << ReadFile(dir_ / "err");
        reference_ = ReadFile(dir_ / "one.y4m");
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // The wait status of a whole run.
    int Run(const std::vector<std::string> &args, const std::vector<std::string> &extra,
            rlim_t addressSpace = RLIM_INFINITY, const std::string &input = "")
    {
        Child c;
        c.Start(dir_, args, extra, addressSpace, false, input);
        return c.Wait();
    }
    std::string Err() const { return ReadFile(dir_ / "err"); }

    // The environment that stands for a system without files in memory.
    static std::vector<std::string> WithoutMemfd(std::vector<std::string> extra)
    {
        const char *asan = std::getenv("ASAN_OPTIONS");
        extra.push_back(std::string("LD_PRELOAD=") + DRAVEL_NO_MEMFD);
        // A preloaded library comes before the sanitizer's runtime.
        extra.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") + ":verify_asan_link_order=0");
        return extra;
    }

    // Names in `folder` other than `expected`.
    static std::vector<std::string> Others(const fs::path &folder, const std::set<std::string> &expected)
    {
        std::vector<std::string> found;
        for (const auto &e : fs::directory_iterator(folder))
            if (!expected.count(e.path().filename().string()))
                found.push_back(e.path().filename().string());
        return found;
    }

    // What a run left in the test's TMPDIR, which is emptied for the next.
    // Valgrind's own stand-ins for /proc/self/cmdline and auxv, removed once
    // read, are left by a signal that ends it first: they are not the tool's.
    std::vector<std::string> LeftInTemporaryFolder()
    {
        std::vector<std::string> left;
        for (const std::string &name : Others(dir_ / "tmp", {}))
            if (!(UnderValgrind() && name.rfind("valgrind_proc_", 0) == 0))
                left.push_back(name);
        fs::remove_all(dir_ / "tmp");
        fs::create_directory(dir_ / "tmp");
        return left;
    }

    fs::path dir_;
    std::string reference_;
};

const std::set<std::string> kInputs = {"tmp", "pan.keys", "in.y4m", "one.y4m", "err", "out.y4m"};

// Without files in memory the copies go to a folder of the tool's own in
// TMPDIR: where there is none, a count asked for fails and says why; the
// default goes on with the one instance it has and says so.
TEST_F(PrivateFiles, WithoutMemfdOrFolderOnlyACountAskedForFails)
{
    if (UnderValgrind())
        GTEST_SKIP() << "under valgrind, which needs TMPDIR and its own preloaded library";
    const auto env = WithoutMemfd({"TMPDIR=/nonexistent/dir"});
    EXPECT_EQ(Run({"process", "-q", "--keys", "pan.keys", "--threads", "2", "in.y4m", "out.y4m"}, env), 1 << 8);
    EXPECT_EQ(Err().rfind("dravel: frame thread 2 of 2: cannot load a private copy of ", 0), 0u) << Err();
    EXPECT_NE(Err().find("cannot make a folder /nonexistent/dir/dravel-tool-"), std::string::npos) << Err();
    EXPECT_FALSE(fs::exists(dir_ / "out.y4m"));
    ASSERT_EQ(Run({"process", "-q", "--keys", "pan.keys", "in.y4m", "out.y4m"}, env), 0) << Err();
    EXPECT_TRUE(ReadFile(dir_ / "out.y4m") == reference_);
    if (cli::UsableCores() > 1) {
        EXPECT_NE(Err().find("; going on with 1\n"), std::string::npos) << Err();
    }
    // With a folder, every count works, and the folder is gone after.
    for (const char *threads : {"1", "3"}) {
        ASSERT_EQ(Run({"process", "-q", "--keys", "pan.keys", "--threads", threads, "in.y4m", "out.y4m"},
                      WithoutMemfd({"TMPDIR=" + (dir_ / "tmp").string()})),
                  0)
            << Err();
        EXPECT_TRUE(ReadFile(dir_ / "out.y4m") == reference_) << threads;
        EXPECT_TRUE(fs::is_empty(dir_ / "tmp")) << threads;
    }
}

// An output name as long as the folder allows still gets its temporary file
// beside it.
TEST_F(PrivateFiles, LongestOutputNameWorks)
{
    const long nameMax = pathconf(dir_.c_str(), _PC_NAME_MAX);
    ASSERT_GT(nameMax, 20);
    const std::string name = std::string(static_cast<size_t>(nameMax) - 4, 'n') + ".y4m";
    WriteFile(dir_ / name, "old");
    ASSERT_EQ(Run({"process", "-q", "--keys", "pan.keys", "in.y4m", name}, {}), 0) << Err();
    EXPECT_TRUE(ReadFile(dir_ / name) == reference_);
    EXPECT_TRUE(Others(dir_, {"tmp", "pan.keys", "in.y4m", "one.y4m", "err", name}).empty());
}

// Signals at any moment of a start-up with many threads: no copy of the
// library and no temporary output is left, the old output stays. The moments
// are spread over a run's length; every one must hold.
TEST_F(PrivateFiles, SignalsDuringStartUpLeaveNothing)
{
    WriteFile(dir_ / "in.y4m", Clip(96, 64, 70));
    const std::vector<std::string> args = {"process", "-q", "--keys", "pan.keys", "--threads", "64",
                                           "in.y4m", "out.y4m"};
    const std::string tmp = "TMPDIR=" + (dir_ / "tmp").string();
    ASSERT_EQ(Run(args, {tmp}), 0) << Err();
    const std::string full = ReadFile(dir_ / "out.y4m");
    std::mt19937 random(std::random_device{}());
    const unsigned seed = static_cast<unsigned>(random());
    SCOPED_TRACE("seed " + std::to_string(seed));
    random.seed(seed);
    struct Mode {
        const char *name;
        std::vector<std::string> env;
    };
    std::vector<Mode> modes = {{"copies in memory", {tmp}}};
    if (UnderValgrind())
        std::printf("under valgrind the copies in a folder are not tried (valgrind has its own preload)\n");
    else
        modes.push_back({"copies in a folder", WithoutMemfd({tmp})});
    const int runs = UnderValgrind() ? 2 : 6;
    for (const Mode &mode : modes) {
        // The length of a run, to spread the moments over.
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(Run(args, mode.env), 0) << Err();
        const auto length = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - start);
        for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
            for (int run = 0; run < runs; ++run) {
                SCOPED_TRACE(std::string(mode.name) + ", signal " + std::to_string(sig) + ", run " +
                             std::to_string(run));
                WriteFile(dir_ / "out.y4m", "old");
                Child c;
                c.Start(dir_, args, mode.env);
                std::this_thread::sleep_for(std::chrono::microseconds(random() % (length.count() + 1)));
                kill(c.pid, sig);
                const int status = c.Wait();
                if (WIFEXITED(status)) {
                    EXPECT_EQ(WEXITSTATUS(status), 0) << Err();
                    EXPECT_TRUE(ReadFile(dir_ / "out.y4m") == full);
                } else {
                    // The old output, or after the moment of replacing it, the new one.
                    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
                    const std::string out = ReadFile(dir_ / "out.y4m");
                    EXPECT_TRUE(out == "old" || out == full) << out.size() << " bytes";
                }
                const auto left = LeftInTemporaryFolder();
                EXPECT_TRUE(left.empty()) << left[0];
                const auto others = Others(dir_, kInputs);
                EXPECT_TRUE(others.empty()) << others[0];
                for (const std::string &other : others)
                    fs::remove(dir_ / other);
            }
        }
    }
    // In memory, even SIGKILL leaves nothing but the output's temporary
    // file (which no handler can remove); the copies are no files at all.
    for (int run = 0; run < runs; ++run) {
        Child c;
        c.Start(dir_, args, {tmp});
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        kill(c.pid, SIGKILL);
        c.Wait();
        const auto left = LeftInTemporaryFolder();
        EXPECT_TRUE(left.empty()) << left[0];
        for (const std::string &other : Others(dir_, kInputs)) {
            EXPECT_NE(other.find(".partial-"), std::string::npos) << other;
            fs::remove(dir_ / other);
        }
    }
}

// Another local user plants a link to a file of ours and a file of theirs at
// every name the tool's earlier versions used for the library's copies and
// the output's temporary file, in a sticky folder that is TMPDIR and holds
// the output, and while the run lasts renames a library of theirs over
// whatever appears there. Nothing of ours is harmed, nothing of theirs runs,
// the run succeeds and leaves nothing but its output.
TEST_F(PrivateFiles, AnotherUserInTheTemporaryFolderHarmsNothing)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "not root: cannot run the other user (setpriv --reuid=nobody)";
    if (UnderValgrind())
        GTEST_SKIP() << "under valgrind, which keeps files of its own in TMPDIR";
    if (std::system("command -v setpriv >/dev/null") != 0)
        GTEST_SKIP() << "no setpriv to run the other user";
    // The test's folder: theirs to pass through, the shared one sticky.
    const fs::path shared = dir_ / "shared";
    ASSERT_TRUE(fs::create_directory(shared));
    ASSERT_EQ(chmod(dir_.c_str(), 0711), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    WriteFile(dir_ / "secret", "ours alone");
    ASSERT_EQ(chmod((dir_ / "secret").c_str(), 0600), 0);
    fs::copy_file(DRAVEL_PLANTED_LIBRARY, dir_ / "theirs.so");
    ASSERT_EQ(chmod((dir_ / "theirs.so").c_str(), 0644), 0);
    const std::string mark = (dir_ / "mark").string();
    const std::string asNobody = "setpriv --reuid=nobody --regid=nogroup --clear-groups sh -c ";

    struct Mode {
        const char *name;
        std::vector<std::string> env;
    };
    const std::vector<std::string> env = {"TMPDIR=" + shared.string(), "DRAVEL_PLANTED_MARK=" + mark};
    for (const Mode &mode : {Mode{"copies in memory", env}, Mode{"copies in a folder", WithoutMemfd(env)}}) {
        SCOPED_TRACE(mode.name);
        Child c;
        c.Start(dir_, {"process", "-q", "--keys", "pan.keys", "--threads", "8", "in.y4m", "shared/out.y4m"},
                mode.env, RLIM_INFINITY, true);
        const std::string pid = std::to_string(c.pid);
        // Links to our secret at every other name, their own files at the rest.
        const std::string plant =
            "cd \"" + shared.string() + "\" && i=0; while [ $i -lt 100 ]; do "
            "for name in dravel-tool-" + pid + "-$i.so dravel-test-" + pid + "-$i.so out.y4m.partial-" + pid + "-$i; do "
            "if [ $((i % 2)) = 0 ]; then ln -s ../secret $name; else : > $name; fi; done; i=$((i + 1)); done";
        ASSERT_EQ(std::system((asNobody + "'" + plant + "'").c_str()), 0);
        // Their library over anything new in the folder, until told to stop
        // (and at most for a minute).
        const std::string race =
            "cd \"" + shared.string() + "\" && end=$(($(date +%s) + 60)); "
            "while [ ! -e ../stop ] && [ $(date +%s) -lt $end ]; do for f in *; do "
            "cp ../theirs.so .t 2>/dev/null && mv -f .t \"$f\" 2>/dev/null; done; done; rm -f .t";
        fs::remove(dir_ / "stop");
        std::FILE *racer = popen((asNobody + "'" + race + "'").c_str(), "r");
        ASSERT_NE(racer, nullptr);
        c.Go();
        const int status = c.Wait();
        WriteFile(dir_ / "stop", "");
        pclose(racer);
        EXPECT_EQ(status, 0) << Err();
        EXPECT_TRUE(ReadFile(shared / "out.y4m") == reference_);
        EXPECT_TRUE(ReadFile(dir_ / "secret") == "ours alone") << "our file was overwritten";
        EXPECT_FALSE(fs::exists(mark)) << "their library ran as the tool's user";
        // Ours in the folder: the output alone.
        for (const auto &e : fs::directory_iterator(shared)) {
            struct stat st;
            ASSERT_EQ(lstat(e.path().c_str(), &st), 0);
            if (st.st_uid == 0) {
                EXPECT_EQ(e.path().filename(), "out.y4m");
            }
        }
        fs::remove(shared / "out.y4m");
        EXPECT_EQ(std::system((asNobody + "'rm -rf " + shared.string() + "/* " + shared.string() + "/.t'").c_str()), 0);
    }
}

// Memory that runs short, at limits from too little to start up to enough:
// each run either succeeds with the right output or ends with exit status 1
// and one line of message, the old output kept and nothing left behind.
// Where the frames' memory is what runs short, the message names the amount;
// a default count goes on with fewer threads and says so.
TEST_F(PrivateFiles, ShortMemoryEndsCleanly)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit would leave";
#endif
    if (UnderValgrind())
        GTEST_SKIP() << "under valgrind, whose own memory a limit would measure";
    // A small input scaled up: the host's buffers and the result dominate.
    WriteFile(dir_ / "in.y4m", Clip(320, 180, 6));
    const std::vector<std::string> base = {"process", "-q", "--keys", "pan.keys", "--size", "3840x2160"};
    auto args = [&](const char *threads, bool piped) {
        std::vector<std::string> a = base;
        if (threads != nullptr) {
            a.push_back("--threads");
            a.push_back(threads);
        }
        a.push_back(piped ? "-" : "in.y4m");
        a.push_back("out.y4m");
        return a;
    };
    ASSERT_EQ(Run(args("1", false), {}), 0) << Err();
    const std::string full = ReadFile(dir_ / "out.y4m");
    const bool severalCores = cli::UsableCores() > 1;
    if (!severalCores)
        std::printf("one core: the default is one thread, so no run can go on with fewer\n");
    struct Case {
        const char *threads;
        bool piped;  // read in turn, with frames read ahead
        bool namedAmount = false, fewer = false, succeeded = false;
    };
    Case cases[] = {{"1", false}, {"4", false}, {nullptr, false}, {"4", true}};
    for (Case &k : cases) {
        // From 40 MB up by an eighth each time until a run succeeds.
        for (rlim_t limit = 40 << 20; !k.succeeded && limit < (rlim_t(6) << 30); limit += limit / 8) {
            SCOPED_TRACE(std::string("--threads ") + (k.threads ? k.threads : "default") + (k.piped ? ", piped" : "") +
                         ", " + std::to_string(limit >> 20) + " MB");
            WriteFile(dir_ / "out.y4m", "old");
            const int status = Run(args(k.threads, k.piped), {}, limit, k.piped ? "in.y4m" : "");
            const std::string err = Err();
            ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << ": " << err;
            if (WEXITSTATUS(status) == 0) {
                k.succeeded = true;
                EXPECT_TRUE(ReadFile(dir_ / "out.y4m") == full);
                k.fewer = k.fewer || err.find("; going on with ") != std::string::npos;
            } else {
                EXPECT_EQ(WEXITSTATUS(status), 1) << err;
                EXPECT_EQ(ReadFile(dir_ / "out.y4m"), "old");
                // One line of message, after any that say the default goes on with fewer threads.
                std::istringstream lines(err);
                std::vector<std::string> said;
                for (std::string line; std::getline(lines, line);)
                    said.push_back(line);
                ASSERT_FALSE(said.empty());
                EXPECT_EQ(said.back().rfind("dravel: ", 0), 0u) << err;
                for (size_t i = 0; i < said.size(); ++i)
                    EXPECT_EQ(said[i].find("; going on with ") == std::string::npos, i + 1 == said.size()) << err;
                k.namedAmount = k.namedAmount || err.find(" MB ") != std::string::npos;
            }
            const auto others = Others(dir_, kInputs);
            EXPECT_TRUE(others.empty()) << others[0];
        }
        EXPECT_TRUE(k.succeeded);
        EXPECT_TRUE(k.namedAmount) << "no run failed for the frames' memory";
        if (k.threads == nullptr && severalCores) {
            EXPECT_TRUE(k.fewer) << "the default never went on with fewer threads";
        }
    }
}

}  // namespace
