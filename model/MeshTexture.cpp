#include "MeshTexture.h"

#include "DdsCheck.h"
#include "MessageBox.h"

#include <GL/gl.h>
#include <IL/il.h>
#include <IL/ilu.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {

struct FileBytes {
    std::unique_ptr<unsigned char[]> data;
    size_t size = 0;
};

// Reads the header and, when it passes the check, exactly the bytes that it
// says the decoder will read, and no more; a file too short for them fails.
bool ReadDdsFile(const std::string& path, FileBytes& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    unsigned char header[kDdsHeaderSize];
    DdsLayout layout;
    bool ok = std::fread(header, 1, sizeof header, file) == sizeof header &&
              CheckDdsHeader(header, layout) && fseeko(file, 0, SEEK_END) == 0 &&
              ftello(file) >= layout.fileSize;
    if (ok) {
        bytes.size = static_cast<size_t>(layout.fileSize);
        bytes.data.reset(new (std::nothrow) unsigned char[bytes.size]);
        const size_t rest = bytes.size - sizeof header;
        ok = bytes.data && fseeko(file, sizeof header, SEEK_SET) == 0 &&
             std::fread(bytes.data.get() + sizeof header, 1, rest, file) == rest;
        if (ok)
            std::memcpy(bytes.data.get(), header, sizeof header);
    }
    std::fclose(file);
    return ok;
}

// Decodes the DDS bytes into the image library's current image, as RGB or
// RGBA bytes. Returns false when the image cannot be had.
bool DecodeImage(unsigned char* bytes, size_t size)
{
    const int64_t used = PrepareDdsForDecoder(bytes, size);
    if (used == 0 || !ilLoadL(IL_DDS, bytes, static_cast<ILuint>(used)))
        return false;
    const ILint bytesPerPixel = ilGetInteger(IL_IMAGE_BYTES_PER_PIXEL);
    const bool plainBytes = ilGetInteger(IL_IMAGE_TYPE) == IL_UNSIGNED_BYTE;
    if (!plainBytes || (bytesPerPixel != 3 && bytesPerPixel != 4))
        return ilConvertImage(IL_RGBA, IL_UNSIGNED_BYTE) == IL_TRUE;
    return true;
}

GLuint UploadCurrentImage()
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
    return texture;
}

} // namespace

unsigned int CreateDdsTexture(unsigned char* bytes, size_t size)
{
    ilInit();
    iluInit();
    if (!DecodeImage(bytes, size))
        return 0;
    return UploadCurrentImage();
}

void LoadMeshTexture(const std::string& texturePrefix, const std::string& name, Mesh& mesh)
{
    const std::string path = texturePrefix + name + ".dds";
    FileBytes bytes;
    const GLuint texture = ReadDdsFile(path, bytes) ? CreateDdsTexture(bytes.data.get(), bytes.size) : 0;
    if (texture == 0) {
        ShowMessageBox("Не найдена текстура:" + path, "Ошибка");
        mesh.texture = 0;
        return;
    }
    mesh.texture = texture;
    const size_t length = std::min(path.size(), sizeof mesh.texturePath - 1);
    std::memcpy(mesh.texturePath, path.data(), length);
    mesh.texturePath[length] = '\0';
}
