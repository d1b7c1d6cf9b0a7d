#include "RegularFile.h"

#include "WinPath.h"
#include "WinText.h"

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <string>

// A device (CON, NUL, a serial port) or a pipe is opened like a file but is
// not one: such names are refused before they are opened, and the handle of
// what is opened is looked at before anything is read through it, so that a
// read never starts on anything that could wait. Folders are opened too
// (backup semantics), so that they are told apart from files that cannot be
// read.
int OpenRegularFileDescriptor(const char* path, struct stat* info)
{
    std::wstring wide;
    if (!zqmwin::WideFromUtf8(path, wide) || wide.empty()) {
        errno = ENOENT;
        return -1;
    }
    if (zqmwin::IsDevicePath(wide)) {
        errno = EINVAL;
        return -1;
    }
    HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = zqmwin::OpenFailureErrno(wide, GetLastError());
        return -1;
    }
    int reason = 0;
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileType(handle) != FILE_TYPE_DISK)
        reason = EINVAL;
    else if (!GetFileInformationByHandle(handle, &information))
        reason = zqmwin::ErrnoFromWinError(GetLastError());
    else if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        reason = EISDIR;
    if (reason != 0) {
        CloseHandle(handle);
        errno = reason;
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        errno = EMFILE;
        return -1;
    }
    if (info && fstat(fd, info) != 0) {
        const int error = errno;
        _close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

std::FILE* OpenRegularFile(const char* path)
{
    const int fd = OpenRegularFileDescriptor(path);
    if (fd < 0)
        return nullptr;
    std::FILE* file = _fdopen(fd, "rb");
    if (!file) {
        const int error = errno;
        _close(fd);
        errno = error;
    }
    return file;
}
