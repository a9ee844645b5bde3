// The weight tables of a plan in the form the x86 kernels multiply with:
// every 16.16 weight w split into a low and a high signed 16-bit half,
// w == hi * 65536 + lo modulo 2^32, so pmaddwd products carry the sums
// modulo 2^32 exactly. Plain C++: built in baseline code for every variant.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "resample/resample_axis.h"

struct HalfWeightRow {
    int32_t first;    ///< source index of tap 0, the row's first nonzero weight
    int32_t taps;     ///< taps from `first` to the last nonzero weight; the others weigh 0 and are never read
    int32_t hiBegin;  ///< taps hiBegin..hiEnd-1 hold every nonzero high half;
    int32_t hiEnd;    ///< hiBegin == hiEnd when every weight fits in 16 bits
    int32_t offset;   ///< where the row's halves start in `lo` and `hi`; even
};

/// Per table row: `taps` halves rounded up to an even count with a zero, so
/// halves 2p and 2p+1 read as one int32 pair word (tap 2p in its low 16 bits).
struct HalfWeightTable {
    HalfWeightRow *rows;
    int16_t *lo;
    int16_t *hi;
    int32_t maxTaps;  ///< largest `taps` of any row
    int32_t maxHi;    ///< largest hiEnd - hiBegin of any row
    void *block;
};

/// Splits the first `count` rows of the plan's built tables; with
/// `evenFirst`, a row whose first tap is odd starts one pixel earlier with a
/// tap of weight 0, so that its pairs of taps are pairs of pixels (2i, 2i+1)
/// and every row reads the same pairs. False, with
/// nothing to release, when memory cannot be had or a row's indices are not
/// the consecutive run from a first index >= 0 that BuildLanczosTables
/// writes; the caller then runs the scalar reference, which is exact.
bool BuildHalfWeightTable(const ResampleAxis &plan, int32_t count, HalfWeightTable *table, bool evenFirst = false);
void ReleaseHalfWeightTable(HalfWeightTable *table);

// The same in parts, so that threads can share it: each row has a place of
// its own in `lo` and `hi` (tapCount + 2 halves, rounded down to even), so
// rows are split independently.

/// The table's memory for `count` rows, nothing split yet; false, with
/// nothing to release, when it cannot be had.
bool StartHalfWeightTable(const ResampleAxis &plan, int32_t count, HalfWeightTable *table);

/// Rows [begin, end) of a started table, from their built tables. Calls on
/// disjoint ranges may run at once. A row that cannot be split is marked
/// for FinishHalfWeightTable.
void SplitHalfWeightRows(const ResampleAxis &plan, HalfWeightTable *table, int32_t begin, int32_t end,
                         bool evenFirst);

/// Once every row is split: the table's maxima; false when a row could not
/// be split (the table is then still to be released).
bool FinishHalfWeightTable(HalfWeightTable *table, int32_t count);

/// Calls of an x86 kernel that ran its vector code, not the reference it
/// falls back to: a fallback gives the same bits, so only this tells the
/// variant tests that the vector code was what they checked. A test aid:
/// counted in the tests' build alone, nothing in what ships.
#if defined(DRAVEL_TEST_HOOKS)
void CountVectorPass();
uint32_t VectorPassCount();
#define DRAVEL_COUNT_VECTOR_PASS() CountVectorPass()
#else
#define DRAVEL_COUNT_VECTOR_PASS() ((void)0)
#endif

/// The 32-bit build's loops by hand (rows_asm32.h) that took blocks, a bit
/// each: they give the lane code's bits, so only these tell a test that
/// they ran rather than the slower lane code past them. A test aid too.
enum HandLoop : uint32_t { kHandSamplePairs = 1, kHandPixelPairs = 2, kHandStores = 4 };
#if defined(DRAVEL_TEST_HOOKS)
inline constinit std::atomic<uint32_t> gHandLoops{0};
/// Inline, so that the loops a benchmark times pay a load, not a call; read
/// first, so that slice threads noting the same bits do not all write them.
static inline void NoteHandLoop(uint32_t loop)
{
    if ((gHandLoops.load(std::memory_order_relaxed) & loop) != loop)
        gHandLoops.fetch_or(loop, std::memory_order_relaxed);
}
uint32_t TakeHandLoops();  ///< the bits noted since the last call, which it clears
#define DRAVEL_NOTE_HAND_LOOP(loop) NoteHandLoop(loop)
#else
#define DRAVEL_NOTE_HAND_LOOP(loop) ((void)0)
#endif

// Internal linkage: the per-ISA files compile these with their own flags,
// and a shared out-of-line copy could carry another file's instructions.

/// Halves 2p and 2p+1 as pmaddwd reads them from memory: on x86, which is
/// little-endian, the two int16 are that int32 already.
static inline int32_t PairWord(const int16_t *halves, int32_t p)
{
    int32_t word;
    std::memcpy(&word, halves + 2 * p, sizeof word);
    return word;
}

/// Rounds `p` up to a multiple of `align` (a power of two).
static inline void *AlignUp(void *p, size_t align)
{
    const uintptr_t v = reinterpret_cast<uintptr_t>(p);
    return reinterpret_cast<void *>((v + (align - 1)) & ~static_cast<uintptr_t>(align - 1));
}
