// Table rows built with FastSine where that provably gives the weights
// std::sin gives: each quotient q = (w / sum) * 65536 carries a bound on how
// far the q of std::sin can lie from it, and a row is taken only when no
// bound reaches past an integer at which trunc(q) would change.
#pragma once

#include <cstddef>
#include <cstdint>

/// Doubles of scratch FastRowQuotients needs for a row of `taps`.
size_t FastRowQuotientsScratch(int32_t taps);

/// t[j] for the row whose first tap lies at distance x from the centre,
/// stepped as the tables step them: x * filterScale, then x + 1, ...
void StepDistances(double x, double filterScale, int32_t taps, double *t);

/// The raw weights w[j] of the taps at stretched distances t[j], j < n,
/// with our sine, and err[j] >= |w[j] - the weight std::sin gives| on either
/// build. Any n: rows laid end to end go through in one pass. `cpuMask`
/// (kCpuAvx2 and so on) picks the lane width; every width gives the same bits.
void FastTapWeights(const double *t, double *w, double *err, size_t n, uint32_t cpuMask);

/// A row's q and bound (below) from its FastTapWeights; q and bound take
/// `taps` entries. False when the raw sum is too small to bound usefully.
bool GuardedQuotients(const double *w, const double *err, int32_t taps, double *q, double *bound);

/// For the row whose first tap lies at distance x from the centre (then
/// x + 1, x + 1 + 1, ..., as the tables step it) and whose taps all lie
/// inside the source: q[j] = (w_j / sum) * 65536 with the fast sine, and
/// bound[j] >= |q[j] - the q[j] of std::sin| on either build. False when
/// the raw sum is too small to bound usefully; q and bound are then unset.
bool FastRowQuotients(double x, double filterScale, int32_t taps, double *scratch, double *q,
                      double *bound);

/// weights[j] = trunc(q[j]) when every trunc is the same over all of
/// [q[j] - bound[j], q[j] + bound[j]]; false (weights partly written) when
/// some interval holds a non-zero integer or leaves the int32 range.
bool SettledWeights(const double *q, const double *bound, int32_t taps, int32_t *weights);

/// Rows the guard takes side by side, one a lane: 8 with AVX2 in `cpuMask`
/// (two vectors), else 4 with SSE2 (two), else 1. Every width settles the same rows with the same
/// weights as GuardedQuotients and SettledWeights one row at a time.
int32_t GuardedRowLanes(uint32_t cpuMask);

/// The weight builder's lane code for one CPU level, a plain record that
/// InitGuardedRowKernels (resample/dispatch.cpp) fills beside the passes'.
struct GuardedRowKernels {
    int32_t lanes;  ///< rows side by side, one a lane (GuardedRowLanes)
    /// The tap weights of the first taps of t in the widest blocks; returns
    /// how many it did, leaving the rest to the narrower ones.
    size_t (*wideTapWeights)(const double *t, double *w, double *err, size_t n);
    /// Each group's distances, `lanes` rows interleaved.
    void (*stepGroups)(const double *xs, double filterScale, int32_t taps, size_t groups, double *t);
    /// Each group's settled bits and weights (guarded_row_lanes::SettleGroups).
    void (*settleGroups)(const double *w, const double *err, int32_t taps, size_t groups,
                         int32_t *const *rows, int *bits);
};

/// The lane code of each width, named for InitGuardedRowKernels.
size_t NoWideTapWeights(const double *t, double *w, double *err, size_t n);
void StepGroups_C(const double *xs, double filterScale, int32_t taps, size_t groups, double *t);
void SettleGroups_C(const double *w, const double *err, int32_t taps, size_t groups,
                    int32_t *const *rows, int *bits);
#if defined(__SSE2__)
void StepGroups_SSE2(const double *xs, double filterScale, int32_t taps, size_t groups, double *t);
void SettleGroups_SSE2(const double *w, const double *err, int32_t taps, size_t groups,
                       int32_t *const *rows, int *bits);
void StepGroups_AVX2(const double *xs, double filterScale, int32_t taps, size_t groups, double *t);
void SettleGroups_AVX2(const double *w, const double *err, int32_t taps, size_t groups,
                       int32_t *const *rows, int *bits);
#endif

/// Doubles of scratch BuildGuardedRows needs for up to `rows` rows of `taps`.
size_t GuardedRowsScratch(int32_t rows, int32_t taps);

/// Rows whose taps all lie inside the source, row r's first tap at distance
/// x[r] from its centre: settled[r] is true where the fast sine provably
/// gives std::sin's weights, and then out[r][0..taps) holds them; the other
/// rows' out is written too, with weights to be built anew.
void BuildGuardedRows(const double *x, int32_t rows, double filterScale, int32_t taps,
                      uint32_t cpuMask, double *scratch, int32_t *const *out, bool *settled);
