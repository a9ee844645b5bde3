// Bands the banded frames ran, for the unit tests: a frame that silently
// took the passes one after the other gives the same bits, so only this
// tells them the bands were what they checked. Counted only in the static
// library the unit tests link; the shipped libraries' NoteBands does nothing.
#pragma once

#include <cstdint>

void NoteBands(int32_t bands);

#if defined(DRAVEL_TABLE_ALLOCATOR_HOOK)
/// Bands noted since the process started.
uint32_t BandCount();
#endif
