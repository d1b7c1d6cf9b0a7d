#include "ToolModel.h"

#include "ModelFile.h"
#include "ToolMessages.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

bool StartTextureContext(HeadlessGL& gl)
{
    if (gl.Create(1, 1))
        return true;
    ReportError("no off-screen GL context (" + gl.error() + "); textures are not uploaded");
    return false;
}

ModelPtr OpenModel(const std::string& path, const std::string& texturePrefix, TextureMode textureMode)
{
    // The reader would take a folder for an empty file; it is no model file.
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        ReportError("cannot open " + path + ": " + std::strerror(EISDIR));
        return nullptr;
    }
    ModelPtr model = LoadModelFile(path.c_str(), texturePrefix, textureMode);
    if (!model) {
        // The reader says nothing about why; asking again gets the reason.
        errno = 0;
        std::FILE* file = std::fopen(path.c_str(), "rb");
        const int reason = errno;
        if (file)
            std::fclose(file);
        ReportError("cannot open " + path + (reason ? std::string(": ") + std::strerror(reason) : ""));
        return nullptr;
    }
    ComputeBounds(*model);
    return model;
}
