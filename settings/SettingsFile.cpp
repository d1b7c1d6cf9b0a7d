#include "SettingsFile.h"

#include "RegularFile.h"

#include <cstdio>
#include <cstring>

std::string ReadTexturePrefix(const char* path)
{
    char area[256] = {};
    // A FIFO or a device in the settings file's place would block the start;
    // like a missing file, it gives an empty prefix.
    std::FILE* file = OpenRegularFile(path);
    if (!file)
        return std::string();
    const size_t got = std::fread(area, 1, sizeof area, file);
    std::fclose(file);
    return std::string(area, strnlen(area, got));
}
