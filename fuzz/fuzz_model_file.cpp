// libFuzzer target: any bytes as a ZQM file must load without a fault.
#include "MessageBox.h"
#include "ModelFile.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const InputFile& input = Input();
    if (ftruncate(input.fd, 0) != 0 ||
        pwrite(input.fd, data, size, 0) != static_cast<ssize_t>(size))
        return 0;

    ModelPtr model = LoadModelFile(input.path.c_str(), "/nonexistent/");
    if (model) {
        ComputeBounds(*model);
        MirrorX(*model);
    }
    return 0;
}
