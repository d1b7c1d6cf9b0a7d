#pragma once
// Opening a model the way the viewer's Open command does.

#include "HeadlessGL.h"
#include "MeshTexture.h"
#include "Model.h"

#include <string>

// Makes a small off-screen GL context current so that textures load into it
// as they load into the view's context. When none can be made, says so and
// returns false; models then load with no texture uploaded.
bool StartTextureContext(HeadlessGL& gl);

// Reads the model with its textures (uploaded into the current GL context,
// or by textureMode only decoded or checked) and computes its bounds. When the file
// cannot be opened (or is a folder), reports "cannot open PATH: reason" and
// returns null. Texture messages go wherever the current message sink sends
// them.
ModelPtr OpenModel(const std::string& path, const std::string& texturePrefix,
                   TextureMode textureMode = TextureMode::Upload);
