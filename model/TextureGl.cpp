#include "TextureGl.h"

#include <atomic>

namespace {

// Installed by the one thread that owns the GL context, read by whatever
// releases a model; batches of worker threads never upload.
std::atomic<const TextureGl*> g_textureGl{ nullptr };

} // namespace

void SetTextureGl(const TextureGl* gl)
{
    g_textureGl.store(gl);
}

const TextureGl* InstalledTextureGl()
{
    return g_textureGl.load();
}
