#pragma once
// Opening a file for reading without ever blocking: a FIFO, a terminal or a
// device would make a plain open (or the first read) wait for ever, so the
// file is opened without blocking, looked at, and refused unless it is a
// regular file. Used for every file that the program reads by name.

#include <sys/stat.h>

#include <cstdio>

// Opens path for reading when it names a regular file (after links), and
// returns its descriptor, in blocking mode, with what fstat said of it in
// info when given. On failure returns -1 with errno set: ENOENT and the like
// as open gives them, EISDIR for a folder, and EINVAL for anything else that
// is not a regular file (a FIFO, a socket, a device).
int OpenRegularFileDescriptor(const char* path, struct stat* info = nullptr);

// The same file as a binary stream; null with errno set on failure.
std::FILE* OpenRegularFile(const char* path);
