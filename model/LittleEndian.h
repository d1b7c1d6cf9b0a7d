#pragma once
// Reading and writing the little-endian numbers of the file formats (ZQM
// models, DDS headers and blocks) byte by byte, whatever the host's order
// and alignment.

#include <cstdint>

namespace zqm {

inline uint32_t LittleEndian16(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
}

inline uint32_t LittleEndian32(const unsigned char* p)
{
    return LittleEndian16(p) | LittleEndian16(p + 2) << 16;
}

inline uint64_t LittleEndian64(const unsigned char* p)
{
    return static_cast<uint64_t>(LittleEndian32(p)) | static_cast<uint64_t>(LittleEndian32(p + 4)) << 32;
}

inline void PutLittleEndian32(unsigned char* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(value >> (8 * i));
}

} // namespace zqm
