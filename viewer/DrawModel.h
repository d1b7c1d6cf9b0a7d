#pragma once
// Hands a model's meshes to GL as client-side arrays, straight from the
// model's own memory: no copy, no allocation, no GL object but the textures.

#include "Model.h"

// Draws every filled slot as a triangle list with its texture bound; a slot
// with texture 0 binds the default texture and so draws plain white. Only
// whole triangles reach GL (the mesh's wholeRuns), never an index past
// the vertices. Needs a current context; changes nothing in the model.
void DrawModel(const Model& model);
