#include "OutputCheck.h"

#include "FilePath.h"
#include "GltfSet.h"
#include "ObjWriter.h"
#include "QuotedName.h"
#include "SameFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

namespace {

// As many links as the system itself follows in one path.
constexpr int kMaxLinks = 40;

#ifdef _WIN32
// Windows' forms: a full path for realpath (a missing file is ENOENT), no
// links to follow, and a console for a terminal.
constexpr int O_NONBLOCK = 0;
constexpr int O_NOCTTY = 0;
constexpr int O_CLOEXEC = 0;

char* realpath(const char* path, char*)
{
    struct stat status;
    if (stat(path, &status) != 0)
        return nullptr;
    char* full = _fullpath(nullptr, path, 0);
    if (full) {
        for (char* c = full; *c; ++c) {
            if (*c == '\\')
                *c = '/';
        }
    }
    return full;
}

ssize_t readlink(const char*, char*, size_t)
{
    errno = EINVAL;
    return -1;
}

// Windows gives no inode numbers in stat: the volume and the file's index.
std::string IdentityOf(const std::string& path, const struct stat&)
{
    const std::string key = FileIdentityKey(path.c_str());
    return key.empty() ? "p" + path : key;
}
#else
std::string IdentityOf(const std::string&, const struct stat& status)
{
    return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}
#endif

// A folder as given: its resolved name, and the names it holds, read once,
// since a batch writes thousands of files into one and most of them are not
// there yet (a folder that does not exist holds none).
struct KnownFolder {
    std::string resolved;   // with its trailing '/'
    bool listed = false;    // names is all it holds (none when it does not exist)
    std::set<std::string> names;
};
// Listing a folder pays only when many names are looked up in it: a check of
// a few paths (one model of a batch and its output) looks at each path
// alone, and does not read a folder that other workers are writing into.
constexpr size_t kFewPaths = 8;

struct KnownFolders {
    bool list = true;   // read the names of each folder, once
    std::map<std::string, KnownFolder> byPath;
};

const KnownFolder& LookUpFolder(const std::string& folder, KnownFolders& folders)
{
    const auto [known, added] = folders.byPath.emplace(folder, KnownFolder());
    if (!added)
        return known->second;
    KnownFolder& entry = known->second;
    const char* path = folder.empty() ? "." : folder.c_str();
    if (char* real = realpath(path, nullptr)) {
        entry.resolved = real;
        std::free(real);
        if (entry.resolved != "/")
            entry.resolved += '/';
        DIR* listing = folders.list ? opendir(path) : nullptr;
        if (listing) {
            errno = 0;
            while (const dirent* name = readdir(listing))
                entry.names.insert(name->d_name);
            entry.listed = errno == 0;
            closedir(listing);
        }
    } else if (errno == ENOENT) {
        entry.resolved = std::filesystem::path(folder).lexically_normal().string() + "/";
        entry.listed = true;   // a folder that is not there holds nothing
    } else {
        entry.resolved = std::filesystem::path(folder).lexically_normal().string() + "/";
    }
    return entry;
}

// The name a save of path would create when nothing is there yet: links in
// its last part followed (a link to a missing file makes that file), the
// folder resolved where it exists, else only tidied ("a//./b" as "a/b").
std::string NameToCreate(const std::string& path, KnownFolders& folders)
{
    std::string target = path;
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        char link[PATH_MAX];
        const ssize_t length = readlink(target.c_str(), link, sizeof link);
        if (length <= 0 || static_cast<size_t>(length) == sizeof link)
            break;
        const std::string to(link, static_cast<size_t>(length));
        target = to[0] == '/' ? to : FolderPrefix(target) + to;
    }
    const std::string folder = FolderPrefix(target);
    return LookUpFolder(folder, folders).resolved + target.substr(folder.size());
}

// What tells two files apart: device and inode for a file that exists, the
// name it would get for one that does not (only when nameNeeded: a path
// that is not compared with others needs none). A name its folder does not
// hold (not even as a link) is looked at no further.
std::string FileKey(const std::string& path, struct stat& status, bool& exists, KnownFolders& folders,
                    bool nameNeeded = true)
{
    if (!folders.list) {
        exists = stat(path.c_str(), &status) == 0;
        if (exists)
            return "i" + IdentityOf(path, status);
        return nameNeeded ? "n" + NameToCreate(path, folders) : "n";
    }
    const std::string folder = FolderPrefix(path);
    const std::string name = path.substr(folder.size());
    const KnownFolder& known = LookUpFolder(folder, folders);
    if (!known.listed || name.empty() || name == "." || name == ".." || known.names.count(name)) {
        exists = stat(path.c_str(), &status) == 0;
        if (exists)
            return "i" + IdentityOf(path, status);
        return "n" + NameToCreate(path, folders);
    }
    exists = false;
    return "n" + known.resolved + name;
}

bool IsTerminal(const std::string& path)
{
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool terminal = isatty(fd) == 1;
    close(fd);
    return terminal;
}

bool IsPipeOrTerminal(const std::string& path, const struct stat& status)
{
    return S_ISFIFO(status.st_mode) || (S_ISCHR(status.st_mode) && IsTerminal(path));
}

// The extension after the last dot of the file's name (not a leading one),
// in lower case; empty when there is none.
std::string ExtensionOfName(const std::string& path)
{
    const std::string name = path.substr(FolderPrefix(path).size());
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return std::string();
    std::string extension = name.substr(dot + 1);
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return extension;
}

} // namespace

std::string OutputDisplayName(const std::string& path)
{
    return path == kStandardOutputPath ? "standard output" : QuotedName(path);
}

std::string OutputFilePath(const std::string& path)
{
    return path == kStandardOutputPath ? "/dev/stdout" : path;
}

bool IsStreamOutput(const std::string& path)
{
    if (path == kStandardOutputPath)
        return true;
    struct stat status;
    return stat(path.c_str(), &status) == 0 && IsPipeOrTerminal(path, status);
}

ExportFormat ExportFormatOf(const ToolOptions& options)
{
    if (options.format)
        return *options.format;
    return options.outputPath == kStandardOutputPath ? ExportFormat::Glb : FormatOfOutput(options.outputPath);
}

std::string CommandLineProblem(const ToolOptions& options)
{
    const std::vector<std::string>& models = options.modelPaths;
    const auto fromInput = std::count(models.begin(), models.end(), std::string(kStandardInputPath));
    if (fromInput > 1)
        return "standard input (-) can be read only once: give - as MODEL at most once";
    if (options.command != ToolCommand::Export)
        return std::string();
    if (options.outDir) {
        if (fromInput > 0)
            return "export --out-dir names each output after its model, and standard input (-) has no name: "
                   "export it alone, as zqmtool export - OUT";
        return std::string();
    }
    if (options.outputPath == kStandardOutputPath) {
        const ExportFormat format = ExportFormatOf(options);
        if (format == ExportFormat::Obj)
            return "OUT - (standard output) takes one file, and an OBJ file comes with zqmmodel.mtl beside it: "
                   "export to a file, or as --format glb";
        if (format == ExportFormat::Gltf)
            return "OUT - (standard output) takes one file, and a .gltf comes with its .bin and images beside it: "
                   "export to a file, or as --format glb";
        return std::string();
    }
    return std::string();
}

std::string UnknownOutputFormat(const ToolOptions& options)
{
    const std::string extension = ExtensionOfName(options.outputPath);
    if (options.format || options.outputPath == kStandardOutputPath || extension.empty() || extension == "obj" ||
        extension == "glb" || extension == "gltf")
        return std::string();
    return "cannot tell the format of " + QuotedName(options.outputPath) +
           " from its name: name it .obj, .glb or .gltf, or give --format obj, glb or gltf";
}

std::vector<PlannedOutput> ExportOutputs(const std::string& outPath, ExportFormat format, size_t model)
{
    std::vector<PlannedOutput> outputs;
    switch (format) {
    case ExportFormat::Obj:
        outputs.push_back({ outPath, "the OBJ file", model });
        outputs.push_back({ FolderPrefix(outPath) + kMaterialLibraryName, "the material library", model });
        break;
    case ExportFormat::Glb:
        outputs.push_back({ outPath, "the glTF file", model, true });
        break;
    case ExportFormat::Gltf: {
        const GltfSideFiles side = SideFilesOf(outPath);
        for (int slot = 0; slot < 2; ++slot)
            outputs.push_back({ side.folder + side.imageNames[slot],
                                "the image for material" + std::to_string(slot), model });
        outputs.push_back({ side.folder + side.binName, "the buffer", model });
        outputs.push_back({ outPath, "the glTF file", model });
        break;
    }
    }
    return outputs;
}

std::string RefuseOutputs(const std::vector<PlannedOutput>& outputs, const std::vector<std::string>& models)
{
    KnownFolders folders;
    folders.list = outputs.size() + models.size() > kFewPaths;
    std::map<std::string, size_t> modelFiles;
    for (size_t i = 0; i < models.size(); ++i) {
        struct stat status;
        bool exists = false;
        if (models[i] == kStandardInputPath)
            continue;
        const std::string key = FileKey(models[i], status, exists, folders, false);
        if (exists)
            modelFiles.emplace(key, i);
    }
    const auto modelName = [&](size_t i) { return i < models.size() ? QuotedName(models[i]) : std::string(); };
    const bool several = models.size() > 1;

    std::map<std::string, size_t> seen;
    for (size_t i = 0; i < outputs.size(); ++i) {
        const PlannedOutput& output = outputs[i];
        if (output.path == kStandardOutputPath)
            continue;
        const std::string cannot = "cannot write " + QuotedName(output.path) + ": ";
        struct stat status;
        bool exists = false;
        const std::string key = FileKey(output.path, status, exists, folders, outputs.size() > 1);
        if (exists) {
            const auto model = modelFiles.find(key);
            if (model != modelFiles.end())
                return cannot + "it is the model file" +
                       (several || model->second != output.model ? " " + modelName(model->second) : "");
            const bool allowed = S_ISREG(status.st_mode) || S_ISDIR(status.st_mode) || output.anyDevice ||
                                 (output.mayStream && IsPipeOrTerminal(output.path, status));
            if (!allowed)
                return cannot + "not a regular file";
        }
        const auto [at, added] = seen.emplace(key, i);
        if (added)
            continue;
        const PlannedOutput& first = outputs[at->second];
        if (first.model != output.model && first.model < models.size() && output.model < models.size())
            return modelName(first.model) + " and " + modelName(output.model) + " would both be written to " +
                   QuotedName(output.path);
        return cannot + first.role + " and " + output.role + " would be one file";
    }
    return std::string();
}
