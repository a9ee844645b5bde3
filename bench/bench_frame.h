// What the benchmark programs share: the jobs, their source frame, and our
// filter driven through its exported table by the stand-in host, one private
// copy of the library per dispatch level.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/keyframe_block.h"
#include "host/library.h"
#include "host/stand_in_host.h"
#include "resample/cpu_levels.h"
#include "resample/lanczos.h"

namespace bench {

struct Job {
    const char *name;
    int32_t width, height;        // source
    int32_t outWidth, outHeight;  // result
    host::BlockKey margins;       // whole pixels and hundredths, frame 0
};

/// J1 to J4.
const std::vector<Job> &Jobs();
std::string Describe(const Job &job);

/// A margin in pixels, as the filter reads whole + hundredths.
double Pixels(int32_t whole, int32_t hundredths);
inline double Top(const Job &j) { return Pixels(j.margins.top, j.margins.dt); }
inline double Bottom(const Job &j) { return Pixels(j.margins.bottom, j.margins.db); }
inline double Left(const Job &j) { return Pixels(j.margins.left, j.margins.dl); }
inline double Right(const Job &j) { return Pixels(j.margins.right, j.margins.dr); }

/// The dispatch levels by their DRAVEL_CPU names, lowest first.
constexpr int kLevelCount = kCpuLevelCount;
constexpr std::array<const char *, kLevelCount> LevelNames()
{
    std::array<const char *, kLevelCount> names{};
    for (int i = 0; i < kLevelCount; ++i)
        names[i] = kCpuLevels[i].name;
    return names;
}
inline constexpr std::array<const char *, kLevelCount> kLevels = LevelNames();
/// Whether this CPU and OS run the level, as the dispatch detects it.
bool CpuHas(const char *level);

/// The same picture at any size: gradients, hard edges, a chirp of fine
/// stripes and noise. The first component is 0..4095, the others
/// -2048..2047. Integer arithmetic only, so both targets make the same bits.
std::vector<host::Pixel> MakeSource(int32_t width, int32_t height);

/// Rows of `width` pixels into a buffer of `stride` pixels per row.
void CopyRows(const host::Pixel *src, int32_t width, int32_t height, host::Pixel *dst,
              int32_t stride);

/// FNV-1a over the components of width x height pixels, row by row.
uint64_t HashPixels(const host::Pixel *p, int32_t width, int32_t height, int32_t stride);

/// The built plug-in (DRAVEL_PLUGIN in the environment overrides).
std::string PluginPath();

/// Does the library's file name the dispatch variable at all? If not, every
/// level runs the same code.
bool LibraryMentions(const std::string &path, const char *text);

/// The bytes a frame moves at the least: the source read, the intermediate
/// written and read, the result written.
class FrameCopy {
public:
    explicit FrameCopy(const Job &job);
    /// Seconds a frame of `frames` copies, each buffer cut in `threads`
    /// parts copied by threads of their own (negative when one cannot
    /// start). Before each frame the calling thread writes the source, as a
    /// host hands a frame over; the threads start once for all the frames,
    /// so this is what the memory allows, not what a schedule costs.
    double Time(int threads, long frames);

private:
    size_t sizes_[3];
    std::vector<unsigned char> from_[3], to_[3], pristine_;
};

/// Median of `v` (empty: -1).
double Median(std::vector<double> v);

/// Milliseconds per frame of the three stages, run directly on the
/// library's own objects with the kernels of one dispatch level: both
/// axes' weight tables, the horizontal pass, the vertical pass.
struct StageTimes {
    double tables = 0.0, rows = 0.0, columns = 0.0;
    LanczosTableStats horizontal = {0, 0, 0, 0}, vertical = {0, 0, 0, 0};
    uint64_t hash = 0;  ///< of the result, to hold against the frame callback's
};

/// A job's frame in its stages, the plans set up as the frame callback sets
/// them.
class StagedFrame {
public:
    StagedFrame(const Job &job, const std::vector<host::Pixel> &source);
    ~StagedFrame();
    StagedFrame(const StagedFrame &) = delete;
    StagedFrame &operator=(const StagedFrame &) = delete;

    /// Runs `frames` frames with the kernels of `level` (a DRAVEL_CPU name);
    /// false if memory for the tables cannot be had.
    bool Time(const char *level, long frames, StageTimes *out);

private:
    const Job &job_;
    const std::vector<host::Pixel> &source_;
    int32_t stride_, rows_;
    std::vector<host::Pixel> edit_, temp_;
};

/// One private copy of the library, its dispatch level and its threads
/// (DRAVEL_THREADS; 0 leaves it unset, the library's default: every core
/// the process may use) fixed by its first frame, which Open runs.
class OurFilter {
public:
    OurFilter();
    ~OurFilter();
    OurFilter(const OurFilter &) = delete;
    OurFilter &operator=(const OurFilter &) = delete;

    bool Open(const char *level, std::string *error, int threads = 1);

    /// Buffers, keyframe block and output tracks for the job; `source` is
    /// the job's frame and must outlive the calls below.
    bool Prepare(const Job &job, const std::vector<host::Pixel> *source, std::string *error);
    const Job *job() const { return job_; }

    /// The source back into the edit buffer: the filter leaves its result there.
    void CopyIn();
    /// One frame callback; false unless it returned 1 with the job's size.
    bool Frame();

    uint64_t ResultHash();
    /// The result as interleaved pixels, outWidth x outHeight.
    std::vector<host::Pixel> Result();

private:
    host::PrivateCopy copy_{"bench"};  // released after host_ has unloaded it
    std::unique_ptr<host::StandInHost> host_;
    const Job *job_ = nullptr;
    const std::vector<host::Pixel> *source_ = nullptr;
};

}  // namespace bench
