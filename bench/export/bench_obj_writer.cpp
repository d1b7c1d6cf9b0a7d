// Times ExportObj's writing on a large two-slot model against one write() of
// the same bytes (the floor), a safe save of those bytes in one write() (the
// floor of a save that keeps the old file until the new one is complete),
// the formatting alone and a plain fprintf writer of the same text (kept
// here only), after checking that both writers write the same bytes. Prints
// min and median over interleaved rounds and the ratios at the end.

#include "ObjWriter.h"
#include "SafeFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kVerticesPerSlot = 65536;
constexpr int kTrianglesPerSlot = 65535;

Model MakeModel()
{
    std::mt19937 random(2024);
    std::uniform_real_distribution<float> position(-150.0f, 150.0f);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> texture(0.0f, 1.0f);
    Model model;
    for (int slot = 0; slot < 2; ++slot) {
        Mesh& mesh = model.meshes[model.meshCount++];
        for (int k = 0; k < kVerticesPerSlot; ++k)
            mesh.vertices.push_back({ position(random), position(random) * 1.5f, position(random),
                                      unit(random), unit(random), unit(random), texture(random),
                                      texture(random) });
        // Triangles over neighbouring vertices, as a strip cut into a list.
        for (uint32_t t = 0; t < kTrianglesPerSlot; ++t) {
            const uint32_t a = t, b = (t + 1) % kVerticesPerSlot, c = (t + 2) % kVerticesPerSlot;
            mesh.indices.insert(mesh.indices.end(), { a, t % 2 ? c : b, t % 2 ? b : c });
        }
        mesh.vertexCount = static_cast<int32_t>(mesh.vertices.size());
        mesh.indexCount = static_cast<int32_t>(mesh.indices.size());
        FindBrokenTriangles(mesh);
    }
    return model;
}

// The baseline: one fprintf per line through the stream's default buffer.
bool PrintfExport(const char* path, const Model& model)
{
    FILE* obj = std::fopen(path, "wb");
    if (!obj)
        return false;
    std::fprintf(obj, "mtllib zqmmodel.mtl\n");
    for (int i = 0; i < model.meshCount; ++i)
        for (const RenderVertex& p : model.meshes[i].vertices)
            std::fprintf(obj, "v %f %f %f\n", p.x, p.y * static_cast<double>(0.6666667f), p.z);
    for (int i = 0; i < model.meshCount; ++i)
        for (const RenderVertex& p : model.meshes[i].vertices)
            std::fprintf(obj, "vt %f %f\n", p.u, -static_cast<double>(p.v));
    for (int i = 0; i < model.meshCount; ++i)
        for (const RenderVertex& p : model.meshes[i].vertices)
            std::fprintf(obj, "vn %f %f %f\n", p.nx, p.ny, p.nz);
    int offset = 0;
    for (int i = 0; i < model.meshCount; ++i) {
        const Mesh& mesh = model.meshes[i];
        std::fprintf(obj, "g ZQMObject%d\nusemtl material%d\nmtllib filename1\n", i, i);
        for (int t = 0; t < mesh.indexCount / 3; ++t) {
            const int a = static_cast<int>(mesh.indices[3 * t]) + offset + 1;
            const int b = static_cast<int>(mesh.indices[3 * t + 1]) + offset + 1;
            const int c = static_cast<int>(mesh.indices[3 * t + 2]) + offset + 1;
            std::fprintf(obj, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b, b, c, c, c);
        }
        offset += mesh.vertexCount;
    }
    bool good = !std::ferror(obj);
    good = std::fclose(obj) == 0 && good;
    FILE* library = std::fopen("zqmmodel.mtl", "wb");
    if (!library)
        return false;
    for (int i = 0; i < model.meshCount; ++i)
        std::fprintf(library, "newmtl material%d\nKa  0.5000  0.5000  0.5000\n"
                              "Kd  1.0000  1.0000  1.0000\nillum 1\n", i);
    return std::fclose(library) == 0 && good;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const Model& BenchModel()
{
    static const Model model = MakeModel();
    return model;
}

void BM_ExportObj(benchmark::State& state)
{
    const Model& model = BenchModel();
    for (auto _ : state)
        if (!WriteObjFiles("bench_export.obj", kMaterialLibraryName, model).written())
            state.SkipWithError("writing the files failed");
    state.SetBytesProcessed(state.iterations() *
                            static_cast<int64_t>(std::filesystem::file_size("bench_export.obj")));
}
BENCHMARK(BM_ExportObj)->Unit(benchmark::kMillisecond);

// The text alone: both files go to /dev/null, which takes the bytes without
// copying them.
void BM_FormatOnly(benchmark::State& state)
{
    const Model& model = BenchModel();
    for (auto _ : state)
        if (!WriteObjFiles("/dev/null", "/dev/null", model).written())
            state.SkipWithError("writing to /dev/null failed");
}
BENCHMARK(BM_FormatOnly)->Unit(benchmark::kMillisecond);

void BM_PrintfBaseline(benchmark::State& state)
{
    const Model& model = BenchModel();
    for (auto _ : state)
        benchmark::DoNotOptimize(PrintfExport("bench_printf.obj", model));
    state.SetBytesProcessed(state.iterations() *
                            static_cast<int64_t>(std::filesystem::file_size("bench_printf.obj")));
}
BENCHMARK(BM_PrintfBaseline)->Unit(benchmark::kMillisecond);

// The floor: the same bytes, already in memory, handed to the system in one
// write() over the file of the last round, as a save replaces it.
void BM_OneWrite(benchmark::State& state)
{
    const std::string bytes = ReadAll("bench_export.obj");
    for (auto _ : state) {
        const int fd = open("bench_write.obj", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
            close(fd) != 0)
            state.SkipWithError("writing the file failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_OneWrite)->Unit(benchmark::kMillisecond);

// The floor of a safe save: the same bytes in one write() to a new file
// beside the old one, renamed over it. The new file's pages are taken while
// the old file still holds its own, which truncating in place does not do.
void BM_SafeOneWrite(benchmark::State& state)
{
    const std::string bytes = ReadAll("bench_export.obj");
    for (auto _ : state)
        if (!SaveFileSafely("bench_safe.obj", bytes.data(), bytes.size()).saved())
            state.SkipWithError("saving the file failed");
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_SafeOneWrite)->Unit(benchmark::kMillisecond);

// Prints as usual and keeps the real time per iteration of every round of
// each benchmark.
class RoundsReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                rounds[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, std::vector<double>> rounds;
};

struct MinMedian {
    double min = 0, median = 0;
};

MinMedian Summary(std::vector<double> rounds)
{
    std::sort(rounds.begin(), rounds.end());
    return rounds.empty() ? MinMedian{} : MinMedian{ rounds.front(), rounds[rounds.size() / 2] };
}

// tmpfs when the system has it at /dev/shm, where the write floor is the
// copy into memory; otherwise the temporary folder.
std::filesystem::path BenchFolderParent()
{
    std::error_code ignored;
    if (std::filesystem::is_directory("/dev/shm", ignored) && access("/dev/shm", W_OK) == 0)
        return "/dev/shm";
    return std::filesystem::temp_directory_path();
}

} // namespace

int main(int argc, char** argv)
{
    // The files, the material library among them, go to a fresh folder.
    std::string folder = (BenchFolderParent() / "zqm-bench-export-XXXXXX").string();
    if (!mkdtemp(folder.data())) {
        std::fprintf(stderr, "cannot make a folder for the files\n");
        return 1;
    }
    std::filesystem::current_path(folder);
    std::printf("files in %s\n", folder.c_str());

    const Model& model = BenchModel();
    const bool written = WriteObjFiles("bench_export.obj", kMaterialLibraryName, model).written();
    const std::string library = ReadAll("zqmmodel.mtl");
    if (!written || !PrintfExport("bench_printf.obj", model)) {
        std::fprintf(stderr, "writing the files failed\n");
        return 1;
    }
    const std::string ours = ReadAll("bench_export.obj");
    const bool same = ours == ReadAll("bench_printf.obj") && library == ReadAll("zqmmodel.mtl");
    if (!same || ours.empty()) {
        std::fprintf(stderr, "the two writers wrote different bytes\n");
        std::filesystem::current_path("/");
        std::filesystem::remove_all(folder);
        return 1;
    }
    std::printf("both writers wrote the same %zu bytes\n", ours.size());

    // Several rounds in random order, so that a busy machine weighs on all
    // benchmarks alike; arguments given on the command line come later and win.
    std::vector<char*> arguments(argv, argv + argc);
    char repetitions[] = "--benchmark_repetitions=9";
    char interleaving[] = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, { repetitions, interleaving });
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    RoundsReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const MinMedian exportObj = Summary(reporter.rounds["BM_ExportObj"]);
    const MinMedian oneWrite = Summary(reporter.rounds["BM_OneWrite"]);
    const MinMedian format = Summary(reporter.rounds["BM_FormatOnly"]);
    const MinMedian printfBaseline = Summary(reporter.rounds["BM_PrintfBaseline"]);
    const MinMedian safeWrite = Summary(reporter.rounds["BM_SafeOneWrite"]);
    std::printf("min/median ms: ExportObj %.2f/%.2f, formatting alone %.2f/%.2f, one write() %.2f/%.2f, "
                "fprintf %.2f/%.2f\n",
                exportObj.min, exportObj.median, format.min, format.median, oneWrite.min,
                oneWrite.median, printfBaseline.min, printfBaseline.median);
    if (exportObj.min > 0 && oneWrite.min > 0)
        std::printf("ExportObj takes %.2fx (min) / %.2fx (median) the time of one write() of its "
                    "bytes (goal: 1.5x or less)\n",
                    exportObj.min / oneWrite.min, exportObj.median / oneWrite.median);
    if (safeWrite.min > 0 && oneWrite.min > 0)
        std::printf("a safe save of the same bytes in one write() takes %.2f/%.2f ms: %.2fx (min) / %.2fx "
                    "(median) one write(); ExportObj takes %.2fx / %.2fx of it\n",
                    safeWrite.min, safeWrite.median, safeWrite.min / oneWrite.min,
                    safeWrite.median / oneWrite.median, exportObj.min / safeWrite.min,
                    exportObj.median / safeWrite.median);
    if (exportObj.min > 0 && printfBaseline.min > 0)
        std::printf("ExportObj is %.1fx (min) / %.1fx (median) faster than the fprintf baseline\n",
                    printfBaseline.min / exportObj.min, printfBaseline.median / exportObj.median);
    std::filesystem::current_path("/");
    std::filesystem::remove_all(folder);
    return 0;
}
