// Both passes of a frame on several threads at once, in bands: the threads
// take bands of the horizontal pass in turn, and chunks of the vertical
// pass's output rows as soon as the bands before them are done, so that a
// band's intermediate is read back while it is still in the cache. Output
// row y overwrites source row y in the edit buffer: a chunk is written only
// once the bands that read its rows and wrote its taps are done (the rule
// of resample/bands.h), which the threads see through a frontier of bands
// done, in order, from the first.
#pragma once

#include <atomic>
#include <cstdint>

#include "resample/bands.h"

/// Bands a frame is cut into at the most.
constexpr int32_t kMaxThreadBands = 256;

struct BandSchedule {
    const BandedPass *rows;
    const BandedPass *columns;
    int16_t *edit;
    int16_t *temp;
    bool up;               ///< bands from the bottom
    int32_t bandRows;      ///< source rows a band, a multiple of the row groups
    int32_t bands;
    int32_t chunkRows;     ///< output rows a chunk of the vertical pass
    int32_t chunks;
    std::atomic<int32_t> nextBand;
    std::atomic<int32_t> nextChunk;
    std::atomic<int32_t> frontier;  ///< bands done from the first, in order
    std::atomic<uint8_t> done[kMaxThreadBands];
};

/// Readies `s` for both plans (their tables built) on `threads` threads:
/// bands of about `bandRows` rows, fewer and larger where a frame would
/// have more than kMaxThreadBands, and smaller where the threads would
/// share too few; a pass with fewer rows than `minRows` runs in one piece.
void PlanBandSchedule(BandSchedule &s, const BandedPass &rows, const BandedPass &columns, int16_t *edit,
                      int16_t *temp, int32_t bandRows, int32_t threads, int32_t minRows);

/// One thread's part: bands and chunks until none is left; the thread
/// waits only for bands other threads are running, which never wait. Any
/// number of threads may run it at once, from one up.
void RunBandShare(BandSchedule &s);
