/*
 * Runs the command-line tool as a child process for the tests and gathers its exit status, peak
 * memory and both output streams, then reads or makes pictures through ImageMagick. A run sets up
 * files and pipes first, spawns the tool, and only then starts the threads that feed its input and
 * drain its output. The time-limited wait comes before the threads are joined, because it is the
 * tool's end that lets a blocked thread finish. The picture helpers pass shell commands to convert
 * and identify and report failure as an empty result or false.
 */
#include "ToolProcess.h"

#include "TestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <thread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

extern char** environ;

namespace zqmtest {

namespace {

// Waits for the process to end, at most seconds; kills it when it does not.
// Returns the exit status, or -1 when it was killed or did not exit normally.
int WaitWithTimeLimit(pid_t pid, int seconds, bool& timedOut, long& peakMemoryKb)
{
    // A pidfd becomes readable when its process ends, so poll can wait for that with a time limit.
    const int handle = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (handle >= 0) {
        pollfd ended{ handle, POLLIN, 0 };
        int ready;
        do
            ready = poll(&ended, 1, seconds * 1000);
        while (ready < 0 && errno == EINTR);
        close(handle);
        if (ready == 0) {
            timedOut = true;
            kill(pid, SIGKILL);
        }
    }
    int status = 0;
    rusage usage{};
    // This also reaps a child that was just killed, so no zombie stays behind. Peak memory is
    // filled in only after a normal exit; Linux gives ru_maxrss in kilobytes.
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || timedOut)
        return -1;
    peakMemoryKb = usage.ru_maxrss;
    return WEXITSTATUS(status);
}

} // namespace

ToolResult RunTool(const std::vector<std::string>& args, const ToolRun& how)
{
    ScratchDir streams;
    const std::string outPath = streams.file("out");
    const std::string errPath = streams.file("err");

    std::vector<char*> argv;
    std::string tool = ZQMTOOL_PATH;
    // With a runner of { "a", "b" } and args { "c" }, the program is "a" and argv becomes a, b,
    // the tool, c, null. Without a runner the tool itself is the program. argv points into these
    // strings, so copies must not change once the pointers are taken.
    std::vector<std::string> copies = how.runner;
    copies.push_back(tool);
    copies.insert(copies.end(), args.begin(), args.end());
    std::string program = copies.front();
    copies.erase(copies.begin());
    argv.push_back(program.data());
    for (std::string& arg : copies)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    // Close-on-exec keeps the pipes' original descriptors out of the child, where a stray copy of
    // the input's write end would keep end of file from ever arriving. The dup2 actions make
    // copies without that flag.
    int inputPipe[2] = { -1, -1 };
    if (how.input && pipe2(inputPipe, O_CLOEXEC) != 0)
        return {};
    int outputPipe[2] = { -1, -1 };
    if (how.outputThroughPipe && pipe2(outputPipe, O_CLOEXEC) != 0)
        return {};
    if (!how.outputBefore.empty())
        WriteFileText(outPath, how.outputBefore);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (how.input)
        posix_spawn_file_actions_adddup2(&actions, inputPipe[0], 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (how.outputThroughPipe)
        posix_spawn_file_actions_adddup2(&actions, outputPipe[1], 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(),
                                         O_WRONLY | O_CREAT | (how.outputBefore.empty() ? O_TRUNC : O_APPEND), 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Actions run in the order added, so the folder changes after the streams are opened, but
    // before the program is looked up.
    if (!how.cwd.empty())
        posix_spawn_file_actions_addchdir_np(&actions, how.cwd.c_str());

    ToolResult result;
    pid_t pid = 0;
    const bool started = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    std::thread feeder, reader;
    std::string piped;
    if (how.outputThroughPipe) {
        // The child holds its own copy; while this one stayed open, the reader would never see the
        // end.
        close(outputPipe[1]);
        // Read as it comes, so that a large output cannot fill the pipe and
        // hold the tool; the end comes when the tool's side is closed.
        reader = std::thread([fd = outputPipe[0], &piped] {
            char chunk[65536];
            for (;;) {
                const ssize_t got = read(fd, chunk, sizeof chunk);
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0)
                    break;
                piped.append(chunk, static_cast<size_t>(got));
            }
            close(fd);
        });
    }
    if (how.input) {
        close(inputPipe[0]);
        // Fed from a thread, so that a tool that stops reading cannot hold
        // this process: once it ends, the writes fail and the thread ends.
        // SIGPIPE is blocked in that thread alone, so a write to a pipe that
        // nobody reads any more just fails.
        feeder = std::thread([fd = inputPipe[1], &input = *how.input, keep = how.keepInputOpen] {
            sigset_t pipeSignal;
            sigemptyset(&pipeSignal);
            sigaddset(&pipeSignal, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
            size_t done = 0;
            while (done < input.size()) {
                const ssize_t wrote = write(fd, input.data() + done, input.size() - done);
                if (wrote < 0 && errno == EINTR)
                    continue;
                if (wrote <= 0)
                    break;
                done += static_cast<size_t>(wrote);
            }
            // Closing gives the tool its end of input. With keepInputOpen the tool sees none, and
            // the descriptor is closed further down, after the tool has ended and this thread is
            // joined.
            if (!keep)
                close(fd);
        });
    }
    if (started)
        result.status = WaitWithTimeLimit(pid, how.timeLimitSeconds, result.timedOut, result.peakMemoryKb);
    if (feeder.joinable())
        feeder.join();
    if (reader.joinable())
        reader.join();
    if (how.input && how.keepInputOpen)
        close(inputPipe[1]);
    result.out = how.outputThroughPipe ? piped : ReadFileText(outPath);
    result.err = ReadFileText(errPath);
    return result;
}

ToolResult RunTool(const std::vector<std::string>& args, const std::string& cwd)
{
    ToolRun how;
    how.cwd = cwd;
    return RunTool(args, how);
}

namespace {

// Makes one shell word of the path: it's becomes 'it'\''s', which closes the quotes, adds an
// escaped quote and opens them again.
std::string Quote(const std::string& path)
{
    std::string quoted = "'";
    for (char c : path)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string Capture(const std::string& command)
{
    std::string text;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[65536];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            text.append(buffer, got);
        // A command that fails yields nothing, even if it had already printed part of its output.
        if (pclose(pipe) != 0)
            text.clear();
    }
    return text;
}

} // namespace

Picture ReadPicture(const std::string& path)
{
    Picture picture;
    std::istringstream header(Capture("identify -format '%w %h %m' " + Quote(path) + " 2>/dev/null"));
    if (!(header >> picture.width >> picture.height >> picture.format))
        return Picture();
    const std::string bytes = Capture("convert " + Quote(path) + " -depth 8 rgb:- 2>/dev/null");
    // Three bytes a pixel: a 2 by 3 picture must give exactly 18, or the result is an empty
    // Picture.
    if (bytes.size() != static_cast<size_t>(picture.width) * picture.height * 3)
        return Picture();
    picture.rgb.assign(bytes.begin(), bytes.end());
    return picture;
}

// imageArgs goes into the shell command as it stands, so it can hold several arguments, and the
// caller must quote what needs it.
bool MakeDds(const std::string& imageArgs, const std::string& path)
{
    const std::string command = "convert " + imageArgs +
                                " -define dds:compression=none -define dds:mipmaps=0 " + Quote(path);
    return std::system(command.c_str()) == 0;
}

PixelBox NonBlackBox(const Picture& picture)
{
    // The edges are inclusive and start inside out, so the first pixel found sets all four. In a 4
    // by 3 picture with only (2, 1) lit, left and right are 2, top and bottom 1; an all-black one
    // keeps left 4 and right -1.
    PixelBox box{ picture.width, picture.height, -1, -1 };
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            if (picture.black(x, y))
                continue;
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x);
            box.top = std::min(box.top, y);
            box.bottom = std::max(box.bottom, y);
        }
    }
    return box;
}

} // namespace zqmtest
