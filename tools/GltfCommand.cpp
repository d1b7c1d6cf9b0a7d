#include "GltfCommand.h"

#include "BatchRun.h"
#include "Commands.h"
#include "FilePath.h"
#include "ObjMessages.h"
#include "ObjWriter.h"
#include "OutputCheck.h"
#include "QuotedName.h"
#include "TexturePrefix.h"
#include "ToolLimits.h"
#include "ToolMessages.h"
#include "ToolModel.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>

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

bool MakeFolder(const std::string& folder)
{
    struct stat info;
    if (stat(folder.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return true;
        ReportError("cannot write into " + QuotedName(folder) + ": " + std::strerror(ENOTDIR));
        return false;
    }
#ifdef _WIN32
    if (mkdir(folder.c_str()) == 0)
#else
    if (mkdir(folder.c_str(), 0777) == 0)
#endif
        return true;
    ReportError("cannot make the folder " + QuotedName(folder) + ": " + std::strerror(errno));
    return false;
}

// The files that writing the model to outPath replaces: for a .gltf also
// the .bin and the images beside it. An OBJ of a batch is the OBJ file
// alone: the batch writes one library for all.
std::vector<PlannedOutput> FilesWritten(const std::string& outPath, ExportFormat format, size_t model = 0)
{
    std::vector<PlannedOutput> files = ExportOutputs(outPath, format, model);
    if (format == ExportFormat::Obj)
        files.resize(1);
    return files;
}

// Neither may be a model of the run nor each other, nor a device or the
// like, which a save would write into in place.
bool MayWrite(const std::vector<PlannedOutput>& outputs, const std::vector<std::string>& models)
{
    const std::string refused = RefuseOutputs(outputs, models);
    if (refused.empty())
        return true;
    ReportError(refused);
    return false;
}

// One model of an OBJ batch: the OBJ file alone; the shared library is
// written once all are done. Notes the most slots any written OBJ has.
bool ExportModelAsObj(const std::string& modelPath, const std::string& outPath, const ToolOptions& options,
                      std::atomic<int>& mostSlots, SaveFlush flush)
{
    if (!MayWrite(FilesWritten(outPath, ExportFormat::Obj), { modelPath }))
        return false;
    const std::string texturePrefix =
        ChooseTexturePrefix(options.prefix, options.settingsBesideModel, modelPath).prefix;
    ModelPtr model = zqm::OpenModel(modelPath, texturePrefix, options, TextureMode::Check);
    if (!model || RefuseEmptyModel(*model, modelPath))
        return false;
    const TimeLimitDeferred saving;
    const SaveOutcome outcome = WriteObjFile(outPath.c_str(), *model, flush);
    if (!outcome.saved()) {
        ReportError("cannot write " + QuotedName(outPath) + ": " + std::strerror(outcome.error));
        return false;
    }
    ReportNonFiniteNumbers(*model, outPath);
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
    if (!MayWrite(FilesWritten(outPath, format), { modelPath }))
        return false;
    const std::string texturePrefix =
        ChooseTexturePrefix(options.prefix, options.settingsBesideModel, modelPath).prefix;
    ModelPtr model = zqm::OpenModel(modelPath, texturePrefix, options, TextureMode::Decode);
    if (!model || RefuseEmptyModel(*model, modelPath))
        return false;
    GltfImage images[2];
    GltfImagesOf(*model, images);
    std::string error;
    const GltfContainer container = format == ExportFormat::Glb ? GltfContainer::Binary : GltfContainer::Text;
    // No half-written file is left behind; a stream has no old contents to
    // keep, and its reader may never read.
    std::optional<TimeLimitDeferred> saving;
    if (!IsStreamOutput(outPath))
        saving.emplace();
    if (!ExportGltf(OutputFilePath(outPath), *model, images, container, error, flush)) {
        ReportError(error);
        return false;
    }
    return true;
}

int RunGltfExport(const ToolOptions& options)
{
    const ExportFormat format = ExportFormatOf(options);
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
    const PlannedOutput library = { into + kMaterialLibraryName, "the material library", options.modelPaths.size() };
    // Every file of the run, the shared library too, against every model and
    // every other file, before anything is written.
    std::vector<PlannedOutput> planned;
    for (size_t i = 0; i < outputs.size(); ++i) {
        for (PlannedOutput& file : FilesWritten(outputs[i], format, i))
            planned.push_back(std::move(file));
    }
    if (format == ExportFormat::Obj)
        planned.push_back(library);
    const std::string refused = RefuseOutputs(planned, options.modelPaths);
    if (!refused.empty()) {
        ReportError(refused + "; nothing is written");
        return kExitFailed;
    }
    if (!MakeFolder(folder))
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
        // Checked again, since the folder may have changed during the run.
        std::string refusedNow = RefuseOutputs({ library }, options.modelPaths);
        if (refusedNow.empty()) {
            const SaveOutcome outcome = WriteMaterialLibrary(library.path.c_str(), mostSlots.load());
            if (!outcome.saved())
                refusedNow = "cannot write " + QuotedName(library.path) + ": " + std::strerror(outcome.error);
        }
        if (!refusedNow.empty()) {
            ReportError(refusedNow);
            failed = totals.done;   // no OBJ finds its materials
        }
    }
    ReportError(BatchSummary(totals, "converted", failed));
    return failed || totals.timeLimitReached ? kExitFailed : kExitOk;
}
