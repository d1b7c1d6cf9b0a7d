#pragma once
// One frame of the viewer, free of any window: the fixed GL state, the
// projection that follows the surface's size, and the render pass that
// applies the mouse travel to the orbit camera and draws the model. The view
// window and the off-screen renderer both drive it with a current context.

#include "Model.h"

#include <cstdint>

// Orbit camera, one set for the whole process; it carries over from one
// model to the next. Angles are whole degrees and never wrapped; the zoom is
// the distance in model units, kept within 0 to 20 by the render pass.
extern int g_nYaw;
extern int g_nPitch;
extern float g_fZoom;

// A pointer position in client pixels, x to the right and y downward.
struct MousePoint {
    int32_t x = 0;
    int32_t y = 0;
};

// What the mouse has done since the last frame. A press sets its button's
// previous point; movements with the button held set its current point; the
// render pass turns the difference into camera travel and then forgets it.
struct MouseState {
    MousePoint leftPrev;
    MousePoint leftCur;
    MousePoint rightPrev;
    MousePoint rightCur;
    bool leftDown = false;
    bool rightDown = false;
};

// The GL state that stays fixed for the whole run: depth test with LEQUAL,
// smooth shading, filled polygons on both sides, no culling, 2D texturing,
// clear colour black with alpha 0.
void SetupFixedGLState();

// Viewport (0, 0, width, height), in framebuffer pixels. Unless both are 0
// the projection is reset to a 60 degree perspective with an aspect fixed at
// 1.0, so a view that is not square shows the model stretched to fill it.
void ResizeViewport(int width, int height);

// Clears the frame and, when there is a model, applies the mouse travel to
// the camera, draws the model and consumes the travel; ends with glFinish.
// Without a model neither the camera nor the mouse state changes. The caller
// presents the frame. Allocates nothing.
void RenderFrame(const Model* model, MouseState& mouse);
