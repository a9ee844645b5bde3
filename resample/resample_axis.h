// The plan of one resampling axis for the current frame, and its tables.
#pragma once

#include <cstdint>

struct TableArena;

struct ResampleAxis {
    int32_t sourceExtent;  ///< source pixels along the axis; indices 0..sourceExtent-1
    double clipExtent;     ///< clip length in pixels: sourceExtent less both margins
    int32_t outputCount;   ///< output samples, the number of table rows
    double clipStart;      ///< leading margin in pixels, fractional
    int32_t columnCount;   ///< pixels the pass writes per row
    int32_t rowCount;      ///< rows the pass writes
    int32_t tapCount;      ///< taps per output sample, the length of every table row
    int32_t rowStride;     ///< pixels from one row to the next in the host's buffers
    double scale;          ///< outputCount / clipExtent
    double filterScale;    ///< scale below 1, else 1
    double radius;         ///< kernel half-width in source pixels
    int32_t *weights;      ///< outputCount x tapCount, 16.16; owned by the pass
    int32_t *indices;      ///< outputCount x tapCount, first index of the row + j
    TableArena *arena = nullptr;  ///< where the frame's tables come from first (resample/table_memory.h)
    bool cachedOutput = false;    ///< the caller reads the rows right after the pass writes them: kept in the cache
};
