// libFuzzer target: any bytes as a ZQM file must load without a fault, and
// the two byte sources of the reader, a file and memory, must agree.
#include "MessageBox.h"
#include "ModelFile.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The input goes into an anonymous in-memory file that the reader opens by
// its /proc path like any other file, so no input ever touches a disk.
struct InputFile {
    int fd = -1;
    std::string path;
};

const InputFile& Input()
{
    static const InputFile input = [] {
        SetMessageSink([](const std::string&, const std::string&, MessageIcon) {});
        InputFile file;
        file.fd = memfd_create("zqm-fuzz-input", 0);
        if (file.fd < 0) {
            std::perror("fuzz_model_file: memfd_create");
            std::abort();
        }
        file.path = "/proc/self/fd/" + std::to_string(file.fd);
        return file;
    }();
    return input;
}

// Stops the run when the two loads differ in anything they read.
void RequireSame(const ModelLoad& a, const ModelLoad& b)
{
    if (a.failure != b.failure || !a.model != !b.model)
        std::abort();
    if (!a.model)
        return;
    const Model& x = *a.model;
    const Model& y = *b.model;
    if (x.meshCount != y.meshCount)
        std::abort();
    for (int i = 0; i < x.meshCount; ++i) {
        const Mesh& m = x.meshes[i];
        const Mesh& n = y.meshes[i];
        if (m.vertexCount != n.vertexCount || m.indices != n.indices ||
            m.brokenTriangles != n.brokenTriangles || m.wholeRuns.size() != n.wholeRuns.size() ||
            m.textureName != n.textureName ||
            (!m.vertices.empty() &&
             std::memcmp(m.vertices.data(), n.vertices.data(), m.vertices.size() * sizeof(RenderVertex)) != 0))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const InputFile& input = Input();
    if (ftruncate(input.fd, 0) != 0 ||
        pwrite(input.fd, data, size, 0) != static_cast<ssize_t>(size))
        return 0;

    ModelLoad fromFile = LoadModel(input.path.c_str(), "/nonexistent/");
    const ModelLoad fromMemory = LoadModelBytes(data, size, "/nonexistent/");
    RequireSame(fromFile, fromMemory);
    if (fromFile.model) {
        ComputeBounds(*fromFile.model);
        MirrorX(*fromFile.model);
    }
    return 0;
}
