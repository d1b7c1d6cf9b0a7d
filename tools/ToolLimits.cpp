#include "ToolLimits.h"

#include "ProcessMemory.h"
#include "ToolMessages.h"

#include <pthread.h>
#ifdef _WIN32
#include "WinText.h"
#include <windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#endif
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>

namespace {

// Kept free under --max-memory, beyond what the process holds once it is
// ready to read the model: with the GL driver, for what it allocates as it
// loads textures, compiles its shaders and draws (a 256-pixel render of
// the sample takes about 16 MiB more than the driver holds when it starts);
// without, for the reader's piece buffer, the texture checks and the save's
// stream. Both writers stream from the model's arrays through a 256 KiB
// buffer; the glTF writer adds its small JSON, the PNGs of the textures
// and, for a large mesh, a few threads' stacks, which it does without when
// they do not fit.
constexpr uint64_t kDriverReserve = 32ull << 20;
constexpr uint64_t kSaveReserve = 8ull << 20;

// What the GL driver holds once its context exists, besides the picture's
// buffers: about 16 MiB of private memory, by measure.
constexpr uint64_t kDriverStart = 16ull << 20;

// The time limit's state, shared by the thread that waits for the limit and
// every thread that saves. Made once and never destroyed, since the waiting
// thread may still use it while the process ends.
struct TimeLimitState {
    std::mutex lock;
    std::condition_variable changed;
    bool started = false;
    bool reached = false;
    int savesInProgress = 0;
    std::function<void()> onStop;   // a batch's, while it runs
    bool handedOver = false;        // onStop was called: the batch ends the run
    double seconds = 0;
    std::string line;               // the limit's line, made beforehand
    timespec deadline{};            // on CLOCK_MONOTONIC
};

// On a worker inside a TimeLimitJob: the saves of the job that have ended
// and still count as in progress.
thread_local bool t_inJob = false;
thread_local int t_endedSaves = 0;

TimeLimitState& Limit()
{
    static TimeLimitState* const state = new TimeLimitState;
    return *state;
}

// Sleeps until deadline, on CLOCK_MONOTONIC.
void SleepUntil(const timespec& deadline)
{
#ifdef _WIN32
    // The Windows C runtime's clock_nanosleep takes no absolute time on this
    // clock (it woke at once): the time left is slept, until none is.
    for (;;) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const double left = static_cast<double>(deadline.tv_sec - now.tv_sec) +
                            static_cast<double>(deadline.tv_nsec - now.tv_nsec) / 1e9;
        if (left <= 0)
            return;
        Sleep(static_cast<DWORD>(std::ceil(left * 1000)));
    }
#else
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
#endif
}

void* WaitForTimeLimit(void*)
{
    TimeLimitState& limit = Limit();
    SleepUntil(limit.deadline);
    std::unique_lock<std::mutex> hold(limit.lock);
    limit.reached = true;
    limit.changed.wait(hold, [&] { return limit.savesInProgress == 0; });
    if (limit.onStop) {
        limit.handedOver = true;
        limit.onStop();
        return nullptr;
    }
    const ssize_t ignored = write(STDERR_FILENO, limit.line.data(), limit.line.size());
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
    TimeLimitState& limit = Limit();
    limit.seconds = seconds;
    limit.line = "zqmtool: " + TimeLimitText() + "\n";
    clock_gettime(CLOCK_MONOTONIC, &limit.deadline);
    double whole = 0;
    const double fraction = std::modf(seconds, &whole);
    limit.deadline.tv_sec += static_cast<time_t>(whole);
    limit.deadline.tv_nsec += static_cast<long>(fraction * 1e9);
    if (limit.deadline.tv_nsec >= 1000000000L) {
        limit.deadline.tv_nsec -= 1000000000L;
        ++limit.deadline.tv_sec;
    }
    // A thread of its own with a small stack: under a memory ceiling every
    // mapping counts.
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const int failed = pthread_create(&thread, &attributes, WaitForTimeLimit, nullptr);
    pthread_attr_destroy(&attributes);
    if (failed != 0) {
        ReportError(std::string("cannot start the time limit: ") + std::strerror(failed));
        std::exit(1);
    }
    limit.started = true;
}

#ifdef _WIN32
// The private committed memory that the process holds now, which is what
// --max-memory weighs on Windows; 0 when that cannot be told.
uint64_t PrivateMemoryHeld()
{
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                              sizeof counters))
        return 0;
    return counters.PrivateUsage;
}

// Caps the process's committed memory at maxMemory, but never below what it
// holds now plus reserve, through a job object made once for the run.
void CapMemory(uint64_t maxMemory, uint64_t reserve)
{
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
    limits.ProcessMemoryLimit = static_cast<SIZE_T>(std::max(maxMemory, PrivateMemoryHeld() + reserve));
    if (!job || !SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        const int error = zqmwin::ErrnoFromWinError(GetLastError());
        ReportError(std::string("cannot cap the memory: ") + std::strerror(error));
    }
}
#else
// A line of /proc/self/status in KiB ("VmData:", "RssAnon:"), as bytes; 0
// when it cannot be read.
uint64_t StatusFigure(const char* name)
{
    std::FILE* status = std::fopen("/proc/self/status", "re");
    if (!status)
        return 0;
    const size_t length = std::strlen(name);
    char line[256];
    unsigned long long kib = 0;
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, name, length) == 0) {
            std::sscanf(line + length, " %llu", &kib);
            break;
        }
    }
    std::fclose(status);
    return static_cast<uint64_t>(kib) * 1024;
}

// The private memory that the process really holds now (its anonymous and
// shared-memory pages in RAM), which is what --max-memory weighs; the code
// of the libraries, mapped from their files, is not counted.
uint64_t PrivateMemoryHeld()
{
    return StatusFigure("RssAnon:") + StatusFigure("RssShmem:");
}

// Caps the process's private writable mappings (RLIMIT_DATA) at maxMemory,
// but never below what is mapped now plus reserve.
void CapMemory(uint64_t maxMemory, uint64_t reserve)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_DATA, &limit) == 0) {
        const uint64_t cap = std::max(maxMemory, StatusFigure("VmData:") + reserve);
        if (limit.rlim_max == RLIM_INFINITY || cap < limit.rlim_max) {
            limit.rlim_cur = static_cast<rlim_t>(cap);
            if (setrlimit(RLIMIT_DATA, &limit) != 0)
                ReportError(std::string("cannot cap the memory: ") + std::strerror(errno));
        }
    }
}
#endif

} // namespace

void StartToolLimits(const ToolOptions& options)
{
    std::set_terminate(OnTerminate);
    if (options.timeLimit > 0)
        StartTimeLimit(options.timeLimit);
}

bool TimeLimitStarted()
{
    return Limit().started;
}

std::string TimeLimitText()
{
    char text[96];
    std::snprintf(text, sizeof text, "time limit of %g s exceeded", Limit().seconds);
    return text;
}

void EndRunIfTimeLimitReached()
{
    TimeLimitState& limit = Limit();
    std::unique_lock<std::mutex> hold(limit.lock);
    if (!limit.reached)
        return;
    if (limit.handedOver) {
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(1);
    }
    // The limit's thread ends the run with its line as soon as no save is in
    // progress, which is now.
    limit.changed.wait(hold, [] { return false; });
}

TimeLimitDeferred::TimeLimitDeferred()
{
    TimeLimitState& limit = Limit();
    std::unique_lock<std::mutex> hold(limit.lock);
    // Past the limit the run is ending: this save never starts.
    limit.changed.wait(hold, [&] { return !limit.reached; });
    ++limit.savesInProgress;
}

// A limit that ran out meanwhile ends the run once the last save is done.
TimeLimitDeferred::~TimeLimitDeferred()
{
    if (t_inJob) {
        ++t_endedSaves;   // ended with the job
        return;
    }
    TimeLimitState& limit = Limit();
    const std::lock_guard<std::mutex> hold(limit.lock);
    if (--limit.savesInProgress == 0)
        limit.changed.notify_all();
}

TimeLimitJob::TimeLimitJob()
{
    t_inJob = true;
}

TimeLimitJob::~TimeLimitJob()
{
    t_inJob = false;
    if (t_endedSaves == 0)
        return;
    TimeLimitState& limit = Limit();
    const std::lock_guard<std::mutex> hold(limit.lock);
    limit.savesInProgress -= t_endedSaves;
    t_endedSaves = 0;
    if (limit.savesInProgress == 0)
        limit.changed.notify_all();
}

TimeLimitHandover::TimeLimitHandover(std::function<void()> onStop)
{
    TimeLimitState& limit = Limit();
    const std::lock_guard<std::mutex> hold(limit.lock);
    limit.onStop = std::move(onStop);
}

TimeLimitHandover::~TimeLimitHandover()
{
    TimeLimitState& limit = Limit();
    const std::lock_guard<std::mutex> hold(limit.lock);
    limit.onStop = nullptr;
}

uint64_t PictureMemory(int width, int height)
{
    return static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 11;
}

std::string PictureMemoryRefusal(uint64_t maxMemory, int width, int height)
{
    if (maxMemory == 0)
        return "";
    const uint64_t picture = kDriverStart + PictureMemory(width, height);
    if (PrivateMemoryHeld() + picture + kDriverReserve <= maxMemory)
        return "";
    return "the picture at " + std::to_string(width) + "x" + std::to_string(height) + " pixels needs " +
           FormatMemoryAmount(picture) + " with the GL driver, more than --max-memory " +
           FormatMemorySize(maxMemory) + " allows";
}

uint64_t ModelMemoryBudget(uint64_t maxMemory, bool withDriver)
{
    if (maxMemory == 0)
        return 0;
    const uint64_t reserve = withDriver ? kDriverReserve : kSaveReserve;
    const uint64_t held = PrivateMemoryHeld() + reserve;
    // RLIMIT_DATA counts private writable mappings, where every allocation
    // goes, whether touched or not: the GL driver's threads reserve stacks
    // of megabytes that they hardly use. So the cap is never below what is
    // mapped now plus the reserve, and the model's share, weighed on what
    // the process really holds, is what keeps the run within the ceiling.
    // The address space itself is not capped: the GL driver reserves far
    // more of it than it uses and does not start under such a cap. Only the
    // soft limit is set, so a later model may set it again.
    CapMemory(maxMemory, reserve);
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

std::string FormatMemoryAmount(uint64_t bytes)
{
    static const char* const units[] = { "bytes", "KiB", "MiB", "GiB", "TiB" };
    double amount = static_cast<double>(bytes);
    int unit = 0;
    while (unit < 4 && amount >= 1024) {
        amount /= 1024;
        ++unit;
    }
    char text[32];
    if (unit == 0)
        std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    else
        std::snprintf(text, sizeof text, "%.1f %s", amount, units[unit]);
    return text;
}
