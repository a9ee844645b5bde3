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
    const double fps = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
    if (total_ >= 0)
        std::fprintf(stderr, "\rframe %lld of %lld, %.1f fps ", static_cast<long long>(done),
                     static_cast<long long>(total_), fps);
    else
        std::fprintf(stderr, "\rframe %lld, %.1f fps ", static_cast<long long>(done), fps);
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
