#include "resample/bands.h"

#include <cstddef>

namespace {


// Three int16 components a pixel.
constexpr int64_t kPixelBytes = 6;

// Intermediate rows [low, high) that output row y reads; empty when low >= high.
// A row's indices are its first index + j, ascending; those at or past the
// intermediate's last row weigh 0 and are never read.
struct Span {
    int64_t low, high;
};

Span TapSpan(const ResampleAxis &v, int32_t y)
{
    if (v.tapCount <= 0)
        return {0, 0};
    const int64_t first = v.indices[static_cast<size_t>(y) * static_cast<size_t>(v.tapCount)];
    const int64_t end = first + v.tapCount;
    return {first, end < v.sourceExtent ? end : v.sourceExtent};
}

// Whether output row y may be written once rows [done0, done1) of the
// horizontal pass are: its own source row read (if it has one) and every
// intermediate row it reads written.
bool Ready(const ResampleAxis &v, int32_t y, int32_t sourceRows, int32_t done0, int32_t done1)
{
    if (y < sourceRows && !(y >= done0 && y < done1))
        return false;
    const Span s = TapSpan(v, y);
    return s.low >= s.high || (s.low >= done0 && s.high <= done1);
}

// The bands in `up` order, running the passes when `rows` is given; in
// `waited`, the sum over the output rows of the intermediate rows written
// between the first of a row's taps and the row itself.
int32_t Walk(const ResampleAxis &h, const ResampleAxis &v, int32_t bandRows, bool up, const BandedPass *rows,
             const BandedPass *columns, int16_t *edit, int16_t *temp, int64_t *waited)
{
    const int32_t sourceRows = h.rowCount > 0 ? h.rowCount : 0;
    const int32_t outputRows = v.rowCount > 0 ? v.rowCount : 0;
    int32_t done0 = up ? sourceRows : 0, done1 = done0;
    int32_t y0 = 0, y1 = outputRows;  // the output rows still to write
    int32_t bands = 0;
    int64_t wait = 0;
    while (y0 < y1 || done1 - done0 < sourceRows) {
        if (done1 - done0 < sourceRows) {
            int32_t a, b;
            if (up) {
                b = done0;
                a = (b - 1) / bandRows * bandRows;
                done0 = a;
            } else {
                a = done1;
                b = sourceRows - a > bandRows ? a + bandRows : sourceRows;
                done1 = b;
            }
            if (rows != nullptr)
                RunPieces(*rows, edit, temp, a, b);
            ++bands;
        }
        // Once the horizontal pass is done, every output row is ready.
        const bool all = done1 - done0 == sourceRows;
        int32_t y = up ? y1 : y0;
        for (;;) {
            const int32_t next = up ? y - 1 : y;
            if (next < y0 || next >= y1 || !(all || Ready(v, next, sourceRows, done0, done1)))
                break;
            const Span s = TapSpan(v, next);
            if (s.low < s.high)
                wait += up ? s.high - done0 : done1 - s.low;
            y = up ? y - 1 : y + 1;
        }
        const int32_t a = up ? y : y0, b = up ? y1 : y;
        if (a < b && columns != nullptr)
            RunPieces(*columns, temp, edit, a, b);
        if (up)
            y1 = y;
        else
            y0 = y;
    }
    if (waited != nullptr)
        *waited = wait;
    return bands;
}

}  // namespace

void RunPieces(const BandedPass &pass, const int16_t *src, int16_t *dst, int32_t begin, int32_t end)
{
    const int32_t per = pass.pieceRows > 0 ? pass.pieceRows : (end > begin ? end - begin : 1);
    for (int32_t a = begin; a < end;) {
        const int32_t b = end - a > per ? a + per : end;
        if (pass.before.work != nullptr)
            pass.before.work(pass.before.context, a, b);
        pass.pass->run(*pass.plan, pass.setup, src, dst, a, b);
        if (pass.after.work != nullptr)
            pass.after.work(pass.after.context, a, b);
        a = b;
    }
}

int32_t BandRows(const ResampleAxis &horizontal, int32_t budgetBytes)
{
    const int64_t width = horizontal.columnCount > 1 ? horizontal.columnCount : 1;
    int64_t rows = budgetBytes / (width * kPixelBytes);
    rows -= rows % kBandRowMultiple;
    return rows > kBandRowMultiple ? static_cast<int32_t>(rows) : kBandRowMultiple;
}

bool RowsReady(const ResampleAxis &vertical, int32_t y0, int32_t y1, int32_t sourceRows, int32_t done0,
               int32_t done1)
{
    for (int32_t y = y0; y < y1; ++y)
        if (!Ready(vertical, y, sourceRows, done0, done1))
            return false;
    return true;
}

bool BandsPay(const ResampleAxis &vertical) { return vertical.scale < 1.0; }

BandOrder ChooseBandOrder(const ResampleAxis &horizontal, const ResampleAxis &vertical, int32_t bandRows)
{
    int64_t down = 0, up = 0;
    Walk(horizontal, vertical, bandRows, false, nullptr, nullptr, nullptr, nullptr, &down);
    Walk(horizontal, vertical, bandRows, true, nullptr, nullptr, nullptr, nullptr, &up);
    return up < down ? BandOrder::kBottomUp : BandOrder::kTopDown;
}

int32_t RunBands(const BandedPass &rows, const BandedPass &columns, int16_t *edit, int16_t *temp,
                 int32_t bandRows, BandOrder order)
{
    if (bandRows < 1)
        bandRows = kBandRowMultiple;
    if (order == BandOrder::kChosen)
        order = ChooseBandOrder(*rows.plan, *columns.plan, bandRows);
    return Walk(*rows.plan, *columns.plan, bandRows, order == BandOrder::kBottomUp, &rows, &columns, edit, temp,
                nullptr);
}
