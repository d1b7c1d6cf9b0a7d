#pragma once
// How a message names a file, so that one line of a message stays one line
// whatever bytes the name holds. Paths are bytes and may hold anything but a
// zero byte: a line feed in a name could otherwise forge a line of its own.

#include <string>

// The name as it is when it is valid UTF-8 without control characters;
// otherwise quoted as a POSIX shell reads it back, in the style of the
// system's file utilities: the name in single quotes, each run of control
// characters, line separators and bytes that are not UTF-8 as $'...' with
// C escapes (\n, \t) or three octal digits, and ' as \'. "e\nf" gives
// 'e'$'\n''f', "\xff" gives ''$'\377'.
std::string QuotedName(const std::string& name);
