#include "ProcessMemory.h"

#include <windows.h>

namespace zqm {

// The C runtime's heap on Windows is the system's process heap, which keeps
// freed blocks for reuse on its own and has no thresholds to set.
void KeepFrameMemory() {}

uint64_t AvailableMemory()
{
    MEMORYSTATUSEX status;
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status))
        return 0;
    return static_cast<uint64_t>(status.ullAvailPhys);
}

uint64_t ModelMemoryAllowance()
{
    const uint64_t available = AvailableMemory();
    if (available == 0)
        return 0;
    return available > kAvailableMemoryMargin ? available - kAvailableMemoryMargin : 1;
}

} // namespace zqm
