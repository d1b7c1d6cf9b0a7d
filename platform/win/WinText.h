#pragma once
// Between the program's UTF-8 and the wide (UTF-16) text that Windows'
// own calls take, and from a Windows error code to the errno values that
// the rest of the program reports.

#include <windows.h>

#include <string>

namespace zqmwin {

// The UTF-16 form of text; false when text is not valid UTF-8 (a name that
// cannot name a Windows file).
bool WideFromUtf8(const std::string& text, std::wstring& wide);

std::string Utf8FromWide(const wchar_t* text);

// The errno value closest to a GetLastError() code.
int ErrnoFromWinError(DWORD error);

} // namespace zqmwin
