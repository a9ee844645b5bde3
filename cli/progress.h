// A progress line on standard error: frames done, frames per second and,
// when the number of frames is known, the share done and the time left.
// Shown only when standard error is a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace cli {

/// The line for `done` frames after `seconds`: "frame 30 of 120 (25%),
/// 14.9 fps, 0:06 left", or "frame 30, 14.9 fps" when `total` is -1.
std::string ProgressText(int64_t done, int64_t total, double seconds);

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
