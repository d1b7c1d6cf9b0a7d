#pragma once
// Driving the built program from outside, as a user would: starting it in a
// folder, finding its windows, pressing keys and moving the mouse through
// the X server (xdotool), and reading the screen (ImageMagick).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zqmtest {

// Runs a shell command and returns everything it wrote.
inline std::string ShellBytes(const std::string& command, int* status = nullptr)
{
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, got);
        const int result = pclose(pipe);
        if (status)
            *status = result;
    } else if (status) {
        *status = -1;
    }
    return output;
}

// Runs a shell command and returns what it wrote, without the last line break.
inline std::string Shell(const std::string& command, int* status = nullptr)
{
    std::string output = ShellBytes(command, status);
    while (!output.empty() && output.back() == '\n')
        output.pop_back();
    return output;
}

inline void RunShell(const std::string& command)
{
    int status = 0;
    const std::string output = Shell(command, &status);
    ASSERT_EQ(status, 0) << command << "\n" << output;
}

// Polls until the condition holds or the time is up.
inline bool WaitFor(const std::function<bool()>& condition, int milliseconds = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// Why GUI tests cannot run here, or empty when they can: an X display is
// named and answers, and a window manager runs on it. A window manager
// names its check window on the root window and the check window names
// itself; once the manager has gone, the root still names a window that is
// no more.
inline std::string DisplayProblem()
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return "no X display (DISPLAY is not set): run the GUI tests through scripts/with-xvfb.sh";
    if (Shell("xdpyinfo >/dev/null 2>&1; echo $?") != "0")
        return std::string("the X server on ") + display + " does not answer";
    const std::string check = Shell("xprop -root -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null");
    const size_t at = check.find("0x");
    const std::string id = at == std::string::npos ? std::string() : check.substr(at, check.find_first_not_of("0123456789abcdefx", at) - at);
    if (id.empty() || Shell("xprop -id " + id + " -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null").find(id) == std::string::npos)
        return std::string("no window manager runs on ") + display + " (it did not start or has died)";
    return std::string();
}

// The built program, started in a folder of its own, with the environment
// variables given ("NAME=value") added to the test's own. What it writes to
// standard output and standard error goes to outputFile when one is named.
// It ends with the test: a test killed for taking too long leaves no window
// behind to mislead the tests after it.
class RunningProgram {
public:
    RunningProgram(const std::string& executable, const std::string& folder,
                   const std::vector<std::string>& arguments = {},
                   const std::vector<std::string>& environment = {},
                   const std::string& outputFile = std::string())
    {
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(executable.c_str()));
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        const pid_t test = getpid();
        m_pid = fork();
        if (m_pid == 0) {
            if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != test)
                _exit(125);
            for (const std::string& variable : environment)
                putenv(const_cast<char*>(variable.c_str()));
            if (chdir(folder.c_str()) != 0)
                _exit(126);
            if (!outputFile.empty()) {
                const int output = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                if (output < 0 || dup2(output, 1) < 0 || dup2(output, 2) < 0)
                    _exit(124);
            }
            execv(executable.c_str(), argv.data());
            _exit(127);
        }
    }
    ~RunningProgram()
    {
        if (m_pid > 0 && !m_exited) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    pid_t pid() const { return m_pid; }

    // True once the program has ended; exitStatus() then tells how.
    bool Exited()
    {
        if (!m_exited && m_pid > 0) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_exited = true;
                m_status = status;
            }
        }
        return m_exited;
    }
    // The exit code, or -1 when the program was ended by a signal.
    int exitCode() const { return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1; }

private:
    pid_t m_pid = -1;
    bool m_exited = false;
    int m_status = 0;
};

// The X ids of the program's visible windows: its frame, menus and dialogs.
// A search that meets a window just being destroyed fails and lists
// nothing, so an empty answer is only believed when it comes twice.
inline std::vector<std::string> VisibleWindowsOf(pid_t pid)
{
    std::vector<std::string> ids;
    const std::string search = "xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null";
    std::string output = Shell(search);
    if (output.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        output = Shell(search);
    }
    size_t start = 0;
    while (start < output.size()) {
        const size_t end = output.find('\n', start);
        ids.push_back(output.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return ids;
}

inline std::string WindowName(const std::string& id)
{
    return Shell("xdotool getwindowname " + id + " 2>/dev/null");
}

// The program's visible windows whose name is exactly name. (xdotool's own
// name search does not match titles outside Latin-1.)
inline std::vector<std::string> VisibleWindowsNamed(pid_t pid, const std::string& name)
{
    std::vector<std::string> named;
    for (const std::string& id : VisibleWindowsOf(pid)) {
        if (WindowName(id) == name)
            named.push_back(id);
    }
    return named;
}

// One screenshot of the whole screen, kept as a file and read as RGB bytes.
struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;

    const unsigned char* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

inline Screenshot TakeScreenshot(const std::string& path)
{
    Screenshot shot;
    if (Shell("import -window root '" + path + "' 2>&1; echo $?") != "0")
        return shot;
    const std::string size = Shell("identify -format '%w %h' '" + path + "'");
    if (sscanf(size.c_str(), "%d %d", &shot.width, &shot.height) != 2)
        return shot;
    const std::string bytes = ShellBytes("convert '" + path + "' -depth 8 rgb:-");
    if (bytes.size() != static_cast<size_t>(shot.width) * shot.height * 3) {
        shot.width = shot.height = 0;
        return shot;
    }
    shot.rgb.assign(bytes.begin(), bytes.end());
    return shot;
}

} // namespace zqmtest
