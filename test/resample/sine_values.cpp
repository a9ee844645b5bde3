// Writes this build's C library sin of the sine checks' arguments, as raw
// little-endian doubles, for sine_check to measure against MPFR natively:
// how the 32-bit Windows runtime's sin is held to its stated bound.
//   dravel_sine_values FILE
#include <cmath>
#include <cstdio>
#include <vector>

#include "test/support/sine_arguments.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    const std::vector<double> u = test::SineArguments(test::kLibrarySineUniform, test::kLibrarySineSeed);
    std::vector<double> s(u.size());
    for (size_t i = 0; i < u.size(); ++i)
        s[i] = std::sin(u[i]);
    FILE *f = std::fopen(argv[1], "wb");
    if (f == nullptr || std::fwrite(s.data(), sizeof(double), s.size(), f) != s.size() ||
        std::fclose(f) != 0) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
