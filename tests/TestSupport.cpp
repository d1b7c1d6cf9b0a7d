#include "TestSupport.h"

#include "ZqmBuilder.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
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
    auto task = std::make_shared<std::packaged_task<int()>>(body);
    std::future<int> result = task->get_future();
    std::thread([task] { (*task)(); }).detach();
    if (result.wait_for(deadline) != std::future_status::ready)
        return kChildFroze;
    return result.get() & 0xff;
}
#else
int RunInChild(const std::function<int()>& body, std::chrono::milliseconds deadline)
{
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
        return kChildDied;
    if (child == 0)
        std::_Exit(body());   // no exit handlers: they belong to the parent
    const auto end = std::chrono::steady_clock::now() + deadline;
    int status = 0;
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
    static ScratchDir dir;
    const std::string path = dir.file(name);
    WriteFileBytes(path, bytes.data);
    return path;
}

} // namespace zqmtest
