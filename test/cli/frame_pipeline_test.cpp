// Frames through ProcessFrames with the writer thread and without it (each
// worker writing its own, where the writer's rooms are short): the same
// bytes in frame order, the same FrameDone calls, and a failed write or a
// failed frame stopping the run at its frame with nothing written after it.
#include "cli/frame_pipeline.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/keys_file.h"
#include "host/library.h"
#include "test/support/temp_dir.h"

namespace {

using formats::FrameStatus;
using formats::Y4mFormat;

constexpr int64_t kFrames = 12;
const char kPanKeys[] = "0 0 0 0 0\n11 10.5 3.25 20 7.75\n";

Y4mFormat InFormat(int bitDepth)
{
    Y4mFormat f;
    f.width = 96;
    f.height = 64;
    f.bitDepth = bitDepth;
    f.colourTag = bitDepth == 8 ? "420jpeg" : "420p" + std::to_string(bitDepth);
    return f;
}

// Frame `index`'s samples, tagged with its number on its FRAME line.
void MakeFrame(const Y4mFormat &f, int64_t index, formats::Planes *p)
{
    const uint32_t top = (uint32_t(1) << f.bitDepth) - 1;
    auto fill = [&](std::vector<uint16_t> &plane, int32_t w, int32_t h, uint32_t seed) {
        plane.resize(size_t(w) * size_t(h));
        for (size_t i = 0; i < plane.size(); ++i)
            plane[i] = static_cast<uint16_t>((i * 2654435761u + seed + uint32_t(index) * 977u) % (top + 1));
    };
    fill(p->y, f.width, f.height, 1);
    fill(p->u, f.ChromaWidth(), f.ChromaHeight(), 2);
    fill(p->v, f.ChromaWidth(), f.ChromaHeight(), 3);
    p->parameters = " Xi=" + std::to_string(index);
}

std::string ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The frame numbers of the FRAME lines in a written stream, in order.
std::vector<int64_t> Tags(const std::string &bytes)
{
    std::vector<int64_t> tags;
    for (size_t at = bytes.find("FRAME Xi="); at != std::string::npos; at = bytes.find("FRAME Xi=", at + 1))
        tags.push_back(std::stoll(bytes.substr(at + 9, bytes.find('\n', at) - at - 9)));
    return tags;
}

class FramePipeline : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }
    void TearDown() override { cli::LimitWriterRooms(-1); }

    // `threads` sessions set up alike, with the pan keys.
    void OpenSessions(int threads, const Y4mFormat &in)
    {
#if defined(DRAVEL_PLUGIN_PATH)
        const std::string plugin = host::PluginToDrive(DRAVEL_PLUGIN_PATH);
#else
        const std::string plugin = host::PluginToDrive(nullptr);
#endif
        sessions_.clear();
        workers_.clear();
        std::vector<formats::KeyLine> keys;
        std::string error;
        ASSERT_TRUE(formats::ParseKeyFile(kPanKeys, "pan.keys", &keys, &error)) << error;
        sessions_.push_back(std::make_unique<cli::FilterSession>());
        ASSERT_TRUE(sessions_[0]->Open(plugin, in.width, in.height, 64, 40, &error)) << error;
        ASSERT_TRUE(sessions_[0]->EnterKeys(keys, 0, "pan.keys", &error)) << error;
        for (int t = 1; t < threads; ++t) {
            sessions_.push_back(std::make_unique<cli::FilterSession>());
            ASSERT_TRUE(sessions_.back()->OpenLike(*sessions_[0], &error)) << error;
        }
        for (auto &s : sessions_)
            workers_.push_back(s.get());
    }

    // Frames made as they are loaded (as the demo's are); `loaded` sees
    // each index first and may fail it.
    static cli::FrameSource Made(const Y4mFormat &f, const std::function<bool(int64_t)> &loaded = nullptr)
    {
        cli::FrameSource s;
        s.read = [](int64_t index, formats::RawFrame *, formats::Planes *, std::string *) {
            return index < kFrames ? FrameStatus::kFrame : FrameStatus::kEnd;
        };
        s.load = [f, loaded](int64_t index, formats::RawFrame *, formats::Planes *planes, std::string *error) {
            if (loaded && !loaded(index)) {
                *error = "frame " + std::to_string(index) + ": broken";
                return FrameStatus::kError;
            }
            MakeFrame(f, index, planes);
            return FrameStatus::kFrame;
        };
        return s;
    }

    // The same frames from a stream read in turn, as from a pipe: read
    // ahead, and filtered and written as the stream holds them.
    cli::FrameSource Streamed(const Y4mFormat &f)
    {
        const std::string path = (dir_.path() / "in.y4m").string();
        {
            FILE *out = std::fopen(path.c_str(), "wb");
            EXPECT_NE(out, nullptr);
            EXPECT_TRUE(formats::WriteY4mHeader(out, f));
            formats::Planes p;
            for (int64_t i = 0; i < kFrames; ++i) {
                MakeFrame(f, i, &p);
                EXPECT_TRUE(formats::WriteY4mFrame(out, f, p));
            }
            std::fclose(out);
        }
        std::shared_ptr<FILE> in(std::fopen(path.c_str(), "rb"), [](FILE *file) {
            if (file != nullptr)
                std::fclose(file);
        });
        auto offset = std::make_shared<uint64_t>(0);
        Y4mFormat read;
        std::string error;
        EXPECT_TRUE(formats::ReadY4mHeader(in.get(), &read, offset.get(), &error)) << error;
        cli::FrameSource s;
        s.read = [in, read, offset](int64_t index, formats::RawFrame *raw, formats::Planes *planes, std::string *why) {
            return formats::ReadRawFrame(in.get(), read, index, offset.get(), raw, planes, why);
        };
        s.load = [](int64_t, formats::RawFrame *, formats::Planes *, std::string *) { return FrameStatus::kFrame; };
        s.inTurn = true;
        s.packed = true;
        return s;
    }

    struct Run {
        bool ok = false;
        int64_t frames = -1;
        std::string error;
        uint64_t byWriter = 0;  // frames the writer thread wrote
    };
    Run Process(const cli::FrameSource &source, const Y4mFormat &in, FILE *out, const cli::FrameDone &done = nullptr)
    {
        Run r;
        double seconds = 0;
        const uint64_t before = cli::WriterFrames();
        r.ok = cli::ProcessFrames(source, in, workers_, false, formats::OutputFormat(in, 64, 40, false), out, "out.y4m",
                                  true, kFrames, done, &r.frames, &seconds, &r.error);
        r.byWriter = cli::WriterFrames() - before;
        return r;
    }
    // The same into a file of the test's, its bytes returned.
    std::string ProcessToFile(const cli::FrameSource &source, const Y4mFormat &in, Run *r,
                              const cli::FrameDone &done = nullptr)
    {
        const std::string path = (dir_.path() / "out.y4m").string();
        FILE *out = std::fopen(path.c_str(), "wb");
        EXPECT_NE(out, nullptr);
        if (out == nullptr)
            return "";
        *r = Process(source, in, out, done);
        std::fclose(out);
        return ReadAll(path);
    }

    test::TempDir dir_;
    std::vector<std::unique_ptr<cli::FilterSession>> sessions_;
    std::vector<cli::FilterSession *> workers_;
};

// The writer's rooms for every worker, none, or too few (then none are
// used): the same bytes, every frame in order, and FrameDone called in
// order with each frame's own planes and its result.
TEST_F(FramePipeline, WithOrWithoutTheWriterTheSameFramesInOrder)
{
    for (const int bitDepth : {8, 10}) {
        const Y4mFormat in = InFormat(bitDepth);
        const Y4mFormat outFormat = formats::OutputFormat(in, 64, 40, false);
        for (const int threads : {1, 3}) {
            OpenSessions(threads, in);
            for (const bool streamed : {false, true}) {
                std::string first;
                for (const int rooms : {-1, 0, threads - 1}) {
                    SCOPED_TRACE(std::to_string(bitDepth) + "-bit, " + std::to_string(threads) + " threads, " +
                                 (streamed ? "streamed" : "made") + ", writer's rooms " + std::to_string(rooms));
                    cli::LimitWriterRooms(rooms);
                    std::vector<int64_t> doneOrder;
                    bool doneRight = true;
                    const cli::FrameDone done = [&](int64_t index, const formats::Planes &planes,
                                                    const formats::Planes &result) {
                        doneOrder.push_back(index);
                        formats::Planes want;
                        MakeFrame(in, index, &want);
                        formats::RawFrame packed;
                        doneRight = doneRight && planes.y == want.y && planes.v == want.v &&
                                    result.parameters == want.parameters &&
                                    formats::PackFrame(outFormat, result, &packed);
                    };
                    Run r;
                    const std::string bytes =
                        streamed ? ProcessToFile(Streamed(in), in, &r) : ProcessToFile(Made(in), in, &r, done);
                    ASSERT_TRUE(r.ok) << r.error;
                    EXPECT_EQ(r.frames, kFrames);
                    EXPECT_EQ(r.byWriter, rooms < 0 ? uint64_t(kFrames) : 0u);
                    std::vector<int64_t> all(kFrames);
                    for (int64_t i = 0; i < kFrames; ++i)
                        all[size_t(i)] = i;
                    EXPECT_EQ(Tags(bytes), all);
                    if (!streamed) {
                        EXPECT_EQ(doneOrder, all);
                        EXPECT_TRUE(doneRight) << "FrameDone had another frame's planes";
                    }
                    if (first.empty())
                        first = bytes;
                    EXPECT_TRUE(bytes == first) << "not the bytes of each worker writing its own";
                }
            }
        }
    }
}

#if !defined(_WIN32)
// An output whose writes the test holds up or refuses, past a given byte.
struct Sink {
    std::mutex lock;
    std::condition_variable moved;
    std::string bytes;
    size_t failAt = SIZE_MAX;   // the first byte refused (no room on the device)
    size_t holdAt = SIZE_MAX;   // the first byte held back until `released`
    bool released = false, held = false;
    int writesAfterFailure = 0;
    bool failed = false;

    FILE *Open()
    {
        cookie_io_functions_t io = {};
        io.write = [](void *cookie, const char *data, size_t size) -> ssize_t {
            return static_cast<Sink *>(cookie)->Write(data, size);
        };
        FILE *f = fopencookie(this, "w", io);
        // Unbuffered: each frame's bytes reach Write as the pipeline writes them.
        if (f != nullptr)
            setvbuf(f, nullptr, _IONBF, 0);
        return f;
    }
    ssize_t Write(const char *data, size_t size)
    {
        std::unique_lock<std::mutex> l(lock);
        // A refused write returns 0: the stream then reports a short
        // write, which it does not for a cookie's -1.
        if (failed) {
            ++writesAfterFailure;
            errno = ENOSPC;
            return 0;
        }
        if (bytes.size() + size > holdAt && !released) {
            held = true;
            moved.notify_all();
            // A deadline: a pipeline that waits for this write to end before
            // it goes on holds it here no longer than that.
            moved.wait_for(l, std::chrono::seconds(20), [&] { return released; });
            held = false;
        }
        if (bytes.size() + size > failAt) {
            // What fitted is on the device; the write fails.
            bytes.append(data, failAt - bytes.size());
            failed = true;
            errno = ENOSPC;
            return 0;
        }
        bytes.append(data, size);
        return static_cast<ssize_t>(size);
    }
};

// Where frame `index` starts in a stream whose frames are `frame` bytes
// after a header of `header`.
struct Layout {
    size_t header, frame;
    size_t At(int64_t index) const { return header + size_t(index) * frame; }
};

class FramePipelineFailures : public FramePipeline {
protected:
    // The whole run's bytes, and where its frames start.
    std::string Reference(const Y4mFormat &in, Layout *layout)
    {
        Run r;
        const std::string bytes = ProcessToFile(Made(in), in, &r);
        EXPECT_TRUE(r.ok) << r.error;
        layout->header = bytes.find("FRAME");
        layout->frame = (bytes.size() - layout->header) / kFrames;
        return bytes;
    }
};

// The device full halfway through frame 5: the frames before it written,
// nothing after; the message names the output and the frame; FrameDone
// called for the frames written alone.
TEST_F(FramePipelineFailures, AFailedWriteStopsTheRunAtItsFrame)
{
    const Y4mFormat in = InFormat(8);
    for (const int threads : {1, 3}) {
        for (const int rooms : {-1, 0}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, writer's rooms " + std::to_string(rooms));
            OpenSessions(threads, in);
            Layout layout;
            const std::string whole = Reference(in, &layout);
            cli::LimitWriterRooms(rooms);
            Sink sink;
            sink.failAt = layout.At(5) + layout.frame / 2;
            FILE *out = sink.Open();
            ASSERT_NE(out, nullptr);
            std::vector<int64_t> done;
            const Run r = Process(Made(in), in, out, [&](int64_t index, const formats::Planes &, const formats::Planes &) {
                done.push_back(index);
            });
            std::fclose(out);
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.error, std::string("out.y4m: cannot write frame 5: ") + std::strerror(ENOSPC));
            EXPECT_EQ(r.frames, 5);
            EXPECT_EQ(done, (std::vector<int64_t>{0, 1, 2, 3, 4}));
            EXPECT_TRUE(sink.bytes == whole.substr(0, sink.failAt)) << "not the whole run's first bytes";
            EXPECT_EQ(sink.writesAfterFailure, 0) << "written after the failure";
        }
    }
}

// Frame 5 fails while frame 4 is being written: frame 4 is written whole,
// nothing after it, and frame 5's message is the run's. On one frame
// thread with the writer, frame 5 is loaded while frame 4's write is held
// up: the writing is off the frame thread.
TEST_F(FramePipelineFailures, AFrameThatFailsWhileAWriteIsInFlight)
{
    const Y4mFormat in = InFormat(8);
    for (const int threads : {1, 3}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        OpenSessions(threads, in);
        Layout layout;
        const std::string whole = Reference(in, &layout);
        Sink sink;
        sink.holdAt = layout.At(4);
        bool loadedWhileHeld = false;
        FILE *out = sink.Open();
        ASSERT_NE(out, nullptr);
        const Run r = Process(Made(in, [&](int64_t index) {
                                  if (index != 5)
                                      return true;
                                  std::unique_lock<std::mutex> l(sink.lock);
                                  // Frame 4 reaches the writer after this, on several threads.
                                  sink.moved.wait_for(l, std::chrono::seconds(threads == 1 ? 20 : 0),
                                                      [&] { return sink.held; });
                                  loadedWhileHeld = sink.held;
                                  sink.released = true;
                                  sink.moved.notify_all();
                                  return false;
                              }),
                              in, out);
        std::fclose(out);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, "frame 5: broken");
        EXPECT_EQ(r.frames, 5);
        EXPECT_TRUE(sink.bytes == whole.substr(0, layout.At(5))) << "frames 0 to 4, and nothing after";
        if (threads == 1) {
            EXPECT_TRUE(loadedWhileHeld) << "frame 5 waited for frame 4's write";
        }
    }
}
#endif

}  // namespace
