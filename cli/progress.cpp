#include "cli/progress.h"

#include <cstdio>

#if defined(_WIN32)
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace cli {

namespace {

// 0:06, 12:34, 1:02:03.
std::string Clock(double seconds)
{
    const long long s = static_cast<long long>(seconds + 0.5);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
    return text;
}

}  // namespace

std::string ProgressText(int64_t done, int64_t total, double seconds)
{
    const double fps = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
    char text[160];
    if (total < 0) {
        std::snprintf(text, sizeof text, "frame %lld, %.1f fps", static_cast<long long>(done), fps);
        return text;
    }
    // A stream may hold more frames than its size promised (longer FRAME
    // lines are fewer, never more): the share stops at 100%.
    const int64_t left = total > done ? total - done : 0;
    const int percent = total > 0 ? static_cast<int>(100 * (done < total ? done : total) / total) : 100;
    std::snprintf(text, sizeof text, "frame %lld of %lld (%d%%), %.1f fps, %s left", static_cast<long long>(done),
                  static_cast<long long>(total), percent, fps,
                  fps > 0 ? Clock(static_cast<double>(left) / fps).c_str() : "?");
    return text;
}

Progress::Progress(bool wanted, int64_t total)
    : shown_(wanted && isatty(fileno(stderr))), total_(total),
      start_(std::chrono::steady_clock::now()), last_(start_)
{
}

void Progress::Update(int64_t done)
{
    if (!shown_)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < std::chrono::milliseconds(200))
        return;  // a line a frame would cost more than the frame
    last_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    // Blanks after it cover what a longer line before left.
    std::fprintf(stderr, "\r%s   ", ProgressText(done, total_, seconds).c_str());
    std::fflush(stderr);
}

void Progress::Finish(int64_t done)
{
    if (!shown_)
        return;
    last_ = start_ - std::chrono::seconds(1);
    Update(done);
    std::fputc('\n', stderr);
}

}  // namespace cli
