#include "Commands.h"

#include "InfoJson.h"
#include "ModelFile.h"
#include "TexturePrefix.h"
#include "ToolMessages.h"
#include "ToolModel.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

const std::string kSuffix = ".dds";

} // namespace

int RunInfo(const ToolOptions& options)
{
    HeadlessGL gl;   // outlives the model, whose release deletes its textures
    StartTextureContext(gl);
    const TexturePrefix prefix = ChooseTexturePrefix(options.prefix, options.modelPath);

    ModelPtr model = OpenModel(options.modelPath, prefix.prefix, options.maxMemory);
    if (!model)
        return kExitFailed;

    std::vector<MeshTextureInfo> textures;
    for (int slot = 0; slot < model->meshCount; ++slot) {
        MeshTextureInfo texture;
        texture.textureName = model->meshes[slot].textureName;
        texture.texturePath = prefix.prefix + texture.textureName + kSuffix;
        texture.textureLoaded = model->meshes[slot].texture != 0;
        texture.textureError = model->meshes[slot].textureError;
        textures.push_back(texture);
    }

    const std::string json = FormatModelInfo(*model, prefix, textures);
    const bool written = std::fwrite(json.data(), 1, json.size(), stdout) == json.size();
    if (std::fflush(stdout) != 0 || !written) {
        ReportError("cannot write the standard output");
        return kExitFailed;
    }
    return kExitOk;
}
