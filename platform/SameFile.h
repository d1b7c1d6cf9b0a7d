#pragma once
// Whether two paths name one file, however they are spelt (links, "..",
// case on a system that ignores it).

// True when both name an existing file and it is the same one; false when
// either cannot be looked at.
bool IsSameFile(const char* first, const char* second);
