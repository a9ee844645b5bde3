#include "resample/band_threads.h"

#include "resample/slices.h"

namespace {

// Bands each thread takes at the fewest, so that one that starts late, or
// a core busy with other work, holds the frame up by a small band only.
constexpr int32_t kBandsPerThread = 4;

// Output rows a chunk of the vertical pass: enough that a chunk's set-up
// is small beside its rows, few enough that the chunks follow the bands
// closely.
constexpr int32_t kChunkRows = 8;

struct Rows {
    int32_t begin, end;
};

// Piece i of `count` pieces of `per` rows over [0, total), in the
// schedule's order; pieces are aligned from the top, so from the bottom
// the first one is the partial one.
Rows Piece(int32_t i, int32_t count, int32_t per, int32_t total, bool up)
{
    const int32_t k = up ? count - 1 - i : i;
    const int64_t begin = static_cast<int64_t>(k) * per;
    const int64_t end = begin + per < total ? begin + per : total;
    return {static_cast<int32_t>(begin), static_cast<int32_t>(end)};
}

int32_t PieceCount(int32_t total, int32_t per) { return total / per + (total % per != 0); }

// The source rows of the bands done, from the frontier.
Rows DoneRows(const BandSchedule &s, int32_t frontier)
{
    const int32_t total = s.rows->plan->rowCount;
    if (frontier >= s.bands)
        return {0, total};
    if (frontier <= 0)
        return {s.up ? total : 0, s.up ? total : 0};
    const Rows last = Piece(frontier - 1, s.bands, s.bandRows, total, s.up);
    return s.up ? Rows{last.begin, total} : Rows{0, last.end};
}

// Moves the frontier past every band done in order; the thread that ends
// a band calls it. Sequentially consistent: of two threads that end bands
// at once, each storing its band done and then reading the other's, at
// least one sees both (with release and acquire alone, each could read the
// other's as not done yet, and the frontier would stop short).
void Advance(BandSchedule &s)
{
    int32_t f = s.frontier.load();
    while (f < s.bands && s.done[f].load() != 0) {
        if (s.frontier.compare_exchange_weak(f, f + 1))
            ++f;
    }
}

// The next chunk, when its rows may be written now.
bool TakeChunk(BandSchedule &s, Rows *rows)
{
    int32_t c = s.nextChunk.load(std::memory_order_relaxed);
    const int32_t frontier = s.frontier.load(std::memory_order_acquire);
    if (c >= s.chunks)
        return false;
    const ResampleAxis &v = *s.columns->plan;
    const Rows r = Piece(c, s.chunks, s.chunkRows, v.rowCount, s.up);
    const Rows done = DoneRows(s, frontier);
    if (frontier < s.bands && !RowsReady(v, r.begin, r.end, s.rows->plan->rowCount, done.begin, done.end))
        return false;
    if (!s.nextChunk.compare_exchange_strong(c, c + 1, std::memory_order_relaxed))
        return false;
    *rows = r;
    return true;
}

}  // namespace

void PlanBandSchedule(BandSchedule &s, const BandedPass &rows, const BandedPass &columns, int16_t *edit,
                      int16_t *temp, int32_t bandRows, int32_t threads, int32_t minRows)
{
    const int32_t sourceRows = rows.plan->rowCount > 0 ? rows.plan->rowCount : 0;
    const int32_t outputRows = columns.plan->rowCount > 0 ? columns.plan->rowCount : 0;
    s.rows = &rows;
    s.columns = &columns;
    s.edit = edit;
    s.temp = temp;
    // Bands small enough that every thread has a few.
    int32_t per = sourceRows / ((threads > 1 ? threads : 1) * kBandsPerThread);
    per -= per % kBandRowMultiple;
    if (per < bandRows)
        bandRows = per;
    const int32_t fewest = sourceRows / kMaxThreadBands + 1;
    if (bandRows < fewest)
        bandRows = fewest;
    bandRows += (kBandRowMultiple - bandRows % kBandRowMultiple) % kBandRowMultiple;
    if (sourceRows < minRows)
        bandRows = sourceRows > 0 ? sourceRows : 1;
    s.bandRows = bandRows;
    s.bands = PieceCount(sourceRows, bandRows);
    s.chunkRows = outputRows < minRows ? (outputRows > 0 ? outputRows : 1) : kChunkRows;
    s.chunks = PieceCount(outputRows, s.chunkRows);
    s.up = ChooseBandOrder(*rows.plan, *columns.plan, bandRows) == BandOrder::kBottomUp;
    s.nextBand.store(0, std::memory_order_relaxed);
    s.nextChunk.store(0, std::memory_order_relaxed);
    s.frontier.store(0, std::memory_order_relaxed);
    for (int32_t b = 0; b < s.bands; ++b)
        s.done[b].store(0, std::memory_order_relaxed);
}

void RunBandShare(BandSchedule &s)
{
    const ResampleAxis &h = *s.rows->plan;
    int32_t spins = 0;
    for (;;) {
        // Rows ready to be written first, while their taps are in the cache.
        Rows r;
        if (TakeChunk(s, &r)) {
            RunPieces(*s.columns, s.temp, s.edit, r.begin, r.end);
            spins = 0;
            continue;
        }
        if (s.nextBand.load(std::memory_order_relaxed) < s.bands) {
            const int32_t b = s.nextBand.fetch_add(1, std::memory_order_relaxed);
            if (b < s.bands) {
                r = Piece(b, s.bands, s.bandRows, h.rowCount, s.up);
                RunPieces(*s.rows, s.edit, s.temp, r.begin, r.end);
                s.done[b].store(1);
                Advance(s);
                spins = 0;
                continue;
            }
        }
        if (s.nextChunk.load(std::memory_order_relaxed) >= s.chunks)
            return;
        // Every band is taken: the ones still running end without waiting
        // for anything, so the frontier moves on.
        PauseWhileWaiting(&spins);
    }
}
