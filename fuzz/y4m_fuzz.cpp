// The Y4M header and frame reader, and the conversion to the filter's
// pixels and back, on any bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/convert.h"
#include "formats/y4m.h"
#include "fuzz/memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FILE *in = fuzz::OpenBytes(data, size);
    if (in == nullptr)
        return 0;
    formats::Y4mFormat format;
    std::string error;
    uint64_t offset = 0;
    if (formats::ReadY4mHeader(in, &format, &offset, &error)) {
        // Frames of real size are the reader's business; the fuzzer's time
        // is better spent on small ones.
        if (format.FrameBytes() <= (size_t(1) << 20)) {
            formats::Planes planes, back;
            std::vector<host::Pixel> pixels(static_cast<size_t>(format.width) * format.height);
            for (int64_t i = 0; i < 4; ++i) {
                const formats::FrameStatus s = formats::ReadY4mFrame(in, format, i, &offset, &planes, &error);
                if (s != formats::FrameStatus::kFrame) {
                    if (s == formats::FrameStatus::kError && error.empty())
                        std::abort();  // every failure says why
                    break;
                }
                formats::PlanesToPixels(format, planes, pixels.data(), format.width);
                formats::PixelsToPlanes(pixels.data(), format.width, format, &back);
                if (back.y.size() != planes.y.size() || back.u.size() != planes.u.size())
                    std::abort();
            }
        }
    } else if (error.empty() || error.find('\n') != std::string::npos) {
        std::abort();  // one line that says why
    }
    std::fclose(in);
    return 0;
}
