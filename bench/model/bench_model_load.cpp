// Times LoadModelFile on a model of two meshes of 65,536 vertices in 64-byte
// records and 65,535 triangles each, with its textures missing, against a
// bare fopen/fread of the same file's bytes. Then loads it once more while
// counting the heap, and sets the peak against the finished model plus one
// block of vertex records. Prints both comparisons and their goals at the end.

#include "MessageBox.h"
#include "ModelFile.h"
#include "ZqmBuilder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <map>
#include <new>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

// ---------------------------------------------------------------------------
// Heap use: every operator new and delete of the process goes through here.

namespace {

size_t g_heapNow = 0;
size_t g_heapPeak = 0;

// Kept out of line: the replaced operators below call them, and the compiler
// must not pair their malloc and free with the new and delete it sees.
__attribute__((noinline)) void* Allocate(size_t size)
{
    void* p = std::malloc(size ? size : 1);
    if (p) {
        g_heapNow += malloc_usable_size(p);
        if (g_heapNow > g_heapPeak)
            g_heapPeak = g_heapNow;
    }
    return p;
}

__attribute__((noinline)) void Release(void* p)
{
    if (!p)
        return;
    g_heapNow -= malloc_usable_size(p);
    std::free(p);
}

} // namespace

void* operator new(size_t size)
{
    if (void* p = Allocate(size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }

namespace {

constexpr int kVertices = 65536;
constexpr int kTriangles = 65535;
constexpr int64_t kRecordBlock = int64_t(kVertices) * 64;

std::string g_path;

zqmbuilder::Child BigMesh(std::mt19937& random)
{
    std::uniform_real_distribution<float> value(-100.0f, 100.0f);
    zqmbuilder::Child child;
    child.nameBlock = std::string("missing") + '\0';
    child.vertexFormat = zqmbuilder::kFormat64;
    child.vertices.reserve(kVertices);
    for (int k = 0; k < kVertices; ++k)
        child.vertices.push_back({ value(random), value(random), value(random), value(random),
                                   value(random), value(random), value(random), value(random) });
    child.indices.reserve(3 * kTriangles);
    for (int t = 0; t < kTriangles; ++t) {
        child.indices.push_back(static_cast<uint16_t>(t));
        child.indices.push_back(static_cast<uint16_t>(t + 1));
        child.indices.push_back(static_cast<uint16_t>((t + 2) % kVertices));
    }
    return child;
}

bool WriteBenchModel(const std::string& path)
{
    std::mt19937 random(7);
    zqmbuilder::File file;
    file.children = { BigMesh(random), BigMesh(random) };
    const zqmbuilder::Bytes bytes = file.bytes();
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    const bool written = std::fwrite(bytes.data.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && written;
}

void BM_BareRead(benchmark::State& state)
{
    std::vector<unsigned char> buffer(std::filesystem::file_size(g_path));
    for (auto _ : state) {
        std::FILE* file = std::fopen(g_path.c_str(), "rb");
        const size_t got = std::fread(buffer.data(), 1, buffer.size(), file);
        std::fclose(file);
        benchmark::DoNotOptimize(got);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(buffer.size()));
}
BENCHMARK(BM_BareRead)->Unit(benchmark::kMillisecond);

void BM_LoadModelFile(benchmark::State& state)
{
    for (auto _ : state) {
        ModelPtr model = LoadModelFile(g_path.c_str(), "/nonexistent/");
        benchmark::DoNotOptimize(model.get());
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<int64_t>(std::filesystem::file_size(g_path)));
}
BENCHMARK(BM_LoadModelFile)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // One run's time, or the median when the runs are repeated.
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !times.count(run.run_name.function_name))
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

// The heap that the arrays of a loaded model hold.
int64_t ModelBytes(const Model& model)
{
    int64_t bytes = sizeof(Model);
    for (int i = 0; i < model.meshCount; ++i) {
        const Mesh& mesh = model.meshes[i];
        bytes += static_cast<int64_t>(mesh.vertices.capacity() * sizeof(RenderVertex) +
                                      mesh.indices.capacity() * sizeof(uint32_t) +
                                      mesh.wholeRuns.capacity() * sizeof(IndexRun));
    }
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    int missing = 0;
    SetMessageSink([&missing](const std::string&, const std::string&, MessageIcon) { ++missing; });
    g_path = (std::filesystem::temp_directory_path() / ("zqm-bench-load-" + std::to_string(getpid()) + ".zqm")).string();
    if (!WriteBenchModel(g_path)) {
        std::fprintf(stderr, "cannot write %s\n", g_path.c_str());
        return 1;
    }

    // One load while counting the heap, checked for what it read.
    const size_t before = g_heapNow;
    g_heapPeak = g_heapNow;
    ModelPtr model = LoadModelFile(g_path.c_str(), "/nonexistent/");
    const int64_t peak = static_cast<int64_t>(g_heapPeak - before);
    const int64_t kept = static_cast<int64_t>(g_heapNow - before);
    if (!model || model->meshCount != 2 || model->meshes[1].vertexCount != kVertices ||
        model->meshes[1].indexCount != 3 * kTriangles || missing != 2) {
        std::fprintf(stderr, "the bench model did not load as written\n");
        std::remove(g_path.c_str());
        return 1;
    }
    const int64_t modelBytes = ModelBytes(*model);
    model.reset();

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::remove(g_path.c_str());

    const auto load = reporter.times.find("BM_LoadModelFile");
    const auto read = reporter.times.find("BM_BareRead");
    if (load != reporter.times.end() && read != reporter.times.end()) {
        const double ratio = load->second / read->second;
        std::printf("geometry load takes %.2fx the bare read (goal: 2x or less: %s)\n", ratio,
                    ratio <= 2.0 ? "met" : "MISSED");
    }
    const int64_t budget = modelBytes + kRecordBlock;
    std::printf("peak heap during the load %lld bytes; the model holds %lld (heap kept %lld) "
                "+ one record block %lld = %lld (goal: no more: %s)\n",
                static_cast<long long>(peak), static_cast<long long>(modelBytes),
                static_cast<long long>(kept), static_cast<long long>(kRecordBlock),
                static_cast<long long>(budget), peak <= budget ? "met" : "MISSED");
    return 0;
}
