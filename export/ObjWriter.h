#pragma once
// Writes the loaded model as a Wavefront OBJ file and its material library.

#include "Model.h"
#include "SafeFile.h"

// The material library's name. The OBJ file names it so, and the viewer opens
// it by this bare name, so it lands in the process's working directory.
constexpr const char* kMaterialLibraryName = "zqmmodel.mtl";

// y is held times 1.5; this single-precision constant (0x3F2AAAAB) brings it
// back. Both factors are widened and multiplied in double, where the product
// is exact. The OBJ writes the product without rounding it back to float;
// the glTF writer, which stores floats, rounds it once.
constexpr float kHeightUnscale = 0.6666667f;

// Which file a save could not finish, at which step, and why.
enum class ObjFile { None, Obj, MaterialLibrary };

struct ObjSaveOutcome {
    ObjFile failedFile = ObjFile::None;
    SaveStep failedStep = SaveStep::None;
    int error = 0;                       // errno of the failed step
    bool written() const { return failedFile == ObjFile::None; }
};

// Saves the OBJ file at objPath (used unchanged) and then the material
// library at materialLibraryPath, each as SaveFileSafely does, one material per filled slot; the OBJ names
// the library "zqmmodel.mtl" whatever its path. Positions go out as held, with
// y times 0.6666667 to undo the reader's 1.5; texture v is negated; normals as
// held. Slot 1's face numbers follow slot 0's vertexCount, and a triangle
// naming a vertex its slot does not have is left out. The library is not
// touched when the OBJ file fails. The model is only read. Shows nothing.
ObjSaveOutcome WriteObjFiles(const char* objPath, const char* materialLibraryPath,
                             const Model& model);

// The two halves of WriteObjFiles, for writing many OBJ files that share one
// library: the OBJ file alone, and a library of materialCount materials
// ("material0" on), which serves every OBJ of at most that many slots.
SaveOutcome WriteObjFile(const char* objPath, const Model& model, SaveFlush flush = SaveFlush::EachFile);
SaveOutcome WriteMaterialLibrary(const char* path, int materialCount);

// Tells the user the outcome in a message box: "Файл сохранен" once both
// files are written and closed, otherwise an error naming the file that
// failed (the OBJ's creation has its own text, without the path).
void ShowObjSaveOutcome(const ObjSaveOutcome& outcome, const char* objPath,
                        const char* materialLibraryPath);

// The viewer's Save: WriteObjFiles with the library by its bare name in the
// working directory, then ShowObjSaveOutcome.
void ExportObj(const char* path, const Model& model);
