// The stored-block loader on any bytes: what it accepts is a table the
// filter can use.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "formats/block_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    host::KeyframeBlock block;
    std::string error;
    if (formats::ParseBlock(bytes, "b", &block, &error)) {
        const int32_t n = block.words[0];
        if (size != host::kKeyframeBlockSize || n < 2 || n > 10)
            std::abort();
        for (int i = 1; i <= n + 1; ++i)
            if (block.Frame(i) <= block.Frame(i - 1))
                std::abort();
    } else if (error.rfind("b: ", 0) != 0) {
        std::abort();
    }
    return 0;
}
