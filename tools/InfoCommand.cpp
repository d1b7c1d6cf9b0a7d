#include "Commands.h"

#include "InfoJson.h"
#include "MeshTexture.h"
#include "ModelFile.h"
#include "TexturePrefix.h"
#include "ToolMessages.h"
#include "ToolModel.h"

#include <cstdio>
#include <string>
#include <vector>

bool DescribeModel(const std::string& path, const ToolOptions& options, std::string& json)
{
    const TexturePrefix prefix = ChooseTexturePrefix(options.prefix, options.settingsBesideModel, path);
    // Whether each texture loads is all that info needs of it: the images
    // are decoded and dropped, and no GL context is made.
    uint64_t missingBytes = 0;
    ModelPtr model = zqm::OpenModel(path, prefix.prefix, options, TextureMode::Check, &missingBytes);
    if (!model)
        return false;

    std::vector<MeshTextureInfo> textures;
    for (int slot = 0; slot < model->meshCount; ++slot) {
        MeshTextureInfo texture;
        texture.textureName = model->meshes[slot].textureName;
        texture.texturePath = TextureFilePath(prefix.prefix, texture.textureName);
        texture.textureLoaded = model->meshes[slot].textureError.empty();
        texture.textureError = model->meshes[slot].textureError;
        textures.push_back(texture);
    }
    json = FormatModelInfo(*model, prefix, textures, missingBytes);
    return true;
}

int RunInfo(const ToolOptions& options)
{
    // One MODEL gives its object alone, unless --json-array asks for the
    // array that several give.
    if (options.modelPaths.size() > 1 || options.jsonArray)
        return RunBatchInfo(options);

    std::string json;
    if (!DescribeModel(options.modelPath, options, json))
        return kExitFailed;
    const bool written = std::fwrite(json.data(), 1, json.size(), stdout) == json.size();
    if (std::fflush(stdout) != 0 || !written) {
        ReportError("cannot write the standard output");
        return kExitFailed;
    }
    return kExitOk;
}
