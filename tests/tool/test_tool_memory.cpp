// What --max-memory bounds, measured as the peak resident memory of the
// process: the picture is weighed before the GL driver makes it, the
// documented minimum runs the bundled sample, and a model that cannot fit in
// the memory available now is refused before its arrays are made, with no
// option at all. Standard input is held once, and gives what the same file
// gives.

#include "TestSupport.h"
#include "ToolProcess.h"
#include "ZqmBuilder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace zqmtest;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// What the process may hold beyond --max-memory: the libraries' code, mapped
// from their files (the GL driver's is most of it).
constexpr long kMarginKb = 64 << 10;

long KbOf(const std::string& size)
{
    const long number = std::stol(size);
    return size.back() == 'G' ? number << 20 : number << 10;   // "1G", "512M"
}

// The width in a PNG file's header, read without holding its pixels: the
// peak of a process started from this one counts what this one ever held.
int PngWidth(const std::string& path)
{
    const std::string head = ReadFileText(path).substr(0, 24);
    if (head.size() < 24 || head.compare(1, 3, "PNG") != 0)
        return 0;
    const auto byte = [&](size_t at) { return static_cast<int>(static_cast<unsigned char>(head[at])); };
    return byte(16) << 24 | byte(17) << 16 | byte(18) << 8 | byte(19);
}

TEST(MemoryCeiling, ThePictureIsWeighedBeforeTheDriverMakesIt)
{
#ifdef ZQM_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer's reserved memory counts against --max-memory";
#endif
    ScratchDir dir;
    const std::string model = WriteSquare(dir);
    struct PictureCase {
        int side;
        std::string ceiling;
        std::string refusal;   // empty: it fits
    };
    const std::vector<PictureCase> cases = {
        { 16384, "1G", "the picture at 16384x16384 pixels needs 2.8 GiB with the GL driver, more than --max-memory 1G allows" },
        { 7000, "512M", "the picture at 7000x7000 pixels needs 530.0 MiB with the GL driver, more than --max-memory 512M allows" },
        { 6000, "512M", "" },
        { 256, "64M", "" },
    };
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.side) + " at " + c.ceiling);
        const std::string out = dir.file("out.png");
        std::remove(out.c_str());
        ToolRun how;
        how.timeLimitSeconds = 60;
        const ToolResult run = RunTool({ "render", model, out, "--size", std::to_string(c.side), "--max-memory",
                                         c.ceiling, "--time-limit", "50" },
                                       how);
        EXPECT_LE(run.peakMemoryKb, KbOf(c.ceiling) + kMarginKb);
        if (c.refusal.empty()) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(PngWidth(out), c.side);
        } else {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, "zqmtool: cannot render " + model + ": " + c.refusal + "\n");
            EXPECT_FALSE(FileExists(out));
            // Nothing of the picture, nor of the driver, was made.
            EXPECT_LT(run.peakMemoryKb, 64 << 10);
        }
    }
}

// The smallest ceiling that the options take runs the bundled sample's info,
// both exports and a thumbnail-sized render, within it and the margin.
TEST(MemoryCeiling, TheDocumentedMinimumRunsTheSample)
{
#ifdef ZQM_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer's reserved memory counts against --max-memory";
#endif
    ScratchDir dir;
    const std::vector<std::vector<std::string>> commands = {
        { "info", "cottage.zqm" },
        { "export", "cottage.zqm", dir.file("cottage.obj") },
        { "export", "cottage.zqm", dir.file("cottage.glb") },
        { "render", "cottage.zqm", dir.file("cottage.png"), "--size", "256" },
    };
    for (std::vector<std::string> args : commands) {
        SCOPED_TRACE(args[0] + " " + args.back());
        args.insert(args.end(), { "--max-memory", "64M" });
        const ToolResult run = RunTool(args, ZQM_SAMPLES_DIR);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_FALSE(Contains(run.err, "zqmtool:")) << run.err;
        EXPECT_LE(run.peakMemoryKb, (64 << 10) + kMarginKb);
    }
    EXPECT_EQ(PngWidth(dir.file("cottage.png")), 256);
}

TEST(AvailableMemory, AModelThatCannotFitIsRefusedBeforeItsArraysAreMade)
{
    if (MemAvailable() > kSparseGiantModelMemory)
        GTEST_SKIP() << "this machine has the memory for the model";
    ScratchDir dir;
    const std::string model = dir.file("giant.zqm");
    WriteSparseGiantModel(model);
    ToolRun how;
    how.timeLimitSeconds = 30;
    for (const char* command : { "info", "export" }) {
        SCOPED_TRACE(command);
        std::vector<std::string> args = { command, model };
        if (std::string(command) == "export")
            args.push_back(dir.file("giant.obj"));
        const ToolResult run = RunTool(args, how);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(Contains(run.err, "zqmtool: cannot load " + model +
                                          ": the model needs at least 64.0 GiB, more than the "))
            << run.err;
        EXPECT_TRUE(Contains(run.err, " of memory available now\n")) << run.err;
        EXPECT_LT(run.peakMemoryKb, 256 << 10);
    }
    EXPECT_FALSE(FileExists(dir.file("giant.obj")));
}

// 256 MiB through a pipe are held once: the peak stays near the input's
// size, where a buffer that grows by copying would need up to twice as much.
TEST(StandardInput, IsHeldOnce)
{
#ifdef ZQM_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer's allocator changes what is held";
#endif
    constexpr long kInputKb = 256 << 10;
    ToolRun how;
    how.input = std::string(static_cast<size_t>(kInputKb) << 10, '\0');
    how.timeLimitSeconds = 60;
    const ToolResult run = RunTool({ "info", "-" }, how);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Contains(run.out, "\"meshCount\": 0")) << run.out;
    // The peak counts this test's own copy of the input too, which the
    // child starts from.
    EXPECT_LT(run.peakMemoryKb, kInputKb + kInputKb / 4 + (32 << 10));
}

// Every kept model, and one larger than a pipe holds at once, gives through
// standard input the counts and the bytes that the file gives.
TEST(StandardInput, GivesWhatTheSameFileGives)
{
    ScratchDir dir;
    std::vector<std::string> models = ModelFilesIn(ZQM_REGRESSION_DIR);
    ASSERT_FALSE(models.empty());
    Child big;
    big.nameBlock = "none";
    for (int k = 0; k < 20000; ++k)
        big.vertices.push_back({ float(k % 100), float(k / 100), 0.5f * k, 0, 0, 1, 0.01f * (k % 100), 0.5f });
    for (int k = 0; k + 2 < 20000; k += 3)
        big.indices.insert(big.indices.end(), { uint16_t(k), uint16_t(k + 1), uint16_t(k + 2) });
    File file;
    file.children = { big, big };
    WriteFileBytes(dir.file("big.zqm"), file.bytes().data);
    ASSERT_GT(std::filesystem::file_size(dir.file("big.zqm")), 1u << 20);
    models.push_back(dir.file("big.zqm"));

    for (const std::string& model : models) {
        SCOPED_TRACE(model);
        ToolRun how;
        how.input = ReadFileText(model);
        const ToolResult fromFile = RunTool({ "info", model, "--prefix", "/nonexistent/" });
        const ToolResult fromPipe = RunTool({ "info", "-", "--prefix", "/nonexistent/" }, how);
        ASSERT_EQ(fromFile.status, 0) << fromFile.err;
        EXPECT_EQ(fromPipe.status, 0) << fromPipe.err;
        EXPECT_EQ(fromPipe.out, fromFile.out);

        const ToolResult fileObj = RunTool({ "export", model, dir.file("file.obj"), "--prefix", "/nonexistent/" });
        const ToolResult pipeObj = RunTool({ "export", "-", dir.file("pipe.obj"), "--prefix", "/nonexistent/" }, how);
        EXPECT_EQ(pipeObj.status, fileObj.status) << pipeObj.err;
        EXPECT_EQ(ReadFileText(dir.file("pipe.obj")), ReadFileText(dir.file("file.obj")));
        std::remove(dir.file("file.obj").c_str());
        std::remove(dir.file("pipe.obj").c_str());
    }
}

} // namespace
