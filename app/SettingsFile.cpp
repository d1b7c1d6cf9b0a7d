/*
 * Returns a file's first 256 bytes at most, cut at the first zero byte; empty when it cannot be
 * opened.
 */
#include "SettingsFile.h"

#include <cstdio>
#include <cstring>

std::string ReadTexturePrefix(const char* path)
{
    char area[256] = {};
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return std::string();
    const size_t got = std::fread(area, 1, sizeof area, file);
    std::fclose(file);
    return std::string(area, strnlen(area, got));
}
