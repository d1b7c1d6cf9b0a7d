// zqmtool's command line: usage errors, help, and the failures that name a
// file, each by exit status and by what it says.

#include "TestSupport.h"
#include "ToolProcess.h"
#include "ZqmBuilder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

using namespace zqmtest;

namespace {

std::string WriteSquareModel(const ScratchDir& dir, const std::string& name = "square.zqm")
{
    Child child;
    child.nameBlock = "none";
    child.vertices = { { -1, 0, 0, 0, 0, 1, 0, 0 }, { 1, 0, 0, 0, 0, 1, 1, 0 },
                       { 1, 1, 0, 0, 0, 1, 1, 1 }, { -1, 1, 0, 0, 0, 1, 0, 1 } };
    child.indices = { 0, 1, 2, 0, 2, 3 };
    File file;
    file.children = { child };
    const std::string path = dir.file(name);
    WriteFileBytes(path, file.bytes().data);
    return path;
}

struct UsageCase {
    std::vector<std::string> args;
    const char* says;   // part of the one-line reason
};

void PrintTo(const UsageCase& usage, std::ostream* out)
{
    *out << "zqmtool";
    for (const std::string& arg : usage.args)
        *out << ' ' << arg;
}

class UsageError : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UsageError, ExitsWithTwoAndShortUsageOnStandardError)
{
    const ToolResult run = RunTool(GetParam().args);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_NE(run.err.find(GetParam().says), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Usage:\n  zqmtool info MODEL"), std::string::npos) << run.err;
    // Short: the usage lines, not the whole help.
    EXPECT_EQ(run.err.find("Exit status"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    BadArguments, UsageError,
    ::testing::Values(
        UsageCase{ {}, "no command given" },
        UsageCase{ { "convert", "a.zqm" }, "unknown command convert" },
        UsageCase{ { "info" }, "info needs MODEL" },
        UsageCase{ { "export", "a.zqm" }, "export needs MODEL and OUT" },
        UsageCase{ { "render", "a.zqm" }, "render needs MODEL and OUT" },
        UsageCase{ { "export", "a.zqm", "o.obj", "b.zqm" }, "unexpected argument b.zqm" },
        UsageCase{ { "export", "--out-dir" }, "--out-dir needs a value" },
        UsageCase{ { "export", "--out-dir=", "a.zqm" }, "--out-dir needs a folder" },
        UsageCase{ { "export", "--out-dir", "d" }, "export needs MODEL" },
        UsageCase{ { "export", "a.zqm", "o.glb", "--format", "fbx" }, "--format takes obj, glb or gltf" },
        UsageCase{ { "export", "a.zqm", "o.obj", "-j", "4" }, "-j belongs to info and export --out-dir" },
        UsageCase{ { "render", "a.zqm", "o.png", "--format", "glb" }, "--format and --out-dir belong to export" },
        UsageCase{ { "info", "a.zqm", "--out-dir", "d" }, "--format and --out-dir belong to export" },
        UsageCase{ { "info", "a.zqm", "-j", "0" }, "-j takes a whole number of workers from 1 to 1024" },
        UsageCase{ { "info", "a.zqm", "-j1025" }, "-j takes a whole number" },
        UsageCase{ { "info", "a.zqm", "--jobs=two" }, "-j takes a whole number" },
        UsageCase{ { "info", "a.zqm", "-j", "+3" }, "-j takes a whole number" },
        UsageCase{ { "info", "a.zqm", "--colour" }, "unknown option --colour" },
        UsageCase{ { "info", "a.zqm", "--prefix" }, "--prefix needs a value" },
        UsageCase{ { "render", "a.zqm", "o.png", "--size", "0" }, "--size takes" },
        UsageCase{ { "render", "a.zqm", "o.png", "--size", "16385" }, "--size takes" },
        UsageCase{ { "render", "a.zqm", "o.png", "--size", "64x" }, "--size takes" },
        UsageCase{ { "render", "a.zqm", "o.png", "--size", "-64" }, "--size takes" },
        UsageCase{ { "render", "a.zqm", "o.png", "--size", "64x64x2" }, "--size takes" },
        UsageCase{ { "render", "a.zqm", "o.png", "--yaw", "12.5" }, "--yaw takes whole degrees" },
        UsageCase{ { "render", "a.zqm", "o.png", "--pitch", "up" }, "--pitch takes whole degrees" },
        UsageCase{ { "render", "a.zqm", "o.png", "--zoom", "20.5" }, "--zoom takes a number from 0 to 20" },
        UsageCase{ { "render", "a.zqm", "o.png", "--zoom", "-1" }, "--zoom takes a number from 0 to 20" },
        UsageCase{ { "render", "a.zqm", "o.png", "--zoom", "nan" }, "--zoom takes a number from 0 to 20" },
        UsageCase{ { "render", "a.zqm", "o.png", "--zoom", "3", "--fit" }, "--zoom or --fit, not both" },
        UsageCase{ { "render", "a.zqm", "o.png", "--fit=yes" }, "--fit takes no value" },
        UsageCase{ { "info", "a.zqm", "--fit" }, "belong to render" },
        UsageCase{ { "export", "a.zqm", "o.obj", "--size", "64" }, "belong to render" },
        UsageCase{ { "info", "a.zqm", "--no-shading" }, "belong to render" },
        UsageCase{ { "render", "a.zqm", "o.png", "--no-shading=1" }, "--no-shading takes no value" },
        UsageCase{ { "info", "a.zqm", "--max-memory", "63M" }, "--max-memory takes a size of at least 64M" },
        UsageCase{ { "info", "a.zqm", "--max-memory", "1X" }, "--max-memory takes a size" },
        UsageCase{ { "info", "a.zqm", "--max-memory", "-1G" }, "--max-memory takes a size" },
        UsageCase{ { "info", "a.zqm", "--max-memory", "99999999999T" }, "--max-memory takes a size" },
        UsageCase{ { "info", "a.zqm", "--max-memory", "G" }, "--max-memory takes a size" },
        UsageCase{ { "info", "a.zqm", "--time-limit", "0" }, "--time-limit takes a number of seconds above 0" },
        UsageCase{ { "info", "a.zqm", "--time-limit", "-5" }, "--time-limit takes" },
        UsageCase{ { "info", "a.zqm", "--time-limit", "inf" }, "--time-limit takes" },
        UsageCase{ { "info", "a.zqm", "--time-limit", "10s" }, "--time-limit takes" },
        // Standard input can be read once, and has no name to name an output by.
        UsageCase{ { "info", "-", "-" }, "standard input (-) can be read only once: give - as MODEL at most once" },
        UsageCase{ { "info", "a.zqm", "-", "b.zqm", "-" }, "standard input (-) can be read only once" },
        UsageCase{ { "export", "--out-dir", "d", "a.zqm", "-" },
                   "export --out-dir names each output after its model, and standard input (-) has no name" },
        // Standard output takes one file.
        UsageCase{ { "export", "a.zqm", "-", "--format", "obj" },
                   "OUT - (standard output) takes one file, and an OBJ file comes with zqmmodel.mtl beside it" },
        UsageCase{ { "export", "a.zqm", "-", "--format=gltf" },
                   "OUT - (standard output) takes one file, and a .gltf comes with its .bin and images" },
        // An extension that names no format.
        UsageCase{ { "export", "a.zqm", "x.stl" },
                   "zqmtool: cannot tell the format of x.stl from its name: name it .obj, .glb or .gltf, or give "
                   "--format obj, glb or gltf\n" },
        UsageCase{ { "export", "a.zqm", "out/x.Tar.GZ" }, "cannot tell the format of out/x.Tar.GZ from its name" },
        // Arguments that name files are quoted when they hold control characters.
        UsageCase{ { "export", "a.zqm", "o.obj", "b\nzqmtool: 1 converted" },
                   "zqmtool: unexpected argument 'b'$'\\n''zqmtool: 1 converted'\n" },
        UsageCase{ { "info\r", "a.zqm" }, "zqmtool: unknown command 'info'$'\\r'\n" }));

TEST(Options, MemorySizesTakeBinaryUnitsInAnyCase)
{
#ifdef ZQM_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer's reserved memory counts against --max-memory";
#endif
    ScratchDir dir;
    const std::string model = WriteSquareModel(dir);
    for (const char* size : { "1G", "1g", "1GiB", "1024M", "1048576k", "1073741824", "1gb" }) {
        const ToolResult run = RunTool({ "info", model, "--max-memory", size, "--time-limit", "60" });
        EXPECT_EQ(run.status, 0) << size << ": " << run.err;
        EXPECT_NE(run.out.find("\"meshCount\": 1"), std::string::npos) << size;
    }
}

TEST(Help, PrintsTheWholeUsageOnStandardOutput)
{
    for (const std::vector<std::string>& args :
         { std::vector<std::string>{ "--help" }, { "render", "--help" }, { "-h" } }) {
        const ToolResult run = RunTool(args);
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(run.err.empty()) << run.err;
        EXPECT_EQ(run.out.rfind("Usage:\n  zqmtool info MODEL... [-j N] [--prefix P]\n", 0), 0u) << run.out;
        for (const char* option : { "--fit", "--no-shading", "--max-memory SIZE", "--time-limit SECONDS",
                                    "compressed for a small file", "MODEL - reads the model from standard input",
                                    "--format F", "--out-dir DIR", "-j N, --jobs N" })
            EXPECT_NE(run.out.find(option), std::string::npos) << option;
        EXPECT_NE(run.out.find("Exit status"), std::string::npos);
    }
}

TEST(Options, TakeBothSpellingsAndStandAnywhere)
{
    ScratchDir dir;
    const std::string model = WriteSquareModel(dir);
    const ToolResult run = RunTool({ "--size=24x16", "render", "--yaw", "-30", model, "--zoom=5",
                                     dir.file("o.png"), "--prefix", dir.path() + "/" });
    ASSERT_EQ(run.status, 0) << run.err;
    const Picture picture = ReadPicture(dir.file("o.png"));
    EXPECT_EQ(picture.width, 24);
    EXPECT_EQ(picture.height, 16);
}

TEST(Options, DoubleDashEndsThemSoAFileMayStartWithADash)
{
    ScratchDir dir;
    WriteSquareModel(dir, "-odd.zqm");
    const ToolResult run = RunTool({ "info", "--", "-odd.zqm" }, dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\"meshCount\": 1"), std::string::npos) << run.out;
}

class MissingModel : public ::testing::TestWithParam<const char*> {};

TEST_P(MissingModel, ExitsWithOneNamingTheFile)
{
    ScratchDir dir;
    const std::string missing = dir.file("missing.zqm");
    std::vector<std::string> args = { GetParam(), missing };
    if (std::string(GetParam()) != "info")
        args.push_back(dir.file("out"));
    const ToolResult run = RunTool(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_NE(run.err.find("zqmtool: cannot open " + missing + ": No such file or directory"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(FileExists(dir.file("out")));
}

INSTANTIATE_TEST_SUITE_P(EveryCommand, MissingModel, ::testing::Values("info", "export", "render"));

TEST(MissingModel, AFolderIsNoModelFile)
{
    ScratchDir dir;
    const ToolResult run = RunTool({ "info", dir.path() });
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot open " + dir.path() + ": Is a directory"), std::string::npos) << run.err;
}

TEST(UnwritableOutput, ExportIntoAMissingFolderNamesTheObjFile)
{
    ScratchDir dir;
    const std::string model = WriteSquareModel(dir);
    const std::string out = dir.file("no/such/folder/model.obj");
    const ToolResult run = RunTool({ "export", model, out });
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("zqmtool: cannot write " + out), std::string::npos) << run.err;
    EXPECT_FALSE(FileExists(dir.file("zqmmodel.mtl")));
}

TEST(UnwritableOutput, ExportOntoAFolderShowsTheWritersMessageAndNamesTheFile)
{
    ScratchDir dir;
    const std::string model = WriteSquareModel(dir);
    const std::string out = dir.file("taken.obj");
    ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
    const ToolResult run = RunTool({ "export", model, out });
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("Невозможно создать файл.\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("zqmtool: cannot write " + out + ": Is a directory\n"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("Файл сохранен"), std::string::npos) << run.err;
}

TEST(UnwritableOutput, ExportWhoseMaterialLibraryCannotBeMadeNamesTheLibrary)
{
    ScratchDir dir;
    const std::string model = WriteSquareModel(dir);
    ASSERT_EQ(mkdir(dir.file("zqmmodel.mtl").c_str(), 0755), 0);
    const ToolResult run = RunTool({ "export", model, dir.file("model.obj") });
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("zqmtool: cannot write " + dir.file("zqmmodel.mtl")), std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("Файл сохранен"), std::string::npos) << run.err;
}

TEST(UnwritableOutput, RenderIntoAMissingFolderNamesThePicture)
{
    ScratchDir dir;
    const std::string model = WriteSquareModel(dir);
    const std::string out = dir.file("no/such/folder/picture.png");
    const ToolResult run = RunTool({ "render", model, out, "--size", "8" });
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("zqmtool: cannot write " + out + ": "), std::string::npos) << run.err;
}

TEST(UnwritableOutput, InfoIntoAFullStandardOutputFails)
{
    ScratchDir dir;
    const std::string model = WriteSquareModel(dir);
    // The shell hands the tool /dev/full as its standard output.
    const std::string command = std::string("'") + ZQMTOOL_PATH + "' info '" + model + "' >/dev/full 2>/dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

// The one format that is one file goes from standard input to standard
// output, with the bytes of the same export to a file.
TEST(StandardStreams, ModelFromTheInputAndGlbToTheOutput)
{
    ScratchDir dir;
    const std::string model = WriteSquareModel(dir);
    const ToolResult toFile = RunTool({ "export", model, dir.file("m.glb") });
    ASSERT_EQ(toFile.status, 0) << toFile.err;
    ToolRun how;
    how.input = ReadFileText(model);
    how.outputThroughPipe = true;
    how.cwd = dir.path();   // where the texture is looked for, as beside the model
    const ToolResult run = RunTool({ "export", "-", "-" }, how);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out == ReadFileText(dir.file("m.glb")));
    EXPECT_EQ(run.err, "Не найдена текстура:./none.dds\nzqmtool: ./none.dds: no such file\nФайл сохранен\n");
}

TEST(MissingTexture, IsReportedButIsNoFailure)
{
    ScratchDir dir;
    const std::string model = WriteSquareModel(dir);
    const ToolResult run = RunTool({ "render", model, dir.file("o.png"), "--size", "8" });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "Не найдена текстура:" + dir.path() + "/none.dds\nzqmtool: " + dir.path() +
                           "/none.dds: no such file\n");
    EXPECT_EQ(ReadPicture(dir.file("o.png")).width, 8);
}

} // namespace
