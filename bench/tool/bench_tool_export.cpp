// zqmtool export over 100 models: in one process (the function the export
// command runs, which needs no GL context) against 100 processes; and the
// start-up cost of one process: help alone, info (no GL context), and render,
// which makes its GL context first.
//
// Run: build-*/bench/tool/bench_tool_export   (messages go to /dev/null)

#include "BenchProcess.h"
#include "Commands.h"
#include "HeadlessGL.h"
#include "ZqmBuilder.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kModels = 100;

struct Workspace {
    std::string root;
    std::vector<std::string> models;
    std::string emptyModel;

    Workspace()
    {
        root = (std::filesystem::temp_directory_path() / "zqmtool-bench").string();
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root + "/models");
        std::filesystem::create_directories(root + "/out");
        // A ring of 2000 vertices and 3000 triangles, slightly different per model.
        for (int m = 0; m < kModels; ++m) {
            zqmbuilder::Child child;
            child.nameBlock = "missing";
            for (int k = 0; k < 2000; ++k) {
                const float a = static_cast<float>(k) * 0.00314f;
                child.vertices.push_back({ std::cos(a) * (1 + m * 0.01f), static_cast<float>(k % 7) * 0.1f,
                                           std::sin(a), std::cos(a), 0, std::sin(a), a, 0.5f });
            }
            for (int t = 0; t < 3000; ++t) {
                child.indices.push_back(static_cast<uint16_t>(t % 1998));
                child.indices.push_back(static_cast<uint16_t>(t % 1998 + 1));
                child.indices.push_back(static_cast<uint16_t>(t % 1998 + 2));
            }
            zqmbuilder::File file;
            file.children = { child };
            models.push_back(Write(file, root + "/models/m" + std::to_string(m) + ".zqm"));
        }
        emptyModel = Write(zqmbuilder::File(), root + "/models/empty.zqm");
    }
    ~Workspace() { std::filesystem::remove_all(root); }

    static std::string Write(const zqmbuilder::File& file, const std::string& path)
    {
        const zqmbuilder::Bytes bytes = file.bytes();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
};

Workspace& Files()
{
    static Workspace workspace;
    return workspace;
}

// zqmtool with args; true when it exited with status 0.
bool RunTool(std::vector<std::string> args)
{
    args.insert(args.begin(), ZQMTOOL_PATH);
    return RunQuietly(args);
}

ToolOptions ExportOptions(int model)
{
    ToolOptions options;
    options.command = ToolCommand::Export;
    options.modelPath = Files().models[static_cast<size_t>(model)];
    options.outputPath = Files().root + "/out/m" + std::to_string(model) + ".obj";
    return options;
}

void ExportHundredInOneProcess(benchmark::State& state)
{
    for (auto _ : state) {
        for (int m = 0; m < kModels; ++m) {
            if (ExportModelFile(ExportOptions(m)) != kExitOk)
                state.SkipWithError("export failed");
        }
    }
}
BENCHMARK(ExportHundredInOneProcess)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void ExportHundredProcesses(benchmark::State& state)
{
    for (auto _ : state) {
        for (int m = 0; m < kModels; ++m) {
            const ToolOptions options = ExportOptions(m);
            if (!RunTool({ "export", options.modelPath, options.outputPath }))
                state.SkipWithError("zqmtool export failed");
        }
    }
}
BENCHMARK(ExportHundredProcesses)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One process that parses its command line and prints the help: no GL.
void StartProcessWithoutGL(benchmark::State& state)
{
    for (auto _ : state)
        RunTool({ "--help" });
}
BENCHMARK(StartProcessWithoutGL)->Unit(benchmark::kMillisecond);

// One process that reads a model with no meshes and prints what it holds.
void StartProcessForInfo(benchmark::State& state)
{
    for (auto _ : state)
        RunTool({ "info", Files().emptyModel });
}
BENCHMARK(StartProcessForInfo)->Unit(benchmark::kMillisecond);

// One process that makes its GL context, then finds nothing to draw in the
// model with no meshes and stops (exit status 1, as expected).
void StartProcessWithGL(benchmark::State& state)
{
    for (auto _ : state)
        RunTool({ "render", Files().emptyModel, Files().root + "/out/empty.png" });
}
BENCHMARK(StartProcessWithGL)->Unit(benchmark::kMillisecond);

// The off-screen context alone, made and released in this process.
void MakeGLContext(benchmark::State& state)
{
    for (auto _ : state) {
        HeadlessGL gl;
        if (!gl.Create(1, 1))
            state.SkipWithError(gl.error().c_str());
    }
}
BENCHMARK(MakeGLContext)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The texture and saved messages would flood the report.
    if (!std::freopen("/dev/null", "w", stderr))
        return 1;
    benchmark::Initialize(&argc, argv);
    Files();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
