#pragma once
// Turns a mesh's texture name into a GL texture in the current context.

#include "Model.h"

#include <string>

// Loads texturePrefix + name + ".dds" and uploads it as the mesh's texture.
// On failure shows "Не найдена текстура:" followed by the path and leaves
// the mesh without a texture (0). Needs a current GL context; call from the
// one thread that uses the image library.
void LoadMeshTexture(const std::string& texturePrefix, const std::string& name, Mesh& mesh);
