#include "ToolLimits.h"

#include "ToolMessages.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

namespace {

// Kept free under --max-memory for what the GL driver allocates as it loads
// textures and draws, for what an export takes beyond the model (both
// writers stream from the model's arrays through a 256 KiB buffer; the glTF
// writer adds its small JSON, the PNGs of the textures and, for a large
// mesh, a few threads' stacks, which it does without when they do not fit),
// and for the tool's own bookkeeping. So a model whose OBJ export fits
// under a ceiling fits for glTF too.
constexpr uint64_t kDriverReserve = 64ull << 20;

// What the signal handler writes, prepared beforehand: it may only call
// async-signal-safe functions, so nothing is formatted or allocated there.
char g_timeLimitMessage[128];
size_t g_timeLimitMessageLength = 0;

// Saves in progress on any thread, and whether the limit ran out during
// one: the run then ends as the last of them finishes. Lock-free atomics,
// which a signal handler may use.
std::atomic<int> g_savesInProgress{ 0 };
std::atomic<bool> g_timeLimitReached{ false };
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the time limit's handler needs lock-free atomics");

[[noreturn]] void EndForTimeLimit()
{
    const ssize_t ignored = write(STDERR_FILENO, g_timeLimitMessage, g_timeLimitMessageLength);
    (void)ignored;
    _exit(1);
}

void OnTimeLimit(int)
{
    g_timeLimitReached = true;
    if (g_savesInProgress.load() == 0)
        EndForTimeLimit();
}

// An exception that no code of ours catches ends up here: one thrown by the
// GL driver's compiler, say, through frames that cannot pass it on.
[[noreturn]] void OnTerminate()
{
    if (const std::exception_ptr thrown = std::current_exception()) {
        try {
            std::rethrow_exception(thrown);
        } catch (const std::bad_alloc&) {
            static const char message[] = "zqmtool: out of memory\n";
            const ssize_t ignored = write(STDERR_FILENO, message, sizeof message - 1);
            (void)ignored;
            _exit(1);
        } catch (...) {
        }
    }
    std::abort();
}

void StartTimeLimit(double seconds)
{
    const int length = std::snprintf(g_timeLimitMessage, sizeof g_timeLimitMessage,
                                     "zqmtool: time limit of %g s exceeded\n", seconds);
    g_timeLimitMessageLength = length > 0 ? static_cast<size_t>(length) : 0;

    struct sigaction action {};
    action.sa_handler = OnTimeLimit;
    action.sa_flags = SA_RESTART;   // a save on another thread goes on undisturbed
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

// Bytes of private writable memory that the process holds now (what
// RLIMIT_DATA counts), or 0 when that cannot be told.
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

} // namespace

void StartToolLimits(const ToolOptions& options)
{
    std::set_terminate(OnTerminate);
    if (options.timeLimit > 0)
        StartTimeLimit(options.timeLimit);
}

TimeLimitDeferred::TimeLimitDeferred()
{
    ++g_savesInProgress;
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    pthread_sigmask(SIG_BLOCK, &alarm, &m_previous);
}

// A limit that ran out meanwhile, on this thread or on another one that
// found saves in progress, ends the run once the last of them is done.
TimeLimitDeferred::~TimeLimitDeferred()
{
    if (--g_savesInProgress == 0 && g_timeLimitReached)
        EndForTimeLimit();
    pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}

uint64_t ModelMemoryBudget(uint64_t maxMemory)
{
    if (maxMemory == 0)
        return 0;
    const uint64_t held = PrivateMemoryInUse() + kDriverReserve;
    // RLIMIT_DATA counts private writable mappings, where every allocation
    // goes, and leaves out library code and reserved address space that is
    // never made writable. The address space itself is not capped: the GL
    // driver reserves far more of it than it uses and does not start under
    // such a cap. Only the soft limit is set, so a later model may set it
    // again.
    rlimit limit{};
    if (getrlimit(RLIMIT_DATA, &limit) == 0) {
        const uint64_t cap = std::max(maxMemory, held);
        if (limit.rlim_max == RLIM_INFINITY || cap < limit.rlim_max) {
            limit.rlim_cur = static_cast<rlim_t>(cap);
            if (setrlimit(RLIMIT_DATA, &limit) != 0)
                ReportError(std::string("cannot cap the memory: ") + std::strerror(errno));
        }
    }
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
