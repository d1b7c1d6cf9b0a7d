#pragma once
// Small models built in memory for the tests.

#include "Model.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace zqmtest {

// Fills the model's next slot with the given vertices and triangle list, as
// the reader would, and marks any triangle that names a missing vertex.
inline Mesh& AddMesh(Model& model, std::vector<RenderVertex> vertices,
                     std::vector<uint32_t> indices = {}, unsigned int texture = 0)
{
    Mesh& mesh = model.meshes[model.meshCount++];
    mesh.vertexCount = static_cast<int32_t>(vertices.size());
    mesh.vertices = std::move(vertices);
    mesh.indexCount = static_cast<int32_t>(indices.size());
    mesh.indices = std::move(indices);
    mesh.texture = texture;
    FindBrokenTriangles(mesh);
    return mesh;
}

inline RenderVertex Vertex(float x, float y, float z, float u = 0.0f, float v = 0.0f)
{
    return RenderVertex{ x, y, z, 0.0f, 0.0f, 1.0f, u, v };
}

// An axis-aligned rectangle in the plane z, as two triangles, with texture
// coordinates running from (0, 0) at its lower left to (1, 1) at its upper
// right.
inline Mesh& AddRectangle(Model& model, float left, float bottom, float right, float top,
                          float z, unsigned int texture = 0)
{
    return AddMesh(model,
                   { Vertex(left, bottom, z, 0, 0), Vertex(right, bottom, z, 1, 0),
                     Vertex(right, top, z, 1, 1), Vertex(left, top, z, 0, 1) },
                   { 0, 1, 2, 0, 2, 3 }, texture);
}

} // namespace zqmtest
