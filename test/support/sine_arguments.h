// Arguments for the sines' error checks: uniform over the tables' range,
// then the hard places. Near k pi the sine is tiny and a library's relative
// error grows; near (k + 1/2) pi the reduction picks between two k; pi * t
// and pi * t / 3 are what the tables actually pass.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "resample/fast_sine.h"
#include "resample/lanczos.h"
#include "test/support/split_mix.h"

namespace test {

/// The arguments the library sin is measured on, on both builds.
constexpr size_t kLibrarySineUniform = 2000000;
constexpr uint64_t kLibrarySineSeed = 99;

inline double Uniform(SplitMix64 &rng, double lo, double hi)
{
    return lo + (hi - lo) * (static_cast<double>(rng.Next() >> 11) * 0x1p-53);
}

/// `uniform` random arguments in (-3 pi, 3 pi), then about 1.3 million at
/// the hard places, all below kFastSineLimit in magnitude.
inline std::vector<double> SineArguments(size_t uniform, uint64_t seed)
{
    SplitMix64 rng{seed};
    std::vector<double> u;
    u.reserve(uniform + 1400000);
    for (size_t i = 0; i < uniform; ++i)
        u.push_back(Uniform(rng, -3.0 * kLanczosPi, 3.0 * kLanczosPi));
    for (int k = -3; k <= 3; ++k) {
        for (const double centre : {k * kLanczosPi, (k + 0.5) * kLanczosPi}) {
            if (std::fabs(centre) >= kFastSineLimit)
                continue;
            // Every double within 20000 steps of the place, then a spread
            // out to 1e-6 away.
            double below = centre, above = centre;
            for (int s = 0; s < 20000; ++s) {
                below = std::nextafter(below, -100.0);
                above = std::nextafter(above, 100.0);
                u.push_back(below);
                u.push_back(above);
            }
            u.push_back(centre);
            for (int s = 0; s < 40000; ++s)
                u.push_back(centre + Uniform(rng, -1e-6, 1e-6));
        }
    }
    // Near the range's end and near 0, where sin u = u to the last bit.
    for (int s = 0; s < 20000; ++s) {
        u.push_back(Uniform(rng, 9.4, 9.4999));
        u.push_back(-Uniform(rng, 9.4, 9.4999));
        u.push_back(std::ldexp(Uniform(rng, 1.0, 2.0), -(s % 60) - 1));
    }
    // The tables' own: t = x * filterScale with |t| < 3, stepped as rows step.
    for (int row = 0; row < 40000; ++row) {
        const double filterScale = row % 2 == 0 ? 1.0 : Uniform(rng, 0.01, 1.0);
        double x = -Uniform(rng, 0.0, 1.0) - std::floor(3.0 / filterScale);
        for (;; x = x + 1.0) {
            const double t = x * filterScale;
            if (t >= 3.0)
                break;
            if (t <= -3.0)
                continue;
            const double v = kLanczosPi * t;
            u.push_back(v);
            u.push_back(v / 3.0);
        }
    }
    return u;
}

}  // namespace test
