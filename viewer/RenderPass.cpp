#include "RenderPass.h"

#include "DrawModel.h"

#include <GL/gl.h>
#include <GL/glu.h>

int g_nYaw = 0;
int g_nPitch = 0;
float g_fZoom = 4.0f;

void SetupFixedGLState()
{
    glDepthFunc(GL_LEQUAL);
    glShadeModel(GL_SMOOTH);
    glPolygonMode(GL_FRONT, GL_FILL);
    glPolygonMode(GL_BACK, GL_FILL);
    glDisable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glEnable(GL_DEPTH_TEST);
}

void ResizeViewport(int width, int height)
{
    glViewport(0, 0, width, height);
    if (width == 0 && height == 0)
        return;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(60.0, 1.0, 0.1, 1000.0);
    glMatrixMode(GL_MODELVIEW);
}

void RenderFrame(const Model* model, MouseState& mouse)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (model) {
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();

        // Pointer up moves the model away, 50 pixels per unit. The step is
        // formed in double from the single-precision constant and stored
        // back as float.
        if (mouse.rightDown) {
            const int travel = mouse.rightPrev.y - mouse.rightCur.y;
            g_fZoom = static_cast<float>(static_cast<double>(g_fZoom) +
                                         static_cast<double>(travel) * static_cast<double>(0.02f));
        }
        // The clamp runs on every pass, so travel beyond a limit is lost.
        if (g_fZoom > 20.0f)
            g_fZoom = 20.0f;
        else if (g_fZoom < 0.0f)
            g_fZoom = 0.0f;

        const float height = model->boundsMax[1] - model->boundsMin[1];
        glTranslatef(0.0f, -height * 0.5f, -g_fZoom);

        // One degree per pixel, against the drag: the eye travels with the
        // pointer around the model.
        if (mouse.leftDown) {
            g_nYaw += mouse.leftPrev.x - mouse.leftCur.x;
            g_nPitch += mouse.leftPrev.y - mouse.leftCur.y;
        }
        glRotatef(static_cast<float>(g_nYaw), 0.0f, 1.0f, 0.0f);
        glRotatef(static_cast<float>(g_nPitch), 1.0f, 0.0f, 0.0f);

        DrawModel(*model);

        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();

        mouse.leftPrev = mouse.leftCur;
        mouse.rightPrev = mouse.rightCur;
    }
    glFinish();
}
