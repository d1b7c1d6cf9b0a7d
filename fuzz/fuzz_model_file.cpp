// libFuzzer target: any bytes as a ZQM file must load without a fault.
#include "MessageBox.h"
#include "ModelFile.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = [] {
        SetMessageSink([](const std::string&, const std::string&, MessageIcon) {});
        return "/tmp/zqm-fuzz-" + std::to_string(getpid()) + ".zqm";
    }();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    ModelPtr model = LoadModelFile(path.c_str(), "/nonexistent/");
    if (model) {
        ComputeBounds(*model);
        MirrorX(*model);
    }
    return 0;
}
