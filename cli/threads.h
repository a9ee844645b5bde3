// How many frame threads a run gets.
#pragma once

#include <cstdint>

#include "resample/usable_cores.h"

namespace cli {

/// --threads takes 1 to this.
constexpr int kMaxThreads = 256;

/// The cores this process may run on, counted as the library counts them.
using ::UsableCores;

/// The default: UsableCores(), but no more threads than `frames` when that
/// is known (above 0), and no more than fit a memory budget of workers of
/// `bytesPerWorker` each (1 GiB on a 32-bit build, 8 GiB otherwise); at
/// least 1.
int DefaultThreads(uint64_t bytesPerWorker, int64_t frames);

/// The library cuts each frame over the cores too: with `frameThreads`
/// frames in flight, more than one, each gets UsableCores() / frameThreads
/// of them (at least 1), told to every library copy through DRAVEL_THREADS
/// before any frame runs. With one, on more than two cores, it gets every
/// core but the one left to the pipeline's writer; on two or one, the
/// library keeps its own default (the cores, as many as a frame's work is
/// worth). A DRAVEL_THREADS the user set is left as it is.
void ShareCoresWithSlices(int frameThreads);

}  // namespace cli
