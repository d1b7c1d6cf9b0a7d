#include "RegularFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

int OpenRegularFileDescriptor(const char* path, struct stat* info)
{
    // O_NONBLOCK keeps the open itself from waiting for a FIFO's writer.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat status;
    const bool known = fstat(fd, &status) == 0;
    if (!known || !S_ISREG(status.st_mode)) {
        const int reason = !known ? errno : S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        close(fd);
        errno = reason;
        return -1;
    }
    // A regular file never blocks; reads go back to the ordinary mode.
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (info)
        *info = status;
    return fd;
}

std::FILE* OpenRegularFile(const char* path)
{
    const int fd = OpenRegularFileDescriptor(path);
    if (fd < 0)
        return nullptr;
    std::FILE* file = fdopen(fd, "rb");
    if (!file) {
        const int reason = errno;
        close(fd);
        errno = reason;
    }
    return file;
}
