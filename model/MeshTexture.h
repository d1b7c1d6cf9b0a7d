#pragma once
// Turns a mesh's texture name into a GL texture in the current context.
// The image library keeps global state: everything here must be called from
// the one thread that uses it, with that thread's GL context current.

#include "Model.h"

#include <cstddef>
#include <string>

// Loads texturePrefix + name + ".dds" and uploads it as the mesh's texture.
// On failure shows "Не найдена текстура:" followed by the path and leaves
// the mesh without a texture (0).
void LoadMeshTexture(const std::string& texturePrefix, const std::string& name, Mesh& mesh);

// Checks the size bytes of a DDS file, decodes them and uploads the image as a
// new GL texture. Returns its name, or 0 when the bytes are refused or cannot
// be decoded. May rewrite the header's linear size in place.
unsigned int CreateDdsTexture(unsigned char* bytes, size_t size);
