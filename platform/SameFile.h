#pragma once
// Whether two paths name one file, however they are spelt (links, "..",
// case on a system that ignores it).

// True when both name an existing file and it is the same one; false when
// either cannot be looked at.
bool IsSameFile(const char* first, const char* second);

#include <string>

// What tells the existing file at path apart from every other file (its
// device and inode, or its volume and index), as text; empty when it cannot
// be looked at.
std::string FileIdentityKey(const char* path);
