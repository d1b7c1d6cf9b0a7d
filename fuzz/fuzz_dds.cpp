// libFuzzer target: any bytes as a DDS texture file go through the header
// check and, when it lets them through, the image library's decoder and the
// GL upload, exactly as a mesh's texture does.
#include "HeadlessGL.h"
#include "MeshTexture.h"

#include <GL/gl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One context for the whole run; it lives until the process ends.
    static HeadlessGL* gl = [] {
        HeadlessGL* context = new HeadlessGL;
        if (!context->Create(4, 4)) {
            std::fprintf(stderr, "fuzz_dds: no GL context: %s\n", context->error().c_str());
            std::abort();
        }
        return context;
    }();
    (void)gl;

    // A buffer of exactly the input's size, so that any read past it is seen.
    std::vector<unsigned char> bytes(data, data + size);
    const GLuint texture = CreateDdsTexture(bytes.data(), bytes.size());
    if (texture != 0)
        glDeleteTextures(1, &texture);
    return 0;
}
