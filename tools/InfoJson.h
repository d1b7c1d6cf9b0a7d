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

// Appends text as a JSON string. Text is bytes: '"' and '\' are escaped with
// a backslash, and every byte that is not printable ASCII (below 0x20, 0x7F
// and up) becomes \u00XX of that byte, so decoding the string and taking each
// code point as one byte gives the bytes back.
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
