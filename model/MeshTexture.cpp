#include "MeshTexture.h"

#include "MessageBox.h"

#include <GL/gl.h>
#include <IL/il.h>
#include <IL/ilu.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(file) : -1;
    ok = size >= 0 && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        bytes.resize(static_cast<size_t>(size));
        ok = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    }
    std::fclose(file);
    return ok;
}

// Decodes the DDS bytes into the image library's current image, as RGB or
// RGBA bytes. Returns false when the image cannot be had.
bool DecodeImage(std::vector<unsigned char>& bytes)
{
    ilInit();
    iluInit();
    if (bytes.size() > 0xFFFFFFFFu ||
        !ilLoadL(IL_DDS, bytes.data(), static_cast<ILuint>(bytes.size())))
        return false;
    const ILint bytesPerPixel = ilGetInteger(IL_IMAGE_BYTES_PER_PIXEL);
    const bool plainBytes = ilGetInteger(IL_IMAGE_TYPE) == IL_UNSIGNED_BYTE;
    if (!plainBytes || (bytesPerPixel != 3 && bytesPerPixel != 4))
        return ilConvertImage(IL_RGBA, IL_UNSIGNED_BYTE) == IL_TRUE;
    return true;
}

void UploadCurrentImage(Mesh& mesh)
{
    const GLsizei width = ilGetInteger(IL_IMAGE_WIDTH);
    const GLsizei height = ilGetInteger(IL_IMAGE_HEIGHT);
    const ILint bytesPerPixel = ilGetInteger(IL_IMAGE_BYTES_PER_PIXEL);
    const GLenum format = bytesPerPixel == 4 ? GL_RGBA : GL_RGB;

    GLuint texture = 0;
    glGenTextures(1, &texture);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // Rows come tightly packed; 3-byte rows need an alignment of 1 unless
    // their length happens to be a multiple of 4.
    GLint alignment = 4;
    const bool tightRows = bytesPerPixel == 3 && (width * 3) % 4 != 0;
    if (tightRows) {
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, format, GL_UNSIGNED_BYTE,
                 ilGetData());
    if (tightRows)
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    mesh.texture = texture;
}

} // namespace

void LoadMeshTexture(const std::string& texturePrefix, const std::string& name, Mesh& mesh)
{
    const std::string path = texturePrefix + name + ".dds";
    std::vector<unsigned char> bytes;
    if (!ReadWholeFile(path, bytes) || !DecodeImage(bytes)) {
        ShowMessageBox("Не найдена текстура:" + path, "Ошибка");
        mesh.texture = 0;
        return;
    }
    UploadCurrentImage(mesh);
    const size_t length = std::min(path.size(), sizeof mesh.texturePath - 1);
    std::memcpy(mesh.texturePath, path.data(), length);
    mesh.texturePath[length] = '\0';
}
