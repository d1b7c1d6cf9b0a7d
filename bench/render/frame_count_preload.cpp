// Loaded into the viewer by bench_viewer_drag and into the safe save's
// tests (LD_PRELOAD), never shipped.
// Logs the frames the program shows: each glXSwapBuffers call appends one
// line, the monotonic clock in nanoseconds when the swap returned, to the
// file that ZQM_BENCH_FRAME_LOG names. With ZQM_BENCH_ALLOCATOR_DEFAULTS set,
// mallopt does nothing, so the program runs with the allocator's defaults.
// Logs the calls that flush files to the disk or give them names (fsync,
// fdatasync, link, linkat, rename, renameat, renameat2), one name a line in
// the order made, to the file that ZQM_BENCH_FILE_CALL_LOG names; with
// ZQM_BENCH_KILL_IN_FSYNC set, fsync kills the process before it flushes,
// as a crash during the flush would.

#include <GL/glx.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

int FrameLog()
{
    static const int fd = [] {
        const char* path = std::getenv("ZQM_BENCH_FRAME_LOG");
        return path ? open(path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644) : -1;
    }();
    return fd;
}

int FileCallLog()
{
    static const int fd = [] {
        const char* path = std::getenv("ZQM_BENCH_FILE_CALL_LOG");
        return path ? open(path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644) : -1;
    }();
    return fd;
}

void LogFileCall(const char* name)
{
    const int saved = errno;
    if (FileCallLog() >= 0) {
        const std::string line = std::string(name) + "\n";
        if (write(FileCallLog(), line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            std::fputs("file call log not written\n", stderr);
    }
    errno = saved;
}

template <typename Function>
Function Next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" void glXSwapBuffers(Display* display, GLXDrawable drawable)
{
    using SwapBuffers = void (*)(Display*, GLXDrawable);
    static const SwapBuffers next = reinterpret_cast<SwapBuffers>(dlsym(RTLD_NEXT, "glXSwapBuffers"));
    next(display, drawable);
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%lld\n", now.tv_sec * 1000000000LL + now.tv_nsec);
    if (FrameLog() >= 0 && write(FrameLog(), text, static_cast<size_t>(length)) != length)
        std::fputs("frame log not written\n", stderr);
}

extern "C" int mallopt(int parameter, int value)
{
    if (std::getenv("ZQM_BENCH_ALLOCATOR_DEFAULTS"))
        return 1;
    using Mallopt = int (*)(int, int);
    static const Mallopt next = reinterpret_cast<Mallopt>(dlsym(RTLD_NEXT, "mallopt"));
    return next(parameter, value);
}

extern "C" int fsync(int fd)
{
    LogFileCall("fsync");
    if (std::getenv("ZQM_BENCH_KILL_IN_FSYNC"))
        raise(SIGKILL);
    static const auto next = Next<int (*)(int)>("fsync");
    return next(fd);
}

extern "C" int fdatasync(int fd)
{
    LogFileCall("fdatasync");
    static const auto next = Next<int (*)(int)>("fdatasync");
    return next(fd);
}

extern "C" int link(const char* from, const char* to) noexcept
{
    LogFileCall("link");
    static const auto next = Next<int (*)(const char*, const char*)>("link");
    return next(from, to);
}

extern "C" int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) noexcept
{
    LogFileCall("linkat");
    static const auto next = Next<int (*)(int, const char*, int, const char*, int)>("linkat");
    return next(fromFolder, from, toFolder, to, flags);
}

extern "C" int rename(const char* from, const char* to) noexcept
{
    LogFileCall("rename");
    static const auto next = Next<int (*)(const char*, const char*)>("rename");
    return next(from, to);
}

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to) noexcept
{
    LogFileCall("renameat");
    static const auto next = Next<int (*)(int, const char*, int, const char*)>("renameat");
    return next(fromFolder, from, toFolder, to);
}

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) noexcept
{
    LogFileCall("renameat2");
    static const auto next = Next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    return next(fromFolder, from, toFolder, to, flags);
}
