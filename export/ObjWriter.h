#pragma once
// Writes the loaded model as a Wavefront OBJ file and its material library.

#include "Model.h"

// The material library's name. It is opened by this bare name, so it lands in
// the process's working directory, not in the OBJ file's folder.
constexpr const char* kMaterialLibraryName = "zqmmodel.mtl";

// Writes the OBJ file at path (used unchanged) and then "zqmmodel.mtl" with
// one material per filled slot, and tells the user the outcome in a message
// box: "Файл сохранен" once both files are written and closed, otherwise an
// error naming the file that failed. Positions go out as held, with y times
// 0.6666667 to undo the reader's 1.5; texture v is negated; normals as held.
// Slot 1's face numbers follow slot 0's vertexCount, and a triangle naming a
// vertex its slot does not have is left out. The model is only read.
void ExportObj(const char* path, const Model& model);
