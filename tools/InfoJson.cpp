/*
 * Builds a model's description as one JSON object, appending piece by piece to a single string.
 * FormatModelInfo writes the keys and layout by hand and sends text and floats through
 * AppendJsonString and AppendJsonNumber, so bytes that are not UTF-8 and values that are not
 * finite still give parseable JSON. Commas and brackets are placed by the code around each value,
 * so a new field must bring its own separator.
 */
#include "InfoJson.h"

#include <charconv>
#include <cmath>

namespace {

// The length of the well-formed UTF-8 sequence at text[at] (1 to 4), or 0
// when the bytes there are not one: a stray continuation byte, a sequence
// cut short, an overlong form, a surrogate or a code point above U+10FFFF.
size_t Utf8SequenceLength(const std::string& text, size_t at)
{
    // Plain char may be signed: without the cast a byte such as 0xC3 could be negative and pass
    // the test for ASCII below.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;   // the range of the second byte
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;    // overlong below
        else if (lead == 0xED)
            high = 0x9F;   // surrogates above
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;   // above U+10FFFF
    } else {
        return 0;
    }
    // The length test comes first, so neither this line nor the loop below reads past the end. The
    // subtraction cannot wrap, since the caller keeps at below text.size(). ED A0 80, which would
    // be U+D800, fails here: A0 is above the high of 9F.
    if (text.size() - at < length || byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    // Starts at 2 because the second byte has already met its own, sometimes narrower, range.
    for (size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF)
            return 0;
    }
    return length;
}

void AppendEscape(std::string& out, unsigned code)
{
    static const char hex[] = "0123456789abcdef";
    out += "\\u";
    // Four digits, highest first: 0xDCE9 gives d, c, e, 9.
    for (int shift = 12; shift >= 0; shift -= 4)
        out += hex[(code >> shift) & 0xF];
}

} // namespace

void AppendJsonString(std::string& out, const std::string& text)
{
    out += '"';
    for (size_t at = 0; at < text.size();) {
        const unsigned char byte = static_cast<unsigned char>(text[at]);
        const size_t length = Utf8SequenceLength(text, at);
        if (length == 0) {
            // Not UTF-8: the byte as the lone low surrogate U+DC80 + byte,
            // as Python's "surrogateescape" reads it.
            AppendEscape(out, 0xDC00 + byte);
            at += 1;
        } else if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
            at += 1;
        } else if (byte < 0x20 || byte == 0x7F) {
            AppendEscape(out, byte);
            at += 1;
        } else if (byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) {
            // U+0080 to U+009F: control characters too, which a terminal
            // would act on.
            AppendEscape(out, static_cast<unsigned char>(text[at + 1]));
            at += 2;
        } else {
            out.append(text, at, length);
            at += length;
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
    // to_chars adds no terminating zero, so result.ptr marks the end. Nine digits with sign and
    // exponent, as in -1.17549435e-38, fit easily in the 32 characters.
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
        // textures is indexed by slot without a check, so it needs at least meshCount entries in
        // slot order.
        const MeshTextureInfo& texture = textures[static_cast<size_t>(slot)];
        out += slot ? ",\n    {\n" : "\n    {\n";
        out += "      \"textureName\": ";
        AppendJsonString(out, texture.textureName);
        out += ",\n      \"texturePath\": ";
        AppendJsonString(out, texture.texturePath);
        out += ",\n      \"textureLoaded\": ";
        out += texture.textureLoaded ? "true" : "false";
        out += ",\n      \"textureError\": ";
        // The flag decides, not the text: an error left in a loaded entry is not printed.
        if (texture.textureLoaded)
            out += "null";
        else
            AppendJsonString(out, texture.textureError);
        out += ",\n      \"vertexCount\": " + std::to_string(mesh.vertexCount);
        out += ",\n      \"indexCount\": " + std::to_string(mesh.indexCount);
        out += ",\n      \"brokenTriangles\": " + std::to_string(mesh.brokenTriangles);
        out += "\n    }";
    }
    // With no meshes the bracket closes at once, giving "meshes": [].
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
