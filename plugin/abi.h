// Calling convention and symbol visibility shared by every record of the
// host boundary.
#pragma once

// Hosts call every callback and service with the C convention: the caller
// pops the arguments.
#if defined(_WIN32) && defined(__i386__)
#define DRAVEL_CDECL __attribute__((cdecl))
#else
#define DRAVEL_CDECL
#endif

#if defined(_WIN32)
#define DRAVEL_EXPORT  // exported through the .def file alone
#else
#define DRAVEL_EXPORT __attribute__((visibility("default")))
#endif

// The 32-bit offsets of the host's records are pinned on the 32-bit build;
// elsewhere the records keep their fields and order with wider pointers.
#define DRAVEL_OFFSET_32(type, field, offset)                                \
    static_assert(sizeof(void *) != 4 || offsetof(type, field) == (offset), \
                  #type "::" #field " must sit at byte " #offset)

// The host's services are C functions the filter knows only by the
// boundary's convention, not by any C++ type of the host's own; a sanitizer
// that compares function types across it has nothing to find.
#if defined(__clang__)
#define DRAVEL_CALLS_HOST __attribute__((no_sanitize("function")))
#else
#define DRAVEL_CALLS_HOST
#endif
