#include "resample/slice_pool.h"

#if defined(_WIN32)

#include <windows.h>

#include "resample/pool_runs.h"
#include "resample/slices.h"

namespace {

// The pool's threads at the most, for all callers together.
constexpr int32_t kMaxPoolThreads = 63;

// All of the pool's state, under gLock. Constant-initialised: nothing runs
// at load, and nothing is left to do at unload or at process exit (the
// threads are gone by then, and no destructor waits for them).
constinit SRWLOCK gLock = SRWLOCK_INIT;
constinit CONDITION_VARIABLE gWork = CONDITION_VARIABLE_INIT;  ///< a run was offered
constinit CONDITION_VARIABLE gLeft = CONDITION_VARIABLE_INIT;  ///< a helper left its run
constinit PoolRuns gPool = {};  ///< its free threads: alive or about to be started, in no run
constinit int32_t gLive = 0;     ///< threads alive or about to be started
constinit int32_t gToStart = 0;  ///< of those, the ones still to start

class Locked {
public:
    Locked() { AcquireSRWLockExclusive(&gLock); }
    ~Locked() { ReleaseSRWLockExclusive(&gLock); }
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;
};

DWORD WINAPI PoolThread(void *module);

// Up to `most` of the threads still to start. Each gets a reference to this
// module, taken here while the caller keeps the module loaded (a frame call
// or a pool thread with its own), and given up only as the thread leaves.
void StartSome(int32_t most)
{
    for (int32_t i = 0; i < most; ++i) {
        {
            Locked l;
            if (gToStart == 0)
                return;
            --gToStart;
        }
        HMODULE self = nullptr;
        HANDLE thread = nullptr;
        if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&PoolThread),
                               &self))
            thread = CreateThread(nullptr, 0, PoolThread, self, 0, nullptr);
        if (thread != nullptr) {
            CloseHandle(thread);
            Locked l;
            ++gPool.started;
        } else {
            if (self != nullptr)
                FreeLibrary(self);
            Locked l;
            --gLive;
            --gPool.free;
        }
    }
}

// Every new thread starts up to two of those still to start before it
// looks for work: the starts spread as a tree, and the caller, who starts
// one, is held up by one start only (wine's take about a millisecond).
constexpr int32_t kStartsPerThread = 2;

DWORD WINAPI PoolThread(void *module)
{
    StartSome(kStartsPerThread);
    AcquireSRWLockExclusive(&gLock);
    ULONGLONG deadline = GetTickCount64() + kPoolIdleMs;
    for (;;) {
        if (PoolRun *run = gPool.Take()) {
            ReleaseSRWLockExclusive(&gLock);
            run->task(run->context);
            AcquireSRWLockExclusive(&gLock);
            if (gPool.Leave(*run))
                WakeAllConditionVariable(&gLeft);
            deadline = GetTickCount64() + kPoolIdleMs;
            continue;
        }
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) {
            if (!gPool.held)
                break;
            deadline = now + kPoolIdleMs;
        }
        SleepConditionVariableSRW(&gWork, &gLock, static_cast<DWORD>(deadline - now), 0);
    }
    --gLive;
    --gPool.free;
    ++gPool.ended;
    ReleaseSRWLockExclusive(&gLock);
    // The module's code stays mapped until this call no longer needs it.
    FreeLibraryAndExitThread(static_cast<HMODULE>(module), 0);
    return 0;
}

}  // namespace

void RunOnPool(void (*task)(void *), void *context, int32_t helpers)
{
    PoolRun run = {task, context, helpers, 0, nullptr};
    if (helpers > 0) {
        int32_t start = 0;
        {
            Locked l;
            gPool.Offer(run);
            start = helpers - gPool.free;
            if (start > kMaxPoolThreads - gLive)
                start = kMaxPoolThreads - gLive;
            if (start > 0) {
                gLive += start;
                gPool.free += start;
                gToStart += start;
            } else {
                start = 0;
            }
        }
        for (int32_t i = start; i < helpers; ++i)
            WakeConditionVariable(&gWork);
        StartSome(1);
    }
    task(context);
    if (helpers > 0) {
        Locked l;
        gPool.Withdraw(run);
        // Helpers that took part are running the task: theirs is short,
        // often a few instructions from its end. Asleep, the caller would
        // take a wake-up to hear of it.
        int32_t spins = 0;
        for (int32_t turn = 0; turn < kLeaveTurns && run.active > 0; ++turn) {
            ReleaseSRWLockExclusive(&gLock);
            PauseWhileWaiting(&spins);
            AcquireSRWLockExclusive(&gLock);
        }
        while (run.active > 0)
            SleepConditionVariableSRW(&gLeft, &gLock, INFINITE, 0);
    }
}

#if defined(DRAVEL_TEST_HOOKS)
PoolCounts CountPool()
{
    Locked l;
    return PoolCounts{gPool.started, gPool.ended};
}

void HoldPool(bool hold)
{
    Locked l;
    gPool.held = hold;
}
#endif

#endif
