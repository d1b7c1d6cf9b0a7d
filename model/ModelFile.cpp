#include "ModelFile.h"

#include "LittleEndian.h"
#include "MeshTexture.h"
#include "RegularFile.h"

#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <io.h>
#include <windows.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <new>

// Floats and indices are copied straight from the file's little-endian bytes.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the reader assumes a little-endian host");

namespace {

constexpr int kNameArea = 1024;       // the texture name block's buffer
constexpr int kNameMax = kNameArea - 5; // room left for ".dds" and its zero

#ifdef _WIN32
// Windows' C library has no pread: a read at the offset through the file's
// handle.
long long pread(int fd, unsigned char* out, size_t count, int64_t offset)
{
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset));
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    const DWORD piece = count > (DWORD(1) << 30) ? (DWORD(1) << 30) : static_cast<DWORD>(count);
    DWORD got = 0;
    if (ReadFile(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), out, piece, &got, &at))
        return got;
    if (GetLastError() == ERROR_HANDLE_EOF)
        return 0;
    errno = EIO;
    return -1;
}
#endif

// Reads up to count bytes at offset, as many as the file gives before its
// end or an error; returns how many.
int64_t ReadFileAt(int fd, unsigned char* out, int64_t count, int64_t offset)
{
    int64_t got = 0;
    while (got < count) {
        const ssize_t n = pread(fd, out + got, static_cast<size_t>(count - got), static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    return got;
}

// Reads want bytes (which the file's size says it has) at the current
// position, small reads through the buffer and large ones straight into out;
// returns how many the file gave.
int64_t ReadFromFile(ZqmFile& f, unsigned char* out, int64_t want)
{
    const int64_t offset = f.position - f.bufferStart;
    if (f.bufferLength > 0 && offset >= 0 && want <= f.bufferLength - offset) {
        std::memcpy(out, f.buffer.get() + offset, static_cast<size_t>(want));
        return want;
    }
    if (want >= kFileBuffer)
        return ReadFileAt(f.fd, out, want, f.position);
    if (!f.buffer)
        f.buffer.reset(new unsigned char[kFileBuffer]);
    f.bufferStart = f.position;
    f.bufferLength = ReadFileAt(f.fd, f.buffer.get(), std::min(kFileBuffer, f.size - f.position), f.position);
    const int64_t got = std::min(want, f.bufferLength);
    std::memcpy(out, f.buffer.get(), static_cast<size_t>(got));
    return got;
}

// Reads count bytes at the current position into out and moves on by count,
// also when the input ends first; bytes the input does not have read as zero.
void ReadAt(ZqmFile& f, void* out, int64_t count)
{
    unsigned char* bytes = static_cast<unsigned char*>(out);
    int64_t got = 0;
    if (f.position >= 0 && f.position < f.size) {
        const int64_t want = std::min(count, f.size - f.position);
        if (f.bytes) {
            std::memcpy(bytes, f.bytes + f.position, static_cast<size_t>(want));
            got = want;
        } else {
            got = ReadFromFile(f, bytes, want);
        }
    }
    if (count > got)
        std::memset(bytes + got, 0, static_cast<size_t>(count - got));
    f.position += count;
    f.claimedEnd = std::max(f.claimedEnd, f.position);
}

int32_t LittleEndianWord(const unsigned char* p) { return static_cast<int32_t>(zqm::LittleEndian32(p)); }

int32_t ReadWord(ZqmFile& f)
{
    unsigned char bytes[4];
    ReadAt(f, bytes, 4);
    return LittleEndianWord(bytes);
}

// Moves the position to the end of a field or block that the input claims,
// without reading what lies before it.
void MovePast(ZqmFile& f, int64_t end)
{
    f.position = end;
    f.claimedEnd = std::max(f.claimedEnd, end);
}

// Moves the position on by count bytes without reading them.
void Skip(ZqmFile& f, int64_t count) { MovePast(f, f.position + count); }

// How many whole records of recordSize bytes the input has from the current
// position on, out of the count that a field claims (negative claims none).
int64_t RecordsPresent(const ZqmFile& f, int32_t count, int64_t recordSize)
{
    if (count <= 0 || f.position < 0 || f.position >= f.size)
        return 0;
    return std::min<int64_t>(count, (f.size - f.position) / recordSize);
}

// The next count bytes, which the input has (count at most kReadPiece), and
// moves on past them. From memory they are the input itself; from a file they
// are read into the one reused piece buffer.
const unsigned char* NextPiece(ZqmFile& f, int64_t count)
{
    if (f.bytes) {
        const unsigned char* piece = f.bytes + f.position;
        f.position += count;
        return piece;
    }
    if (!f.piece)
        f.piece.reset(new unsigned char[kReadPiece]);
    ReadAt(f, f.piece.get(), count);
    return f.piece.get();
}

// Counts an array's bytes against the caller's limit before it is made;
// false, and the load marked to stop, when they would pass it.
bool ClaimMemory(ZqmFile& f, uint64_t bytes)
{
    if (f.memoryLimit != 0 && bytes > f.memoryLimit - f.memoryClaimed) {
        f.overMemoryLimit = true;
        f.memoryNeeded = f.memoryClaimed + bytes;
        return false;
    }
    f.memoryClaimed += bytes;
    return true;
}

// 64-byte records: position and normal at 4, u v at 56.
// 60-byte records: position and normal at 0, u v at 48.
template <int64_t kRecordSize>
RenderVertex ConvertRecord(const unsigned char* record)
{
    // Two groups of four floats: x y z nx, and ny nz u v.
    const unsigned char* position = record + (kRecordSize == 64 ? 4 : 0);
    float first[4], second[4];
    std::memcpy(first, position, sizeof first);
    std::memcpy(second, position + 16, 2 * sizeof(float));
    std::memcpy(second + 2, record + (kRecordSize == 64 ? 56 : 48), 2 * sizeof(float));
    first[1] *= 1.5f;
    RenderVertex vertex;
    std::memcpy(&vertex.x, first, sizeof first);
    std::memcpy(&vertex.ny, second, sizeof second);
    return vertex;
}

// Walks a block of vertex records of kRecordSize bytes and yields each
// converted, so that the vertex array is filled straight from the block
// without being cleared first.
template <int64_t kRecordSize>
class RecordReader {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = RenderVertex;
    using difference_type = std::ptrdiff_t;
    using pointer = const RenderVertex*;
    using reference = RenderVertex;

    explicit RecordReader(const unsigned char* record) : m_record(record) {}
    RenderVertex operator*() const { return ConvertRecord<kRecordSize>(m_record); }
    RenderVertex operator[](difference_type n) const { return *(*this + n); }
    RecordReader& operator++() { m_record += kRecordSize; return *this; }
    RecordReader operator++(int) { RecordReader was = *this; ++*this; return was; }
    RecordReader& operator--() { m_record -= kRecordSize; return *this; }
    RecordReader operator--(int) { RecordReader was = *this; --*this; return was; }
    RecordReader& operator+=(difference_type n) { m_record += n * kRecordSize; return *this; }
    RecordReader& operator-=(difference_type n) { m_record -= n * kRecordSize; return *this; }
    RecordReader operator+(difference_type n) const { return RecordReader(m_record + n * kRecordSize); }
    RecordReader operator-(difference_type n) const { return RecordReader(m_record - n * kRecordSize); }
    difference_type operator-(const RecordReader& other) const { return (m_record - other.m_record) / kRecordSize; }
    bool operator==(const RecordReader& other) const { return m_record == other.m_record; }
    bool operator!=(const RecordReader& other) const { return m_record != other.m_record; }
    bool operator<(const RecordReader& other) const { return m_record < other.m_record; }

private:
    const unsigned char* m_record;
};

// Appends count vertex records of kRecordSize bytes, converted.
template <int64_t kRecordSize>
void AppendVertices(ZqmFile& f, int64_t count, std::vector<RenderVertex>& out)
{
    constexpr int64_t perPiece = kReadPiece / kRecordSize;
    for (int64_t done = 0; done < count;) {
        const int64_t n = std::min(perPiece, count - done);
        const RecordReader<kRecordSize> records(NextPiece(f, n * kRecordSize));
        out.insert(out.end(), records, records + n);
        done += n;
    }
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
        uint16_t index;
        std::memcpy(&index, in + 2 * i, sizeof index);
        out[i] = index;
        largest = std::max(largest, index);
    }
    return largest;
}

// Appends count 16-bit indices from the input to out, widened, a piece at a
// time; out has the room reserved. Returns the largest (0 when none). The
// array is cleared before each piece is widened into it: cheap next to the
// vector code that widening then gets.
uint32_t AppendIndices(ZqmFile& f, int64_t count, std::vector<uint32_t>& out)
{
    constexpr int64_t perPiece = kReadPiece / 2;
    uint32_t largest = 0;
    for (int64_t done = 0; done < count;) {
        const int64_t n = std::min(perPiece, count - done);
        const unsigned char* piece = NextPiece(f, n * 2);
        const size_t at = out.size();
        out.resize(at + static_cast<size_t>(n));
        largest = std::max(largest, WidenIndices(piece, out.data() + at, n));
        done += n;
    }
    return largest;
}

// Reads the vertex block of `claimed` records of recordSize bytes and keeps
// the records that are wholly present. False when over the memory limit.
bool ReadVertices(ZqmFile& f, int32_t claimed, int64_t recordSize, Mesh& mesh)
{
    const int64_t present = RecordsPresent(f, claimed, recordSize);
    const int64_t blockEnd = f.position + std::max<int64_t>(claimed, 0) * recordSize;
    if (!ClaimMemory(f, static_cast<uint64_t>(present) * sizeof(RenderVertex)))
        return false;
    mesh.vertices.reserve(static_cast<size_t>(present));
    if (recordSize == 64)
        AppendVertices<64>(f, present, mesh.vertices);
    else
        AppendVertices<60>(f, present, mesh.vertices);
    MovePast(f, blockEnd);
    mesh.vertexCount = static_cast<int32_t>(present);
    return true;
}

// Reads the block of `claimed` 16-bit indices and widens the ones present.
// Sets largest to the largest of them (0 when there are none). False when
// over the memory limit.
bool ReadIndices(ZqmFile& f, int32_t claimed, Mesh& mesh, uint32_t& largest)
{
    const int64_t present = RecordsPresent(f, claimed, 2);
    const int64_t blockEnd = f.position + std::max<int64_t>(claimed, 0) * 2;
    if (!ClaimMemory(f, static_cast<uint64_t>(present) * sizeof(uint32_t)))
        return false;
    mesh.indices.reserve(static_cast<size_t>(present));
    largest = AppendIndices(f, present, mesh.indices);
    MovePast(f, blockEnd);
    mesh.indexCount = static_cast<int32_t>(present);
    return true;
}

// Finds the runs of whole triangles that drawing uses. When every index
// names a vertex the mesh has, nothing is broken and the search through the
// triangles is spared. False when over the memory limit.
bool KeepDrawableRuns(ZqmFile& f, Mesh& mesh, uint32_t largestIndex)
{
    TriangleCensus census;
    if (largestIndex < static_cast<uint32_t>(mesh.vertexCount))
        census.wholeRuns = mesh.indexCount >= 3 ? 1 : 0;
    else
        census = CountBrokenTriangles(mesh);
    if (!ClaimMemory(f, static_cast<uint64_t>(census.wholeRuns) * sizeof(IndexRun)))
        return false;
    KeepWholeRuns(mesh, census);
    return true;
}

// The walk from the start of the input: the links, then up to two children.
// Out-of-memory comes out of here as std::bad_alloc.
ModelPtr ReadModel(ZqmFile& f, const std::string& texturePrefix)
{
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
    if (link2 != link4 + 8u && !f.overMemoryLimit)
        ReadChildMesh(f, static_cast<int32_t>(link4 + afterLink4 + 8u), *model, texturePrefix);
    return model;
}

// ReadModel with its failures turned into the outcome.
ModelLoad ReadModelOutcome(ZqmFile& f, const std::string& texturePrefix,
                           const ModelLoadOptions& options)
{
    ModelLoad load;
    f.memoryLimit = options.memoryLimit;
    f.textureMode = options.textureMode;
    f.textureCache = options.textureCache;
    try {
        ModelPtr model = ReadModel(f, texturePrefix);
        if (f.overMemoryLimit) {
            load.failure = ModelLoadFailure::OverMemoryLimit;
            load.memoryNeeded = f.memoryNeeded;
        } else {
            load.model = std::move(model);
        }
        load.missingBytes = static_cast<uint64_t>(std::max<int64_t>(f.claimedEnd - f.size, 0) +
                                                  f.claimedBeforeStart);
    } catch (const std::bad_alloc&) {
        load.failure = ModelLoadFailure::OutOfMemory;
    }
    return load;
}

// Closes the model's file when the load ends, however it ends.
struct FileCloser {
    int fd;
    ~FileCloser() { close(fd); }
};

} // namespace

void ReadChildMesh(ZqmFile& f, int32_t offset, Model& model, const std::string& texturePrefix)
{
    if (model.meshCount >= 2)
        return;
    // A child outside the input is claimed all the same: its header at least
    // is missing.
    if (offset < 0) {
        f.claimedBeforeStart = std::max<int64_t>(f.claimedBeforeStart, -int64_t(offset));
        return;
    }
    if (offset >= f.size) {
        f.claimedEnd = std::max<int64_t>(f.claimedEnd, int64_t(offset) + 52);
        return;
    }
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
    MovePast(f, blockEnd);
    const std::string name(nameArea, strnlen(nameArea, kNameMax));

    Mesh& mesh = model.meshes[model.meshCount++];
    mesh.textureName = name;
    LoadMeshTexture(texturePrefix, name, mesh, f.textureMode, f.textureCache);

    ReadWord(f);
    ReadWord(f);
    const int32_t vertexFormat = ReadWord(f);
    const int32_t vertexCount = ReadWord(f);
    if (!ReadVertices(f, vertexCount, vertexFormat == kVertexFormat64 ? 64 : 60, mesh))
        return;

    ReadWord(f);
    ReadWord(f);
    const int32_t indexCount = ReadWord(f);
    uint32_t largestIndex = 0;
    if (!ReadIndices(f, indexCount, mesh, largestIndex))
        return;
    KeepDrawableRuns(f, mesh, largestIndex);
}

ModelLoad LoadModel(const char* path, const std::string& texturePrefix,
                    const ModelLoadOptions& options)
{
    ModelLoad load;
    struct stat info;
    const int fd = OpenRegularFileDescriptor(path, &info);
    if (fd < 0) {
        load.failure = errno == ENOMEM ? ModelLoadFailure::OutOfMemory : ModelLoadFailure::CannotOpen;
        load.error = errno;
        return load;
    }
    const FileCloser closer{ fd };
    ZqmFile f;
    f.fd = fd;
    f.size = std::max<int64_t>(info.st_size, 0);
    return ReadModelOutcome(f, texturePrefix, options);
}

ModelLoad LoadModelBytes(const unsigned char* bytes, size_t size, const std::string& texturePrefix,
                         const ModelLoadOptions& options)
{
    static const unsigned char kNothing[1] = {};
    ZqmFile f;
    f.bytes = bytes ? bytes : kNothing;
    f.size = bytes ? static_cast<int64_t>(std::min<size_t>(size, INT64_MAX)) : 0;
    return ReadModelOutcome(f, texturePrefix, options);
}

ModelPtr LoadModelFile(const char* path, const std::string& texturePrefix)
{
    return LoadModel(path, texturePrefix, ModelLoadOptions()).model;
}
