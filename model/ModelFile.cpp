#include "ModelFile.h"

#include "MeshTexture.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>
#include <iterator>

// Floats and indices are copied straight from the file's little-endian bytes.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the reader assumes a little-endian host");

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
        // A seek drops the stream's buffer, so seek only when the read does
        // not start where the stream already is.
        if (f.position == f.streamPosition ||
            fseeko(f.file, static_cast<off_t>(f.position), SEEK_SET) == 0)
            got = static_cast<int64_t>(std::fread(bytes, 1, static_cast<size_t>(want), f.file));
        f.streamPosition = got == want ? f.position + got : -1;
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

// Walks a block of vertex records and yields each as a RenderVertex.
// 64-byte records: position and normal at 4, u v at 56.
// 60-byte records: position and normal at 0, u v at 48.
class RecordReader {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = RenderVertex;
    using difference_type = std::ptrdiff_t;
    using pointer = const RenderVertex*;
    using reference = RenderVertex;

    RecordReader(const unsigned char* record, int64_t recordSize)
        : m_record(record), m_size(recordSize)
    {
    }
    RenderVertex operator*() const
    {
        // Two groups of four floats: x y z nx, and ny nz u v.
        const unsigned char* position = m_record + (m_size == 64 ? 4 : 0);
        float first[4], second[4];
        std::memcpy(first, position, sizeof first);
        std::memcpy(second, position + 16, 2 * sizeof(float));
        std::memcpy(second + 2, m_record + (m_size == 64 ? 56 : 48), 2 * sizeof(float));
        first[1] *= 1.5f;
        RenderVertex vertex;
        std::memcpy(&vertex.x, first, sizeof first);
        std::memcpy(&vertex.ny, second, sizeof second);
        return vertex;
    }
    RenderVertex operator[](difference_type n) const { return *(*this + n); }
    RecordReader& operator++() { m_record += m_size; return *this; }
    RecordReader operator++(int) { RecordReader was = *this; ++*this; return was; }
    RecordReader& operator--() { m_record -= m_size; return *this; }
    RecordReader operator--(int) { RecordReader was = *this; --*this; return was; }
    RecordReader& operator+=(difference_type n) { m_record += n * m_size; return *this; }
    RecordReader& operator-=(difference_type n) { m_record -= n * m_size; return *this; }
    RecordReader operator+(difference_type n) const { return RecordReader(m_record + n * m_size, m_size); }
    RecordReader operator-(difference_type n) const { return RecordReader(m_record - n * m_size, m_size); }
    difference_type operator-(const RecordReader& other) const { return (m_record - other.m_record) / m_size; }
    bool operator==(const RecordReader& other) const { return m_record == other.m_record; }
    bool operator!=(const RecordReader& other) const { return m_record != other.m_record; }
    bool operator<(const RecordReader& other) const { return m_record < other.m_record; }

private:
    const unsigned char* m_record;
    int64_t m_size;
};

// The scratch block with room for at least count bytes (and never none);
// what it held is lost.
unsigned char* Scratch(ZqmFile& f, int64_t count)
{
    if (count > f.blockSize || !f.block) {
        const int64_t size = std::max<int64_t>(count, 1);
        f.block.reset();
        f.block.reset(new unsigned char[static_cast<size_t>(size)]);
        f.blockSize = size;
    }
    return f.block.get();
}

void ReleaseScratch(ZqmFile& f)
{
    f.block.reset();
    f.blockSize = 0;
}

// Reads the vertex block of `claimed` records of recordSize bytes and
// converts the records that are wholly present, in one pass.
void ReadVertices(ZqmFile& f, int32_t claimed, int64_t recordSize, Mesh& mesh)
{
    const int64_t present = RecordsPresent(f, claimed, recordSize);
    const int64_t blockEnd = f.position + std::max<int64_t>(claimed, 0) * recordSize;
    const unsigned char* record = Scratch(f, present * recordSize);
    ReadAt(f, f.block.get(), present * recordSize);
    f.position = blockEnd;

    // Built straight from the block, so that the array is written only once.
    const RecordReader first(record, recordSize);
    mesh.vertices.assign(first, first + present);
    mesh.vertexCount = static_cast<int32_t>(present);
}

// Zero-extends count 16-bit indices and returns the largest. The bulk goes in
// whole groups of eight, which the compiler turns into vector code.
uint32_t WidenIndices(const unsigned char* __restrict in, uint32_t* __restrict out, int64_t count)
{
    const int64_t bulk = count & ~int64_t(7);
    uint16_t largest = 0;
    for (int64_t i = 0; i < bulk; ++i) {
        uint16_t index;
        std::memcpy(&index, in + 2 * i, sizeof index);
        out[i] = index;
        largest = std::max(largest, index);
    }
    for (int64_t i = bulk; i < count; ++i) {
        const uint16_t index = static_cast<uint16_t>(in[2 * i] | in[2 * i + 1] << 8);
        out[i] = index;
        largest = std::max(largest, index);
    }
    return largest;
}

// Reads the block of `claimed` 16-bit indices and widens the ones present.
// Returns the largest of them (0 when there are none).
uint32_t ReadIndices(ZqmFile& f, int32_t claimed, Mesh& mesh)
{
    const int64_t present = RecordsPresent(f, claimed, 2);
    const int64_t blockEnd = f.position + std::max<int64_t>(claimed, 0) * 2;
    const unsigned char* index = Scratch(f, present * 2);
    ReadAt(f, f.block.get(), present * 2);
    f.position = blockEnd;

    mesh.indices.resize(static_cast<size_t>(present));
    const uint32_t largest = WidenIndices(index, mesh.indices.data(), present);
    mesh.indexCount = static_cast<int32_t>(present);
    return largest;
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
    mesh.textureName = name;
    LoadMeshTexture(texturePrefix, name, mesh, f.textureMode);

    ReadWord(f);
    ReadWord(f);
    const int32_t vertexFormat = ReadWord(f);
    const int32_t vertexCount = ReadWord(f);
    ReadVertices(f, vertexCount, vertexFormat == kVertexFormat64 ? 64 : 60, mesh);
    // The last slot is filled: no vertex block follows, and the indices need
    // far less room, so the load's peak stays at one record block.
    if (model.meshCount == 2)
        ReleaseScratch(f);

    ReadWord(f);
    ReadWord(f);
    const int32_t indexCount = ReadWord(f);
    const uint32_t largestIndex = ReadIndices(f, indexCount, mesh);

    // When every index names a vertex the mesh has, no triangle is broken and
    // the search through the triangles can be spared.
    if (largestIndex < static_cast<uint32_t>(mesh.vertexCount)) {
        mesh.brokenTriangles = 0;
        mesh.wholeTriangles.clear();
    } else {
        FindBrokenTriangles(mesh);
    }
}

ModelPtr LoadModelFile(const char* path, const std::string& texturePrefix, TextureMode textureMode)
{
    // The extension loader is set up on every load that uploads; nothing uses it.
    if (textureMode == TextureMode::Upload)
        glewInit();

    ZqmFile f;
    f.textureMode = textureMode;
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
