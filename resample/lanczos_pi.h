// The pi of the Lanczos kernel, apart from the tables so that the fast
// weights (guarded_row.cpp, tap_weights.h) need not include the table
// builder that calls them.
#pragma once

/// The double nearest to pi, which is what 4 * atan(1) gives; a literal
/// keeps the library free of load-time initialisers.
constexpr double kLanczosPi = 3.141592653589793;
