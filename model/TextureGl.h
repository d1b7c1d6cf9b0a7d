#pragma once
// The GL side of textures, kept out of the model library so that programs
// that never draw (zqmtool's info and export) link no GL at all. A program
// that draws installs it once its context is current (UseGlTextures in
// MeshTextureGl.h); the texture loader's Upload and the model's release go
// through it.

struct DecodedPixels;

struct TextureGl {
    // Makes a texture of the current context from the pixels; returns its name.
    unsigned int (*upload)(const DecodedPixels& pixels);
    // Gives a texture that upload made back to the current context.
    void (*release)(unsigned int texture);
};

// Installs gl for every later upload and release in this process, or
// removes it with nullptr. Without it, Upload decodes a texture and keeps
// only the outcome, as Check does: there is no context to put it in.
void SetTextureGl(const TextureGl* gl);
const TextureGl* InstalledTextureGl();
