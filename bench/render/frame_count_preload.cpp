// Loaded into the viewer by bench_viewer_drag (LD_PRELOAD), never shipped.
// Logs the frames the program shows: each glXSwapBuffers call appends one
// line, the monotonic clock in nanoseconds when the swap returned, to the
// file that ZQM_BENCH_FRAME_LOG names. With ZQM_BENCH_ALLOCATOR_DEFAULTS set,
// mallopt does nothing, so the program runs with the allocator's defaults.

#include <GL/glx.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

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
