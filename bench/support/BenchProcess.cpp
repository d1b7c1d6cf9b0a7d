/*
 * Both runners build a null-terminated argv over their own copies of the arguments, describe the
 * child's output redirection as spawn file actions, and block until the child ends. A child that
 * never started is not waited for, and counts as a failure.
 */
#include "BenchProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// argv for posix_spawn: pointers into copies that outlive the call.
std::vector<char*> ArgumentVector(std::vector<std::string>& copies)
{
    std::vector<char*> argv;
    for (std::string& arg : copies)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    return argv;
}

// Reaps the child; death by a signal gives false, just as a nonzero exit status does.
bool ExitedWithZero(pid_t pid)
{
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

bool RunQuietly(const std::vector<std::string>& args)
{
    // argv needs writable char pointers, so they point into this copy, which must stay unchanged
    // until the spawn returns.
    std::vector<std::string> copies = args;
    std::vector<char*> argv = ArgumentVector(copies);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const bool started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return started && ExitedWithZero(pid);
}

bool RunSelf(const std::vector<std::string>& args, std::string& output)
{
    output.clear();
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return false;
    std::vector<std::string> copies = { "/proc/self/exe" };
    copies.insert(copies.end(), args.begin(), args.end());
    std::vector<char*> argv = ArgumentVector(copies);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Actions run in this order in the child, so the write end is duplicated before it is closed.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    pid_t pid = 0;
    const bool started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    // While the parent holds a write end, the read loop below would never see end of file.
    close(pipeEnds[1]);
    char chunk[4096];
    ssize_t got;
    // Drain before waiting: a child blocked on a full pipe would never exit.
    while (started && (got = read(pipeEnds[0], chunk, sizeof chunk)) > 0)
        output.append(chunk, static_cast<size_t>(got));
    close(pipeEnds[0]);
    return started && ExitedWithZero(pid);
}
