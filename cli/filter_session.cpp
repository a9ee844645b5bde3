/*
 * Drives one instance of the plug-in filter: loads it, enters its keyframes and passes frames
 * through it. A session is opened first, then gets its keyframe table, either entered through the
 * tracks or handed over as a block from another session, and only then processes frames. Each
 * frame is converted into the host's pixel buffer, filtered there and converted out again, so one
 * session handles one frame at a time. The filter may correct what it is given, so the table is
 * read back and compared after it is entered or stored, and the size of each result is checked
 * before it is converted.
 */
#include "cli/filter_session.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "formats/convert.h"
#include "host/boundary.h"
#include "host/library.h"

namespace cli {

namespace {

using namespace host;  // the boundary's tracks, messages and edges

// By edge (host/boundary.h).
const char *const kEdgeNames[4] = {"top", "bottom", "left", "right"};

}  // namespace

bool FilterSession::Open(const std::string &pluginPath, int32_t inWidth, int32_t inHeight,
                         int32_t outWidth, int32_t outHeight, std::string *error)
{
    return Load(pluginPath, false, inWidth, inHeight, outWidth, outHeight, error);
}

// The model must be open already, because its path and sizes are taken from it. Its block is
// copied as it stands now: keyframes entered into the model later do not reach this session.
bool FilterSession::OpenLike(const FilterSession &model, std::string *error)
{
    return Load(model.pluginPath_, true, model.inWidth_, model.inHeight_, model.outWidth_, model.outHeight_,
                error) &&
           HandBack(model.Block(), error);
}

// The size check comes before the library is touched. After that a failure can leave the library
// loaded and the sizes set, so a session that returned false is not ready for keys or frames.
bool FilterSession::Load(const std::string &pluginPath, bool privateCopy, int32_t inWidth, int32_t inHeight,
                         int32_t outWidth, int32_t outHeight, std::string *error)
{
    if (outWidth < kMinOutput || outWidth > kMaxOutput || outHeight < kMinOutput ||
        outHeight > kMaxOutput) {
        *error = "output size " + std::to_string(outWidth) + "x" + std::to_string(outHeight) +
                 " is outside the range of the \"width\" and \"height\" tracks (" +
                 std::to_string(kMinOutput) + " to " + std::to_string(kMaxOutput) + ")";
        return false;
    }
    pluginPath_ = pluginPath;
    // One callable serves both ways of loading: copy_ gets it to load the private copy into host_,
    // and otherwise it takes pluginPath directly. pluginPath_ keeps the path asked for in both
    // cases, so OpenLike can start from it.
    const auto load = [this](const std::string &path, std::string *why) { return host_.Load(path, why); };
    if (!(privateCopy ? copy_.Load(pluginPath, load, error) : load(pluginPath, error)))
        return false;
    inWidth_ = inWidth;
    inHeight_ = inHeight;
    outWidth_ = outWidth;
    outHeight_ = outHeight;

    // Buffers and limits that hold the source and the result alike.
    host::Limits limits;
    limits.minWidth = kMinOutput;
    limits.minHeight = kMinOutput;
    // Each dimension is taken separately, so the buffer can be larger than both frames: 640x1080
    // in and 1280x720 out need 1280x1080.
    limits.maxWidth = std::max(inWidth, outWidth);
    limits.maxHeight = std::max(inHeight, outHeight);
    limits.maxFrameCount = formats::kMaxKeyFrame;
    if (!host_.AllocateBuffers(limits.maxWidth, limits.maxHeight, limits.maxWidth)) {
        // Two buffers, in units of a million bytes: 1920x1080 gives 4.1472 times the size of a
        // pixel. The factors are doubles, so the product cannot overflow an int32_t.
        const double megabytes = 2e-6 * double(limits.maxWidth) * double(limits.maxHeight) * sizeof(host::Pixel);
        char amount[32];
        std::snprintf(amount, sizeof amount, "%.1f MB", megabytes);
        *error = "cannot allocate " + std::string(amount) + " for the host's two frame buffers of " +
                 std::to_string(limits.maxWidth) + "x" + std::to_string(limits.maxHeight);
        return false;
    }
    // Limits and source size are in the host before the set-up message, and the output tracks move
    // only after it, when the filter has been set up.
    host_.SetLimits(limits);
    host_.SetSourceSize(inWidth, inHeight);
    host_.SendWindowMessage(kSetUpMessage);
    host_.SendWindowMessage(kQuerySizeMessage);
    host_.MoveTrack(kWidth, outWidth);
    host_.MoveTrack(kHeight, outHeight);
    std::string why;
    // A library can load and still leave no usable table; it is caught here, before EnterKeys or
    // HandBack depends on one.
    if (!host::CheckKeyframeBlock(Block(), &why)) {
        *error = pluginPath + " did not set up its keyframe table: " + why;
        return false;
    }
    return true;
}

void FilterSession::SetPosition(int32_t frame)
{
    // Both position tracks hold their new values before the move is
    // reported, so no half-entered position is corrected on the way.
    host_.SetTrack(kFrame, frame % 1000);
    // Frame 12345 becomes 12 on kKFrame and 345 on kFrame. The 345 is already in place when the 12
    // is reported, so the filter never sees 12 with the old remainder.
    host_.MoveTrack(kKFrame, frame / 1000);
    host_.MoveTrack(kFrame, frame % 1000);
}

void FilterSession::SetMargins(const formats::KeyLine &k)
{
    // Whole parts to 0 first: a margin copied from the previous keyframe
    // must not make a sum that the filter corrects.
    for (int e = 0; e < 4; ++e)
        host_.MoveTrack(kTop + 2 * e, 0);
    // The tracks of one edge lie two apart from the next: left, edge 2, uses kTop + 4 and kDt + 4.
    // The hundredths are set before the whole part is moved, so that report already carries the
    // complete margin; the last move then reports the hundredths themselves.
    for (int e = 0; e < 4; ++e) {
        const formats::SplitMargin m = formats::SplitKeyEdge(k, e);
        host_.SetTrack(kDt + 2 * e, m.hundredths);
        host_.MoveTrack(kTop + 2 * e, m.whole);
        host_.MoveTrack(kDt + 2 * e, m.hundredths);
    }
}

// Needs a fresh table and at least two keys in frame order. An empty list would be read past its
// end at keys[0], and a single key would leave the table's second keyframe, which the count check
// refuses.
bool FilterSession::EnterKeys(const std::vector<formats::KeyLine> &keys, int aspectMode,
                              const std::string &keysName, std::string *error)
{
    // A fresh table holds keyframes 1 and 2 at frame 0 and at the end of the
    // frame range. The first key goes to keyframe 1, the last to keyframe 2,
    // and each one between is added after the one before it.
    const size_t n = keys.size();
    if (aspectMode != 0)
        host_.MoveTrack(kMode, aspectMode);
    host_.MoveTrack(kSwitch, 1);
    SetPosition(keys[0].frame);
    SetMargins(keys[0]);
    // With four keys this runs for keys[1] and keys[2], with two not at all. kSwitch is not moved
    // after an add, so the code counts on the new keyframe being the selected one.
    for (size_t i = 1; i + 1 < n; ++i) {
        host_.MoveTrack(kDelAdd, 1);
        SetPosition(keys[i].frame);
        SetMargins(keys[i]);
    }
    // Each add pushes the original keyframe 2 back by one, so the last keyframe is now number n.
    host_.MoveTrack(kSwitch, static_cast<int32_t>(n));
    SetPosition(keys[n - 1].frame);
    SetMargins(keys[n - 1]);
    if (aspectMode != 0)
        host_.MoveTrack(kMode, 0);

    const host::KeyframeBlock b = Block();
    if (b.words[0] != static_cast<int32_t>(n)) {
        *error = keysName + ": the filter holds " + std::to_string(b.words[0]) + " keyframes, not " +
                 std::to_string(n);
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        const formats::KeyLine &k = keys[i];
        // Keyframes in the block count from 1, the keys from 0.
        const int r = static_cast<int>(i) + 1;
        const std::string at = keysName + ":" + std::to_string(k.line) + ": ";
        if (b.Frame(r) != k.frame) {
            *error = at + "the filter put the keyframe at frame " + std::to_string(b.Frame(r)) +
                     ", not " + std::to_string(k.frame);
            return false;
        }
        for (int e = 0; e < 4; ++e) {
            if (LockOwns(aspectMode, e))
                continue;
            // Whole pixels and hundredths are joined before comparing: 12 and 34 give 1234.
            // Widening to int64_t first keeps the multiplication from overflowing.
            const int64_t held = int64_t(b.Get(r, 1 + e)) * 100 + b.Get(r, 5 + e);
            if (held != formats::KeyEdge(k, e)) {
                const int32_t maximum = host_.TrackMaximum(kTop + 2 * e);
                *error = at + "the filter holds " + kEdgeNames[e] + " " + formats::FormatHundredths(held) +
                         " for the keyframe at frame " + std::to_string(k.frame) + ", not " +
                         formats::FormatHundredths(formats::KeyEdge(k, e)) +
                         (aspectMode != 0 ? " (the aspect lock rewrote it)"
                                          : " (the whole pixels of " + std::string(kEdgeNames[e]) +
                                                " and its opposite edge exceed the track maximum " +
                                                std::to_string(maximum) + ")");
                return false;
            }
        }
    }
    return true;
}

// The comparison has to follow the set-up message, since that is where the filter could rewrite
// the block just stored.
bool FilterSession::HandBack(const host::KeyframeBlock &block, std::string *error)
{
    host::Store(host_, block);
    host_.SendWindowMessage(kSetUpMessage);
    if (!(Block() == block)) {
        *error = "the filter did not keep the stored keyframe block";
        return false;
    }
    return true;
}

bool FilterSession::Process(int32_t index, const formats::Y4mFormat &inFormat, const formats::Planes &in,
                            const formats::Y4mFormat &outFormat, formats::Planes *out, std::string *error)
{
    host::Pixel *const pixels = host_.Edit();
    // The spans fill separate rows of one buffer, and all of them must be done before RunFrame
    // lets the filter read it.
    SplitConversion(split_, inFormat, [&](formats::RowSpan span) {
        formats::PlanesToPixels(inFormat, in, pixels, host_.RowStride(), rows_, span);
    });
    if (!RunFrame(index, error))
        return false;
    // Reached only when the filter succeeded, so a failed frame leaves out as it was.
    ConvertOut(outFormat, formats::SampleRoom(outFormat, out));
    out->parameters = in.parameters;
    return true;
}

bool FilterSession::Process(int32_t index, const formats::Y4mFormat &inFormat, const formats::SamplePlanes &in,
                            const formats::Y4mFormat &outFormat, const formats::SamplePlanesOut &out, std::string *error)
{
    host::Pixel *const pixels = host_.Edit();
    SplitConversion(split_, inFormat, [&](formats::RowSpan span) {
        formats::SamplesToPixels(inFormat, in, pixels, host_.RowStride(), rows_, span);
    });
    if (!RunFrame(index, error))
        return false;
    ConvertOut(outFormat, out);
    return true;
}

bool FilterSession::Process(int32_t index, const formats::Y4mFormat &inFormat, const formats::RowReader &in,
                            const formats::Y4mFormat &outFormat, const formats::SamplePlanesOut &out, bool *readFailed,
                            std::string *error)
{
    host::Pixel *const pixels = host_.Edit();
    // Atomic because spans may run on several threads. It only ever goes from false to true, so it
    // does not matter which span fails first.
    std::atomic<bool> failed{false};
    SplitConversion(split_, inFormat, [&](formats::RowSpan span) {
        if (!formats::RowsToPixels(inFormat, in, pixels, host_.RowStride(), rows_, span))
            failed = true;
    });
    *readFailed = failed;
    // After a failed read the filter is not run on the half-filled buffer. The caller can then
    // load the whole frame and process the same index again, which fills the buffer anew.
    if (*readFailed || !RunFrame(index, error))
        return false;
    ConvertOut(outFormat, out);
    return true;
}

void FilterSession::ConvertOut(const formats::Y4mFormat &outFormat, const formats::SamplePlanesOut &out)
{
    // The pointer is asked for again after the filter has run, instead of reusing the one the
    // input was written through. The spans here count rows of the output format, such as 720 where
    // the input had 1080.
    const host::Pixel *const pixels = host_.Edit();
    SplitConversion(split_, outFormat, [&](formats::RowSpan span) {
        formats::PixelsToSamples(pixels, host_.RowStride(), outFormat, out, rows_, span);
    });
}

void FilterSession::ShareCaches(bool shared)
{
    // Starting from the active kernels each time lets a call with false undo an earlier true.
    // rows_ has no lock, so this must not be called while a frame is being processed.
    rows_ = formats::ActiveConvertRows();
    if (shared) {
        rows_.interleave = rows_.interleaveStream;
        rows_.interleaveBytes = rows_.interleaveBytesStream;
    }
}

bool FilterSession::RunFrame(int32_t index, std::string *error)
{
    const host::FrameResult r = host_.RunFrame(index, inWidth_, inHeight_);
    // The filter is given the input size and must answer 1 with exactly the output size.
    // ConvertOut reads the buffer by the output format, so another size would be converted as the
    // wrong picture.
    if (r.returned != 1 || r.width != outWidth_ || r.height != outHeight_) {
        *error = "frame " + std::to_string(index) + ": the filter returned " +
                 std::to_string(r.returned) + " with a " + std::to_string(r.width) + "x" +
                 std::to_string(r.height) + " frame";
        return false;
    }
    return true;
}

}  // namespace cli
