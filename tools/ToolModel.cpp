#include "ToolModel.h"

#include "MeshTexture.h"
#include "ModelFile.h"
#include "QuotedName.h"
#include "ToolLimits.h"
#include "ToolMessages.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

namespace {

const char* DescribeError(int error)
{
    // The reader refuses what is not a regular file with EINVAL, whose own
    // text ("Invalid argument") would not say why.
    return error == EINVAL ? "not a regular file" : std::strerror(error);
}

enum class InputRead { Done, TooLarge, Failed };

// Reads standard input to its end into bytes, at most limit bytes (0: any).
InputRead ReadStandardInput(std::vector<unsigned char>& bytes, uint64_t limit, int& error)
{
    constexpr size_t kPiece = 1 << 20;
    for (;;) {
        const size_t used = bytes.size();
        bytes.resize(used + kPiece);
        const ssize_t got = read(STDIN_FILENO, bytes.data() + used, kPiece);
        bytes.resize(used + static_cast<size_t>(got > 0 ? got : 0));
        if (got == 0)
            return InputRead::Done;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = errno;
            return InputRead::Failed;
        }
        if (limit != 0 && bytes.size() > limit)
            return InputRead::TooLarge;
    }
}

} // namespace

std::string ModelDisplayName(const std::string& path)
{
    return path == kStandardInputPath ? "standard input" : QuotedName(path);
}

ModelPtr OpenModel(const std::string& path, const std::string& texturePrefix, uint64_t maxMemory,
                   TextureMode textureMode)
{
    // One run of the tool may load many models that share their textures
    // (a batch, or info on a folder): each texture file is decoded once.
    static TextureCache textures;
    ModelLoadOptions options;
    options.textureMode = textureMode;
    options.textureCache = &textures;
    options.memoryLimit = ModelMemoryBudget(maxMemory);

    ModelLoad load;
    const std::string name = ModelDisplayName(path);
    if (path == kStandardInputPath) {
        std::vector<unsigned char> bytes;
        int error = 0;
        InputRead read = InputRead::Failed;
        try {
            read = ReadStandardInput(bytes, options.memoryLimit, error);
        } catch (const std::bad_alloc&) {
            // Under a ceiling, the buffer's growth is what reaches it first.
            read = options.memoryLimit != 0 ? InputRead::TooLarge : InputRead::Failed;
            error = ENOMEM;
        }
        if (read == InputRead::TooLarge) {
            ReportError("cannot load " + name + ": more than --max-memory " + FormatMemorySize(maxMemory) +
                        " allows");
            return nullptr;
        }
        if (read == InputRead::Failed) {
            ReportError("cannot read " + name + ": " + std::strerror(error));
            return nullptr;
        }
        // The bytes are held while the model is read from them.
        if (options.memoryLimit != 0)
            options.memoryLimit = std::max<uint64_t>(options.memoryLimit - bytes.size(), 1);
        load = LoadModelBytes(bytes.data(), bytes.size(), texturePrefix, options);
    } else {
        load = LoadModel(path.c_str(), texturePrefix, options);
    }

    switch (load.failure) {
    case ModelLoadFailure::None:
        break;
    case ModelLoadFailure::CannotOpen:
        ReportError("cannot open " + name + ": " + DescribeError(load.error));
        return nullptr;
    case ModelLoadFailure::OutOfMemory:
        ReportError("cannot load " + name + ": out of memory");
        return nullptr;
    case ModelLoadFailure::OverMemoryLimit:
        ReportError("cannot load " + name + ": the model needs more memory than --max-memory " +
                    FormatMemorySize(maxMemory) + " allows");
        return nullptr;
    }
    // The viewer's message says only that a texture was not found; the
    // tool's own line after it says why, for each mesh in slot order.
    for (int slot = 0; slot < load.model->meshCount; ++slot) {
        const Mesh& mesh = load.model->meshes[slot];
        if (!mesh.textureError.empty())
            ReportError(QuotedName(TextureFilePath(texturePrefix, mesh.textureName)) + ": " + mesh.textureError);
    }
    ComputeBounds(*load.model);
    return std::move(load.model);
}
