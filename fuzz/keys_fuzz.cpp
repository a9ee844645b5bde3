// The keyframe file parser on any text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/keys_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::vector<formats::KeyLine> keys;
    std::string error;
    if (!formats::ParseKeyFile(text, "k", &keys, &error)) {
        if (error.rfind("k:", 0) != 0)
            std::abort();  // every fault names the file
        return 0;
    }
    // What parses is what the tool enters: 2 to 10 keys, frames increasing,
    // margins 0 or more.
    if (keys.size() < 2 || keys.size() > 10)
        std::abort();
    for (size_t i = 0; i < keys.size(); ++i) {
        const formats::KeyLine &k = keys[i];
        if (k.top < 0 || k.bottom < 0 || k.left < 0 || k.right < 0 || k.frame < 0 ||
            k.frame > formats::kMaxKeyFrame || (i > 0 && k.frame <= keys[i - 1].frame))
            std::abort();
    }
    formats::CheckKeysFitFrame(keys, 1920, 1080, "k", &error);
    return 0;
}
