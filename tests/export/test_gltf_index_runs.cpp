// The glTF writer's gathering of whole triangles through ExportGltf alone:
// meshes whose broken triangles split the whole ones into runs, and whose
// only run does not start at the list's start, give exactly the whole
// triangles in list order, read back from the file.

#include "GltfWriter.h"
#include "TestModels.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <tiny_gltf.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using zqmtest::AddMesh;
using zqmtest::Vertex;

// The first primitive's indices, read from the written file.
std::vector<uint32_t> IndicesInFile(const std::string& path)
{
    tinygltf::TinyGLTF loader;
    tinygltf::Model gltf;
    std::string problems, warnings;
    EXPECT_TRUE(loader.LoadBinaryFromFile(&gltf, &problems, &warnings, path)) << problems;
    if (gltf.meshes.empty())
        return {};
    const tinygltf::Accessor& accessor = gltf.accessors.at(static_cast<size_t>(gltf.meshes[0].primitives.at(0).indices));
    const tinygltf::BufferView& view = gltf.bufferViews.at(static_cast<size_t>(accessor.bufferView));
    const unsigned char* data = gltf.buffers.at(static_cast<size_t>(view.buffer)).data.data() + view.byteOffset +
                                accessor.byteOffset;
    std::vector<uint32_t> indices;
    for (size_t k = 0; k < accessor.count; ++k) {
        if (accessor.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT) {
            uint16_t index;
            std::memcpy(&index, data + 2 * k, 2);
            indices.push_back(index);
        } else {
            uint32_t index;
            std::memcpy(&index, data + 4 * k, 4);
            indices.push_back(index);
        }
    }
    return indices;
}

struct RunCase {
    const char* name;
    std::vector<uint32_t> indices;    // 99 names a vertex the mesh lacks
    std::vector<uint32_t> expected;   // the whole triangles in list order
};

TEST(GltfIndexRuns, OnlyTheWholeTrianglesGoOutInListOrder)
{
    const std::vector<RunCase> cases = {
        { "whole, broken, whole", { 0, 1, 2, 0, 99, 2, 3, 4, 5 }, { 0, 1, 2, 3, 4, 5 } },
        { "broken, whole", { 99, 1, 2, 3, 4, 5 }, { 3, 4, 5 } },
        { "broken, whole, whole", { 0, 1, 99, 3, 4, 5, 5, 4, 0 }, { 3, 4, 5, 5, 4, 0 } },
        { "whole, broken, broken, whole, broken, whole",
          { 0, 1, 2, 99, 1, 2, 0, 99, 2, 2, 3, 4, 1, 1, 99, 5, 0, 1 },
          { 0, 1, 2, 2, 3, 4, 5, 0, 1 } },
        { "whole, broken, whole with a left-over index", { 5, 4, 3, 99, 99, 99, 1, 2, 0, 4 }, { 5, 4, 3, 1, 2, 0 } },
    };
    zqmtest::ScratchDir dir;
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        ModelPtr model = CreateModel();
        AddMesh(*model,
                { Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0), Vertex(2, 0, 0), Vertex(3, 0, 0),
                  Vertex(2, 1, 0) },
                c.indices);
        ASSERT_GT(model->meshes[0].brokenTriangles, 0);
        const std::string path = dir.file("runs.glb");
        const GltfImage images[2] = {};
        std::string error;
        ASSERT_TRUE(ExportGltf(path, *model, images, GltfContainer::Binary, error)) << error;
        EXPECT_EQ(IndicesInFile(path), c.expected);
    }
}

} // namespace
