// The frame's kernels at each CPU level this machine has, for the tests that
// check one property on every level.
#pragma once

#include <cstdint>

#include "resample/cpu_levels.h"
#include "resample/dispatch.h"

namespace test {

/// Calls run(level, kernels) for each level of kCpuLevels this CPU runs;
/// returns how many ran, which a test expects to be more than none.
template <class Run>
int ForEachLevelKernels(Run run)
{
    const uint32_t cpu = DetectCpuFlags();
    int levels = 0;
    for (const CpuLevel &level : kCpuLevels) {
        if ((cpu & level.mask) != level.mask)
            continue;
        ++levels;
        ResampleKernels k;
        InitResampleKernels(&k, level.mask);
        run(level, k);
    }
    return levels;
}

}  // namespace test
