// zqmtool on what a file manager or a careless command line may hand it:
// pipes, FIFOs, devices and folders as the model, outputs that are the model
// or a device, files with nothing in them, files that claim more than any
// memory holds, and runs that would never end. Every run has a time limit,
// so a freeze fails the test instead of holding the suite.

#include "TestSupport.h"
#include "ToolProcess.h"
#include "ZqmBuilder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>

using namespace zqmtest;
using nlohmann::json;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every entry of a folder, by name, with what it is: a link's target, or a
// file's bytes. Equal snapshots mean nothing was written, made or replaced.
std::map<std::string, std::string> FolderSnapshot(const std::string& folder)
{
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_symlink())
            entries[name] = "link to " + std::filesystem::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            entries[name] = ReadFileText(entry.path().string());
        else
            entries[name] = "not a regular file";
    }
    return entries;
}

// Files that give no triangle to draw, and whether they give any vertex.
struct EmptyCase {
    const char* what;
    std::vector<unsigned char> bytes;
    int meshCount;
    bool anyVertex;
};

void PrintTo(const EmptyCase& c, std::ostream* out) { *out << c.what; }

std::vector<unsigned char> EmptyCaseBytes(int which)
{
    File file;
    Child child = SquareFile().children[0];
    switch (which) {
    case 0:   // rejected by its header test
        child.header0 = 2;
        child.header1 = 43;
        break;
    case 1:   // no vertex, so every triangle is broken
        child.vertices.clear();
        break;
    case 2:   // vertices but no triangle
        child.indices.clear();
        break;
    case 3:   // vertices, and only triangles that name a missing vertex
        child.indices = { 0, 1, 4, 7, 2, 3 };
        break;
    default:
        return file.bytes().data;   // no child at all
    }
    file.children = { child };
    return file.bytes().data;
}

class NothingToDraw : public ::testing::TestWithParam<EmptyCase> {};

TEST_P(NothingToDraw, RenderFailsAndInfoGivesNullBoundsWithoutVertices)
{
    const EmptyCase empty = GetParam();
    ScratchDir dir;
    const std::string model = dir.file("model.zqm");
    WriteFileBytes(model, empty.bytes);

    const ToolResult render = RunTool({ "render", model, dir.file("out.png"), "--size", "32", "--fit" });
    EXPECT_EQ(render.status, 1) << render.err;
    EXPECT_TRUE(Contains(render.err, "zqmtool: nothing to draw in " + model + "\n")) << render.err;
    EXPECT_FALSE(FileExists(dir.file("out.png")));

    const ToolResult run = RunTool({ "info", model });
    ASSERT_EQ(run.status, 0) << run.err;
    const json info = json::parse(run.out, nullptr, false);
    ASSERT_TRUE(info.is_object()) << run.out;
    EXPECT_EQ(info["meshCount"], empty.meshCount);
    if (empty.anyVertex) {
        EXPECT_TRUE(info["boundsMin"].is_array()) << run.out;
        EXPECT_TRUE(info["boundsMax"].is_array()) << run.out;
    } else {
        EXPECT_TRUE(info["boundsMin"].is_null()) << run.out;
        EXPECT_TRUE(info["boundsMax"].is_null()) << run.out;
    }
}

// export refuses a model that gives no vertex, as render refuses one with
// nothing to draw, and writes nothing; one with vertices is written.
TEST_P(NothingToDraw, ExportFailsWithoutAVertexAndWritesNothing)
{
    const EmptyCase empty = GetParam();
    ScratchDir dir;
    const std::string model = dir.file("model.zqm");
    WriteFileBytes(model, empty.bytes);
    for (const std::string out : { "out.obj", "out.glb", "out.gltf" }) {
        SCOPED_TRACE(out);
        ScratchDir into;
        const ToolResult run = RunTool({ "export", model, into.file(out) });
        if (empty.anyVertex) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_TRUE(FileExists(into.file(out)));
            continue;
        }
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_TRUE(Contains(run.err, "zqmtool: nothing to export in " + model + "\n")) << run.err;
        EXPECT_FALSE(Contains(run.err, "Файл сохранен")) << run.err;
        EXPECT_TRUE(FolderSnapshot(into.path()).empty()) << "nothing is written";
    }
    // In a batch it is one failed model, and the library is not written
    // for it.
    const ToolResult batch = RunTool({ "export", "--out-dir", dir.file("out"), model });
    EXPECT_EQ(batch.status, empty.anyVertex ? 0 : 1) << batch.err;
    const std::string summary = empty.anyVertex ? "1 converted, 0 failed" : "0 converted, 1 failed";
    EXPECT_TRUE(Contains(batch.err, "zqmtool: " + summary + "\n")) << batch.err;
    EXPECT_EQ(FileExists(dir.file("out/model.obj")), empty.anyVertex);
}

const unsigned char kPngStart[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                    0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0, 0x90, 0x77, 0x53, 0xde };

INSTANTIATE_TEST_SUITE_P(
    Files, NothingToDraw,
    ::testing::Values(EmptyCase{ "an empty file", {}, 0, false },
                      EmptyCase{ "a PNG picture", std::vector<unsigned char>(std::begin(kPngStart), std::end(kPngStart)), 0, false },
                      EmptyCase{ "a model without children", EmptyCaseBytes(9), 0, false },
                      EmptyCase{ "a child that fails its header test", EmptyCaseBytes(0), 0, false },
                      EmptyCase{ "a mesh without vertices", EmptyCaseBytes(1), 1, false },
                      EmptyCase{ "a mesh without triangles", EmptyCaseBytes(2), 1, true },
                      EmptyCase{ "a mesh of broken triangles only", EmptyCaseBytes(3), 1, true }));

// Anything but a regular file as MODEL is refused at once, never waited on.
struct NotAFile {
    const char* what;
    std::string (*make)(const ScratchDir&);
    const char* reason;
};

void PrintTo(const NotAFile& c, std::ostream* out) { *out << c.what; }

class ModelThatIsNoFile : public ::testing::TestWithParam<NotAFile> {};

TEST_P(ModelThatIsNoFile, IsRefusedWithAReasonByEveryCommand)
{
    ScratchDir dir;
    const std::string model = GetParam().make(dir);
    for (const char* command : { "info", "export", "render" }) {
        std::vector<std::string> args = { command, model };
        if (std::string(command) != "info")
            args.push_back(dir.file("out"));
        ToolRun how;
        how.timeLimitSeconds = 20;
        const ToolResult run = RunTool(args, how);
        EXPECT_FALSE(run.timedOut) << command;
        EXPECT_EQ(run.status, 1) << command << ": " << run.err;
        EXPECT_TRUE(Contains(run.err, "zqmtool: cannot open " + model + ": " + GetParam().reason + "\n"))
            << command << ": " << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_FALSE(FileExists(dir.file("out")));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ModelThatIsNoFile,
    ::testing::Values(NotAFile{ "a FIFO without a writer",
                                [](const ScratchDir& dir) {
                                    mkfifo(dir.file("m.zqm").c_str(), 0644);
                                    return dir.file("m.zqm");
                                },
                                "not a regular file" },
                      NotAFile{ "an endless device", [](const ScratchDir&) { return std::string("/dev/zero"); },
                                "not a regular file" },
                      NotAFile{ "a folder", [](const ScratchDir& dir) { return dir.path(); }, "Is a directory" },
                      NotAFile{ "a link to a FIFO",
                                [](const ScratchDir& dir) {
                                    mkfifo(dir.file("fifo").c_str(), 0644);
                                    std::filesystem::create_symlink(dir.file("fifo"), dir.file("link.zqm"));
                                    return dir.file("link.zqm");
                                },
                                "not a regular file" }));

// Outputs that must not be written: the model itself, however it is named,
// and for export a device, which the save would write into, with the
// library landing beside it.
struct RefusedOutput {
    const char* what;
    const char* command;
    std::string (*out)(const ScratchDir&, const std::string& model);
    const char* reason;
    std::vector<std::string> options = {};
    const char* named = nullptr;   // the file the message names, in the folder; default OUT
};

void PrintTo(const RefusedOutput& c, std::ostream* out) { *out << c.what; }

class OutputRefused : public ::testing::TestWithParam<RefusedOutput> {};

TEST_P(OutputRefused, BeforeAnythingIsReadOrWritten)
{
    const RefusedOutput refused = GetParam();
    ScratchDir dir;
    const std::string model = WriteSquare(dir);
    const std::string before = ReadFileText(model);
    const std::string out = refused.out(dir, model);
    const std::map<std::string, std::string> folder = FolderSnapshot(dir.path());
    ToolRun how;
    how.timeLimitSeconds = 20;
    std::vector<std::string> args = { refused.command, model, out };
    args.insert(args.end(), refused.options.begin(), refused.options.end());
    const ToolResult run = RunTool(args, how);
    EXPECT_EQ(run.status, 1) << run.err;
    const std::string named = refused.named ? dir.file(refused.named) : out;
    EXPECT_EQ(run.err, "zqmtool: cannot write " + named + ": " + refused.reason + "\n");
    EXPECT_EQ(ReadFileText(model), before);
    EXPECT_EQ(FolderSnapshot(dir.path()), folder) << "nothing is written";
    EXPECT_FALSE(FileExists("/dev/zqmmodel.mtl"));
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, OutputRefused,
    ::testing::Values(
        RefusedOutput{ "export onto the model", "export", [](const ScratchDir&, const std::string& m) { return m; },
                       "it is the model file" },
        RefusedOutput{ "render onto the model", "render", [](const ScratchDir&, const std::string& m) { return m; },
                       "it is the model file" },
        RefusedOutput{ "export through a link to the model", "export",
                       [](const ScratchDir& dir, const std::string& m) {
                           std::filesystem::create_symlink(m, dir.file("link.obj"));
                           return dir.file("link.obj");
                       },
                       "it is the model file" },
        RefusedOutput{ "export onto another name of the model", "export",
                       [](const ScratchDir& dir, const std::string& m) {
                           std::filesystem::create_hard_link(m, dir.file("hard.obj"));
                           return dir.file("hard.obj");
                       },
                       "it is the model file" },
        RefusedOutput{ "export into a device", "export", [](const ScratchDir&, const std::string&) { return std::string("/dev/null"); },
                       "not a regular file" },
        RefusedOutput{ "export into a FIFO", "export",
                       [](const ScratchDir& dir, const std::string&) {
                           mkfifo(dir.file("fifo.obj").c_str(), 0644);
                           return dir.file("fifo.obj");
                       },
                       "not a regular file" },
        RefusedOutput{ "glb into a device that is no terminal", "export",
                       [](const ScratchDir&, const std::string&) { return std::string("/dev/null"); },
                       "not a regular file", { "--format", "glb" } },
        // The outputs of one run against each other.
        RefusedOutput{ "export onto its own material library", "export",
                       [](const ScratchDir& dir, const std::string&) { return dir.file("zqmmodel.mtl"); },
                       "the OBJ file and the material library would be one file" },
        RefusedOutput{ "export through a link to its own library", "export",
                       [](const ScratchDir& dir, const std::string&) {
                           WriteFileText(dir.file("zqmmodel.mtl"), "newmtl kept\n");
                           std::filesystem::create_symlink("zqmmodel.mtl", dir.file("link.obj"));
                           return dir.file("link.obj");
                       },
                       "the OBJ file and the material library would be one file", {}, "zqmmodel.mtl" },
        RefusedOutput{ "export through a dangling link to its own library", "export",
                       [](const ScratchDir& dir, const std::string&) {
                           std::filesystem::create_symlink("zqmmodel.mtl", dir.file("link.obj"));
                           return dir.file("link.obj");
                       },
                       "the OBJ file and the material library would be one file", {}, "zqmmodel.mtl" },
        RefusedOutput{ "export onto another name of its own library", "export",
                       [](const ScratchDir& dir, const std::string&) {
                           WriteFileText(dir.file("zqmmodel.mtl"), "newmtl kept\n");
                           std::filesystem::create_hard_link(dir.file("zqmmodel.mtl"), dir.file("hard.obj"));
                           return dir.file("hard.obj");
                       },
                       "the OBJ file and the material library would be one file", {}, "zqmmodel.mtl" },
        RefusedOutput{ "glTF onto its own buffer", "export",
                       [](const ScratchDir& dir, const std::string&) { return dir.file("x.bin"); },
                       "the buffer and the glTF file would be one file", { "--format", "gltf" } },
        RefusedOutput{ "glTF whose buffer is another name of it", "export",
                       [](const ScratchDir& dir, const std::string&) {
                           WriteFileText(dir.file("x.gltf"), "{}");
                           std::filesystem::create_hard_link(dir.file("x.gltf"), dir.file("x.bin"));
                           return dir.file("x.gltf");
                       },
                       "the buffer and the glTF file would be one file" },
        RefusedOutput{ "glTF whose image is a link to it", "export",
                       [](const ScratchDir& dir, const std::string&) {
                           WriteFileText(dir.file("x.gltf"), "{}");
                           std::filesystem::create_symlink("x.gltf", dir.file("x_material0.png"));
                           return dir.file("x.gltf");
                       },
                       "the image for material0 and the glTF file would be one file" },
        RefusedOutput{ "glTF whose image is a link to the model", "export",
                       [](const ScratchDir& dir, const std::string& m) {
                           std::filesystem::create_symlink(m, dir.file("x_material1.png"));
                           return dir.file("x.gltf");
                       },
                       "it is the model file", {}, "x_material1.png" }));

TEST(OutputRefused, ExportWhoseLibraryWouldBeTheModel)
{
    ScratchDir dir;
    // A model that happens to be named like the material library.
    const std::string model = WriteSquare(dir, "zqmmodel.mtl");
    const std::string before = ReadFileText(model);
    const ToolResult run = RunTool({ "export", model, dir.file("out.obj") });
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "zqmtool: cannot write " + model + ": it is the model file\n");
    EXPECT_EQ(ReadFileText(model), before);
    EXPECT_FALSE(FileExists(dir.file("out.obj")));
}

TEST(OutputRefused, RenderWritesIntoADeviceButNeverWaitsForAReader)
{
    ScratchDir dir;
    const std::string model = WriteSquare(dir);
    ToolRun how;
    how.timeLimitSeconds = 20;
    // A picture may go to a device, such as standard output's.
    const ToolResult device = RunTool({ "render", model, "/dev/null", "--size", "8" }, how);
    EXPECT_EQ(device.status, 0) << device.err;
    // A FIFO that nobody reads fails at once instead of waiting.
    ASSERT_EQ(mkfifo(dir.file("fifo.png").c_str(), 0644), 0);
    const ToolResult fifo = RunTool({ "render", model, dir.file("fifo.png"), "--size", "8" }, how);
    EXPECT_FALSE(fifo.timedOut);
    EXPECT_EQ(fifo.status, 1);
    EXPECT_TRUE(Contains(fifo.err, "zqmtool: cannot write " + dir.file("fifo.png") + ": ")) << fifo.err;
}

// A batch checks every file it will write, its shared material library too,
// against every model of the run and against each other, before it writes
// any: a refused one leaves the models and the folder as they were.
struct RefusedBatch {
    const char* what;
    const char* format;
    // Sets up in/ and out/ (the models are in/a.zqm and in/b.zqm) and gives
    // the line that refuses the run, with in and out as the folders' paths.
    std::string (*make)(const std::string& in, const std::string& out);
};

void PrintTo(const RefusedBatch& c, std::ostream* out) { *out << c.what; }

class BatchRefused : public ::testing::TestWithParam<RefusedBatch> {};

TEST_P(BatchRefused, BeforeAnythingIsWritten)
{
    ScratchDir dir;
    const std::string in = dir.file("in"), out = dir.file("out");
    std::filesystem::create_directory(in);
    std::filesystem::create_directory(out);
    WriteSquare(dir, "in/a.zqm");
    WriteSquare(dir, "in/b.zqm");
    const std::string line = GetParam().make(in, out);
    const std::map<std::string, std::string> models = FolderSnapshot(in), outputs = FolderSnapshot(out);
    ToolRun how;
    how.timeLimitSeconds = 20;
    const ToolResult run =
        RunTool({ "export", "--out-dir", out, "--format", GetParam().format, in + "/a.zqm", in + "/b.zqm" }, how);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, "zqmtool: " + line + "; nothing is written\n");
    EXPECT_EQ(FolderSnapshot(in), models);
    EXPECT_EQ(FolderSnapshot(out), outputs);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, BatchRefused,
    ::testing::Values(
        RefusedBatch{ "the library a link to a model", "obj",
                      [](const std::string& in, const std::string& out) {
                          std::filesystem::create_symlink("../in/a.zqm", out + "/zqmmodel.mtl");
                          return "cannot write " + out + "/zqmmodel.mtl: it is the model file " + in + "/a.zqm";
                      } },
        RefusedBatch{ "the library another name of a model", "obj",
                      [](const std::string& in, const std::string& out) {
                          std::filesystem::create_hard_link(in + "/b.zqm", out + "/zqmmodel.mtl");
                          return "cannot write " + out + "/zqmmodel.mtl: it is the model file " + in + "/b.zqm";
                      } },
        RefusedBatch{ "the library a FIFO", "obj",
                      [](const std::string&, const std::string& out) {
                          mkfifo((out + "/zqmmodel.mtl").c_str(), 0644);
                          return "cannot write " + out + "/zqmmodel.mtl: not a regular file";
                      } },
        RefusedBatch{ "the library a link to a device", "obj",
                      [](const std::string&, const std::string& out) {
                          std::filesystem::create_symlink("/dev/null", out + "/zqmmodel.mtl");
                          return "cannot write " + out + "/zqmmodel.mtl: not a regular file";
                      } },
        RefusedBatch{ "one model's OBJ a link to the other model", "obj",
                      [](const std::string& in, const std::string& out) {
                          std::filesystem::create_symlink("../in/b.zqm", out + "/a.obj");
                          return "cannot write " + out + "/a.obj: it is the model file " + in + "/b.zqm";
                      } },
        RefusedBatch{ "one model's buffer another name of the other model", "gltf",
                      [](const std::string& in, const std::string& out) {
                          std::filesystem::create_hard_link(in + "/b.zqm", out + "/a.bin");
                          return "cannot write " + out + "/a.bin: it is the model file " + in + "/b.zqm";
                      } },
        RefusedBatch{ "one model's image a link to the other's glTF file", "gltf",
                      [](const std::string& in, const std::string& out) {
                          std::filesystem::create_symlink("b.gltf", out + "/a_material0.png");
                          return in + "/a.zqm and " + in + "/b.zqm would both be written to " + out + "/b.gltf";
                      } },
        RefusedBatch{ "one model's .glb a link to the other's", "glb",
                      [](const std::string& in, const std::string& out) {
                          WriteFileText(out + "/b.glb", "old");
                          std::filesystem::create_symlink("b.glb", out + "/a.glb");
                          return in + "/a.zqm and " + in + "/b.zqm would both be written to " + out + "/b.glb";
                      } }));

// A library that cannot be written (a folder in its place) fails the run:
// no OBJ of it finds its materials.
TEST(BatchRefused, LibraryThatCannotBeWrittenFailsEveryModel)
{
    ScratchDir dir;
    const std::string model = WriteSquare(dir);
    std::filesystem::create_directories(dir.file("out/zqmmodel.mtl"));
    const ToolResult run = RunTool({ "export", "--out-dir", dir.file("out"), model });
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(Contains(run.err, "zqmtool: cannot write " + dir.file("out/zqmmodel.mtl") + ": Is a directory\n"))
        << run.err;
    EXPECT_TRUE(Contains(run.err, "zqmtool: 0 converted, 1 failed\n")) << run.err;
}

// An output that is a pipe, a terminal or standard output ("-") is written
// as a stream, with the very bytes a file would get.
struct StreamCase {
    const char* what;
    std::vector<std::string> args;   // after MODEL; "FIFO" stands for a FIFO with a reader
    const char* file;                // the same output written to a file, for its bytes
    std::vector<std::string> fileArgs;
    bool throughPipe;                // standard output a pipe, else a file appended to
};

void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.what; }

class StreamOutput : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StreamOutput, GetsTheBytesOfAFile)
{
    const StreamCase c = GetParam();
    ScratchDir dir;
    const std::string model = WriteSquare(dir);
    const std::string command = c.args[0];
    std::vector<std::string> fileArgs = { command, model, dir.file(c.file) };
    fileArgs.insert(fileArgs.end(), c.fileArgs.begin(), c.fileArgs.end());
    const ToolResult toFile = RunTool(fileArgs);
    ASSERT_EQ(toFile.status, 0) << toFile.err;
    const std::string expected = ReadFileText(dir.file(c.file));
    ASSERT_FALSE(expected.empty());

    std::vector<std::string> args = { command, model };
    args.insert(args.end(), c.args.begin() + 1, c.args.end());
    int reader = -1;
    for (std::string& arg : args) {
        if (arg != "FIFO")
            continue;
        // Opened for reading first, so that the tool finds a reader; the
        // small output fits in the FIFO's buffer until it is read.
        arg = dir.file("fifo");
        ASSERT_EQ(mkfifo(arg.c_str(), 0644), 0);
        reader = open(arg.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
    }
    ToolRun how;
    how.timeLimitSeconds = 30;
    how.outputThroughPipe = c.throughPipe;
    how.outputBefore = c.throughPipe ? "" : "kept\n";
    const ToolResult run = RunTool(args, how);
    ASSERT_EQ(run.status, 0) << run.err;
    std::string streamed = run.out;
    if (reader >= 0) {
        EXPECT_EQ(run.out, how.outputBefore);
        streamed.clear();
        char chunk[65536];
        for (ssize_t got; (got = read(reader, chunk, sizeof chunk)) > 0;)
            streamed.append(chunk, static_cast<size_t>(got));
        close(reader);
    } else if (!c.throughPipe) {
        // Appended after what the file held, as ">>" asks.
        ASSERT_EQ(streamed.compare(0, how.outputBefore.size(), how.outputBefore), 0) << streamed.substr(0, 16);
        streamed.erase(0, how.outputBefore.size());
    }
    EXPECT_EQ(streamed.size(), expected.size());
    EXPECT_TRUE(streamed == expected);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, StreamOutput,
    ::testing::Values(
        StreamCase{ "render to - on a pipe", { "render", "-", "--size", "16" }, "p.png", { "--size", "16" }, true },
        StreamCase{ "render to /dev/stdout on a pipe", { "render", "/dev/stdout", "--size", "16" }, "p.png",
                    { "--size", "16" }, true },
        StreamCase{ "render to - appended to a file", { "render", "-", "--size", "16" }, "p.png", { "--size", "16" },
                    false },
        StreamCase{ "render into a FIFO", { "render", "FIFO", "--size", "16" }, "p.png", { "--size", "16" }, true },
        StreamCase{ "export to - as glb by default", { "export", "-" }, "m.glb", {}, true },
        StreamCase{ "export to - as glb", { "export", "-", "--format", "glb" }, "m.glb", {}, true },
        StreamCase{ "export to - appended to a file", { "export", "-" }, "m.glb", {}, false },
        StreamCase{ "export to /dev/stdout on a pipe", { "export", "/dev/stdout", "--format", "glb" }, "m.glb", {},
                    true },
        StreamCase{ "export a .glb into a FIFO", { "export", "FIFO", "--format", "glb" }, "m.glb", {}, true }));

// A stream has no old contents to keep, so the time limit does not wait for
// a write that its reader never takes.
TEST(StreamOutput, TimeLimitEndsARunWhoseReaderStopsReading)
{
    ScratchDir dir;
    Child child = SquareFile().children[0];
    child.vertices.clear();
    child.indices.clear();
    for (int k = 0; k < 30000; ++k) {
        const float x = static_cast<float>(k);
        child.vertices.push_back({ x, 0, 0, 0, 0, 1, 0, 0 });
        child.indices.push_back(k);
    }
    File file;
    file.children = { child };
    WriteFileBytes(dir.file("large.zqm"), file.bytes().data);
    // Far more than a FIFO holds, and nobody reads it.
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ToolRun how;
    how.timeLimitSeconds = 30;
    const ToolResult run =
        RunTool({ "export", dir.file("large.zqm"), fifo, "--format", "glb", "--time-limit", "1" }, how);
    close(reader);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(Contains(run.err, "zqmtool: time limit of 1 s exceeded\n")) << run.err;
}

// A terminal is written as a stream too (what it shows is its own affair).
TEST(StreamOutput, TerminalTakesAGlb)
{
    ScratchDir dir;
    const std::string model = WriteSquare(dir);
    // script gives the tool a terminal of its own and copies what it shows.
    const std::string command = "timeout -k 5 60 script -qec \"" + std::string(ZQMTOOL_PATH) + " export '" + model +
                                "' /dev/stdout --format glb\" /dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    std::string shown;
    char chunk[4096];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        shown.append(chunk, got);
    EXPECT_EQ(pclose(pipe), 0) << shown;
    EXPECT_TRUE(Contains(shown, "glTF")) << shown;
    EXPECT_TRUE(Contains(shown, "Файл сохранен")) << shown;
}

// A name that holds a line feed or bytes that are not UTF-8 is quoted in
// the tool's own lines, so that it cannot forge a line of its own.
TEST(HostileNames, AreQuotedSoThatOneLineIsOneMessage)
{
    ScratchDir dir;
    const std::string forged = "e\nzqmtool: 9999 converted, 0 failed\nf.zqm";
    WriteFileText(dir.file(forged), "no model");
    WriteSquare(dir, "good.zqm");
    // A model whose texture name holds a line feed, too.
    File file = SquareFile("line\nzqmtool: forged");
    WriteFileBytes(dir.file("texture.zqm"), file.bytes().data);
    const std::string badBytes = dir.file("bad\xff.zqm");
    const ToolResult run = RunTool({ "export", "--out-dir", dir.file("out"), "--prefix", "t/", dir.file(forged),
                                     dir.file("good.zqm"), dir.file("texture.zqm"), badBytes });
    EXPECT_EQ(run.status, 1);
    const std::string folder = dir.path() + "/";
    const std::string forgedShown = "'" + folder + "e'$'\\n''zqmtool: 9999 converted, 0 failed'$'\\n''f.zqm'";
    EXPECT_EQ(run.err, "zqmtool: " + forgedShown + ": damaged: the file lacks at least 128 bytes of what it claims\n"
                           "zqmtool: nothing to export in " + forgedShown + "\n"
                           "Не найдена текстура:t/none.dds\nzqmtool: t/none.dds: no such file\n"
                           "Не найдена текстура:'t/line'$'\\n''zqmtool: forged.dds'\n"
                           "zqmtool: 't/line'$'\\n''zqmtool: forged.dds': no such file\n"
                           "zqmtool: cannot open '" + folder + "bad'$'\\377''.zqm': No such file or directory\n"
                           "zqmtool: 2 converted, 2 failed\n");
}

TEST(StandardInput, ReadsTheModelFromAPipe)
{
    ScratchDir dir;
    const std::string model = WriteSquare(dir);
    ToolRun how;
    how.input = ReadFileText(model);
    how.cwd = dir.path();

    const ToolResult fromFile = RunTool({ "info", model, "--prefix", "p/" });
    const ToolResult fromPipe = RunTool({ "info", "-", "--prefix", "p/" }, how);
    ASSERT_EQ(fromPipe.status, 0) << fromPipe.err;
    EXPECT_EQ(fromPipe.out, fromFile.out);
    EXPECT_TRUE(Contains(fromPipe.out, "\"meshCount\": 1")) << fromPipe.out;

    // Without --prefix and a settings file, the current folder stands for
    // the model's folder.
    const ToolResult plain = RunTool({ "info", "-" }, how);
    ASSERT_EQ(plain.status, 0) << plain.err;
    const json info = json::parse(plain.out);
    EXPECT_EQ(info["texturePrefix"], "./");
    EXPECT_EQ(info["texturePrefixSource"], "working folder");

    const ToolResult exported = RunTool({ "export", "-", "piped.obj" }, how);
    ASSERT_EQ(exported.status, 0) << exported.err;
    const ToolResult direct = RunTool({ "export", model, dir.file("direct.obj") });
    ASSERT_EQ(direct.status, 0) << direct.err;
    EXPECT_EQ(ReadFileText(dir.file("piped.obj")), ReadFileText(dir.file("direct.obj")));

    const ToolResult rendered = RunTool({ "render", "-", "piped.png", "--size", "16" }, how);
    ASSERT_EQ(rendered.status, 0) << rendered.err;
    EXPECT_EQ(ReadPicture(dir.file("piped.png")).width, 16);
}

// An empty input lacks even the file header that the reader walks past, so
// it is damaged too.
TEST(StandardInput, EmptyInputIsAModelWithNothingInIt)
{
    ToolRun how;
    how.input = "";
    const ToolResult info = RunTool({ "info", "-" }, how);
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_TRUE(Contains(info.out, "\"meshCount\": 0")) << info.out;
    EXPECT_TRUE(Contains(info.out, "\"boundsMin\": null")) << info.out;

    ScratchDir dir;
    const ToolResult render = RunTool({ "render", "-", dir.file("out.png") }, how);
    EXPECT_EQ(render.status, 1);
    EXPECT_EQ(render.err, "zqmtool: standard input: damaged: the file lacks at least 136 bytes of what it claims\n"
                          "zqmtool: nothing to draw in standard input\n");
}

TEST(StandardInput, MoreThanTheMemoryCeilingIsRefused)
{
    // 200 MiB of zeros through the pipe, against a ceiling of 100 MiB.
    ToolRun how;
    how.input = std::string(200u << 20, '\0');
    const ToolResult run = RunTool({ "info", "-", "--max-memory", "100M" }, how);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "zqmtool: cannot load standard input: more than --max-memory 100M allows\n");
}

TEST(TimeLimit, EndsARunThatWaitsForInputThatNeverComes)
{
    ToolRun how;
    how.input = "";
    how.keepInputOpen = true;
    how.timeLimitSeconds = 30;
    const ToolResult run = RunTool({ "info", "-", "--time-limit", "0.5" }, how);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "zqmtool: time limit of 0.5 s exceeded\n");
    EXPECT_TRUE(run.out.empty()) << run.out;
}

// A 1 GiB file, almost all of it a hole in the file system, whose only mesh
// claims 2^31 - 1 indices: widened, they would need 4 GiB.
std::string WriteSparseHostileModel(const ScratchDir& dir)
{
    File file = SquareFile();
    file.children[0].indices.clear();
    file.children[0].indexCount = 0x7FFFFFFF;
    const std::string path = dir.file("sparse.zqm");
    WriteFileBytes(path, file.bytes().data);
    EXPECT_EQ(truncate(path.c_str(), 1 << 30), 0);
    return path;
}

TEST(MemoryCeiling, ThumbnailOfAHostileFileStaysWithinItsCeilings)
{
    ScratchDir dir;
    const std::string model = WriteSparseHostileModel(dir);
    // The thumbnailer's own command line.
    ToolRun how;
    how.timeLimitSeconds = 30;
    const ToolResult run = RunTool({ "render", "--fit", "--size", "256", "--max-memory", "1G", "--time-limit", "10",
                                     model, dir.file("thumb.png") },
                                   how);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(Contains(run.err, "zqmtool: cannot load " + model +
                                      ": the model needs at least 2.0 GiB, more than --max-memory 1G allows\n"))
        << run.err;
    // The peak also counts this test's own memory, which the child starts
    // from; that is small here.
    EXPECT_LE(run.peakMemoryKb, 1 << 20);
    EXPECT_FALSE(FileExists(dir.file("thumb.png")));
}

TEST(MemoryCeiling, HoldsForTexturesToo)
{
#ifdef ZQM_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer's reserved memory counts against --max-memory";
#endif
    ScratchDir dir;
    WriteFileBytes(dir.file("square.zqm"), SquareFile("huge").bytes().data);
    // A valid header of a 16384 x 16384 RGBA image, whose 1 GiB of pixels
    // are a hole in the file system: decoded, it would take 1 GiB and more.
    std::vector<unsigned char> header(128, 0);
    const auto put = [&](size_t at, uint32_t value) { std::memcpy(&header[at], &value, 4); };
    std::memcpy(&header[0], "DDS ", 4);
    const uint32_t fields[] = { 124, 0x100F, 16384, 16384, 16384 * 4 };
    for (size_t i = 0; i < 5; ++i)
        put(4 + 4 * i, fields[i]);
    const uint32_t format[] = { 32, 0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000 };
    for (size_t i = 0; i < 8; ++i)
        put(76 + 4 * i, format[i]);
    put(108, 0x1000);
    WriteFileBytes(dir.file("huge.dds"), header);
    ASSERT_EQ(truncate(dir.file("huge.dds").c_str(), 128 + (off_t(1) << 30)), 0);

    ToolRun how;
    how.timeLimitSeconds = 30;
    const ToolResult run = RunTool({ "render", "--fit", "--size", "64", "--max-memory", "1G", "--time-limit", "10",
                                     dir.file("square.zqm"), dir.file("thumb.png") },
                                   how);
    ASSERT_EQ(run.status, 0) << run.err;
    // The texture is refused for want of memory, and the shape is drawn.
    EXPECT_TRUE(Contains(run.err, "zqmtool: " + dir.file("huge.dds") +
                                      ": out of memory: the texture needs more than --max-memory 1G leaves for it\n"))
        << run.err;
    EXPECT_LE(run.peakMemoryKb, 1 << 20);
    EXPECT_EQ(ReadPicture(dir.file("thumb.png")).width, 64);
}

TEST(MemoryCeiling, LeavesRoomForTheDriverAndTheTextures)
{
#ifdef ZQM_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer's reserved memory counts against --max-memory";
#endif
    ScratchDir dir;
    File file = SquareFile("red");
    WriteFileBytes(dir.file("square.zqm"), file.bytes().data);
    ASSERT_TRUE(MakeDds("-size 64x64 xc:red", dir.file("red.dds")));
    const ToolResult run = RunTool({ "render", dir.file("square.zqm"), dir.file("out.png"), "--size", "64",
                                     "--max-memory", "1G", "--time-limit", "60" });
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.err.empty()) << run.err;   // the texture loaded
    const Picture picture = ReadPicture(dir.file("out.png"));
    ASSERT_EQ(picture.width, 64);
    const unsigned char* centre = picture.at(32, 40);
    EXPECT_TRUE(centre[0] == 255 && centre[1] == 0 && centre[2] == 0)
        << int(centre[0]) << " " << int(centre[1]) << " " << int(centre[2]);
}

TEST(MemoryCeiling, TooLowForTheDriverFailsWithAMessageNotASignal)
{
    ScratchDir dir;
    const std::string model = WriteSquare(dir);
    // However low the ceiling, a run that cannot be made within it ends
    // with a message.
    const ToolResult run = RunTool({ "render", model, dir.file("out.png"), "--size", "64", "--max-memory", "64M" });
    ASSERT_NE(run.status, -1) << "ended by a signal: " << run.err;
    if (run.status != 0) {
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(Contains(run.err, "zqmtool: ")) << run.err;
        EXPECT_FALSE(FileExists(dir.file("out.png")));
    }
}

} // namespace
