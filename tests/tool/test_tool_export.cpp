// "zqmtool export" writes the bytes that ExportObj writes for the same
// model, with the material library beside the OBJ file.

#include "ModelFile.h"
#include "ObjWriter.h"
#include "TestSupport.h"
#include "ToolProcess.h"
#include "ZqmBuilder.h"

#include <gtest/gtest.h>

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

TEST(Export, ModelWithoutMeshesWritesTheHeaderAndAnEmptyLibrary)
{
    ScratchDir models, out;
    File file;   // no children
    WriteFileBytes(models.file("empty.zqm"), file.bytes().data);
    const ToolResult run = RunTool({ "export", models.file("empty.zqm"), out.file("empty.obj") });
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFileText(out.file("empty.obj")), "mtllib zqmmodel.mtl\n");
    EXPECT_TRUE(FileExists(out.file(kMaterialLibraryName)));
    EXPECT_EQ(ReadFileText(out.file(kMaterialLibraryName)), "");
}

} // namespace
