#pragma once
// Puts the program's message boxes on screen as the toolkit's modal boxes.

#include <wx/string.h>

#include <string>

// Installs the sink behind ShowMessageBox: OK button alone, no owner window,
// the stop icon for MessageIcon::Stop and no icon otherwise.
void InstallWxMessageSink();

// The UTF-8 text as the toolkit's string. Bytes that are not UTF-8 (a path in
// another encoding) are shown as octal escapes instead of losing the text.
wxString TextFromUtf8(const std::string& text);
