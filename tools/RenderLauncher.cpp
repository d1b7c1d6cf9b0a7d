// zqmtool's render, handed over whole to zqmtool-render, the same tool with
// the render pass and a GL context in it. So zqmtool itself loads no GL,
// EGL or X library: info and export start with only the libraries they use.

#include "Commands.h"
#include "ToolMessages.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#ifndef ZQM_RENDER_PROGRAM_FROM_BIN
#define ZQM_RENDER_PROGRAM_FROM_BIN "../libexec/zqmviewer"
#endif

namespace {

constexpr char kRenderProgram[] = "zqmtool-render";

std::string ProgramFolder()
{
    std::vector<char> path(4096);
    for (;;) {
        const ssize_t got = readlink("/proc/self/exe", path.data(), path.size());
        if (got < 0)
            return std::string();
        if (static_cast<size_t>(got) < path.size()) {
            const std::string self(path.data(), static_cast<size_t>(got));
            const size_t slash = self.rfind('/');
            return slash == std::string::npos ? std::string(".") : self.substr(0, slash);
        }
        path.resize(path.size() * 2);
    }
}

// The command line this process was started with, as given.
std::vector<std::string> OwnCommandLine()
{
    std::vector<std::string> words;
    const int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return words;
    std::string bytes;
    char piece[4096];
    for (;;) {
        const ssize_t got = read(fd, piece, sizeof piece);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        bytes.append(piece, static_cast<size_t>(got));
    }
    close(fd);
    for (size_t start = 0; start < bytes.size();) {
        const size_t end = bytes.find('\0', start);
        const size_t stop = end == std::string::npos ? bytes.size() : end;
        words.push_back(bytes.substr(start, stop - start));
        start = stop + 1;
    }
    return words;
}

} // namespace

int RunRender(const ToolOptions&)
{
    // Beside this program in a build tree, in the private program folder of
    // an installation.
    const std::string folder = ProgramFolder();
    const std::string candidates[] = {
        folder + "/" + kRenderProgram,
        folder + "/" ZQM_RENDER_PROGRAM_FROM_BIN "/" + kRenderProgram,
    };
    std::vector<std::string> words = OwnCommandLine();
    if (folder.empty() || words.empty()) {
        ReportError(std::string("cannot start ") + kRenderProgram + ": " + std::strerror(errno));
        return kExitFailed;
    }
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(&word[0]);
    argv.push_back(nullptr);

    // The time limit's watcher thread ends with this program's image; the
    // render program starts its own from the same command line.
    int error = ENOENT;
    for (const std::string& program : candidates) {
        argv[0] = const_cast<char*>(program.c_str());
        execv(program.c_str(), argv.data());
        if (errno != ENOENT)
            error = errno;
    }
    ReportError(std::string("cannot start ") + kRenderProgram + ": " + std::strerror(error));
    return kExitFailed;
}
