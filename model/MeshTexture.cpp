#include "MeshTexture.h"

#include "DdsImage.h"
#include "MessageBox.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

GLuint UploadPixels(const DecodedPixels& pixels)
{
    const GLenum format = pixels.bytesPerPixel == 4 ? GL_RGBA : GL_RGB;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // Rows come tightly packed; 3-byte rows need an alignment of 1 unless
    // their length happens to be a multiple of 4.
    GLint alignment = 4;
    const bool tightRows = pixels.bytesPerPixel == 3 && (pixels.width * 3) % 4 != 0;
    if (tightRows) {
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, pixels.width, pixels.height, 0, format, GL_UNSIGNED_BYTE,
                 pixels.data);
    if (tightRows)
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    return texture;
}

// Decodes the bytes as the mode asks; false with reason when they cannot be.
bool UseDds(DdsBytes& bytes, TextureMode mode, Mesh& mesh, std::string& reason)
{
    switch (mode) {
    case TextureMode::Upload:
        return DecodeDds(bytes.data.get(), bytes.size, reason,
                         [&](const DecodedPixels& pixels) { mesh.texture = UploadPixels(pixels); });
    case TextureMode::Decode:
        return DecodeDdsImage(bytes.data.get(), bytes.size, mesh.textureImage, reason);
    case TextureMode::Check:
        break;
    }
    return DecodeDds(bytes.data.get(), bytes.size, reason, [](const DecodedPixels&) {});
}

// Decode and Check through the cache: the outcome that the same bytes gave
// before, or a decoding of them now, kept for the next model.
bool UseDdsThroughCache(DdsBytes& bytes, TextureMode mode, Mesh& mesh, std::string& reason,
                        TextureCache& cache)
{
    const bool needImage = mode == TextureMode::Decode;
    std::shared_ptr<const TextureOutcome> kept = FindTexture(cache, bytes.data.get(), bytes.size, needImage);
    if (!kept) {
        // The decoder may rewrite the header, so the key is taken first.
        std::vector<unsigned char> file(bytes.data.get(), bytes.data.get() + bytes.size);
        auto outcome = std::make_shared<TextureOutcome>();
        outcome->loaded = UseDds(bytes, mode, mesh, outcome->reason);
        if (outcome->loaded && needImage) {
            outcome->image = mesh.textureImage;
            outcome->hasImage = true;
        }
        KeepTexture(cache, std::move(file), outcome);
        reason = outcome->reason;
        return outcome->loaded;
    }
    reason = kept->reason;
    if (kept->loaded && needImage)
        mesh.textureImage = kept->image;
    return kept->loaded;
}

} // namespace

std::string TextureFilePath(const std::string& texturePrefix, const std::string& name)
{
    return texturePrefix + name + ".dds";
}

void LoadMeshTexture(const std::string& texturePrefix, const std::string& name, Mesh& mesh, TextureMode mode,
                     TextureCache* cache)
{
    const std::string path = TextureFilePath(texturePrefix, name);
    mesh.texture = 0;
    mesh.textureImage = TextureImage();
    mesh.textureError.clear();

    std::string reason;
    DdsBytes bytes;
    const bool cached = cache && mode != TextureMode::Upload;
    if (!ReadDdsFile(path, bytes, reason) ||
        !(cached ? UseDdsThroughCache(bytes, mode, mesh, reason, *cache) : UseDds(bytes, mode, mesh, reason))) {
        ShowMessageBox("Не найдена текстура:" + path, "Ошибка");
        mesh.texture = 0;
        mesh.textureImage = TextureImage();
        mesh.textureError = reason;
        return;
    }
    const size_t length = std::min(path.size(), sizeof mesh.texturePath - 1);
    std::memcpy(mesh.texturePath, path.data(), length);
    mesh.texturePath[length] = '\0';
}
