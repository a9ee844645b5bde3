#include "cli/frame_pipeline.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "cli/progress.h"

namespace cli {

namespace {

// Each worker reads its next frame under the read lock, processes it, and
// writes it when the frames before it are out (its turn): the stream's order
// on both sides, with the reading, the writing and the other workers'
// filtering overlapping.
struct Pipeline {
    Pipeline(const FrameSource &source, const Y4mFormat &inFormat, const Y4mFormat &outFormat, FILE *out,
             const std::string &outName, const FrameDone &done, Progress *progress)
        : source(source), inFormat(inFormat), outFormat(outFormat), out(out), outName(outName), done(done),
          progress(progress)
    {
    }

    const FrameSource &source;
    const Y4mFormat &inFormat, &outFormat;
    FILE *out;
    const std::string &outName;
    const FrameDone &done;
    Progress *const progress;

    std::mutex readLock;
    int64_t nextRead = 0;   // under readLock
    bool readOver = false;  // under readLock: the end, or a read that failed

    std::mutex turnLock;
    std::condition_variable turnMoved;
    int64_t nextWrite = 0;  // under turnLock: the frame whose turn it is
    bool failed = false;    // under turnLock
    std::string error;      // under turnLock: the failure, the first in frame order
    double filterSeconds = 0;
    std::atomic<bool> stop{false};  // no more reading: a failure is on its way

    // Read-ahead, for a source read in turn (a pipe): a thread of its own
    // reads the next frames into a small ring while the workers filter, so
    // the far side of the pipe is never kept waiting by the filtering.
    // Slot i % kAhead holds frame i once it is read; taking one swaps its
    // buffers with the worker's, so they go round without reallocation.
    static constexpr int kAhead = 2;
    struct Slot {
        RawFrame raw;
        Planes planes;
        FrameStatus status = FrameStatus::kEnd;
        std::string error;
    };
    Slot ring[kAhead];
    std::condition_variable ringMoved;  // under readLock, with nextRead and readCount
    int64_t readCount = 0;              // under readLock: frames (or the end) in the ring so far
    bool ahead = false;                 // the read-ahead thread runs (set before the workers start)

    void Fail(const std::string &why)
    {
        {
            std::lock_guard<std::mutex> lock(turnLock);
            if (!failed) {
                failed = true;
                error = why;
            }
            stop = true;
            turnMoved.notify_all();
        }
        std::lock_guard<std::mutex> lock(readLock);
        ringMoved.notify_all();
    }

    // The read-ahead thread: until the end, a failed read or a failure.
    void ReadAhead()
    {
        for (int64_t i = 0;; ++i) {
            {
                std::unique_lock<std::mutex> lock(readLock);
                ringMoved.wait(lock, [&] { return i - nextRead < kAhead || stop; });
                if (stop)
                    return;
            }
            // The slot is free: the frame it held has been taken.
            Slot &slot = ring[i % kAhead];
            slot.status = source.read(i, &slot.raw, &slot.planes, &slot.error);
            std::lock_guard<std::mutex> lock(readLock);
            readCount = i + 1;
            ringMoved.notify_all();
            if (slot.status != FrameStatus::kFrame)
                return;
        }
    }

    // The next frame for a worker: its number, and its status, read in turn
    // here or ahead by the thread above. False when there is none to take.
    bool Take(bool ahead, int64_t *index, FrameStatus *status, RawFrame *raw, Planes *planes, std::string *why)
    {
        std::unique_lock<std::mutex> lock(readLock);
        if (!ahead) {
            if (readOver || stop)
                return false;
            *index = nextRead++;
            *status = source.read(*index, raw, planes, why);
        } else {
            ringMoved.wait(lock, [&] { return readCount > nextRead || readOver || stop; });
            if (readOver || stop)
                return false;
            *index = nextRead++;
            Slot &slot = ring[*index % kAhead];
            std::swap(*raw, slot.raw);
            std::swap(*planes, slot.planes);
            *status = slot.status;
            std::swap(*why, slot.error);
            ringMoved.notify_all();
        }
        if (*status != FrameStatus::kFrame)
            readOver = true;
        return true;
    }
};

// The step, its time added to `seconds`.
template <typename Step>
bool Timed(double *seconds, const Step &step)
{
    const auto start = std::chrono::steady_clock::now();
    const bool ok = step();
    *seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return ok;
}

// Frame `index` through the session into what is written: rawResult, or
// for words that are the planes' own, result. The samples go to the
// conversion as they are read where the source reads rows, else from where
// the reading left them, and the result straight into what is written,
// unless FrameDone wants planes or the machine's words must be unpacked and
// packed. False with a message when the frame fails; `packed` false when
// its result could not be packed. `seconds` adds up the time in the session.
bool FilterFrame(Pipeline &p, FilterSession &session, int64_t index, RawFrame &raw, Planes &in,
                 RawFrame &rawResult, Planes &result, bool *packed, double *seconds, std::string *error)
{
    const int32_t frame = static_cast<int32_t>(index);
    SamplePlanesOut to;
    const bool inPlace = p.source.packed && !p.done && RoomInPlace(p.outFormat, &rawResult, &result, &to);
    rawResult.parameters = raw.parameters;
    if (inPlace && p.source.readRows) {
        const RowReader reader{[&](int plane, int32_t first, int32_t count, void *rows) {
                                   return p.source.readRows(index, raw, plane, first, count, rows);
                               },
                               p.inFormat.bitDepth == 8};
        bool readFailed = false;
        auto process = [&] { return session.Process(frame, p.inFormat, reader, p.outFormat, to, &readFailed, error); };
        if (Timed(seconds, process))
            return true;
        if (!readFailed)
            return false;
        // Read whole, the frame says why, as a run by whole frames does.
    }
    if (p.source.load(index, &raw, &in, error) != FrameStatus::kFrame)
        return false;
    SamplePlanes from;
    if (inPlace && SamplesInPlace(p.inFormat, raw, in, &from))
        return Timed(seconds, [&] { return session.Process(frame, p.inFormat, from, p.outFormat, to, error); });
    if (p.source.packed)
        UnpackFrame(p.inFormat, raw, &in);
    if (!Timed(seconds, [&] { return session.Process(frame, p.inFormat, in, p.outFormat, &result, error); }))
        return false;
    *packed = PackFrame(p.outFormat, result, &rawResult);
    return true;
}

void Work(Pipeline &p, FilterSession &session)
{
    // This worker's frame and its result, as bytes and as planes: kept from
    // frame to frame, so nothing is allocated again.
    RawFrame raw, rawResult;
    Planes in, result;
    std::string error;
    for (;;) {
        int64_t index;
        FrameStatus status;
        if (!p.Take(p.ahead, &index, &status, &raw, &in, &error))
            return;
        if (status == FrameStatus::kEnd)
            return;
        double seconds = 0;
        bool packed = true;
        bool ok = status == FrameStatus::kFrame &&
                  FilterFrame(p, session, index, raw, in, rawResult, result, &packed, &seconds, &error);

        std::unique_lock<std::mutex> lock(p.turnLock);
        p.turnMoved.wait(lock, [&] { return p.nextWrite == index || p.failed; });
        if (p.failed)
            return;  // an earlier frame failed: this one is not written
        if (ok) {
            // The turn is this worker's until nextWrite moves on, so the
            // writing needs no lock.
            lock.unlock();
            ok = packed && WriteRawFrame(p.out, p.outFormat, rawResult, result);
            if (!ok)
                error = p.outName + ": cannot write frame " + std::to_string(index) + ": " + std::strerror(errno);
            else if (p.done)
                p.done(index, in, result);
            lock.lock();
        }
        if (!ok) {
            lock.unlock();
            p.Fail(error);
            return;
        }
        p.filterSeconds += seconds;
        ++p.nextWrite;
        p.progress->Update(p.nextWrite);
        p.turnMoved.notify_all();
    }
}

}  // namespace

bool ProcessFrames(const FrameSource &source, const Y4mFormat &inFormat,
                   const std::vector<FilterSession *> &workers, const Y4mFormat &outFormat, FILE *out,
                   const std::string &outName, bool quiet, int64_t total, const FrameDone &done,
                   int64_t *frames, double *filterSeconds, std::string *error)
{
    *frames = 0;
    *filterSeconds = 0;
    if (!WriteY4mHeader(out, outFormat)) {
        *error = outName + ": cannot write: " + std::strerror(errno);
        return false;
    }
    for (FilterSession *session : workers)
        session->ShareCaches(workers.size() > 1);
    Progress progress(!quiet, total);
    Pipeline p(source, inFormat, outFormat, out, outName, done, &progress);
    std::vector<std::thread> threads;
    // After a failure the threads are joined: one inside a read of a pipe
    // ends with that read, as a run on one thread would.
    if (source.inTurn) {
        try {
            threads.emplace_back(&Pipeline::ReadAhead, &p);
            p.ahead = true;
        } catch (const std::system_error &) {
            // Read in turn by the workers instead.
        }
    }
    for (size_t w = 1; w < workers.size(); ++w) {
        try {
            threads.emplace_back(Work, std::ref(p), std::ref(*workers[w]));
        } catch (const std::system_error &e) {
            p.Fail("cannot start frame thread " + std::to_string(w + 1) + " of " +
                   std::to_string(workers.size()) + ": " + e.what() + "; try fewer with --threads");
            break;
        }
    }
    if (!workers.empty())
        Work(p, *workers[0]);
    for (std::thread &t : threads)
        t.join();
    *frames = p.nextWrite;
    *filterSeconds = p.filterSeconds;
    if (p.failed) {
        *error = p.error;
        return false;
    }
    progress.Finish(*frames);
    return true;
}

}  // namespace cli
