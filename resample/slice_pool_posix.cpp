// The slice threads' pool natively: threads kept between calls, each
// ending by itself after a short idle time. There is no
// FreeLibraryAndExitThread here, so the library's unload-time function
// stops and joins every thread before a host's dlclose unmaps the code they
// run (and, the same way, at process exit).
#include "resample/slice_pool.h"

#if !defined(_WIN32)

#include <pthread.h>
#include <signal.h>
#include <time.h>

#include "resample/pool_runs.h"
#include "resample/slices.h"

namespace {

// The pool's threads at the most, for all callers together.
constexpr int32_t kMaxPoolThreads = 63;

enum class Slot : uint8_t { kEmpty, kLive, kEnded };

// All of the pool's state, under gLock. Constant-initialised: nothing runs
// at load.
constinit pthread_mutex_t gLock = PTHREAD_MUTEX_INITIALIZER;
constinit pthread_cond_t gWork = PTHREAD_COND_INITIALIZER;  ///< a run was offered, or the pool stops
constinit pthread_cond_t gLeft = PTHREAD_COND_INITIALIZER;  ///< a helper left its run
constinit PoolRuns gPool = {};
constinit pthread_t gThreads[kMaxPoolThreads] = {};
constinit Slot gSlots[kMaxPoolThreads] = {};  ///< an ended thread is joined before its slot is used again
constinit bool gStopping = false;
constinit pthread_once_t gForkOnce = PTHREAD_ONCE_INIT;

class Locked {
public:
    Locked() { pthread_mutex_lock(&gLock); }
    ~Locked() { pthread_mutex_unlock(&gLock); }
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;
};

timespec IdleDeadline()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    t.tv_sec += kPoolIdleMs / 1000;
    t.tv_nsec += static_cast<long>(kPoolIdleMs % 1000) * 1000000L;
    if (t.tv_nsec >= 1000000000L) {
        t.tv_nsec -= 1000000000L;
        ++t.tv_sec;
    }
    return t;
}

void *PoolThread(void *slot)
{
    const int32_t self = static_cast<int32_t>(reinterpret_cast<intptr_t>(slot));
    pthread_mutex_lock(&gLock);
    timespec deadline = IdleDeadline();
    while (!gStopping) {
        if (PoolRun *run = gPool.Take()) {
            pthread_mutex_unlock(&gLock);
            run->task(run->context);
            pthread_mutex_lock(&gLock);
            if (gPool.Leave(*run))
                pthread_cond_broadcast(&gLeft);
            deadline = IdleDeadline();
            continue;
        }
        if (pthread_cond_clockwait(&gWork, &gLock, CLOCK_MONOTONIC, &deadline) != 0 && gPool.offered == nullptr) {
            if (!gPool.held)
                break;
            deadline = IdleDeadline();
        }
    }
    --gPool.free;
    ++gPool.ended;
    gSlots[self] = Slot::kEnded;
    pthread_mutex_unlock(&gLock);
    return nullptr;
}

// Joins every thread that has ended; under gLock. An ended thread holds
// no lock and waits for nothing, so the join is short.
void JoinEnded()
{
    for (int32_t i = 0; i < kMaxPoolThreads; ++i)
        if (gSlots[i] == Slot::kEnded) {
            pthread_join(gThreads[i], nullptr);
            gSlots[i] = Slot::kEmpty;
        }
}

// A child of fork has none of the pool's threads: it starts with an empty
// pool (and a lock no thread of its holds).
void ForkPrepare() { pthread_mutex_lock(&gLock); }
void ForkParent() { pthread_mutex_unlock(&gLock); }
void ForkChild()
{
    gPool.offered = nullptr;
    gPool.free = 0;
    for (Slot &s : gSlots)
        s = Slot::kEmpty;
    pthread_mutex_unlock(&gLock);
}
void WatchForks() { pthread_atfork(ForkPrepare, ForkParent, ForkChild); }

// Up to `count` more threads; under gLock. Ours take no signal: a host's
// handlers keep running on the host's own threads.
void StartThreads(int32_t count)
{
    pthread_once(&gForkOnce, WatchForks);
    JoinEnded();
    for (int32_t i = 0; i < kMaxPoolThreads && count > 0; ++i) {
        if (gSlots[i] != Slot::kEmpty)
            continue;
        sigset_t all, old;
        sigfillset(&all);
        const bool masked = pthread_sigmask(SIG_SETMASK, &all, &old) == 0;
        const bool ok = pthread_create(&gThreads[i], nullptr, PoolThread, reinterpret_cast<void *>(intptr_t{i})) == 0;
        if (masked)
            pthread_sigmask(SIG_SETMASK, &old, nullptr);
        if (!ok)
            return;  // fewer helpers: the caller takes what they would have
        gSlots[i] = Slot::kLive;
        ++gPool.free;
        ++gPool.started;
        --count;
    }
}

// At dlclose, or at exit: every thread told to end and joined, so none is
// left in code about to be unmapped. One in a run ends once its task
// returns, which a frame's own threads need for nothing else.
__attribute__((destructor)) void StopPool()
{
    Locked l;
    gStopping = true;
    pthread_cond_broadcast(&gWork);
    for (int32_t i = 0; i < kMaxPoolThreads; ++i)
        if (gSlots[i] != Slot::kEmpty) {
            pthread_mutex_unlock(&gLock);
            pthread_join(gThreads[i], nullptr);
            pthread_mutex_lock(&gLock);
            gSlots[i] = Slot::kEmpty;
        }
}

}  // namespace

void RunOnPool(void (*task)(void *), void *context, int32_t helpers)
{
    PoolRun run = {task, context, helpers, 0, nullptr};
    int32_t wake = 0;
    if (helpers > 0) {
        Locked l;
        if (!gStopping) {
            gPool.Offer(run);
            // As many waiting threads woken as the run has seats for; new
            // ones find the run before they first wait.
            const int32_t waiting = gPool.free;
            if (helpers > waiting)
                StartThreads(helpers - waiting);
            wake = helpers < waiting ? helpers : waiting;
        }
    }
    // Woken with the lock free, so that each starts at once rather than
    // waiting for it while the next is woken (here some 20 us each).
    for (int32_t i = 0; i < wake; ++i)
        pthread_cond_signal(&gWork);
    task(context);
    if (helpers > 0) {
        Locked l;
        gPool.Withdraw(run);
        // Helpers that took part are running the task: theirs is short,
        // often a few instructions from its end. Asleep, the caller would
        // take a wake-up to hear of it.
        int32_t spins = 0;
        for (int32_t turn = 0; turn < kLeaveTurns && run.active > 0; ++turn) {
            pthread_mutex_unlock(&gLock);
            PauseWhileWaiting(&spins);
            pthread_mutex_lock(&gLock);
        }
        while (run.active > 0)
            pthread_cond_wait(&gLeft, &gLock);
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
