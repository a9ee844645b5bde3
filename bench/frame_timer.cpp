// Times our rows alone, without the benchmark library: the 32-bit Windows
// build has no Google Benchmark. The native build of the same program runs
// in turn with it, round by round on one core (tools/paired-frame-timer.sh),
// so the closing table can pair each 32-bit round with a native one.
//
// A round times, per level and job, the frame callback (the copy of the
// source into the edit buffer before each frame left out) over as many
// frames as fill the minimum time, then the same frame in its stages: both
// weight tables, the horizontal pass, the vertical pass.
//
//   dravel_frame_timer [--out FILE] [--rounds N] [--first_round R] [--min_time SECONDS]
//                      [--threads N,N,...] [--copies]
//
// FILE gets, appended, one "frame" and one "stage" line per round, job and
// level (see the printf below), the library on one thread. With --threads,
// only the frame callback at the best level instead, once per thread count
// (0: the library's default), one "threads" line per round, job and count.
// With --copies too, after each of those rounds (but the default's), a copy
// of the bytes the frame moves at the least, cut over as many threads: the
// speed-up the machine's memory allows the frame, as a "copies" line.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_frame.h"

namespace {

using Clock = std::chrono::steady_clock;

// Seconds spent in the frame callback over `frames` frames; negative if one failed.
double TimeFrames(bench::OurFilter &f, long frames)
{
    double total = 0.0;
    for (long i = 0; i < frames; ++i) {
        f.CopyIn();
        const Clock::time_point t0 = Clock::now();
        const bool ok = f.Frame();
        const Clock::time_point t1 = Clock::now();
        if (!ok)
            return -1.0;
        total += std::chrono::duration<double>(t1 - t0).count();
    }
    return total;
}

// As many frames as fill the minimum time, found by growing a trial run.
long CalibrateFrames(bench::OurFilter &f, double minTime)
{
    long frames = 1;
    for (;;) {
        const double t = TimeFrames(f, frames);
        if (t < 0.0 || t >= minTime || frames >= 1000000)
            return frames;
        const double n = static_cast<double>(frames);
        const double want = t > 0.0 ? std::ceil(n * minTime * 1.2 / t) : n * 10.0;
        frames = std::max(frames + 1, std::min(frames * 10, static_cast<long>(want)));
    }
}

// The frame callback at the best level on each thread count, one library
// copy per count.
bool TimeThreads(const std::vector<int> &counts, bool copies, int rounds, int firstRound, double minTime,
                 const std::vector<std::vector<host::Pixel>> &sources, std::string *lines)
{
    const char *best = nullptr;
    for (const char *level : bench::kLevels)
        if (bench::CpuHas(level))
            best = level;
    if (best == nullptr)
        return false;
    const std::vector<bench::Job> &jobs = bench::Jobs();
    bool failed = false;
    for (int n : counts) {
        bench::OurFilter f;
        std::string error;
        if (!f.Open(best, &error, n)) {
            std::fprintf(stderr, "%s on %d threads: %s\n", best, n, error.c_str());
            return false;
        }
        for (size_t j = 0; j < jobs.size(); ++j) {
            const bench::Job &job = jobs[j];
            if (!f.Prepare(job, &sources[j], &error)) {
                std::fprintf(stderr, "%s %s: %s\n", job.name, best, error.c_str());
                failed = true;
                continue;
            }
            const long frames = CalibrateFrames(f, minTime);
            for (int r = 0; r < rounds; ++r) {
                const double t = TimeFrames(f, frames);
                if (t < 0.0) {
                    std::fprintf(stderr, "%s %s on %d threads: the frame failed\n", job.name, best, n);
                    failed = true;
                    break;
                }
                const double ms = t / static_cast<double>(frames) * 1e3;
                const uint64_t hash = f.ResultHash();
                std::printf("%s %-6s threads %-7s %9.3f ms  (%ld frames)\n", job.name, best,
                            n > 0 ? std::to_string(n).c_str() : "default", ms, frames);
                std::fflush(stdout);
                char line[256];
                std::snprintf(line, sizeof line, "threads %s %s %d %d %.6f %016" PRIx64 "\n", job.name, best, n,
                              firstRound + r, ms, hash);
                *lines += line;
                if (copies && n > 0) {
                    const double c = bench::FrameCopy(job).Time(n, frames);
                    if (c < 0.0) {
                        std::fprintf(stderr, "%s: cannot start %d copy threads\n", job.name, n);
                        failed = true;
                        break;
                    }
                    std::printf("%s copy   threads %-7d %9.3f ms\n", job.name, n, c * 1e3);
                    std::snprintf(line, sizeof line, "copies %s %d %d %.6f\n", job.name, n, firstRound + r, c * 1e3);
                    *lines += line;
                }
            }
        }
    }
    return !failed;
}

}  // namespace

int main(int argc, char **argv)
{
    const char *outPath = nullptr;
    int rounds = 1, firstRound = 1;
    double minTime = 0.1;
    std::vector<int> threadCounts;
    bool copies = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc)
            outPath = argv[++i];
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--first_round") == 0 && i + 1 < argc)
            firstRound = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--min_time") == 0 && i + 1 < argc)
            minTime = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
            for (const char *c = argv[++i]; *c != '\0';) {
                char *end;
                threadCounts.push_back(std::max(0, static_cast<int>(std::strtol(c, &end, 10))));
                c = *end == ',' ? end + 1 : end + std::strlen(end);
            }
        } else if (std::strcmp(argv[i], "--copies") == 0) {
            copies = true;
        } else {
            std::fprintf(stderr,
                         "usage: %s [--out FILE] [--rounds N] [--first_round R] [--min_time SECONDS]"
                         " [--threads N,N,...] [--copies]\n",
                         argv[0]);
            return 2;
        }
    }

    const std::vector<bench::Job> &jobs = bench::Jobs();
    std::vector<std::vector<host::Pixel>> sources;
    for (const bench::Job &job : jobs)
        sources.push_back(bench::MakeSource(job.width, job.height));

    const int bits = static_cast<int>(8 * sizeof(void *));
    std::string lines;
    bool failed = false;
    if (!threadCounts.empty()) {
        std::printf("%d-bit frame callback on threads, ms per frame (plugin %s)\n", bits,
                    bench::PluginPath().c_str());
        failed = !TimeThreads(threadCounts, copies, rounds, firstRound, minTime, sources, &lines);
    } else {
        std::printf("%d-bit frame callback and stages, ms per frame (plugin %s)\n", bits,
                    bench::PluginPath().c_str());
    }
    // Levels outermost: each keeps one library copy across the jobs.
    for (const char *level : bench::kLevels) {
        if (!threadCounts.empty())
            break;
        if (!bench::CpuHas(level)) {
            std::printf("%-6s skipped: this CPU lacks it\n", level);
            continue;
        }
        bench::OurFilter f;
        std::string error;
        if (!f.Open(level, &error)) {
            std::fprintf(stderr, "%s: %s\n", level, error.c_str());
            return 1;
        }
        for (size_t j = 0; j < jobs.size(); ++j) {
            const bench::Job &job = jobs[j];
            if (!f.Prepare(job, &sources[j], &error)) {
                std::fprintf(stderr, "%s %s: %s\n", job.name, level, error.c_str());
                failed = true;
                continue;
            }
            const long frames = CalibrateFrames(f, minTime);
            bench::StagedFrame staged(job, sources[j]);
            for (int r = 0; r < rounds; ++r) {
                const double t = TimeFrames(f, frames);
                bench::StageTimes st;
                if (t < 0.0 || !staged.Time(level, frames, &st)) {
                    std::fprintf(stderr, "%s %s: the frame failed\n", job.name, level);
                    failed = true;
                    break;
                }
                const double ms = t / static_cast<double>(frames) * 1e3;
                const uint64_t hash = f.ResultHash();
                std::printf("%s %-6s %9.3f ms  stages %7.3f %7.3f %7.3f  (%ld frames)%s\n", job.name,
                            level, ms, st.tables, st.rows, st.columns, frames,
                            st.hash == hash ? "" : "  STAGES DIFFER FROM THE FRAME");
                std::fflush(stdout);
                char line[512];
                std::snprintf(line, sizeof line,
                              "frame %s %s %d %.6f %016" PRIx64 "\n"
                              "stage %s %s %d %.6f %.6f %.6f %d %d %d %d %d %d %016" PRIx64 "\n",
                              job.name, level, firstRound + r, ms, hash, job.name, level,
                              firstRound + r, st.tables, st.rows, st.columns,
                              st.horizontal.fastRows, st.horizontal.fallbackRows,
                              st.horizontal.borderRows, st.vertical.fastRows,
                              st.vertical.fallbackRows, st.vertical.borderRows, st.hash);
                lines += line;
            }
        }
    }
    if (outPath != nullptr) {
        FILE *out = std::fopen(outPath, "ab");
        if (out == nullptr || std::fwrite(lines.data(), 1, lines.size(), out) != lines.size() ||
            std::fclose(out) != 0) {
            std::fprintf(stderr, "cannot write %s\n", outPath);
            return 1;
        }
    }
    return failed ? 1 : 0;
}
