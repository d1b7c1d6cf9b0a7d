#include "Commands.h"

#include "FilePath.h"
#include "ObjWriter.h"
#include "OutputCheck.h"
#include "TexturePrefix.h"
#include "ToolLimits.h"
#include "ToolMessages.h"
#include "ToolModel.h"

#include <cstring>
#include <string>

namespace {

std::string LibraryBeside(const std::string& objPath)
{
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
    const std::string& failed = outcome.failedFile == ObjFile::Obj ? objPath : library;
    ReportError("cannot write " + failed + ": " + std::strerror(outcome.error));
    return false;
}

} // namespace

int ExportModelFile(const ToolOptions& options)
{
    // Neither OUT nor the library beside it may be the model, nor a device
    // or the like, which a save would write into in place.
    for (const std::string& output : { options.outputPath, LibraryBeside(options.outputPath) }) {
        const std::string refused = RefuseOutput(output, options.modelPath, true);
        if (!refused.empty()) {
            ReportError("cannot write " + output + ": " + refused);
            return kExitFailed;
        }
    }
    const std::string prefix = ChooseTexturePrefix(options.prefix, options.modelPath).prefix;
    ModelPtr model = OpenModel(options.modelPath, prefix, options, TextureMode::Check);
    if (!model)
        return kExitFailed;
    const TimeLimitDeferred saving;   // no half-written file left beside OUT
    return ExportBesideObj(options.outputPath, *model) ? kExitOk : kExitFailed;
}

int RunExport(const ToolOptions& options)
{
    return ExportModelFile(options);
}
