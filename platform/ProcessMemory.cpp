#include "ProcessMemory.h"

#include <malloc.h>

#include <cstdio>

namespace {

// Blocks below this size come from the heap and are reused, not mapped
// afresh for each allocation: this covers the driver's per-draw copies of a
// large model's arrays. 32 MB is the most that glibc accepts here.
constexpr int kMmapThreshold = 32 * 1024 * 1024;

// Free memory at the top of a heap is given back only above this size, so
// the space of one frame's buffers stays for the next frame.
constexpr int kTrimThreshold = 64 * 1024 * 1024;

} // namespace

namespace zqm {

void KeepFrameMemory()
{
    // Setting either value also stops glibc from moving both on its own as
    // blocks are freed; what it would choose is smaller than a frame needs.
    mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
    mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
}

uint64_t AvailableMemory()
{
    std::FILE* info = std::fopen("/proc/meminfo", "re");
    if (!info)
        return 0;
    char line[256];
    unsigned long long kib = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, info))
        found = std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1;
    std::fclose(info);
    return found ? static_cast<uint64_t>(kib) * 1024 : 0;
}

uint64_t ModelMemoryAllowance()
{
    const uint64_t available = AvailableMemory();
    if (available == 0)
        return 0;
    return available > kAvailableMemoryMargin ? available - kAvailableMemoryMargin : 1;
}

} // namespace zqm
