#pragma once
// Shading for zqmtool's pictures. The viewer draws a mesh without a texture
// plain white, which shows its outline and nothing of its shape; a picture
// made where no texture can be found (a thumbnailer's sandbox, say) should
// still show the shape. The headlight lights every mesh from the eye, along
// the stored normals, while a textured mesh keeps its texture's colours
// exactly as the viewer shows them.

// Sets the GL state of the headlight in the current context; the render pass
// then draws through it. Call while the model-view matrix is the identity,
// so that the light sits at the eye.
void StartHeadlight();
