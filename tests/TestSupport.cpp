/*
 * Makes the files the tests work on, runs code that may hang or crash under a deadline, and
 * captures message boxes. Model files start as builder structures, become bytes and go through
 * WriteFileBytes into a folder. ScratchDir and MessageRecorder tie cleanup to scope: the folder is
 * deleted and the earlier message sink put back when the object goes, so a path is good for as
 * long as its ScratchDir lives.
 */
#include "TestSupport.h"

#include "ZqmBuilder.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace zqmtest {

ScratchDir::ScratchDir()
{
#ifdef _WIN32
    // No mkdtemp: a random name is tried until one is free.
    std::random_device random;
    // create_directory gives false when the name is taken; m_path then stays empty and the loop
    // tries another number, 100 at most.
    for (int attempt = 0; attempt < 100 && m_path.empty(); ++attempt) {
        const auto path = std::filesystem::temp_directory_path() / ("zqmtest-" + std::to_string(random()));
        std::error_code error;
        if (std::filesystem::create_directory(path, error))
            m_path = path.string();
    }
    if (m_path.empty())
        throw std::runtime_error("cannot make a scratch folder");
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "zqmtest-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a scratch folder");
    m_path = pattern;
#endif
}

ScratchDir::~ScratchDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

MessageRecorder::MessageRecorder()
{
    // The sink captures this, so the recorder must outlive its time as the sink. Nested recorders
    // have to end in reverse order, or the last one to go puts back the sink of a dead one.
    m_previous = SetMessageSink([this](const std::string& text, const std::string& caption,
                                       MessageIcon icon) {
        shown.push_back({ text, caption, icon });
    });
}

MessageRecorder::~MessageRecorder() { SetMessageSink(m_previous); }

#ifdef _WIN32
// Windows has no fork: the body runs on a thread of its own in this process.
// A body that freezes still fails its test at the deadline (the thread is
// left behind and ends with the process); one that crashes ends the whole
// test program, which fails too.
int RunInChild(const std::function<int()>& body, std::chrono::milliseconds deadline)
{
    // The task is shared because the caller may return at the deadline while the detached thread
    // is still running it.
    auto task = std::make_shared<std::packaged_task<int()>>(body);
    std::future<int> result = task->get_future();
    std::thread([task] { (*task)(); }).detach();
    if (result.wait_for(deadline) != std::future_status::ready)
        return kChildFroze;
    // Keeps the low eight bits, as a process exit status does: 256 gives 0, and -1 gives 255
    // rather than kChildFroze.
    return result.get() & 0xff;
}
#else
int RunInChild(const std::function<int()>& body, std::chrono::milliseconds deadline)
{
    // Text still buffered at the fork would be copied into the child and could come out twice.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
        return kChildDied;
    if (child == 0)
        std::_Exit(body());   // no exit handlers: they belong to the parent
    const auto end = std::chrono::steady_clock::now() + deadline;
    int status = 0;
    // With WNOHANG, waitpid gives 0 while the child runs, so this polls every 5 ms instead of
    // blocking past the deadline.
    while (waitpid(child, &status, WNOHANG) != child) {
        if (std::chrono::steady_clock::now() > end) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return kChildFroze;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : kChildDied;
}
#endif

void WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

void WriteFileText(const std::string& path, const std::string& text)
{
    WriteFileBytes(path, std::vector<unsigned char>(text.begin(), text.end()));
}

std::string ReadFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

std::string WriteTemp(const Bytes& bytes, const std::string& name)
{
    // Made at the first call and kept until the program ends; a second file of the same name
    // replaces the first.
    static ScratchDir dir;
    const std::string path = dir.file(name);
    WriteFileBytes(path, bytes.data);
    return path;
}

uint64_t MemAvailable()
{
    std::ifstream info("/proc/meminfo");
    std::string name;
    uint64_t kib = 0;
    // Reads a label and its number, then drops the unit with the rest of the line: "MemAvailable:
    // 2048 kB" gives 2097152 bytes.
    while (info >> name >> kib) {
        if (name == "MemAvailable:")
            return kib * 1024;
        info.ignore(256, '\n');
    }
    return 0;
}

void WriteSparseGiantModel(const std::string& path)
{
    Child child;
    child.vertexFormat = 0;
    child.vertexCount = 0x7FFFFFFF;
    child.indexCount = 0x7FFFFFFF;
    File file;
    file.children = { child };
    const std::vector<unsigned char> bytes = file.bytes().data;
    // The vertex block comes before the index part's last 12 bytes.
    WriteFileBytes(path, std::vector<unsigned char>(bytes.begin(), bytes.end() - 12));
    // Past 4 GiB: 64-bit offsets on both systems (Windows' off_t is 32 bits).
    const int64_t indexPart = static_cast<int64_t>(bytes.size() - 12) + int64_t(60) * 0x7FFFFFFF;
#ifdef _WIN32
    {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        ASSERT_TRUE(file) << path;
        file.seekp(indexPart);
        file.write(reinterpret_cast<const char*>(bytes.data() + bytes.size() - 12), 12);
        EXPECT_TRUE(file.good());
    }
    std::filesystem::resize_file(path, uintmax_t(indexPart) + 12 + uintmax_t(2) * 0x7FFFFFFF);
#else
    // Opened without O_TRUNC, so the head just written stays. The skipped vertex block, 60 *
    // 2147483647 = 128849018820 bytes, is left as a hole.
    const int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0) << path;
    EXPECT_EQ(pwrite(fd, bytes.data() + bytes.size() - 12, 12, static_cast<off_t>(indexPart)), 12);
    // Growing the file adds two bytes for each index, 4294967294 in all, which read back as zeros.
    EXPECT_EQ(ftruncate(fd, static_cast<off_t>(indexPart + 12 + int64_t(2) * 0x7FFFFFFF)), 0);
    close(fd);
#endif
}

File SquareFile(const std::string& texture)
{
    Child child;
    child.nameBlock = texture;
    child.vertices = { { -1, 0, 0, 0, 0, 1, 0, 0 }, { 1, 0, 0, 0, 0, 1, 1, 0 },
                       { 1, 1, 0, 0, 0, 1, 1, 1 }, { -1, 1, 0, 0, 0, 1, 0, 1 } };
    child.indices = { 0, 1, 2, 0, 2, 3 };
    File file;
    file.children = { child };
    return file;
}

std::string WriteSquare(const ScratchDir& dir, const std::string& name)
{
    WriteFileBytes(dir.file(name), SquareFile().bytes().data);
    return dir.file(name);
}

std::vector<std::string> ModelFilesIn(const std::string& folder)
{
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".zqm")
            paths.push_back(entry.path().string());
    // directory_iterator gives entries in no set order; sorting makes runs repeatable.
    std::sort(paths.begin(), paths.end());
    return paths;
}

} // namespace zqmtest
