// Crop by the frame's margins and scale to the output size, horizontally
// into the temporary buffer and vertically back.
#include "resample/frame.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "resample/band_count.h"
#include "resample/band_threads.h"
#include "resample/bands.h"
#include "resample/dispatch.h"
#include "resample/geometry.h"
#include "resample/lanczos.h"
#include "resample/slices.h"
#include "resample/table_memory.h"

namespace {

// A band's intermediate rows, at the most: with the source rows it reads and
// the output rows written from it, it stays within a core's second-level
// cache.
constexpr int32_t kBandBytes = 256 * 1024;

// Output rows a piece of the vertical pass whose rows a caller reads right
// after: their planes, and what the caller writes from them, stay within a
// core's second-level cache.
constexpr int64_t kPieceBytes = 128 * 1024;

bool AllocateTables(ResampleAxis &plan)
{
    const size_t entries = static_cast<size_t>(plan.outputCount) * static_cast<size_t>(plan.tapCount);
    if (plan.tapCount != 0 && entries / static_cast<size_t>(plan.tapCount) !=
                                  static_cast<size_t>(plan.outputCount))
        return false;
    plan.weights = static_cast<int32_t *>(AllocateTable(plan.arena, entries, sizeof(int32_t)));
    plan.indices = static_cast<int32_t *>(AllocateTable(plan.arena, entries, sizeof(int32_t)));
    return plan.weights != nullptr && plan.indices != nullptr;
}

bool BuildTables(ResampleAxis &plan) { return AllocateTables(plan) && BuildLanczosTables(plan); }

void ReleaseTables(ResampleAxis &plan)
{
    ReleaseTable(plan.weights);
    ReleaseTable(plan.indices);
    plan.weights = nullptr;
    plan.indices = nullptr;
}

bool RunPass(ResampleAxis &plan, ResamplePassFn kernel, const int16_t *src, int16_t *dst)
{
    const bool ok = BuildTables(plan);
    if (ok)
        kernel(plan, src, dst);
    ReleaseTables(plan);
    return ok;
}

}  // namespace

void PlanFrame(FramePlans &plans, const FrameJob &job)
{
    const ClipMargins &m = job.clip;
    PlanAxis(plans.horizontal, job.sourceWidth, m.left, m.right, job.outputWidth, job.outputWidth,
             job.sourceHeight, job.rowStride);
    PlanAxis(plans.vertical, job.sourceHeight, m.top, m.bottom, job.outputHeight, job.outputWidth,
             job.outputHeight, job.rowStride);
    plans.vertical.cachedOutput = false;
}

bool ResampleRows(ResampleAxis &plan, ResamplePassFn kernel, const int16_t *src, int16_t *dst)
{
    return RunPass(plan, kernel, src, dst);
}

bool ResampleColumns(ResampleAxis &plan, ResamplePassFn kernel, const int16_t *src, int16_t *dst)
{
    return RunPass(plan, kernel, src, dst);
}

namespace {

// Both passes' tables before either runs: a failed allocation leaves the
// frame, and the temporary buffer, as they came.
bool BuildFrameTables(FramePlans &plans, const FrameJob &job)
{
    PlanFrame(plans, job);
    plans.horizontal.weights = plans.horizontal.indices = nullptr;
    plans.vertical.weights = plans.vertical.indices = nullptr;
    return BuildTables(plans.horizontal) && BuildTables(plans.vertical);
}

void ReleaseFrameTables(FramePlans &plans)
{
    ReleaseTables(plans.horizontal);
    ReleaseTables(plans.vertical);
}

// The static block for a frame's tables while the frame runs, if no other
// frame holds it (resample/table_memory.h).
class FrameArena {
public:
    explicit FrameArena(FramePlans &plans) : plans_(plans), arena_(ClaimTableArena())
    {
        plans_.horizontal.arena = plans_.vertical.arena = arena_;
    }
    // Every table of the frame is released by then, and every thread that
    // read one has left.
    ~FrameArena()
    {
        plans_.horizontal.arena = plans_.vertical.arena = nullptr;
        ReturnTableArena(arena_);
    }
    FrameArena(const FrameArena &) = delete;
    FrameArena &operator=(const FrameArena &) = delete;

private:
    FramePlans &plans_;
    TableArena *const arena_;
};

}  // namespace

namespace {

// `side`'s row work around the passes' rows.
void AttachRowWork(BandedPass &rows, BandedPass &columns, ResampleAxis &vertical, const FrameSideWork *side)
{
    if (side == nullptr)
        return;
    rows.before = side->sourceRows;
    columns.after = side->outputRows;
    if (side->outputRows.work == nullptr)
        return;
    vertical.cachedOutput = true;
    const int64_t rowBytes = (vertical.columnCount > 1 ? vertical.columnCount : 1) * int64_t{6};
    columns.pieceRows = kPieceBytes / rowBytes > 1 ? static_cast<int32_t>(kPieceBytes / rowBytes) : 1;
}

// A frame on several threads: first both passes' tables and set-ups, each
// pass's in ranges of its table rows that the threads share, then the
// set-ups' last steps, one pass a thread; then every thread takes bands and
// chunks (resample/band_threads.h).
struct ThreadedFrame {
    FramePlans *plans;
    BandedPass rows, columns;
    int16_t *edit, *temp;
    int32_t threads;  ///< 1: the passes one after the other, whole
    const FrameSideWork *side;  ///< or null
    int32_t ranges[2];  ///< ranges of the horizontal and the vertical tables
    double *scratch[2];  ///< each pass's table builder's, a part a range
    size_t scratchDoubles[2];  ///< a range's part
    BandSchedule schedule;
};

// Table rows a range takes at the fewest: a range's memo of repeated rows
// starts empty, and its first rows find nothing in it.
constexpr int32_t kMinRangeRows = 64;

// Ranges a thread takes of the set-up, about: enough that threads woken
// late still find some.
constexpr int32_t kRangesPerThread = 3;

// How many ranges each pass's tables are built in, by the taps they hold.
void PlanRanges(ThreadedFrame &f)
{
    const ResampleAxis *plans[2] = {&f.plans->horizontal, &f.plans->vertical};
    double taps[2];
    for (int k = 0; k < 2; ++k)
        taps[k] = static_cast<double>(plans[k]->outputCount > 0 ? plans[k]->outputCount : 0) *
                  (plans[k]->tapCount > 0 ? plans[k]->tapCount : 0);
    const double all = taps[0] + taps[1];
    for (int k = 0; k < 2; ++k) {
        const int32_t most = plans[k]->outputCount / kMinRangeRows;
        const double share = all > 0.0 ? f.threads * kRangesPerThread * (taps[k] / all) : 1.0;
        const int32_t ranges = share < most ? static_cast<int32_t>(share + 0.5) : most;
        f.ranges[k] = ranges > 1 ? ranges : 1;
    }
}

// Pass k's table builder's scratch, a part for each of its ranges.
bool AllocateScratch(ThreadedFrame &f, int k, const ResampleAxis &plan)
{
    f.scratchDoubles[k] = LanczosScratchDoubles(plan);
    if (plan.outputCount <= 0 || plan.tapCount <= 0)
        return true;  // nothing to build
    const size_t doubles = f.scratchDoubles[k], ranges = static_cast<size_t>(f.ranges[k]);
    if (doubles == 0 || doubles > SIZE_MAX / ranges)
        return false;  // as a failed allocation
    f.scratch[k] = static_cast<double *>(AllocateTable(plan.arena, doubles * ranges, sizeof(double)));
    return f.scratch[k] != nullptr;
}

// The first phase: ranges of the horizontal tables, then of the vertical,
// then the side work's `before`. A range builds its table rows, then its
// part of the pass's set-up while they are in the cache.
void SetUpRange(void *context, int32_t index)
{
    ThreadedFrame &f = *static_cast<ThreadedFrame *>(context);
    if (index >= f.ranges[0] + f.ranges[1]) {
        f.side->before.work(f.side->before.context, index - f.ranges[0] - f.ranges[1]);
        return;
    }
    const bool across = index < f.ranges[0];
    const int32_t count = across ? f.ranges[0] : f.ranges[1];
    const int32_t i = across ? index : index - f.ranges[0];
    BandedPass &pass = across ? f.rows : f.columns;
    const ResampleAxis &plan = across ? f.plans->horizontal : f.plans->vertical;
    const int64_t n = plan.outputCount > 0 ? plan.outputCount : 0;
    const int32_t begin = static_cast<int32_t>(n * i / count), end = static_cast<int32_t>(n * (i + 1) / count);
    const int k = across ? 0 : 1;
    if (f.scratch[k] != nullptr)
        BuildLanczosTableRows(plan, ResampleCpuFlags(), begin, end,
                              f.scratch[k] + static_cast<size_t>(i) * f.scratchDoubles[k]);
    if (pass.setup != nullptr)
        pass.pass->fill(plan, const_cast<void *>(pass.setup), begin, end);
}

// The second phase: each pass's set-up finished, slice 0 the horizontal.
void FinishSetUp(void *context, int32_t index)
{
    ThreadedFrame &f = *static_cast<ThreadedFrame *>(context);
    BandedPass &pass = index == 0 ? f.rows : f.columns;
    const ResampleAxis &plan = index == 0 ? f.plans->horizontal : f.plans->vertical;
    if (pass.setup != nullptr && !pass.pass->finish(plan, const_cast<void *>(pass.setup))) {
        // The pass takes the reference's path, the same bits.
        pass.pass->release(const_cast<void *>(pass.setup));
        pass.setup = nullptr;
    }
    // The order of the bands reads the vertical tables alone.
    if (index == 1 && f.threads > 1)
        PlanBandSchedule(f.schedule, f.rows, f.columns, f.edit, f.temp, BandRows(f.plans->horizontal, kBandBytes),
                         f.threads, 2 * kMinSliceRows);
}

void RunShare(void *context, int32_t)
{
    RunBandShare(static_cast<ThreadedFrame *>(context)->schedule);
}

// The side work's `after`, once the frame is whole.
void RunAfter(void *context, int32_t index)
{
    ThreadedFrame &f = *static_cast<ThreadedFrame *>(context);
    f.side->after.work(f.side->after.context, index);
}

int32_t BeforeCount(const FrameSideWork *side) { return side != nullptr && side->before.count > 0 ? side->before.count : 0; }
int32_t AfterCount(const FrameSideWork *side) { return side != nullptr && side->after.count > 0 ? side->after.count : 0; }

// A phase of side work on the calling thread.
void RunHere(const SlicePhase &phase)
{
    for (int32_t i = 0; i < phase.count; ++i)
        phase.work(phase.context, i);
}

bool ResampleFrameWith(FramePlans &plans, const ResampleKernels &kernels, const FrameJob &job, int32_t threads,
                       const FrameSideWork *side);

}  // namespace

bool ResampleFrame(FramePlans &plans, const ResampleKernels &kernels, const FrameJob &job, int32_t threads)
{
    return ResampleFrameWith(plans, kernels, job, threads, nullptr);
}

namespace {

bool ResampleFrameWith(FramePlans &plans, const ResampleKernels &kernels, const FrameJob &job, int32_t threads,
                       const FrameSideWork *side)
{
    if (threads > kMaxSliceThreads)
        threads = kMaxSliceThreads;
    if (threads < 1)
        threads = 1;
    PlanFrame(plans, job);
    plans.horizontal.weights = plans.horizontal.indices = nullptr;
    plans.vertical.weights = plans.vertical.indices = nullptr;
    const FrameArena arena(plans);
    // The tables' memory before any thread starts: a failed allocation
    // leaves the frame, and the temporary buffer, as they came.
    bool ok = AllocateTables(plans.horizontal) && AllocateTables(plans.vertical);
    ThreadedFrame f;
    f.scratch[0] = f.scratch[1] = nullptr;
    if (ok) {
        f.plans = &plans;
        f.rows = BandedPass{kernels.rowRanges, &plans.horizontal, nullptr};
        f.columns = BandedPass{kernels.columnRanges, &plans.vertical, nullptr};
        AttachRowWork(f.rows, f.columns, plans.vertical, side);
        f.edit = job.edit;
        f.temp = job.temp;
        // A frame too small to cut runs on the caller alone.
        const bool cut = plans.horizontal.rowCount >= 2 * kMinSliceRows || plans.vertical.rowCount >= 2 * kMinSliceRows;
        f.threads = cut ? threads : 1;
        f.side = side;
        f.ranges[0] = f.ranges[1] = 1;
        if (f.threads > 1)
            PlanRanges(f);
        // The table builders' scratch and the set-ups' memory before the
        // ranges fill them: a failed allocation still leaves the frame as it came.
        ok = AllocateScratch(f, 0, plans.horizontal) && AllocateScratch(f, 1, plans.vertical);
    }
    if (ok) {
        f.rows.setup = f.rows.pass->start(plans.horizontal);
        f.columns.setup = f.columns.pass->start(plans.vertical);
        const SlicePhase phases[4] = {{f.ranges[0] + f.ranges[1] + BeforeCount(side), SetUpRange, &f},
                                      {2, FinishSetUp, &f},
                                      {f.threads, RunShare, &f},
                                      {AfterCount(side), RunAfter, &f}};
        if (f.threads > 1) {
            RunSlicePhases(phases, AfterCount(side) > 0 ? 4 : 3, f.threads);
        } else {
            RunHere(phases[0]);
            RunHere(phases[1]);
            RunPieces(f.rows, job.edit, job.temp, 0, plans.horizontal.rowCount);
            RunPieces(f.columns, job.temp, job.edit, 0, plans.vertical.rowCount);
            RunHere(phases[3]);
        }
        if (f.threads > 1)
            NoteBands(f.schedule.bands);
        f.rows.pass->release(const_cast<void *>(f.rows.setup));
        f.columns.pass->release(const_cast<void *>(f.columns.setup));
    }
    ReleaseTable(f.scratch[0]);
    ReleaseTable(f.scratch[1]);
    ReleaseFrameTables(plans);
    return ok;
}

}  // namespace

namespace {

bool FrameInBands(FramePlans &plans, const ResampleKernels &kernels, const FrameJob &job, BandOrder order,
                  int32_t bandRows, const FrameSideWork *side)
{
    const FrameArena arena(plans);
    const bool ok = BuildFrameTables(plans, job);
    if (ok) {
        const RangePass &rowPass = *kernels.rowRanges, &columnPass = *kernels.columnRanges;
        BandedPass rows{&rowPass, &plans.horizontal, nullptr};
        BandedPass columns{&columnPass, &plans.vertical, nullptr};
        AttachRowWork(rows, columns, plans.vertical, side);
        rows.setup = PrepareRanges(rowPass, plans.horizontal);
        columns.setup = PrepareRanges(columnPass, plans.vertical);
        if (bandRows <= 0)
            bandRows = BandRows(plans.horizontal, kBandBytes);
        NoteBands(RunBands(rows, columns, job.edit, job.temp, bandRows, order));
        rowPass.release(const_cast<void *>(rows.setup));
        columnPass.release(const_cast<void *>(columns.setup));
    }
    ReleaseFrameTables(plans);
    return ok;
}

}  // namespace

bool ResampleFrameInBands(FramePlans &plans, const ResampleKernels &kernels, const FrameJob &job, BandOrder order,
                          int32_t bandRows)
{
    return FrameInBands(plans, kernels, job, order, bandRows, nullptr);
}

namespace {

bool HasRowWork(const FrameSideWork *side)
{
    return side != nullptr && (side->sourceRows.work != nullptr || side->outputRows.work != nullptr);
}

// One thread takes the frame in bands, its intermediate in the cache, where
// that pays, or where the row work's rows are to be read from the cache.
bool ResampleFrameOnOneThread(FramePlans &plans, const ResampleKernels &kernels, const FrameJob &job,
                              const FrameSideWork *side)
{
    PlanFrame(plans, job);
    if (!BandsPay(plans.vertical) && !HasRowWork(side))
        return ResampleFrameWith(plans, kernels, job, 1, side);
    if (side == nullptr)
        return ResampleFrameInBands(plans, kernels, job);
    RunHere({BeforeCount(side), side->before.work, side->before.context});
    const bool ok = FrameInBands(plans, kernels, job, BandOrder::kChosen, 0, side);
    if (ok)
        RunHere({AfterCount(side), side->after.work, side->after.context});
    return ok;
}

// The last frame's work, its time by its threads, nanoseconds; 0 before
// the first.
constinit std::atomic<int64_t> gFrameWorkNs{0};

bool ResampleFrameByDefault(FramePlans &plans, const ResampleKernels &kernels, const FrameJob &job,
                            const FrameSideWork *side)
{
    if (ResampleThreadsGiven())
        return ResampleThreads() > 1 ? ResampleFrameWith(plans, kernels, job, ResampleThreads(), side)
                                     : ResampleFrameOnOneThread(plans, kernels, job, side);
    const int64_t work = gFrameWorkNs.load(std::memory_order_relaxed);
    const int32_t threads = ResampleThreads() > 1 && work > 0 ? ThreadsWorth(ResampleThreads(), work, PoolWakeNs()) : 1;
    const int64_t t0 = SliceClockNs();
    const bool ok = threads > 1 ? ResampleFrameWith(plans, kernels, job, threads, side)
                                : ResampleFrameOnOneThread(plans, kernels, job, side);
    const int64_t took = SliceClockNs() - t0;
    if (ok && took > 0 && took < INT64_MAX / kMaxSliceThreads)
        gFrameWorkNs.store(took * threads, std::memory_order_relaxed);
    return ok;
}

}  // namespace

bool ResampleFrame(FramePlans &plans, const ResampleKernels &kernels, const FrameJob &job)
{
    return ResampleFrameByDefault(plans, kernels, job, nullptr);
}

bool ResampleFrame(FramePlans &plans, const ResampleKernels &kernels, const FrameJob &job, const FrameSideWork &side)
{
    return ResampleFrameByDefault(plans, kernels, job, &side);
}

bool ResampleFrame(FramePlans &plans, const ResampleKernels &kernels, const FrameJob &job, const FrameSideWork &side,
                   int32_t threads)
{
    return threads > 1 ? ResampleFrameWith(plans, kernels, job, threads, &side)
                       : ResampleFrameOnOneThread(plans, kernels, job, &side);
}
