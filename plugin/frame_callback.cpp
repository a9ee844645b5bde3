// The frame callback: the clip of the frame's keyframes, scaled to the output
// tracks in the host's own buffers; the new size goes back to the host.
#include "plugin/frame_callback.h"

#include "keyframes/interpolate.h"
#include "resample/dispatch.h"

namespace {

int32_t ClampOutput(int32_t value, int32_t limit)
{
    if (value > limit)
        value = limit;
    return value > 0 ? value : 0;
}

// The pixels' components as the resampler sees them: interleaved int16. A
// record a host filled only in part still plans without touching a pixel.
int16_t *Components(HostPixel *p) { return p != nullptr ? p->c : nullptr; }

}  // namespace

FrameJob HostFrameJob(const PluginState &state, int32_t frameIndex, const FilterTable *filter,
                      const FrameInfo *frame)
{
    const Margins m = InterpolateMargins(state.keyframes, frameIndex);
    FrameJob job;
    job.edit = Components(frame->editBuffer);
    job.temp = Components(frame->tempBuffer);
    job.rowStride = frame->rowStride;
    job.sourceWidth = frame->frameWidth;
    job.sourceHeight = frame->frameHeight;
    job.outputWidth = ClampOutput(filter->trackValues[kTrackWidth], frame->rowStride);
    job.outputHeight = ClampOutput(filter->trackValues[kTrackHeight], state.trackMaxima[kTrackHeight]);
    job.clip = ClipMargins{m.top, m.bottom, m.left, m.right};
    return job;
}

bool SourceFitsTheBuffers(const PluginState &state, const FrameInfo *frame)
{
    return frame->frameWidth <= frame->rowStride &&
           (!state.hostLimitsKnown || frame->frameHeight <= state.trackMaxima[kTrackHeight]);
}

int32_t DRAVEL_CDECL ProcessFrame(FilterTable *filter, FrameInfo *frame)
{
    PluginState &state = gPluginState;
    // The buffers hold the host's maxHeight of rows of rowStride pixels: a
    // source beyond them would be read and its rows written past their ends.
    if (!SourceFitsTheBuffers(state, frame))
        return 0;
    const FrameJob job = HostFrameJob(state, frame->frameIndex, filter, frame);
    // The aspect lock works from the size of the last frame seen.
    state.source = SourceSize{frame->frameWidth, frame->frameHeight};
    if (!ResampleFrame(state.plans, ActiveResampleKernels(), job))
        return 0;
    frame->frameWidth = job.outputWidth;
    frame->frameHeight = job.outputHeight;
    return 1;
}
