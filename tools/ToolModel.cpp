#include "ToolModel.h"

#include "ModelFile.h"
#include "ToolMessages.h"

#include <cerrno>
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
    ModelLoadOptions options;
    options.textureMode = textureMode;
    ModelLoad load = LoadModel(path.c_str(), texturePrefix, options);
    switch (load.failure) {
    case ModelLoadFailure::None:
        break;
    case ModelLoadFailure::CannotOpen:
        ReportError("cannot open " + path + (load.error ? std::string(": ") + std::strerror(load.error) : ""));
        return nullptr;
    case ModelLoadFailure::OutOfMemory:
    case ModelLoadFailure::OverMemoryLimit:
        ReportError("cannot load " + path + ": not enough memory for the model");
        return nullptr;
    }
    ComputeBounds(*load.model);
    return std::move(load.model);
}
