#include "GltfWriter.h"

#include "GltfPng.h"
#include "SafeFile.h"

#include <nlohmann/json.hpp>
#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cerrno>
#include <sstream>

namespace {

// y is held times 1.5; the OBJ writer brings it back with this constant,
// multiplied in double, and the glTF keeps the product as a float.
constexpr float kHeightUnscale = 0.6666667f;

// How far a normal's length may be from 1 before glTF counts it as not unit.
constexpr double kUnitTolerance = 0.0005;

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
        const double length = std::sqrt(double(vertex.nx) * vertex.nx + double(vertex.ny) * vertex.ny +
                                        double(vertex.nz) * vertex.nz);
        if (!std::isfinite(length) || length == 0.0)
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
            const double length = std::sqrt(double(vertex.nx) * vertex.nx + double(vertex.ny) * vertex.ny +
                                            double(vertex.nz) * vertex.nz);
            if (std::fabs(length - 1.0) > kUnitTolerance / 2) {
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

// The glTF document of the model. With imageUris the images are named files
// (imageUris[slot]); without, they go into the one buffer.
bool BuildGltf(const Model& model, const GltfImage (&images)[2], const std::string* imageUris,
               tinygltf::Model& gltf, std::vector<std::string>& pngs, std::string& error)
{
    gltf.asset.version = "2.0";
    gltf.asset.generator = "ZQM Viewer";

    const int meshCount = std::clamp(model.meshCount, 0, 2);
    MeshPlan plans[2];
    for (int slot = 0; slot < meshCount; ++slot) {
        MeshPlan& plan = plans[slot];
        plan.mesh = &model.meshes[slot];
        WholeTriangles(*plan.mesh, plan);
        plan.drawn = plan.indexCount >= 3 && !plan.mesh->vertices.empty();
        if (plan.drawn && !CheckVertices(*plan.mesh, plan, error, slot))
            return false;
    }

    std::vector<unsigned char> buffer;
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
        if (images[slot].pixels) {
            std::string png;
            if (!EncodePng(images[slot], png, error)) {
                error = "cannot encode the texture of mesh " + std::to_string(slot) + ": " + error;
                return false;
            }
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
            pngs.push_back(std::move(png));
        } else {
            pngs.emplace_back();
        }
        AddMaterial(gltf, slot, image);
    }
    // A scene without nodes would be an empty object, which glTF does not
    // allow; a model without meshes has no scene at all.
    if (!scene.nodes.empty()) {
        gltf.scenes.push_back(scene);
        gltf.defaultScene = 0;
    }

    if (!buffer.empty()) {
        tinygltf::Buffer gltfBuffer;
        gltfBuffer.data = std::move(buffer);
        gltf.buffers.push_back(std::move(gltfBuffer));
    }
    return true;
}

std::string SerializeGlb(const tinygltf::Model& gltf)
{
    tinygltf::TinyGLTF writer;
    // Images are either in the buffer or named files written by us.
    writer.SetImageWriter(nullptr, nullptr);
    std::ostringstream out;
    writer.WriteGltfSceneToStream(&gltf, out, false, true);
    return out.str();
}

// The library writes a .gltf's buffer either inline as base64 or straight
// to a file of its own choosing without checking the writes. So the JSON is
// taken from the binary form, whose buffer has no file name, and the .bin's
// name is added to it.
std::string GltfJson(const std::string& glb, const std::string& binUri)
{
    uint32_t length = 0;
    std::memcpy(&length, glb.data() + 12, sizeof length);
    nlohmann::json document = nlohmann::json::parse(glb.begin() + 20, glb.begin() + 20 + length);
    if (document.contains("buffers"))
        document["buffers"][0]["uri"] = binUri;
    return document.dump(2) + "\n";
}

// Saves path with the bytes, so that a failure leaves the old file as it was.
bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string& error)
{
    const SaveOutcome outcome = SaveFileSafely(path.c_str(), bytes.data(), bytes.size());
    if (outcome.saved())
        return true;
    error = "cannot write " + path + ": " + std::strerror(outcome.error ? outcome.error : EIO);
    return false;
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
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string stem = path.substr(folder.size());
    const size_t dot = stem.rfind('.');
    if (dot != std::string::npos && dot > 0)
        stem.resize(dot);

    GltfSideFiles files;
    files.binName = stem + ".bin";
    for (int slot = 0; slot < 2; ++slot)
        files.imageNames[slot] = stem + "_material" + std::to_string(slot) + ".png";
    files.folder = folder;
    return files;
}

bool FormatGlb(const Model& model, const GltfImage (&images)[2], std::string& glb, std::string& error)
{
    tinygltf::Model gltf;
    std::vector<std::string> pngs;
    if (!BuildGltf(model, images, nullptr, gltf, pngs, error))
        return false;
    glb = SerializeGlb(gltf);
    return true;
}

bool ExportGltf(const std::string& path, const Model& model, const GltfImage (&images)[2],
                GltfContainer container, std::string& error)
{
    if (container == GltfContainer::Binary) {
        std::string glb;
        return FormatGlb(model, images, glb, error) && WriteWholeFile(path, glb, error);
    }

    const GltfSideFiles files = SideFilesOf(path);
    const std::string uris[2] = { PercentEncoded(files.imageNames[0]), PercentEncoded(files.imageNames[1]) };
    tinygltf::Model gltf;
    std::vector<std::string> pngs;
    if (!BuildGltf(model, images, uris, gltf, pngs, error))
        return false;
    // The files the document names come first, so that a finished .gltf
    // never points at a file that is not there yet.
    for (int slot = 0; slot < static_cast<int>(pngs.size()); ++slot) {
        if (!pngs[slot].empty() && !WriteWholeFile(files.folder + files.imageNames[slot], pngs[slot], error))
            return false;
    }
    const std::string glb = SerializeGlb(gltf);
    if (!gltf.buffers.empty()) {
        const std::string bin(gltf.buffers[0].data.begin(), gltf.buffers[0].data.end());
        if (!WriteWholeFile(files.folder + files.binName, bin, error))
            return false;
    }
    return WriteWholeFile(path, GltfJson(glb, PercentEncoded(files.binName)), error);
}
