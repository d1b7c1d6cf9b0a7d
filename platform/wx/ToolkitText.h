#pragma once
// The program holds its texts as UTF-8 bytes; the toolkit wants its own
// string type. Every text goes to the toolkit through this one conversion.

#include <wx/string.h>

#include <string>

// The UTF-8 text as the toolkit's string. Bytes that are not UTF-8 (a path in
// another encoding) are shown as octal escapes instead of losing the text.
wxString TextFromUtf8(const std::string& text);
