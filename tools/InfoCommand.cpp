#include "Commands.h"

#include "InfoJson.h"
#include "ModelFile.h"
#include "TexturePrefix.h"
#include "ToolMessages.h"
#include "ToolModel.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const std::string kMissingTexture = "Не найдена текстура:";
const std::string kSuffix = ".dds";

// A prefix under which no file can exist: /dev/null is no folder, so every
// path below it fails to open.
const std::string kNoSuchFolder = "/dev/null/";

bool IsMissingTexture(const MessageLog::Entry& entry)
{
    return entry.text.compare(0, kMissingTexture.size(), kMissingTexture) == 0;
}

// The texture name inside a path formed as prefix + name + ".dds".
bool NameFromPath(const std::string& path, const std::string& prefix, std::string& name)
{
    if (path.size() < prefix.size() + kSuffix.size() || path.compare(0, prefix.size(), prefix) != 0 ||
        path.compare(path.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
        return false;
    name = path.substr(prefix.size(), path.size() - prefix.size() - kSuffix.size());
    return true;
}

// The model keeps no texture names. A loaded mesh holds its path in
// texturePath; a failed one was named, in slot order, by its message.
// Returns false when that cannot give every name whole: texturePath keeps at
// most 255 bytes.
bool NamesFromLoad(const Model& model, const std::vector<MessageLog::Entry>& messages,
                   const std::string& prefix, std::vector<std::string>& names)
{
    size_t nextMessage = 0;
    for (int slot = 0; slot < model.meshCount; ++slot) {
        const Mesh& mesh = model.meshes[slot];
        const size_t length = strnlen(mesh.texturePath, sizeof mesh.texturePath);
        std::string path;
        if (length > 0) {
            if (length >= sizeof mesh.texturePath - 1)
                return false;
            path.assign(mesh.texturePath, length);
        } else {
            while (nextMessage < messages.size() && !IsMissingTexture(messages[nextMessage]))
                ++nextMessage;
            if (nextMessage == messages.size())
                return false;
            path = messages[nextMessage++].text.substr(kMissingTexture.size());
        }
        std::string name;
        if (!NameFromPath(path, prefix, name))
            return false;
        names.push_back(name);
    }
    return true;
}

// Reads the file once more with a prefix that makes every texture fail, so
// that each slot's message carries its whole name.
std::vector<std::string> NamesFromFailingLoad(const std::string& modelPath)
{
    std::vector<std::string> names;
    MessageLog quiet(false);
    ModelPtr again = LoadModelFile(modelPath.c_str(), kNoSuchFolder);
    if (!again)
        return names;
    for (const MessageLog::Entry& entry : quiet.entries) {
        std::string name;
        if (IsMissingTexture(entry) &&
            NameFromPath(entry.text.substr(kMissingTexture.size()), kNoSuchFolder, name))
            names.push_back(name);
    }
    return names;
}

} // namespace

int RunInfo(const ToolOptions& options)
{
    HeadlessGL gl;   // outlives the model, whose release deletes its textures
    StartTextureContext(gl);
    const std::string prefix = ChooseTexturePrefix(options.prefix, options.modelPath);

    ModelPtr model;
    std::vector<MessageLog::Entry> messages;
    {
        MessageLog log;
        model = OpenModel(options.modelPath, prefix);
        messages = log.entries;
    }
    if (!model)
        return kExitFailed;

    std::vector<std::string> names;
    if (!NamesFromLoad(*model, messages, prefix, names))
        names = NamesFromFailingLoad(options.modelPath);
    names.resize(static_cast<size_t>(model->meshCount));

    std::vector<MeshTextureInfo> textures;
    for (int slot = 0; slot < model->meshCount; ++slot) {
        MeshTextureInfo texture;
        texture.textureName = names[static_cast<size_t>(slot)];
        texture.texturePath = prefix + texture.textureName + kSuffix;
        texture.textureLoaded = model->meshes[slot].texture != 0;
        textures.push_back(texture);
    }

    const std::string json = FormatModelInfo(*model, textures);
    const bool written = std::fwrite(json.data(), 1, json.size(), stdout) == json.size();
    if (std::fflush(stdout) != 0 || !written) {
        ReportError("cannot write the standard output");
        return kExitFailed;
    }
    return kExitOk;
}
