// A read-only FILE over a fuzzer's bytes.
#pragma once

#include <cstdint>
#include <cstdio>

namespace fuzz {

inline FILE *OpenBytes(const uint8_t *data, size_t size)
{
#if defined(_WIN32)
    // No fmemopen: a temporary file does the same, more slowly.
    FILE *f = std::tmpfile();
    if (f != nullptr) {
        if (size > 0)
            std::fwrite(data, 1, size, f);
        std::rewind(f);
    }
    return f;
#else
    static const uint8_t kEmpty = 0;
    return fmemopen(const_cast<uint8_t *>(size > 0 ? data : &kEmpty), size > 0 ? size : 1,
                    size > 0 ? "rb" : "r");
#endif
}

}  // namespace fuzz
