// A folder of one test's own under the system's temporary folder: its name
// is one no other process has (mkdtemp), so copies of a suite run side by
// side. Removed with everything in it at the end.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace test {

class TempDir {
public:
    TempDir()
    {
        std::error_code ec;
        const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
        if (ec)
            return;
#if defined(_WIN32)
        // No mkdtemp: a random name, taken only if it did not exist yet.
        std::random_device random;
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const std::filesystem::path p = base / ("dravel-test-" + std::to_string(random()) + "-" +
                                                    std::to_string(random()));
            if (std::filesystem::create_directory(p, ec))
                path_ = p;
        }
#else
        std::string pattern = (base / "dravel-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
#endif
    }
    ~TempDir()
    {
        std::error_code ec;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    /// Empty when no folder could be made.
    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace test
