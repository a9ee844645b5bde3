// Axis plans of any margins and sizes, degenerate ones included, through
// table building and both passes at every CPU level this machine has, each
// checked against the C reference, with every buffer ending at a guard page.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "host/guarded_memory.h"
#include "resample/dispatch.h"
#include "resample/geometry.h"
#include "resample/lanczos.h"
#include "resample/passes.h"

namespace {

void Check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "resample fuzz: %s\n", what);
        std::abort();
    }
}

// Half of the kinds give a plain margin from 0 to 63.99 in hundredths; the others add negative
// values and raw bit patterns.
double Margin(fuzz::Input &in)
{
    switch (in.U8() % 4) {
    case 0:
        return in.F64();  // any bits: NaN, infinities, denormals
    case 1:
        return in.Value() + (in.U8() % 100) * 0.01;
    default:
        return (in.U8() % 100) * 0.01 + in.U8() % 64;
    }
}

// Pixels of `count`, the last one right before a guard page.
struct Guarded {
    // A pixel is three int16, 6 bytes. The 6 spare bytes go in front, so 10 pixels take 66 bytes,
    // start at byte 6 and finish exactly at the block's end.
    host::GuardedBlock block;
    explicit Guarded(size_t pixels) : block(host::AllocateGuarded(pixels * 6 + 6)) {}
    ~Guarded() { host::ReleaseGuarded(block); }
    int16_t *data() { return static_cast<int16_t *>(block.data) + 3; }
};

// Run before either pass, because the kernels address pixels through these tables.
void CheckTables(const ResampleAxis &p)
{
    Check(p.tapCount >= 0 && p.tapCount <= (p.sourceExtent > 1 ? p.sourceExtent : 1), "tap count");
    for (int32_t i = 0; i < p.outputCount; ++i) {
        const int32_t *w = p.weights + static_cast<size_t>(i) * p.tapCount;
        const int32_t *x = p.indices + static_cast<size_t>(i) * p.tapCount;
        // Together with the consecutive check below, this keeps every index of the row at 0 or
        // more.
        Check(p.tapCount == 0 || x[0] >= 0, "a row starts before the source");
        for (int32_t j = 0; j < p.tapCount; ++j) {
            Check(x[j] == x[0] + j, "indices not consecutive");
            // An index may run past the source only with weight 0: with 5 source pixels, a row
            // reading 4, 5 needs a zero weight on its second tap.
            Check(x[j] < p.sourceExtent || w[j] == 0, "a tap past the source has weight");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    // Either 0 to 199 or, just as often, 0 to 7, where windows are wider than the source.
    const int32_t extent = in.U8() % 2 == 0 ? in.U8() % 200 : in.U8() % 8;
    const double lead = Margin(in), trail = Margin(in);
    // From -2 to 117. The plan gets the raw count, while the buffer sizes use it clamped to 0.
    const int32_t outputs = static_cast<int32_t>(in.U8() % 120) - 2;
    const int32_t rows = 1 + in.U8() % 3;
    const int32_t columns = outputs > 0 ? outputs : 0;
    // Source and result share one stride, so it must hold the wider of the two; up to 2 pixels of
    // padding follow.
    const int32_t stride = (extent > columns ? extent : columns) + in.U8() % 3;

    ResampleAxis plan = {};
    PlanAxis(plan, extent, lead, trail, outputs, columns, rows, stride);
    // PlanAxis has to come first, since its counts size the tables. One entry is kept even when
    // there are none, so that the table pointers are not those of an empty vector.
    const size_t entries = static_cast<size_t>(plan.outputCount) * plan.tapCount;
    std::vector<int32_t> weights(entries ? entries : 1), indices(entries ? entries : 1);
    plan.weights = weights.data();
    plan.indices = indices.data();
    Check(BuildLanczosTables(plan), "tables not built");
    CheckTables(plan);
    // Degenerate plans stop once their tables are checked: with an extent of 0 the sizes below
    // would be computed from -1 rows.
    if (extent <= 0 || columns <= 0)
        return 0;

    // Horizontal: `rows` source rows of `extent` pixels into `columns`.
    Guarded src(static_cast<size_t>(rows - 1) * stride + extent);
    // The last row carries no padding: 3 rows of 8 pixels at stride 10 make 28 pixels, so the
    // guard page follows the last result pixel directly.
    Guarded dst(static_cast<size_t>(rows - 1) * stride + columns);
    for (size_t i = 0; i < (static_cast<size_t>(rows - 1) * stride + extent) * 3; ++i)
        src.data()[i] = static_cast<int16_t>(in.U8() | (in.U8() << 8));
    const uint32_t cpu = DetectCpuFlags();
    // Counted in int16 and including the padding between rows, so a kernel that alters the padding
    // fails the comparison too.
    const size_t rowOut = (static_cast<size_t>(rows - 1) * stride + columns) * 3;
    ResampleRows_C(plan, src.data(), dst.data());
    const std::vector<int16_t> rowsWant(dst.data(), dst.data() + rowOut);
    for (const CpuLevel &level : kCpuLevels) {
        // A level runs only if the machine has all of its bits; otherwise its instructions could
        // fault.
        if ((cpu & level.mask) != level.mask)
            continue;
        ResampleKernels k;
        // Takes the level's own mask, not the machine's full flags, so that lower levels are
        // tested as well as the highest.
        InitResampleKernels(&k, level.mask);
        k.rows(plan, src.data(), dst.data());
        Check(std::memcmp(dst.data(), rowsWant.data(), rowOut * 2) == 0,
              "a horizontal kernel differs from the reference");
    }

    // Vertical: the same plan over `extent` rows of a few columns (the
    // columns are alike; rows and taps are what can go wrong).
    ResampleAxis vertical = plan;
    // The plan's outputs now count rows, and its source extent counts image rows; the weights and
    // indices are reused unchanged.
    vertical.rowCount = plan.outputCount;
    // From 1 to 8 columns and never more than the plan's own, so each row still fits the stride.
    vertical.columnCount = 1 + in.U8() % (columns < 8 ? columns : 8);
    const int32_t vcolumns = vertical.columnCount;
    Guarded image(static_cast<size_t>(extent - 1) * stride + vcolumns);
    Guarded out(static_cast<size_t>(plan.outputCount - 1) * stride + vcolumns);
    for (size_t i = 0; i < (static_cast<size_t>(extent - 1) * stride + vcolumns) * 3; ++i)
        image.data()[i] = static_cast<int16_t>(in.U8() | (in.U8() << 8));
    const size_t columnOut = (static_cast<size_t>(plan.outputCount - 1) * stride + vcolumns) * 3;
    ResampleColumns_C(vertical, image.data(), out.data());
    const std::vector<int16_t> columnsWant(out.data(), out.data() + columnOut);
    for (const CpuLevel &level : kCpuLevels) {
        if ((cpu & level.mask) != level.mask)
            continue;
        ResampleKernels k;
        InitResampleKernels(&k, level.mask);
        k.columns(vertical, image.data(), out.data());
        Check(std::memcmp(out.data(), columnsWant.data(), columnOut * 2) == 0,
              "a vertical kernel differs from the reference");
    }
    return 0;
}
