#include "resample/slices.h"

#include <atomic>

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#include <sched.h>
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
        if (p + 1 < run.phaseCount && run.done[p].load(std::memory_order_acquire) < phase.count)
            run.gate.WaitFor(p);
    }
}

#if defined(_WIN32)
DWORD WINAPI SliceThread(void *run)
{
    TakeSlices(*static_cast<SliceRun *>(run));
    return 0;
}
#else
void *SliceThread(void *run)
{
    TakeSlices(*static_cast<SliceRun *>(run));
    return nullptr;
}
#endif

}  // namespace

int32_t UsableCores()
{
#if defined(_WIN32)
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) == 0 || process == 0)
        return 1;
    int32_t n = 0;
    for (; process != 0; process &= process - 1)
        ++n;
    return n;
#else
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    const int32_t n = CPU_COUNT(&set);
    return n > 0 ? n : 1;
#endif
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
    int32_t started = 0;
#if defined(_WIN32)
    HANDLE handles[kMaxSliceThreads];
    for (int32_t t = 1; t < threads; ++t) {
        HANDLE h = CreateThread(nullptr, 0, SliceThread, &run, 0, nullptr);
        if (h == nullptr)
            break;
        handles[started++] = h;
    }
    TakeSlices(run);
    if (started > 0)
        WaitForMultipleObjects(static_cast<DWORD>(started), handles, TRUE, INFINITE);
    for (int32_t t = 0; t < started; ++t)
        CloseHandle(handles[t]);
#else
    pthread_t ids[kMaxSliceThreads];
    // The workers take no signal: a host's handlers keep running on the
    // host's own threads.
    sigset_t all, old;
    sigfillset(&all);
    const bool masked = threads > 1 && pthread_sigmask(SIG_SETMASK, &all, &old) == 0;
    for (int32_t t = 1; t < threads; ++t) {
        if (pthread_create(&ids[started], nullptr, SliceThread, &run) != 0)
            break;
        ++started;
    }
    if (masked)
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    TakeSlices(run);
    for (int32_t t = 0; t < started; ++t)
        pthread_join(ids[t], nullptr);
#endif
}

void RunSlices(int32_t count, int32_t threads, void (*work)(void *, int32_t), void *context)
{
    const SlicePhase phase = {count, work, context};
    RunSlicePhases(&phase, 1, threads);
}
