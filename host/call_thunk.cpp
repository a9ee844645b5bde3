/*
 * Calls a plug-in's functions through bare addresses. On 32-bit x86 each wrapper flattens its
 * arguments into 4-byte words and passes them to one assembly thunk, which places them at a chosen
 * offset from a 64-byte boundary, so a callee can be entered at different stack alignments. On
 * other targets the wrappers cast the address to a function type and call it directly, ignoring
 * the offset.
 */
#include "host/call_thunk.h"

#if defined(__i386__)

// dravel_call_thunk(fn, args, count, offset): copies `count` 4-byte
// arguments to a stack area whose address is offset mod 64, calls fn with
// the C convention and restores the stack.
extern "C" uint32_t DravelCallThunk(void *fn, const uint32_t *args, int32_t count,
                                    uint32_t offset) __asm__("dravel_call_thunk");

// Masking with 60 keeps the offset a multiple of 4 below 64, so 22 acts as 20. The stack is
// rounded down to 64 bytes and lowered by 128 before the offset is added back, which leaves at
// least 68 bytes, or 17 words, below the saved registers; a larger count would overwrite them. The
// address of fn and the final restore both go through ebp, since esp has moved by an unknown
// amount. The result stays in eax.
__asm__(
    ".text\n"
    ".globl dravel_call_thunk\n"
    "dravel_call_thunk:\n"
    "    pushl %ebp\n"
    "    movl %esp, %ebp\n"
    "    pushl %esi\n"
    "    pushl %edi\n"
    "    movl 12(%ebp), %esi\n"
    "    movl 16(%ebp), %ecx\n"
    "    movl 20(%ebp), %eax\n"
    "    andl $60, %eax\n"
    "    andl $-64, %esp\n"
    "    subl $128, %esp\n"
    "    addl %eax, %esp\n"
    "    xorl %edi, %edi\n"
    "1:  cmpl %ecx, %edi\n"
    "    jge 2f\n"
    "    movl (%esi,%edi,4), %edx\n"
    "    movl %edx, (%esp,%edi,4)\n"
    "    incl %edi\n"
    "    jmp 1b\n"
    "2:  call *8(%ebp)\n"
    "    leal -8(%ebp), %esp\n"
    "    popl %edi\n"
    "    popl %esi\n"
    "    popl %ebp\n"
    "    ret\n");

namespace host {

namespace {
uint32_t Word(const void *p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
}  // namespace

void *CallGetFilterTable(void *fn, uint32_t offset)
{
    // With a count of 0 the copy loop ends before it reads the null args.
    return reinterpret_cast<void *>(static_cast<uintptr_t>(DravelCallThunk(fn, nullptr, 0, offset)));
}

int32_t CallFrameCallback(void *fn, void *record, void *frameInfo, uint32_t offset)
{
    // The first word lands at the lowest address, where the C convention expects the first
    // parameter.
    const uint32_t args[] = {Word(record), Word(frameInfo)};
    return static_cast<int32_t>(DravelCallThunk(fn, args, 2, offset));
}

int32_t CallUpdateCallback(void *fn, void *record, int32_t status, uint32_t offset)
{
    const uint32_t args[] = {Word(record), static_cast<uint32_t>(status)};
    return static_cast<int32_t>(DravelCallThunk(fn, args, 2, offset));
}

int32_t CallMessageCallback(void *fn, void *window, uint32_t message, uintptr_t wparam,
                            intptr_t lparam, void *editHandle, void *record, uint32_t offset)
{
    const uint32_t args[] = {Word(window), message, static_cast<uint32_t>(wparam),
                             static_cast<uint32_t>(lparam), Word(editHandle), Word(record)};
    return static_cast<int32_t>(DravelCallThunk(fn, args, 6, offset));
}

}  // namespace host

#else

// A host knows the plug-in's functions only by the boundary's C convention,
// never by the plug-in's own C++ types; a sanitizer that compares the two
// has nothing to find here.
#if defined(__clang__)
#define HOST_BOUNDARY_CALL __attribute__((no_sanitize("function")))
#else
#define HOST_BOUNDARY_CALL
#endif

namespace host {

HOST_BOUNDARY_CALL void *CallGetFilterTable(void *fn, uint32_t)
{
    return reinterpret_cast<void *(*)()>(fn)();
}

HOST_BOUNDARY_CALL int32_t CallFrameCallback(void *fn, void *record, void *frameInfo, uint32_t)
{
    return reinterpret_cast<int32_t (*)(void *, void *)>(fn)(record, frameInfo);
}

HOST_BOUNDARY_CALL int32_t CallUpdateCallback(void *fn, void *record, int32_t status, uint32_t)
{
    return reinterpret_cast<int32_t (*)(void *, int32_t)>(fn)(record, status);
}

HOST_BOUNDARY_CALL int32_t CallMessageCallback(void *fn, void *window, uint32_t message,
                                               uintptr_t wparam, intptr_t lparam, void *editHandle,
                                               void *record, uint32_t)
{
    // Both message parameters stay pointer-sized here, so a 64-bit target passes them whole.
    typedef int32_t (*Fn)(void *, uint32_t, uintptr_t, intptr_t, void *, void *);
    return reinterpret_cast<Fn>(fn)(window, message, wparam, lparam, editHandle, record);
}

}  // namespace host

#endif
