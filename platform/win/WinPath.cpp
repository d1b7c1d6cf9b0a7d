#include "WinPath.h"

#include "WinText.h"

#include <cerrno>
#include <vector>

namespace zqmwin {

bool IsDevicePath(const std::wstring& path)
{
    // The full path of a reserved name is in the device namespace: "NUL"
    // gives \\.\NUL.
    const DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (length == 0)
        return false;
    std::vector<wchar_t> full(length + 1);
    if (GetFullPathNameW(path.c_str(), length + 1, full.data(), nullptr) == 0)
        return false;
    return std::wstring(full.data()).rfind(L"\\\\.\\", 0) == 0;
}

int OpenFailureErrno(const std::wstring& path, DWORD error)
{
    constexpr size_t kLongestName = 255;
    size_t part = 0;
    for (const wchar_t c : path) {
        part = c == L'\\' || c == L'/' ? 0 : part + 1;
        if (part > kLongestName)
            return ENAMETOOLONG;
    }
    return ErrnoFromWinError(error);
}

} // namespace zqmwin
