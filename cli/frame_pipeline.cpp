#include "cli/frame_pipeline.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "cli/conversion_threads.h"
#include "cli/progress.h"
#include "formats/convert.h"

namespace cli {

namespace {

#if defined(DRAVEL_TEST_HOOKS)
std::atomic<int> gWriterRoomsAllowed{-1};
std::atomic<uint64_t> gWriterFrames{0};
#endif

// A worker's frame and its result, as bytes and as planes (and a frame of
// the read-ahead ring): kept from frame to frame, so nothing is allocated
// again after the first.
struct FrameRoom {
    formats::RawFrame raw, rawResult;
    formats::Planes in, result;
};

// A frame thread's result handed to the writer: the result's room (with
// FrameDone the frame's planes too) swapped in from the worker's, so the
// worker filters its next frame into the room this one left.
struct Handed {
    FrameRoom room;
    int64_t index = -1;  // under the turn lock: the frame held, -1 when free
    bool packed = true;
    double seconds = 0;
};

// Each worker reads its next frame under the read lock, processes it, and
// hands it to the writer (or, without one, writes it when the frames before
// it are out: its turn): the stream's order on both sides, with the
// reading, the writing and the workers' filtering overlapping.
struct Pipeline {
    Pipeline(const FrameSource &source, const formats::Y4mFormat &inFormat, const formats::Y4mFormat &outFormat, FILE *out,
             const std::string &outName, const FrameDone &done, Progress *progress)
        : source(source), inFormat(inFormat), outFormat(outFormat), out(out), outName(outName), done(done),
          progress(progress)
    {
    }

    const FrameSource &source;
    const formats::Y4mFormat &inFormat, &outFormat;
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

    // The writer, where it runs: the results written in frame order while
    // the frame threads go on, so that the kernel's copy of the bytes is off
    // them. Null: each worker writes its own in its turn.
    std::vector<Handed> *handed = nullptr;  // one a worker
    std::condition_variable writerWaits;    // under turnLock: a frame handed, a failure or the end
    bool workersOver = false;               // under turnLock: every frame thread has ended

    // Read-ahead, for a source read in turn (a pipe): a thread of its own
    // reads the next frames into a small ring while the workers filter, so
    // the far side of the pipe is never kept waiting by the filtering.
    // Slot i % kAhead holds frame i once it is read; taking one swaps its
    // buffers with the worker's, so they go round without reallocation.
    static constexpr int kAhead = 2;
    struct Slot {
        formats::RawFrame raw;
        formats::Planes planes;
        formats::FrameStatus status = formats::FrameStatus::kEnd;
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
            writerWaits.notify_all();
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
            try {
                slot.status = source.read(i, &slot.raw, &slot.planes, &slot.error);
            } catch (const std::bad_alloc &) {
                slot.status = formats::FrameStatus::kError;
                slot.error = "frame " + std::to_string(i) + ": out of memory";
            }
            std::lock_guard<std::mutex> lock(readLock);
            readCount = i + 1;
            ringMoved.notify_all();
            if (slot.status != formats::FrameStatus::kFrame)
                return;
        }
    }

    // The next frame for a worker: its number, and its status, read in turn
    // here or ahead by the thread above. False when there is none to take.
    bool Take(bool ahead, int64_t *index, formats::FrameStatus *status, formats::RawFrame *raw, formats::Planes *planes, std::string *why)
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
        if (*status != formats::FrameStatus::kFrame)
            readOver = true;
        return true;
    }
};

// The room FilterFrame and the reading use for a frame, with `output` its
// result's and with `input` the frame's: its bytes, and with `allocate` the room
// itself, so that the run never finds memory short halfway through.
// Throws std::bad_alloc when the room cannot be had.
uint64_t MakeRoom(const Pipeline &p, FrameRoom *room, bool output, bool input, bool allocate)
{
    uint64_t bytes = 0;
    auto planes = [&](const formats::Y4mFormat &f, formats::Planes *to) {
        const size_t luma = size_t(f.width) * size_t(f.height);
        const size_t chroma = size_t(f.ChromaWidth()) * size_t(f.ChromaHeight());
        bytes += 2 * (luma + 2 * chroma);
        if (allocate) {
            to->y.reserve(luma);
            to->u.reserve(chroma);
            to->v.reserve(chroma);
        }
    };
    auto payload = [&](const formats::Y4mFormat &f, formats::RawFrame *to) {
        bytes += f.FrameBytes();
        if (allocate)
            to->payload.reserve(f.FrameBytes());
    };
    // 16-bit words go between the stream and the planes; 8-bit bytes
    // through the payload alone where the frame goes in place.
    auto words = [](const formats::Y4mFormat &f) { return f.bitDepth > 8 && RowsReadable(f); };
    const bool outInPlace = p.source.packed && !p.done && (words(p.outFormat) || p.outFormat.bitDepth == 8);
    if (output && outInPlace && words(p.outFormat)) {
        planes(p.outFormat, &room->result);
    } else if (output && outInPlace) {
        payload(p.outFormat, &room->rawResult);
    } else if (output) {
        planes(p.outFormat, &room->result);
        if (!words(p.outFormat))
            payload(p.outFormat, &room->rawResult);
    }
    if (!input || (outInPlace && p.source.readRows))
        return bytes;
    if (!p.source.packed || words(p.inFormat)) {
        planes(p.inFormat, &room->in);
    } else {
        payload(p.inFormat, &room->raw);
        if (!outInPlace || p.inFormat.bitDepth != 8)
            planes(p.inFormat, &room->in);
    }
    return bytes;
}

std::string Megabytes(uint64_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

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
bool FilterFrame(Pipeline &p, FilterSession &session, int64_t index, formats::RawFrame &raw, formats::Planes &in,
                 formats::RawFrame &rawResult, formats::Planes &result, bool *packed, double *seconds, std::string *error)
{
    const int32_t frame = static_cast<int32_t>(index);
    formats::SamplePlanesOut to;
    const bool inPlace = p.source.packed && !p.done && RoomInPlace(p.outFormat, &rawResult, &result, &to);
    rawResult.parameters = raw.parameters;
    if (inPlace && p.source.readRows) {
        const formats::RowReader reader{[&](int plane, int32_t first, int32_t count, void *rows) {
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
    if (p.source.load(index, &raw, &in, error) != formats::FrameStatus::kFrame)
        return false;
    formats::SamplePlanes from;
    if (inPlace && SamplesInPlace(p.inFormat, raw, in, &from))
        return Timed(seconds, [&] { return session.Process(frame, p.inFormat, from, p.outFormat, to, error); });
    if (p.source.packed)
        formats::UnpackFrame(p.inFormat, raw, &in);
    if (!Timed(seconds, [&] { return session.Process(frame, p.inFormat, in, p.outFormat, &result, error); }))
        return false;
    *packed = formats::PackFrame(p.outFormat, result, &rawResult);
    return true;
}

void WorkFrames(Pipeline &p, FilterSession &session, FrameRoom &room, Handed *handed)
{
    formats::RawFrame &raw = room.raw, &rawResult = room.rawResult;
    formats::Planes &in = room.in, &result = room.result;
    std::string error;
    for (;;) {
        int64_t index = -1;
        formats::FrameStatus status = formats::FrameStatus::kEnd;
        if (!p.Take(p.ahead, &index, &status, &raw, &in, &error))
            return;
        if (status == formats::FrameStatus::kEnd)
            return;
        double seconds = 0;
        bool packed = true;
        bool ok = false;
        try {
            ok = status == formats::FrameStatus::kFrame &&
                 FilterFrame(p, session, index, raw, in, rawResult, result, &packed, &seconds, &error);
        } catch (const std::bad_alloc &) {
            error = "frame " + std::to_string(index) + ": out of memory";
        }

        std::unique_lock<std::mutex> lock(p.turnLock);
        if (ok && handed != nullptr) {
            // The room waits for the writer to be done with this worker's
            // last frame, which is before this one.
            p.turnMoved.wait(lock, [&] { return handed->index < 0 || p.failed; });
            if (p.failed)
                return;
            std::swap(rawResult, handed->room.rawResult);
            std::swap(result, handed->room.result);
            if (p.done)
                std::swap(in, handed->room.in);
            handed->index = index;
            handed->packed = packed;
            handed->seconds = seconds;
            p.writerWaits.notify_one();
            continue;
        }
        p.turnMoved.wait(lock, [&] { return p.nextWrite == index || p.failed; });
        if (p.failed)
            return;  // an earlier frame failed: this one is not written
        if (ok) {
            // The turn is this worker's until nextWrite moves on, so the
            // writing needs no lock.
            lock.unlock();
            ok = packed && formats::WriteRawFrame(p.out, p.outFormat, rawResult, result);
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

// A worker: never ends by an exception, which would end the program with
// its temporary files in place.
void Work(Pipeline &p, FilterSession &session, FrameRoom &room, Handed *handed)
{
    // The conversions' working rows go with the thread's last frame.
    struct ScratchRelease {
        ~ScratchRelease() { formats::ReleaseConversionScratch(); }
    } release;
    try {
        WorkFrames(p, session, room, handed);
    } catch (const std::bad_alloc &) {
        p.Fail("out of memory");
    }
}

// The writer: the handed results in frame order, until a failure or the
// frame threads' end with nothing left to write.
void WriteFrames(Pipeline &p)
{
    std::vector<Handed> &handed = *p.handed;
    std::unique_lock<std::mutex> lock(p.turnLock);
    for (;;) {
        Handed *next = nullptr;
        p.writerWaits.wait(lock, [&] {
            for (Handed &h : handed)
                if (h.index == p.nextWrite)
                    next = &h;
            return next != nullptr || p.failed || p.workersOver;
        });
        if (p.failed || next == nullptr)
            return;
        const int64_t index = next->index;
        // The room is the writer's until its index is cleared.
        lock.unlock();
        if (!next->packed || !formats::WriteRawFrame(p.out, p.outFormat, next->room.rawResult, next->room.result)) {
            p.Fail(p.outName + ": cannot write frame " + std::to_string(index) + ": " + std::strerror(errno));
            return;
        }
        if (p.done)
            p.done(index, next->room.in, next->room.result);
#if defined(DRAVEL_TEST_HOOKS)
        gWriterFrames.fetch_add(1, std::memory_order_relaxed);
#endif
        lock.lock();
        p.filterSeconds += next->seconds;
        next->index = -1;
        ++p.nextWrite;
        p.progress->Update(p.nextWrite);
        p.turnMoved.notify_all();
    }
}

// The writer's thread, which ends by no exception either.
void Write(Pipeline &p)
{
    try {
        WriteFrames(p);
    } catch (const std::bad_alloc &) {
        p.Fail("out of memory");
    }
}

// A second room for each worker's result where memory allows; short of it,
// none, and each worker writes its own frames: the same bytes, later.
void MakeHandedRooms(const Pipeline &p, size_t workers, std::vector<Handed> *handed)
{
    try {
        handed->resize(workers);
        for (Handed &h : *handed) {
#if defined(DRAVEL_TEST_HOOKS)
            if (gWriterRoomsAllowed.load() == 0)
                throw std::bad_alloc();
            if (gWriterRoomsAllowed.load() > 0)
                --gWriterRoomsAllowed;
#endif
            MakeRoom(p, &h.room, true, p.done != nullptr, true);
        }
    } catch (const std::bad_alloc &) {
        std::vector<Handed>().swap(*handed);
    }
}

}  // namespace

#if defined(DRAVEL_TEST_HOOKS)
uint64_t WriterFrames() { return gWriterFrames.load(); }
void LimitWriterRooms(int allowed) { gWriterRoomsAllowed.store(allowed); }
#endif

bool ProcessFrames(const FrameSource &source, const formats::Y4mFormat &inFormat,
                   std::vector<FilterSession *> workers, bool fewerIfShort, const formats::Y4mFormat &outFormat, FILE *out,
                   const std::string &outName, bool quiet, int64_t total, const FrameDone &done,
                   int64_t *frames, double *filterSeconds, std::string *error)
{
    *frames = 0;
    *filterSeconds = 0;
    if (!formats::WriteY4mHeader(out, outFormat)) {
        *error = outName + ": cannot write: " + std::strerror(errno);
        return false;
    }
    Progress progress(!quiet, total);
    Pipeline p(source, inFormat, outFormat, out, outName, done, &progress);
    // Each worker's room for its frames, and the read-ahead ring's, taken
    // now: memory that runs short stops the run before its first frame with
    // the amount asked for, or, for a default count, leaves fewer threads.
    std::vector<FrameRoom> rooms(workers.size());
    const std::string sizes = " (a frame of " + std::to_string(inFormat.width) + "x" +
                              std::to_string(inFormat.height) + " and its result of " +
                              std::to_string(outFormat.width) + "x" + std::to_string(outFormat.height) + ")";
    for (size_t w = 0; w < workers.size(); ++w) {
        const uint64_t bytes = MakeRoom(p, &rooms[w], true, true, false);
        try {
            MakeRoom(p, &rooms[w], true, true, true);
        } catch (const std::bad_alloc &) {
            rooms[w] = FrameRoom();
            if (fewerIfShort && w > 0) {
                std::fprintf(stderr, "dravel: memory for %zu of %zu frame threads (%s each); going on with %zu\n",
                             w, workers.size(), Megabytes(bytes).c_str(), w);
                workers.resize(w);
                rooms.resize(w);
                break;
            }
            *error = (workers.size() > 1 ? "frame thread " + std::to_string(w + 1) + " of " +
                                               std::to_string(workers.size()) + ": "
                                         : std::string()) +
                     "cannot allocate " + Megabytes(bytes) + " for its frames" + sizes +
                     (workers.size() > 1 ? "; try fewer with --threads" : "");
            return false;
        }
    }
    if (source.inTurn) {
        for (Pipeline::Slot &slot : p.ring) {
            FrameRoom ahead;
            const uint64_t bytes = MakeRoom(p, &ahead, false, true, false);
            try {
                MakeRoom(p, &ahead, false, true, true);
            } catch (const std::bad_alloc &) {
                *error = "cannot allocate " + Megabytes(bytes) + " to read frames ahead" + sizes;
                return false;
            }
            std::swap(slot.raw, ahead.raw);
            std::swap(slot.planes, ahead.in);
        }
    }
    std::vector<Handed> handed;
    MakeHandedRooms(p, workers.size(), &handed);
    for (FilterSession *session : workers)
        session->ShareCaches(workers.size() > 1);
    // Cores the frame threads leave go to each frame's conversion: threads
    // for each frame thread, the run long; none where they cannot be had.
    std::vector<std::unique_ptr<ConversionThreads>> split(workers.size());
    struct Unsplit {
        std::vector<FilterSession *> &sessions;
        ~Unsplit()
        {
            for (FilterSession *session : sessions)
                session->SplitConversions(nullptr);
        }
    } unsplit{workers};
    const int perFrame = ConversionThreadsPerFrame(static_cast<int>(workers.size()));
    for (size_t w = 0; w < workers.size() && perFrame > 1; ++w) {
        try {
            split[w] = std::make_unique<ConversionThreads>(perFrame - 1);
        } catch (const std::bad_alloc &) {
            break;
        }
        workers[w]->SplitConversions(split[w].get());
    }
    std::vector<std::thread> threads;
    threads.reserve(workers.size() + 1);  // nothing to allocate once threads run
    std::thread writer;
    if (!handed.empty()) {
        p.handed = &handed;
        try {
            writer = std::thread(Write, std::ref(p));
        } catch (const std::system_error &) {
            p.handed = nullptr;  // each worker writes its own
            std::vector<Handed>().swap(handed);
        }
    }
    Handed *const none = nullptr;
    auto handedOf = [&](size_t w) { return p.handed != nullptr ? &handed[w] : none; };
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
            threads.emplace_back(Work, std::ref(p), std::ref(*workers[w]), std::ref(rooms[w]), handedOf(w));
        } catch (const std::system_error &e) {
            if (fewerIfShort) {
                std::fprintf(stderr, "dravel: cannot start frame thread %zu of %zu (%s); going on with %zu\n", w + 1,
                             workers.size(), e.what(), w);
                break;
            }
            p.Fail("cannot start frame thread " + std::to_string(w + 1) + " of " +
                   std::to_string(workers.size()) + ": " + e.what() + "; try fewer with --threads");
            break;
        }
    }
    if (!workers.empty())
        Work(p, *workers[0], rooms[0], handedOf(0));
    for (std::thread &t : threads)
        t.join();
    if (writer.joinable()) {
        {
            std::lock_guard<std::mutex> lock(p.turnLock);
            p.workersOver = true;
            p.writerWaits.notify_all();
        }
        writer.join();
    }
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
