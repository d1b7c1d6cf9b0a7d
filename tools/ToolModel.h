#pragma once
// Opening a model the way the viewer's Open command does.

#include "MeshTexture.h"
#include "Model.h"
#include "ToolOptions.h"

#include <cstdint>
#include <string>

namespace zqm {

// How messages name the model: its path (through QuotedName), or "standard
// input" for "-".
std::string ModelDisplayName(const std::string& path);

// Reads the model with its textures and computes its bounds. The path "-"
// reads standard input whole into memory, once, and loads it from there;
// any other path must name a regular file. options.maxMemory (0: none) is
// the whole process's ceiling: the model's arrays, with standard input's
// bytes, may take what the process does not hold yet, less a reserve for
// what comes after the load; without a ceiling they may take what the
// system has available now, less a margin. On failure reports "cannot open
// PATH: reason" or "cannot load PATH: reason" and returns null. Textures are
// uploaded into the current GL context, or by textureMode only decoded or
// checked, with no GL call. Texture messages go wherever the current message
// sink sends them; after the load the tool's own line says why each texture
// that failed did so: "zqmtool: PATH: reason".
//
// A damaged file, one that lacks bytes of what it claims, still gives the
// model that the viewer would show. Its missing bytes go to missingBytes
// when the caller asks for them; otherwise a line says so ("zqmtool: PATH:
// damaged: the file lacks at least N bytes of what it claims"). With options.strict the model is refused instead, with
// that line. Either way the calling thread's count of damaged models (see
// TakeDamagedModelCount) goes up.
ModelPtr OpenModel(const std::string& path, const std::string& texturePrefix, const ToolOptions& options,
                   TextureMode textureMode = TextureMode::Upload, uint64_t* missingBytes = nullptr);

} // namespace zqm

// How many damaged models OpenModel has opened on the calling thread since
// the last call; the count starts again from 0. A batch tells each model's
// job by it.
int TakeDamagedModelCount();
