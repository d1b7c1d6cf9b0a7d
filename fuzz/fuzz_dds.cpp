// libFuzzer target: any bytes as a mesh's DDS texture file go the whole way a
// texture goes: opened by name, header checked, read, decoded by the image
// library and uploaded into GL; and decoded again without GL, which must give
// exactly the pixels that the upload put into the texture.
#include "HeadlessGL.h"
#include "MeshTextureGl.h"
#include "MeshTexture.h"
#include "MessageBox.h"

#include <GL/gl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The input goes into an anonymous in-memory file, reached through a link
// named like a texture in a private folder, so no input touches a disk and
// the loader opens it by name like any other texture.
struct InputFile {
    HeadlessGL* gl = nullptr;
    int fd = -1;
    std::string folder;
    std::string prefix;  // the link's path without ".dds"
};

[[noreturn]] void Fail(const char* what)
{
    std::perror(what);
    std::abort();
}

// Made once and kept to the end of the process, with the one GL context.
const InputFile& Input()
{
    static const InputFile* input = [] {
        SetMessageSink([](const std::string&, const std::string&, MessageIcon) {});
        HeadlessGL* gl = new HeadlessGL;
        if (!gl->Create(4, 4)) {
            std::fprintf(stderr, "fuzz_dds: no GL context: %s\n", gl->error().c_str());
            std::abort();
        }
        UseGlTextures();
        InputFile* made = new InputFile;
        InputFile& file = *made;
        file.gl = gl;
        file.fd = memfd_create("dds-fuzz-input", 0);
        if (file.fd < 0)
            Fail("fuzz_dds: memfd_create");
        const char* tmp = std::getenv("TMPDIR");
        file.folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_dds.XXXXXX";
        if (!mkdtemp(&file.folder[0]))
            Fail("fuzz_dds: mkdtemp");
        file.prefix = file.folder + "/input";
        const std::string target = "/proc/self/fd/" + std::to_string(file.fd);
        if (symlink(target.c_str(), (file.prefix + ".dds").c_str()) != 0)
            Fail("fuzz_dds: symlink");
        std::atexit([] {
            unlink((Input().prefix + ".dds").c_str());
            rmdir(Input().folder.c_str());
        });
        return made;
    }();
    return *input;
}

std::vector<unsigned char> ReadBack(GLuint texture, GLint& width, GLint& height)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    std::vector<unsigned char> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const InputFile& input = Input();
    if (ftruncate(input.fd, 0) != 0 || pwrite(input.fd, data, size, 0) != static_cast<ssize_t>(size))
        return 0;

    Mesh uploaded;
    LoadMeshTexture(input.prefix, "", uploaded, TextureMode::Upload);
    Mesh decoded;
    LoadMeshTexture(input.prefix, "", decoded, TextureMode::Decode);

    if ((uploaded.texture != 0) != decoded.textureError.empty() || uploaded.textureError != decoded.textureError) {
        std::fprintf(stderr, "fuzz_dds: upload (%s) and decode (%s) disagree\n", uploaded.textureError.c_str(),
                     decoded.textureError.c_str());
        std::abort();
    }
    if (uploaded.texture != 0) {
        GLint width = 0, height = 0;
        const std::vector<unsigned char> rgba = ReadBack(uploaded.texture, width, height);
        if (width != decoded.textureImage.width || height != decoded.textureImage.height ||
            rgba != decoded.textureImage.rgba) {
            std::fprintf(stderr, "fuzz_dds: the decoded image is not what was uploaded\n");
            std::abort();
        }
        const GLuint texture = uploaded.texture;
        glDeleteTextures(1, &texture);
    }
    return 0;
}
