#include "Commands.h"

#include "ObjWriter.h"
#include "TexturePrefix.h"
#include "ToolMessages.h"
#include "ToolModel.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const std::string kSavedText = "Файл сохранен";
const std::string kErrorCaption = "Ошибка";

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string CurrentFolder()
{
    char* folder = getcwd(nullptr, 0);
    std::string result = folder ? folder : "";
    std::free(folder);
    return result;
}

// ExportObj opens the material library by its bare name in the working
// directory. To put it beside the OBJ file, the OBJ file's folder becomes
// the working directory for the call, the OBJ is named by its absolute path
// within it, and the previous working directory is put back afterwards
// (through a handle, so that even a folder whose path cannot be had returns).
// ExportObj returns nothing; its messages tell whether both files were
// written. Reports a failure naming the file and returns false.
bool ExportBesideObj(const std::string& objPath, const Model& model)
{
    const std::string folder = FolderOf(objPath);
    const std::string name = objPath.substr(objPath.rfind('/') + 1);   // npos + 1 == 0

    const int previous = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (previous < 0) {
        ReportError(std::string("cannot note the working directory: ") + std::strerror(errno));
        return false;
    }
    if (chdir(folder.c_str()) != 0) {
        const int reason = errno;
        close(previous);
        ReportError("cannot write " + objPath + ": " + std::strerror(reason));
        return false;
    }
    const std::string here = CurrentFolder();
    const std::string absolute = here.empty() ? name : (here == "/" ? "/" : here + "/") + name;

    bool saved = false;
    bool failed = false;
    bool libraryFailed = false;
    {
        MessageLog log;
        ExportObj(absolute.c_str(), model);
        for (const MessageLog::Entry& entry : log.entries) {
            if (entry.text == kSavedText)
                saved = true;
            if (entry.caption == kErrorCaption) {
                failed = true;
                if (entry.text.find(kMaterialLibraryName) != std::string::npos)
                    libraryFailed = true;
            }
        }
    }
    const bool restored = fchdir(previous) == 0;
    close(previous);
    if (!restored)
        ReportError(std::string("cannot return to the working directory: ") + std::strerror(errno));

    if (failed || !saved) {
        const std::string library = (folder == "/" ? "/" : folder + "/") + kMaterialLibraryName;
        ReportError("cannot write " + (libraryFailed ? library : objPath));
        return false;
    }
    return restored;
}

} // namespace

int ExportModelFile(const ToolOptions& options)
{
    const std::string prefix = ChooseTexturePrefix(options.prefix, options.modelPath).prefix;
    ModelPtr model = OpenModel(options.modelPath, prefix);
    if (!model)
        return kExitFailed;
    return ExportBesideObj(options.outputPath, *model) ? kExitOk : kExitFailed;
}

int RunExport(const ToolOptions& options)
{
    HeadlessGL gl;   // outlives the model, whose release deletes its textures
    StartTextureContext(gl);
    return ExportModelFile(options);
}
