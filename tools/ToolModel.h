#pragma once
// Opening a model the way the viewer's Open command does.

#include "MeshTexture.h"
#include "Model.h"
#include "ToolOptions.h"

#include <cstdint>
#include <string>

// How messages name the model: its path (through QuotedName), or "standard
// input" for "-".
std::string ModelDisplayName(const std::string& path);

// Reads the model with its textures and computes its bounds. The path "-"
// reads standard input whole into memory and loads it from there; any other
// path must name a regular file. maxMemory (0: none) is the whole process's
// ceiling: the model's arrays, with standard input's bytes, may take what
// the process does not hold yet, less a reserve for the GL driver. On
// failure reports "cannot open PATH: reason" or "cannot load PATH: reason"
// and returns null. Textures are uploaded into the current GL context, or
// by textureMode only decoded or checked, with no GL call. Texture messages
// go wherever the current message sink sends them; after the load the
// tool's own line says why each texture that failed did so:
// "zqmtool: PATH: reason".
ModelPtr OpenModel(const std::string& path, const std::string& texturePrefix, uint64_t maxMemory = 0,
                   TextureMode textureMode = TextureMode::Upload);
