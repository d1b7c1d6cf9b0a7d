/*
 * Supplies the GL side of the texture calls: after UseGlTextures installs the constant table,
 * loaders upload through it and ReleaseModel deletes through it. Both need the right GL context
 * current.
 */
#include "MeshTextureGl.h"

#include "DdsImage.h"
#include "TextureGl.h"

#include <GL/gl.h>

namespace {

GLuint UploadPixels(const DecodedPixels& pixels)
{
    const GLenum format = pixels.bytesPerPixel == 4 ? GL_RGBA : GL_RGB;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // GL's default minifying filter wants mipmaps; with only level 0 uploaded, the texture would
    // be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // Rows come tightly packed; 3-byte rows need an alignment of 1 unless
    // their length happens to be a multiple of 4.
    GLint alignment = 4;
    // A 5-pixel RGB row has 15 bytes, but at an alignment of 4 GL would step 16 and skew the
    // image.
    const bool tightRows = pixels.bytesPerPixel == 3 && (pixels.width * 3) % 4 != 0;
    if (tightRows) {
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, pixels.width, pixels.height, 0, format, GL_UNSIGNED_BYTE,
                 pixels.data);
    if (tightRows)
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    return texture;
}

void DeleteTexture(unsigned int texture)
{
    const GLuint name = texture;
    glDeleteTextures(1, &name);
}

const TextureGl kGlTextures = { UploadPixels, DeleteTexture };

} // namespace

void UseGlTextures()
{
    SetTextureGl(&kGlTextures);
}
