/*
 * Shares one frame's conversion between the calling thread and helpers that sleep between frames.
 * SplitConversion asks ConversionParts how many parts the frame is worth, and runs the job
 * directly when that is one. Otherwise Run publishes the job under lock_ with a new round number,
 * wakes the helpers, converts part 0 itself and waits until pending_ falls to zero. Serve is the
 * helpers' side: each takes the part matching its index, if the round has one.
 */
#include "cli/conversion_threads.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <system_error>

#include "cli/threads.h"

namespace cli {

namespace {

// A part's least pixels: about 35 rows of 1920, some 20 µs of conversion,
// well above what waking a waiting thread costs.
constexpr int64_t kMinPartPixels = int64_t(1) << 16;

// A DRAVEL_THREADS count as the filter reads it; 0 for none.
int ThreadsVariable() { return ThreadsCount(std::getenv("DRAVEL_THREADS"), kMaxConversionThreads); }

#if defined(DRAVEL_TEST_HOOKS)
std::atomic<uint32_t> gHelperParts{0};
std::atomic<int> gStartsAllowed{-1};
#define DRAVEL_COUNT_HELPER_PART() gHelperParts.fetch_add(1, std::memory_order_relaxed)
#else
#define DRAVEL_COUNT_HELPER_PART() ((void)0)
#endif

// A start the tests' build may refuse, as the system refuses one.
void MayStart()
{
#if defined(DRAVEL_TEST_HOOKS)
    if (gStartsAllowed.load() == 0)
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    if (gStartsAllowed.load() > 0)
        --gStartsAllowed;
#endif
}

}  // namespace

#if defined(DRAVEL_TEST_HOOKS)
uint32_t ConversionHelperParts() { return gHelperParts.load(); }
void LimitConversionThreadStarts(int allowed) { gStartsAllowed.store(allowed); }
#endif

int ConversionThreadsPerFrame(int frameThreads)
{
    // Rounds down: 16 cores over 3 frame threads give 5 each, and 4 cores over 8 give 0, which the
    // return raises to 1.
    int n = UsableCores() / (frameThreads > 1 ? frameThreads : 1);
    const int given = ThreadsVariable();
    if (given > 0 && given < n)
        n = given;
    if (n > kMaxConversionThreads)
        n = kMaxConversionThreads;
    return n < 1 ? 1 : n;
}

int ConversionParts(const formats::Y4mFormat &format, int threads)
{
    if (format.width <= 0 || format.height <= 0 || threads <= 1)
        return 1;
    // 640x360 is 230400 pixels, so worth is 3, and 8 threads still get only 3 parts.
    const int64_t worth = int64_t(format.width) * format.height / kMinPartPixels;
    // Each part at least one whole chroma row group.
    const int64_t groups = format.chroma == formats::Chroma::k420 ? (int64_t(format.height) + 1) / 2 : format.height;
    int64_t n = threads;
    n = worth < n ? worth : n;
    n = groups < n ? groups : n;
    return n < 1 ? 1 : static_cast<int>(n);
}

ConversionThreads::ConversionThreads(int helpers)
{
    try {
        // Reserved up front so that adding a started thread needs no reallocation. Helpers are
        // numbered from 1 because part 0 is the caller's.
        threads_.reserve(helpers > 0 ? static_cast<size_t>(helpers) : 0);
        for (int i = 0; i < helpers; ++i) {
            MayStart();
            threads_.emplace_back(&ConversionThreads::Serve, this, i + 1);
        }
    } catch (const std::system_error &) {
        // Those started serve; the rest of each frame stays on its thread.
    } catch (const std::bad_alloc &) {
    }
}

ConversionThreads::~ConversionThreads()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
    }
    work_.notify_all();
    for (std::thread &t : threads_)
        t.join();
}

void ConversionThreads::Serve(int index)
{
    // Matches round_'s initial value, so a helper that first gets the lock after Run has published
    // round 1 still takes its part.
    uint64_t seen = 0;
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        work_.wait(hold, [&] { return stop_ || round_ != seen; });
        if (stop_)
            break;
        seen = round_;
        // Run counts only parts - 1 helpers in pending_, so one sitting out must not decrement it.
        if (index >= parts_)
            continue;
        const std::function<void(int)> &job = *job_;
        hold.unlock();
        bool ranShort = false;
        try {
            job(index);
            DRAVEL_COUNT_HELPER_PART();
        } catch (const std::bad_alloc &) {
            // An exception leaving a thread's function would end the process, so it becomes a flag
            // that Run throws again.
            ranShort = true;
        }
        hold.lock();
        short_ = short_ || ranShort;
        if (--pending_ == 0)
            done_.notify_one();
    }
    hold.unlock();
    // Its working rows go with the thread (no thread_local destructor).
    formats::ReleaseConversionScratch();
}

void ConversionThreads::Run(int parts, const std::function<void(int)> &job)
{
    if (parts > Threads())
        parts = Threads();
    if (parts > 1) {
        // There is room for one job, so calls to Run must not overlap.
        std::lock_guard<std::mutex> hold(lock_);
        job_ = &job;
        parts_ = parts;
        pending_ = parts - 1;
        short_ = false;
        ++round_;
    }
    if (parts > 1)
        work_.notify_all();
    bool ranShort = false;
    try {
        job(0);
    } catch (const std::bad_alloc &) {
        // Held back until the helpers finish, since they still use job by reference.
        ranShort = true;
    }
    if (parts > 1) {
        // The helpers always return: a part only converts rows.
        std::unique_lock<std::mutex> hold(lock_);
        done_.wait(hold, [&] { return pending_ == 0; });
        ranShort = ranShort || short_;
        job_ = nullptr;
    }
    if (ranShort)
        throw std::bad_alloc();
}

void SplitConversion(ConversionThreads *threads, const formats::Y4mFormat &format,
                     const std::function<void(formats::RowSpan)> &job)
{
    const int parts = threads != nullptr ? ConversionParts(format, threads->Threads()) : 1;
    if (parts <= 1) {
        job({0, format.height});
        return;
    }
    // The lambda cuts by this parts count, which ConversionParts keeps within Threads(); if Run
    // lowered it, the last spans would go unconverted.
    threads->Run(parts, [&](int part) { job(formats::ConversionSpan(format, parts, part)); });
}

}  // namespace cli
