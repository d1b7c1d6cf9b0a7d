#pragma once
// What Windows makes of a path before a file is opened by it.

#include <windows.h>

#include <string>

namespace zqmwin {

// Whether the path names a device rather than a file on a disk: a reserved
// name (CON, NUL, COM1...) or anything in the device namespace (\\.\pipe\...).
// Such a path is never opened for reading, so that nothing can wait on it.
bool IsDevicePath(const std::wstring& path);

// The errno for a failed open of path: ENAMETOOLONG when one of its parts is
// longer than a name may be (255 characters, as on Linux), else the errno
// closest to error.
int OpenFailureErrno(const std::wstring& path, DWORD error);

} // namespace zqmwin
