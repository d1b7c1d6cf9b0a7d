#include "SameFile.h"

#include "WinText.h"

#include <string>

namespace {

// The volume and the file's index on it, which name a file on Windows as a
// device and an inode do on Linux.
bool FileIdentity(const char* path, BY_HANDLE_FILE_INFORMATION& information)
{
    std::wstring wide;
    if (!zqmwin::WideFromUtf8(path, wide) || wide.empty())
        return false;
    // No access asked for: the file is only looked at, even while another
    // program holds it open.
    HANDLE handle = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const bool known = GetFileInformationByHandle(handle, &information) != 0;
    CloseHandle(handle);
    return known;
}

} // namespace

bool IsSameFile(const char* first, const char* second)
{
    BY_HANDLE_FILE_INFORMATION one, other;
    return FileIdentity(first, one) && FileIdentity(second, other) &&
           one.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
           one.nFileIndexHigh == other.nFileIndexHigh && one.nFileIndexLow == other.nFileIndexLow;
}

std::string FileIdentityKey(const char* path)
{
    BY_HANDLE_FILE_INFORMATION information;
    if (!FileIdentity(path, information))
        return std::string();
    return std::to_string(information.dwVolumeSerialNumber) + ":" + std::to_string(information.nFileIndexHigh) +
           ":" + std::to_string(information.nFileIndexLow);
}
