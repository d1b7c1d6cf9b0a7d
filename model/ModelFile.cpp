#include "ModelFile.h"

#include "MeshTexture.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kNameArea = 1024;       // the texture name block's buffer
constexpr int kNameMax = kNameArea - 5; // room left for ".dds" and its zero

// Reads count bytes at the current position into out and moves on by count,
// also when the file ends first; bytes the file does not have read as zero.
// Returns how many bytes the file had.
int64_t ReadAt(ZqmFile& f, void* out, int64_t count)
{
    unsigned char* bytes = static_cast<unsigned char*>(out);
    int64_t got = 0;
    if (f.position >= 0 && f.position < f.size) {
        const int64_t want = std::min(count, f.size - f.position);
        if (fseeko(f.file, static_cast<off_t>(f.position), SEEK_SET) == 0)
            got = static_cast<int64_t>(std::fread(bytes, 1, static_cast<size_t>(want), f.file));
    }
    if (count > got)
        std::memset(bytes + got, 0, static_cast<size_t>(count - got));
    f.position += count;
    return got;
}

int32_t LittleEndianWord(const unsigned char* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

float LittleEndianFloat(const unsigned char* p)
{
    const uint32_t bits = static_cast<uint32_t>(LittleEndianWord(p));
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

int32_t ReadWord(ZqmFile& f)
{
    unsigned char bytes[4];
    ReadAt(f, bytes, 4);
    return LittleEndianWord(bytes);
}

// Moves the position on by count bytes without reading them.
void Skip(ZqmFile& f, int64_t count) { f.position += count; }

// How many whole records of recordSize bytes the file has from the current
// position on, out of the count that a field claims (negative claims none).
int64_t RecordsPresent(const ZqmFile& f, int32_t count, int64_t recordSize)
{
    if (count <= 0 || f.position < 0 || f.position >= f.size)
        return 0;
    return std::min<int64_t>(count, (f.size - f.position) / recordSize);
}

// Reads the vertex block of `claimed` records of recordSize bytes and
// converts the records that are wholly present, in one pass.
void ReadVertices(ZqmFile& f, int32_t claimed, int64_t recordSize, Mesh& mesh)
{
    const int64_t present = RecordsPresent(f, claimed, recordSize);
    const int64_t blockEnd = f.position + std::max<int64_t>(claimed, 0) * recordSize;
    f.block.resize(static_cast<size_t>(present * recordSize));
    ReadAt(f, f.block.data(), present * recordSize);
    f.position = blockEnd;

    // 64-byte records: position at 4, normal at 16, u v at 56.
    // 60-byte records: position at 0, normal at 12, u v at 48.
    const size_t positionAt = recordSize == 64 ? 4 : 0;
    const size_t normalAt = recordSize == 64 ? 16 : 12;
    const size_t texCoordAt = recordSize == 64 ? 56 : 48;
    mesh.vertices.resize(static_cast<size_t>(present));
    const unsigned char* record = f.block.data();
    for (RenderVertex& vertex : mesh.vertices) {
        vertex.x = LittleEndianFloat(record + positionAt);
        vertex.y = LittleEndianFloat(record + positionAt + 4) * 1.5f;
        vertex.z = LittleEndianFloat(record + positionAt + 8);
        vertex.nx = LittleEndianFloat(record + normalAt);
        vertex.ny = LittleEndianFloat(record + normalAt + 4);
        vertex.nz = LittleEndianFloat(record + normalAt + 8);
        vertex.u = LittleEndianFloat(record + texCoordAt);
        vertex.v = LittleEndianFloat(record + texCoordAt + 4);
        record += recordSize;
    }
    mesh.vertexCount = static_cast<int32_t>(present);
}

// Reads the block of `claimed` 16-bit indices and widens the ones present.
void ReadIndices(ZqmFile& f, int32_t claimed, Mesh& mesh)
{
    const int64_t present = RecordsPresent(f, claimed, 2);
    const int64_t blockEnd = f.position + std::max<int64_t>(claimed, 0) * 2;
    f.block.resize(static_cast<size_t>(present * 2));
    ReadAt(f, f.block.data(), present * 2);
    f.position = blockEnd;

    mesh.indices.resize(static_cast<size_t>(present));
    const unsigned char* index = f.block.data();
    for (uint32_t& entry : mesh.indices) {
        entry = static_cast<uint32_t>(index[0]) | static_cast<uint32_t>(index[1]) << 8;
        index += 2;
    }
    mesh.indexCount = static_cast<int32_t>(present);
}

} // namespace

void ReadChildMesh(ZqmFile& f, int32_t offset, Model& model, const std::string& texturePrefix)
{
    if (offset < 0 || offset >= f.size || model.meshCount >= 2)
        return;
    f.position = offset;

    unsigned char header[52];
    ReadAt(f, header, sizeof header);
    if (LittleEndianWord(header) != 1 && LittleEndianWord(header + 4) != 44)
        return;

    ReadWord(f);
    const int32_t nameLength = std::max(ReadWord(f), 0);
    char nameArea[kNameArea + 1] = {};
    const int64_t blockEnd = f.position + nameLength;
    ReadAt(f, nameArea, std::min(nameLength, kNameArea));
    f.position = blockEnd;
    const std::string name(nameArea, strnlen(nameArea, kNameMax));

    Mesh& mesh = model.meshes[model.meshCount++];
    LoadMeshTexture(texturePrefix, name, mesh);

    ReadWord(f);
    ReadWord(f);
    const int32_t vertexFormat = ReadWord(f);
    const int32_t vertexCount = ReadWord(f);
    ReadVertices(f, vertexCount, vertexFormat == kVertexFormat64 ? 64 : 60, mesh);

    ReadWord(f);
    ReadWord(f);
    const int32_t indexCount = ReadWord(f);
    ReadIndices(f, indexCount, mesh);

    FindBrokenTriangles(mesh);
}

ModelPtr LoadModelFile(const char* path, const std::string& texturePrefix)
{
    glewInit(); // the extension loader is set up on every load; nothing uses it

    ZqmFile f;
    f.file = std::fopen(path, "rb");
    if (!f.file)
        return nullptr;
    if (fseeko(f.file, 0, SEEK_END) == 0)
        f.size = std::max<int64_t>(ftello(f.file), 0);

    ModelPtr model = CreateModel();

    Skip(f, 52);
    ReadWord(f);
    const int32_t leadBlockLength = ReadWord(f);
    Skip(f, std::max(leadBlockLength, 0));

    // The child positions are 32-bit sums that wrap, taken as signed offsets.
    const uint32_t link1 = static_cast<uint32_t>(ReadWord(f));
    const uint32_t afterLink1 = static_cast<uint32_t>(f.position);
    const uint32_t link2 = static_cast<uint32_t>(ReadWord(f));
    ReadWord(f);
    const uint32_t link4 = static_cast<uint32_t>(ReadWord(f));
    const uint32_t afterLink4 = static_cast<uint32_t>(f.position);

    ReadChildMesh(f, static_cast<int32_t>(link1 + afterLink1 + 3u), *model, texturePrefix);
    if (link2 != link4 + 8u)
        ReadChildMesh(f, static_cast<int32_t>(link4 + afterLink4 + 8u), *model, texturePrefix);

    std::fclose(f.file);
    return model;
}
