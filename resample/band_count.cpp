/*
 * Tallies bands in one process-wide atomic, or does nothing when the hook macro is undefined.
 */
#include "resample/band_count.h"

#if defined(DRAVEL_TABLE_ALLOCATOR_HOOK)
#include <atomic>

namespace {

constinit std::atomic<uint32_t> gBands{0};

}  // namespace

// Relaxed order keeps concurrent additions exact but publishes no other memory to a reader of the
// count.
void NoteBands(int32_t bands) { gBands.fetch_add(static_cast<uint32_t>(bands), std::memory_order_relaxed); }

uint32_t BandCount() { return gBands.load(std::memory_order_relaxed); }
#else
void NoteBands(int32_t) {}
#endif
