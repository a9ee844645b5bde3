// Frame times of our filter, through its exported table, against zimg and
// swscale doing the same crop and Lanczos-3 scale on the same content, and
// against memcpy of the bytes the two passes read and write at the least.
// Every row runs on this one thread. On a shared machine block timings drift
// by tens of percent between runs, so ours (every level), zimg and memcpy
// run in turn within each round on the same source, and the closing table
// gives the median of the per-round ratios beside the medians of the times.
//
//   dravel_bench [--rounds=N] [--native_rounds=FILE --win32_rounds=FILE] [benchmark flags]
//
// The two files are what tools/paired-frame-timer.sh wrote: the native and
// the 32-bit frame timer in turn on one core, with the stage breakdown.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <zimg.h>
extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "bench/bench_frame.h"

namespace {

using bench::Job;
using host::Pixel;

// 16-bit planes, rows aligned as zimg requires (32 bytes; 64 to be safe).
struct Planes {
    int32_t width = 0, height = 0;
    ptrdiff_t stride = 0;  // bytes
    std::unique_ptr<uint16_t, decltype(&std::free)> plane[3] = {
        {nullptr, &std::free}, {nullptr, &std::free}, {nullptr, &std::free}};

    Planes(int32_t w, int32_t h) : width(w), height(h)
    {
        // Rounds the row's bytes up to a multiple of 64: 100 samples are 200 bytes and take 256,
        // while 1920 samples are 3840 and fit exactly. It also makes the whole size a multiple of
        // the alignment, which aligned_alloc asks for.
        stride = (static_cast<ptrdiff_t>(w) * 2 + 63) / 64 * 64;
        for (auto &p : plane) {
            p.reset(static_cast<uint16_t *>(std::aligned_alloc(64, static_cast<size_t>(stride) * h)));
            // Writing the plane once maps its pages, so a contestant's first pass over it is not
            // charged for that.
            std::memset(p.get(), 0, static_cast<size_t>(stride) * h);
        }
    }
    uint16_t *Row(int k, int32_t r) const
    {
        // The stride counts bytes, so the step to row r is taken on a byte pointer before casting
        // back to samples.
        return reinterpret_cast<uint16_t *>(reinterpret_cast<unsigned char *>(plane[k].get()) +
                                            r * stride);
    }
};

// The same content offset to unsigned: the sign bit flipped.
void ToPlanes(const std::vector<Pixel> &px, Planes &out)
{
    // The pixels must be packed at exactly the planes' width and height. Adding 32768 maps -2048
    // to 30720, 0 to 32768 and 4095 to 36863, so order and differences are kept.
    for (int32_t r = 0; r < out.height; ++r)
        for (int k = 0; k < 3; ++k) {
            uint16_t *row = out.Row(k, r);
            for (int32_t c = 0; c < out.width; ++c)
                row[c] = static_cast<uint16_t>(px[static_cast<size_t>(r) * out.width + c].c[k] + 32768);
        }
}

// Mean absolute difference between our result and planes of the same size.
double MeanDifference(const std::vector<Pixel> &ours, const Planes &other)
{
    // Undoes the offset of ToPlanes before subtracting: a plane sample of 33768 stands for 1000,
    // and against our 998 it adds 2. The three components weigh the same in the mean.
    double sum = 0.0;
    for (int32_t r = 0; r < other.height; ++r)
        for (int k = 0; k < 3; ++k) {
            const uint16_t *row = other.Row(k, r);
            for (int32_t c = 0; c < other.width; ++c)
                sum += std::abs(static_cast<int32_t>(row[c]) - 32768 -
                                ours[static_cast<size_t>(r) * other.width + c].c[k]);
        }
    return sum / (3.0 * other.width * other.height);
}

// One level's rounds: its times and its ratios to the contestants that ran
// beside it in the same round.
struct PairedLevel {
    // One entry is added to each list per finished round, so the same index in all four belongs to
    // the same round.
    std::vector<double> ms, perZimg, perZimg64, perMemcpy;
};

// What one job's rows leave behind for the tables printed at the end. The rows get a pointer to it
// when they are registered and fill it as they run; the source and its planes are ready before
// that.
struct JobState {
    const Job *job = nullptr;
    std::map<std::string, PairedLevel> levels;  // by level
    std::vector<double> zimgMs, zimg64Ms, memcpyMs;
    std::vector<Pixel> source;
    std::unique_ptr<Planes> sourcePlanes;
    std::vector<Pixel> ourResult;  // from the first level that ran
    std::map<std::string, uint64_t> hashes;  // by level
    // Negative means not measured, which Cell prints as a dash.
    double zimgDifference = -1.0, swscaleDifference = -1.0;
};

// Sized once in main before any row is registered, since the registered rows hold pointers to its
// elements and a later resize could move them.
std::vector<JobState> gJobs;

// Opens a level's filter on first use and keeps it until exit, so the jobs share one loaded
// library per level. A failed open is not stored; the caller gets null and the reason in error.
bench::OurFilter *Ours(int level, std::string *error)
{
    static std::unique_ptr<bench::OurFilter> filters[bench::kLevelCount];
    if (!filters[level]) {
        auto f = std::make_unique<bench::OurFilter>();
        if (!f->Open(bench::kLevels[level], error))
            return nullptr;
        filters[level] = std::move(f);
    }
    return filters[level].get();
}

using Clock = std::chrono::steady_clock;

// One thing a round times: Run(frames) gives seconds per frame, or a
// negative value when it failed.
class Contestant {
public:
    // Contestants are owned and destroyed through pointers to this base, so the destructor has to
    // be virtual.
    virtual ~Contestant() = default;
    virtual double Run(long frames) = 0;

    // Frames that fill `minTime`, grown from a trial run.
    long Calibrate(double minTime)
    {
        // With 4 ms a frame and a 50 ms target, one frame is too short and the estimate of about
        // 15 is held to 10; those take 40 ms, the next estimate is again about 15, and 60 ms is
        // enough.
        long frames = 1;
        for (;;) {
            const double t = Run(frames) * static_cast<double>(frames);
            // A failed run also ends the search. The count it returns is still usable, and the
            // failure shows when the round runs the contestant again.
            if (t < 0.0 || t >= minTime || frames >= 1000000)
                return frames;
            // The extra fifth aims past the target so that a slightly faster run still fills it. A
            // time of zero gives nothing to scale by, so the count grows tenfold.
            const double want = t > 0.0 ? std::ceil(static_cast<double>(frames) * minTime * 1.2 / t)
                                        : static_cast<double>(frames) * 10.0;
            // At least one frame more keeps the loop moving; at most ten times as many keeps one
            // odd trial from asking for a huge count.
            frames = std::max(frames + 1, std::min(frames * 10, static_cast<long>(want)));
        }
    }
};

// Our frame callback; the copy of the source into the edit buffer before
// each frame is left out of its time.
class OursContestant : public Contestant {
public:
    // The filter is borrowed from Ours, which keeps it until exit, and must already be prepared
    // for the job being timed.
    explicit OursContestant(bench::OurFilter *f) : f_(f) {}
    double Run(long frames) override
    {
        // The clock is read around each single frame, because the copy-in between frames has to
        // stay out of the sum.
        double total = 0.0;
        for (long i = 0; i < frames; ++i) {
            f_->CopyIn();
            const Clock::time_point t0 = Clock::now();
            const bool ok = f_->Frame();
            const Clock::time_point t1 = Clock::now();
            if (!ok)
                return -1.0;
            total += std::chrono::duration<double>(t1 - t0).count();
        }
        return total / static_cast<double>(frames);
    }

private:
    bench::OurFilter *f_;
};

std::string ZimgError()
{
    // zimg keeps only its latest error, so this is to be called straight after the call that
    // failed.
    char message[1024];
    zimg_get_last_error(message, sizeof message);
    return message;
}

// The graph is built once, outside the timed loop: zimg's best case.
// `cpu` is ZIMG_CPU_AUTO, its default, which keeps to 256-bit vectors on
// some CPUs that have AVX-512, or ZIMG_CPU_AUTO_64B, which allows them.
class ZimgContestant : public Contestant {
public:
    // Failure is reported through error alone, and the object is then only fit to be destroyed:
    // the caller has to test error before calling Run. The job's source planes are used in place
    // and must outlive this object.
    ZimgContestant(const JobState &js, zimg_cpu_type_e cpu, std::string *error)
    {
        const Job &job = *js.job;
        zimg_image_format in, out;
        zimg_image_format_default(&in, ZIMG_API_VERSION);
        in.width = static_cast<unsigned>(job.width);
        in.height = static_cast<unsigned>(job.height);
        in.pixel_type = ZIMG_PIXEL_WORD;
        in.color_family = ZIMG_COLOR_YUV;
        in.matrix_coefficients = ZIMG_MATRIX_BT709;
        in.depth = 16;
        in.pixel_range = ZIMG_RANGE_FULL;
        // Copied after the shared fields are set and before the crop, so the output has the same
        // format but keeps its default active region.
        out = in;
        out.width = static_cast<unsigned>(job.outWidth);
        out.height = static_cast<unsigned>(job.outHeight);
        // The region takes fractions, so the crop matches ours: J2 starts at 30.75, 10.25 and is
        // 1920 - 70.85 = 1849.15 wide and 1080 - 30.75 = 1049.25 high.
        in.active_region.left = bench::Left(job);
        in.active_region.top = bench::Top(job);
        in.active_region.width = job.width - (bench::Left(job) + bench::Right(job));
        in.active_region.height = job.height - (bench::Top(job) + bench::Bottom(job));

        zimg_graph_builder_params params;
        zimg_graph_builder_params_default(&params, ZIMG_API_VERSION);
        // The filter for the second and third planes is set separately; both are given the same
        // Lanczos with 3 taps so that the three planes get equal work.
        params.resample_filter = ZIMG_RESIZE_LANCZOS;
        params.filter_param_a = 3;
        params.resample_filter_uv = ZIMG_RESIZE_LANCZOS;
        params.filter_param_a_uv = 3;
        params.cpu_type = cpu;
        graph_ = zimg_filter_graph_build(&in, &out, &params);
        size_t tmpSize = 0;
        if (graph_ == nullptr ||
            zimg_filter_graph_get_tmp_size(graph_, &tmpSize) != ZIMG_ERROR_SUCCESS) {
            *error = "zimg: " + ZimgError();
            return;
        }
        // The scratch size is rounded up to a multiple of the alignment, as for the planes: 1000
        // bytes would become 1024.
        tmp_ = std::aligned_alloc(64, (tmpSize + 63) / 64 * 64);
        out_ = std::make_unique<Planes>(job.outWidth, job.outHeight);
        src_.version = ZIMG_API_VERSION;
        dst_.version = ZIMG_API_VERSION;
        for (int k = 0; k < 3; ++k) {
            src_.plane[k].data = js.sourcePlanes->plane[k].get();
            src_.plane[k].stride = js.sourcePlanes->stride;
            // ZIMG_BUFFER_MAX says that the buffer holds the entire plane, rather than a ring of a
            // few lines that would be reused.
            src_.plane[k].mask = ZIMG_BUFFER_MAX;
            dst_.plane[k].data = out_->plane[k].get();
            dst_.plane[k].stride = out_->stride;
            dst_.plane[k].mask = ZIMG_BUFFER_MAX;
        }
    }
    ~ZimgContestant() override
    {
        zimg_filter_graph_free(graph_);
        std::free(tmp_);
    }
    double Run(long frames) override
    {
        // The source planes are only read, so unlike our filter nothing has to be restored between
        // frames and one pair of clock readings spans them all.
        const Clock::time_point t0 = Clock::now();
        for (long i = 0; i < frames; ++i)
            if (zimg_filter_graph_process(graph_, &src_, &dst_, tmp_, nullptr, nullptr, nullptr,
                                          nullptr) != ZIMG_ERROR_SUCCESS)
                return -1.0;
        // Makes the compiler treat the output as read, so the writes count as needed work.
        benchmark::ClobberMemory();
        return std::chrono::duration<double>(Clock::now() - t0).count() / static_cast<double>(frames);
    }
    // Holds the picture of the latest Run; before that the planes are zero.
    const Planes &Out() const { return *out_; }

private:
    zimg_filter_graph *graph_ = nullptr;
    void *tmp_ = nullptr;
    std::unique_ptr<Planes> out_;
    zimg_image_buffer_const src_ = {};
    zimg_image_buffer dst_ = {};
};

// The bytes a frame moves at the least, on one thread.
class MemcpyContestant : public Contestant {
public:
    explicit MemcpyContestant(const Job &job) : copy_(job) {}
    double Run(long frames) override
    {
        // One part means that the copy starts no threads. The source is rewritten before each
        // frame outside the timed span, much as ours gets its copy-in.
        const double seconds = copy_.Time(1, frames);
        benchmark::ClobberMemory();
        return seconds;
    }

private:
    bench::FrameCopy copy_;
};

// Set by --rounds, which main keeps at 1 or more.
int gRounds = 15;
// The least time a contestant's block should fill. With three levels there are six contestants, so
// 15 rounds take about 15 * 6 * 0.05 = 4.5 seconds plus what is left out of the timing.
constexpr double kBlockSeconds = 0.05;

// Every round runs ours at each level, then zimg, then memcpy, each for
// about kBlockSeconds; the times and ratios of every round are kept.
void PairedRow(benchmark::State &state, JobState *js)
{
    // Setup comes first and is not timed: filters prepared, zimg graphs built, frame counts
    // calibrated. Any failure there skips the row with its message.
    std::string error;
    std::vector<std::unique_ptr<Contestant>> order;
    std::vector<int> levels;
    for (int level = 0; level < bench::kLevelCount; ++level) {
        // A level this CPU lacks gets no entry in the job's state, and the printed table leaves it
        // out for that reason.
        if (!bench::CpuHas(bench::kLevels[level]))
            continue;
        bench::OurFilter *f = Ours(level, &error);
        // A filter stays prepared for its last job, so it is set up again only when the job
        // changes. Prepare ends with a frame, which is what the hash and the result below are read
        // from.
        if (f == nullptr || (f->job() != js->job && !f->Prepare(*js->job, &js->source, &error))) {
            state.SkipWithError(error.c_str());
            return;
        }
        js->hashes[bench::kLevels[level]] = f->ResultHash();
        // One level's pixels are enough for the comparison with zimg and swscale, as the hashes
        // tell whether the other levels agree.
        if (js->ourResult.empty())
            js->ourResult = f->Result();
        order.push_back(std::make_unique<OursContestant>(f));
        levels.push_back(level);
    }
    auto zimg = std::make_unique<ZimgContestant>(*js, ZIMG_CPU_AUTO, &error);
    auto zimg64 = std::make_unique<ZimgContestant>(*js, ZIMG_CPU_AUTO_64B, &error);
    // Both graphs write to the same string, so one test covers them; it was still empty before,
    // since errors from our filters have already returned.
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    // Ownership moves into the list on the next line; this plain pointer stays valid as long as
    // the list does and gives access to the output afterwards.
    ZimgContestant *zimgView = zimg.get();
    order.push_back(std::move(zimg));
    order.push_back(std::move(zimg64));
    order.push_back(std::make_unique<MemcpyContestant>(*js->job));
    std::vector<long> frames;
    // Each contestant gets its own frame count, kept for every round, so slow and fast ones fill
    // blocks of similar length.
    for (auto &c : order)
        frames.push_back(c->Calibrate(kBlockSeconds));

    // Our levels come first in the list, then the others in the order they were added: with three
    // levels, zimg is at 3, zimg64 at 4 and memcpy at 5.
    const size_t ours = levels.size(), zimgAt = ours, zimg64At = ours + 1, memcpyAt = ours + 2;
    // The row is registered with a single iteration, so this body runs once and the rounds are
    // counted by the inner loop.
    for (auto _ : state) {
        double total = 0.0;
        for (int r = 0; r < gRounds; ++r) {
            std::vector<double> ms(order.size());
            for (size_t c = 0; c < order.size(); ++c) {
                const double t = order[c]->Run(frames[c]);
                if (t < 0.0) {
                    state.SkipWithError("a contestant failed");
                    return;
                }
                ms[c] = t * 1e3;
                // Run returns seconds per frame, so the block's length is that times its frames;
                // the sum is the time reported for the row.
                total += t * static_cast<double>(frames[c]);
            }
            // Stored only after the whole round has finished, so a contestant failing midway
            // leaves no list longer than its partners.
            js->zimgMs.push_back(ms[zimgAt]);
            js->zimg64Ms.push_back(ms[zimg64At]);
            js->memcpyMs.push_back(ms[memcpyAt]);
            for (size_t l = 0; l < ours; ++l) {
                PairedLevel &p = js->levels[bench::kLevels[levels[l]]];
                p.ms.push_back(ms[l]);
                // Dividing within the round cancels drift that slows both sides alike: 4 ms
                // against 5 ms gives 0.8, and so does 8 against 10 in a slower round. Below 1
                // means that ours is faster.
                p.perZimg.push_back(ms[l] / ms[zimgAt]);
                p.perZimg64.push_back(ms[l] / ms[zimg64At]);
                p.perMemcpy.push_back(ms[l] / ms[memcpyAt]);
            }
        }
        state.SetIterationTime(total);
    }
    // zimg's planes still hold its last frame, taken from the same source as our result, so the
    // two can be compared after the timing.
    if (!js->ourResult.empty())
        js->zimgDifference = MeanDifference(js->ourResult, zimgView->Out());
}

void SwscaleRow(benchmark::State &state, JobState *js)
{
    const Job &job = *js->job;
    // Whole pixels only: the margins rounded.
    const int32_t top = static_cast<int32_t>(std::lround(bench::Top(job)));
    // lround takes halves away from zero: J2's margins become top 10, bottom 21, left 31 and right
    // 40, which leaves 1849 x 1049 where zimg crops 1849.15 x 1049.25. Part of the difference
    // printed for swscale comes from that.
    const int32_t bottom = static_cast<int32_t>(std::lround(bench::Bottom(job)));
    const int32_t left = static_cast<int32_t>(std::lround(bench::Left(job)));
    const int32_t right = static_cast<int32_t>(std::lround(bench::Right(job)));
    const int32_t cropWidth = job.width - left - right;
    const int32_t cropHeight = job.height - top - bottom;

    SwsContext *ctx = sws_alloc_context();
    // Each step runs only if those before it succeeded, so a null context is not passed to the
    // option calls and one test at the end covers them.
    bool ok = ctx != nullptr;
    ok = ok && av_opt_set_int(ctx, "srcw", cropWidth, 0) >= 0;
    ok = ok && av_opt_set_int(ctx, "srch", cropHeight, 0) >= 0;
    ok = ok && av_opt_set_int(ctx, "src_format", AV_PIX_FMT_YUV444P16, 0) >= 0;
    ok = ok && av_opt_set_int(ctx, "dstw", job.outWidth, 0) >= 0;
    ok = ok && av_opt_set_int(ctx, "dsth", job.outHeight, 0) >= 0;
    ok = ok && av_opt_set_int(ctx, "dst_format", AV_PIX_FMT_YUV444P16, 0) >= 0;
    ok = ok && av_opt_set_int(ctx, "sws_flags", SWS_LANCZOS, 0) >= 0;  // param left at its 3 taps
    // One thread, like the contestants of the paired row.
    ok = ok && av_opt_set_int(ctx, "threads", 1, 0) >= 0;
    ok = ok && sws_init_context(ctx, nullptr, nullptr) >= 0;
    if (!ok) {
        sws_freeContext(ctx);
        state.SkipWithError("swscale: cannot set up the context");
        return;
    }
    Planes out(job.outWidth, job.outHeight);
    const uint8_t *src[4] = {};
    uint8_t *dst[4] = {};
    int srcStride[4] = {}, dstStride[4] = {};
    for (int k = 0; k < 3; ++k) {
        // The crop is made by moving the start pointer. The left margin is added while the pointer
        // still counts 16-bit samples, so J2's 31 columns move it 62 bytes; the stride stays that
        // of the full plane.
        src[k] = reinterpret_cast<const uint8_t *>(js->sourcePlanes->Row(k, top) + left);
        srcStride[k] = static_cast<int>(js->sourcePlanes->stride);
        dst[k] = reinterpret_cast<uint8_t *>(out.plane[k].get());
        dstStride[k] = static_cast<int>(out.stride);
    }
    for (auto _ : state) {
        // The cropped source is passed as one slice from row 0, so a single call should give the
        // complete output height. The loop is left by break, not return, so that the context is
        // still freed.
        if (sws_scale(ctx, src, srcStride, 0, cropHeight, dst, dstStride) != job.outHeight) {
            state.SkipWithError("swscale: wrong output height");
            break;
        }
        benchmark::ClobberMemory();
    }
    sws_freeContext(ctx);
    // Needs the paired row of the same job to have run earlier, which is why main registers that
    // one first. If it was filtered out, the difference stays negative and prints as a dash.
    if (!js->ourResult.empty())
        js->swscaleDifference = MeanDifference(js->ourResult, out);
}

// What our rows leave out: the source into a buffer laid out as the host's.
void CopyInRow(benchmark::State &state, JobState *js)
{
    const Job &job = *js->job;
    // The same stride and height that Prepare asks of the host, so the copy has the same gaps
    // between rows: J3's 640 pixels go into rows of 1920.
    const int32_t stride = std::max(job.width, job.outWidth);
    std::vector<Pixel> edit(static_cast<size_t>(stride) * std::max(job.height, job.outHeight));
    for (auto _ : state) {
        bench::CopyRows(js->source.data(), job.width, job.height, edit.data(), stride);
        benchmark::ClobberMemory();
    }
}

// Keeps each row's median (or its one run's time, without repetitions).
class TableReporter : public benchmark::ConsoleReporter {
public:
    // Filled while the benchmarks run and read by Get when the closing tables are printed. Both
    // maps are keyed by the registered name, such as "J1/swscale".
    std::map<std::string, double> medianMs;
    std::map<std::string, std::vector<double>> runsMs;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            if (r.error_occurred)
                continue;
            // The adjusted time is in the row's own unit; dividing by that unit's multiplier gives
            // seconds and the factor gives milliseconds. For a row in milliseconds, 2.5 becomes
            // 0.0025 and then 2.5 again.
            const double ms = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e3;
            if (r.run_type == Run::RT_Aggregate) {
                // Other aggregates, such as the mean, are not kept.
                if (r.aggregate_name == "median")
                    medianMs[r.run_name.function_name] = ms;
            } else {
                runsMs[r.run_name.function_name].push_back(ms);
            }
        }
        // The base class still prints the rows; this one only listens in.
        ConsoleReporter::ReportRuns(runs);
    }

    // Prefers the library's median and falls back on one computed from the single runs. A row that
    // did not run gives -1, so Cell shows a dash.
    double Get(const std::string &name) const
    {
        auto m = medianMs.find(name);
        if (m != medianMs.end())
            return m->second;
        auto r = runsMs.find(name);
        if (r == runsMs.end() || r->second.empty())
            return -1.0;
        std::vector<double> v = r->second;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
    }
};

// One round of the frame timer, for one job and level.
struct TimerRound {
    // A round is put together from a "frame" line and a "stage" line. Negative times mark the part
    // that has not been read.
    double ms = -1.0;
    std::string hash;
    double tables = -1.0, rows = -1.0, columns = -1.0;
    int32_t fast = 0, fallback = 0, border = 0;  // both axes
    std::string stageHash;
};

// job -> level -> round -> what the frame timer wrote.
typedef std::map<std::string, std::map<std::string, std::map<int, TimerRound>>> TimerRounds;

// The frame timer's thread rounds at its best level: job -> threads (0 the
// default) -> round -> {ms, hash}.
typedef std::map<std::string, std::map<int, std::map<int, std::pair<double, std::string>>>> ThreadRounds;

// `copies` gets the native timer's split copies the same way (empty hashes).
TimerRounds ReadRounds(const std::string &path, ThreadRounds *threadRounds, ThreadRounds *copies)
{
    // An empty path or a file that cannot be opened gives an empty result, and the printers that
    // depend on it then leave their section out.
    TimerRounds rounds;
    FILE *f = path.empty() ? nullptr : std::fopen(path.c_str(), "r");
    if (f == nullptr)
        return rounds;
    char line[512];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        // The widths in the scan formats below are one less than these arrays, which leaves room
        // for the ending zero.
        char job[16], level[16], hash[32];
        int round;
        double a, b, c;
        int hf, hb, hx, vf, vb, vx, threads;
        // A branch is taken only when every field converts. The leading word tells the kinds
        // apart: "frame J1 avx512 3 4.125 00ab" fails at once on "threads" and "copies", then
        // fills the five fields of the third. A line that fits none is passed over, and a repeated
        // round replaces the earlier one.
        if (std::sscanf(line, "threads %15s %15s %d %d %lf %31s", job, level, &threads, &round, &a, hash) == 6) {
            (*threadRounds)[job][threads][round] = {a, hash};
        } else if (std::sscanf(line, "copies %15s %d %d %lf", job, &threads, &round, &a) == 4) {
            (*copies)[job][threads][round] = {a, std::string()};
        } else if (std::sscanf(line, "frame %15s %15s %d %lf %31s", job, level, &round, &a, hash) == 5) {
            // The entry is made on first sight and found again later, so the frame and stage lines
            // of a round may come in either order.
            TimerRound &r = rounds[job][level][round];
            r.ms = a;
            r.hash = hash;
        } else if (std::sscanf(line, "stage %15s %15s %d %lf %lf %lf %d %d %d %d %d %d %31s", job,
                               level, &round, &a, &b, &c, &hf, &hb, &hx, &vf, &vb, &vx, hash) == 13) {
            TimerRound &r = rounds[job][level][round];
            r.tables = a;
            r.rows = b;
            r.columns = c;
            // The line gives fast, fallback and border counts for the horizontal axis and then for
            // the vertical one; the two axes are added up here.
            r.fast = hf + vf;
            r.fallback = hb + vb;
            r.border = hx + vx;
            r.stageHash = hash;
        }
    }
    std::fclose(f);
    return rounds;
}

const std::map<int, TimerRound> *Find(const TimerRounds &t, const std::string &job,
                                       const std::string &level)
{
    // Looks up without inserting, as the rounds are const, so a missing job and a missing level
    // both come back as null.
    auto j = t.find(job);
    if (j == t.end())
        return nullptr;
    auto l = j->second.find(level);
    return l == j->second.end() ? nullptr : &l->second;
}

std::string Cell(double v, const char *format = "%9.3f")
{
    if (!(v >= 0.0)) {  // none (negative or NaN): "-", right-aligned in the format's width
        // Reads the width after the percent sign, so formats must start with one: "%9.3f" gives 9,
        // hence eight spaces and the dash, and the column keeps its place.
        const int width = std::atoi(format + 1);
        return std::string(static_cast<size_t>(width > 1 ? width - 1 : 0), ' ') + "-";
    }
    char text[32];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

std::string HashText(uint64_t h)
{
    char text[32];
    // Hashes are compared as text with those in the rounds files, so the leading zeros matter.
    std::snprintf(text, sizeof text, "%016" PRIx64, h);
    return text;
}

// Median over rounds of one field of the timer's rounds.
template <typename Field>
double MedianOf(const std::map<int, TimerRound> *rounds, Field field)
{
    // Rounds where the field was not read are negative and are left out, so they do not pull the
    // median down. Null rounds or none with a value give -1.
    std::vector<double> v;
    if (rounds != nullptr)
        for (const auto &r : *rounds)
            if (field(r.second) >= 0.0)
                v.push_back(field(r.second));
    return bench::Median(v);
}

// The ratio of the least of `a` to the least of `b`: on a shared machine,
// the rounds nothing else slowed down. NaN (an empty cell) without both.
double FastestRatio(const std::vector<double> &a, const std::vector<double> &b)
{
    const auto positive = [](const std::vector<double> &v) {
        // Zero stands for nothing found yet, which works because only positive times are accepted.
        double least = 0.0;
        for (double x : v)
            if (x > 0.0 && (least == 0.0 || x < least))
                least = x;
        return least;
    };
    const double la = positive(a), lb = positive(b);
    // The two minima may come from different rounds: {4.2, 4.0, 5.1} against {5.0, 5.4} gives 4.0
    // / 5.0 = 0.8.
    return la > 0.0 && lb > 0.0 ? la / lb : std::nan("");
}

void PrintPaired()
{
    std::printf("\nPaired, native, one thread: each of %d rounds runs ours at every level, then zimg\n"
                "twice, then memcpy, each for about %.0f ms. Times are medians over the rounds; ratios are\n"
                "medians of the per-round ratios, with their lowest and highest; fastest: the ratio\n"
                "of each side's fastest round, what the code does when the shared machine lets it.\n"
                "ours: the frame callback through the stand-in host, tables built inside each frame,\n"
                "the copy of the source into the edit buffer left out. zimg and zimg64: u16 YUV 4:4:4,\n"
                "Lanczos 3 taps, the sub-pixel crop as its active region, graph built once; zimg with\n"
                "its default CPU choice (ZIMG_CPU_AUTO), which may keep to 256-bit vectors on a CPU\n"
                "with AVX-512, zimg64 with 512-bit ones allowed (ZIMG_CPU_AUTO_64B), as our avx512\n"
                "level uses them. memcpy: W*H*6 + outW*H*6 + outW*outH*6 bytes.\n\n",
                gRounds, kBlockSeconds * 1e3);
    std::printf("%-4s %-6s %9s %9s %9s %9s %9s %-13s %8s %9s %-13s %9s %-13s\n", "job", "level", "ours", "zimg",
                "zimg64", "memcpy", "ours/zimg", "  (range)", "fastest", "ours/z64", "  (range)", "ours/mcpy",
                "  (range)");
    for (const JobState &js : gJobs) {
        for (const char *level : bench::kLevels) {
            // Only levels with finished rounds have an entry, so those that were skipped or failed
            // early take no line.
            auto l = js.levels.find(level);
            if (l == js.levels.end())
                continue;
            const PairedLevel &p = l->second;
            const auto range = [](const std::vector<double> &v) {
                if (v.empty())
                    return std::string("");
                char text[32];
                std::snprintf(text, sizeof text, " (%.2f-%.2f)", *std::min_element(v.begin(), v.end()),
                              *std::max_element(v.begin(), v.end()));
                return std::string(text);
            };
            // The ratio column is not the quotient of the columns before it. With ours at 4, 6, 9
            // and zimg at 5, 10, 9 the medians are 6 and 9, or 0.67, while the ratios 0.8, 0.6 and
            // 1.0 have the median 0.8. The strings made for the arguments live until the call
            // returns.
            std::printf("%-4s %-6s %s %s %s %s %s %-13s %s %s %-13s %s %-13s\n", js.job->name, level,
                        Cell(bench::Median(p.ms)).c_str(), Cell(bench::Median(js.zimgMs)).c_str(),
                        Cell(bench::Median(js.zimg64Ms)).c_str(), Cell(bench::Median(js.memcpyMs)).c_str(),
                        Cell(bench::Median(p.perZimg), "%9.2f").c_str(), range(p.perZimg).c_str(),
                        Cell(FastestRatio(p.ms, js.zimgMs), "%8.2f").c_str(),
                        Cell(bench::Median(p.perZimg64), "%9.2f").c_str(), range(p.perZimg64).c_str(),
                        Cell(bench::Median(p.perMemcpy), "%9.2f").c_str(), range(p.perMemcpy).c_str());
        }
    }
    for (const char *level : bench::kLevels)
        if (!bench::CpuHas(level))
            std::printf("ours %s: skipped, this CPU lacks it\n", level);
}

void PrintStages(const char *build, const TimerRounds &t)
{
    if (t.empty())
        return;
    std::printf("\nStages, %s (frame timer, pinned): medians over its rounds, ms per frame. tables:\n"
                "both axes' weight tables; rows with the fast sine, rows that fell back on std::sin,\n"
                "rows at the borders (std::sin always), both axes together.\n\n",
                build);
    std::printf("%-4s %-6s %9s %9s %9s %9s %7s %8s %7s  %s\n", "job", "level", "frame", "tables",
                "horiz", "vert", "fast", "fellback", "border", "stages' bits");
    for (const JobState &js : gJobs) {
        for (const char *level : bench::kLevels) {
            const auto *rounds = Find(t, js.job->name, level);
            if (rounds == nullptr || rounds->empty())
                continue;
            // The row counts are shown from the highest-numbered round; only the times are
            // medians.
            const TimerRound &last = rounds->rbegin()->second;
            // The stages must give the frame's bits in every round. A round that has only one of
            // its two lines counts as different, since the other hash is empty.
            bool same = true;
            for (const auto &r : *rounds)
                same = same && r.second.stageHash == r.second.hash;
            std::printf("%-4s %-6s %s %s %s %s %7d %8d %7d  %s\n", js.job->name, level,
                        Cell(MedianOf(rounds, [](const TimerRound &r) { return r.ms; })).c_str(),
                        Cell(MedianOf(rounds, [](const TimerRound &r) { return r.tables; })).c_str(),
                        Cell(MedianOf(rounds, [](const TimerRound &r) { return r.rows; })).c_str(),
                        Cell(MedianOf(rounds, [](const TimerRound &r) { return r.columns; })).c_str(),
                        last.fast, last.fallback, last.border,
                        same ? "the frame's" : "DIFFER from the frame");
        }
    }
}

// The 32-bit frame timer's rounds against the native ones run beside them.
void PrintBuilds(const TimerRounds &native, const TimerRounds &win32)
{
    if (native.empty() || win32.empty())
        return;
    std::printf("\n32-bit build under wine against the native build, both pinned to one core and run\n"
                "in turn round by round: ms per frame (medians) and the median of the per-round\n"
                "ratios 32-bit / native, at the same level and best against best; fastest: the\n"
                "ratio of each build's fastest round.\n\n");
    std::printf("%-4s %-6s %9s %9s %7s %-13s %8s\n", "job", "level", "native", "32-bit", "32/64", "  (range)",
                "fastest");
    for (const JobState &js : gJobs) {
        // For each round, the fastest time of either build over the levels seen so far. The two
        // maps get their keys together, so a round in one is also in the other.
        std::map<int, double> bestNative, bestWin32;
        for (const char *level : bench::kLevels) {
            const auto *n = Find(native, js.job->name, level);
            const auto *w = Find(win32, js.job->name, level);
            if (n == nullptr || w == nullptr)
                continue;
            std::vector<double> ratios, nativeMs, win32Ms;
            for (const auto &r : *w) {
                // Pairs the builds by round number, and a round that only one of them has is
                // dropped. The native time must be above zero because it is the divisor.
                auto m = n->find(r.first);
                if (m == n->end() || m->second.ms <= 0.0 || r.second.ms < 0.0)
                    continue;
                ratios.push_back(r.second.ms / m->second.ms);
                nativeMs.push_back(m->second.ms);
                win32Ms.push_back(r.second.ms);
                double &bn = bestNative[r.first], &bw = bestWin32[r.first];
                // A fresh map entry is 0.0, which means no time yet, so the first level sets it
                // and later ones can only lower it.
                bn = bn == 0.0 ? m->second.ms : std::min(bn, m->second.ms);
                bw = bw == 0.0 ? r.second.ms : std::min(bw, r.second.ms);
            }
            char range[40] = "";
            if (!ratios.empty())
                std::snprintf(range, sizeof range, " (%.2f-%.2f)",
                              *std::min_element(ratios.begin(), ratios.end()),
                              *std::max_element(ratios.begin(), ratios.end()));
            // The two time columns use every round of their build, while the ratios use only the
            // paired ones, so the counts behind them can differ.
            std::printf("%-4s %-6s %s %s %s %-13s %s\n", js.job->name, level,
                        Cell(MedianOf(n, [](const TimerRound &r) { return r.ms; })).c_str(),
                        Cell(MedianOf(w, [](const TimerRound &r) { return r.ms; })).c_str(),
                        Cell(bench::Median(ratios), "%7.2f").c_str(), range,
                        Cell(FastestRatio(win32Ms, nativeMs), "%8.2f").c_str());
        }
        std::vector<double> best, bn, bw;
        for (const auto &r : bestWin32) {
            // Each build may win with a different level. Native times of 4.0 and 3.0 against 4.4
            // and 3.6 in one round compare 3.6 with 3.0, a ratio of 1.2.
            best.push_back(r.second / bestNative[r.first]);
            bn.push_back(bestNative[r.first]);
            bw.push_back(r.second);
        }
        std::printf("%-4s %-6s %s %s %s\n", js.job->name, "best", Cell(bench::Median(bn)).c_str(),
                    Cell(bench::Median(bw)).c_str(), Cell(bench::Median(best), "%7.2f").c_str());
    }
}

// Min-max of a list as " (a-b)", or nothing.
std::string Range(const std::vector<double> &v)
{
    if (v.empty())
        return "";
    char text[40];
    std::snprintf(text, sizeof text, " (%.2f-%.2f)", *std::min_element(v.begin(), v.end()),
                  *std::max_element(v.begin(), v.end()));
    return text;
}

// Slice threads: each build's frame on N threads against its own one-thread
// frame of the same round, and the 32-bit build against the native one.
void PrintThreads(const ThreadRounds &native, const ThreadRounds &win32, const ThreadRounds &copies)
{
    if (native.empty() && win32.empty())
        return;
    std::printf("\nSlice threads, best level (frame timer): 1, 2 and 4 threads pinned to four cores,\n"
                "then the default (every core, unpinned), the builds in turn round by round. ms per\n"
                "frame (medians); x1: the median of the per-round ratios one thread / N threads\n"
                "(the speed-up), with the range; fast: the same of each count's fastest round;\n"
                "32/64: the per-round ratio 32-bit / native; copy x1: the same speed-up of a copy of\n"
                "the bytes the frame moves at the least (source, intermediate, result), cut over as\n"
                "many threads pinned to the same cores, the ceiling this machine's memory sets.\n\n");
    std::printf("%-4s %-8s %9s %-6s%-13s%6s %9s %-6s%-13s%6s %7s%-13s%s\n", "job", "threads", "native", " x1", "",
                "fast", "32-bit", " x1", "", "fast", "32/64", "", " copy x1");
    for (const JobState &js : gJobs) {
        const auto n = native.find(js.job->name), w = win32.find(js.job->name);
        std::map<int, std::map<int, std::pair<double, std::string>>> none;
        const auto &nr = n != native.end() ? n->second : none;
        const auto &wr = w != win32.end() ? w->second : none;
        // Zero is the key for the default thread count and goes last, as in the heading.
        for (int threads : {1, 2, 4, 0}) {
            std::string cells;
            for (int b = 0; b < 2; ++b) {
                const auto &rounds = b == 0 ? nr : wr;
                const auto t = rounds.find(threads), one = rounds.find(1);
                std::vector<double> ms, speedUp, oneMs;
                // Every one-thread round is kept here, paired or not, because the fastest-round
                // figure compares minima and needs no partner.
                if (one != rounds.end())
                    for (const auto &r : one->second)
                        oneMs.push_back(r.second.first);
                if (t != rounds.end()) {
                    for (const auto &r : t->second) {
                        ms.push_back(r.second.first);
                        // The speed-up is the one-thread time over this count's time in the same
                        // round: 8.0 ms against 2.5 ms is 3.2. On the one-thread line it is
                        // therefore 1.00.
                        if (one != rounds.end() && one->second.count(r.first) != 0 && r.second.first > 0.0)
                            speedUp.push_back(one->second.at(r.first).first / r.second.first);
                    }
                }
                char text[128];
                std::snprintf(text, sizeof text, " %s %-6s%-13s%s", Cell(bench::Median(ms)).c_str(),
                              Cell(bench::Median(speedUp), "%5.2f").c_str(), Range(speedUp).c_str(),
                              Cell(FastestRatio(oneMs, ms), "%6.2f").c_str());
                cells += text;
            }
            std::vector<double> ratios;
            const auto nt = nr.find(threads), wt = wr.find(threads);
            // Here the ratio is between builds at the same thread count, so above 1 means that the
            // 32-bit build took longer.
            if (nt != nr.end() && wt != wr.end())
                for (const auto &r : wt->second)
                    if (nt->second.count(r.first) != 0 && nt->second.at(r.first).first > 0.0)
                        ratios.push_back(r.second.first / nt->second.at(r.first).first);
            // The same division as for the frames, on the copy rounds, so the two speed-ups can be
            // read side by side. A count without copy rounds shows a dash.
            std::vector<double> copySpeedUp;
            const auto c = copies.find(js.job->name);
            if (c != copies.end() && c->second.count(threads) != 0 && c->second.count(1) != 0)
                for (const auto &r : c->second.at(threads))
                    if (c->second.at(1).count(r.first) != 0 && r.second.first > 0.0)
                        copySpeedUp.push_back(c->second.at(1).at(r.first).first / r.second.first);
            std::printf("%-4s %-8s%s %s%-13s %s%s\n", js.job->name,
                        threads > 0 ? std::to_string(threads).c_str() : "default", cells.c_str(),
                        Cell(bench::Median(ratios), "%7.2f").c_str(), Range(ratios).c_str(),
                        Cell(bench::Median(copySpeedUp), "%5.2f").c_str(), Range(copySpeedUp).c_str());
        }
    }
}

void PrintTable(const TableReporter &rep, const TimerRounds &native, const TimerRounds &win32,
                const ThreadRounds &nativeThreads, const ThreadRounds &win32Threads, const ThreadRounds &copies)
{
    const std::string plugin = bench::PluginPath();
    // Checked before the tables, because without the variable the lines per level would only
    // repeat one measurement under different names.
    if (!bench::LibraryMentions(plugin, "DRAVEL_CPU"))
        std::printf("%s does not read DRAVEL_CPU: every level ran the same scalar code.\n",
                    plugin.c_str());
    PrintPaired();

    std::printf("\nBlock-timed (Google Benchmark, median of its repetitions): swscale (YUV444P16,\n"
                "SWS_LANCZOS, the crop rounded to whole pixels) and copy-in, the copy of the source\n"
                "that ours leaves out. |ours-zimg|, |ours-sws|: mean absolute difference of the\n"
                "results in sample units. bits: our result's hash across levels, builds and stages.\n\n");
    std::printf("%-4s %9s %9s %12s %12s  %s\n", "job", "swscale", "copy-in", "|ours-zimg|", "|ours-sws|",
                "bits");
    for (const JobState &js : gJobs) {
        const std::string j = js.job->name;
        bool same = true;
        std::string first;
        // The first level in the map is the reference, and the others must match it exactly.
        for (const auto &h : js.hashes) {
            if (first.empty())
                first = HashText(h.second);
            same = same && HashText(h.second) == first;
        }
        bool builds = false;
        for (const TimerRounds *t : {&native, &win32}) {
            auto jt = t->find(j);
            if (jt == t->end())
                continue;
            // Set only when the 32-bit file has this job, as it chooses the wording of the verdict
            // below.
            builds = builds || t == &win32;
            for (const auto &l : jt->second)
                for (const auto &r : l.second)
                    same = same && (first.empty() || (r.second.hash == first && r.second.stageHash == first));
        }
        for (const ThreadRounds *t : {&nativeThreads, &win32Threads}) {
            auto jt = t->find(j);
            if (jt == t->end())
                continue;
            // Splitting the work over threads must not change a bit, so these rounds are held to
            // the same reference.
            for (const auto &n : jt->second)
                for (const auto &r : n.second)
                    same = same && (first.empty() || r.second.second == first);
        }
        std::printf("%-4s %s %s %s %s  %s\n", j.c_str(), Cell(rep.Get(j + "/swscale")).c_str(),
                    Cell(rep.Get(j + "/copy-in")).c_str(), Cell(js.zimgDifference, "%12.2f").c_str(),
                    Cell(js.swscaleDifference, "%12.2f").c_str(),
                    first.empty() ? "-"
                    : !same       ? "DIFFER"
                    : builds      ? "same on every level, both builds, stages and threads too"
                                  : "same on every level");
    }
    PrintStages("native", native);
    PrintStages("32-bit build under wine", win32);
    PrintBuilds(native, win32);
    PrintThreads(nativeThreads, win32Threads, copies);
    std::printf("\nAims: ours/zimg <= 0.8 on J1-J4, one thread; 32/64 <= 1.15 on every job; 4 threads\n"
                "x1 >= 3 on J1 and J3 in both builds; J2's tables <= 0.1 ms native and <= 0.3 ms in the\n"
                "32-bit build.\n");
}

}  // namespace

int main(int argc, char **argv)
{
    // Our own flags out, repetitions in by default (a later flag overrides).
    std::string nativePath, win32Path;
    std::vector<char *> args = {argv[0]};
    // Static writable arrays, because the argument list holds plain char pointers and has to stay
    // valid while the library reads it.
    static char repetitionsFlag[] = "--benchmark_repetitions=5";
    static char aggregatesFlag[] = "--benchmark_display_aggregates_only=true";
    args.push_back(repetitionsFlag);
    args.push_back(aggregatesFlag);
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        // The number is the length of the prefix: it limits the comparison and then skips to the
        // value.
        if (std::strncmp(a, "--native_rounds=", 16) == 0) {
            nativePath = a + 16;
            continue;
        }
        if (std::strncmp(a, "--win32_rounds=", 15) == 0) {
            win32Path = a + 15;
            continue;
        }
        if (std::strncmp(a, "--rounds=", 9) == 0) {
            // Text that is not a number reads as 0 and becomes one round, so the paired lists are
            // not left empty for that reason.
            gRounds = std::max(1, std::atoi(a + 9));
            continue;
        }
        args.push_back(argv[i]);
    }
    // Counted before the closing null is added, as argc does not include it either.
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    // Initialize takes out the flags it knows, so whatever is left besides the program name is a
    // mistake and ends the run before the slow part.
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 2;

    gJobs.resize(bench::Jobs().size());
    for (size_t i = 0; i < gJobs.size(); ++i) {
        JobState &js = gJobs[i];
        js.job = &bench::Jobs()[i];
        // Sources and planes are made once, before any timing, and shared by the job's rows, which
        // only read them.
        js.source = bench::MakeSource(js.job->width, js.job->height);
        js.sourcePlanes = std::make_unique<Planes>(js.job->width, js.job->height);
        ToPlanes(js.source, *js.sourcePlanes);
    }
    for (JobState &js : gJobs) {
        // The names must stay as they are used in PrintTable, which looks up "/swscale" and
        // "/copy-in" by text. Rows run in the order registered, so the paired one has stored our
        // result by the time swscale wants it.
        const std::string j = js.job->name;
        // The rounds are the repetitions here: one run of them all.
        benchmark::RegisterBenchmark((j + "/paired").c_str(), PairedRow, &js)
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(1)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((j + "/swscale").c_str(), SwscaleRow, &js)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((j + "/copy-in").c_str(), CopyInRow, &js)
            ->Unit(benchmark::kMillisecond);
    }

    TableReporter reporter;
    // Returns when all rows have run, so the state in gJobs and the reporter is complete for the
    // tables.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    ThreadRounds nativeThreads, win32Threads, copies;
    // Both reads add to the same copies map, while frame and thread rounds are kept apart by
    // build.
    const TimerRounds native = ReadRounds(nativePath, &nativeThreads, &copies);
    const TimerRounds win32 = ReadRounds(win32Path, &win32Threads, &copies);
    PrintTable(reporter, native, win32, nativeThreads, win32Threads, copies);
    benchmark::Shutdown();
    return 0;
}
