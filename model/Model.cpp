#include "Model.h"

#include <GL/gl.h>

ModelPtr CreateModel()
{
    return ModelPtr(new Model);
}

void ReleaseModel(Model* model)
{
    if (!model)
        return;
    for (int i = 0; i < model->meshCount && i < 2; ++i) {
        const GLuint texture = model->meshes[i].texture;
        if (texture != 0)
            glDeleteTextures(1, &texture);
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

void FindBrokenTriangles(Mesh& mesh)
{
    const uint32_t vertexCount = static_cast<uint32_t>(mesh.vertexCount);
    const int32_t triangles = mesh.indexCount / 3;
    const uint32_t* index = mesh.indices.data();
    int32_t broken = 0;
    for (int32_t t = 0; t < triangles; ++t) {
        if (index[3 * t] >= vertexCount || index[3 * t + 1] >= vertexCount ||
            index[3 * t + 2] >= vertexCount)
            ++broken;
    }
    mesh.brokenTriangles = broken;
    mesh.wholeTriangles.clear();
    if (broken == 0)
        return;
    mesh.wholeTriangles.reserve(static_cast<size_t>(triangles - broken) * 3);
    for (int32_t t = 0; t < triangles; ++t) {
        const uint32_t* corner = index + 3 * t;
        if (corner[0] < vertexCount && corner[1] < vertexCount && corner[2] < vertexCount)
            mesh.wholeTriangles.insert(mesh.wholeTriangles.end(), corner, corner + 3);
    }
}
