/*
 * Exports one model as an OBJ file with its material library beside it. ExportModelFile refuses
 * bad output paths and formats before it opens the model, then writes both files and finally
 * reports numbers that are not finite. Failures go to ReportError where they are found, and
 * callers only turn the result into an exit status. The batch export shares the check for empty
 * models and the report on numbers.
 */
#include "Commands.h"

#include "FilePath.h"
#include "ObjWriter.h"
#include "OutputCheck.h"
#include "TexturePrefix.h"
#include "ToolLimits.h"
#include "ToolMessages.h"
#include "ToolModel.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string LibraryBeside(const std::string& objPath)
{
    // Joined without a separator, so the prefix has to bring its own slash.
    return FolderPrefix(objPath) + kMaterialLibraryName;
}

// Writes the OBJ file and zqmmodel.mtl beside it, shows the viewer's message
// for the outcome, and on failure reports which file could not be written
// and why.
bool ExportBesideObj(const std::string& objPath, const Model& model)
{
    const std::string library = LibraryBeside(objPath);
    const ObjSaveOutcome outcome = WriteObjFiles(objPath.c_str(), library.c_str(), model);
    ShowObjSaveOutcome(outcome, objPath.c_str(), library.c_str());
    if (outcome.written())
        return true;
    // Only meaningful once written() is false; anything but Obj means the library failed.
    const std::string& failed = outcome.failedFile == ObjFile::Obj ? objPath : library;
    ReportError("cannot write " + OutputDisplayName(failed) + ": " + std::strerror(outcome.error));
    return false;
}

} // namespace

bool RefuseEmptyModel(const Model& model, const std::string& modelPath)
{
    // One vertex in any mesh is enough to go on, so empty meshes beside a filled one are no
    // obstacle, while a model with no meshes is refused.
    for (int slot = 0; slot < model.meshCount; ++slot) {
        if (!model.meshes[slot].vertices.empty())
            return false;
    }
    ReportError("nothing to export in " + zqm::ModelDisplayName(modelPath));
    return true;
}

void ReportNonFiniteNumbers(const Model& model, const std::string& objPath)
{
    // These count numbers, not vertices: a vertex whose x and y are both nan adds 2 to positions.
    size_t positions = 0, textureCoordinates = 0, normals = 0;
    for (int slot = 0; slot < model.meshCount; ++slot) {
        const Mesh& mesh = model.meshes[slot];
        // The bound is vertexCount while the data lies in vertices, which must hold at least that
        // many.
        for (int32_t k = 0; k < mesh.vertexCount; ++k) {
            const RenderVertex& v = mesh.vertices[k];
            positions += !std::isfinite(v.x) + !std::isfinite(v.y) + !std::isfinite(v.z);
            normals += !std::isfinite(v.nx) + !std::isfinite(v.ny) + !std::isfinite(v.nz);
            textureCoordinates += !std::isfinite(v.u) + !std::isfinite(v.v);
        }
    }
    const size_t total = positions + textureCoordinates + normals;
    if (total == 0)
        return;
    std::string where;
    // Kinds with no bad number are left out. With 2 in positions and 1 in normals, where becomes
    // ": 2 in positions, 1 in normals" and the line starts with a total of 3.
    const auto add = [&where](size_t count, const char* what) {
        if (count == 0)
            return;
        where += where.empty() ? ": " : ", ";
        where += std::to_string(count) + " in " + what;
    };
    add(positions, "positions");
    add(textureCoordinates, "texture coordinates");
    add(normals, "normals");
    ReportError(OutputDisplayName(objPath) + ": " + std::to_string(total) +
                (total == 1 ? " number is" : " numbers are") + " not finite, written as nan or inf" + where);
}

int ExportModelFile(const ToolOptions& options)
{
    // Neither OUT nor the library beside it may be the model or each other,
    // nor a device or the like, which a save would write into in place.
    const std::string refused =
        RefuseOutputs(ExportOutputs(options.outputPath, ExportFormat::Obj), { options.modelPath });
    if (!refused.empty()) {
        ReportError(refused);
        return kExitFailed;
    }
    // An unknown format is a mistake in the command line, hence the usage text and an exit status
    // of its own.
    const std::string unknown = UnknownOutputFormat(options);
    if (!unknown.empty()) {
        ReportError(unknown);
        std::fputs(UsageText(), stderr);
        return kExitUsage;
    }
    const std::string prefix =
        ChooseTexturePrefix(options.prefix, options.settingsBesideModel, options.modelPath).prefix;
    ModelPtr model = zqm::OpenModel(options.modelPath, prefix, options, TextureMode::Check);
    // The null test must stay first, since the second call dereferences the model.
    if (!model || RefuseEmptyModel(*model, options.modelPath))
        return kExitFailed;
    // Made only now, so that reading a model does not hold up the time limit; it lasts until the
    // function returns and so covers both files.
    const TimeLimitDeferred saving;   // no half-written file left beside OUT
    if (!ExportBesideObj(options.outputPath, *model))
        return kExitFailed;
    // Only a remark: the files are written, and the exit status stays kExitOk.
    ReportNonFiniteNumbers(*model, options.outputPath);
    return kExitOk;
}

int RunExport(const ToolOptions& options)
{
    return ExportModelFile(options);
}
