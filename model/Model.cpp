/*
 * Makes and frees models, and works on their filled mesh slots: bounds, mirroring, and the runs of
 * triangles whose corners all exist. Runs are counted first and stored second, so that their array
 * can be reserved at its final size. Counting and storing share one walker and so agree, provided
 * the mesh does not change between them.
 */
#include "Model.h"

#include "TextureGl.h"

#include <algorithm>

ModelPtr CreateModel()
{
    return ModelPtr(new Model);
}

void ReleaseModel(Model* model)
{
    if (!model)
        return;
    // With no GL calls installed the loop ends at once, and only the memory is freed. Textures go
    // first, since their names are lost with the model.
    const TextureGl* gl = InstalledTextureGl();
    for (int i = 0; gl && i < model->meshCount && i < 2; ++i) {
        const unsigned int texture = model->meshes[i].texture;
        if (texture != 0)
            gl->release(texture);
    }
    delete model;
}

void ComputeBounds(Model& model)
{
    for (int axis = 0; axis < 3; ++axis) {
        model.boundsMin[axis] = 10000000.0f;
        model.boundsMax[axis] = -10000000.0f;
    }
    for (int i = 0; i < model.meshCount; ++i) {
        const Mesh& mesh = model.meshes[i];
        for (int32_t k = 0; k < mesh.vertexCount; ++k) {
            const RenderVertex& vertex = mesh.vertices[k];
            const float position[3] = { vertex.x, vertex.y, vertex.z };
            for (int axis = 0; axis < 3; ++axis) {
                if (position[axis] > model.boundsMax[axis])
                    model.boundsMax[axis] = position[axis];
                if (position[axis] < model.boundsMin[axis])
                    model.boundsMin[axis] = position[axis];
            }
        }
    }
}

void MirrorX(Model& model)
{
    for (int i = 0; i < model.meshCount; ++i) {
        Mesh& mesh = model.meshes[i];
        for (int32_t k = 0; k < mesh.vertexCount; ++k)
            mesh.vertices[k].x *= -1.0f;
    }
}

namespace {

int32_t TriangleCount(const Mesh& mesh)
{
    // The smaller of the two counts keeps the walk inside the array, and the division drops a
    // partial triangle: 8 indices give 2.
    const size_t listed = mesh.indexCount > 0 ? static_cast<size_t>(mesh.indexCount) : 0;
    return static_cast<int32_t>(std::min(listed, mesh.indices.size()) / 3);
}

// Calls visit(firstTriangle, triangleCount) for each run of whole triangles,
// in list order.
template <typename Visit>
void ForEachWholeRun(const Mesh& mesh, Visit visit)
{
    const uint32_t vertexCount = mesh.vertexCount > 0 ? static_cast<uint32_t>(mesh.vertexCount) : 0;
    const int32_t triangles = TriangleCount(mesh);
    const uint32_t* index = mesh.indices.data();
    // -1 means that no run is open. If only triangle 2 of 4 is broken, the visits are (0, 2) and
    // then (3, 1).
    int32_t runStart = -1;
    for (int32_t t = 0; t < triangles; ++t) {
        const uint32_t* corner = index + 3 * static_cast<size_t>(t);
        const bool whole = corner[0] < vertexCount && corner[1] < vertexCount && corner[2] < vertexCount;
        if (whole && runStart < 0) {
            runStart = t;
        } else if (!whole && runStart >= 0) {
            visit(runStart, t - runStart);
            runStart = -1;
        }
    }
    // A run that reaches the end of the list meets no broken triangle to close it.
    if (runStart >= 0)
        visit(runStart, triangles - runStart);
}

} // namespace

TriangleCensus CountBrokenTriangles(const Mesh& mesh)
{
    TriangleCensus census;
    int32_t whole = 0;
    ForEachWholeRun(mesh, [&](int32_t, int32_t count) {
        ++census.wholeRuns;
        whole += count;
    });
    census.brokenTriangles = TriangleCount(mesh) - whole;
    return census;
}

void KeepWholeRuns(Mesh& mesh, const TriangleCensus& census)
{
    mesh.brokenTriangles = census.brokenTriangles;
    mesh.wholeRuns.clear();
    // Clearing keeps the old capacity and reserve never lowers it, so the spare room is given up
    // first.
    mesh.wholeRuns.shrink_to_fit();
    mesh.wholeRuns.reserve(static_cast<size_t>(census.wholeRuns));
    // With nothing broken the one run is the whole list, and no search is needed.
    const int32_t triangles = TriangleCount(mesh);
    if (census.brokenTriangles == 0) {
        if (triangles > 0)
            mesh.wholeRuns.push_back({ 0, 3 * triangles });
        return;
    }
    ForEachWholeRun(mesh, [&](int32_t first, int32_t count) {
        // From triangles to indices: the run (3, 1) is stored as first 9, count 3.
        mesh.wholeRuns.push_back({ 3 * first, 3 * count });
    });
}

void FindBrokenTriangles(Mesh& mesh)
{
    KeepWholeRuns(mesh, CountBrokenTriangles(mesh));
}
