// Frame times of our filter, through its exported table, against zimg and
// swscale doing the same crop and Lanczos-3 scale on the same content, and
// against memcpy of the bytes the two passes read and write at the least.
// Every row runs on this one thread. A closing table of medians and ratios
// follows the benchmark output.
//
//   dravel_bench [--win32_results=FILE] [benchmark flags]
//
// FILE is what `dravel_frame_timer --out FILE` wrote for the 32-bit build;
// its medians go into the closing table beside ours.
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
        stride = (static_cast<ptrdiff_t>(w) * 2 + 63) / 64 * 64;
        for (auto &p : plane) {
            p.reset(static_cast<uint16_t *>(std::aligned_alloc(64, static_cast<size_t>(stride) * h)));
            std::memset(p.get(), 0, static_cast<size_t>(stride) * h);
        }
    }
    uint16_t *Row(int k, int32_t r) const
    {
        return reinterpret_cast<uint16_t *>(reinterpret_cast<unsigned char *>(plane[k].get()) +
                                            r * stride);
    }
};

// The same content offset to unsigned: the sign bit flipped.
void ToPlanes(const std::vector<Pixel> &px, Planes &out)
{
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

struct JobState {
    const Job *job = nullptr;
    std::vector<Pixel> source;
    std::unique_ptr<Planes> sourcePlanes;
    std::vector<Pixel> ourResult;  // from the first level that ran
    std::map<std::string, uint64_t> hashes;  // by level
    double zimgDifference = -1.0, swscaleDifference = -1.0;
};

std::vector<JobState> gJobs;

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

void OursRow(benchmark::State &state, JobState *js, int level)
{
    std::string error;
    bench::OurFilter *f = Ours(level, &error);
    if (f == nullptr || (f->job() != js->job && !f->Prepare(*js->job, &js->source, &error))) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        f->CopyIn();  // outside the measured time
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = f->Frame();
        const auto t1 = std::chrono::steady_clock::now();
        if (!ok) {
            state.SkipWithError("the frame callback failed or returned another size");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    js->hashes[bench::kLevels[level]] = f->ResultHash();
    if (js->ourResult.empty())
        js->ourResult = f->Result();
}

struct ZimgGraph {
    zimg_filter_graph *graph = nullptr;
    void *tmp = nullptr;
    std::unique_ptr<Planes> out;
    ~ZimgGraph()
    {
        zimg_filter_graph_free(graph);
        std::free(tmp);
    }
};

std::string ZimgError()
{
    char message[1024];
    zimg_get_last_error(message, sizeof message);
    return message;
}

void ZimgRow(benchmark::State &state, JobState *js)
{
    const Job &job = *js->job;
    // Built once, outside the timed loop: zimg's best case.
    ZimgGraph g;
    zimg_image_format in, out;
    zimg_image_format_default(&in, ZIMG_API_VERSION);
    in.width = static_cast<unsigned>(job.width);
    in.height = static_cast<unsigned>(job.height);
    in.pixel_type = ZIMG_PIXEL_WORD;
    in.color_family = ZIMG_COLOR_YUV;
    in.matrix_coefficients = ZIMG_MATRIX_BT709;
    in.depth = 16;
    in.pixel_range = ZIMG_RANGE_FULL;
    out = in;
    out.width = static_cast<unsigned>(job.outWidth);
    out.height = static_cast<unsigned>(job.outHeight);
    in.active_region.left = bench::Left(job);
    in.active_region.top = bench::Top(job);
    in.active_region.width = job.width - (bench::Left(job) + bench::Right(job));
    in.active_region.height = job.height - (bench::Top(job) + bench::Bottom(job));

    zimg_graph_builder_params params;
    zimg_graph_builder_params_default(&params, ZIMG_API_VERSION);
    params.resample_filter = ZIMG_RESIZE_LANCZOS;
    params.filter_param_a = 3;
    params.resample_filter_uv = ZIMG_RESIZE_LANCZOS;
    params.filter_param_a_uv = 3;
    params.cpu_type = ZIMG_CPU_AUTO;
    g.graph = zimg_filter_graph_build(&in, &out, &params);
    size_t tmpSize = 0;
    if (g.graph == nullptr || zimg_filter_graph_get_tmp_size(g.graph, &tmpSize) != ZIMG_ERROR_SUCCESS) {
        state.SkipWithError(("zimg: " + ZimgError()).c_str());
        return;
    }
    g.tmp = std::aligned_alloc(64, (tmpSize + 63) / 64 * 64);
    g.out = std::make_unique<Planes>(job.outWidth, job.outHeight);

    zimg_image_buffer_const src = {};
    zimg_image_buffer dst = {};
    src.version = ZIMG_API_VERSION;
    dst.version = ZIMG_API_VERSION;
    for (int k = 0; k < 3; ++k) {
        src.plane[k].data = js->sourcePlanes->plane[k].get();
        src.plane[k].stride = js->sourcePlanes->stride;
        src.plane[k].mask = ZIMG_BUFFER_MAX;
        dst.plane[k].data = g.out->plane[k].get();
        dst.plane[k].stride = g.out->stride;
        dst.plane[k].mask = ZIMG_BUFFER_MAX;
    }
    for (auto _ : state) {
        if (zimg_filter_graph_process(g.graph, &src, &dst, g.tmp, nullptr, nullptr, nullptr,
                                      nullptr) != ZIMG_ERROR_SUCCESS) {
            state.SkipWithError(("zimg: " + ZimgError()).c_str());
            break;
        }
        benchmark::ClobberMemory();
    }
    if (!js->ourResult.empty())
        js->zimgDifference = MeanDifference(js->ourResult, *g.out);
}

void SwscaleRow(benchmark::State &state, JobState *js)
{
    const Job &job = *js->job;
    // Whole pixels only: the margins rounded.
    const int32_t top = static_cast<int32_t>(std::lround(bench::Top(job)));
    const int32_t bottom = static_cast<int32_t>(std::lround(bench::Bottom(job)));
    const int32_t left = static_cast<int32_t>(std::lround(bench::Left(job)));
    const int32_t right = static_cast<int32_t>(std::lround(bench::Right(job)));
    const int32_t cropWidth = job.width - left - right;
    const int32_t cropHeight = job.height - top - bottom;

    SwsContext *ctx = sws_alloc_context();
    bool ok = ctx != nullptr;
    ok = ok && av_opt_set_int(ctx, "srcw", cropWidth, 0) >= 0;
    ok = ok && av_opt_set_int(ctx, "srch", cropHeight, 0) >= 0;
    ok = ok && av_opt_set_int(ctx, "src_format", AV_PIX_FMT_YUV444P16, 0) >= 0;
    ok = ok && av_opt_set_int(ctx, "dstw", job.outWidth, 0) >= 0;
    ok = ok && av_opt_set_int(ctx, "dsth", job.outHeight, 0) >= 0;
    ok = ok && av_opt_set_int(ctx, "dst_format", AV_PIX_FMT_YUV444P16, 0) >= 0;
    ok = ok && av_opt_set_int(ctx, "sws_flags", SWS_LANCZOS, 0) >= 0;  // param left at its 3 taps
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
        src[k] = reinterpret_cast<const uint8_t *>(js->sourcePlanes->Row(k, top) + left);
        srcStride[k] = static_cast<int>(js->sourcePlanes->stride);
        dst[k] = reinterpret_cast<uint8_t *>(out.plane[k].get());
        dstStride[k] = static_cast<int>(out.stride);
    }
    for (auto _ : state) {
        if (sws_scale(ctx, src, srcStride, 0, cropHeight, dst, dstStride) != job.outHeight) {
            state.SkipWithError("swscale: wrong output height");
            break;
        }
        benchmark::ClobberMemory();
    }
    sws_freeContext(ctx);
    if (!js->ourResult.empty())
        js->swscaleDifference = MeanDifference(js->ourResult, out);
}

// The bytes a frame moves at the least: the source read, the intermediate
// written and read, the result written.
void MemcpyRow(benchmark::State &state, JobState *js)
{
    const Job &job = *js->job;
    const size_t sizes[3] = {static_cast<size_t>(job.width) * job.height * 6,
                             static_cast<size_t>(job.outWidth) * job.height * 6,
                             static_cast<size_t>(job.outWidth) * job.outHeight * 6};
    std::vector<unsigned char> from[3], to[3];
    for (int i = 0; i < 3; ++i) {
        from[i].assign(sizes[i], static_cast<unsigned char>(i + 1));
        to[i].assign(sizes[i], 0);
    }
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i)
            std::memcpy(to[i].data(), from[i].data(), sizes[i]);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(sizes[0] + sizes[1] + sizes[2]));
}

// What our rows leave out: the source into a buffer laid out as the host's.
void CopyInRow(benchmark::State &state, JobState *js)
{
    const Job &job = *js->job;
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
    std::map<std::string, double> medianMs;
    std::map<std::string, std::vector<double>> runsMs;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            if (r.error_occurred)
                continue;
            const double ms = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e3;
            if (r.run_type == Run::RT_Aggregate) {
                if (r.aggregate_name == "median")
                    medianMs[r.run_name.function_name] = ms;
            } else {
                runsMs[r.run_name.function_name].push_back(ms);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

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

struct Win32Result {
    double ms = -1.0;
    std::string hash;
};

// job -> level -> result, from the frame timer's file.
std::map<std::string, std::map<std::string, Win32Result>> ReadWin32(const std::string &path)
{
    std::map<std::string, std::map<std::string, Win32Result>> results;
    FILE *f = std::fopen(path.c_str(), "r");
    if (f == nullptr)
        return results;
    char job[16], level[16], hash[32];
    double ms;
    while (std::fscanf(f, "%15s %15s %lf %31s", job, level, &ms, hash) == 4)
        results[job][level] = Win32Result{ms, hash};
    std::fclose(f);
    return results;
}

std::string Cell(double v, const char *format = "%9.3f")
{
    if (v < 0.0)
        return "        -";
    char text[32];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

std::string HashText(uint64_t h)
{
    char text[32];
    std::snprintf(text, sizeof text, "%016" PRIx64, h);
    return text;
}

void PrintTable(const TableReporter &rep, int repetitions, const std::string &win32Path)
{
    const auto win32 = ReadWin32(win32Path);
    const bool haveWin32 = !win32.empty();
    const std::string plugin = bench::PluginPath();

    std::printf("\nClosing table: median of %d repetitions, ms per frame, one thread.\n", repetitions);
    std::printf("ours: the frame callback through the stand-in host, weight tables built inside each\n"
                "frame; the copy of the source into the edit buffer before each frame is left out of\n"
                "its time (manual timing) and shown alone as copy-in. zimg: u16 YUV 4:4:4, Lanczos 3\n"
                "taps, the sub-pixel crop as its active region, graph built once. swscale: YUV444P16,\n"
                "SWS_LANCZOS, the crop rounded to whole pixels. memcpy: W*H*6 + outW*H*6 + outW*outH*6\n"
                "bytes.\n");
    if (!bench::LibraryMentions(plugin, "DRAVEL_CPU"))
        std::printf("%s does not read DRAVEL_CPU: every level ran the same scalar code.\n",
                    plugin.c_str());

    int describeWidth = 24;
    for (const JobState &js : gJobs)
        describeWidth = std::max(describeWidth, static_cast<int>(bench::Describe(*js.job).size()));
    std::printf("\n%-4s %-*s", "job", describeWidth, "");
    for (const char *level : bench::kLevels)
        std::printf(" %9s", (std::string("ours ") + level).c_str());
    std::printf(" %9s %9s %9s %9s\n", "zimg", "swscale", "memcpy", "copy-in");
    for (const JobState &js : gJobs) {
        const std::string j = js.job->name;
        std::printf("%-4s %-*s", j.c_str(), describeWidth, bench::Describe(*js.job).c_str());
        for (const char *level : bench::kLevels)
            std::printf(" %s", Cell(rep.Get(j + "/ours/" + level)).c_str());
        std::printf(" %s %s %s %s\n", Cell(rep.Get(j + "/zimg")).c_str(),
                    Cell(rep.Get(j + "/swscale")).c_str(), Cell(rep.Get(j + "/memcpy")).c_str(),
                    Cell(rep.Get(j + "/copy-in")).c_str());
        if (haveWin32) {
            std::printf("%-4s %-*s", "", describeWidth, "  32-bit build under wine");
            for (const char *level : bench::kLevels) {
                double ms = -1.0;
                auto jt = win32.find(j);
                if (jt != win32.end() && jt->second.count(level) != 0)
                    ms = jt->second.at(level).ms;
                std::printf(" %s", Cell(ms).c_str());
            }
            std::printf("\n");
        }
    }
    for (const char *level : bench::kLevels)
        if (!bench::CpuHas(level))
            std::printf("ours %s: skipped, this CPU lacks it\n", level);
    if (!haveWin32)
        std::printf("No 32-bit results%s%s.\n", win32Path.empty() ? "" : " in ", win32Path.c_str());

    std::printf("\n%-4s %-6s %9s %9s %12s %9s %9s %7s %12s %12s  %s\n", "job", "best", "ours",
                "ours/zimg", "ours/swscale", "ours/mcpy", "32-bit", "32/64", "|ours-zimg|",
                "|ours-sws|", "bits");
    for (const JobState &js : gJobs) {
        const std::string j = js.job->name;
        const char *best = nullptr;
        double ours = -1.0;
        for (const char *level : bench::kLevels) {
            const double t = rep.Get(j + "/ours/" + level);
            if (t >= 0.0 && (ours < 0.0 || t < ours)) {
                ours = t;
                best = level;
            }
        }
        double ours32 = -1.0;
        bool same = true;
        std::string first;
        for (const auto &h : js.hashes) {
            if (first.empty())
                first = HashText(h.second);
            same = same && HashText(h.second) == first;
        }
        auto jt = win32.find(j);
        if (jt != win32.end())
            for (const auto &l : jt->second) {
                if (ours32 < 0.0 || l.second.ms < ours32)
                    ours32 = l.second.ms;
                same = same && (first.empty() || l.second.hash == first);
            }
        const auto ratio = [](double a, double b) { return a >= 0.0 && b > 0.0 ? a / b : -1.0; };
        std::printf("%-4s %-6s %s %s %s %s %s %s %s %s  %s\n", j.c_str(), best != nullptr ? best : "-",
                    Cell(ours).c_str(), Cell(ratio(ours, rep.Get(j + "/zimg")), "%9.2f").c_str(),
                    Cell(ratio(ours, rep.Get(j + "/swscale")), "%12.2f").c_str(),
                    Cell(ratio(ours, rep.Get(j + "/memcpy")), "%9.2f").c_str(), Cell(ours32).c_str(),
                    Cell(ratio(ours32, ours), "%7.2f").c_str(),
                    Cell(js.zimgDifference, "%12.2f").c_str(),
                    Cell(js.swscaleDifference, "%12.2f").c_str(),
                    first.empty() ? "-"
                    : !same       ? "DIFFER"
                    : haveWin32   ? "same on every level, both builds"
                                  : "same on every level");
    }
    std::printf("\nGoals: ours/zimg <= 0.8 on J1-J4; ours/memcpy <= 1.5 on J1 and J2; 32/64 within 1.25.\n"
                "|ours-zimg|, |ours-sws|: mean absolute difference of the results, in sample units\n"
                "(swscale crops whole pixels, so J2 differs more there). bits: our result's hash\n"
                "across the levels and both builds.\n");
}

}  // namespace

int main(int argc, char **argv)
{
    // Our own flag out, repetitions in by default (a later flag overrides).
    std::string win32Path;
    std::vector<char *> args = {argv[0]};
    static char repetitionsFlag[] = "--benchmark_repetitions=5";
    static char aggregatesFlag[] = "--benchmark_display_aggregates_only=true";
    args.push_back(repetitionsFlag);
    args.push_back(aggregatesFlag);
    int repetitions = 5;
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        if (std::strncmp(a, "--win32_results=", 16) == 0) {
            win32Path = a + 16;
            continue;
        }
        if (std::strncmp(a, "--benchmark_repetitions=", 24) == 0)
            repetitions = std::max(1, std::atoi(a + 24));
        args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 2;

    gJobs.resize(bench::Jobs().size());
    for (size_t i = 0; i < gJobs.size(); ++i) {
        JobState &js = gJobs[i];
        js.job = &bench::Jobs()[i];
        js.source = bench::MakeSource(js.job->width, js.job->height);
        js.sourcePlanes = std::make_unique<Planes>(js.job->width, js.job->height);
        ToPlanes(js.source, *js.sourcePlanes);
    }
    for (JobState &js : gJobs) {
        const std::string j = js.job->name;
        for (int level = 0; level < bench::kLevelCount; ++level) {
            if (!bench::CpuHas(bench::kLevels[level]))
                continue;
            benchmark::RegisterBenchmark((j + "/ours/" + bench::kLevels[level]).c_str(), OursRow,
                                         &js, level)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
        benchmark::RegisterBenchmark((j + "/zimg").c_str(), ZimgRow, &js)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((j + "/swscale").c_str(), SwscaleRow, &js)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((j + "/memcpy").c_str(), MemcpyRow, &js)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((j + "/copy-in").c_str(), CopyInRow, &js)
            ->Unit(benchmark::kMillisecond);
    }

    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintTable(reporter, repetitions, win32Path);
    benchmark::Shutdown();
    return 0;
}
