// The tool as a host: one plug-in library, set up for one input and output
// size, its keyframes entered through the tracks as a user enters them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/conversion_threads.h"
#include "formats/convert.h"
#include "formats/keys_file.h"
#include "formats/y4m.h"
#include "host/keyframe_block.h"
#include "host/library.h"
#include "host/stand_in_host.h"

namespace cli {

/// The output size the tool lets the "width" and "height" tracks take.
constexpr int32_t kMinOutput = 32;
constexpr int32_t kMaxOutput = formats::kMaxDimension;

class FilterSession {
public:
    /// Loads the library, sets it up with limits that fit both sizes (frame
    /// range 0..kMaxKeyFrame), tells it the source size and moves the output
    /// tracks. False with a message on any failure.
    bool Open(const std::string &pluginPath, int32_t inWidth, int32_t inHeight, int32_t outWidth,
              int32_t outHeight, std::string *error);

    /// Another instance of `model`'s filter for a worker of its own: a
    /// private copy of the same library (the filter's state is the
    /// library's), opened for the same sizes and handed `model`'s block.
    bool OpenLike(const FilterSession &model, std::string *error);

    /// Builds the table through the tracks: select, add, position, whole and
    /// hundredths margins, with the aspect lock on when `aspectMode` is 1..4.
    /// Then reads the block back and fails, naming the line of `keysName`,
    /// where the filter holds something other than the file asked (with the
    /// lock on, the edges the lock owns are the lock's).
    bool EnterKeys(const std::vector<formats::KeyLine> &keys, int aspectMode, const std::string &keysName,
                   std::string *error);

    /// Hands a stored block back, as a host does when it opens a project,
    /// and sets up again; the filter must keep it as it is.
    bool HandBack(const host::KeyframeBlock &block, std::string *error);

    host::KeyframeBlock Block() const { return host::Stored(host_); }

    /// One frame through the filter: converted to its pixels, processed as
    /// frame `index`, converted back into `outFormat`.
    bool Process(int32_t index, const formats::Y4mFormat &inFormat, const formats::Planes &in,
                 const formats::Y4mFormat &outFormat, formats::Planes *out, std::string *error);
    /// The same from samples and into room where they are held (the
    /// parameters are the caller's to carry).
    bool Process(int32_t index, const formats::Y4mFormat &inFormat, const formats::SamplePlanes &in, const formats::Y4mFormat &outFormat,
                 const formats::SamplePlanesOut &out, std::string *error);
    /// The same with the rows read by `in` on the way; false with
    /// `readFailed` set and no message when a read fails.
    bool Process(int32_t index, const formats::Y4mFormat &inFormat, const formats::RowReader &in, const formats::Y4mFormat &outFormat,
                 const formats::SamplePlanesOut &out, bool *readFailed, std::string *error);

    /// Whether other frame threads share the caches with this one: then a
    /// frame's pixels go to the filter past them, since they would not stay
    /// until it reads them.
    void ShareCaches(bool shared);

    /// Threads that take parts of each frame's conversion in and out, or
    /// null for none; the caller's, outliving their use here.
    void SplitConversions(ConversionThreads *threads) { split_ = threads; }

private:
    bool Load(const std::string &pluginPath, bool privateCopy, int32_t inWidth, int32_t inHeight,
              int32_t outWidth, int32_t outHeight, std::string *error);
    bool RunFrame(int32_t index, std::string *error);
    void SetPosition(int32_t frame);
    // The filter's result into `out`, its rows split as the frame's are.
    void ConvertOut(const formats::Y4mFormat &outFormat, const formats::SamplePlanesOut &out);
    void SetMargins(const formats::KeyLine &k);

    formats::ConvertRowKernels rows_ = formats::ActiveConvertRows();
    ConversionThreads *split_ = nullptr;
    std::string pluginPath_;
    host::PrivateCopy copy_{"tool"};  // released after host_ has unloaded it (declared before it)
    host::StandInHost host_;
    int32_t inWidth_ = 0, inHeight_ = 0, outWidth_ = 0, outHeight_ = 0;
};


}  // namespace cli
