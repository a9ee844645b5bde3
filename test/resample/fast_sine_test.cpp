// The fast sine and this build's C library sin against MPFR at 128 bits: each within the
// bound the weight tables' guard relies on.
#include "resample/fast_sine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <vector>

#include <gtest/gtest.h>
#include <mpfr.h>

#include "test/support/sine_arguments.h"

namespace {

// |s - sin u| in units of the stated bound, the worst seen, and the worst
// relative error in ulps away from the tiny sines.
struct ErrorMeter {
    double abs, rel;
    double worstShare = 0.0, worstUlps = 0.0, worstAt = 0.0;
    mpfr_t exact, diff;
    ErrorMeter(double a, double r) : abs(a), rel(r)
    {
        mpfr_init2(exact, 128);
        mpfr_init2(diff, 128);
    }
    ~ErrorMeter()
    {
        mpfr_clear(exact);
        mpfr_clear(diff);
    }
    ErrorMeter(const ErrorMeter &) = delete;
    ErrorMeter &operator=(const ErrorMeter &) = delete;

    // The share of the bound that s - sin u takes.
    double Share(double u, double s)
    {
        mpfr_set_d(exact, u, MPFR_RNDN);
        mpfr_sin(exact, exact, MPFR_RNDN);
        mpfr_sub_d(diff, exact, s, MPFR_RNDN);
        const double error = std::fabs(mpfr_get_d(diff, MPFR_RNDN));
        const double sine = std::fabs(mpfr_get_d(exact, MPFR_RNDN));
        const double share = error / (abs + rel * sine);
        if (share > worstShare) {
            worstShare = share;
            worstAt = u;
        }
        if (sine > 1e-3)
            worstUlps = std::max(worstUlps, error / (sine * 0x1p-52));
        return share;
    }
};

TEST(FastSine, WithinItsBoundOfTheExactSine)
{
    const std::vector<double> u = test::SineArguments(4000000, 20261222);
    std::vector<double> s(u.size());
    FastSines(u.data(), s.data(), u.size());
    ErrorMeter meter(kFastSineAbsError, kFastSineRelError);
    size_t outside = 0;
    for (size_t i = 0; i < u.size(); ++i)
        if (meter.Share(u[i], s[i]) > 1.0 && ++outside <= 5)
            ADD_FAILURE() << "FastSine(" << std::hexfloat << u[i] << ") = " << s[i]
                          << std::defaultfloat << " is outside its bound";
    std::printf("FastSine, %zu arguments: worst %.3g of the bound (at %a), %.2f ulp where |sin| > 1e-3\n",
                u.size(), meter.worstShare, meter.worstAt, meter.worstUlps);
    EXPECT_EQ(outside, 0u);
}

TEST(FastSine, PairsGiveTheScalarBits)
{
    const std::vector<double> u = test::SineArguments(1000000, 7);
    std::vector<double> s(u.size());
    FastSines(u.data(), s.data(), u.size());
    for (size_t i = 0; i < u.size(); ++i) {
        const double one = FastSine(u[i]);
        ASSERT_EQ(std::memcmp(&one, &s[i], sizeof one), 0) << std::hexfloat << "at " << u[i];
    }
}

TEST(LibrarySine, WithinItsStatedBoundOfTheExactSine)
{
    const std::vector<double> u = test::SineArguments(2000000, 99);
    ErrorMeter meter(kLibrarySineAbsError, kLibrarySineRelError);
    size_t outside = 0;
    for (const double v : u)
        if (meter.Share(v, std::sin(v)) > 1.0 && ++outside <= 5)
            ADD_FAILURE() << "sin(" << std::hexfloat << v << ") is outside the stated bound";
    std::printf("C library sin, %zu arguments: worst %.3g of the bound (at %a), %.2f ulp where |sin| > 1e-3\n",
                u.size(), meter.worstShare, meter.worstAt, meter.worstUlps);
    EXPECT_EQ(outside, 0u);
}

}  // namespace
