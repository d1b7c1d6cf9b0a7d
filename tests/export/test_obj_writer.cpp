/*
 * Exports small and seeded random models, reads the OBJ and its material library back, and
 * compares them with text built here or by PrintfObj, a second writer made with snprintf. The
 * fixture moves the process into a scratch folder, because the library goes to the working
 * directory and not to a given path. Export writes and returns the OBJ text, Library reads the
 * library, and ExpectOnly checks the one recorded message box. Later tests make the OBJ or the
 * library impossible to create or write and check what is reported and which files are left. The
 * recorded messages add up within a test, so repeated exports clear them first.
 */
#include "ObjWriter.h"
#include "TestSupport.h"
#include "TestModels.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using zqmtest::AddMesh;

using zqmtest::MessageRecorder;
using zqmtest::ReadFileText;
using zqmtest::ScratchDir;

// Opens the text of an exported OBJ, even for a model without slots. As a plain pointer it cannot
// be added to a literal, hence the std::string(kHeader) where expected texts are joined.
const char* const kHeader = "mtllib zqmmodel.mtl\n";

RenderVertex Vertex(float x, float y, float z, float nx = 0, float ny = 0, float nz = 1,
                    float u = 0, float v = 0)
{
    return { x, y, z, nx, ny, nz, u, v };
}


// The lines that open a slot, with its zero-based number in both the group and the material name.
// They are expected also for a slot that has no faces or no vertices; "filename1" is the same text
// for all slots.
std::string Group(int slot)
{
    return "g ZQMObject" + std::to_string(slot) + "\nusemtl material" + std::to_string(slot) +
           "\nmtllib filename1\n";
}

// Expected library text, one block per slot, its names matching the usemtl lines of Group. A count
// of 0 gives an empty string, as for an empty model.
std::string Materials(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "newmtl material" + std::to_string(i) +
                "\nKa  0.5000  0.5000  0.5000\nKd  1.0000  1.0000  1.0000\nillum 1\n";
    return text;
}

// Gives the lines that start with prefix, in file order and without their line ends. The space in
// a prefix matters: "v " finds positions only, while "v" would take the vt and vn lines too.
std::vector<std::string> Lines(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a line end still counts; start then becomes size + 1 and the loop
        // stops.
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        // A line shorter than the prefix compares as unequal here and does not throw.
        if (line.compare(0, prefix.size(), prefix) == 0)
            lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Each test runs in a fresh working directory, where the material library
// lands, and records the message boxes instead of showing them.
class ExportObjTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The old folder has to be read before the change. The working directory belongs to the
        // whole process, so without the way back in TearDown later tests would run in this test's
        // folder.
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(work.path());
    }
    // Runs before the members are destroyed, so the process has left the scratch folder by the
    // time work goes away.
    void TearDown() override { std::filesystem::current_path(m_previous); }

    // Saves through ExportObj and returns what stands in the file afterwards. The library and the
    // message box are side effects, checked with Library and ExpectOnly. Since it reads a regular
    // file back, tests that save to a device or an impossible path call ExportObj themselves.
    std::string Export(const Model& model, const std::string& name = "model.obj")
    {
        const std::string path = work.file(name);
        ExportObj(path.c_str(), model);
        return ReadFileText(path);
    }
    std::string Library() const { return ReadFileText(work.file("zqmmodel.mtl")); }

    void ExpectOnly(const std::string& text, const std::string& caption)
    {
        // The assertion keeps shown[0] from being read in an empty list. It leaves only this
        // helper, so the calling test goes on after a failure.
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, text);
        EXPECT_EQ(messages.shown[0].caption, caption);
        EXPECT_EQ(messages.shown[0].icon, MessageIcon::None);
    }
    void ExpectSaved() { ExpectOnly("Файл сохранен", "Сообщение"); }

    ScratchDir work;
    // Collects messages for the whole test. ExpectOnly wants exactly one, so a test that exports
    // again must clear shown in between.
    MessageRecorder messages;

private:
    std::filesystem::path m_previous;
};

TEST_F(ExportObjTest, EmptyModelWritesHeaderAloneAndEmptyLibrary)
{
    Model model;
    EXPECT_EQ(Export(model), kHeader);
    // Checked on its own, so that the empty text below is known to be that of a file that was
    // made.
    ASSERT_TRUE(zqmtest::FileExists(work.file("zqmmodel.mtl")));
    EXPECT_EQ(Library(), "");
    ExpectSaved();
}

TEST_F(ExportObjTest, OneVertexLinesAsDocumented)
{
    Model model;
    AddMesh(model, { Vertex(1, 1.5f, -2, 0, 1, 0, 0.25f, 0.5f) });
    // The writer scales y by 0.6666667 and negates v: y 1.5 becomes 1.000000 and v 0.5 becomes
    // -0.500000. x, z, u and the normal go out as they are. With no indices, the group has no f
    // lines.
    EXPECT_EQ(Export(model), std::string(kHeader) +
                                 "v 1.000000 1.000000 -2.000000\n"
                                 "vt 0.250000 -0.500000\n"
                                 "vn 0.000000 1.000000 0.000000\n" +
                                 Group(0));
    EXPECT_EQ(Library(), Materials(1));
    ExpectSaved();
}

TEST_F(ExportObjTest, TwoSlotsOfThreeVertices)
{
    Model model;
    AddMesh(model, { Vertex(0, 0, 0, 0, 0, 1, 0, 0), Vertex(1, 0, 0, 0, 0, 1, 1, 0),
                     Vertex(0, 3, 0, 0, 0, 1, 0, 1) },
            { 0, 1, 2 });
    AddMesh(model, { Vertex(0, 0, 1, 1, 0, 0, 0.5f, 0.5f), Vertex(-1, 0, 1, 1, 0, 0, 1, 0.5f),
                     Vertex(0, -1.5f, 1, -1, 0, 0, 0.75f, 0) },
            { 0, 1, 2 });
    // Positions of both slots come first, then all texture coordinates, then all normals, and only
    // then the groups with their faces. The y values 3 and -1.5 turn into 2 and -1. Face numbers
    // start at 1 and run on over the slots, so index 0 of slot 1 is 0 + 3 + 1 = 4, used alike for
    // position, texture and normal.
    const std::string expected = std::string(kHeader) +
        "v 0.000000 0.000000 0.000000\n"
        "v 1.000000 0.000000 0.000000\n"
        "v 0.000000 2.000000 0.000000\n"
        "v 0.000000 0.000000 1.000000\n"
        "v -1.000000 0.000000 1.000000\n"
        "v 0.000000 -1.000000 1.000000\n"
        "vt 0.000000 -0.000000\n"
        "vt 1.000000 -0.000000\n"
        "vt 0.000000 -1.000000\n"
        "vt 0.500000 -0.500000\n"
        "vt 1.000000 -0.500000\n"
        "vt 0.750000 -0.000000\n"
        "vn 0.000000 0.000000 1.000000\n"
        "vn 0.000000 0.000000 1.000000\n"
        "vn 0.000000 0.000000 1.000000\n"
        "vn 1.000000 0.000000 0.000000\n"
        "vn 1.000000 0.000000 0.000000\n"
        "vn -1.000000 0.000000 0.000000\n" +
        Group(0) + "f 1/1/1 2/2/2 3/3/3\n" +
        Group(1) + "f 4/4/4 5/5/5 6/6/6\n";
    EXPECT_EQ(Export(model), expected);
    EXPECT_EQ(Library(), Materials(2));
    ExpectSaved();
}

// Slot 1's faces address its own vertices, which follow all of slot 0's,
// also when slot 0's triangles leave some of its vertices unused.
TEST_F(ExportObjTest, SlotOneFacesFollowSlotZeroVertexCount)
{
    struct Case {
        const char* what;
        std::vector<RenderVertex> slot0;
        std::vector<uint32_t> indices0;
        // The f lines expected in the whole file, slot 0's first. Slot 1 is the same triangle in
        // each case, so its line is the last one.
        std::vector<std::string> faces;
    };
    const RenderVertex p = Vertex(0, 0, 0);
    // The offset is slot 0's vertex count, not the number its triangles use: with four vertices
    // slot 1 starts at 0 + 4 + 1 = 5, although only three are used. Two indices make no triangle
    // (2 / 3 = 0), yet the three vertices still move slot 1 to 4. An empty slot 0 moves nothing.
    const Case cases[] = {
        { "four vertices, triangle 0 1 2", { p, p, p, p }, { 0, 1, 2 },
          { "f 1/1/1 2/2/2 3/3/3", "f 5/5/5 6/6/6 7/7/7" } },
        { "three vertices, two indices", { p, p, p }, { 0, 1 }, { "f 4/4/4 5/5/5 6/6/6" } },
        { "no vertices, no indices", {}, {}, { "f 1/1/1 2/2/2 3/3/3" } },
        { "three vertices, triangle 2 1 0", { p, p, p }, { 2, 1, 0 },
          { "f 3/3/3 2/2/2 1/1/1", "f 4/4/4 5/5/5 6/6/6" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Model model;
        AddMesh(model, c.slot0, c.indices0);
        AddMesh(model, { p, p, p }, { 0, 1, 2 });
        const std::string text = Export(model);
        EXPECT_EQ(Lines(text, "f "), c.faces);
        EXPECT_EQ(Lines(text, "v ").size(), c.slot0.size() + 3);
        // Two expected lines mean that the first belongs to slot 0, so it must stand between the
        // two group headers. Otherwise the headers must follow each other directly.
        EXPECT_NE(text.find(Group(0) + (c.faces.size() == 2 ? c.faces[0] + "\n" : "") + Group(1)),
                  std::string::npos);
    }
}

TEST_F(ExportObjTest, LeftOverIndicesAreNotWritten)
{
    Model model;
    const RenderVertex p = Vertex(0, 0, 0);
    // Seven indices make 7 / 3 = 2 whole triangles, and the last 3 is dropped. The unused
    // remainder must not turn into a short face.
    AddMesh(model, { p, p, p, p }, { 0, 1, 2, 3, 2, 1, 3 });
    const std::string text = Export(model);
    // Compares from the group to the end of the file, so anything written after the second face
    // would fail the test.
    EXPECT_EQ(text.substr(text.find(Group(0))),
              Group(0) + "f 1/1/1 2/2/2 3/3/3\nf 4/4/4 3/3/3 2/2/2\n");
}

TEST_F(ExportObjTest, TriangleNamingMissingVertexIsLeftOut)
{
    Model model;
    const RenderVertex p = Vertex(0, 0, 0);
    // Three vertices allow the indices 0 to 2. The triangle with 3 is one past the end, and
    // 0xFFFFFFFF would be -1 as a signed int, which a check against the count alone lets through.
    // The other two triangles stay, in their order.
    AddMesh(model, { p, p, p }, { 0, 1, 2, 0, 3, 1, 2, 1, 0, 0xFFFFFFFFu, 0, 1 });
    // A repeated corner is no reason to leave a triangle out: 0 1 1 becomes 4 5 5. In 0 1 2 the 2
    // equals this slot's vertex count, so the triangle goes, whatever slot 0 has at that index.
    AddMesh(model, { p, p }, { 0, 1, 1, 0, 1, 2 });
    const std::string text = Export(model);
    EXPECT_EQ(text.substr(text.find(Group(0))),
              Group(0) + "f 1/1/1 2/2/2 3/3/3\nf 3/3/3 2/2/2 1/1/1\n" +
              Group(1) + "f 4/4/4 5/5/5 5/5/5\n");
    ExpectSaved();
}

TEST_F(ExportObjTest, MirroredModelWritesTurnedPositionsAndLoadedNormals)
{
    Model model;
    AddMesh(model, { Vertex(1, 0, 0, 1, 0, 0), Vertex(0, 1.5f, 2, -1, 0.5f, 0), Vertex(-2.5f, 0, 0) },
            { 0, 1, 2 });
    // Turns the sign of x in the positions and leaves the normals as loaded. An x of 0 becomes -0,
    // which is written with its sign, and the y of 1.5 is scaled to 1 as usual.
    MirrorX(model);
    const std::string text = Export(model);
    EXPECT_EQ(Lines(text, "v "), (std::vector<std::string>{ "v -1.000000 0.000000 0.000000",
                                                            "v -0.000000 1.000000 2.000000",
                                                            "v 2.500000 0.000000 0.000000" }));
    EXPECT_EQ(Lines(text, "vn "), (std::vector<std::string>{ "vn 1.000000 0.000000 0.000000",
                                                             "vn -1.000000 0.500000 0.000000",
                                                             "vn 0.000000 0.000000 1.000000" }));
}

TEST_F(ExportObjTest, LibraryLandsInWorkingDirectoryAndFilesAreTruncated)
{
    ScratchDir elsewhere;
    const std::string objPath = elsewhere.file("out.obj");
    // Both old files are far longer than the new text, so bytes left from them would show up in
    // the comparisons.
    zqmtest::WriteFileText(objPath, std::string(100000, 'x'));
    zqmtest::WriteFileText(work.file("zqmmodel.mtl"), std::string(100000, 'y'));
    Model model;
    AddMesh(model, { Vertex(0, 0, 0) });
    ExportObj(objPath.c_str(), model);
    EXPECT_EQ(ReadFileText(objPath), std::string(kHeader) +
                                         "v 0.000000 0.000000 0.000000\n"
                                         "vt 0.000000 -0.000000\n"
                                         "vn 0.000000 0.000000 1.000000\n" +
                                         Group(0));
    EXPECT_EQ(Library(), Materials(1));
    // The OBJ's folder gets no library: its place follows the working directory, not the OBJ path.
    EXPECT_FALSE(zqmtest::FileExists(elsewhere.file("zqmmodel.mtl")));
    ExpectSaved();
}

// A model with values of every kind, two slots, and some triangles to leave
// out.
Model VariedModel(unsigned seed, int vertices0, int vertices1)
{
    // A fixed seed makes a run repeatable, but the standard leaves the distribution's exact values
    // to the library. Tests therefore compare with PrintfObj on the same model and not with stored
    // text.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-500.0f, 500.0f);
    auto vertices = [&](int count) {
        std::vector<RenderVertex> list;
        for (int k = 0; k < count; ++k)
            list.push_back({ value(random), value(random), value(random), value(random) / 500,
                             value(random) / 500, value(random) / 500, value(random) / 100,
                             value(random) / 100 });
        return list;
    };
    auto indices = [&](int count, int vertexCount) {
        std::vector<uint32_t> list;
        // Draws from 0 to vertexCount + 1, so two of the possible values name no vertex and some
        // triangles become broken ones. Callers need to pass the count the mesh will really have.
        for (int k = 0; k < count; ++k)
            list.push_back(static_cast<uint32_t>(random() % static_cast<unsigned>(vertexCount + 2)));
        return list;
    };
    Model model;
    std::vector<RenderVertex> slot0 = vertices(vertices0);
    // One vertex for the number forms that are easy to get wrong: both zeros, both infinities, a
    // NaN with and without its sign bit, and 1e30, which has 31 digits before the point.
    slot0.push_back({ 0.0f, -0.0f, std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity(), std::nanf(""), -std::nanf(""), 1e30f,
                      2e7f });
    // The + 1 counts the special vertex just added, and the + 2 leaves two indices over: for 300
    // vertices, 902 indices make 300 triangles. Slot 1 gets neither.
    AddMesh(model, slot0, indices(3 * vertices0 + 2, vertices0 + 1));
    AddMesh(model, vertices(vertices1), indices(3 * vertices1, vertices1));
    return model;
}

// The same text as a plain printf writer of the same rules.
std::string PrintfObj(const Model& model)
{
    // Follows the file's order: positions, texture coordinates and normals over all meshes, then
    // the groups. snprintf obeys the process locale, so the result is only a fair model where the
    // decimal point is a point.
    std::string text = kHeader;
    // Roomy for any line here: a float has at most 39 digits before the point, and a line holds
    // three of them.
    char line[2000];
    for (int i = 0; i < model.meshCount; ++i)
        for (const RenderVertex& p : model.meshes[i].vertices) {
            // The product is taken in double. Rounded to float first it could differ in the
            // printed digits, as floats between 256 and 512 lie about 0.00003 apart and six
            // decimals are written.
            std::snprintf(line, sizeof line, "v %f %f %f\n", p.x, p.y * static_cast<double>(0.6666667f), p.z);
            text += line;
        }
    for (int i = 0; i < model.meshCount; ++i)
        for (const RenderVertex& p : model.meshes[i].vertices) {
            std::snprintf(line, sizeof line, "vt %f %f\n", p.u, -static_cast<double>(p.v));
            text += line;
        }
    for (int i = 0; i < model.meshCount; ++i)
        for (const RenderVertex& p : model.meshes[i].vertices) {
            std::snprintf(line, sizeof line, "vn %f %f %f\n", p.nx, p.ny, p.nz);
            text += line;
        }
    // Number of vertices in the meshes before this one. It grows by the full vertexCount after
    // each mesh, also when triangles were skipped; the + 1 below makes the numbers start at 1.
    int offset = 0;
    for (int i = 0; i < model.meshCount; ++i) {
        const Mesh& mesh = model.meshes[i];
        std::snprintf(line, sizeof line, "g ZQMObject%d\nusemtl material%d\nmtllib filename1\n", i, i);
        text += line;
        for (int t = 0; t < mesh.indexCount / 3; ++t) {
            // The indices VariedModel draws are small, at most the vertex count + 1, so they fit
            // an int.
            const int a = static_cast<int>(mesh.indices[3 * t]);
            const int b = static_cast<int>(mesh.indices[3 * t + 1]);
            const int c = static_cast<int>(mesh.indices[3 * t + 2]);
            if (a >= mesh.vertexCount || b >= mesh.vertexCount || c >= mesh.vertexCount)
                continue;
            std::snprintf(line, sizeof line, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a + offset + 1,
                          a + offset + 1, a + offset + 1, b + offset + 1, b + offset + 1,
                          b + offset + 1, c + offset + 1, c + offset + 1, c + offset + 1);
            text += line;
        }
        offset += mesh.vertexCount;
    }
    return text;
}

TEST_F(ExportObjTest, VariedModelAsPrintfWritesIt)
{
    const Model model = VariedModel(11, 300, 200);
    // Makes sure the model has triangles to leave out; without them the comparison would not test
    // the skipping.
    ASSERT_GT(model.meshes[0].brokenTriangles, 0);
    const std::string text = Export(model);
    EXPECT_EQ(text, PrintfObj(model));
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(Library().find('\r'), std::string::npos);
    EXPECT_EQ(Library(), Materials(2));
    ExpectSaved();
}

TEST_F(ExportObjTest, ModelIsNotChanged)
{
    const Model original = VariedModel(5, 50, 40);
    Model model = original;
    // Marks in the bounds, which an export that worked them out anew would overwrite.
    model.boundsMin[0] = 3;
    model.boundsMax[2] = 4;
    Export(model);
    ASSERT_EQ(model.meshCount, original.meshCount);
    for (int i = 0; i < 2; ++i) {
        const Mesh& now = model.meshes[i];
        const Mesh& before = original.meshes[i];
        ASSERT_EQ(now.vertexCount, before.vertexCount);
        ASSERT_EQ(now.indexCount, before.indexCount);
        // Bytes are compared because the model holds a NaN, which is not equal to itself, and a
        // -0, which equals 0 and would hide a lost sign.
        EXPECT_EQ(std::memcmp(now.vertices.data(), before.vertices.data(),
                              before.vertices.size() * sizeof(RenderVertex)), 0);
        EXPECT_EQ(now.indices, before.indices);
    }
    EXPECT_EQ(model.boundsMin[0], 3);
    EXPECT_EQ(model.boundsMax[2], 4);
}

// GTK sets the process locale from the environment; in a Russian one printf
// writes a decimal comma. The file must not change with it.
TEST_F(ExportObjTest, TextIsTheSameInRussianLocale)
{
    // Copied into a string, since later setlocale calls may overwrite the text behind the returned
    // pointer.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "ru_RU.UTF-8"))
        GTEST_SKIP() << "the ru_RU.UTF-8 locale is not installed (scripts/install-deps.sh makes it)";
    char probe[32];
    // Shows that the locale really writes a decimal comma here; if it did not, equal files would
    // prove nothing.
    std::snprintf(probe, sizeof probe, "%f", 0.5);
    const std::string russianPrintf = probe;
    const Model model = VariedModel(3, 100, 100);
    const std::string russian = Export(model, "ru.obj");
    std::setlocale(LC_ALL, "C");
    const std::string plain = Export(model, "c.obj");
    // The locale is put back before the first check, so no failing check can leave it changed for
    // later tests. PrintfObj also runs after this, under the saved locale.
    std::setlocale(LC_ALL, saved.c_str());

    EXPECT_EQ(russianPrintf, "0,500000");   // printf would have given this away
    EXPECT_EQ(russian, plain);
    EXPECT_EQ(plain, PrintfObj(model));
    EXPECT_NE(plain.find("."), std::string::npos);
    EXPECT_EQ(plain.find(","), std::string::npos);
}

TEST_F(ExportObjTest, ObjCannotBeCreated)
{
    std::filesystem::create_directory(work.file("folder.obj"));
    // Two ways for the creation to fail: the parent folder is missing, or a folder already has the
    // name. Both give the same text without a path, and the library is not started.
    const std::string cases[] = { work.file("missing/model.obj"), work.file("folder.obj") };
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        messages.shown.clear();
        Model model;
        AddMesh(model, { Vertex(0, 0, 0) }, { 0, 0, 0 });
        ExportObj(path.c_str(), model);
        ExpectOnly("Невозможно создать файл.", "Ошибка");
        EXPECT_FALSE(zqmtest::FileExists(work.file("zqmmodel.mtl")));
    }
}

// A full device takes the bytes into the stream's buffer and refuses them
// when it is flushed: for a small file at the close, for a large one during
// the writing.
TEST_F(ExportObjTest, ObjWriteFailureIsReported)
{
    const int vertexCounts[] = { 1, 40000 };
    for (int count : vertexCounts) {
        SCOPED_TRACE(count);
        messages.shown.clear();
        // VariedModel adds one vertex to slot 0, so these are 2 and 40,001 vertices there; the
        // larger model comes to over three million bytes of vertex lines.
        const Model model = VariedModel(1, count, 1);
        ExportObj("/dev/full", model);
        ExpectOnly("Невозможно записать файл: /dev/full", "Ошибка");
        EXPECT_FALSE(zqmtest::FileExists(work.file("zqmmodel.mtl")));
    }
}

TEST_F(ExportObjTest, LibraryCannotBeCreated)
{
    std::filesystem::create_directory(work.file("zqmmodel.mtl"));
    Model model;
    AddMesh(model, { Vertex(0, 0, 0) });
    const std::string text = Export(model);
    // The OBJ is written before the library is tried, so it is complete and stays even though the
    // message reports an error.
    EXPECT_EQ(text, std::string(kHeader) + "v 0.000000 0.000000 0.000000\nvt 0.000000 -0.000000\n"
                                           "vn 0.000000 0.000000 1.000000\n" + Group(0));
    ExpectOnly("Невозможно создать файл: zqmmodel.mtl", "Ошибка");
}

TEST_F(ExportObjTest, LibraryWriteFailureIsReported)
{
    // The link lets the library open like a file and fail only when its bytes are written, which
    // gives the message for writing and not the one for creating.
    std::filesystem::create_symlink("/dev/full", work.file("zqmmodel.mtl"));
    Model model;
    AddMesh(model, { Vertex(0, 0, 0) });
    Export(model);
    ExpectOnly("Невозможно записать файл: zqmmodel.mtl", "Ошибка");
}

// The outcome names the file that failed, the step and the reason, and the
// library is left alone when the OBJ fails.
TEST_F(ExportObjTest, OutcomeNamesFileStepAndReason)
{
    std::filesystem::create_directory(work.file("folder"));
    struct Case {
        const char* what;
        std::string obj;
        std::string library;
        ObjFile file;
        SaveStep step;
        int error;
    };
    // The three cases with a failing OBJ share b.mtl, so one check after the loop shows that none
    // of them made a library. In the last two the OBJ is saved and the library fails. A folder
    // fails at the create step, a full device at the write step; error is the errno value, or 0 on
    // success.
    const Case cases[] = {
        { "both written", work.file("a.obj"), work.file("a.mtl"), ObjFile::None, SaveStep::None, 0 },
        { "OBJ in a missing folder", work.file("missing/a.obj"), work.file("b.mtl"), ObjFile::Obj,
          SaveStep::Create, ENOENT },
        { "OBJ is a folder", work.file("folder"), work.file("b.mtl"), ObjFile::Obj,
          SaveStep::Create, EISDIR },
        { "OBJ on a full device", "/dev/full", work.file("b.mtl"), ObjFile::Obj, SaveStep::Write,
          ENOSPC },
        { "library is a folder", work.file("c.obj"), work.file("folder"),
          ObjFile::MaterialLibrary, SaveStep::Create, EISDIR },
        { "library on a full device", work.file("d.obj"), "/dev/full", ObjFile::MaterialLibrary,
          SaveStep::Write, ENOSPC },
    };
    Model model;
    AddMesh(model, { Vertex(0, 0, 0) }, { 0, 0, 0 });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ObjSaveOutcome outcome = WriteObjFiles(c.obj.c_str(), c.library.c_str(), model);
        EXPECT_EQ(outcome.written(), c.file == ObjFile::None);
        EXPECT_EQ(outcome.failedFile, c.file);
        EXPECT_EQ(outcome.failedStep, c.step);
        EXPECT_EQ(outcome.error, c.error);
    }
    EXPECT_FALSE(zqmtest::FileExists(work.file("b.mtl")));
    EXPECT_EQ(ReadFileText(work.file("a.mtl")), Materials(1));
    // WriteObjFiles only returns the outcome; the message boxes come from ExportObj.
    EXPECT_TRUE(messages.shown.empty());
}

// As root, permission bits do not stop a write, so this runs only for other
// users.
TEST_F(ExportObjTest, ReadOnlyFilesAreReported)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "running as root: a read-only file can still be written";
    Model model;
    AddMesh(model, { Vertex(0, 0, 0) });
    // The file is made first and locked afterwards, as this user could not write to it once it is
    // read-only.
    zqmtest::WriteFileText(work.file("locked.obj"), "");
    chmod(work.file("locked.obj").c_str(), 0444);
    ExportObj(work.file("locked.obj").c_str(), model);
    ExpectOnly("Невозможно создать файл.", "Ошибка");

    // The failed OBJ left no library behind, so one can be made and locked here. The second export
    // then gets past its OBJ and stops at the library, whose name the message gives.
    messages.shown.clear();
    zqmtest::WriteFileText(work.file("zqmmodel.mtl"), "");
    chmod(work.file("zqmmodel.mtl").c_str(), 0444);
    ExportObj(work.file("model.obj").c_str(), model);
    ExpectOnly("Невозможно создать файл: zqmmodel.mtl", "Ошибка");
}

} // namespace
