// The guarded rows four lanes at a time, for a CPU with AVX2: the tap
// weights and the guard, with the bits of the two-lane code (the same
// operations, no FMA).
#pragma once

#include <cstddef>
#include <cstdint>

/// The tap weights (see FastTapWeights) of the first taps of t, 24 or 4 at
/// a time, leaving fewer than 4; returns how many it did. AVX2 only.
size_t TapWeightsAvx2(const double *t, double *w, double *err, size_t n);

/// guarded_row_lanes::SettleGroups on eight rows a group (two vectors); returns `groups`
/// (0 in a build without AVX2 code). AVX2 only.
size_t SettleGroupsAvx2(const double *w, const double *err, int32_t taps, size_t groups,
                        int32_t *const *rows, int *bits);
