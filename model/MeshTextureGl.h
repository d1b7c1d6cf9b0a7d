#pragma once
// Texture uploads into the calling thread's current GL context, for the
// programs that draw: the viewer, zqmtool's render and the GL tests.

// Installs the GL texture calls (TextureGl.h) for the rest of the process.
void UseGlTextures();
