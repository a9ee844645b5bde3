// Runs a fuzz target's entry on files and on every file in folders: the
// corpus and the regression inputs, replayed in the test suites of builds
// without libFuzzer.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

bool Replay(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", file.string().c_str());
        return false;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    int files = 0;
    bool ok = true;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path p = argv[i];
        if (std::filesystem::is_directory(p)) {
            std::vector<std::filesystem::path> all;
            for (const auto &e : std::filesystem::directory_iterator(p))
                if (e.is_regular_file())
                    all.push_back(e.path());
            std::sort(all.begin(), all.end());
            for (const auto &f : all) {
                ok = Replay(f) && ok;
                ++files;
            }
        } else if (std::filesystem::exists(p)) {
            ok = Replay(p) && ok;
            ++files;
        } else {
            // A folder that went missing would otherwise replay nothing, quietly.
            std::fprintf(stderr, "no such file or folder: %s\n", p.string().c_str());
            ok = false;
        }
    }
    std::printf("replayed %d inputs\n", files);
    return ok && files > 0 ? 0 : 1;
}
