/*
 * Turns a model into OBJ text and a matching material library, and reports the result in a message
 * box. The text functions know nothing about files: they fill a SaveStream that SaveFileSafely
 * hands them through a callback, and it decides how the bytes reach the disk. The OBJ is saved
 * first and the library only after that succeeds. Mesh order ties the parts together, since vertex
 * numbers and material names are both derived from it.
 */
#include "ObjWriter.h"

#include "FixedFormat.h"
#include "MessageBox.h"
#include "ObjMessages.h"

#include <cstring>
#include <string>

using zqm::FormatCorner;
using zqm::FormatFixed;
using zqm::FormatFixedPair;
using zqm::FormatInteger;
using zqm::kFixedMaxChars;

namespace {

// Room for the longest line, a "v " line of three numbers. The lines of the
// v, vt, vn and f sections are formatted in the stream's buffer and handed
// over whole.
constexpr size_t kLineSize = 8 + 3 * (kFixedMaxChars + 1);

const char* const kMaterialText =
    "Ka  0.5000  0.5000  0.5000\nKd  1.0000  1.0000  1.0000\nillum 1\n";

void WriteText(SaveStream& file, const char* begin, const char* end)
{
    WriteBytes(file, begin, static_cast<size_t>(end - begin));
}

// Copies the text without its ending zero and returns the position after it, so calls can be
// chained. Nothing checks the room left, so the caller's buffer must be large enough.
char* Put(char* out, const char* text)
{
    while (*text)
        *out++ = *text++;
    return out;
}

// Each section runs over all meshes in the same order, so a vertex has the same number among the
// v, vt and vn lines and one number per face corner is enough. WriteGroupsAndFaces counts on this
// order.
void WriteVertexSections(SaveStream& obj, const Model& model)
{
    for (int i = 0; i < model.meshCount; ++i) {
        const Mesh& mesh = model.meshes[i];
        for (int32_t k = 0; k < mesh.vertexCount; ++k) {
            const RenderVertex& vertex = mesh.vertices[k];
            char* out = Put(PieceRoom(obj, kLineSize), "v ");
            // A height of 2 in the model file is held as 3 and goes out as about 2.00000006.
            out = FormatFixedPair(out, vertex.x, static_cast<double>(vertex.y) * static_cast<double>(kHeightUnscale));
            *out++ = ' ';
            out = FormatFixed(out, vertex.z);
            *out++ = '\n';
            CommitPiece(obj, out);
        }
    }
    for (int i = 0; i < model.meshCount; ++i) {
        const Mesh& mesh = model.meshes[i];
        for (int32_t k = 0; k < mesh.vertexCount; ++k) {
            const RenderVertex& vertex = mesh.vertices[k];
            char* out = Put(PieceRoom(obj, kLineSize), "vt ");
            out = FormatFixedPair(out, vertex.u, -static_cast<double>(vertex.v));
            *out++ = '\n';
            CommitPiece(obj, out);
        }
    }
    for (int i = 0; i < model.meshCount; ++i) {
        const Mesh& mesh = model.meshes[i];
        for (int32_t k = 0; k < mesh.vertexCount; ++k) {
            const RenderVertex& vertex = mesh.vertices[k];
            char* out = Put(PieceRoom(obj, kLineSize), "vn ");
            out = FormatFixedPair(out, vertex.nx, vertex.ny);
            *out++ = ' ';
            out = FormatFixed(out, vertex.nz);
            *out++ = '\n';
            CommitPiece(obj, out);
        }
    }
}

void WriteGroupsAndFaces(SaveStream& obj, const Model& model)
{
    char line[kLineSize];
    // Slot 1's vertices follow all of slot 0's in the v, vt and vn sections,
    // so its face numbers start after slot 0's vertexCount, whichever of
    // slot 0's vertices its triangles use.
    int64_t faceOffset = 0;
    for (int i = 0; i < model.meshCount; ++i) {
        const Mesh& mesh = model.meshes[i];
        char* out = Put(line, "g ZQMObject");
        out = FormatInteger(out, i);
        out = Put(out, "\nusemtl material");
        out = FormatInteger(out, i);
        out = Put(out, "\nmtllib filename1\n");
        WriteText(obj, line, out);

        // A corner naming a vertex this slot does not have would make OBJ
        // readers refuse the whole file, so such triangles are left out.
        const uint32_t vertexCount = mesh.vertexCount > 0 ? static_cast<uint32_t>(mesh.vertexCount) : 0;
        // Whole triangles only: 8 indices give 2 triangles and the last two indices are ignored.
        const int32_t triangles = mesh.indexCount / 3;
        for (int32_t t = 0; t < triangles; ++t) {
            const uint32_t* corner = &mesh.indices[3 * static_cast<size_t>(t)];
            // The indices are unsigned, so one comparison per corner covers the whole range; a
            // mesh without vertices loses all its triangles.
            if (corner[0] >= vertexCount || corner[1] >= vertexCount || corner[2] >= vertexCount)
                continue;
            out = Put(PieceRoom(obj, kLineSize), "f ");
            // OBJ counts vertices from 1: with 100 vertices in slot 0, slot 1's corner 0 is
            // written as 101.
            out = FormatCorner(out, faceOffset + corner[0] + 1);
            *out++ = ' ';
            out = FormatCorner(out, faceOffset + corner[1] + 1);
            *out++ = ' ';
            out = FormatCorner(out, faceOffset + corner[2] + 1);
            *out++ = '\n';
            CommitPiece(obj, out);
        }
        // Grows by the number of vertex lines written, not by the triangles kept; a negative count
        // adds 0, just as it wrote no lines.
        faceOffset += vertexCount;
    }
}

void WriteObjText(SaveStream& obj, const Model& model)
{
    const std::string header = std::string("mtllib ") + kMaterialLibraryName + "\n";
    WriteText(obj, header.data(), header.data() + header.size());
    WriteVertexSections(obj, model);
    WriteGroupsAndFaces(obj, model);
}

// The names must stay equal to those in the usemtl lines of WriteGroupsAndFaces, both numbered
// from 0.
void WriteLibraryText(SaveStream& library, int materialCount)
{
    char line[128];   // one material: its newmtl line and the three that follow
    for (int i = 0; i < materialCount; ++i) {
        char* out = Put(line, "newmtl material");
        out = FormatInteger(out, i);
        *out++ = '\n';
        out = Put(out, kMaterialText);
        WriteText(library, line, out);
    }
}

ObjSaveOutcome Failure(ObjFile file, const SaveOutcome& outcome)
{
    return { file, outcome.failedStep, outcome.error };
}

} // namespace

SaveOutcome WriteObjFile(const char* objPath, const Model& model, SaveFlush flush)
{
    // The callback can run twice in one save, when a finished unnamed file cannot be linked and
    // the target is then rewritten in place. It must therefore produce the same text each time,
    // which holds because it only reads the model.
    return SaveFileSafely(objPath, [&model](SaveStream& stream) { WriteObjText(stream, model); }, flush);
}

SaveOutcome WriteMaterialLibrary(const char* path, int materialCount)
{
    return SaveFileSafely(path, [materialCount](SaveStream& stream) { WriteLibraryText(stream, materialCount); });
}

ObjSaveOutcome WriteObjFiles(const char* objPath, const char* materialLibraryPath,
                             const Model& model)
{
    const SaveOutcome obj = WriteObjFile(objPath, model);
    if (!obj.saved())
        return Failure(ObjFile::Obj, obj);
    const SaveOutcome library = WriteMaterialLibrary(materialLibraryPath, model.meshCount);
    // The new OBJ is already in place here and stays there when the library fails.
    if (!library.saved())
        return Failure(ObjFile::MaterialLibrary, library);
    return {};
}

void ShowObjSaveOutcome(const ObjSaveOutcome& outcome, const char* objPath,
                        const char* materialLibraryPath)
{
    // Failures at the write, close and replace steps all count as created and share the "cannot
    // write" text.
    const bool created = outcome.failedStep != SaveStep::Create;
    std::string text;
    switch (outcome.failedFile) {
    case ObjFile::None:
        ShowMessageBox(kSavedText, kSavedCaption, MessageIcon::None);
        return;
    case ObjFile::Obj:
        text = created ? kCannotWriteFileText + std::string(objPath) : kCannotCreateObjText;
        break;
    case ObjFile::MaterialLibrary:
        text = (created ? kCannotWriteFileText : kCannotCreateFileText) +
               std::string(materialLibraryPath);
        break;
    }
    ShowMessageBox(text, kSaveErrorCaption, MessageIcon::None);
}

void ExportObj(const char* path, const Model& model)
{
    ShowObjSaveOutcome(WriteObjFiles(path, kMaterialLibraryName, model), path,
                       kMaterialLibraryName);
}
