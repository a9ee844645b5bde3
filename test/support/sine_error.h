// A sine's error against MPFR (native builds only), in units of a stated
// bound |s - sin u| <= abs + rel * |sin u| + arg * |u|.
#pragma once

#include <algorithm>
#include <cmath>

#include <mpfr.h>

namespace test {

// The worst share of the bound seen and where, the worst relative error in
// ulps away from the tiny sines and anywhere, and the worst absolute error.
struct ErrorMeter {
    double abs, rel, arg;
    double worstShare = 0.0, worstUlps = 0.0, worstAt = 0.0, worstAbs = 0.0, worstUlpsAnywhere = 0.0;
    mpfr_t exact, diff;
    ErrorMeter(double a, double r, double g = 0.0) : abs(a), rel(r), arg(g)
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
        const double share = error / (abs + rel * sine + arg * std::fabs(u));
        worstAbs = std::max(worstAbs, error);
        if (share > worstShare) {
            worstShare = share;
            worstAt = u;
        }
        worstUlpsAnywhere = std::max(worstUlpsAnywhere, error / (sine * 0x1p-52));
        if (sine > 1e-3)
            worstUlps = std::max(worstUlps, error / (sine * 0x1p-52));
        return share;
    }
};

}  // namespace test
