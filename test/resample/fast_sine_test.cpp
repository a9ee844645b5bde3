// The fast sine and this build's C library sin against MPFR at 128 bits: each within the
// bound the weight tables' guard relies on.
#include "resample/fast_sine.h"

#include <cmath>
#include <cstring>
#include <cstdio>
#include <vector>

#include <gtest/gtest.h>
#include "test/support/sine_arguments.h"
#include "test/support/sine_error.h"

namespace {

// Under the sanitizers a tenth of the uniform arguments, with every hard
// place kept: they look for faults in memory and integer arithmetic, which
// the same code shows on fewer values, and MPFR without optimisation is
// most of the sanitized suite's time. The native suite measures them all.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kShare = 10;
#else
constexpr size_t kShare = 1;
#endif

TEST(FastSine, WithinItsBoundOfTheExactSine)
{
    const std::vector<double> u = test::SineArguments(4000000 / kShare, 20261222);
    std::vector<double> s(u.size());
    FastSines(u.data(), s.data(), u.size());
    test::ErrorMeter meter(kFastSineAbsError, kFastSineRelError);
    size_t outside = 0;
    for (size_t i = 0; i < u.size(); ++i)
        if (meter.Share(u[i], s[i]) > 1.0 && ++outside <= 5)
            ADD_FAILURE() << "FastSine(" << std::hexfloat << u[i] << ") = " << s[i]
                          << std::defaultfloat << " is outside its bound";
    std::printf("FastSine, %zu arguments: worst %.3g of the bound (at %a), %.2f ulp where |sin| > 1e-3, %.3g ulp anywhere, absolute %.3g\n",
                u.size(), meter.worstShare, meter.worstAt, meter.worstUlps, meter.worstUlpsAnywhere, meter.worstAbs);
    EXPECT_EQ(outside, 0u);
}

TEST(FastSine, PairsGiveTheScalarBits)
{
    const std::vector<double> u = test::SineArguments(1000000 / kShare, 7);
    std::vector<double> s(u.size());
    FastSines(u.data(), s.data(), u.size());
    for (size_t i = 0; i < u.size(); ++i) {
        const double one = FastSine(u[i]);
        ASSERT_EQ(std::memcmp(&one, &s[i], sizeof one), 0) << std::hexfloat << "at " << u[i];
    }
}

TEST(FastSine, SineFromThirdWithinItsBoundOfTheExactSine)
{
    const std::vector<double> u = test::SineArguments(4000000 / kShare, 5150);
    test::ErrorMeter meter(kTripleSineAbsError, 0.0, kTripleSineArgError);
    size_t outside = 0;
    for (const double v : u)
        if (meter.Share(v, SineFromThird(FastSine(v * kOneThird))) > 1.0 && ++outside <= 5)
            ADD_FAILURE() << "SineFromThird at " << std::hexfloat << v << " is outside its bound";
    std::printf("SineFromThird, %zu arguments: worst %.3g of the bound (at %a), %.2f ulp where |sin| > 1e-3, absolute %.3g\n",
                u.size(), meter.worstShare, meter.worstAt, meter.worstUlps, meter.worstAbs);
    EXPECT_EQ(outside, 0u);
}

TEST(LibrarySine, WithinItsStatedBoundOfTheExactSine)
{
    const std::vector<double> u = test::SineArguments(test::kLibrarySineUniform / kShare, test::kLibrarySineSeed);
    test::ErrorMeter meter(kLibrarySineAbsError, kLibrarySineRelError);
    size_t outside = 0;
    for (const double v : u)
        if (meter.Share(v, std::sin(v)) > 1.0 && ++outside <= 5)
            ADD_FAILURE() << "sin(" << std::hexfloat << v << ") is outside the stated bound";
    std::printf("C library sin, %zu arguments: worst %.3g of the bound (at %a), %.2f ulp where |sin| > 1e-3, %.3g ulp anywhere, absolute %.3g\n",
                u.size(), meter.worstShare, meter.worstAt, meter.worstUlps, meter.worstUlpsAnywhere, meter.worstAbs);
    EXPECT_EQ(outside, 0u);
}

}  // namespace
