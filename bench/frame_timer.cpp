// Times our rows alone, without the benchmark library: the 32-bit Windows
// build has no Google Benchmark. The same jobs and the same measure as the
// benchmark program: the frame callback alone (the copy of the source into
// the edit buffer before each frame is left out), a repetition runs as many
// frames as fill the minimum time, and the median of the repetitions'
// mean frame times is reported.
//
//   dravel_frame_timer [--out FILE] [--repetitions N] [--min_time SECONDS]
//
// FILE gets one line per job and level: job, level, median ms, result hash.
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

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

}  // namespace

int main(int argc, char **argv)
{
    const char *outPath = nullptr;
    int repetitions = 5;
    double minTime = 0.5;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc)
            outPath = argv[++i];
        else if (std::strcmp(argv[i], "--repetitions") == 0 && i + 1 < argc)
            repetitions = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--min_time") == 0 && i + 1 < argc)
            minTime = std::atof(argv[++i]);
        else {
            std::fprintf(stderr,
                         "usage: %s [--out FILE] [--repetitions N] [--min_time SECONDS]\n",
                         argv[0]);
            return 2;
        }
    }

    const std::vector<bench::Job> &jobs = bench::Jobs();
    std::vector<std::vector<host::Pixel>> sources;
    for (const bench::Job &job : jobs)
        sources.push_back(bench::MakeSource(job.width, job.height));

    std::string lines;
    std::printf("%d-bit frame callback, median of %d repetitions, ms per frame (plugin %s)\n",
                static_cast<int>(8 * sizeof(void *)), repetitions, bench::PluginPath().c_str());
    bool failed = false;
    for (const char *level : bench::kLevels) {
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
            // As many frames as fill the minimum time, found by growing a trial run.
            long frames = 1;
            for (;;) {
                const double t = TimeFrames(f, frames);
                if (t < 0.0 || t >= minTime || frames >= 1000000)
                    break;
                const double n = static_cast<double>(frames);
                const double want = t > 0.0 ? std::ceil(n * minTime * 1.4 / t) : n * 10.0;
                frames = std::max(frames + 1, std::min(frames * 10, static_cast<long>(want)));
            }
            std::vector<double> means;
            for (int r = 0; r < repetitions; ++r) {
                const double t = TimeFrames(f, frames);
                if (t < 0.0)
                    break;
                means.push_back(t / static_cast<double>(frames));
            }
            if (static_cast<int>(means.size()) != repetitions) {
                std::fprintf(stderr, "%s %s: the frame callback failed\n", job.name, level);
                failed = true;
                continue;
            }
            const double ms = Median(means) * 1e3;
            const uint64_t hash = f.ResultHash();
            std::printf("%s %-6s %10.3f ms  (%ld frames a repetition)  %s\n", job.name, level, ms,
                        frames, bench::Describe(job).c_str());
            std::fflush(stdout);
            char line[128];
            std::snprintf(line, sizeof line, "%s %s %.6f %016" PRIx64 "\n", job.name, level, ms,
                          hash);
            lines += line;
        }
    }
    if (outPath != nullptr) {
        FILE *out = std::fopen(outPath, "wb");
        if (out == nullptr || std::fwrite(lines.data(), 1, lines.size(), out) != lines.size() ||
            std::fclose(out) != 0) {
            std::fprintf(stderr, "cannot write %s\n", outPath);
            return 1;
        }
    }
    return failed ? 1 : 0;
}
