// Batches at their edges: a time limit that runs out in the middle of one
// (no new model starts, what is written is whole, the last line counts what
// was converted, what failed, what was stopped and what never started), an
// OBJ batch whose models all have one mesh, and one whose shared material
// library cannot be written.

#include "TestSupport.h"
#include "ToolProcess.h"
#include "ZqmBuilder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

using namespace zqmtest;
using nlohmann::json;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

Child Square(float z)
{
    Child child;
    child.nameBlock = "none";
    child.vertices = { { -1, 0, z, 0, 0, 1, 0, 0 }, { 1, 0, z, 0, 0, 1, 1, 0 },
                       { 1, 1, z, 0, 0, 1, 1, 1 }, { -1, 1, z, 0, 0, 1, 0, 1 } };
    child.indices = { 0, 1, 2, 0, 2, 3 };
    return child;
}

// `copies` names of one model of 60,000 vertices (hard links, so the folder
// stays small), each taking a few milliseconds to read and write.
std::vector<std::string> SlowModels(const ScratchDir& dir, int copies)
{
    Child big;
    big.nameBlock = "none";
    for (int k = 0; k < 60000; ++k)
        big.vertices.push_back({ float(k % 300), float(k / 300), 0.25f * k, 0, 0, 1, 0.5f, 0.5f });
    for (int k = 0; k + 2 < 60000; k += 3)
        big.indices.insert(big.indices.end(), { uint16_t(k % 60000), uint16_t((k + 1) % 60000), uint16_t((k + 2) % 60000) });
    File file;
    file.children = { big, big };
    const std::string first = dir.file("slow0.zqm");
    WriteFileBytes(first, file.bytes().data);
    std::vector<std::string> models = { first };
    for (int k = 1; k < copies; ++k) {
        models.push_back(dir.file("slow" + std::to_string(k) + ".zqm"));
        std::filesystem::create_hard_link(first, models.back());
    }
    return models;
}

// The counts of the last line of a batch that the time limit stopped.
struct StoppedCounts {
    bool found = false;
    size_t done = 0, failed = 0, stopped = 0, notStarted = 0;
};

StoppedCounts ReadSummary(const std::string& err, const std::string& doneWord)
{
    const std::regex line("zqmtool: time limit of 0.3 s exceeded\nzqmtool: (\\d+) " + doneWord +
                          ", (\\d+) failed, (\\d+) stopped by the time limit, (\\d+) not started\n$");
    std::smatch match;
    StoppedCounts counts;
    if (!std::regex_search(err, match, line))
        return counts;
    counts.found = true;
    counts.done = std::stoul(match[1]);
    counts.failed = std::stoul(match[2]);
    counts.stopped = std::stoul(match[3]);
    counts.notStarted = std::stoul(match[4]);
    return counts;
}

TEST(BatchTimeLimit, StopsStartingModelsAndCountsWhatWasDone)
{
    ScratchDir dir;
    const std::vector<std::string> models = SlowModels(dir, 400);
    const std::string reference = dir.file("reference.glb");
    ASSERT_EQ(RunTool({ "export", models[0], reference }).status, 0);

    const std::string out = dir.file("out");
    std::vector<std::string> args = { "export", "--out-dir", out, "--format", "glb", "-j", "4", "--time-limit", "0.3" };
    args.insert(args.end(), models.begin(), models.end());
    ToolRun how;
    how.timeLimitSeconds = 120;
    const ToolResult run = RunTool(args, how);
    if (run.status == 0)
        GTEST_SKIP() << "all " << models.size() << " models were converted within the limit";
    EXPECT_EQ(run.status, 1);
    const StoppedCounts counts = ReadSummary(run.err, "converted");
    ASSERT_TRUE(counts.found) << run.err;
    EXPECT_EQ(counts.done + counts.failed + counts.stopped + counts.notStarted, models.size());
    EXPECT_EQ(counts.failed, 0u);
    EXPECT_GT(counts.notStarted, 0u);
    EXPECT_LE(counts.stopped, 4u);   // at most one a worker

    // Exactly the converted models are there, each whole.
    const std::string whole = ReadFileText(reference);
    size_t written = 0;
    for (const auto& entry : std::filesystem::directory_iterator(out)) {
        const std::string name = entry.path().filename().string();
        EXPECT_NE(name[0], '.') << "a new file was left behind: " << name;
        EXPECT_TRUE(ReadFileText(entry.path().string()) == whole) << name << " is not whole";
        ++written;
    }
    EXPECT_EQ(written, counts.done);
}

TEST(BatchTimeLimit, InfoPrintsWhatItDescribedAsOneArray)
{
    ScratchDir dir;
    const std::vector<std::string> models = SlowModels(dir, 1000);
    std::vector<std::string> args = { "info", "-j", "2", "--time-limit", "0.3" };
    args.insert(args.end(), models.begin(), models.end());
    ToolRun how;
    how.timeLimitSeconds = 120;
    const ToolResult run = RunTool(args, how);
    if (run.status == 0)
        GTEST_SKIP() << "all " << models.size() << " models were described within the limit";
    EXPECT_EQ(run.status, 1);
    const StoppedCounts counts = ReadSummary(run.err, "described");
    ASSERT_TRUE(counts.found) << run.err;
    EXPECT_EQ(counts.done + counts.failed + counts.stopped + counts.notStarted, models.size());
    EXPECT_GT(counts.notStarted, 0u);
    // Those described, in the order of the models; a model that was stopped
    // may lie between two of them.
    const json described = json::parse(run.out);
    ASSERT_EQ(described.size(), counts.done);
    size_t next = 0;
    for (const json& element : described) {
        const auto at = std::find(models.begin() + static_cast<std::ptrdiff_t>(next), models.end(),
                                  element["file"].get<std::string>());
        ASSERT_NE(at, models.end()) << element["file"] << " is out of order";
        next = static_cast<size_t>(at - models.begin()) + 1;
    }
}

// A batch of one-mesh models uses material0 alone, and its library defines
// it.
TEST(BatchObj, OneMeshModelsShareALibraryThatDefinesTheirMaterial)
{
    ScratchDir dir;
    std::vector<std::string> args = { "export", "--out-dir", dir.file("out"), "-j", "3" };
    for (int k = 0; k < 3; ++k) {
        File file;
        file.children = { Square(static_cast<float>(k)) };
        args.push_back(dir.file("one" + std::to_string(k) + ".zqm"));
        WriteFileBytes(args.back(), file.bytes().data);
    }
    const ToolResult run = RunTool(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Contains(run.err, "zqmtool: 3 converted, 0 failed\n")) << run.err;
    const std::string library = ReadFileText(dir.file("out/zqmmodel.mtl"));
    EXPECT_EQ(library, "newmtl material0\nKa  0.5000  0.5000  0.5000\nKd  1.0000  1.0000  1.0000\nillum 1\n");
    for (int k = 0; k < 3; ++k) {
        const std::string obj = ReadFileText(dir.file("out/one" + std::to_string(k) + ".obj"));
        EXPECT_TRUE(Contains(obj, "mtllib zqmmodel.mtl\n")) << k;
        EXPECT_TRUE(Contains(obj, "usemtl material0\n")) << k;
        EXPECT_FALSE(Contains(obj, "material1")) << k;
    }
}

// A folder where the library should go: no OBJ of the batch finds its
// materials, so the batch fails and says so; it never reports no failure.
TEST(BatchObj, ALibraryThatCannotBeWrittenFailsTheBatch)
{
    ScratchDir dir;
    std::filesystem::create_directories(dir.file("out/zqmmodel.mtl"));
    std::vector<std::string> args = { "export", "--out-dir", dir.file("out") };
    for (int k = 0; k < 2; ++k) {
        File file;
        file.children = { Square(0), Square(1) };
        args.push_back(dir.file("two" + std::to_string(k) + ".zqm"));
        WriteFileBytes(args.back(), file.bytes().data);
    }
    const ToolResult run = RunTool(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.err, "zqmtool: cannot write " + dir.file("out/zqmmodel.mtl") + ": ")) << run.err;
    EXPECT_FALSE(Contains(run.err, " 0 failed")) << run.err;
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("out/zqmmodel.mtl")));
}

} // namespace
