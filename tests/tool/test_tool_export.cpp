// "zqmtool export" writes the bytes that ExportObj writes for the same
// model, with the material library beside the OBJ file.

#include "FilePath.h"
#include "ModelFile.h"
#include "ObjWriter.h"
#include "TestSupport.h"
#include "ToolProcess.h"
#include "ZqmBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zqmtest;

namespace {

struct Written {
    std::string obj;
    std::string mtl;
};

// What the viewer's Save writes: ExportObj called in this process, with the
// working directory where the material library is wanted.
Written ExportDirectly(const std::string& model, const ScratchDir& into)
{
    ModelPtr loaded;
    MessageRecorder quiet;
    loaded = LoadModelFile(model.c_str(), "/nonexistent/");
    EXPECT_TRUE(loaded);
    if (!loaded)
        return {};
    ComputeBounds(*loaded);
    char previous[4096];
    EXPECT_TRUE(getcwd(previous, sizeof previous));
    EXPECT_EQ(chdir(into.path().c_str()), 0);
    ExportObj(into.file("direct.obj").c_str(), *loaded);
    EXPECT_EQ(chdir(previous), 0);
    return { ReadFileText(into.file("direct.obj")), ReadFileText(into.file(kMaterialLibraryName)) };
}

std::string TwoSlotModel(const ScratchDir& dir)
{
    Child first;
    first.nameBlock = "wood";
    first.vertices = { { 1, 1.5f, -2, 0, 1, 0, 0.25f, 0.5f }, { 0.1f, 2, 3, 1, 0, 0, 1, 0 },
                       { -4, 0, 0.3333f, 0, 0, 1, 0, 1 }, { 7, 8, 9, 0, 0, 1, 0.5f, 0.5f } };
    first.indices = { 0, 1, 2, 2, 3, 0, 1, 2, 5, 3 };   // one broken triangle, one index left over
    Child second = first;
    second.nameBlock = "stone";
    second.vertexFormat = 0;
    second.indices = { 0, 1, 2 };
    File file;
    file.children = { first, second };
    const std::string path = dir.file("house.zqm");
    WriteFileBytes(path, file.bytes().data);
    return path;
}

TEST(Export, WritesTheViewersBytesWithTheLibraryBesideTheObj)
{
    ScratchDir models, direct, out, cwd;
    const std::string model = TwoSlotModel(models);
    const Written expected = ExportDirectly(model, direct);
    ASSERT_FALSE(expected.obj.empty());
    ASSERT_FALSE(expected.mtl.empty());

    const ToolResult run = RunTool({ "export", model, out.file("house.obj") }, cwd.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFileText(out.file("house.obj")), expected.obj);
    EXPECT_EQ(ReadFileText(out.file(kMaterialLibraryName)), expected.mtl);
    EXPECT_FALSE(FileExists(cwd.file(kMaterialLibraryName)));
    EXPECT_EQ(expected.obj.rfind("mtllib zqmmodel.mtl\n", 0), 0u);
    // Both textures are missing beside the model; then the writer's message.
    EXPECT_EQ(run.err, "Не найдена текстура:" + models.file("wood.dds") + "\n" +
                           "Не найдена текстура:" + models.file("stone.dds") + "\n" +
                           "zqmtool: " + models.file("wood.dds") + ": no such file\n" +
                           "zqmtool: " + models.file("stone.dds") + ": no such file\n" + "Файл сохранен\n");
}

// While it lives, processes started from here may write files of at most
// `bytes` bytes; this process writes nothing meanwhile.
class FileSizeCeiling {
public:
    explicit FileSizeCeiling(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit ceiling = m_previous;
        ceiling.rlim_cur = bytes;
        m_set = setrlimit(RLIMIT_FSIZE, &ceiling) == 0;
    }
    ~FileSizeCeiling() { setrlimit(RLIMIT_FSIZE, &m_previous); }
    bool set() const { return m_set; }

private:
    rlimit m_previous{};
    bool m_set = false;
};

// A save cut short by the file-size limit is a failed save that says why,
// not a process killed by the limit's signal, and the old files stay whole.
TEST(Export, SaveCutShortByTheFileSizeLimitFailsAndKeepsTheOldFiles)
{
    ScratchDir models, out;
    // About 100 KB of OBJ text, far past the limit; what the tool says on
    // standard error (a file here, under the same limit) stays well below it.
    Child mesh;
    for (int i = 0; i < 1000; ++i)
        mesh.vertices.push_back({ i * 0.5f, 1.5f, -2, 0, 1, 0, 0.25f, 0.5f });
    mesh.indices = { 0, 1, 2 };
    File file;
    file.children = { mesh };
    const std::string model = models.file("big.zqm");
    WriteFileBytes(model, file.bytes().data);
    const std::string oldObj(50, 'x'), oldLibrary(50, 'y');
    WriteFileText(out.file("house.obj"), oldObj);
    WriteFileText(out.file(kMaterialLibraryName), oldLibrary);

    ToolResult run;
    {
        FileSizeCeiling ceiling(16384);
        ASSERT_TRUE(ceiling.set());
        run = RunTool({ "export", model, out.file("house.obj") });
    }
    EXPECT_EQ(run.status, 1) << "ended by a signal or succeeded: " << run.err;
    EXPECT_NE(run.err.find("zqmtool: cannot write " + out.file("house.obj") + ": File too large"),
              std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Файл сохранен"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFileText(out.file("house.obj")), oldObj);
    EXPECT_EQ(ReadFileText(out.file(kMaterialLibraryName)), oldLibrary);
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(out.path()))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 2u) << "a temporary file was left behind";
}

TEST(Export, RelativeOutputLandsBelowTheCurrentFolder)
{
    ScratchDir models, direct, cwd;
    const std::string model = TwoSlotModel(models);
    const Written expected = ExportDirectly(model, direct);
    ASSERT_EQ(mkdir(cwd.file("sub").c_str(), 0755), 0);

    const ToolResult run = RunTool({ "export", model, "sub/house.obj" }, cwd.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFileText(cwd.file("sub/house.obj")), expected.obj);
    EXPECT_EQ(ReadFileText(cwd.file("sub/zqmmodel.mtl")), expected.mtl);
    EXPECT_FALSE(FileExists(cwd.file(kMaterialLibraryName)));

    // A bare name writes both into the current folder.
    const ToolResult here = RunTool({ "export", model, "here.obj" }, cwd.path());
    ASSERT_EQ(here.status, 0) << here.err;
    EXPECT_EQ(ReadFileText(cwd.file("here.obj")), expected.obj);
    EXPECT_EQ(ReadFileText(cwd.file(kMaterialLibraryName)), expected.mtl);
}

TEST(Export, ReplacesFilesThatAreThere)
{
    ScratchDir models, direct, out;
    const std::string model = TwoSlotModel(models);
    const Written expected = ExportDirectly(model, direct);
    WriteFileText(out.file("house.obj"), std::string(100000, 'x'));
    WriteFileText(out.file(kMaterialLibraryName), std::string(100000, 'y'));

    const ToolResult run = RunTool({ "export", model, out.file("house.obj") });
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFileText(out.file("house.obj")), expected.obj);
    EXPECT_EQ(ReadFileText(out.file(kMaterialLibraryName)), expected.mtl);
}

// The viewer's Save writes a model without meshes as the header and an
// empty library; the tool refuses it, as render refuses to draw it, so that
// a conversion of a file that is no model does not pass for one.
TEST(Export, ModelWithoutMeshesIsRefusedThoughTheViewerWritesIt)
{
    ScratchDir models, direct, out;
    File file;   // no children
    WriteFileBytes(models.file("empty.zqm"), file.bytes().data);
    const Written viewer = ExportDirectly(models.file("empty.zqm"), direct);
    EXPECT_EQ(viewer.obj, "mtllib zqmmodel.mtl\n");
    EXPECT_EQ(viewer.mtl, "");

    const ToolResult run = RunTool({ "export", models.file("empty.zqm"), out.file("empty.obj") });
    EXPECT_EQ(run.status, 1);
    // A file of no children still lacks the link words the reader walks to.
    EXPECT_EQ(run.err, "zqmtool: " + models.file("empty.zqm") +
                           ": damaged: the file lacks at least 52 bytes of what it claims\n"
                           "zqmtool: nothing to export in " + models.file("empty.zqm") + "\n");
    EXPECT_FALSE(FileExists(out.file("empty.obj")));
    EXPECT_FALSE(FileExists(out.file(kMaterialLibraryName)));
}

// Numbers that are not finite are written as the viewer's Save writes them,
// and the tool says how many there are, and where.
TEST(Export, NumbersThatAreNotFiniteAreCountedOnALineOfTheirOwn)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        std::vector<FileVertex> vertices;
        const char* says;   // empty: nothing to say
    };
    const Case cases[] = {
        { { { 1, 2, 3, 0, 0, 1, 0, 0 }, { 4, 5, 6, 0, 1, 0, 1, 1 }, { 7, 8, 9, 1, 0, 0, 0, 1 } }, "" },
        { { { nan, 2, 3, 0, 0, 1, 0, 0 }, { 4, inf, -inf, 0, 1, 0, 1, 1 }, { 7, 8, 9, 1, 0, 0, 0, 1 } },
          "3 numbers are not finite, written as nan or inf: 3 in positions" },
        { { { 1, 2, 3, nan, 0, 1, 0, inf }, { 4, 5, nan, 0, 1, 0, 1, 1 }, { 7, 8, 9, 1, 0, 0, 0, 1 } },
          "3 numbers are not finite, written as nan or inf: 1 in positions, 1 in texture coordinates, 1 in normals" },
        { { { 1, 2, 3, 0, 0, 1, 0, 0 }, { 4, 5, 6, 0, 1, 0, 1, 1 }, { 7, 8, 9, 1, 0, 0, -inf, 1 } },
          "1 number is not finite, written as nan or inf: 1 in texture coordinates" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        ScratchDir models, direct, out;
        Child child;
        child.nameBlock = "none";
        child.vertices = c.vertices;
        child.indices = { 0, 1, 2 };
        File file;
        file.children = { child };
        WriteFileBytes(models.file("m.zqm"), file.bytes().data);
        const Written expected = ExportDirectly(models.file("m.zqm"), direct);
        const ToolResult run = RunTool({ "export", models.file("m.zqm"), out.file("m.obj"), "--prefix", "/none/" });
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ReadFileText(out.file("m.obj")), expected.obj);
        const std::string said = *c.says ? "zqmtool: " + out.file("m.obj") + ": " + c.says + "\n" : "";
        EXPECT_EQ(run.err, "Не найдена текстура:/none/none.dds\nzqmtool: /none/none.dds: no such file\n"
                           "Файл сохранен\n" + said);
    }
}

// A name without an extension, or with .obj in any case, gives OBJ.
TEST(Export, NameWithoutAnExtensionGivesObj)
{
    ScratchDir models, out;
    const std::string model = TwoSlotModel(models);
    for (const char* name : { "plain", "HOUSE.OBJ", "dotted.dir/x", ".hidden" }) {
        SCOPED_TRACE(name);
        std::filesystem::create_directories(FolderPrefix(out.file(name)));
        const ToolResult run = RunTool({ "export", model, out.file(name) });
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ReadFileText(out.file(name)).rfind("mtllib zqmmodel.mtl\n", 0), 0u);
    }
}

} // namespace
