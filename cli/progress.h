// A progress line on standard error: frames done, of how many when known, and
// frames per second. Shown only when standard error is a terminal.
#pragma once

#include <chrono>
#include <cstdint>

namespace cli {

class Progress {
public:
    /// `total` is -1 when the number of frames is not known.
    Progress(bool wanted, int64_t total);
    void Update(int64_t done);
    void Finish(int64_t done);

private:
    bool shown_;
    int64_t total_;
    std::chrono::steady_clock::time_point start_, last_;
};

}  // namespace cli
