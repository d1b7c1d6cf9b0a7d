#pragma once
// Turns a mesh's texture name into the mesh's texture: a GL texture in the
// current context for the viewer and the renderer, or, where no GL is wanted
// (export, info), a decoded image or just the outcome. Decoding may run on
// several threads at once; uploading runs on the calling thread and needs its
// GL context current.

#include "Model.h"
#include "TextureCache.h"

#include <string>

enum class TextureMode {
    Upload,  // decode and upload as mesh.texture into the current GL context
    Decode,  // decode into mesh.textureImage; no GL call
    Check,   // decode, keep only whether it worked and why not; no GL call
};

// The file a mesh's texture is read from: texturePrefix + name + ".dds".
std::string TextureFilePath(const std::string& texturePrefix, const std::string& name);

// Loads TextureFilePath(texturePrefix, name). On success sets mesh.texturePath
// (cut at 255 characters) and, by mode, mesh.texture or mesh.textureImage.
// On failure shows "Не найдена текстура:" followed by the path, leaves the
// mesh without a texture (texture 0, no image, texturePath as it was) and
// says why in mesh.textureError, which is empty otherwise. With a cache
// (Decode and Check only), a file whose bytes were decoded before is not
// decoded again: the mesh gets what that decoding gave.
void LoadMeshTexture(const std::string& texturePrefix, const std::string& name, Mesh& mesh,
                     TextureMode mode = TextureMode::Upload, TextureCache* cache = nullptr);
