// Files that lack bytes of what they claim (cut short, or not models at
// all): every command still does what it does with the model the viewer
// would show, names the file as damaged on a line of its own (info in its
// JSON instead), batches count such files apart, and --strict makes them
// failures.

#include "TestSupport.h"
#include "ToolProcess.h"
#include "ZqmBuilder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <random>
#include <string>
#include <vector>

using namespace zqmtest;
using nlohmann::json;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Two squares, the second child's index block cut by `cut` bytes.
std::vector<unsigned char> CutSquares(size_t cut)
{
    Child square;
    square.nameBlock = "none";
    square.vertices = { { -1, 0, 0, 0, 0, 1, 0, 0 }, { 1, 0, 0, 0, 0, 1, 1, 0 },
                        { 1, 1, 0, 0, 0, 1, 1, 1 }, { -1, 1, 0, 0, 0, 1, 0, 1 } };
    square.indices = { 0, 1, 2, 0, 2, 3 };
    File file;
    file.children = { square, square };
    std::vector<unsigned char> bytes = file.bytes().data;
    bytes.resize(bytes.size() - cut);
    return bytes;
}

std::string DamageLine(const std::string& path, uint64_t missing)
{
    return "zqmtool: " + path + ": damaged: the file lacks at least " + std::to_string(missing) +
           " bytes of what it claims\n";
}

TEST(DamagedModel, EveryCommandNamesItAndGoesOn)
{
    ScratchDir dir;
    const std::string model = dir.file("cut.zqm");
    WriteFileBytes(model, CutSquares(4));

    const ToolResult info = RunTool({ "info", model });
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(json::parse(info.out)["missingBytes"], 4);
    EXPECT_FALSE(Contains(info.err, "damaged")) << info.err;

    struct Command {
        std::vector<std::string> args;
        std::string output;
    };
    const std::vector<Command> commands = {
        { { "render", model, dir.file("out.png"), "--size", "16" }, dir.file("out.png") },
        { { "export", model, dir.file("out.obj") }, dir.file("out.obj") },
        { { "export", model, dir.file("out.glb") }, dir.file("out.glb") },
    };
    for (const Command& command : commands) {
        SCOPED_TRACE(command.args[0] + " " + command.output);
        const ToolResult run = RunTool(command.args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(Contains(run.err, DamageLine(model, 4))) << run.err;
        EXPECT_TRUE(FileExists(command.output));
    }
}

TEST(DamagedModel, StrictMakesItAFailureOfEveryCommand)
{
    ScratchDir dir;
    const std::string model = dir.file("cut.zqm");
    WriteFileBytes(model, CutSquares(4));
    const std::string refusal = "zqmtool: cannot load " + model +
                                ": damaged: the file lacks at least 4 bytes of what it claims (--strict)\n";
    const std::vector<std::vector<std::string>> commands = {
        { "info", model, "--strict" },
        { "render", model, dir.file("out.png"), "--size", "16", "--strict" },
        { "export", model, dir.file("out.obj"), "--strict" },
        { "export", "--strict", model, dir.file("out.gltf") },
    };
    for (const std::vector<std::string>& args : commands) {
        SCOPED_TRACE(args[0] + " " + args[2]);
        const ToolResult run = RunTool(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(Contains(run.err, refusal)) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
    for (const char* name : { "out.png", "out.obj", "zqmmodel.mtl", "out.gltf", "out.bin" })
        EXPECT_FALSE(FileExists(dir.file(name))) << name;

    // A whole file passes --strict as ever.
    WriteFileBytes(dir.file("whole.zqm"), CutSquares(0));
    const ToolResult whole = RunTool({ "info", dir.file("whole.zqm"), "--strict" });
    EXPECT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(json::parse(whole.out)["missingBytes"], 0);
}

// Random bytes are no model: each is damaged, and a batch counts them apart
// from the whole ones, with each one's figure in its JSON.
TEST(DamagedModel, BatchesCountNoiseAndCutFilesApart)
{
    ScratchDir dir;
    std::vector<std::string> models = { dir.file("whole.zqm"), dir.file("cut.zqm") };
    WriteFileBytes(models[0], CutSquares(0));
    WriteFileBytes(models[1], CutSquares(6));
    std::mt19937 random(22);
    for (int k = 0; k < 100; ++k) {
        std::vector<unsigned char> noise(1 + random() % 6000);
        for (unsigned char& byte : noise)
            byte = static_cast<unsigned char>(random());
        models.push_back(dir.file("noise" + std::to_string(k) + ".zqm"));
        WriteFileBytes(models.back(), noise);
    }

    std::vector<std::string> args = { "info", "-j", "4" };
    args.insert(args.end(), models.begin(), models.end());
    const ToolResult info = RunTool(args);
    EXPECT_EQ(info.status, 0) << info.err;
    const json described = json::parse(info.out);
    ASSERT_EQ(described.size(), models.size());
    EXPECT_EQ(described[0]["missingBytes"], 0);
    EXPECT_EQ(described[1]["missingBytes"], 6);
    for (size_t k = 2; k < models.size(); ++k)
        EXPECT_GT(described[k]["missingBytes"].get<uint64_t>(), 0u) << models[k];
    EXPECT_TRUE(Contains(info.err, "zqmtool: 1 described, 101 damaged, 0 failed\n")) << info.err;

    // Export: the cut file is converted and counted apart; with --strict it fails.
    const std::string out = dir.file("out");
    const ToolResult batch = RunTool({ "export", "--out-dir", out, models[0], models[1] });
    EXPECT_EQ(batch.status, 0) << batch.err;
    EXPECT_TRUE(Contains(batch.err, DamageLine(models[1], 6))) << batch.err;
    EXPECT_TRUE(Contains(batch.err, "zqmtool: 1 converted, 1 damaged, 0 failed\n")) << batch.err;
    EXPECT_TRUE(FileExists(out + "/cut.obj"));

    const std::string strictOut = dir.file("strict");
    const ToolResult strict = RunTool({ "export", "--strict", "--out-dir", strictOut, models[0], models[1] });
    EXPECT_EQ(strict.status, 1);
    EXPECT_TRUE(Contains(strict.err, "zqmtool: 1 converted, 1 failed\n")) << strict.err;
    EXPECT_FALSE(FileExists(strictOut + "/cut.obj"));
}

} // namespace
