#include "resample/slices.h"

#include <atomic>
#include <ctime>

#include "resample/slice_pool.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#include <signal.h>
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

#if !defined(_WIN32)
// Our threads take no signal: a host's handlers keep running on the host's
// own threads.
bool StartMasked(pthread_t *id, void *(*entry)(void *), void *argument)
{
    sigset_t all, old;
    sigfillset(&all);
    const bool masked = pthread_sigmask(SIG_SETMASK, &all, &old) == 0;
    const bool ok = pthread_create(id, nullptr, entry, argument) == 0;
    if (masked)
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return ok;
}

void *NoWork(void *) { return nullptr; }
#endif

#if !defined(_WIN32)
constinit std::atomic<int64_t> gThreadStartNs{0};
#endif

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

int64_t ThreadStartNs()
{
#if defined(_WIN32)
    // The pool's threads outlive a call: a frame pays for waking them, not
    // for starting them (which wine makes dear), and the starts once only.
    return PoolWakeNs();
#else
    // Natively a start is cheap, and about what waking a waiting thread of
    // the pool costs here (both some tens of microseconds), so the first
    // frame's count needs no pool of its own to be judged.
    int64_t ns = gThreadStartNs.load(std::memory_order_relaxed);
    if (ns == 0) {
        // The least of a few: a busy system may run a new thread late once.
        constexpr int kTimings = 3;
        constexpr int64_t kTooMuch = INT64_MAX / 4;
        ns = kTooMuch;
        for (int i = 0; i < kTimings; ++i) {
            const int64_t t0 = SliceClockNs();
            pthread_t id;
            const bool ok = StartMasked(&id, NoWork, nullptr);
            if (ok)
                pthread_join(id, nullptr);
            const int64_t took = SliceClockNs() - t0;
            if (ok && took < ns)
                ns = took;
        }
        if (ns < 1)
            ns = 1;
        gThreadStartNs.store(ns, std::memory_order_relaxed);
    }
    return ns;
#endif
}

int32_t ThreadsWorth(int32_t threads, int64_t workNs, int64_t startNs)
{
    if (threads <= 1 || workNs <= 0)
        return 1;
    const int64_t worth = workNs / (startNs > 0 ? startNs : 1) / kWorkPerStart;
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
