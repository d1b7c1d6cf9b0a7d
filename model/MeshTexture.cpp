#include "MeshTexture.h"

#include "DdsImage.h"
#include "MessageBox.h"
#include "TextureGl.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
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

// The kept outcome given to the mesh: its reason, and its picture when the
// mode wants one.
bool UseKept(const TextureOutcome& kept, bool needImage, Mesh& mesh, std::string& reason)
{
    reason = kept.reason;
    if (kept.loaded && needImage)
        mesh.textureImage = kept.image;
    return kept.loaded;
}

// Decode and Check through the cache: the outcome that the same file gave
// before, found by its identity or else by its bytes, or a decoding of it
// now, kept for the next model.
bool LoadThroughCache(const std::string& path, TextureMode mode, Mesh& mesh, std::string& reason,
                      TextureCache& cache)
{
    const bool needImage = mode == TextureMode::Decode;
    struct timespec readStart;
    const bool timed = clock_gettime(CLOCK_REALTIME_COARSE, &readStart) == 0;
    struct stat info;
    const int fd = OpenDdsFile(path, info, reason);
    if (fd < 0)
        return false;
    const TextureFileIdentity identity = IdentityOf(info);
    if (std::shared_ptr<const TextureOutcome> kept = FindTextureByIdentity(cache, identity, needImage)) {
        close(fd);
        return UseKept(*kept, needImage, mesh, reason);
    }
    DdsBytes bytes;
    const bool read = ReadOpenDdsFile(fd, info, bytes, reason);
    close(fd);
    if (!read)
        return false;
    const bool settled = timed && IdentityIsSettled(identity, readStart);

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
        // Found by identity only what is also kept by its bytes.
        if (KeepTexture(cache, std::move(file), outcome) && settled)
            KeepTextureIdentity(cache, identity, outcome);
        reason = outcome->reason;
        return outcome->loaded;
    }
    if (settled)
        KeepTextureIdentity(cache, identity, kept);
    return UseKept(*kept, needImage, mesh, reason);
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
    if (!(cached ? LoadThroughCache(path, mode, mesh, reason, *cache)
                 : ReadDdsFile(path, bytes, reason) && UseDds(bytes, mode, mesh, reason))) {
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
