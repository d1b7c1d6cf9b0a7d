#include "GltfWriter.h"

#include "FilePath.h"
#include "GltfPng.h"
#include "ObjWriter.h"
#include "QuotedName.h"
#include "SafeFile.h"

#include <nlohmann/json.hpp>
#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cerrno>
#include <sstream>
#include <vector>

namespace {

// A normal whose length is this close to 1 is written as held: half of the
// 0.0005 by which glTF readers may find it off, to leave room for rounding.
constexpr double kUnitSquareLow = (1.0 - 0.00025) * (1.0 - 0.00025);
constexpr double kUnitSquareHigh = (1.0 + 0.00025) * (1.0 + 0.00025);

constexpr int kVertexStride = sizeof(RenderVertex);

// Largest index that 16-bit indices may hold: 65535 is the primitive restart
// value, which a triangle list must not use.
constexpr uint32_t kShortIndexLimit = 65534;

struct MeshPlan {
    const Mesh* mesh = nullptr;
    std::vector<uint32_t> gathered;   // the whole triangles, when they are not one run
    const uint32_t* indices = nullptr;
    size_t indexCount = 0;
    bool drawn = false;          // has at least one whole triangle
    bool normals = true;         // every normal can be made unit
};

bool Finite(float value) { return std::isfinite(value); }

double SquaredLength(const RenderVertex& vertex)
{
    return double(vertex.nx) * vertex.nx + double(vertex.ny) * vertex.ny + double(vertex.nz) * vertex.nz;
}

// Whether the mesh's vertices can all go into a glTF file, and whether its
// normals can.
bool CheckVertices(const Mesh& mesh, MeshPlan& plan, std::string& error, int slot)
{
    for (const RenderVertex& vertex : mesh.vertices) {
        if (!Finite(vertex.x) || !Finite(vertex.y) || !Finite(vertex.z) || !Finite(vertex.u) ||
            !Finite(vertex.v)) {
            error = "mesh " + std::to_string(slot) +
                    " has positions or texture coordinates that are not finite numbers, which glTF cannot hold";
            return false;
        }
        const double square = SquaredLength(vertex);
        if (!std::isfinite(square) || square == 0.0)
            plan.normals = false;
    }
    return true;
}

// The mesh's whole triangles, in list order: its one run read in place, or
// the runs gathered into one list.
void WholeTriangles(const Mesh& mesh, MeshPlan& plan)
{
    const std::vector<IndexRun>& runs = mesh.wholeRuns;
    if (runs.size() == 1) {
        plan.indices = mesh.indices.data() + runs[0].first;
        plan.indexCount = static_cast<size_t>(runs[0].count);
        return;
    }
    for (const IndexRun& run : runs)
        plan.gathered.insert(plan.gathered.end(), mesh.indices.begin() + run.first,
                             mesh.indices.begin() + run.first + run.count);
    plan.indices = plan.gathered.data();
    plan.indexCount = plan.gathered.size();
}

void AppendBytes(std::vector<unsigned char>& buffer, const void* bytes, size_t size)
{
    const unsigned char* begin = static_cast<const unsigned char*>(bytes);
    buffer.insert(buffer.end(), begin, begin + size);
}

void PadToFour(std::vector<unsigned char>& buffer)
{
    buffer.resize((buffer.size() + 3) & ~size_t(3), 0);
}

int AddView(tinygltf::Model& gltf, size_t offset, size_t length, int stride, int target)
{
    tinygltf::BufferView view;
    view.buffer = 0;
    view.byteOffset = offset;
    view.byteLength = length;
    view.byteStride = static_cast<size_t>(stride);
    view.target = target;
    gltf.bufferViews.push_back(view);
    return static_cast<int>(gltf.bufferViews.size() - 1);
}

int AddAccessor(tinygltf::Model& gltf, int view, size_t offset, int componentType, int type,
                size_t count)
{
    tinygltf::Accessor accessor;
    accessor.bufferView = view;
    accessor.byteOffset = offset;
    accessor.componentType = componentType;
    accessor.type = type;
    accessor.count = count;
    gltf.accessors.push_back(accessor);
    return static_cast<int>(gltf.accessors.size() - 1);
}

// The vertex block: the held vertices, interleaved as they are, with y
// brought back and normals made unit where they are not.
void AppendVertices(std::vector<unsigned char>& buffer, const Mesh& mesh, bool normals,
                    double (&low)[3], double (&high)[3])
{
    const size_t start = buffer.size();
    buffer.resize(start + mesh.vertices.size() * kVertexStride);
    RenderVertex* out = reinterpret_cast<RenderVertex*>(buffer.data() + start);
    float minimum[3] = { INFINITY, INFINITY, INFINITY };
    float maximum[3] = { -INFINITY, -INFINITY, -INFINITY };
    for (const RenderVertex& held : mesh.vertices) {
        RenderVertex vertex = held;
        vertex.y = static_cast<float>(static_cast<double>(held.y) * static_cast<double>(kHeightUnscale));
        if (normals) {
            const double square = SquaredLength(vertex);
            if (square < kUnitSquareLow || square > kUnitSquareHigh) {
                const double length = std::sqrt(square);
                vertex.nx = static_cast<float>(vertex.nx / length);
                vertex.ny = static_cast<float>(vertex.ny / length);
                vertex.nz = static_cast<float>(vertex.nz / length);
            }
        } else {
            vertex.nx = vertex.ny = vertex.nz = 0.0f;
        }
        const float position[3] = { vertex.x, vertex.y, vertex.z };
        for (int axis = 0; axis < 3; ++axis) {
            minimum[axis] = std::min(minimum[axis], position[axis]);
            maximum[axis] = std::max(maximum[axis], position[axis]);
        }
        std::memcpy(out++, &vertex, sizeof vertex);
    }
    for (int axis = 0; axis < 3; ++axis) {
        low[axis] = minimum[axis];
        high[axis] = maximum[axis];
    }
}

void AppendMesh(tinygltf::Model& gltf, std::vector<unsigned char>& buffer, const MeshPlan& plan,
                int slot)
{
    const Mesh& mesh = *plan.mesh;
    const size_t vertexCount = mesh.vertices.size();

    double low[3], high[3];
    const size_t vertexStart = buffer.size();
    AppendVertices(buffer, mesh, plan.normals, low, high);
    const int vertexView = AddView(gltf, vertexStart, buffer.size() - vertexStart, kVertexStride,
                                   TINYGLTF_TARGET_ARRAY_BUFFER);

    const uint32_t largest = *std::max_element(plan.indices, plan.indices + plan.indexCount);
    const bool shortIndices = largest <= kShortIndexLimit;
    const size_t indexStart = buffer.size();
    if (shortIndices) {
        buffer.resize(indexStart + plan.indexCount * 2);
        unsigned char* out = buffer.data() + indexStart;
        for (size_t i = 0; i < plan.indexCount; ++i) {
            const uint16_t index = static_cast<uint16_t>(plan.indices[i]);
            std::memcpy(out + 2 * i, &index, 2);
        }
    } else {
        AppendBytes(buffer, plan.indices, plan.indexCount * 4);
    }
    const int indexView = AddView(gltf, indexStart, buffer.size() - indexStart, 0,
                                  TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
    PadToFour(buffer);

    tinygltf::Primitive primitive;
    primitive.mode = TINYGLTF_MODE_TRIANGLES;
    primitive.material = slot;
    const int position = AddAccessor(gltf, vertexView, offsetof(RenderVertex, x),
                                     TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, vertexCount);
    gltf.accessors[position].minValues.assign(low, low + 3);
    gltf.accessors[position].maxValues.assign(high, high + 3);
    primitive.attributes["POSITION"] = position;
    if (plan.normals)
        primitive.attributes["NORMAL"] = AddAccessor(gltf, vertexView, offsetof(RenderVertex, nx),
                                                     TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3,
                                                     vertexCount);
    primitive.attributes["TEXCOORD_0"] = AddAccessor(gltf, vertexView, offsetof(RenderVertex, u),
                                                     TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC2,
                                                     vertexCount);
    primitive.indices = AddAccessor(gltf, indexView, 0,
                                    shortIndices ? TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT
                                                 : TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT,
                                    TINYGLTF_TYPE_SCALAR, plan.indexCount);

    tinygltf::Mesh gltfMesh;
    gltfMesh.name = "ZQMObject" + std::to_string(slot);
    gltfMesh.primitives.push_back(primitive);
    gltf.meshes.push_back(gltfMesh);
}

// The material of a slot; its texture, when it has one, is image `image`.
void AddMaterial(tinygltf::Model& gltf, int slot, int image)
{
    tinygltf::Material material;
    material.name = "material" + std::to_string(slot);
    // The viewer draws the texture as it is, unlit by any shine: a rough
    // dielectric surface shows the base colour closest to that.
    material.pbrMetallicRoughness.metallicFactor = 0.0;
    material.pbrMetallicRoughness.roughnessFactor = 1.0;
    if (image >= 0) {
        if (gltf.samplers.empty()) {
            // The viewer's texture filters; wrapping is GL's default, repeat.
            tinygltf::Sampler sampler;
            sampler.magFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
            sampler.minFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
            gltf.samplers.push_back(sampler);
        }
        tinygltf::Texture texture;
        texture.sampler = 0;
        texture.source = image;
        gltf.textures.push_back(texture);
        material.pbrMetallicRoughness.baseColorTexture.index = static_cast<int>(gltf.textures.size() - 1);
    }
    gltf.materials.push_back(material);
}

// Whether two decoded textures hold the same pixels, as when both meshes
// name one texture file.
bool SameImage(const GltfImage& a, const GltfImage& b)
{
    return a.pixels && b.pixels && a.width == b.width && a.height == b.height &&
           a.bytesPerPixel == b.bytesPerPixel &&
           std::memcmp(a.pixels, b.pixels, static_cast<size_t>(a.width) * a.height * a.bytesPerPixel) == 0;
}

// The document of a model: the library's record of everything but the
// buffer's bytes, which are kept beside it so that they are never copied.
struct GltfDocument {
    tinygltf::Model gltf;
    std::vector<unsigned char> buffer;
    std::string pngs[2];   // each slot's image, empty for a slot without one
};

// Builds the document. With imageUris the images are named files
// (imageUris[slot]); without, they go into the one buffer.
bool BuildGltf(const Model& model, const GltfImage (&images)[2], const std::string* imageUris,
               GltfDocument& document, std::string& error)
{
    tinygltf::Model& gltf = document.gltf;
    gltf.asset.version = "2.0";
    gltf.asset.generator = "ZQM Viewer";

    const int meshCount = std::clamp(model.meshCount, 0, 2);
    MeshPlan plans[2];
    size_t bufferSize = 0;
    for (int slot = 0; slot < meshCount; ++slot) {
        MeshPlan& plan = plans[slot];
        plan.mesh = &model.meshes[slot];
        WholeTriangles(*plan.mesh, plan);
        plan.drawn = plan.indexCount >= 3 && !plan.mesh->vertices.empty();
        if (plan.drawn && !CheckVertices(*plan.mesh, plan, error, slot))
            return false;
        if (plan.drawn)
            bufferSize += plan.mesh->vertices.size() * kVertexStride + plan.indexCount * 4 + 4;
        if (slot == 1 && SameImage(images[0], images[1]))
            continue;   // both meshes show one image, encoded and kept once
        if (images[slot].pixels && !EncodePng(images[slot], document.pngs[slot], error)) {
            error = "cannot encode the texture of mesh " + std::to_string(slot) + ": " + error;
            return false;
        }
        if (!imageUris)
            bufferSize += document.pngs[slot].size() + 4;
    }

    std::vector<unsigned char>& buffer = document.buffer;
    buffer.reserve(bufferSize);
    tinygltf::Scene scene;
    for (int slot = 0; slot < meshCount; ++slot) {
        tinygltf::Node node;
        node.name = "ZQMObject" + std::to_string(slot);
        if (plans[slot].drawn) {
            node.mesh = static_cast<int>(gltf.meshes.size());
            AppendMesh(gltf, buffer, plans[slot], slot);
        }
        gltf.nodes.push_back(node);
        scene.nodes.push_back(slot);

        int image = -1;
        const std::string& png = document.pngs[slot];
        if (slot == 1 && SameImage(images[0], images[1])) {
            image = static_cast<int>(gltf.images.size()) - 1;
        } else if (!png.empty()) {
            tinygltf::Image gltfImage;
            gltfImage.mimeType = "image/png";
            if (imageUris) {
                gltfImage.uri = imageUris[slot];
            } else {
                const size_t start = buffer.size();
                AppendBytes(buffer, png.data(), png.size());
                gltfImage.bufferView = AddView(gltf, start, png.size(), 0, 0);
                PadToFour(buffer);
            }
            gltf.images.push_back(gltfImage);
            image = static_cast<int>(gltf.images.size() - 1);
        }
        AddMaterial(gltf, slot, image);
    }
    // A scene without nodes would be an empty object, which glTF does not
    // allow; a model without meshes has no scene at all.
    if (!scene.nodes.empty()) {
        gltf.scenes.push_back(scene);
        gltf.defaultScene = 0;
    }
    // The buffer's length goes into the JSON afterwards (see DocumentJson).
    if (!buffer.empty())
        gltf.buffers.emplace_back();
    return true;
}

// The document's JSON, compact (indent -1) or indented. The library writes
// a buffer's bytes either inline as base64, into a binary container that it
// assembles in memory, or straight to a file of its own choosing without
// checking the writes. So it is given the buffer without its bytes, as the
// binary container's buffer (which has no file name), and the buffer's
// length, and for a .gltf its file's name, are set in its JSON.
std::string DocumentJson(const GltfDocument& document, const std::string* binUri, int indent)
{
    tinygltf::TinyGLTF writer;
    writer.SetImageWriter(nullptr, nullptr);   // images are in the buffer or written by us
    std::ostringstream out;
    writer.WriteGltfSceneToStream(&document.gltf, out, false, true);
    const std::string glb = out.str();
    uint32_t length = 0;
    std::memcpy(&length, glb.data() + 12, sizeof length);
    nlohmann::json json = nlohmann::json::parse(glb.begin() + 20, glb.begin() + 20 + length);
    if (!document.buffer.empty()) {
        json["buffers"][0]["byteLength"] = document.buffer.size();
        if (binUri)
            json["buffers"][0]["uri"] = *binUri;
    }
    return json.dump(indent) + (indent < 0 ? "" : "\n");
}

void PutWord(SaveStream& stream, uint32_t word)
{
    WriteBytes(stream, &word, sizeof word);   // little-endian, as the container asks
}

// The binary container: a 12-byte header, the JSON chunk padded with
// spaces and the buffer's chunk padded with zero bytes, each to a multiple
// of four bytes.
void WriteGlb(SaveStream& stream, const std::string& json, const std::vector<unsigned char>& buffer)
{
    const uint32_t jsonLength = static_cast<uint32_t>((json.size() + 3) & ~size_t(3));
    const uint32_t binLength = static_cast<uint32_t>((buffer.size() + 3) & ~size_t(3));
    WriteBytes(stream, "glTF", 4);
    PutWord(stream, 2);
    PutWord(stream, 12 + 8 + jsonLength + (binLength ? 8 + binLength : 0));
    PutWord(stream, jsonLength);
    WriteBytes(stream, "JSON", 4);
    WriteBytes(stream, json.data(), json.size());
    WriteBytes(stream, "   ", jsonLength - json.size());
    if (binLength) {
        PutWord(stream, binLength);
        WriteBytes(stream, "BIN\0", 4);
        WriteBytes(stream, buffer.data(), buffer.size());
        WriteBytes(stream, "\0\0\0", binLength - buffer.size());
    }
}

bool Failed(const std::string& path, const SaveOutcome& outcome, std::string& error)
{
    if (outcome.saved())
        return false;
    error = "cannot write " + QuotedName(path) + ": " + std::strerror(outcome.error ? outcome.error : EIO);
    return true;
}

// Saves path with the bytes, so that a failure leaves the old file as it was.
bool WriteWholeFile(const std::string& path, const void* bytes, size_t size, SaveFlush flush, std::string& error)
{
    return !Failed(path, SaveFileSafely(path.c_str(), bytes, size, flush), error);
}

std::string PercentEncoded(const std::string& name)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : name) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
            byte == '-' || byte == '.' || byte == '_' || byte == '~') {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        }
    }
    return out;
}

} // namespace

GltfSideFiles SideFilesOf(const std::string& path)
{
    const std::string folder = FolderPrefix(path);
    const std::string stem = FileStem(path);

    GltfSideFiles files;
    files.binName = stem + ".bin";
    for (int slot = 0; slot < 2; ++slot)
        files.imageNames[slot] = stem + "_material" + std::to_string(slot) + ".png";
    files.folder = folder;
    return files;
}

bool ExportGltf(const std::string& path, const Model& model, const GltfImage (&images)[2],
                GltfContainer container, std::string& error, SaveFlush flush)
{
    GltfDocument document;
    if (container == GltfContainer::Binary) {
        if (!BuildGltf(model, images, nullptr, document, error))
            return false;
        const std::string json = DocumentJson(document, nullptr, -1);
        // The container's lengths are 32-bit numbers.
        if (json.size() + document.buffer.size() + 28 + 6 > UINT32_MAX) {
            error = "cannot write " + QuotedName(path) +
                    ": the model is too large for a .glb file (4 GiB); a .gltf can hold it";
            return false;
        }
        return !Failed(path, SaveFileSafely(path.c_str(), [&](SaveStream& stream) {
            WriteGlb(stream, json, document.buffer);
        }, flush), error);
    }

    const GltfSideFiles files = SideFilesOf(path);
    const std::string uris[2] = { PercentEncoded(files.imageNames[0]), PercentEncoded(files.imageNames[1]) };
    if (!BuildGltf(model, images, uris, document, error))
        return false;
    // The files the document names come first, so that a finished .gltf
    // never points at a file that is not there yet.
    for (int slot = 0; slot < 2; ++slot) {
        const std::string& png = document.pngs[slot];
        if (!png.empty() && !WriteWholeFile(files.folder + files.imageNames[slot], png.data(), png.size(), flush, error))
            return false;
    }
    if (!document.buffer.empty() &&
        !WriteWholeFile(files.folder + files.binName, document.buffer.data(), document.buffer.size(), flush, error))
        return false;
    const std::string binUri = PercentEncoded(files.binName);
    const std::string json = DocumentJson(document, &binUri, 2);
    return WriteWholeFile(path, json.data(), json.size(), flush, error);
}
