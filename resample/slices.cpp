#include "resample/slices.h"

#include <atomic>
#include <ctime>

#include "resample/slice_pool.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace {

// Where threads that ran out of a phase's slices wait for its last ones.
class Gate {
public:
    Gate()
    {
#if defined(_WIN32)
        InitializeSRWLock(&lock_);
        InitializeConditionVariable(&opened_);
#else
        pthread_mutex_init(&lock_, nullptr);
        pthread_cond_init(&opened_, nullptr);
#endif
    }
    ~Gate()
    {
#if !defined(_WIN32)
        pthread_cond_destroy(&opened_);
        pthread_mutex_destroy(&lock_);
#endif
    }
    Gate(const Gate &) = delete;
    Gate &operator=(const Gate &) = delete;

    /// Phases 0..phase are done.
    void Open(int32_t phase)
    {
        Lock();
        open_ = phase + 1;
        Unlock();
#if defined(_WIN32)
        WakeAllConditionVariable(&opened_);
#else
        pthread_cond_broadcast(&opened_);
#endif
    }
    void WaitFor(int32_t phase)
    {
        Lock();
        while (open_ <= phase) {
#if defined(_WIN32)
            SleepConditionVariableSRW(&opened_, &lock_, INFINITE, 0);
#else
            pthread_cond_wait(&opened_, &lock_);
#endif
        }
        Unlock();
    }

private:
#if defined(_WIN32)
    void Lock() { AcquireSRWLockExclusive(&lock_); }
    void Unlock() { ReleaseSRWLockExclusive(&lock_); }
    SRWLOCK lock_;
    CONDITION_VARIABLE opened_;
#else
    void Lock() { pthread_mutex_lock(&lock_); }
    void Unlock() { pthread_mutex_unlock(&lock_); }
    pthread_mutex_t lock_;
    pthread_cond_t opened_;
#endif
    int32_t open_ = 0;
};

struct SliceRun {
    const SlicePhase *phases;
    int32_t phaseCount;
    std::atomic<int32_t> next[kMaxSlicePhases];
    std::atomic<int32_t> done[kMaxSlicePhases];
    Gate gate;
};

// A phase's last slices are short: a thread that waits for them spins a
// while (and gives its core away, where threads outnumber cores) before it
// sleeps at the gate, which would cost it a wake-up. True when the phase is
// done.
bool AwaitPhase(const SliceRun &run, int32_t p)
{
    constexpr int32_t kTurns = 4096;
    const int32_t count = run.phases[p].count;
    int32_t spins = 0;
    for (int32_t turn = 0; turn < kTurns; ++turn) {
        if (run.done[p].load(std::memory_order_acquire) >= count)
            return true;
        PauseWhileWaiting(&spins);
    }
    return run.done[p].load(std::memory_order_acquire) >= count;
}

// Slices are taken in turn, so threads that start late or not at all only
// mean that the others take more. The thread that finishes a phase's last
// slice opens the gate to the next.
void TakeSlices(SliceRun &run)
{
    for (int32_t p = 0; p < run.phaseCount; ++p) {
        const SlicePhase &phase = run.phases[p];
        for (;;) {
            const int32_t i = run.next[p].fetch_add(1, std::memory_order_relaxed);
            if (i >= phase.count)
                break;
            phase.work(phase.context, i);
            if (run.done[p].fetch_add(1, std::memory_order_acq_rel) + 1 == phase.count)
                run.gate.Open(p);
        }
        // What the phase wrote is seen by the next through the count's
        // release sequence or the gate's lock.
        if (p + 1 < run.phaseCount && !AwaitPhase(run, p))
            run.gate.WaitFor(p);
    }
}

// The pool's threads join the run as they come; the caller takes slices at
// once, so one that comes late finds less or nothing to do.
void TakeSlicesTask(void *run) { TakeSlices(*static_cast<SliceRun *>(run)); }

// A run whose two takers wait for each other, the first for the second (a
// pool thread woken for it), a while at the most.
struct Meeting {
    std::atomic<int32_t> come{0};
    int64_t deadline;
};

void Meet(void *context)
{
    Meeting &m = *static_cast<Meeting *>(context);
    if (m.come.fetch_add(1, std::memory_order_acq_rel) > 0)
        return;
    int32_t spins = 0;
    while (m.come.load(std::memory_order_acquire) < 2 && SliceClockNs() < m.deadline)
        PauseWhileWaiting(&spins);
}

constinit std::atomic<int64_t> gPoolWakeNs{0};

}  // namespace

void PauseWhileWaiting(int32_t *spins)
{
    // About a microsecond of spinning before the first yield.
    constexpr int32_t kSpins = 64;
    if (*spins < kSpins) {
        ++*spins;
#if defined(__i386__) || defined(__x86_64__)
        __builtin_ia32_pause();
#endif
        return;
    }
#if defined(_WIN32)
    SwitchToThread();
#else
    sched_yield();
#endif
}

int64_t SliceClockNs()
{
#if defined(_WIN32)
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    const int64_t perSecond = frequency.QuadPart > 0 ? frequency.QuadPart : 1;
    return count.QuadPart / perSecond * 1000000000 + count.QuadPart % perSecond * 1000000000 / perSecond;
#else
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
#endif
}

int64_t TimePoolWake(int64_t waitNs)
{
    // The least of a few: the first starts the thread, and a busy system may
    // run it late once. One that does not come in time ends the timing.
    constexpr int kTimings = 5;
    constexpr int64_t kTooMuch = INT64_MAX / 4;
    int64_t ns = kTooMuch;
    for (int i = 0; i < kTimings; ++i) {
        const int64_t t0 = SliceClockNs();
        Meeting m;
        m.deadline = t0 + waitNs;
        RunOnPool(Meet, &m, 1);
        const int64_t took = SliceClockNs() - t0;
        if (m.come.load(std::memory_order_acquire) < 2)
            break;
        if (took < ns)
            ns = took;
    }
    return ns > 0 ? ns : 1;
}

int64_t PoolWakeNs()
{
    int64_t ns = gPoolWakeNs.load(std::memory_order_relaxed);
    if (ns == 0) {
        // A wake-up takes some tens of microseconds; a pool thread that has
        // not come in 20 ms is not worth waiting for.
        constexpr int64_t kWait = 20000000;
        ns = TimePoolWake(kWait);
        gPoolWakeNs.store(ns, std::memory_order_relaxed);
    }
    return ns;
}

int32_t ThreadsWorth(int32_t threads, int64_t workNs, int64_t wakeNs)
{
    if (threads <= 1 || workNs <= 0)
        return 1;
    const int64_t worth = workNs / (wakeNs > 0 ? wakeNs : 1) / kWorkPerWake;
    return worth < threads ? (worth > 1 ? static_cast<int32_t>(worth) : 1) : threads;
}

void RunSlicePhases(const SlicePhase *phases, int32_t phaseCount, int32_t threads)
{
    if (phaseCount > kMaxSlicePhases)
        phaseCount = kMaxSlicePhases;
    SliceRun run;
    run.phases = phases;
    run.phaseCount = phaseCount;
    int32_t most = 0;
    for (int32_t p = 0; p < phaseCount; ++p) {
        run.next[p].store(0, std::memory_order_relaxed);
        run.done[p].store(0, std::memory_order_relaxed);
        if (phases[p].count > most)
            most = phases[p].count;
    }
    if (threads > most)
        threads = most;
    if (threads > kMaxSliceThreads)
        threads = kMaxSliceThreads;
    RunOnPool(TakeSlicesTask, &run, threads - 1);
}

void RunSlices(int32_t count, int32_t threads, void (*work)(void *, int32_t), void *context)
{
    const SlicePhase phase = {count, work, context};
    RunSlicePhases(&phase, 1, threads);
}
