#pragma once
// Runs the built zqmtool as a process, and reads back the pictures it saves.

#include <optional>
#include <string>
#include <vector>

namespace zqmtest {

struct ToolResult {
    int status = -1;     // exit status; -1 when it did not exit normally
    std::string out;     // standard output
    std::string err;     // standard error
    bool timedOut = false;
    long peakMemoryKb = 0;   // the largest resident set it had, in KiB; since the
                             // process starts as a copy of this one, at least
                             // what this one held then
};

struct ToolRun {
    std::string cwd;                     // the folder to run in; empty: this one
    std::optional<std::string> input;    // fed through a pipe as standard input;
                                         // without it standard input is /dev/null
    bool keepInputOpen = false;          // the pipe stays open, unwritten, until the end
    // Standard output is a pipe that this process reads to its end, not a
    // file.
    bool outputThroughPipe = false;
    // Without a pipe: what standard output's file holds before the run; it
    // is then opened for appending, as a shell's ">>" opens it.
    std::string outputBefore;
    int timeLimitSeconds = 60;           // then the process is killed and timedOut set
    std::vector<std::string> runner;     // a program and its arguments that run the tool
                                         // (strace, say), the tool's path and args after them
};

// Runs zqmtool with args and waits for it, at most the run's time limit.
ToolResult RunTool(const std::vector<std::string>& args, const ToolRun& run);
// The same in folder cwd when one is given.
ToolResult RunTool(const std::vector<std::string>& args, const std::string& cwd = "");

// An RGB picture read back by ImageMagick, an independent PNG reader.
struct Picture {
    int width = 0;
    int height = 0;
    std::string format;                 // as ImageMagick names it, e.g. "PNG"
    std::vector<unsigned char> rgb;     // rows from the top, 3 bytes a pixel

    const unsigned char* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
    bool black(int x, int y) const { const unsigned char* p = at(x, y); return !p[0] && !p[1] && !p[2]; }
};

// Empty picture (width 0) when the file cannot be read as a picture.
Picture ReadPicture(const std::string& path);

// Makes an uncompressed DDS image with ImageMagick: convert's image
// arguments (e.g. "-size 4x4 xc:red") and the file to write.
bool MakeDds(const std::string& imageArgs, const std::string& path);

// The smallest box holding every pixel that is not black; empty when all are.
struct PixelBox {
    int left = 0, top = 0, right = -1, bottom = -1;   // inclusive
    bool empty() const { return right < left; }
};
PixelBox NonBlackBox(const Picture& picture);

} // namespace zqmtest
