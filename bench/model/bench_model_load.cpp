// The ZQM reader against the least that reading the file costs.
//
// The large model: two meshes of 65,536 vertices in 64-byte records and
// 65,535 triangles each, with its textures missing, so that only the geometry
// is timed. Three comparisons, each printed at the end with its goal:
//
// - warm: LoadModelFile in a loop (BM_LoadModelFile) against fopen + fread of
//   the same bytes into a buffer kept between rounds (BM_BareRead);
// - fresh process: the first LoadModelFile of a process that has done nothing
//   else, against the first fopen + fread of a fresh process into a buffer of
//   the file's size, each started anew round after round, interleaved; this is
//   what a user who opens a model gets (goal: at most 1.3x);
// - memory: the heap at the peak of a load set against what the finished
//   model holds, for the large model and, in a process of its own, for a
//   sparse file of 1 GB whose one mesh claims 2^31 - 1 indices with one
//   triangle broken (goal: at most the model + 64 MiB).

#include "BenchProcess.h"
#include "MessageBox.h"
#include "ModelFile.h"
#include "ZqmBuilder.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <random>
#include <string>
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
constexpr int kFreshRounds = 21;
constexpr int64_t kPeakAllowance = int64_t(64) << 20;
constexpr int64_t kSparseSize = int64_t(1) << 30;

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

bool WriteBytes(const std::string& path, const zqmbuilder::Bytes& bytes)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    const bool written = std::fwrite(bytes.data.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && written;
}

bool WriteBenchModel(const std::string& path)
{
    std::mt19937 random(7);
    zqmbuilder::File file;
    file.children = { BigMesh(random), BigMesh(random) };
    return WriteBytes(path, file.bytes());
}

// 1 GB, all hole after the first few hundred bytes: one mesh of three
// vertices claiming 2^31 - 1 indices, all of them 0 but the one that breaks
// triangle 1000.
bool WriteSparseModel(const std::string& path)
{
    zqmbuilder::File file;
    zqmbuilder::Child child;
    child.nameBlock = "missing";
    child.vertices = { { 0, 0, 0, 0, 0, 1, 0, 0 }, { 1, 0, 0, 0, 0, 1, 1, 0 }, { 0, 1, 0, 0, 0, 1, 0, 1 } };
    child.indexCount = 0x7FFFFFFF;
    file.children = { child };
    const zqmbuilder::Bytes start = file.bytes();
    if (!WriteBytes(path, start) || truncate(path.c_str(), kSparseSize) != 0)
        return false;
    const uint16_t missing = 7;
    const int fd = open(path.c_str(), O_WRONLY);
    if (fd < 0)
        return false;
    const bool written = pwrite(fd, &missing, 2, static_cast<off_t>(start.size() + 2 * 3001)) == 2;
    return close(fd) == 0 && written;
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

void SilenceMessages()
{
    SetMessageSink([](const std::string&, const std::string&, MessageIcon) {});
}

long MinorFaults()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// ---------------------------------------------------------------------------
// What a child process does: one step, its figures on standard output.

// The first load of a fresh process: "nanoseconds page-faults".
int FreshLoad(const char* path)
{
    SilenceMessages();
    const long faults = MinorFaults();
    const auto start = std::chrono::steady_clock::now();
    ModelPtr model = LoadModelFile(path, "/nonexistent/");
    const auto end = std::chrono::steady_clock::now();
    const long faulted = MinorFaults() - faults;
    if (!model || model->meshCount != 2)
        return 1;
    std::printf("%lld %ld\n", static_cast<long long>(std::chrono::nanoseconds(end - start).count()), faulted);
    return 0;
}

// The first fopen + fread of a fresh process into a buffer of the file's
// size: "nanoseconds page-faults".
int FreshRead(const char* path)
{
    const long faults = MinorFaults();
    const auto start = std::chrono::steady_clock::now();
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return 1;
    struct stat info;
    fstat(fileno(file), &info);
    unsigned char* buffer = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(info.st_size)));
    const size_t got = std::fread(buffer, 1, static_cast<size_t>(info.st_size), file);
    std::fclose(file);
    const auto end = std::chrono::steady_clock::now();
    const long faulted = MinorFaults() - faults;
    benchmark::DoNotOptimize(buffer[got / 2]);
    std::free(buffer);
    if (got != static_cast<size_t>(info.st_size))
        return 1;
    std::printf("%lld %ld\n", static_cast<long long>(std::chrono::nanoseconds(end - start).count()), faulted);
    return 0;
}

// One load of the sparse model, counting the heap:
// "peak-bytes model-bytes outcome index-count broken-triangles peak-rss-growth".
int SparsePeak(const char* path)
{
    SilenceMessages();
    const size_t before = g_heapNow;
    g_heapPeak = g_heapNow;
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    const long rssBefore = usage.ru_maxrss;
    ModelLoad load = LoadModel(path, "/nonexistent/");
    getrusage(RUSAGE_SELF, &usage);
    const long long peak = static_cast<long long>(g_heapPeak - before);
    const Mesh* mesh = load.model ? &load.model->meshes[0] : nullptr;
    std::printf("%lld %lld %d %d %d %ld\n", peak, load.model ? static_cast<long long>(ModelBytes(*load.model)) : 0LL,
                static_cast<int>(load.failure), mesh ? mesh->indexCount : 0,
                mesh ? mesh->brokenTriangles : 0, (usage.ru_maxrss - rssBefore) * 1024);
    return 0;
}

struct Fresh {
    std::vector<double> ms;
    std::vector<long> faults;
    double Median() const
    {
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
    double Min() const { return *std::min_element(ms.begin(), ms.end()); }
    long MedianFaults() const
    {
        std::vector<long> sorted = faults;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
};

bool MeasureFresh(Fresh& load, Fresh& read)
{
    for (int round = 0; round < kFreshRounds; ++round) {
        for (auto [mode, figures] : { std::pair{ "--fresh-load", &load }, std::pair{ "--fresh-read", &read } }) {
            std::string output;
            long long ns = 0;
            long faults = 0;
            if (!RunSelf({ mode, g_path }, output) || std::sscanf(output.c_str(), "%lld %ld", &ns, &faults) != 2)
                return false;
            figures->ms.push_back(static_cast<double>(ns) / 1e6);
            figures->faults.push_back(faults);
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--fresh-load") == 0)
        return FreshLoad(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--fresh-read") == 0)
        return FreshRead(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--sparse-peak") == 0)
        return SparsePeak(argv[2]);

    int missing = 0;
    SetMessageSink([&missing](const std::string&, const std::string&, MessageIcon) { ++missing; });
    const std::filesystem::path temp = std::filesystem::temp_directory_path();
    const std::string tag = std::to_string(getpid());
    g_path = (temp / ("zqm-bench-load-" + tag + ".zqm")).string();
    const std::string sparsePath = (temp / ("zqm-bench-sparse-" + tag + ".zqm")).string();
    if (!WriteBenchModel(g_path) || !WriteSparseModel(sparsePath)) {
        std::fprintf(stderr, "cannot write the bench models in %s\n", temp.c_str());
        std::remove(g_path.c_str());
        std::remove(sparsePath.c_str());
        return 1;
    }

    // One load while counting the heap, checked for what it read.
    const size_t before = g_heapNow;
    g_heapPeak = g_heapNow;
    ModelPtr model = LoadModelFile(g_path.c_str(), "/nonexistent/");
    const int64_t peak = static_cast<int64_t>(g_heapPeak - before);
    if (!model || model->meshCount != 2 || model->meshes[1].vertexCount != kVertices ||
        model->meshes[1].indexCount != 3 * kTriangles || missing != 2) {
        std::fprintf(stderr, "the bench model did not load as written\n");
        std::remove(g_path.c_str());
        std::remove(sparsePath.c_str());
        return 1;
    }
    const int64_t modelBytes = ModelBytes(*model);
    model.reset();

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    Fresh freshLoad, freshRead;
    const bool fresh = MeasureFresh(freshLoad, freshRead);
    std::string sparse;
    const bool sparseRan = RunSelf({ "--sparse-peak", sparsePath }, sparse);
    std::remove(g_path.c_str());
    std::remove(sparsePath.c_str());

    std::printf("\n");
    const auto load = reporter.times.find("BM_LoadModelFile");
    const auto read = reporter.times.find("BM_BareRead");
    if (load != reporter.times.end() && read != reporter.times.end())
        std::printf("warm: the load takes %.2fx the bare read (%.3f ms against %.3f ms)\n",
                    load->second / read->second, load->second, read->second);
    if (fresh) {
        const double ratio = freshLoad.Median() / freshRead.Median();
        std::printf("fresh process, median of %d: the load takes %.2fx the bare read "
                    "(%.3f ms against %.3f ms; min %.3f against %.3f; page faults %ld against %ld) "
                    "(goal: 1.3x or less: %s)\n",
                    kFreshRounds, ratio, freshLoad.Median(), freshRead.Median(), freshLoad.Min(),
                    freshRead.Min(), freshLoad.MedianFaults(), freshRead.MedianFaults(),
                    ratio <= 1.3 ? "met" : "MISSED");
    } else {
        std::printf("fresh process: a child run failed\n");
    }
    std::printf("large model: peak heap during the load %lld bytes, the model holds %lld "
                "(%lld over it; goal: 64 MiB over it or less: %s)\n",
                static_cast<long long>(peak), static_cast<long long>(modelBytes),
                static_cast<long long>(peak - modelBytes),
                peak - modelBytes <= kPeakAllowance ? "met" : "MISSED");
    long long sparsePeak = 0, sparseModel = 0, rssGrowth = 0;
    int outcome = -1, indexCount = 0, broken = 0;
    if (sparseRan && std::sscanf(sparse.c_str(), "%lld %lld %d %d %d %lld", &sparsePeak, &sparseModel,
                                 &outcome, &indexCount, &broken, &rssGrowth) == 6 &&
        outcome == static_cast<int>(ModelLoadFailure::None)) {
        std::printf("sparse 1 GB file claiming 2^31 - 1 indices: %d indices read, %d triangle broken; "
                    "peak heap %lld bytes, the model holds %lld (%lld over it; peak resident growth "
                    "%lld) (goal: 64 MiB over it or less: %s)\n",
                    indexCount, broken, sparsePeak, sparseModel, sparsePeak - sparseModel, rssGrowth,
                    sparsePeak - sparseModel <= kPeakAllowance ? "met" : "MISSED");
    } else {
        std::printf("sparse 1 GB file: the load gave no model (outcome %d)\n", outcome);
    }
    return 0;
}
