#include "ToolProcess.h"

#include "TestSupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

extern char** environ;

namespace zqmtest {

ToolResult RunTool(const std::vector<std::string>& args, const std::string& cwd)
{
    ScratchDir streams;
    const std::string outPath = streams.file("out");
    const std::string errPath = streams.file("err");

    std::vector<char*> argv;
    std::string program = ZQMTOOL_PATH;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& arg : copies)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!cwd.empty())
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

    ToolResult result;
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            result.status = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = ReadFileText(outPath);
    result.err = ReadFileText(errPath);
    return result;
}

namespace {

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
    if (bytes.size() != static_cast<size_t>(picture.width) * picture.height * 3)
        return Picture();
    picture.rgb.assign(bytes.begin(), bytes.end());
    return picture;
}

bool MakeDds(const std::string& imageArgs, const std::string& path)
{
    const std::string command = "convert " + imageArgs +
                                " -define dds:compression=none -define dds:mipmaps=0 " + Quote(path);
    return std::system(command.c_str()) == 0;
}

PixelBox NonBlackBox(const Picture& picture)
{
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
