/*
 * Collects a shell command's output through a pipe and reduces its wait status to one number; the
 * install and release date helpers build their command lines on this, quoting paths so the shell
 * keeps them whole.
 */
#include "ShipSupport.h"

#include <cstdio>
#include <sstream>
#include <sys/wait.h>

namespace zqmtest {

CommandResult RunCommand(const std::string& command)
{
    CommandResult result;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, got);
    // Reading to end of file first keeps the command from blocking on a full pipe.
    const int status = pclose(pipe);
    result.status = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

CommandResult InstallBuild(const std::string& prefix)
{
    return RunCommand("cmake --install " + Quote(ZQM_BINARY_DIR) + " --prefix " + Quote(prefix) + " 2>&1");
}

std::string ReleaseDate()
{
    std::string date = RunCommand("date -u +%F -d \"$(dpkg-parsechangelog -l " +
                                  Quote(ZQM_SOURCE_DIR "/packaging/changelog") + " -S Date)\"").output;
    if (!date.empty() && date.back() == '\n')
        date.pop_back();
    return date;
}

std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    // A single quote can't stand inside single quotes, so it closes, escapes and reopens: it's
    // becomes 'it'\''s'.
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string KeyFileValue(const std::string& text, const std::string& group, const std::string& key)
{
    std::istringstream lines(text);
    std::string line;
    bool inGroup = false;
    while (std::getline(lines, line)) {
        // Any other header ends the group; matching from the line's start through "=" keeps Exec
        // from finding TryExec.
        if (!line.empty() && line[0] == '[')
            inGroup = line == "[" + group + "]";
        else if (inGroup && line.compare(0, key.size() + 1, key + "=") == 0)
            return line.substr(key.size() + 1);
    }
    return "";
}

} // namespace zqmtest
