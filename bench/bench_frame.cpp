#include "bench/bench_frame.h"

#include "host/library.h"
#include "resample/dispatch.h"
#include "resample/geometry.h"
#include "resample/table_memory.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <chrono>
#include <atomic>
#include <system_error>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace bench {

FrameCopy::FrameCopy(const Job &job)
{
    // Six bytes are three 16-bit components. The buffers stand for the source, the frame after the
    // horizontal pass and the result: 12,441,600, 8,294,400 and 5,529,600 bytes for J1.
    sizes_[0] = static_cast<size_t>(job.width) * job.height * 6;
    sizes_[1] = static_cast<size_t>(job.outWidth) * job.height * 6;
    sizes_[2] = static_cast<size_t>(job.outWidth) * job.outHeight * 6;
    for (int i = 0; i < 3; ++i) {
        // Filling both sides touches their pages here, so the first timed copy does not pay for
        // mapping them.
        from_[i].assign(sizes_[i], static_cast<unsigned char>(i + 1));
        to_[i].assign(sizes_[i], 0);
    }
    pristine_ = from_[0];
}

double FrameCopy::Time(int threads, long frames)
{
    // A count below 1 becomes one part, which the caller copies alone without starting a thread.
    const size_t parts = static_cast<size_t>(std::max(1, threads));
    std::atomic<long> started{0};  // frames released to the threads
    std::atomic<size_t> finished{0};  // parts done, over all frames
    auto part = [&](size_t t) {
        for (int i = 0; i < 3; ++i) {
            // Part t ends exactly where part t + 1 begins, so rounding leaves neither gap nor
            // overlap: 10 bytes in 3 parts are cut 0-3, 3-6 and 6-10.
            const size_t begin = sizes_[i] * t / parts, end = sizes_[i] * (t + 1) / parts;
            std::memcpy(to_[i].data() + begin, from_[i].data() + begin, end - begin);
        }
        finished.fetch_add(1, std::memory_order_acq_rel);
    };
    auto other = [&](size_t t) {
        for (long f = 1; f <= frames; ++f) {
            while (started.load(std::memory_order_acquire) < f)
                std::this_thread::yield();
            part(t);
        }
    };
    std::vector<std::thread> others;
    bool ok = true;
    try {
        for (size_t t = 1; t < parts; ++t)
            others.emplace_back(other, t);
    } catch (const std::system_error &) {
        ok = false;
        frames = 0;
        started.store(0);
    }
    double seconds = 0.0;
    if (ok)
        for (long f = 1; f <= frames; ++f) {
            // The source written by the caller's thread, as a host's frame is.
            std::memcpy(from_[0].data(), pristine_.data(), sizes_[0]);
            const auto t0 = std::chrono::steady_clock::now();
            // The release pairs with the acquire load in the waiting threads, so they see the
            // source just written before they copy from it.
            started.store(f, std::memory_order_release);
            part(0);
            // The count runs on over the frames instead of being reset: with 4 parts, frame 3 is
            // done when it reaches 12.
            while (finished.load(std::memory_order_acquire) < parts * static_cast<size_t>(f))
                std::this_thread::yield();
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        }
    for (std::thread &o : others)
        o.join();
    return ok ? seconds / static_cast<double>(std::max(1L, frames)) : -1.0;
}

const std::vector<Job> &Jobs()
{
    // A margin list of {0} zero-fills the other fields and means no crop. The vector is built once
    // and lives until exit, so callers may keep pointers to its jobs.
    static const std::vector<Job> jobs = {
        {"J1", 1920, 1080, 1280, 720, {0}},
        // top 10.25, bottom 20.5, left 30.75, right 40.1
        {"J2", 1920, 1080, 1280, 720, {0, 10, 20, 30, 40, 25, 50, 75, 10}},
        {"J3", 640, 480, 1920, 1080, {0}},
        {"J4", 1920, 1080, 320, 240, {0}},
    };
    return jobs;
}

double Pixels(int32_t whole, int32_t hundredths)
{
    return hundredths * 0.01 + whole;  // the order the filter adds them in
}

std::string Describe(const Job &job)
{
    char text[96];
    std::snprintf(text, sizeof text, "%dx%d -> %dx%d", job.width, job.height, job.outWidth,
                  job.outHeight);
    std::string s = text;
    const host::BlockKey &m = job.margins;
    // One nonzero field prints all four margins, hundredths padded to two digits: J2 reads
    // "1920x1080 -> 1280x720, crop t10.25 b20.50 l30.75 r40.10".
    if (m.top != 0 || m.bottom != 0 || m.left != 0 || m.right != 0 || m.dt != 0 || m.db != 0 ||
        m.dl != 0 || m.dr != 0) {
        std::snprintf(text, sizeof text, ", crop t%d.%02d b%d.%02d l%d.%02d r%d.%02d", m.top, m.dt,
                      m.bottom, m.db, m.left, m.dl, m.right, m.dr);
        s += text;
    }
    return s;
}

bool CpuHas(const char *level)
{
    // Every bit of the level's mask must be present, not just one of them; a name that is not in
    // the table counts as not supported.
    for (const CpuLevel &l : kCpuLevels)
        if (std::strcmp(level, l.name) == 0)
            return (DetectCpuFlags() & l.mask) == l.mask;
    return false;
}

namespace {

uint32_t Noise(uint32_t x, uint32_t y)
{
    // Depends on the coordinates alone, with unsigned arithmetic that wraps by definition, so a
    // pixel gets the same noise on each run and in each build.
    uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

int16_t Clamp(int32_t v, int32_t lo, int32_t hi)
{
    return static_cast<int16_t>(v < lo ? lo : v > hi ? hi : v);
}

}  // namespace

std::vector<host::Pixel> MakeSource(int32_t width, int32_t height)
{
    std::vector<host::Pixel> px(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // Pixel centres on a 4096 x 4096 grid: the same picture at any size.
            const int32_t u = (2 * x + 1) * 2048 / width;
            const int32_t v = (2 * y + 1) * 2048 / height;
            // The shapes below are laid over this gradient in order, and a later one wins: the
            // disc adds to luma, while the bar, stripes and blocks replace it. Noise comes last so
            // that it covers them too.
            int32_t luma = (u * 5 + v * 3) / 10 + 300;
            int32_t cb = (u - 2048) * 3 / 4;
            int32_t cr = (v - 2048) * 3 / 4;
            const int32_t du = u - 2700, dv = v - 1500;
            if (du * du + dv * dv < 800 * 800) {  // a bright disc, hard rim
                luma += 600;
                cb -= 900;
            }
            if (u >= 500 && u < 680) {  // a dark bar
                luma = 220;
                cr += 700;
            }
            // The square makes the bands narrow as u grows: the first lasts from u = 0 to 63,
            // since 64 * 64 / 4000 is 1, while near u = 2000 the value changes with about every
            // step of u.
            if (v >= 2900 && v < 3900 && u < 2300)  // stripes ever finer to the right
                luma = ((u * u / 4000) & 1) != 0 ? 3500 : 600;
            if (u >= 3000 && v >= 2700 && ((u / 96 + v / 128) % 3) == 0)  // blocks, like print
                luma = 3900;
            const uint32_t n = Noise(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
            // Three separate bit fields of one hash give -64..63 for luma and -32..31 for the
            // other two.
            luma += static_cast<int32_t>(n & 127u) - 64;
            cb += static_cast<int32_t>((n >> 8) & 63u) - 32;
            cr += static_cast<int32_t>((n >> 16) & 63u) - 32;
            host::Pixel &p = px[static_cast<size_t>(y) * static_cast<size_t>(width) + x];
            p.c[0] = Clamp(luma, 0, 4095);
            p.c[1] = Clamp(cb, -2048, 2047);
            p.c[2] = Clamp(cr, -2048, 2047);
        }
    }
    return px;
}

void CopyRows(const host::Pixel *src, int32_t width, int32_t height, host::Pixel *dst,
              int32_t stride)
{
    // Without padding the rows form one block, so a single copy does.
    if (stride == width) {
        std::memcpy(dst, src, static_cast<size_t>(width) * static_cast<size_t>(height) * sizeof *src);
        return;
    }
    for (int32_t r = 0; r < height; ++r)
        std::memcpy(dst + static_cast<size_t>(r) * static_cast<size_t>(stride),
                    src + static_cast<size_t>(r) * static_cast<size_t>(width),
                    static_cast<size_t>(width) * sizeof *src);
}

uint64_t HashPixels(const host::Pixel *p, int32_t width, int32_t height, int32_t stride)
{
    uint64_t h = 0xCBF29CE484222325ull;
    for (int32_t r = 0; r < height; ++r)
        for (int32_t c = 0; c < width; ++c)
            for (int k = 0; k < 3; ++k) {
                // The unsigned cast gives negative components a defined bit pattern, and the bytes
                // go in low first whatever the machine's order. Padding beyond width is skipped,
                // so packed and padded copies of a picture hash the same.
                const uint16_t v = static_cast<uint16_t>(p[static_cast<size_t>(r) * stride + c].c[k]);
                h = (h ^ (v & 0xFFu)) * 0x100000001B3ull;
                h = (h ^ (v >> 8)) * 0x100000001B3ull;
            }
    return h;
}

std::string PluginPath()
{
#if defined(DRAVEL_PLUGIN_PATH)
    return host::PluginToDrive(DRAVEL_PLUGIN_PATH);
#else
    return host::PluginToDrive(nullptr);  // the DLL sits beside the program
#endif
}

bool LibraryMentions(const std::string &path, const char *text)
{
    // Binary mode keeps Windows from translating bytes. A file that cannot be opened gives the
    // same answer as one without the text.
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    std::string bytes;
    char buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.append(buffer, n);
    std::fclose(f);
    // The string keeps its length, so the search runs on past zero bytes in the file.
    return bytes.find(text) != std::string::npos;
}

namespace {

// Both the C runtime's copy of the environment and the process's: the
// library may read either. Null unsets the variable.
void SetVariable(const char *name, const char *value)
{
#if defined(_WIN32)
    // A null value deletes the variable here; for the runtime's copy below, "NAME=" with nothing
    // after it does the same.
    SetEnvironmentVariableA(name, value);
    // _putenv may keep the pointer: one kept string per variable.
    static std::string assignments[2];
    // DRAVEL_CPU has slot 0 and any other name slot 1, so a third variable would need a slot of
    // its own.
    std::string &assignment = assignments[std::strcmp(name, "DRAVEL_CPU") == 0 ? 0 : 1];
    assignment = std::string(name) + "=" + (value != nullptr ? value : "");
    _putenv(assignment.c_str());
#else
    if (value != nullptr)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}

}  // namespace

double Median(std::vector<double> v)
{
    // The vector is taken by value because sorting reorders it. An even count averages the middle
    // two: {1, 2, 4, 10} gives 3.
    if (v.empty())
        return -1.0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// Job and source are held by reference and must outlive this object. The buffers take the larger
// of input and output in each direction, because the source and the result share edit_.
StagedFrame::StagedFrame(const Job &job, const std::vector<host::Pixel> &source)
    : job_(job), source_(source), stride_(std::max(job.width, job.outWidth)),
      rows_(std::max(job.height, job.outHeight)),
      edit_(static_cast<size_t>(stride_) * rows_), temp_(edit_.size())
{
}

StagedFrame::~StagedFrame() = default;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

struct PlanTables {
    std::vector<int32_t> weights, indices;
    void Attach(ResampleAxis &plan)
    {
        // The sizes come from the plan, so PlanAxis has to run first. The plan then points into
        // these vectors, which must live as long as it is used.
        const size_t n = static_cast<size_t>(plan.outputCount) * static_cast<size_t>(plan.tapCount);
        weights.assign(n, 0);
        indices.assign(n, 0);
        plan.weights = weights.data();
        plan.indices = indices.data();
    }
};

}  // namespace

bool StagedFrame::Time(const char *level, long frames, StageTimes *out)
{
    // The plans as the frame callback makes them from the job's margins.
    ResampleAxis h = {}, v = {};
    // The horizontal pass runs first, so it covers the source's height; the vertical one then
    // works on rows already outWidth wide.
    PlanAxis(h, job_.width, Left(job_), Right(job_), job_.outWidth, job_.outWidth, job_.height,
             stride_);
    PlanAxis(v, job_.height, Top(job_), Bottom(job_), job_.outHeight, job_.outWidth,
             job_.outHeight, stride_);
    PlanTables ht, vt;
    ht.Attach(h);
    vt.Attach(v);
    // The level's mask for the tables too: the library's own cached flags
    // stay on whatever level this process read first.
    const uint32_t mask = CapCpuFlags(DetectCpuFlags(), level);
    ResampleKernels k;
    InitResampleKernels(&k, mask);
    *out = StageTimes{};
    for (long f = 0; f < frames; ++f) {
        // The vertical pass overwrote edit_ with the previous result, so each frame starts from a
        // fresh source, outside the timed span.
        CopyRows(source_.data(), job_.width, job_.height, edit_.data(), stride_);
        const Clock::time_point t0 = Clock::now();
        // Both tables first: what the frame builds, though it builds each
        // right before its pass.
        if (!BuildLanczosTables(h, mask, &out->horizontal) ||
            !BuildLanczosTables(v, mask, &out->vertical))
            return false;
        const Clock::time_point t1 = Clock::now();
        k.rows(h, edit_.data()->c, temp_.data()->c);
        const Clock::time_point t2 = Clock::now();
        k.columns(v, temp_.data()->c, edit_.data()->c);
        const Clock::time_point t3 = Clock::now();
        out->tables += Ms(t0, t1);
        out->rows += Ms(t1, t2);
        out->columns += Ms(t2, t3);
    }
    // The sums become means here, so frames must be at least 1. An early false return leaves them
    // as sums.
    const double n = static_cast<double>(frames);
    out->tables /= n;
    out->rows /= n;
    out->columns /= n;
    out->hash = HashPixels(edit_.data(), job_.outWidth, job_.outHeight, stride_);
    return true;
}

OurFilter::OurFilter() : host_(new host::StandInHost) {}

OurFilter::~OurFilter()
{
    host_.reset();  // unloads the library before its copy goes
}

// Sets process-wide variables, then loads and runs a frame at once, so the order of these steps
// decides what level and thread count this copy keeps.
bool OurFilter::Open(const char *level, std::string *error, int threads)
{
    // A private copy: the same file loaded again would share the level the
    // first load detected.
    SetVariable("DRAVEL_CPU", level);
    SetVariable("DRAVEL_THREADS", threads > 0 ? std::to_string(threads).c_str() : nullptr);
    if (!copy_.Load(PluginPath(), [this](const std::string &path, std::string *why) { return host_->Load(path, why); },
                    error))
        return false;
    // The library reads the level and its threads on its first frame: run
    // one now, while the variables hold them.
    if (!host_->AllocateBuffers(64, 64, 64)) {
        *error = "cannot allocate frame buffers";
        return false;
    }
    for (int32_t i = 0; i < 64 * 64; ++i)
        host_->Edit()[i] = host::Pixel{{1000, 0, 0}};
    // Tracks 13 and 14 carry the output width and height, as in Prepare; this first frame halves
    // 64 x 64 to 32 x 32.
    host_->SetTrack(13, 32);
    host_->SetTrack(14, 32);
    const host::FrameResult r = host_->RunFrame(0, 64, 64);
    if (r.returned != 1) {
        *error = "the first frame failed";
        return false;
    }
    return true;
}

bool OurFilter::Prepare(const Job &job, const std::vector<host::Pixel> *source, std::string *error)
{
    job_ = &job;
    source_ = source;
    const int32_t maxWidth = std::max(job.width, job.outWidth);
    const int32_t maxHeight = std::max(job.height, job.outHeight);
    // The buffers are replaced only when the size differs. J1 to J4 each need 1920 x 1080 (J3
    // because of its output), so moving between them keeps the same buffers.
    if (host_->RowStride() != maxWidth || host_->BufferRows() != maxHeight) {
        if (!host_->AllocateBuffers(maxWidth, maxHeight, maxWidth)) {
            *error = "cannot allocate frame buffers";
            return false;
        }
    }
    // Two keyframes of the same margins; frame 0 is the first.
    host::BlockKey first = job.margins, second = job.margins;
    first.frame = 0;
    second.frame = 1;
    host::Store(*host_, host::KeyframeBlock::Keyed({first, second}));
    host_->SetTrack(13, job.outWidth);
    host_->SetTrack(14, job.outHeight);
    // Running one frame here checks the setup and leaves a result that ResultHash and Result can
    // read straight away.
    CopyIn();
    if (!Frame()) {
        *error = "the frame callback failed or returned another size";
        return false;
    }
    return true;
}

void OurFilter::CopyIn()
{
    CopyRows(source_->data(), job_->width, job_->height, host_->Edit(), host_->RowStride());
}

// Call CopyIn first: a second frame without it would filter the previous result as if it were the
// source.
bool OurFilter::Frame()
{
    const host::FrameResult r = host_->RunFrame(0, job_->width, job_->height);
    return r.returned == 1 && r.width == job_->outWidth && r.height == job_->outHeight;
}

uint64_t OurFilter::ResultHash()
{
    return HashPixels(host_->Edit(), job_->outWidth, job_->outHeight, host_->RowStride());
}

std::vector<host::Pixel> OurFilter::Result()
{
    // Packs the rows, dropping the stride's padding, so the pixel at row r and column c is at r *
    // outWidth + c.
    std::vector<host::Pixel> out(static_cast<size_t>(job_->outWidth) * job_->outHeight);
    for (int32_t r = 0; r < job_->outHeight; ++r)
        std::memcpy(out.data() + static_cast<size_t>(r) * job_->outWidth,
                    host_->Edit() + static_cast<size_t>(r) * host_->RowStride(),
                    static_cast<size_t>(job_->outWidth) * sizeof(host::Pixel));
    return out;
}

}  // namespace bench
