#include "InfoJson.h"

#include <charconv>
#include <cmath>

void AppendJsonString(std::string& out, const std::string& text)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte >= 0x7F) {
            out += "\\u00";
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        } else {
            out += c;
        }
    }
    out += '"';
}

void AppendJsonNumber(std::string& out, float value)
{
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, static_cast<double>(value),
                                      std::chars_format::general, 9);
    out.append(text, result.ptr);
}

namespace {

void AppendVector(std::string& out, const float (&values)[3])
{
    out += '[';
    for (int axis = 0; axis < 3; ++axis) {
        if (axis)
            out += ", ";
        AppendJsonNumber(out, values[axis]);
    }
    out += ']';
}

} // namespace

std::string FormatModelInfo(const Model& model, const TexturePrefix& prefix,
                            const std::vector<MeshTextureInfo>& textures, uint64_t missingBytes)
{
    std::string out = "{\n  \"texturePrefix\": ";
    AppendJsonString(out, prefix.prefix);
    out += ",\n  \"texturePrefixSource\": ";
    AppendJsonString(out, PrefixSourceName(prefix.source));
    out += ",\n  \"meshCount\": " + std::to_string(model.meshCount) + ",\n  \"meshes\": [";
    for (int slot = 0; slot < model.meshCount; ++slot) {
        const Mesh& mesh = model.meshes[slot];
        const MeshTextureInfo& texture = textures[static_cast<size_t>(slot)];
        out += slot ? ",\n    {\n" : "\n    {\n";
        out += "      \"textureName\": ";
        AppendJsonString(out, texture.textureName);
        out += ",\n      \"texturePath\": ";
        AppendJsonString(out, texture.texturePath);
        out += ",\n      \"textureLoaded\": ";
        out += texture.textureLoaded ? "true" : "false";
        out += ",\n      \"textureError\": ";
        if (texture.textureLoaded)
            out += "null";
        else
            AppendJsonString(out, texture.textureError);
        out += ",\n      \"vertexCount\": " + std::to_string(mesh.vertexCount);
        out += ",\n      \"indexCount\": " + std::to_string(mesh.indexCount);
        out += ",\n      \"brokenTriangles\": " + std::to_string(mesh.brokenTriangles);
        out += "\n    }";
    }
    out += model.meshCount ? "\n  ],\n" : "],\n";
    // Without a single vertex the bounds are only the starting values.
    bool anyVertex = false;
    for (int slot = 0; slot < model.meshCount; ++slot)
        anyVertex = anyVertex || model.meshes[slot].vertexCount > 0;
    out += "  \"boundsMin\": ";
    if (anyVertex)
        AppendVector(out, model.boundsMin);
    else
        out += "null";
    out += ",\n  \"boundsMax\": ";
    if (anyVertex)
        AppendVector(out, model.boundsMax);
    else
        out += "null";
    out += ",\n  \"missingBytes\": " + std::to_string(missingBytes);
    out += "\n}\n";
    return out;
}
