// The guarded rows' tap weights four lanes at a time, for a CPU with AVX2:
// the bits of the two-lane code (the same operations, no FMA).
#pragma once

#include <cstddef>

/// The tap weights (see FastTapWeights) of the first taps of t, 16 or 4 at
/// a time, leaving fewer than 4; returns how many it did. AVX2 only.
size_t TapWeightsAvx2(const double *t, double *w, double *err, size_t n);
