// Another user's library, planted where the tool might load a copy from: if
// it is ever loaded, it leaves a mark at DRAVEL_PLANTED_MARK.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

__attribute__((constructor)) static void LeaveMark()
{
    const char *mark = getenv("DRAVEL_PLANTED_MARK");
    if (mark != nullptr) {
        const int fd = open(mark, O_WRONLY | O_CREAT, 0644);
        if (fd >= 0)
            close(fd);
    }
}
