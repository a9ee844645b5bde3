// Crop by the frame's margins and scale to the output size, horizontally
// into the temporary buffer and vertically back.
#include "resample/frame.h"

#include <atomic>
#include <cstddef>

#include "resample/band_count.h"
#include "resample/bands.h"
#include "resample/geometry.h"
#include "resample/lanczos.h"
#include "resample/slices.h"
#include "resample/table_memory.h"

namespace {

// Slices of the horizontal pass hold whole groups of the widest kernel's
// transposed rows, so that only the last group of the pass is partial.
constexpr int32_t kSliceRowMultiple = 16;

// Slices per thread: a thread that the system runs late, or a core that is
// busy with other work, then holds up the frame by a small slice only.
constexpr int32_t kSlicesPerThread = 4;

// A band's intermediate rows, at the most: with the source rows it reads and
// the output rows written from it, it stays within a core's second-level
// cache.
constexpr int32_t kBandBytes = 256 * 1024;

bool BuildTables(ResampleAxis &plan)
{
    const size_t entries = static_cast<size_t>(plan.outputCount) * static_cast<size_t>(plan.tapCount);
    if (plan.tapCount != 0 && entries / static_cast<size_t>(plan.tapCount) !=
                                  static_cast<size_t>(plan.outputCount))
        return false;
    plan.weights = static_cast<int32_t *>(AllocateTable(entries, sizeof(int32_t)));
    plan.indices = static_cast<int32_t *>(AllocateTable(entries, sizeof(int32_t)));
    return plan.weights != nullptr && plan.indices != nullptr && BuildLanczosTables(plan);
}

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

struct SlicedPass {
    const RangePass *pass;
    const ResampleAxis *plan;
    const void *setup;
    const int16_t *src;
    int16_t *dst;
    int32_t rowsPerSlice;
};

void RunSlice(void *context, int32_t index)
{
    const SlicedPass &s = *static_cast<const SlicedPass *>(context);
    const int32_t begin = index * s.rowsPerSlice;
    const int32_t left = s.plan->rowCount - begin;
    s.pass->run(*s.plan, s.setup, s.src, s.dst, begin, begin + (left < s.rowsPerSlice ? left : s.rowsPerSlice));
}

// A pass's rows cut into slices of at least kMinSliceRows rows (one for
// one thread), its set-up built once for all of them.
void CutPass(SlicedPass &s, const RangePass &pass, const ResampleAxis &plan, const int16_t *src, int16_t *dst,
             int32_t threads)
{
    const int32_t rows = plan.rowCount > 0 ? plan.rowCount : 0;
    int32_t slices = rows / kMinSliceRows;
    if (threads <= 1)
        slices = 1;
    else if (slices > threads * kSlicesPerThread)
        slices = threads * kSlicesPerThread;
    if (slices < 1)
        slices = 1;
    int32_t per = rows / slices + (rows % slices != 0);
    per += (kSliceRowMultiple - per % kSliceRowMultiple) % kSliceRowMultiple;
    s = SlicedPass{&pass, &plan, pass.prepare(plan), src, dst, per > 0 ? per : kSliceRowMultiple};
}

int32_t SliceCount(const SlicedPass &s)
{
    const int32_t rows = s.plan->rowCount > 0 ? s.plan->rowCount : 0;
    return rows / s.rowsPerSlice + (rows % s.rowsPerSlice != 0);
}

}  // namespace

void PlanFrame(FramePlans &plans, const FrameJob &job)
{
    const ClipMargins &m = job.clip;
    PlanAxis(plans.horizontal, job.sourceWidth, m.left, m.right, job.outputWidth, job.outputWidth,
             job.sourceHeight, job.rowStride);
    PlanAxis(plans.vertical, job.sourceHeight, m.top, m.bottom, job.outputHeight, job.outputWidth,
             job.outputHeight, job.rowStride);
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

}  // namespace

bool ResampleFrame(FramePlans &plans, const ResampleKernels &kernels, const FrameJob &job, int32_t threads)
{
    if (threads > kMaxSliceThreads)
        threads = kMaxSliceThreads;
    const bool ok = BuildFrameTables(plans, job);
    if (ok) {
        // One start of the threads for both passes: each takes slices of
        // the horizontal pass, then, once all of them are done, of the
        // vertical one.
        SlicedPass rows, columns;
        CutPass(rows, *kernels.rowRanges, plans.horizontal, job.edit, job.temp, threads);
        CutPass(columns, *kernels.columnRanges, plans.vertical, job.temp, job.edit, threads);
        const SlicePhase phases[2] = {{SliceCount(rows), RunSlice, &rows}, {SliceCount(columns), RunSlice, &columns}};
        if (threads > 1 && (phases[0].count > 1 || phases[1].count > 1)) {
            RunSlicePhases(phases, 2, threads);
        } else {
            for (const SlicePhase &p : phases)
                for (int32_t i = 0; i < p.count; ++i)
                    RunSlice(p.context, i);
        }
        rows.pass->release(const_cast<void *>(rows.setup));
        columns.pass->release(const_cast<void *>(columns.setup));
    }
    ReleaseFrameTables(plans);
    return ok;
}

bool ResampleFrameInBands(FramePlans &plans, const ResampleKernels &kernels, const FrameJob &job, BandOrder order,
                          int32_t bandRows)
{
    const bool ok = BuildFrameTables(plans, job);
    if (ok) {
        const RangePass &rowPass = *kernels.rowRanges, &columnPass = *kernels.columnRanges;
        const BandedPass rows{&rowPass, &plans.horizontal, rowPass.prepare(plans.horizontal)};
        const BandedPass columns{&columnPass, &plans.vertical, columnPass.prepare(plans.vertical)};
        if (bandRows <= 0)
            bandRows = BandRows(plans.horizontal, kBandBytes);
        NoteBands(RunBands(rows, columns, job.edit, job.temp, bandRows, order));
        rowPass.release(const_cast<void *>(rows.setup));
        columnPass.release(const_cast<void *>(columns.setup));
    }
    ReleaseFrameTables(plans);
    return ok;
}

namespace {

// One thread takes the frame in bands, its intermediate in the cache, where
// that pays.
bool ResampleFrameOnOneThread(FramePlans &plans, const ResampleKernels &kernels, const FrameJob &job)
{
    PlanFrame(plans, job);
    return BandsPay(plans.vertical) ? ResampleFrameInBands(plans, kernels, job) : ResampleFrame(plans, kernels, job, 1);
}

// The last frame's work, its time by its threads, nanoseconds; 0 before
// the first.
constinit std::atomic<int64_t> gFrameWorkNs{0};

}  // namespace

bool ResampleFrame(FramePlans &plans, const ResampleKernels &kernels, const FrameJob &job)
{
    if (ResampleThreadsGiven())
        return ResampleThreads() > 1 ? ResampleFrame(plans, kernels, job, ResampleThreads())
                                     : ResampleFrameOnOneThread(plans, kernels, job);
    const int64_t work = gFrameWorkNs.load(std::memory_order_relaxed);
    const int32_t threads = ResampleThreads() > 1 && work > 0 ? ThreadsWorth(ResampleThreads(), work, ThreadStartNs()) : 1;
    const int64_t t0 = SliceClockNs();
    const bool ok = threads > 1 ? ResampleFrame(plans, kernels, job, threads) : ResampleFrameOnOneThread(plans, kernels, job);
    const int64_t took = SliceClockNs() - t0;
    if (ok && took > 0 && took < INT64_MAX / kMaxSliceThreads)
        gFrameWorkNs.store(took * threads, std::memory_order_relaxed);
    return ok;
}
