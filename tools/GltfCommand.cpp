#include "GltfCommand.h"

#include "BatchRun.h"
#include "FilePath.h"
#include "ObjMessages.h"
#include "ObjWriter.h"
#include "OutputCheck.h"
#include "TexturePrefix.h"
#include "ToolLimits.h"
#include "ToolMessages.h"
#include "ToolModel.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>

namespace {

const char* ExtensionOf(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Glb:
        return ".glb";
    case ExportFormat::Gltf:
        return ".gltf";
    case ExportFormat::Obj:
        break;
    }
    return ".obj";
}

// Refuses, before anything is written, two models that would be written to
// the same file.
bool OutputsAreDistinct(const std::vector<std::string>& models, const std::vector<std::string>& outputs)
{
    std::map<std::string, size_t> first;
    for (size_t i = 0; i < outputs.size(); ++i) {
        const auto [at, added] = first.emplace(outputs[i], i);
        if (!added) {
            ReportError(models[at->second] + " and " + models[i] + " would both be written to " + outputs[i] +
                        "; nothing is written");
            return false;
        }
    }
    return true;
}

bool MakeFolder(const std::string& folder)
{
    struct stat info;
    if (stat(folder.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return true;
        ReportError("cannot write into " + folder + ": " + std::strerror(ENOTDIR));
        return false;
    }
    if (mkdir(folder.c_str(), 0777) == 0)
        return true;
    ReportError("cannot make the folder " + folder + ": " + std::strerror(errno));
    return false;
}

// None may be the model itself, nor a device or the like, which a save
// would write into in place. A .gltf's own files need no check: they get
// names that no file has (see GltfSet.h).
bool MayWrite(const std::vector<std::string>& outputs, const std::string& modelPath)
{
    for (const std::string& output : outputs) {
        const std::string refused = RefuseOutput(output, modelPath, true);
        if (!refused.empty()) {
            ReportError("cannot write " + output + ": " + refused);
            return false;
        }
    }
    return true;
}

// One model of an OBJ batch: the OBJ file alone; the shared library is
// written once all are done. Notes the most slots any written OBJ has.
bool ExportModelAsObj(const std::string& modelPath, const std::string& outPath, const ToolOptions& options,
                      std::atomic<int>& mostSlots, SaveFlush flush)
{
    if (!MayWrite({ outPath }, modelPath))
        return false;
    const std::string texturePrefix = ChooseTexturePrefix(options.prefix, modelPath).prefix;
    ModelPtr model = OpenModel(modelPath, texturePrefix, options.maxMemory, TextureMode::Check);
    if (!model)
        return false;
    const TimeLimitDeferred saving;
    const SaveOutcome outcome = WriteObjFile(outPath.c_str(), *model, flush);
    if (!outcome.saved()) {
        ReportError("cannot write " + outPath + ": " + std::strerror(outcome.error));
        return false;
    }
    int seen = mostSlots.load();
    while (model->meshCount > seen && !mostSlots.compare_exchange_weak(seen, model->meshCount)) {
    }
    return true;
}

} // namespace

void GltfImagesOf(const Model& model, GltfImage (&images)[2])
{
    for (int slot = 0; slot < 2; ++slot) {
        images[slot] = GltfImage();
        if (slot >= model.meshCount)
            continue;
        const TextureImage& texture = model.meshes[slot].textureImage;
        if (!texture.rgba.empty())
            images[slot] = { texture.width, texture.height, 4, texture.rgba.data() };
    }
}

bool ExportModelAsGltf(const std::string& modelPath, const std::string& outPath, ExportFormat format,
                       const ToolOptions& options, SaveFlush flush)
{
    if (!MayWrite({ outPath }, modelPath))
        return false;
    const std::string texturePrefix = ChooseTexturePrefix(options.prefix, modelPath).prefix;
    ModelPtr model = OpenModel(modelPath, texturePrefix, options.maxMemory, TextureMode::Decode);
    if (!model)
        return false;
    GltfImage images[2];
    GltfImagesOf(*model, images);
    std::string error;
    const GltfContainer container = format == ExportFormat::Glb ? GltfContainer::Binary : GltfContainer::Text;
    const TimeLimitDeferred saving;   // no half-written file is left behind
    if (!ExportGltf(outPath, *model, images, container, error, flush)) {
        ReportError(error);
        return false;
    }
    return true;
}

int RunGltfExport(const ToolOptions& options)
{
    const ExportFormat format = options.format.value_or(FormatOfOutput(options.outputPath));
    if (!ExportModelAsGltf(options.modelPath, options.outputPath, format, options, SaveFlush::EachFile))
        return kExitFailed;
    ShowMessageBox(kSavedText, kSavedCaption);
    return kExitOk;
}

int RunBatchExport(const ToolOptions& options)
{
    const ExportFormat format = options.format.value_or(ExportFormat::Obj);
    const std::string folder = *options.outDir;
    const std::string into = folder.back() == '/' ? folder : folder + "/";
    std::vector<std::string> outputs;
    for (const std::string& model : options.modelPaths)
        outputs.push_back(into + FileStem(model) + ExtensionOf(format));
    if (!OutputsAreDistinct(options.modelPaths, outputs) || !MakeFolder(folder))
        return kExitFailed;

    // A new file replaces nothing that a crash could cost, so only the files
    // that replace one wait for the disk.
    const SaveFlush flush = SaveFlush::WhenReplacing;
    std::atomic<int> mostSlots{ 0 };
    std::atomic<bool> anyObj{ false };
    const BatchTotals totals = RunBatch(
        outputs.size(), options.jobs ? options.jobs : DefaultJobs(), [&](size_t i) {
            const std::string& model = options.modelPaths[i];
            BatchItem item;
            if (format == ExportFormat::Obj) {
                item.failed = !ExportModelAsObj(model, outputs[i], options, mostSlots, flush);
                if (!item.failed)
                    anyObj = true;
            } else {
                item.failed = !ExportModelAsGltf(model, outputs[i], format, options, flush);
            }
            return item;
        });

    size_t failed = totals.failed;
    // Every OBJ names "zqmmodel.mtl" beside it: one library with as many
    // materials as the fullest model has slots defines them all.
    if (anyObj) {
        const std::string library = into + kMaterialLibraryName;
        const SaveOutcome outcome = WriteMaterialLibrary(library.c_str(), mostSlots.load());
        if (!outcome.saved()) {
            ReportError("cannot write " + library + ": " + std::strerror(outcome.error));
            failed = totals.done;   // no OBJ finds its materials
        }
    }
    ReportError(std::to_string(totals.done - failed) + " converted, " + std::to_string(failed) + " failed");
    return failed ? kExitFailed : kExitOk;
}
