#include "Headlight.h"

#include <GL/gl.h>

void StartHeadlight()
{
    // A directional light from the eye along its axis; eye space is where
    // the position is taken, since the model-view matrix is the identity.
    const GLfloat towardsEye[4] = { 0.0f, 0.0f, 1.0f, 0.0f };
    const GLfloat white[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
    const GLfloat none[4] = { 0.0f, 0.0f, 0.0f, 1.0f };
    glLightfv(GL_LIGHT0, GL_POSITION, towardsEye);
    glLightfv(GL_LIGHT0, GL_AMBIENT, white);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glLightfv(GL_LIGHT0, GL_SPECULAR, none);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);

    // A surface facing the eye is white; one seen edge-on, or whose normal
    // points away, keeps a dim grey, so it still stands out from the black
    // background.
    const GLfloat ambient[4] = { 0.15f, 0.15f, 0.15f, 1.0f };
    const GLfloat diffuse[4] = { 0.85f, 0.85f, 0.85f, 1.0f };
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);

    // Stored normals need not be of unit length.
    glEnable(GL_NORMALIZE);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHTING);

    // A bound texture replaces the lit colour, so a textured mesh shows its
    // texture unchanged, as the viewer's white-modulated texture does. A
    // mesh without a texture binds the default texture, which has no image
    // and so leaves texturing off for that mesh: the lit colour shows.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
}
