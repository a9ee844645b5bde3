// Measures sines that another build wrote (sine_values) against MPFR, and
// fails if one lies outside the library bound the weight tables' guard
// assumes.
//   dravel_sine_check FILE
#include <cstdio>
#include <vector>

#include "resample/fast_sine.h"
#include "test/support/sine_arguments.h"
#include "test/support/sine_error.h"

// Regenerates the sine arguments from the shared count and seed, so FILE holds bare doubles that
// pair with them by position. The count is checked before any value is measured, then one meter
// gathers the worst errors over the whole set. The exit status is 2 for wrong usage, 1 for a bad
// file or a sine out of bound, and 0 otherwise.
int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    const std::vector<double> u = test::SineArguments(test::kLibrarySineUniform, test::kLibrarySineSeed);
    // One element spare: a file that is too long then reads as u.size() + 1 and fails the count
    // check.
    std::vector<double> s(u.size() + 1);
    FILE *f = std::fopen(argv[1], "rb");
    const size_t got = f == nullptr ? 0 : std::fread(s.data(), sizeof(double), s.size(), f);
    if (f != nullptr)
        std::fclose(f);
    if (got != u.size()) {
        std::fprintf(stderr, "FAIL: %s holds %zu sines, not %zu\n", argv[1], got, u.size());
        return 1;
    }
    test::ErrorMeter meter(kLibrarySineAbsError, kLibrarySineRelError);
    size_t outside = 0;
    // The increment comes before the comparison, so every outlier counts but only five are
    // printed.
    for (size_t i = 0; i < u.size(); ++i)
        if (meter.Share(u[i], s[i]) > 1.0 && ++outside <= 5)
            std::printf("sin(%a) = %a lies outside the stated bound\n", u[i], s[i]);
    std::printf("%s: %zu sines, worst %.3g of the bound (at %a), %.2f ulp where |sin| > 1e-3, "
                "%.3g ulp anywhere, worst absolute error %.3g\n",
                outside == 0 ? "OK" : "FAIL", u.size(), meter.worstShare, meter.worstAt,
                meter.worstUlps, meter.worstUlpsAnywhere, meter.worstAbs);
    return outside == 0 ? 0 : 1;
}
