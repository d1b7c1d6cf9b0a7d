#include "ToolLimits.h"

#include "ToolMessages.h"

#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <new>
#include <thread>

// The ceilings on Windows: the memory through a job object that the process
// puts itself in (its committed memory, what every allocation takes), the
// time through a thread that ends the process when the time is up, unless a
// save is in progress, which is then let finish first.

namespace {

constexpr uint64_t kDriverReserve = 64ull << 20;

std::mutex g_limitLock;
int g_savesInProgress = 0;        // under g_limitLock
bool g_timeLimitReached = false;  // under g_limitLock
std::string g_timeLimitMessage;

[[noreturn]] void EndForTimeLimit()
{
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), g_timeLimitMessage.data(),
              static_cast<DWORD>(g_timeLimitMessage.size()), &written, nullptr);
    // At once, as the time is up: no destructors, no buffered output.
    TerminateProcess(GetCurrentProcess(), 1);
    std::_Exit(1);
}

[[noreturn]] void OnTerminate()
{
    if (const std::exception_ptr thrown = std::current_exception()) {
        try {
            std::rethrow_exception(thrown);
        } catch (const std::bad_alloc&) {
            static const char message[] = "zqmtool: out of memory\n";
            DWORD written = 0;
            WriteFile(GetStdHandle(STD_ERROR_HANDLE), message, sizeof message - 1, &written, nullptr);
            std::_Exit(1);
        } catch (...) {
        }
    }
    std::abort();
}

void StartTimeLimit(double seconds)
{
    char message[128];
    const int length = std::snprintf(message, sizeof message, "zqmtool: time limit of %g s exceeded\n", seconds);
    g_timeLimitMessage.assign(message, length > 0 ? static_cast<size_t>(length) : 0);
    const auto limit = std::chrono::duration<double>(seconds);
    std::thread([limit] {
        std::this_thread::sleep_for(limit);
        const std::lock_guard<std::mutex> lock(g_limitLock);
        g_timeLimitReached = true;
        if (g_savesInProgress == 0)
            EndForTimeLimit();
    }).detach();
}

// Bytes of private committed memory that the process holds now (what the
// job's limit counts), or 0 when that cannot be told.
uint64_t PrivateMemoryInUse()
{
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                              sizeof counters))
        return 0;
    return counters.PrivateUsage;
}

} // namespace

void StartToolLimits(const ToolOptions& options)
{
    std::set_terminate(OnTerminate);
    if (options.timeLimit > 0)
        StartTimeLimit(options.timeLimit);
}

TimeLimitDeferred::TimeLimitDeferred()
{
    const std::lock_guard<std::mutex> lock(g_limitLock);
    ++g_savesInProgress;
}

TimeLimitDeferred::~TimeLimitDeferred()
{
    const std::lock_guard<std::mutex> lock(g_limitLock);
    if (--g_savesInProgress == 0 && g_timeLimitReached)
        EndForTimeLimit();
}

uint64_t ModelMemoryBudget(uint64_t maxMemory)
{
    if (maxMemory == 0)
        return 0;
    const uint64_t held = PrivateMemoryInUse() + kDriverReserve;
    // One job for the run; a later model sets its limit again.
    static HANDLE job = [] {
        HANDLE created = CreateJobObjectW(nullptr, nullptr);
        if (created && !AssignProcessToJobObject(created, GetCurrentProcess())) {
            CloseHandle(created);
            created = nullptr;
        }
        return created;
    }();
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY;
    limits.ProcessMemoryLimit = static_cast<SIZE_T>(std::max(maxMemory, held));
    if (!job || !SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits))
        ReportError("cannot cap the memory: error " + std::to_string(GetLastError()));
    return held < maxMemory ? maxMemory - held : 1;   // 1: no room, but still a limit
}

std::string FormatMemorySize(uint64_t bytes)
{
    static const char units[] = "KMGT";
    int unit = -1;
    while (unit < 3 && bytes >= 1024 && bytes % 1024 == 0) {
        bytes /= 1024;
        ++unit;
    }
    return std::to_string(bytes) + (unit >= 0 ? std::string(1, units[unit]) : std::string());
}
