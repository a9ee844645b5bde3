// The library unloaded right after a frame, as a host may do without
// warning: no thread of the library's may be left running or waiting, or it
// would run code that is gone.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "host/stand_in_host.h"
#include "test/support/plugin_fixture.h"
#include "test/support/scoped_variable.h"

#if defined(_WIN32)
#include <windows.h>
#include <tlhelp32.h>
#else
#include <dirent.h>
#include <spawn.h>
#include <unistd.h>

#include "test/support/child_process.h"
#endif

namespace {

// The threads of this process, or -1 when they cannot be counted.
int32_t ThreadCount()
{
    int32_t n = 0;
#if defined(_WIN32)
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    THREADENTRY32 entry;
    entry.dwSize = sizeof entry;
    const DWORD self = GetCurrentProcessId();
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == self)
            ++n;
    CloseHandle(snapshot);
#else
    DIR *tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return -1;
    while (const dirent *e = readdir(tasks))
        if (e->d_name[0] != '.')
            ++n;
    closedir(tasks);
#endif
    return n;
}

#if defined(_WIN32)
// Whether a copy of the library the fixture loads is still mapped here: a
// thread that ended still holding its reference would keep it so.
bool CopyMapped()
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return true;
    MODULEENTRY32 entry;
    entry.dwSize = sizeof entry;
    bool found = false;
    for (BOOL more = Module32First(snapshot, &entry); more && !found; more = Module32Next(snapshot, &entry))
        found = std::strncmp(entry.szModule, "dravel-test-", 12) == 0;
    CloseHandle(snapshot);
    return found;
}
#else
bool CopyMapped() { return false; }
#endif

TEST(Unload, NoThreadOfTheLibraryOutlivesIt)
{
    const int32_t before = ThreadCount();
    ASSERT_GT(before, 0);
    {
        // Threads asked for, so that the frame is cut however dear a
        // thread's start is here (the default would not cut it under wine).
        // The copy loaded below reads it on its first frame.
        const test::ScopedVariable threads("DRAVEL_THREADS", "4");
        test::FreshPlugin plugin;
        ASSERT_TRUE(plugin.loaded()) << plugin.error();
        host::StandInHost &h = plugin.host();
        ASSERT_TRUE(h.AllocateBuffers(1920, 1080, 1920));
        // A frame with rows enough for every thread.
        h.SetTrack(13, 1280);
        h.SetTrack(14, 720);
        EXPECT_EQ(h.RunFrame(0, 1920, 1080).returned, 1);
        // The copy is unloaded here, at once.
    }
    // A joined thread may stay listed for a moment after it ended: counted
    // again until the deadline, which only a thread still alive reaches.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int32_t after = ThreadCount();
    while (after > before && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        after = ThreadCount();
    }
    EXPECT_LE(after, before) << "threads left running after the library was unloaded";
    bool mapped = CopyMapped();
    while (mapped && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        mapped = CopyMapped();
    }
    EXPECT_FALSE(mapped) << "the library stayed loaded after its threads had ended";
}

// Run alone, in a process of its own (below): a frame on the pool's
// threads, then the process ends with the library loaded and its threads
// waiting for work. The exit status says that the frame ran.
constexpr int kExitedAfterTheFrame = 3;

TEST(Unload, DISABLED_ExitWhileThePoolWaits)
{
    const test::ScopedVariable threads("DRAVEL_THREADS", "4");
    // The library itself, not a copy: the process ends with it loaded, and a
    // copy could not be removed.
    // Never freed, so that nothing unloads it on the way out.
    host::StandInHost &h = *new host::StandInHost;
    std::string error;
    ASSERT_TRUE(h.Load(test::PluginPath(), &error)) << error;
    ASSERT_TRUE(h.AllocateBuffers(1920, 1080, 1920));
    h.SetTrack(13, 1280);
    h.SetTrack(14, 720);
    ASSERT_EQ(h.RunFrame(0, 1920, 1080).returned, 1);
    std::exit(kExitedAfterTheFrame);
}

// The process's exit does not hang on the pool's threads: on Windows they
// are gone by the time the library hears of it; natively the library's
// unload-time function ends and joins them.
#if defined(_WIN32)
TEST(Unload, ProcessEndsWhileThePoolWaits)
{
    char exe[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, exe, MAX_PATH);
    ASSERT_TRUE(n > 0 && n < MAX_PATH);
    std::string command = std::string("\"") + exe +
                          "\" --gtest_filter=Unload.DISABLED_ExitWhileThePoolWaits --gtest_also_run_disabled_tests";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child = {};
    ASSERT_TRUE(CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child))
        << GetLastError();
    constexpr DWORD kDeadlineMs = 30000;
    const DWORD waited = WaitForSingleObject(child.hProcess, kDeadlineMs);
    if (waited != WAIT_OBJECT_0)
        TerminateProcess(child.hProcess, 1);
    DWORD status = 0;
    GetExitCodeProcess(child.hProcess, &status);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    ASSERT_EQ(waited, WAIT_OBJECT_0) << "the process did not end";
    EXPECT_EQ(status, static_cast<DWORD>(kExitedAfterTheFrame));
}
#else
TEST(Unload, ProcessEndsWhileThePoolWaits)
{
    // The program's own path, as a tool that runs the tests (valgrind) reports it.
    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    char filter[] = "--gtest_filter=Unload.DISABLED_ExitWhileThePoolWaits";
    char disabled[] = "--gtest_also_run_disabled_tests";
    char *argv[] = {self, filter, disabled, nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, self, nullptr, nullptr, argv, environ), 0);
    int status = 0;
    ASSERT_TRUE(test::WaitForChild(child, 30, &status)) << "the process did not end";
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), kExitedAfterTheFrame);
}
#endif

}  // namespace
