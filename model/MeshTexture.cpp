#include "MeshTexture.h"

#include "DdsImage.h"
#include "MessageBox.h"
#include "TextureGl.h"


#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Decodes the bytes as the mode asks; false with reason when they cannot be.
bool UseDds(DdsBytes& bytes, TextureMode mode, Mesh& mesh, std::string& reason)
{
    switch (mode) {
    case TextureMode::Upload:
        if (const TextureGl* gl = InstalledTextureGl())
            return DecodeDds(bytes.data.get(), bytes.size, reason,
                             [&](const DecodedPixels& pixels) { mesh.texture = gl->upload(pixels); });
        break;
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
