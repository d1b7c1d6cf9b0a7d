#include "DrawModel.h"

#include <GL/gl.h>

void DrawModel(const Model& model)
{
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);

    constexpr GLsizei stride = sizeof(RenderVertex);
    for (int slot = 0; slot < model.meshCount; ++slot) {
        const Mesh& mesh = model.meshes[slot];
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, mesh.texture);
        // A mesh without vertices has no whole triangle to draw.
        if (mesh.vertices.empty())
            continue;
        const RenderVertex* vertices = mesh.vertices.data();
        glTexCoordPointer(2, GL_FLOAT, stride, &vertices->u);
        glNormalPointer(GL_FLOAT, stride, &vertices->nx);
        glVertexPointer(3, GL_FLOAT, stride, &vertices->x);
        glDrawElements(GL_TRIANGLES, DrawIndexCount(mesh), GL_UNSIGNED_INT, DrawIndices(mesh));
    }

    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}
