#pragma once
// The program's string table: the texts shown for its resources and
// commands, in UTF-8. A command's entry holds its status-bar prompt, then a
// line feed and its tooltip.

#include <string>

#ifdef _WIN32
// The system's header makes LoadString a macro for its own call; here the
// name is the program's. Included first, the header is not read again.
#include <windows.h>
#undef LoadString
#endif

namespace zqm {

// The whole entry, or an empty text when the table has none for the ID.
std::string LoadString(int id);

// The part before the line feed (all of it when there is none), shown in
// the status bar while the command's item is highlighted.
std::string CommandPrompt(int id);

// The part after the line feed, shown as the button's tooltip; empty when
// the entry has no line feed.
std::string CommandTooltip(int id);

} // namespace zqm
