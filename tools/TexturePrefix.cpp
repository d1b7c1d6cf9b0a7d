#include "TexturePrefix.h"

#include "SettingsFile.h"

#include <sys/stat.h>

std::string ChooseTexturePrefix(const std::optional<std::string>& given, const std::string& modelPath)
{
    if (given)
        return *given;
    struct stat info;
    if (stat(kSettingsFileName, &info) == 0 && S_ISREG(info.st_mode))
        return ReadTexturePrefix(kSettingsFileName);
    const size_t slash = modelPath.rfind('/');
    if (slash == std::string::npos)
        return "./";
    return modelPath.substr(0, slash + 1);
}
