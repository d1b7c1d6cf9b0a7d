/*
 * Identifies files by the device and inode that stat finds after following links.
 */
#include "SameFile.h"

#include <sys/stat.h>

bool IsSameFile(const char* first, const char* second)
{
    struct stat one, other;
    return stat(first, &one) == 0 && stat(second, &other) == 0 && one.st_dev == other.st_dev &&
           one.st_ino == other.st_ino;
}

std::string FileIdentityKey(const char* path)
{
    struct stat status;
    if (stat(path, &status) != 0)
        return std::string();
    // The colon keeps device 1, inode 23 apart from device 12, inode 3.
    return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}
