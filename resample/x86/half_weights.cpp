#include "resample/x86/half_weights.h"

#include <atomic>
#include <cstdlib>

#include "resample/table_memory.h"

namespace {

#if defined(DRAVEL_TEST_HOOKS)
constinit std::atomic<uint32_t> gVectorPasses{0};
#endif

// a * b + c with every step checked against SIZE_MAX.
bool CheckedMulAdd(size_t a, size_t b, size_t c, size_t *out)
{
    if (b != 0 && a > (SIZE_MAX - c) / b)
        return false;
    *out = a * b + c;
    return true;
}

}  // namespace

bool StartHalfWeightTable(const ResampleAxis &plan, int32_t count, HalfWeightTable *table)
{
    *table = HalfWeightTable();
    if (count < 0)
        return false;
    const int32_t taps = plan.tapCount > 0 ? plan.tapCount : 0;
    const size_t rows = static_cast<size_t>(count);
    // Each row keeps at most taps + 2 halves (a leading 0 and one of
    // padding) of each kind.
    size_t halves, bytes;
    if (!CheckedMulAdd(rows, static_cast<size_t>(taps) + 2, 0, &halves) ||
        !CheckedMulAdd(halves, 2 * sizeof(int16_t), 0, &bytes) ||
        !CheckedMulAdd(rows, sizeof(HalfWeightRow), bytes, &bytes) || halves > INT32_MAX)
        return false;
    void *block = AllocateSetup(plan.arena, bytes, 1);
    if (block == nullptr)
        return false;
    HalfWeightRow *out = static_cast<HalfWeightRow *>(block);
    table->rows = out;
    table->lo = reinterpret_cast<int16_t *>(out + rows);
    table->hi = table->lo + halves;
    table->block = block;
    return true;
}

void SplitHalfWeightRows(const ResampleAxis &plan, HalfWeightTable *table, int32_t begin, int32_t end,
                         bool evenFirst)
{
    const int32_t taps = plan.tapCount > 0 ? plan.tapCount : 0;
    int16_t *const lo = table->lo;
    int16_t *const hi = table->hi;
    for (int32_t i = begin; i < end; ++i) {
        const int32_t *w = plan.weights + static_cast<size_t>(i) * taps;
        const int32_t *x = plan.indices + static_cast<size_t>(i) * taps;
        HalfWeightRow &row = table->rows[i];
        row = HalfWeightRow{taps > 0 ? x[0] : 0, -1, 0, 0, 0};  // taps -1: not split
        if (row.first < 0)
            continue;
        // The reference stops at the first index past the source.
        int32_t used = 0;
        while (used < taps && x[used] < plan.sourceExtent && x[used] == row.first + used)
            ++used;
        if (used < taps && x[used] < plan.sourceExtent)
            continue;  // not the consecutive run
        // Taps of weight 0 at either end add nothing: the row starts at its
        // first nonzero weight and ends after its last. Whole pairs drop
        // out where the kernel's support ends just inside the row.
        int32_t lead = 0;
        while (lead < used && w[lead] == 0)
            ++lead;
        while (used > lead && w[used - 1] == 0)
            --used;
        if (lead == used)
            lead = used = 0;
        w += lead;
        used -= lead;
        row.first += lead;
        // Pixel first - 1 exists (first is odd) and weighs 0: it adds nothing.
        const int32_t shift = evenFirst && used > 0 && (row.first & 1) != 0 ? 1 : 0;
        row.first -= shift;
        used += shift;
        // An even place of its own, room for the padded row: the taps, the
        // leading 0 and the padding come to at most taps + 2, odd or even.
        const int32_t offset = i * ((taps + 2) & ~1);  // fits: the table's halves do
        row.offset = offset;
        bool anyHigh = false;
        for (int32_t k = 0; k < used; ++k) {
            const uint32_t u = k < shift ? 0u : static_cast<uint32_t>(w[k - shift]);
            const int16_t l = static_cast<int16_t>(u & 0xFFFFu);
            // w - lo is a multiple of 65536; its upper half, taken modulo
            // 2^16, is what the sums need modulo 2^32.
            const uint32_t h = (u - static_cast<uint32_t>(static_cast<int32_t>(l))) >> 16;
            lo[offset + k] = l;
            hi[offset + k] = static_cast<int16_t>(h);
            if (h != 0) {
                if (!anyHigh)
                    row.hiBegin = k;
                row.hiEnd = k + 1;
                anyHigh = true;
            }
        }
        const int32_t padded = (used + 1) & ~1;
        for (int32_t k = used; k < padded; ++k)
            lo[offset + k] = hi[offset + k] = 0;
        row.taps = used;
    }
}

bool FinishHalfWeightTable(HalfWeightTable *table, int32_t count)
{
    int32_t maxTaps = 0, maxHi = 0;
    for (int32_t i = 0; i < count; ++i) {
        const HalfWeightRow &row = table->rows[i];
        if (row.taps < 0)
            return false;
        if (row.taps > maxTaps)
            maxTaps = row.taps;
        if (row.hiEnd - row.hiBegin > maxHi)
            maxHi = row.hiEnd - row.hiBegin;
    }
    table->maxTaps = maxTaps;
    table->maxHi = maxHi;
    return true;
}

bool BuildHalfWeightTable(const ResampleAxis &plan, int32_t count, HalfWeightTable *table, bool evenFirst)
{
    if (!StartHalfWeightTable(plan, count, table))
        return false;
    SplitHalfWeightRows(plan, table, 0, count, evenFirst);
    if (FinishHalfWeightTable(table, count))
        return true;
    ReleaseHalfWeightTable(table);
    return false;
}

void ReleaseHalfWeightTable(HalfWeightTable *table)
{
    ReleaseTable(table->block);
    *table = HalfWeightTable();
}

#if defined(DRAVEL_TEST_HOOKS)
void CountVectorPass() { gVectorPasses.fetch_add(1, std::memory_order_relaxed); }

uint32_t VectorPassCount() { return gVectorPasses.load(std::memory_order_relaxed); }

uint32_t TakeHandLoops() { return gHandLoops.exchange(0, std::memory_order_relaxed); }
#endif
