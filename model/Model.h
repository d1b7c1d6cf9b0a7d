#pragma once
// The one in-memory form of a loaded ZQM model: two fixed mesh slots whose
// arrays are exactly what GL's client-side vertex arrays take, so drawing
// hands them over without conversion or copy.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One interleaved vertex, 32 bytes: position at byte 0, normal at byte 12,
// texture coordinates at byte 24. The position's y is already scaled by 1.5.
struct RenderVertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
static_assert(sizeof(RenderVertex) == 32, "RenderVertex must be 32 bytes");
static_assert(offsetof(RenderVertex, x) == 0, "position at byte 0");
static_assert(offsetof(RenderVertex, nx) == 12, "normal at byte 12");
static_assert(offsetof(RenderVertex, u) == 24, "texture coordinates at byte 24");

// A decoded texture image: width x height pixels of four bytes (red, green,
// blue, alpha), rows tightly packed, row 0 the file's first row, which is the
// row that texture coordinate v = 0 names.
struct TextureImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;
};

// A stretch of whole triangles in a mesh's index list: the `count` indices
// from `first` on, three per triangle, each below the mesh's vertexCount.
struct IndexRun {
    int32_t first;
    int32_t count;
};

struct Mesh {
    // Three per triangle, exactly as read; each is meant to be below
    // vertexCount, but a file may break that (see brokenTriangles).
    std::vector<uint32_t> indices;
    int32_t indexCount = 0;              // == indices.size()
    std::vector<RenderVertex> vertices;
    char texturePath[256] = {};          // set only when the texture loaded
    int32_t vertexCount = 0;             // == vertices.size()
    unsigned int texture = 0;            // GL texture name; 0 = none
    std::string textureName;             // the name the file gives, without ".dds"

    // Left by the texture loader: why the texture did not load ("no such
    // file", "DDS format not supported (ATI2)"; empty when it loaded), and
    // the decoded image when the model was loaded to decode textures only.
    std::string textureError;
    TextureImage textureImage;

    // Found once by FindBrokenTriangles: how many of the indexCount / 3
    // triangles name a vertex this mesh does not have, and the runs of whole
    // triangles between them, in list order. Drawing hands GL the runs and
    // nothing else, so no index at or past vertexCount reaches it, while
    // `indices` stays as read for export. An intact mesh has one run.
    int32_t brokenTriangles = 0;
    std::vector<IndexRun> wholeRuns;
};

struct Model {
    Mesh meshes[2];
    int32_t meshCount = 0;               // slots 0 .. meshCount - 1 are filled
    float boundsMin[3] = {};             // valid after ComputeBounds
    float boundsMax[3] = {};
};

// Releasing a model frees its arrays and gives its textures back to GL; it
// must happen while the context that made them is current.
void ReleaseModel(Model* model);
struct ModelReleaser {
    void operator()(Model* model) const { ReleaseModel(model); }
};
using ModelPtr = std::unique_ptr<Model, ModelReleaser>;

ModelPtr CreateModel();

// Per-axis bounds of all positions of the filled slots. Starts from the
// sentinels +1e7 / -1e7 and uses strict comparisons, so an empty model keeps
// min above max and a NaN never becomes a bound.
void ComputeBounds(Model& model);

// Negates every position's x in place; normals and bounds stay as they are.
void MirrorX(Model& model);

// What FindBrokenTriangles finds before it keeps anything: the broken
// triangles and the runs that the whole ones form between them.
struct TriangleCensus {
    int32_t brokenTriangles = 0;
    int32_t wholeRuns = 0;
};
TriangleCensus CountBrokenTriangles(const Mesh& mesh);

// Sets brokenTriangles and wholeRuns from the census of the mesh as it is;
// wholeRuns gets exactly census.wholeRuns entries and no spare room.
void KeepWholeRuns(Mesh& mesh, const TriangleCensus& census);

// Both in one: call after filling a mesh's indices and vertices.
void FindBrokenTriangles(Mesh& mesh);
