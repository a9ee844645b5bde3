// Every build of the conversion's row loops this CPU can run, the baseline
// first. Where the CPU has AVX2, its build must be there and differ from the
// baseline's, so that a test of it cannot pass on the baseline's loops.
#pragma once

#include <vector>

#include <gtest/gtest.h>

#include "formats/convert_rows.h"
#include "resample/cpu_levels.h"

namespace test {

struct RowVariant {
    const char *name;
    formats::ConvertRowKernels rows;
};

inline std::vector<RowVariant> RowVariants()
{
    std::vector<RowVariant> variants = {{"baseline", formats::ConvertRows_Baseline()}};
    const uint32_t cpu = DetectCpuFlags();
    if (cpu & kCpuAvx2) {
        formats::ConvertRowKernels avx2;
        formats::InitConvertRows(&avx2, cpu);
        EXPECT_NE(avx2.interleave, variants[0].rows.interleave) << "no AVX2 loops on an AVX2 CPU";
        variants.push_back({"avx2", avx2});
    }
    return variants;
}

}  // namespace test
