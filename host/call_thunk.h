// Calls into the plug-in, one function per callback shape. On the 32-bit
// build every call goes through a thunk that places the arguments at a stack
// address of the given offset mod 64 (a multiple of 4): a real host
// guarantees only 4-byte alignment, and the plug-in must cope with any.
#pragma once

#include <cstdint>

namespace host {

void *CallGetFilterTable(void *fn, uint32_t stackOffset);
int32_t CallFrameCallback(void *fn, void *record, void *frameInfo, uint32_t stackOffset);
int32_t CallUpdateCallback(void *fn, void *record, int32_t status, uint32_t stackOffset);
int32_t CallMessageCallback(void *fn, void *window, uint32_t message, uintptr_t wparam,
                            intptr_t lparam, void *editHandle, void *record,
                            uint32_t stackOffset);

}  // namespace host
