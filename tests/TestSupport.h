#pragma once
// Helpers shared by the tests: scratch folders, recorded message boxes and
// reading files back.

#include "MessageBox.h"
#include "ZqmBuilder.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Defined in builds with the address sanitizer. Its allocator stands in for
// the C library's and it reserves terabytes of address space, so tests of
// memory ceilings and of the allocator's behaviour mean nothing there.
#if defined(__SANITIZE_ADDRESS__)
#define ZQM_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZQM_ADDRESS_SANITIZER 1
#endif
#endif

namespace zqmtest {

// The tests write their model files with the file builder; its names are
// the tests' own.
using namespace zqmbuilder;

// A fresh folder under the system's temporary folder, removed at the end.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

struct ShownMessage {
    std::string text;
    std::string caption;
    MessageIcon icon;
};

// Records every message box shown while it lives, instead of showing it.
class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;
    std::vector<ShownMessage> shown;

private:
    MessageSink m_previous;
};

// Runs body in a child process of its own and gives its exit status (what
// body returns, 0 to 255). A child still running at the deadline is killed
// and gives kChildFroze, so that a freeze fails a test instead of hanging
// it; one ended by a signal (an abort, a crash) gives kChildDied.
constexpr int kChildFroze = -1;
constexpr int kChildDied = -2;
int RunInChild(const std::function<int()>& body,
               std::chrono::milliseconds deadline = std::chrono::seconds(30));

void WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes);
void WriteFileText(const std::string& path, const std::string& text);
std::string ReadFileText(const std::string& path);
bool FileExists(const std::string& path);

// Writes the bytes to a file in a folder shared by the whole test program and
// returns its path.
std::string WriteTemp(const Bytes& bytes, const std::string& name);

// The kernel's figure of the memory available now, in bytes; 0 when it
// cannot be read.
uint64_t MemAvailable();

// Writes at path a file of about 133 GB that is all hole but its first bytes
// and its last fields, whose one mesh claims 2^31 - 1 vertices of 60 bytes
// and 2^31 - 1 indices and holds them all: kSparseGiantModelMemory of arrays
// once read, which no machine these tests run on has free.
constexpr uint64_t kSparseGiantModelMemory = uint64_t(72) << 30;
void WriteSparseGiantModel(const std::string& path);

// A model of one mesh whose name block is texture: a square from (-1, 0) to
// (1, 1) in the plane z = 0, two triangles facing +z.
File SquareFile(const std::string& texture = "none");
// Writes SquareFile() into dir as name and gives its path.
std::string WriteSquare(const ScratchDir& dir, const std::string& name = "square.zqm");

// The .zqm files in folder, by name.
std::vector<std::string> ModelFilesIn(const std::string& folder);

} // namespace zqmtest
