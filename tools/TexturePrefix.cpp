/*
 * Picks the prefix for a model's textures from the first source that applies and returns it with
 * that source; settings in the working folder are used as read, those in the model's folder are
 * trimmed and anchored to it.
 */
#include "TexturePrefix.h"

#include "FilePath.h"
#include "SettingsFile.h"
#include "ToolOptions.h"

#include <sys/stat.h>

namespace {

bool IsRegularFile(const std::string& path)
{
    struct stat info;
    // stat follows links, so a link to a regular file counts; a failed stat means no file.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The model's folder as a prefix: everything up to and including the last
// '/', or "./" for a bare name.
std::string ModelFolder(const std::string& modelPath)
{
    const std::string folder = FolderPrefix(modelPath);
    return folder.empty() ? "./" : folder;
}

// Takes a CR only together with the LF after it: "a\r\n" becomes "a", "a\n\n" keeps one LF, and a
// lone CR at the end stays.
void DropOneLineBreak(std::string& text)
{
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
    }
}

} // namespace

const char* PrefixSourceName(PrefixSource source)
{
    switch (source) {
    case PrefixSource::Option:
        return "option";
    case PrefixSource::WorkingFolder:
        return "working folder";
    case PrefixSource::ModelFolder:
        return "model folder";
    }
    return "";
}

TexturePrefix ChooseTexturePrefix(const std::optional<std::string>& given, bool besideModelOnly,
                                  const std::string& modelPath)
{
    if (given)
        return { *given, PrefixSource::Option };
    if (!besideModelOnly) {
        if (IsRegularFile(kSettingsFileName))
            return { ReadTexturePrefix(kSettingsFileName), PrefixSource::WorkingFolder };
        if (modelPath == kStandardInputPath)
            return { "./", PrefixSource::WorkingFolder };
    }

    const std::string folder = ModelFolder(modelPath);
    const std::string settings = folder + kSettingsFileName;
    if (!IsRegularFile(settings))
        return { folder, PrefixSource::ModelFolder };
    std::string prefix = ReadTexturePrefix(settings.c_str());
    DropOneLineBreak(prefix);
    // Joined as they stand: for models/a.mdl, "tex/" gives "models/tex/" and an empty prefix gives
    // "models/".
    if (prefix.empty() || prefix[0] != '/')
        prefix = folder + prefix;
    return { prefix, PrefixSource::ModelFolder };
}
