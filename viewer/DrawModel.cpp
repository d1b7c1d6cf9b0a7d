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
        // Only whole triangles reach GL: a run at a time, straight from the
        // index list as read.
        for (const IndexRun& run : mesh.wholeRuns)
            glDrawElements(GL_TRIANGLES, run.count, GL_UNSIGNED_INT, mesh.indices.data() + run.first);
    }

    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}
