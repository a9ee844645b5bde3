// Threads of the tool's own that take parts of a frame's sample conversion
// (formats::ConversionSpan) while the frame threads leave cores spare; they
// live for the run.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "formats/convert.h"
#include "formats/y4m.h"

namespace cli {

/// The most threads one frame's conversion takes: past them the parts are
/// too small to gain from another.
constexpr int kMaxConversionThreads = 8;

/// The threads each of `frameThreads` frame threads gets for its frames'
/// conversion, its own included: its share of UsableCores(), capped by a
/// DRAVEL_THREADS count (as the filter's slices are) and by
/// kMaxConversionThreads; at least 1.
int ConversionThreadsPerFrame(int frameThreads);

/// How many parts a frame of `format` is worth cutting over `threads`
/// threads: none below a few dozen thousand pixels a part, where handing
/// it over would cost more than it saves.
int ConversionParts(const formats::Y4mFormat &format, int threads);

class ConversionThreads {
public:
    /// Starts up to `helpers` threads; where a start fails, goes on with
    /// those it has (none: every part on the caller).
    explicit ConversionThreads(int helpers);
    /// Ends the threads and joins them.
    ~ConversionThreads();
    ConversionThreads(const ConversionThreads &) = delete;
    ConversionThreads &operator=(const ConversionThreads &) = delete;

    /// The caller and the threads started.
    int Threads() const { return 1 + static_cast<int>(threads_.size()); }

    /// job(part) for parts 0..parts - 1 (at most Threads()), part 0 on the
    /// calling thread; returns once every part has returned, throwing
    /// std::bad_alloc again if a part did.
    void Run(int parts, const std::function<void(int part)> &job);

private:
    void Serve(int index);

    std::mutex lock_;
    std::condition_variable work_, done_;
    uint64_t round_ = 0;  // under lock_: the Run each thread waits for
    int parts_ = 0;       // under lock_
    int pending_ = 0;     // under lock_: helper parts not yet returned
    bool stop_ = false;   // under lock_
    bool short_ = false;  // under lock_: a part ran out of memory
    const std::function<void(int)> *job_ = nullptr;
    std::vector<std::thread> threads_;
};

/// job(span) for `format`'s rows: over `threads` in ConversionParts parts,
/// or as one span where `threads` is null or the frame is too small.
void SplitConversion(ConversionThreads *threads, const formats::Y4mFormat &format,
                     const std::function<void(formats::RowSpan)> &job);

#if defined(DRAVEL_TEST_HOOKS)
/// Parts that conversion threads (not the caller) ran, since the start.
uint32_t ConversionHelperParts();
/// Starts after the first `allowed` fail as a start refused by the system
/// does (negative: none fail).
void LimitConversionThreadStarts(int allowed);
#endif

}  // namespace cli
