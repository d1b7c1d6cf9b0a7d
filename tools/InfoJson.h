#pragma once
// The JSON text that "zqmtool info" prints.

#include "Model.h"
#include "TexturePrefix.h"

#include <cstdint>
#include <string>
#include <vector>

// What info says of one filled slot besides the model's own counts.
struct MeshTextureInfo {
    std::string textureName;   // bytes as read from the file
    std::string texturePath;   // TextureFilePath of the prefix and name: the path that was tried
    bool textureLoaded = false;
    std::string textureError;  // why it did not load; empty when it did
};

// Appends text, which is bytes, as a JSON string. Well-formed UTF-8 is
// written as it is, so JSON readers give back the characters it encodes;
// '"' and '\' are escaped with a backslash, and control characters (U+0000
// to U+001F, U+007F to U+009F) as \u00XX. Each byte that is not part of
// well-formed UTF-8 becomes \udcXX, XX being the byte: the lone surrogate
// U+DC00 + byte, which Python's json reads back and its "surrogateescape"
// encodes as that byte again; a reader that allows no lone surrogate (jq)
// shows U+FFFD there.
void AppendJsonString(std::string& out, const std::string& text);

// Appends value as printf's "%.9g" writes it, in any locale, which is enough
// to give back the same float. JSON has no infinity or NaN: those are null.
void AppendJsonNumber(std::string& out, float value);

// One JSON object: texturePrefix and texturePrefixSource, meshCount, meshes
// (one object per filled slot, in slot order), boundsMin and boundsMax (each
// null when no mesh has a vertex), and missingBytes: how many bytes the file
// lacks of what it claims (0 for a whole file). textures holds one entry per
// filled slot.
std::string FormatModelInfo(const Model& model, const TexturePrefix& prefix,
                            const std::vector<MeshTextureInfo>& textures, uint64_t missingBytes = 0);
