#include "ToolLimits.h"

#include "ToolMessages.h"

#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

namespace {

// What the signal handler needs, prepared beforehand: it may only call
// async-signal-safe functions, so nothing is formatted or allocated there.
char g_timeLimitMessage[128];
size_t g_timeLimitMessageLength = 0;
char g_temporaryOutput[4096];
volatile sig_atomic_t g_hasTemporaryOutput = 0;

void OnTimeLimit(int)
{
    if (g_hasTemporaryOutput)
        unlink(g_temporaryOutput);
    const ssize_t ignored = write(STDERR_FILENO, g_timeLimitMessage, g_timeLimitMessageLength);
    (void)ignored;
    _exit(1);
}

// An exception that no code of ours catches ends up here: one thrown by the
// GL driver's compiler, say, through frames that cannot pass it on.
[[noreturn]] void OnTerminate()
{
    if (const std::exception_ptr thrown = std::current_exception()) {
        try {
            std::rethrow_exception(thrown);
        } catch (const std::bad_alloc&) {
            if (g_hasTemporaryOutput)
                unlink(g_temporaryOutput);
            static const char message[] = "zqmtool: out of memory\n";
            const ssize_t ignored = write(STDERR_FILENO, message, sizeof message - 1);
            (void)ignored;
            _exit(1);
        } catch (...) {
        }
    }
    std::abort();
}

} // namespace

bool StartToolLimits(const ToolOptions& options)
{
    std::set_terminate(OnTerminate);
    if (options.timeLimit > 0)
        StartTimeLimit(options.timeLimit);
    std::string reason;
    if (options.maxMemory && !LimitProcessMemory(options.maxMemory, reason)) {
        ReportError("cannot limit the memory to " + FormatMemorySize(options.maxMemory) + ": " + reason);
        return false;
    }
    return true;
}

void StartTimeLimit(double seconds)
{
    const int length = std::snprintf(g_timeLimitMessage, sizeof g_timeLimitMessage,
                                     "zqmtool: time limit of %g s exceeded\n", seconds);
    g_timeLimitMessageLength = length > 0 ? static_cast<size_t>(length) : 0;

    struct sigaction action {};
    action.sa_handler = OnTimeLimit;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);

    double whole = 0;
    const double fraction = std::modf(seconds, &whole);
    itimerval timer{};
    timer.it_value.tv_sec = static_cast<time_t>(whole);
    timer.it_value.tv_usec = static_cast<suseconds_t>(fraction * 1e6);
    if (timer.it_value.tv_sec == 0 && timer.it_value.tv_usec == 0)
        timer.it_value.tv_usec = 1;
    setitimer(ITIMER_REAL, &timer, nullptr);
}

void NoteTemporaryOutput(const std::string& path)
{
    g_hasTemporaryOutput = 0;
    if (path.empty() || path.size() >= sizeof g_temporaryOutput)
        return;
    std::memcpy(g_temporaryOutput, path.c_str(), path.size() + 1);
    g_hasTemporaryOutput = 1;
}

bool LimitProcessMemory(uint64_t bytes, std::string& error)
{
    // RLIMIT_DATA counts private writable mappings, which is where every
    // allocation goes; read-only library code and reserved but inaccessible
    // address space are left out.
    rlimit limit{};
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    limit.rlim_max = static_cast<rlim_t>(bytes);
    rlimit now{};
    if (getrlimit(RLIMIT_DATA, &now) == 0 && now.rlim_max != RLIM_INFINITY && now.rlim_max < limit.rlim_max)
        limit.rlim_cur = limit.rlim_max = now.rlim_max;   // never ask for more than is allowed
    if (setrlimit(RLIMIT_DATA, &limit) == 0)
        return true;
    error = std::strerror(errno);
    return false;
}

uint64_t PrivateMemoryInUse()
{
    std::FILE* status = std::fopen("/proc/self/status", "re");
    if (!status)
        return 0;
    char line[256];
    unsigned long long kib = 0;
    while (std::fgets(line, sizeof line, status)) {
        if (std::sscanf(line, "VmData: %llu kB", &kib) == 1)
            break;
    }
    std::fclose(status);
    return static_cast<uint64_t>(kib) * 1024;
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
