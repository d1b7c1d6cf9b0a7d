#include "ModelFile.h"

#include "TestSupport.h"
#include "ZqmBuilder.h"

#include <gtest/gtest.h>

#include <functional>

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

} // namespace
