#include "ToolModel.h"

#include "MeshTexture.h"
#include "ModelFile.h"
#include "ProcessMemory.h"
#include "QuotedName.h"
#include "ToolLimits.h"
#include "ToolMessages.h"

#ifndef _WIN32
#include <sys/mman.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

const char* DescribeError(int error)
{
    // The reader refuses what is not a regular file with EINVAL, whose own
    // text ("Invalid argument") would not say why.
    return error == EINVAL ? "not a regular file" : std::strerror(error);
}

enum class InputRead { Done, TooLarge, Failed };

// Standard input's bytes in one anonymous mapping that grows in place: the
// kernel moves its pages to a larger mapping where it cannot extend it, and
// never copies them, so holding the input takes its own size and no more.
class InputBytes {
public:
    InputBytes() = default;
    ~InputBytes()
    {
#ifdef _WIN32
        std::free(m_data);
#else
        if (m_data)
            munmap(m_data, m_capacity);
#endif
    }
    InputBytes(const InputBytes&) = delete;
    InputBytes& operator=(const InputBytes&) = delete;

    const unsigned char* data() const { return m_data; }
    size_t size() const { return m_size; }
    size_t room() const { return m_capacity - m_size; }
    unsigned char* end() { return m_data + m_size; }
    void added(size_t count) { m_size += count; }

    // Room for at least one more byte: twice the mapping, or as much as the
    // system still gives when that is too much, never more than most bytes.
    // False when not a byte more can be had.
    bool Grow(size_t most)
    {
        constexpr size_t kFirst = 1 << 20;
        size_t wanted = std::min(std::max(m_capacity * 2, kFirst), std::max(most, m_capacity + 1));
        while (wanted > m_capacity) {
#ifdef _WIN32
            // Windows has no mapping that grows in place: the heap's own.
            void* grown = std::realloc(m_data, wanted);
            if (grown) {
#else
            void* grown = m_data ? mremap(m_data, m_capacity, wanted, MREMAP_MAYMOVE)
                                 : mmap(nullptr, wanted, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (grown != MAP_FAILED) {
#endif
                m_data = static_cast<unsigned char*>(grown);
                m_capacity = wanted;
                return true;
            }
            wanted = m_capacity + (wanted - m_capacity) / 2;
        }
        return false;
    }

private:
    unsigned char* m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

// Reads standard input to its end into bytes, at most limit bytes (0: any).
InputRead ReadStandardInput(InputBytes& bytes, uint64_t limit, int& error)
{
    const size_t most = limit != 0 ? static_cast<size_t>(std::min<uint64_t>(limit + 1, SIZE_MAX)) : SIZE_MAX;
    for (;;) {
        if (bytes.room() == 0 && !bytes.Grow(most)) {
            error = ENOMEM;
            return limit != 0 ? InputRead::TooLarge : InputRead::Failed;
        }
        const ssize_t got = read(STDIN_FILENO, bytes.end(), bytes.room());
        if (got == 0)
            return InputRead::Done;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = errno;
            return InputRead::Failed;
        }
        bytes.added(static_cast<size_t>(got));
        if (limit != 0 && bytes.size() > limit)
            return InputRead::TooLarge;
    }
}

// Why the model does not fit ("the model needs at least 2.0 GiB, more than
// --max-memory 1G allows"), or standard input's bytes (needs empty: "more
// than ..."): under --max-memory, or, without it, in the memory available now.
std::string TooLargeReason(const std::string& needs, uint64_t maxMemory, uint64_t allowance)
{
    const std::string more = needs.empty() ? "more than " : needs + ", more than ";
    if (maxMemory != 0)
        return more + "--max-memory " + FormatMemorySize(maxMemory) + " allows";
    return more + "the " + FormatMemoryAmount(allowance) + " of memory available now";
}

thread_local int t_damagedModels = 0;

} // namespace

int TakeDamagedModelCount()
{
    const int count = t_damagedModels;
    t_damagedModels = 0;
    return count;
}

namespace zqm {

std::string ModelDisplayName(const std::string& path)
{
    return path == kStandardInputPath ? "standard input" : QuotedName(path);
}

ModelPtr OpenModel(const std::string& path, const std::string& texturePrefix, const ToolOptions& tool,
                   TextureMode textureMode, uint64_t* missingBytes)
{
    // One run of the tool may load many models that share their textures
    // (a batch, or info on a folder): each texture file is decoded once.
    static TextureCache textures;
    ModelLoadOptions options;
    options.textureMode = textureMode;
    options.textureCache = &textures;
    const uint64_t maxMemory = tool.maxMemory;
    const uint64_t allowance = maxMemory != 0 ? 0 : zqm::ModelMemoryAllowance();
    options.memoryLimit =
        maxMemory != 0 ? ModelMemoryBudget(maxMemory, textureMode == TextureMode::Upload) : allowance;

    ModelLoad load;
    const std::string name = ModelDisplayName(path);
    InputBytes bytes;
    if (path == kStandardInputPath) {
        int error = 0;
        const InputRead read = ReadStandardInput(bytes, options.memoryLimit, error);
        if (read == InputRead::TooLarge) {
            ReportError("cannot load " + name + ": " + TooLargeReason("", maxMemory, allowance));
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
        ReportError("cannot load " + name + ": " +
                    TooLargeReason("the model needs at least " + FormatMemoryAmount(load.memoryNeeded),
                                                   maxMemory, options.memoryLimit));
        return nullptr;
    }
    // The viewer's message says only that a texture was not found; the
    // tool's own line after it says why, for each mesh in slot order.
    for (int slot = 0; slot < load.model->meshCount; ++slot) {
        const Mesh& mesh = load.model->meshes[slot];
        if (mesh.textureError.empty())
            continue;
        // Under a ceiling, memory runs out where the ceiling is.
        const bool overCeiling = maxMemory != 0 && mesh.textureError == "out of memory";
        ReportError(QuotedName(TextureFilePath(texturePrefix, mesh.textureName)) + ": " + mesh.textureError +
                    (overCeiling ? ": the texture needs more than --max-memory " + FormatMemorySize(maxMemory) +
                                       " leaves for it"
                                 : std::string()));
    }
    if (load.missingBytes != 0) {
        ++t_damagedModels;
        const std::string damage = "damaged: the file lacks at least " + std::to_string(load.missingBytes) +
                                   (load.missingBytes == 1 ? " byte" : " bytes") + " of what it claims";
        if (tool.strict) {
            ReportError("cannot load " + name + ": " + damage + " (--strict)");
            return nullptr;
        }
        if (!missingBytes)
            ReportError(name + ": " + damage);
    }
    if (missingBytes)
        *missingBytes = load.missingBytes;
    ComputeBounds(*load.model);
    return std::move(load.model);
}

} // namespace zqm
