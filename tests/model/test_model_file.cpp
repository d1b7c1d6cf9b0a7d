#include "ModelFile.h"

#include "ModelChecks.h"
#include "TestSupport.h"
#include "ZqmBuilder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>

using namespace zqmtest;

namespace {

FileVertex V(float x, float y, float z) { return { x, y, z, 0.5f, 2.0f, -1.0f, 0.25f, 0.75f }; }

Child Triangle(const std::string& name = "tex", int32_t format = kFormat64)
{
    Child c;
    c.nameBlock = name;
    c.vertexFormat = format;
    c.vertices = { V(0, 0, 0), V(1, 0, 0), V(0, 2, 0) };
    c.indices = { 0, 1, 2 };
    return c;
}

// Texture messages go to whatever MessageRecorder the caller keeps alive.
ModelPtr Load(const Bytes& bytes, const std::string& prefix = "")
{
    return LoadModelFile(WriteTemp(bytes, "case.zqm").c_str(), prefix);
}

struct ReaderCase {
    const char* name;
    std::function<Bytes()> file;
    std::function<void(const Model&)> check;
};

const std::vector<ReaderCase>& ReaderCases()
{
    static const std::vector<ReaderCase> cases = {
        { "link1 of 9 puts the first child right after link4",
          [] { File f; f.leadBlock = "abc"; f.children = { Triangle() }; return f.bytes(); },
          [](const Model& m) {
              ASSERT_EQ(m.meshCount, 1);
              EXPECT_EQ(m.meshes[0].vertexCount, 3);
              EXPECT_EQ(m.meshes[0].indexCount, 3);
          } },
        { "two children fill both slots in file order",
          [] { File f; f.children = { Triangle("a"), Triangle("b", 0) };
               f.children[1].vertices.push_back(V(5, 5, 5)); return f.bytes(); },
          [](const Model& m) {
              ASSERT_EQ(m.meshCount, 2);
              EXPECT_EQ(m.meshes[0].vertexCount, 3);
              EXPECT_EQ(m.meshes[1].vertexCount, 4);
              EXPECT_EQ(m.meshes[1].vertices[3].x, 5.0f);
          } },
        { "link2 = link4 + 8 reads no second child",
          [] { File f; f.children = { Triangle(), Triangle() }; f.readSecond = false; return f.bytes(); },
          [](const Model& m) { EXPECT_EQ(m.meshCount, 1); } },
        { "a first child failing the header test leaves slot 0 to the second",
          [] { File f; f.children = { Triangle(), Triangle() };
               f.children[0].header0 = 2; f.children[0].header1 = 43;
               f.children[1].vertices.resize(1); f.children[1].indices.clear(); return f.bytes(); },
          [](const Model& m) {
              ASSERT_EQ(m.meshCount, 1);
              EXPECT_EQ(m.meshes[0].vertexCount, 1);
          } },
        { "both children failing gives an empty model",
          [] { File f; f.children = { Triangle(), Triangle() };
               for (Child& c : f.children) { c.header0 = 0; c.header1 = 0; } return f.bytes(); },
          [](const Model& m) { EXPECT_EQ(m.meshCount, 0); } },
        { "header word 0 of 1 alone is accepted",
          [] { File f; f.children = { Triangle() }; f.children[0].header1 = 7; return f.bytes(); },
          [](const Model& m) { EXPECT_EQ(m.meshCount, 1); } },
        { "header word 1 of 44 alone is accepted",
          [] { File f; f.children = { Triangle() }; f.children[0].header0 = 99; return f.bytes(); },
          [](const Model& m) { EXPECT_EQ(m.meshCount, 1); } },
        { "64-byte records: y scaled by 1.5, normal and uv copied",
          [] { File f; f.children = { Triangle() }; return f.bytes(); },
          [](const Model& m) {
              const RenderVertex& v = m.meshes[0].vertices[2];
              EXPECT_EQ(v.x, 0.0f);
              EXPECT_EQ(v.y, 3.0f);
              EXPECT_EQ(v.z, 0.0f);
              EXPECT_EQ(v.nx, 0.5f);
              EXPECT_EQ(v.ny, 2.0f);
              EXPECT_EQ(v.nz, -1.0f);
              EXPECT_EQ(v.u, 0.25f);
              EXPECT_EQ(v.v, 0.75f);
          } },
        { "any other format, 0 included, means 60-byte records",
          [] { File f; f.children = { Triangle("t", 0) }; return f.bytes(); },
          [](const Model& m) {
              ASSERT_EQ(m.meshes[0].vertexCount, 3);
              const RenderVertex& v = m.meshes[0].vertices[1];
              EXPECT_EQ(v.x, 1.0f);
              EXPECT_EQ(v.ny, 2.0f);
              EXPECT_EQ(v.u, 0.25f);
              EXPECT_EQ(v.v, 0.75f);
              EXPECT_EQ(m.meshes[0].indices, (std::vector<uint32_t>{ 0, 1, 2 }));
          } },
        { "vertex count 0 reads the index part next",
          [] { File f; f.children = { Triangle() }; f.children[0].vertices.clear();
               f.children[0].indices = { 4, 5 }; return f.bytes(); },
          [](const Model& m) {
              EXPECT_EQ(m.meshes[0].vertexCount, 0);
              EXPECT_EQ(m.meshes[0].indices, (std::vector<uint32_t>{ 4, 5 }));
              EXPECT_EQ(m.meshes[0].brokenTriangles, 0);
          } },
        { "indices widen by zero extension and a count of 7 keeps all seven",
          [] { File f; f.children = { Triangle() };
               f.children[0].indices = { 0xFFFF, 1, 2, 0, 1, 2, 0x8000 }; return f.bytes(); },
          [](const Model& m) {
              EXPECT_EQ(m.meshes[0].indexCount, 7);
              EXPECT_EQ(m.meshes[0].indices,
                        (std::vector<uint32_t>{ 65535, 1, 2, 0, 1, 2, 32768 }));
              EXPECT_EQ(m.meshes[0].brokenTriangles, 1);
          } },
        { "an index just past the vertices breaks its triangle",
          [] { File f; f.children = { Triangle() }; f.children[0].indices = { 0, 1, 2, 0, 1, 3 };
               return f.bytes(); },
          [](const Model& m) {
              const Mesh& mesh = m.meshes[0];
              EXPECT_EQ(mesh.indices, (std::vector<uint32_t>{ 0, 1, 2, 0, 1, 3 }));
              EXPECT_EQ(mesh.brokenTriangles, 1);
              ASSERT_EQ(mesh.wholeRuns.size(), 1u);
              EXPECT_EQ(mesh.wholeRuns[0].first, 0);
              EXPECT_EQ(mesh.wholeRuns[0].count, 3);
          } },
        { "an intact mesh draws its whole list as one run, not the left-over index",
          [] { File f; f.children = { Triangle() }; f.children[0].indices = { 0, 1, 2, 2, 1, 0, 1 };
               return f.bytes(); },
          [](const Model& m) {
              const Mesh& mesh = m.meshes[0];
              EXPECT_EQ(mesh.brokenTriangles, 0);
              ASSERT_EQ(mesh.wholeRuns.size(), 1u);
              EXPECT_EQ(mesh.wholeRuns[0].first, 0);
              EXPECT_EQ(mesh.wholeRuns[0].count, 6);
          } },
        { "zero counts give empty arrays",
          [] { File f; f.children = { Triangle() }; f.children[0].vertices.clear();
               f.children[0].indices.clear(); return f.bytes(); },
          [](const Model& m) {
              ASSERT_EQ(m.meshCount, 1);
              EXPECT_EQ(m.meshes[0].vertexCount, 0);
              EXPECT_EQ(m.meshes[0].indexCount, 0);
          } },
    };
    return cases;
}

TEST(LoadModelFile, Cases)
{
    for (const ReaderCase& c : ReaderCases()) {
        SCOPED_TRACE(c.name);
        MessageRecorder messages;
        ModelPtr model = Load(c.file());
        ASSERT_TRUE(model);
        c.check(*model);
    }
}

// The texture name is what the texture loader is asked for; a missing
// texture shows the path that was tried.
std::string TriedPath(const std::string& nameBlock, int32_t nameLength = kAuto,
                      const std::string& prefix = "pre/")
{
    File f;
    f.children = { Triangle(nameBlock) };
    f.children[0].nameLength = nameLength;
    MessageRecorder messages;
    ModelPtr model = Load(f.bytes(), prefix);
    EXPECT_TRUE(model);
    EXPECT_EQ(model->meshCount, 1);
    EXPECT_EQ(model->meshes[0].vertexCount, 3);   // geometry follows the whole block
    EXPECT_EQ(messages.shown.size(), 1u);
    if (messages.shown.empty())
        return "";
    EXPECT_EQ(messages.shown[0].caption, "Ошибка");
    const std::string lead = "Не найдена текстура:";
    EXPECT_EQ(messages.shown[0].text.compare(0, lead.size(), lead), 0);
    const std::string tried = messages.shown[0].text.substr(lead.size());
    EXPECT_EQ(prefix + model->meshes[0].textureName + ".dds", tried);  // the mesh keeps its name
    return tried;
}

TEST(LoadModelFile, TextureNames)
{
    EXPECT_EQ(TriedPath("wood"), "pre/wood.dds");
    EXPECT_EQ(TriedPath("", 0), "pre/.dds");
    EXPECT_EQ(TriedPath(std::string("ab\0cdef", 7)), "pre/ab.dds");
    EXPECT_EQ(TriedPath("wood.dds"), "pre/wood.dds.dds");
    EXPECT_EQ(TriedPath("tex", kAuto, "a\r\n"), "a\r\ntex.dds");
    // A block of 1024 bytes with no zero: the name keeps 1019 of them.
    EXPECT_EQ(TriedPath(std::string(1024, 'n')), "pre/" + std::string(1019, 'n') + ".dds");
    // A longer block is passed over whole; nothing overflows.
    EXPECT_EQ(TriedPath(std::string(5000, 'q')), "pre/" + std::string(1019, 'q') + ".dds");
}

TEST(LoadModelFile, TwoMissingTexturesShowTwoMessagesInSlotOrder)
{
    File f;
    f.children = { Triangle("first"), Triangle("second") };
    MessageRecorder messages;
    ModelPtr model = Load(f.bytes(), "x/");
    ASSERT_EQ(model->meshCount, 2);
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[0].text, "Не найдена текстура:x/first.dds");
    EXPECT_EQ(messages.shown[1].text, "Не найдена текстура:x/second.dds");
    EXPECT_EQ(model->meshes[0].texture, 0u);
    EXPECT_EQ(model->meshes[0].texturePath[0], '\0');
}

TEST(LoadModelFile, UnopenablePathGivesNoModelAndNoMessage)
{
    MessageRecorder messages;
    EXPECT_FALSE(LoadModelFile("/nonexistent/folder/model.zqm", ""));
    EXPECT_TRUE(messages.shown.empty());
}

TEST(LoadModelFile, LongLeadBlockIsPassedOver)
{
    File f;
    f.leadBlock = std::string(3000, 'L');
    f.children = { Triangle() };
    MessageRecorder messages;
    ModelPtr model = Load(f.bytes());
    ASSERT_EQ(model->meshCount, 1);
    EXPECT_EQ(model->meshes[0].vertexCount, 3);
}

// Hostile files: every one loads without reading outside a buffer (the
// sanitizer build runs these) and yields only what the file has.
TEST(LoadModelFile, TruncatedAtEveryLengthYieldsOnlyWholeRecords)
{
    File f;
    f.children = { Triangle(), Triangle("b", 0) };
    const Bytes whole = f.bytes();
    for (size_t length = 0; length <= whole.size(); ++length) {
        Bytes cut;
        cut.put(whole.data.data(), length);
        MessageRecorder messages;
        ModelPtr model = Load(cut);
        ASSERT_TRUE(model) << length;
        for (int i = 0; i < model->meshCount; ++i) {
            const Mesh& mesh = model->meshes[i];
            ASSERT_LE(mesh.vertexCount, 3);
            ASSERT_EQ(mesh.vertices.size(), static_cast<size_t>(mesh.vertexCount));
            ASSERT_EQ(mesh.indices.size(), static_cast<size_t>(mesh.indexCount));
            ASSERT_LE(mesh.indexCount, 3);
            for (int k = 0; k < mesh.vertexCount; ++k)  // nothing invented
                ASSERT_EQ(mesh.vertices[k].v, 0.75f) << length;
        }
    }
}

TEST(LoadModelFile, HostileCountsAndOffsets)
{
    struct Hostile {
        const char* name;
        std::function<void(Child&)> spoil;
        int32_t vertices;
        int32_t indices;
    };
    const std::vector<Hostile> cases = {
        { "huge vertex count", [](Child& c) { c.vertexCount = 0x7FFFFFFF; }, 3, 0 },
        { "negative vertex count", [](Child& c) { c.vertexCount = -5; c.vertices.clear(); }, 0, 3 },
        { "huge index count", [](Child& c) { c.indexCount = 0x7FFFFFFF; }, 3, 3 },
        { "negative index count", [](Child& c) { c.indexCount = -1; }, 3, 0 },
        { "huge name length", [](Child& c) { c.nameLength = 0x7FFFFFFF; }, 0, 0 },
        { "negative name length", [](Child& c) { c.nameLength = -100; c.nameBlock.clear(); }, 3, 3 },
    };
    for (const Hostile& h : cases) {
        SCOPED_TRACE(h.name);
        File f;
        f.children = { Triangle() };
        h.spoil(f.children[0]);
        MessageRecorder messages;
        ModelPtr model = Load(f.bytes());
        ASSERT_EQ(model->meshCount, 1);
        EXPECT_EQ(model->meshes[0].vertexCount, h.vertices);
        EXPECT_EQ(model->meshes[0].indexCount, h.indices);
    }
}

TEST(LoadModelFile, ChildOutsideTheFileAddsNoMesh)
{
    const int32_t links[] = { -200, -67, 0x7FFFFFF0, 100000 };
    for (int32_t link1 : links) {
        SCOPED_TRACE(link1);
        File f;
        f.children = { Triangle() };
        Bytes bytes = f.bytes();
        bytes.patch(60, link1);
        MessageRecorder messages;
        ModelPtr model = Load(bytes);
        ASSERT_TRUE(model);
        EXPECT_EQ(model->meshCount, 0);
        EXPECT_TRUE(messages.shown.empty());
    }
}

TEST(LoadModelFile, HugeAndNegativeLeadBlock)
{
    for (int32_t lead : { 0x7FFFFFFF, -1, -60, static_cast<int32_t>(0x80000000) }) {
        SCOPED_TRACE(lead);
        File f;
        f.children = { Triangle() };
        Bytes bytes = f.bytes();
        bytes.patch(56, lead);
        MessageRecorder messages;
        ModelPtr model = Load(bytes);
        ASSERT_TRUE(model);
        EXPECT_LE(model->meshCount, 1);
    }
}

// ---------------------------------------------------------------------------
// The outcome as a value, the two byte sources, and what the file system
// and the memory can do to a load.

// Loads bytes from memory at an odd address, in a buffer of exactly their
// size, so that the sanitizers see any read outside them or out of line.
ModelLoad LoadFromMemory(const std::vector<unsigned char>& bytes, const ModelLoadOptions& options = {})
{
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[bytes.size() + 1]);
    std::copy(bytes.begin(), bytes.end(), buffer.get() + 1);
    std::unique_ptr<unsigned char[]> exact(new unsigned char[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), exact.get());
    ModelLoad odd = LoadModelBytes(buffer.get() + 1, bytes.size(), "", options);
    ModelLoad fitted = LoadModelBytes(exact.get(), bytes.size(), "", options);
    EXPECT_EQ(odd.failure, fitted.failure);
    if (odd.model && fitted.model)
        ExpectSameModel(*odd.model, *fitted.model);
    return odd;
}

TEST(LoadModelBytes, ReadsWhatTheFileGives)
{
    for (const ReaderCase& c : ReaderCases()) {
        SCOPED_TRACE(c.name);
        MessageRecorder messages;
        const Bytes bytes = c.file();
        ModelLoad fromFile = LoadModel(WriteTemp(bytes, "case.zqm").c_str(), "");
        ModelLoad fromMemory = LoadFromMemory(bytes.data);
        ASSERT_EQ(fromFile.failure, ModelLoadFailure::None);
        ASSERT_EQ(fromMemory.failure, ModelLoadFailure::None);
        ExpectSameModel(*fromFile.model, *fromMemory.model);
        c.check(*fromMemory.model);
    }
}

TEST(LoadModelBytes, AgreesWithTheFileAtEveryTruncatedLength)
{
    File f;
    f.children = { Triangle(), Triangle("b", 0) };
    f.children[1].indices = { 0, 1, 2, 0, 1, 3, 2, 1, 0 };
    const Bytes whole = f.bytes();
    for (size_t length = 0; length <= whole.size(); ++length) {
        SCOPED_TRACE(length);
        Bytes cut;
        cut.put(whole.data.data(), length);
        MessageRecorder messages;
        ModelLoad fromFile = LoadModel(WriteTemp(cut, "cut.zqm").c_str(), "");
        ModelLoad fromMemory = LoadFromMemory(cut.data);
        ASSERT_TRUE(fromFile.model);
        ASSERT_TRUE(fromMemory.model);
        ExpectTrustworthy(*fromFile.model);
        ExpectSameModel(*fromFile.model, *fromMemory.model);
    }
}

TEST(LoadModelBytes, NoBytesGiveAnEmptyModel)
{
    ModelLoad load = LoadModelBytes(nullptr, 0, "");
    EXPECT_EQ(load.failure, ModelLoadFailure::None);
    ASSERT_TRUE(load.model);
    EXPECT_EQ(load.model->meshCount, 0);
}

// Blocks longer than one read piece come out whole and in order, from both
// sources, also when the file ends inside the second piece.
TEST(LoadModel, BlocksLongerThanOneReadPiece)
{
    struct Block {
        int32_t format;
        int64_t recordSize;
    };
    for (const Block block : { Block{ kFormat64, 64 }, Block{ 0, 60 } }) {
        SCOPED_TRACE(block.recordSize);
        const int32_t vertices = static_cast<int32_t>(kReadPiece / block.recordSize) + 5;
        const int32_t indices = static_cast<int32_t>(kReadPiece / 2) * 2 + 7;
        File f;
        Child c;
        c.vertexFormat = block.format;
        for (int32_t k = 0; k < vertices; ++k)
            c.vertices.push_back({ float(k), 2.0f * k, -float(k), 0.5f, 0.25f, 1.0f, float(k % 7), 3.0f });
        for (int32_t i = 0; i < indices; ++i)
            c.indices.push_back(static_cast<uint16_t>(i * 7 % vertices));
        f.children = { c };
        const Bytes bytes = f.bytes();

        MessageRecorder messages;
        ModelLoad load = LoadModel(WriteTemp(bytes, "long.zqm").c_str(), "");
        ASSERT_TRUE(load.model);
        const Mesh& mesh = load.model->meshes[0];
        ASSERT_EQ(mesh.vertexCount, vertices);
        for (int32_t k = 0; k < vertices; ++k) {
            ASSERT_EQ(mesh.vertices[k].x, float(k)) << k;
            ASSERT_EQ(mesh.vertices[k].y, 3.0f * k) << k;
            ASSERT_EQ(mesh.vertices[k].u, float(k % 7)) << k;
        }
        ASSERT_EQ(mesh.indexCount, indices);
        for (int32_t i = 0; i < indices; ++i)
            ASSERT_EQ(mesh.indices[i], static_cast<uint32_t>(i * 7 % vertices)) << i;
        EXPECT_EQ(mesh.brokenTriangles, 0);
        ExpectSameModel(*load.model, *LoadFromMemory(bytes.data).model);

        // Cut inside the second piece of the vertex block.
        const size_t recordsAt = bytes.size() - (4 + 4 + 4 + 2 * size_t(indices)) -
                                 size_t(vertices) * size_t(block.recordSize);
        const size_t cutAt = recordsAt + size_t(kReadPiece / block.recordSize + 2) * size_t(block.recordSize) + 9;
        Bytes cut;
        cut.put(bytes.data.data(), cutAt);
        ModelLoad cutLoad = LoadModel(WriteTemp(cut, "long-cut.zqm").c_str(), "");
        ASSERT_TRUE(cutLoad.model);
        EXPECT_EQ(cutLoad.model->meshes[0].vertexCount, kReadPiece / block.recordSize + 2);
        EXPECT_EQ(cutLoad.model->meshes[0].vertices.back().x, float(kReadPiece / block.recordSize + 1));
        EXPECT_EQ(cutLoad.model->meshes[0].indexCount, 0);
        ExpectSameModel(*cutLoad.model, *LoadFromMemory(cut.data).model);
    }
}

// The exit status of a load in a child process: the failure, and for
// CannotOpen the errno, in one byte.
int LoadOutcomeCode(const ModelLoad& load)
{
    return static_cast<int>(load.failure) * 64 + std::min(load.error, 63);
}
int OutcomeCode(ModelLoadFailure failure, int error = 0)
{
    return static_cast<int>(failure) * 64 + error;
}

// Nothing but a regular file is opened for reading, and nothing blocks: each
// load runs in a child process under a deadline, so a freeze fails the case.
TEST(LoadModel, HostilePathsNeverBlock)
{
    ScratchDir dir;
    const std::string fifo = dir.file("model-fifo.zqm");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string heldFifo = dir.file("held-fifo.zqm");
    ASSERT_EQ(mkfifo(heldFifo.c_str(), 0600), 0);
    // A writer that keeps the FIFO open but never writes: a plain read would wait.
    const int writer = open(heldFifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    WriteFileText(dir.file("empty.zqm"), "");
    std::filesystem::create_directory(dir.file("folder.zqm"));
    ASSERT_EQ(symlink(fifo.c_str(), dir.file("link-to-fifo.zqm").c_str()), 0);
    File good;
    good.children = { Triangle() };
    WriteFileBytes(dir.file("good.zqm"), good.bytes().data);
    ASSERT_EQ(symlink(dir.file("good.zqm").c_str(), dir.file("link-to-good.zqm").c_str()), 0);

    struct PathCase {
        const char* name;
        std::string path;
        int expected;
    };
    const std::vector<PathCase> cases = {
        { "FIFO without a writer", fifo, OutcomeCode(ModelLoadFailure::CannotOpen, EINVAL) },
        { "FIFO held open by a writer", heldFifo, OutcomeCode(ModelLoadFailure::CannotOpen, EINVAL) },
        { "link to a FIFO", dir.file("link-to-fifo.zqm"), OutcomeCode(ModelLoadFailure::CannotOpen, EINVAL) },
        { "/dev/zero", "/dev/zero", OutcomeCode(ModelLoadFailure::CannotOpen, EINVAL) },
        { "a folder", dir.file("folder.zqm"), OutcomeCode(ModelLoadFailure::CannotOpen, EISDIR) },
        { "missing", dir.file("missing.zqm"), OutcomeCode(ModelLoadFailure::CannotOpen, ENOENT) },
        { "an empty file", dir.file("empty.zqm"), OutcomeCode(ModelLoadFailure::None) },
        { "link to a model", dir.file("link-to-good.zqm"), OutcomeCode(ModelLoadFailure::None) },
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunInChild([&] {
                      MessageRecorder messages;
                      return LoadOutcomeCode(LoadModel(c.path.c_str(), ""));
                  }, std::chrono::seconds(20)),
                  c.expected);
        // The designed interface: no model, no message, and no wait either.
        EXPECT_EQ(RunInChild([&] {
                      MessageRecorder messages;
                      const ModelPtr model = LoadModelFile(c.path.c_str(), "");
                      return model ? 1 : messages.shown.empty() ? 0 : 2;
                  }, std::chrono::seconds(20)),
                  c.expected == 0 ? 1 : 0);
    }
    close(writer);
}

// A model of one mesh of three vertices and one triangle takes 96 bytes of
// vertices, 12 of indices and 8 for its one run: the limit counts exactly
// those, and a second mesh adds its own.
TEST(LoadModel, MemoryLimitCountsTheModelsArrays)
{
    File one;
    one.children = { Triangle() };
    File two;
    two.children = { Triangle(), Triangle() };
    struct LimitCase {
        const File* file;
        uint64_t limit;
        ModelLoadFailure failure;
    };
    const std::vector<LimitCase> cases = {
        { &one, 0, ModelLoadFailure::None },
        { &one, 116, ModelLoadFailure::None },
        { &one, 115, ModelLoadFailure::OverMemoryLimit },
        { &one, 100, ModelLoadFailure::OverMemoryLimit },
        { &one, 95, ModelLoadFailure::OverMemoryLimit },
        { &two, 232, ModelLoadFailure::None },
        { &two, 231, ModelLoadFailure::OverMemoryLimit },
        { &two, 117, ModelLoadFailure::OverMemoryLimit },
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file->children.size() << " meshes, limit " << c.limit);
        ModelLoadOptions options;
        options.memoryLimit = c.limit;
        MessageRecorder messages;
        const Bytes bytes = c.file->bytes();
        for (const ModelLoad& load : { LoadModel(WriteTemp(bytes, "limit.zqm").c_str(), "", options),
                                       LoadFromMemory(bytes.data, options) }) {
            EXPECT_EQ(load.failure, c.failure);
            EXPECT_EQ(static_cast<bool>(load.model), c.failure == ModelLoadFailure::None);
        }
    }

    // A load over the limit stops there: the second mesh's texture is never
    // asked for.
    ModelLoadOptions options;
    options.memoryLimit = 100;
    MessageRecorder messages;
    EXPECT_EQ(LoadModel(WriteTemp(two.bytes(), "limit.zqm").c_str(), "", options).failure,
              ModelLoadFailure::OverMemoryLimit);
    EXPECT_EQ(messages.shown.size(), 1u);
}

// A file of `size` bytes, almost all of it a hole, whose one mesh of three
// vertices claims 2^31 - 1 indices, all 0 but one that breaks triangle 1000.
// Returns how many indices the file holds.
int64_t WriteSparseModel(const std::string& path, int64_t size)
{
    File f;
    f.children = { Triangle() };
    f.children[0].indices.clear();
    f.children[0].indexCount = 0x7FFFFFFF;
    const Bytes start = f.bytes();
    WriteFileBytes(path, start.data);
    EXPECT_EQ(truncate(path.c_str(), size), 0);
    const uint16_t missing = 7;
    const int fd = open(path.c_str(), O_WRONLY);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(pwrite(fd, &missing, 2, static_cast<off_t>(start.size() + 2 * 3001)), 2);
    close(fd);
    return (size - static_cast<int64_t>(start.size())) / 2;
}

// Widened, the indices of a 64 MiB file take 128 MiB: read whole, with the
// one broken triangle between two runs.
TEST(LoadModel, SparseFileClaimingTheLargestIndexCount)
{
    ScratchDir dir;
    const std::string path = dir.file("sparse.zqm");
    const int64_t present = WriteSparseModel(path, int64_t(64) << 20);
    MessageRecorder messages;
    const ModelLoad load = LoadModel(path.c_str(), "");
    ASSERT_TRUE(load.model);
    const Mesh& mesh = load.model->meshes[0];
    EXPECT_EQ(mesh.indexCount, present);
    EXPECT_EQ(mesh.indices.capacity(), static_cast<size_t>(present));  // no spare room
    EXPECT_EQ(mesh.indices[3001], 7u);
    EXPECT_EQ(mesh.brokenTriangles, 1);
    ASSERT_EQ(mesh.wholeRuns.size(), 2u);
    EXPECT_EQ(mesh.wholeRuns[0].count, 3000);
    EXPECT_EQ(mesh.wholeRuns[1].first, 3003);
    EXPECT_EQ(mesh.wholeRuns[1].first + mesh.wholeRuns[1].count, mesh.indexCount / 3 * 3);
}

// The same claim in a file of 1 GB: about 2 GB of widened indices.
class SparseModel : public testing::Test {
protected:
    void SetUp() override { present = WriteSparseModel(path, int64_t(1) << 30); }

    ScratchDir dir;
    const std::string path = dir.file("sparse.zqm");
    int64_t present = 0;
};

TEST_F(SparseModel, OverTheMemoryLimitGivesNoModel)
{
    ModelLoadOptions options;
    options.memoryLimit = 64 << 20;
    MessageRecorder messages;
    const ModelLoad load = LoadModel(path.c_str(), "", options);
    EXPECT_EQ(load.failure, ModelLoadFailure::OverMemoryLimit);
    EXPECT_FALSE(load.model);
}

// Under an address-space limit of 2 GB the indices cannot be had: the load
// says so and the process goes on, or, where they fit, the model is whole.
TEST_F(SparseModel, UnderAnAddressSpaceLimitEndsNormally)
{
#ifdef ZQM_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#else
    const int status = RunInChild(
        [this] {
            const rlimit limit = { rlim_t(2) << 30, rlim_t(2) << 30 };
            if (setrlimit(RLIMIT_AS, &limit) != 0)
                return 100;
            MessageRecorder messages;
            const ModelLoad load = LoadModel(path.c_str(), "");
            if (load.failure == ModelLoadFailure::OutOfMemory && !load.model)
                return 0;
            if (load.failure != ModelLoadFailure::None || !load.model)
                return 101;
            const Mesh& mesh = load.model->meshes[0];
            return mesh.indexCount == present && mesh.brokenTriangles == 1 && mesh.wholeRuns.size() == 2
                       ? 0
                       : 102;
        },
        std::chrono::seconds(60));
    EXPECT_EQ(status, 0);
#endif
}

// How many bytes the input lacks of what it claims, by both byte sources.
uint64_t MissingBytes(const Bytes& bytes)
{
    MessageRecorder messages;
    const ModelLoad fromFile = LoadModel(WriteTemp(bytes, "missing.zqm").c_str(), "");
    const ModelLoad fromMemory = LoadFromMemory(bytes.data);
    EXPECT_EQ(fromFile.missingBytes, fromMemory.missingBytes);
    EXPECT_TRUE(fromFile.model);
    return fromFile.missingBytes;
}

// Each claim that the file cannot back, and how far it reaches.
TEST(MissingBytes, CountWhatTheClaimsReachBeyondTheFile)
{
    struct MissingCase {
        const char* name;
        std::function<Bytes()> file;
        uint64_t missing;
    };
    const auto oneChild = [](Child child) {
        File f;
        f.children = { child };
        return f.bytes();
    };
    const size_t triangleEnd = oneChild(Triangle()).size();
    const std::vector<MissingCase> cases = {
        { "a whole file", [&] { return oneChild(Triangle()); }, 0 },
        { "a whole file of two children", [] { File f; f.children = { Triangle(), Triangle("b", 0) }; return f.bytes(); }, 0 },
        { "one child, the second not asked for", [] { File f; f.children = { Triangle(), Triangle() }; f.readSecond = false; return f.bytes(); }, 0 },
        { "a file with bytes after its last block", [&] { Bytes b = oneChild(Triangle()); b.zeros(100); return b; }, 0 },
        { "the vertex count claims 10 more records",
          // less the index part's 18 bytes, which now lie inside the claimed
          // block, plus its 12 bytes of fields read at the block's end
          [&] { Child c = Triangle(); c.vertexCount = 13; return oneChild(c); }, 10 * 64 - 18 + 12 },
        { "the index count claims 4 more indices",
          [&] { Child c = Triangle(); c.indexCount = 7; return oneChild(c); }, 4 * 2 },
        { "the name block runs 2000 bytes past the end",
          [&] { Child c = Triangle(); c.nameLength = static_cast<int32_t>(triangleEnd) + 2000; return oneChild(c); },
          // then the child's fields after the block: 16 bytes up to the
          // vertex count, 12 up to the index count
          2000 + 136 + 16 + 12 },
        { "the lead block runs past the end",
          [] { Bytes b; b.zeros(52).word(0).word(1000).zeros(10); return b; },
          // the lead block, the links, and a child placed by zero links
          60 + 1000 + 16 + 52 + 8 - 70 },
        { "a second child placed at the end",
          [&] { File f; f.children = { Triangle(), Triangle() }; Bytes b = f.bytes(); b.data.resize(triangleEnd); return b; },
          52 },
        { "a second child cut inside its header",
          [&] { File f; f.children = { Triangle(), Triangle() }; Bytes b = f.bytes(); b.data.resize(triangleEnd + 10); return b; },
          // its header passes, so its fields up to the index count are claimed
          88 - 10 },
        { "a child before the start",
          [] { Bytes b; b.zeros(52).word(0).word(0).word(-1000).word(0x7000008).word(0).word(0x7000000); return b; },
          // link1 - 1000 + 67 lies 933 bytes before the start
          933 },
    };
    for (const MissingCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MissingBytes(c.file()), c.missing);
    }
}

// Every cut of a whole file lacks something; a cut inside the last block,
// past every field that places or sizes anything, lacks exactly what was cut
// off.
TEST(MissingBytes, EveryTruncatedLengthLacksWhatWasCut)
{
    File f;
    f.children = { Triangle(), Triangle("b", 0) };
    f.children[1].indices = { 0, 1, 2, 0, 1, 3, 2, 1, 0 };
    const Bytes whole = f.bytes();
    for (size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE(length);
        Bytes cut;
        cut.put(whole.data.data(), length);
        const uint64_t missing = MissingBytes(cut);
        EXPECT_GT(missing, 0u);
        if (length >= whole.size() - 2 * f.children[1].indices.size()) {
            EXPECT_EQ(missing, whole.size() - length);
        }
    }
}

// Random bytes claim what they cannot back: their lengths, counts and links
// point past the file or before it.
TEST(MissingBytes, NoiseIsDamaged)
{
    std::mt19937 random(20261219);
    for (int file = 0; file < 300; ++file) {
        Bytes noise;
        const size_t size = 1 + random() % 8192;
        for (size_t i = 0; i < size; ++i)
            noise.data.push_back(static_cast<unsigned char>(random()));
        SCOPED_TRACE(testing::Message() << "file " << file << ", " << size << " bytes");
        EXPECT_GT(MissingBytes(noise), 0u);
    }
}

// Over the limit, the outcome tells the least the model needs: the arrays
// made so far and the one refused.
TEST(LoadModel, OverTheMemoryLimitTellsWhatTheModelNeeds)
{
    File f;
    f.children = { Triangle() };
    ModelLoadOptions options;
    options.memoryLimit = 100;   // the 96 bytes of vertices fit, the 12 of indices do not
    MessageRecorder messages;
    const ModelLoad load = LoadModel(WriteTemp(f.bytes(), "need.zqm").c_str(), "", options);
    EXPECT_EQ(load.failure, ModelLoadFailure::OverMemoryLimit);
    EXPECT_EQ(load.memoryNeeded, 96u + 12u);
}

} // namespace
