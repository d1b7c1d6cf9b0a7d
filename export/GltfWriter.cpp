#include "GltfWriter.h"

#include "GltfSet.h"
#include "ObjWriter.h"
#include "PngEncode.h"
#include "QuotedName.h"
#include "SafeFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <utility>
#include <vector>

namespace {

// A normal whose length is this close to 1 is written as held: half of the
// 0.0005 by which glTF readers may find it off, to leave room for rounding.
constexpr double kUnitSquareLow = (1.0 - 0.00025) * (1.0 - 0.00025);
constexpr double kUnitSquareHigh = (1.0 + 0.00025) * (1.0 + 0.00025);

constexpr size_t kVertexStride = sizeof(RenderVertex);

// Largest index that 16-bit indices may hold: 65535 is the primitive restart
// value, which a triangle list must not use.
constexpr uint32_t kShortIndexLimit = 65534;

// glTF's numbers for what the document names.
constexpr int kFloat = 5126;
constexpr int kUnsignedShort = 5123;
constexpr int kUnsignedInt = 5125;
constexpr int kArrayBuffer = 34962;
constexpr int kElementArrayBuffer = 34963;
constexpr int kTriangles = 4;
constexpr int kLinear = 9729;
constexpr int kRepeat = 10497;

// Where a mesh goes in the buffer, and what is known of it beforehand.
struct MeshPlan {
    const Mesh* mesh = nullptr;
    size_t indexCount = 0;       // of its whole triangles
    bool drawn = false;          // has at least one whole triangle
    bool normals = true;         // every normal can be made unit
    bool shortIndices = true;
    double low[3] = {}, high[3] = {};   // of the written positions
    size_t vertexOffset = 0, indexOffset = 0;
};

// The whole document: every part's place in the one buffer, which is
// written out from the model's arrays as it goes, never held.
struct GltfLayout {
    int meshCount = 0;
    MeshPlan meshes[2];
    std::string pngs[2];         // each slot's image, empty for a slot without one
    bool sharedImage = false;    // slot 1 shows slot 0's image
    bool embedImages = false;    // in the buffer (.glb), or files of their own
    size_t imageOffsets[2] = {};
    size_t bufferSize = 0;       // a multiple of four
};

double SquaredLength(const RenderVertex& vertex)
{
    return double(vertex.nx) * vertex.nx + double(vertex.ny) * vertex.ny + double(vertex.nz) * vertex.nz;
}

float WrittenHeight(float y)
{
    return static_cast<float>(static_cast<double>(y) * static_cast<double>(kHeightUnscale));
}

// A large mesh is looked over in parts on threads of their own, up to this
// many, each of at least kLeastPart items: reading it is bound by what one
// core can fetch from memory, and it is done before any byte is written.
constexpr unsigned kMostParts = 4;
constexpr size_t kLeastPart = size_t(1) << 20;

// Runs work(part) for part 0 to parts - 1, on this thread and parts - 1
// others. Where no thread can be started (a memory ceiling, say), the
// rest run here.
template <typename Work>
void InParts(unsigned parts, const Work& work)
{
    std::vector<std::thread> threads;
    unsigned started = 1;
    for (; started < parts; ++started) {
        try {
            threads.emplace_back(work, started);
        } catch (const std::exception&) {
            break;
        }
    }
    work(0u);
    for (unsigned part = started; part < parts; ++part)
        work(part);
    for (std::thread& thread : threads)
        thread.join();
}

unsigned PartsFor(size_t items)
{
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::clamp<size_t>(items / kLeastPart, 1, std::min(kMostParts, cores)));
}

// The items of part `part` of `parts`: [begin, end).
std::pair<size_t, size_t> PartRange(size_t items, unsigned part, unsigned parts)
{
    return { items * part / parts, items * (part + 1) / parts };
}

// What a pass over some vertices finds: the bounds of their numbers, which
// of them are not finite (exponent all ones) and whether a normal is all
// zeros. Four numbers at once, as the compiler's vector extension gives
// them: a vertex is two such (x, y, z, nx; ny, nz, u, v). Where the machine
// has no vector registers the compiler does it a number at a time.
typedef float Floats4 __attribute__((vector_size(16)));
typedef uint32_t Words4 __attribute__((vector_size(16)));

struct VertexCensus {
    Floats4 low[2] = { { INFINITY, INFINITY, INFINITY, INFINITY }, { INFINITY, INFINITY, INFINITY, INFINITY } };
    Floats4 high[2] = { -low[0], -low[1] };
    Words4 notFinite[2] = {};
    uint32_t zeroNormal = 0;
};

// Later vertices only win on a strictly lower or higher number, as in one
// pass in order.
void Merge(VertexCensus& into, const VertexCensus& later)
{
    for (int half = 0; half < 2; ++half) {
        into.low[half] = later.low[half] < into.low[half] ? later.low[half] : into.low[half];
        into.high[half] = later.high[half] > into.high[half] ? later.high[half] : into.high[half];
        into.notFinite[half] |= later.notFinite[half];
    }
    into.zeroNormal |= later.zeroNormal;
}

// Without a branch, since it reads every vertex once more before the
// writing.
VertexCensus CensusOf(const RenderVertex* vertex, const RenderVertex* end)
{
    const Words4 exponent = { 0x7F800000u, 0x7F800000u, 0x7F800000u, 0x7F800000u };
    VertexCensus census;
    Floats4 lowFirst = census.low[0], lowSecond = census.low[1];
    Floats4 highFirst = census.high[0], highSecond = census.high[1];
    Words4 notFiniteFirst = {}, notFiniteSecond = {};
    uint32_t zeroNormal = 0;
    for (; vertex != end; ++vertex) {
        Floats4 first, second;
        std::memcpy(&first, vertex, sizeof first);
        std::memcpy(&second, reinterpret_cast<const char*>(vertex) + sizeof first, sizeof second);
        lowFirst = first < lowFirst ? first : lowFirst;
        lowSecond = second < lowSecond ? second : lowSecond;
        highFirst = first > highFirst ? first : highFirst;
        highSecond = second > highSecond ? second : highSecond;
        const Words4 firstBits = reinterpret_cast<Words4>(first), secondBits = reinterpret_cast<Words4>(second);
        notFiniteFirst |= reinterpret_cast<Words4>((firstBits & exponent) == exponent);
        notFiniteSecond |= reinterpret_cast<Words4>((secondBits & exponent) == exponent);
        zeroNormal |= ((firstBits[3] | secondBits[0] | secondBits[1]) & 0x7FFFFFFFu) == 0;
    }
    census.low[0] = lowFirst;
    census.low[1] = lowSecond;
    census.high[0] = highFirst;
    census.high[1] = highSecond;
    census.notFinite[0] = notFiniteFirst;
    census.notFinite[1] = notFiniteSecond;
    census.zeroNormal = zeroNormal;
    return census;
}

// Whether the mesh's vertices can all go into a glTF file, whether its
// normals can, and the bounds of the positions as written. A normal can be
// made unit unless its squared length (in double) is zero or not finite:
// unless it is all zeros or has a part that is not finite. The height's
// scaling keeps order, so the bounds are taken before it.
bool ScanVertices(const Mesh& mesh, MeshPlan& plan, std::string& error, int slot)
{
    const size_t count = mesh.vertices.size();
    const unsigned parts = PartsFor(count);
    std::vector<VertexCensus> found(parts);
    InParts(parts, [&](unsigned part) {
        const auto [begin, end] = PartRange(count, part, parts);
        found[part] = CensusOf(mesh.vertices.data() + begin, mesh.vertices.data() + end);
    });
    VertexCensus census = found[0];
    for (unsigned part = 1; part < parts; ++part)
        Merge(census, found[part]);

    const Words4* notFinite = census.notFinite;
    if (notFinite[0][0] | notFinite[0][1] | notFinite[0][2] | notFinite[1][2] | notFinite[1][3]) {
        error = "mesh " + std::to_string(slot) +
                " has positions or texture coordinates that are not finite numbers, which glTF cannot hold";
        return false;
    }
    plan.normals = !(census.zeroNormal | notFinite[0][3] | notFinite[1][0] | notFinite[1][1]);
    for (int axis = 0; axis < 3; ++axis) {
        plan.low[axis] = axis == 1 ? WrittenHeight(census.low[0][axis]) : census.low[0][axis];
        plan.high[axis] = axis == 1 ? WrittenHeight(census.high[0][axis]) : census.high[0][axis];
    }
    return true;
}

// Whether any of count indices is above the 16-bit limit: one whose
// successor reaches 65536. Eight at a time, which the compiler turns into
// vector operations.
bool AnyAboveShortLimit(const uint32_t* index, size_t count)
{
    uint32_t above[8] = {};
    size_t k = 0;
    for (; k + 8 <= count; k += 8) {
#pragma GCC unroll 8
        for (int j = 0; j < 8; ++j)
            above[j] |= (index[k + j] + 1) >> 16;
    }
    for (; k < count; ++k)
        above[0] |= (index[k] + 1) >> 16;
    uint32_t any = 0;
    for (const uint32_t lane : above)
        any |= lane;
    return any != 0;
}

// The mesh's whole triangles are its runs, in list order. Their indices
// name vertices the mesh has, so 16-bit indices can hold them when it has
// no more vertices than those can address; otherwise they are looked at.
void CountIndices(const Mesh& mesh, MeshPlan& plan)
{
    for (const IndexRun& run : mesh.wholeRuns)
        plan.indexCount += static_cast<size_t>(run.count);
    if (mesh.vertices.size() <= size_t(kShortIndexLimit) + 1)
        return;
    for (const IndexRun& run : mesh.wholeRuns) {
        const size_t count = static_cast<size_t>(run.count);
        const unsigned parts = PartsFor(count);
        std::vector<char> above(parts, 0);
        InParts(parts, [&](unsigned part) {
            const auto [begin, end] = PartRange(count, part, parts);
            above[part] = AnyAboveShortLimit(mesh.indices.data() + run.first + begin, end - begin);
        });
        if (std::find(above.begin(), above.end(), 1) != above.end()) {
            plan.shortIndices = false;
            return;
        }
    }
}

size_t PaddedToFour(size_t size) { return (size + 3) & ~size_t(3); }

size_t IndexBytes(const MeshPlan& plan) { return plan.indexCount * (plan.shortIndices ? 2 : 4); }

// Whether two decoded textures hold the same pixels, as when both meshes
// name one texture file.
bool SameImage(const GltfImage& a, const GltfImage& b)
{
    return a.pixels && b.pixels && a.width == b.width && a.height == b.height &&
           a.bytesPerPixel == b.bytesPerPixel &&
           std::memcmp(a.pixels, b.pixels, static_cast<size_t>(a.width) * a.height * a.bytesPerPixel) == 0;
}

// Encodes a decoded texture as PNG, its first row on top. The library's fast
// setting takes half the time or less of its default choice among all row
// filters, and on decoded DDS textures (block compressed or smooth) the files
// come out within a few percent of the default's size, some of them smaller.
bool EncodeTexture(const GltfImage& image, std::string& png, std::string& error)
{
    return zqm::EncodePng({ image.width, image.height, image.bytesPerPixel, image.pixels },
                          zqm::PngCompression::Fast, png, error);
}

// Checks the model, encodes its images and lays out the buffer: each drawn
// mesh's vertices and then its indices, and with embedImages the slot's
// image after them, each part from a multiple of four bytes.
bool PlanGltf(const Model& model, const GltfImage (&images)[2], bool embedImages, GltfLayout& layout,
              std::string& error)
{
    layout.meshCount = std::clamp(model.meshCount, 0, 2);
    layout.embedImages = embedImages;
    layout.sharedImage = layout.meshCount == 2 && SameImage(images[0], images[1]);
    size_t size = 0;
    for (int slot = 0; slot < layout.meshCount; ++slot) {
        MeshPlan& plan = layout.meshes[slot];
        plan.mesh = &model.meshes[slot];
        CountIndices(*plan.mesh, plan);
        plan.drawn = plan.indexCount >= 3 && !plan.mesh->vertices.empty();
        if (plan.drawn) {
            if (!ScanVertices(*plan.mesh, plan, error, slot))
                return false;
            plan.vertexOffset = size;
            plan.indexOffset = size + plan.mesh->vertices.size() * kVertexStride;
            size = PaddedToFour(plan.indexOffset + IndexBytes(plan));
        }
        if (slot == 1 && layout.sharedImage)
            continue;   // both meshes show one image, encoded and kept once
        if (images[slot].pixels && !EncodeTexture(images[slot], layout.pngs[slot], error)) {
            error = "cannot encode the texture of mesh " + std::to_string(slot) + ": " + error;
            return false;
        }
        if (embedImages && !layout.pngs[slot].empty()) {
            layout.imageOffsets[slot] = size;
            size = PaddedToFour(size + layout.pngs[slot].size());
        }
    }
    layout.bufferSize = size;
    return true;
}

using Json = nlohmann::json;

Json View(size_t offset, size_t length, size_t stride, int target)
{
    Json view = { { "buffer", 0 }, { "byteLength", length } };
    if (offset)
        view["byteOffset"] = offset;
    if (stride)
        view["byteStride"] = stride;
    if (target)
        view["target"] = target;
    return view;
}

Json Accessor(size_t view, size_t offset, int componentType, const char* type, size_t count)
{
    Json accessor = { { "bufferView", view }, { "componentType", componentType }, { "count", count },
                      { "type", type } };
    if (offset)
        accessor["byteOffset"] = offset;
    return accessor;
}

// The document's JSON, compact (indent -1) or indented; binUri and
// imageUris name the files of a .gltf, and are null for a .glb.
std::string DocumentJson(const GltfLayout& layout, const std::string* binUri, const std::string* imageUris, int indent)
{
    Json accessors = Json::array(), views = Json::array(), meshes = Json::array(), nodes = Json::array();
    Json materials = Json::array(), images = Json::array(), textures = Json::array(), sceneNodes = Json::array();
    for (int slot = 0; slot < layout.meshCount; ++slot) {
        const MeshPlan& plan = layout.meshes[slot];
        const std::string name = "ZQMObject" + std::to_string(slot);
        Json node = { { "name", name } };
        if (plan.drawn) {
            const size_t vertexCount = plan.mesh->vertices.size();
            const size_t vertexView = views.size();
            views.push_back(View(plan.vertexOffset, vertexCount * kVertexStride, kVertexStride, kArrayBuffer));
            views.push_back(View(plan.indexOffset, IndexBytes(plan), 0, kElementArrayBuffer));
            Json attributes;
            Json position = Accessor(vertexView, offsetof(RenderVertex, x), kFloat, "VEC3", vertexCount);
            position["min"] = { plan.low[0], plan.low[1], plan.low[2] };
            position["max"] = { plan.high[0], plan.high[1], plan.high[2] };
            attributes["POSITION"] = accessors.size();
            accessors.push_back(position);
            if (plan.normals) {
                attributes["NORMAL"] = accessors.size();
                accessors.push_back(Accessor(vertexView, offsetof(RenderVertex, nx), kFloat, "VEC3", vertexCount));
            }
            attributes["TEXCOORD_0"] = accessors.size();
            accessors.push_back(Accessor(vertexView, offsetof(RenderVertex, u), kFloat, "VEC2", vertexCount));
            const size_t indices = accessors.size();
            accessors.push_back(Accessor(vertexView + 1, 0, plan.shortIndices ? kUnsignedShort : kUnsignedInt,
                                         "SCALAR", plan.indexCount));
            const Json primitive = { { "attributes", attributes }, { "indices", indices }, { "material", slot },
                                     { "mode", kTriangles } };
            node["mesh"] = meshes.size();
            meshes.push_back({ { "name", name }, { "primitives", Json::array({ primitive }) } });
        }
        nodes.push_back(node);
        sceneNodes.push_back(slot);

        long image = -1;
        const std::string& png = layout.pngs[slot];
        if (slot == 1 && layout.sharedImage) {
            image = static_cast<long>(images.size()) - 1;
        } else if (!png.empty()) {
            if (imageUris) {
                images.push_back({ { "uri", imageUris[slot] } });
            } else {
                images.push_back({ { "bufferView", views.size() }, { "mimeType", "image/png" } });
                views.push_back(View(layout.imageOffsets[slot], png.size(), 0, 0));
            }
            image = static_cast<long>(images.size()) - 1;
        }
        // The viewer draws the texture as it is, unlit by any shine: a rough
        // dielectric surface shows the base colour closest to that (rough is
        // glTF's default).
        Json pbr = { { "metallicFactor", 0.0 } };
        if (image >= 0) {
            pbr["baseColorTexture"] = { { "index", textures.size() } };
            textures.push_back({ { "sampler", 0 }, { "source", image } });
        }
        materials.push_back({ { "name", "material" + std::to_string(slot) }, { "pbrMetallicRoughness", pbr } });
    }

    Json document = { { "asset", { { "generator", "ZQM Viewer" }, { "version", "2.0" } } } };
    const std::pair<const char*, Json*> lists[] = { { "accessors", &accessors }, { "bufferViews", &views },
                                                    { "images", &images },       { "materials", &materials },
                                                    { "meshes", &meshes },       { "nodes", &nodes },
                                                    { "textures", &textures } };
    for (const auto& [name, list] : lists)
        if (!list->empty())
            document[name] = std::move(*list);
    if (layout.bufferSize) {
        Json buffer = { { "byteLength", layout.bufferSize } };
        if (binUri)
            buffer["uri"] = *binUri;
        document["buffers"] = Json::array({ buffer });
    }
    // The viewer's texture filters; wrapping is GL's default, repeat.
    if (document.contains("textures"))
        document["samplers"] = Json::array(
            { { { "magFilter", kLinear }, { "minFilter", kLinear }, { "wrapS", kRepeat }, { "wrapT", kRepeat } } });
    // A scene without nodes would be an empty object, which glTF does not
    // allow; a model without meshes has no scene at all.
    if (!sceneNodes.empty()) {
        document["scene"] = 0;
        document["scenes"] = Json::array({ { { "nodes", sceneNodes } } });
    }
    return document.dump(indent) + (indent < 0 ? "" : "\n");
}

void PutZeros(SaveStream& stream, size_t count)
{
    static const char zeros[4] = {};
    WriteBytes(stream, zeros, count);
}

// The held vertices from `from` on, count of them, interleaved as they are,
// with y brought back and normals made unit where they are not (or zero,
// for a mesh written without them), into out: each vertex is copied whole
// and what changes is put over the copy.
void FormatVertices(const RenderVertex* from, size_t count, char* out, bool normals)
{
    static const float kNoNormal[3] = {};
    for (const RenderVertex* held = from; held != from + count; ++held, out += kVertexStride) {
        std::memcpy(out, held, kVertexStride);
        const float y = WrittenHeight(held->y);
        std::memcpy(out + offsetof(RenderVertex, y), &y, sizeof y);
        if (!normals) {
            std::memcpy(out + offsetof(RenderVertex, nx), kNoNormal, sizeof kNoNormal);
            continue;
        }
        const double square = SquaredLength(*held);
        if (square < kUnitSquareLow || square > kUnitSquareHigh) {
            const double length = std::sqrt(square);
            const float unit[3] = { static_cast<float>(held->nx / length), static_cast<float>(held->ny / length),
                                    static_cast<float>(held->nz / length) };
            std::memcpy(out + offsetof(RenderVertex, nx), unit, sizeof unit);
        }
    }
}

// A large mesh's vertices are formatted in pieces of this many, each on a
// thread of its own while this one hands the one before to the system, so
// that the formatting takes place during the writing.
constexpr size_t kVerticesPerPiece = size_t(1) << 16;   // 2 MiB

// The vertices in pieces, two at a time; false when the memory or the
// thread for that cannot be had (nothing is written then).
bool WriteVerticesAlongside(SaveStream& stream, const Mesh& mesh, bool normals)
{
    const size_t count = mesh.vertices.size();
    const size_t pieceBytes = kVerticesPerPiece * kVertexStride;
    std::unique_ptr<char[]> buffers(new (std::nothrow) char[2 * pieceBytes]);
    if (!buffers)
        return false;
    const auto format = [&](size_t piece) {
        const size_t first = piece * kVerticesPerPiece;
        FormatVertices(mesh.vertices.data() + first, std::min(kVerticesPerPiece, count - first),
                       buffers.get() + piece % 2 * pieceBytes, normals);
    };
    const size_t pieces = (count + kVerticesPerPiece - 1) / kVerticesPerPiece;
    format(0);
    for (size_t piece = 0; piece < pieces; ++piece) {
        std::thread next;
        if (piece + 1 < pieces) {
            try {
                next = std::thread(format, piece + 1);
            } catch (const std::exception&) {
                // formatted here after the writing instead
            }
        }
        const size_t first = piece * kVerticesPerPiece;
        WriteBytes(stream, buffers.get() + piece % 2 * pieceBytes,
                   std::min(kVerticesPerPiece, count - first) * kVertexStride);
        if (next.joinable())
            next.join();
        else if (piece + 1 < pieces)
            format(piece + 1);
        if (stream.error)
            break;
    }
    return true;
}

// The vertices, formatted straight into the stream's buffer, or for a
// large mesh alongside the writing.
void WriteVertices(SaveStream& stream, const Mesh& mesh, bool normals)
{
    if (PartsFor(mesh.vertices.size()) > 1 && WriteVerticesAlongside(stream, mesh, normals))
        return;
    const RenderVertex* from = mesh.vertices.data();
    size_t left = mesh.vertices.size();
    while (left > 0 && !stream.error) {
        size_t room = (stream.capacity - stream.used) / kVertexStride;
        if (room == 0) {
            PieceRoom(stream, stream.capacity);
            room = std::max<size_t>(stream.capacity / kVertexStride, 1);
        }
        const size_t take = std::min(left, room);
        char* const start = PieceRoom(stream, take * kVertexStride);
        FormatVertices(from, take, start, normals);
        CommitPiece(stream, start + take * kVertexStride);
        from += take;
        left -= take;
    }
}

// The whole triangles' indices, run after run: as held when they are
// 32-bit, narrowed into the stream's buffer when they are 16-bit.
void WriteIndices(SaveStream& stream, const Mesh& mesh, bool shortIndices)
{
    for (const IndexRun& run : mesh.wholeRuns) {
        const uint32_t* from = mesh.indices.data() + run.first;
        size_t left = static_cast<size_t>(run.count);
        if (!shortIndices) {
            WriteBytes(stream, from, left * 4);
            continue;
        }
        while (left > 0 && !stream.error) {
            size_t room = (stream.capacity - stream.used) / 2;
            if (room == 0) {
                PieceRoom(stream, stream.capacity);
                room = stream.capacity / 2;
            }
            const size_t take = std::min(left, room);
            char* at = PieceRoom(stream, take * 2);
            // Eight at a time, which the compiler turns into vector operations.
            size_t k = 0;
            for (; k + 8 <= take; k += 8) {
                uint16_t narrow[8];
                for (int j = 0; j < 8; ++j)
                    narrow[j] = static_cast<uint16_t>(from[k + j]);
                std::memcpy(at + 2 * k, narrow, sizeof narrow);
            }
            for (; k < take; ++k) {
                const uint16_t index = static_cast<uint16_t>(from[k]);
                std::memcpy(at + 2 * k, &index, 2);
            }
            CommitPiece(stream, at + take * 2);
            from += take;
            left -= take;
        }
    }
}

// The buffer as laid out, zero bytes between the parts.
void WriteBuffer(SaveStream& stream, const GltfLayout& layout)
{
    size_t at = 0;
    for (int slot = 0; slot < layout.meshCount; ++slot) {
        const MeshPlan& plan = layout.meshes[slot];
        if (plan.drawn) {
            WriteVertices(stream, *plan.mesh, plan.normals);
            WriteIndices(stream, *plan.mesh, plan.shortIndices);
            at = plan.indexOffset + IndexBytes(plan);
            PutZeros(stream, PaddedToFour(at) - at);
            at = PaddedToFour(at);
        }
        const std::string& png = layout.pngs[slot];
        if (layout.embedImages && !png.empty()) {
            WriteBytes(stream, png.data(), png.size());
            at += png.size();
            PutZeros(stream, PaddedToFour(at) - at);
            at = PaddedToFour(at);
        }
    }
}

void PutWord(SaveStream& stream, uint32_t word)
{
    WriteBytes(stream, &word, sizeof word);   // little-endian, as the container asks
}

// The binary container: a 12-byte header, the JSON chunk padded with
// spaces and the buffer's chunk, each a multiple of four bytes.
void WriteGlb(SaveStream& stream, const std::string& json, const GltfLayout& layout)
{
    const uint32_t jsonLength = static_cast<uint32_t>(PaddedToFour(json.size()));
    const uint32_t binLength = static_cast<uint32_t>(layout.bufferSize);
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
        WriteBuffer(stream, layout);
    }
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

namespace {

bool WriteGltf(const std::string& path, const Model& model, const GltfImage (&images)[2], GltfContainer container,
               std::string& error, SaveFlush flush)
{
    GltfLayout layout;
    if (!PlanGltf(model, images, container == GltfContainer::Binary, layout, error))
        return false;
    if (container == GltfContainer::Binary) {
        const std::string json = DocumentJson(layout, nullptr, nullptr, -1);
        // The container's lengths are 32-bit numbers.
        if (json.size() + layout.bufferSize + 28 + 6 > UINT32_MAX) {
            error = "cannot write " + QuotedName(path) +
                    ": the model is too large for a .glb file (4 GiB); a .gltf can hold it";
            return false;
        }
        const SaveOutcome outcome =
            SaveFileSafely(path.c_str(), [&](SaveStream& stream) { WriteGlb(stream, json, layout); }, flush);
        if (outcome.saved())
            return true;
        error = "cannot write " + QuotedName(path) + ": " +
                std::strerror(outcome.error ? outcome.error : EIO);
        return false;
    }

    GltfSetParts parts;
    if (layout.bufferSize)
        parts.bin = [&](SaveStream& stream) { WriteBuffer(stream, layout); };
    for (int slot = 0; slot < 2; ++slot) {
        const std::string& png = layout.pngs[slot];
        if (!png.empty())
            parts.images[slot] = [&png](SaveStream& stream) { WriteBytes(stream, png.data(), png.size()); };
    }
    parts.json = [&](const GltfSideFiles& files) {
        const std::string binUri = PercentEncoded(files.binName);
        const std::string imageUris[2] = { PercentEncoded(files.imageNames[0]), PercentEncoded(files.imageNames[1]) };
        return DocumentJson(layout, &binUri, imageUris, 2);
    };
    return SaveGltfSet(path, parts, flush, error);
}

} // namespace

bool ExportGltf(const std::string& path, const Model& model, const GltfImage (&images)[2],
                GltfContainer container, std::string& error, SaveFlush flush)
{
    // Beyond the model, the PNGs of its images take the most memory: a
    // ceiling that they do not fit under fails the export, naming the file.
    try {
        return WriteGltf(path, model, images, container, error, flush);
    } catch (const std::bad_alloc&) {
        error = "cannot write " + QuotedName(path) + ": " + std::strerror(ENOMEM);
        return false;
    }
}
