// Frame times of the render pass on a large model in an 800 x 600 headless
// context, beside the time of an empty frame (clear, finish, swap) in the
// same run, with the page faults and heap allocations per frame, once with
// the allocator's defaults and once with the start-up set-up that the viewer
// and zqmtool make (KeepFrameMemory). Each round runs both set-ups in fresh
// processes, one after the other, in alternating order.
//
//   bench_render_frame [frames [rounds]]      (defaults: 100 frames, 5 rounds)
//   bench_render_frame --round kept|default FRAMES    one process, one set-up

#include "BenchProcess.h"
#include "HeadlessGL.h"
#include "Model.h"
#include "ProcessMemory.h"
#include "RenderPass.h"

#include <GL/gl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

// Counting of every heap allocation in the process, switched on around the
// render pass only. operator new is ours and the standard library's; malloc
// also counts what the GL driver allocates.
namespace {
std::atomic<bool> g_counting{ false };
std::atomic<long> g_newCount{ 0 };
std::atomic<long> g_mallocCount{ 0 };
} // namespace

extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void* __libc_memalign(size_t, size_t);
extern "C" void __libc_free(void*);

extern "C" void* malloc(size_t size)
{
    if (g_counting.load(std::memory_order_relaxed))
        g_mallocCount.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size)
{
    if (g_counting.load(std::memory_order_relaxed))
        g_mallocCount.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* pointer, size_t size)
{
    if (g_counting.load(std::memory_order_relaxed))
        g_mallocCount.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(pointer, size);
}
extern "C" void* memalign(size_t alignment, size_t size)
{
    if (g_counting.load(std::memory_order_relaxed))
        g_mallocCount.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(alignment, size);
}

void* operator new(size_t size)
{
    if (g_counting.load(std::memory_order_relaxed))
        g_newCount.fetch_add(1, std::memory_order_relaxed);
    if (void* p = __libc_malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, size_t) noexcept { __libc_free(p); }

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kGridSide = 256;                 // 256 x 256 = 65,536 vertices
constexpr int kTriangles = 65535;

unsigned int MakeTexture(unsigned char tint)
{
    std::vector<unsigned char> texels(256 * 256 * 4);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            unsigned char* t = &texels[(y * 256 + x) * 4];
            t[0] = static_cast<unsigned char>(x);
            t[1] = static_cast<unsigned char>(y);
            t[2] = tint;
            t[3] = 255;
        }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    return texture;
}

// A wavy sheet of kGridSide^2 vertices, of whose grid triangles the first
// kTriangles are listed.
void FillMesh(Mesh& mesh, float offsetX, float offsetZ, unsigned char tint)
{
    mesh.vertices.resize(kGridSide * kGridSide);
    for (int row = 0; row < kGridSide; ++row)
        for (int column = 0; column < kGridSide; ++column) {
            const float u = column / float(kGridSide - 1), v = row / float(kGridSide - 1);
            RenderVertex& vertex = mesh.vertices[row * kGridSide + column];
            vertex = { offsetX + u * 1.6f, v * 2.4f, offsetZ + 0.1f * std::sin(u * 20.0f), 0, 0, 1, u, v };
        }
    mesh.vertexCount = static_cast<int32_t>(mesh.vertices.size());
    mesh.indices.clear();
    for (int row = 0; row + 1 < kGridSide && mesh.indices.size() < kTriangles * 3u; ++row)
        for (int column = 0; column + 1 < kGridSide && mesh.indices.size() < kTriangles * 3u; ++column) {
            const uint32_t a = row * kGridSide + column, b = a + 1, c = a + kGridSide, d = c + 1;
            mesh.indices.insert(mesh.indices.end(), { a, b, d });
            if (mesh.indices.size() < kTriangles * 3u)
                mesh.indices.insert(mesh.indices.end(), { a, d, c });
        }
    mesh.indexCount = static_cast<int32_t>(mesh.indices.size());
    mesh.texture = MakeTexture(tint);
    FindBrokenTriangles(mesh);
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

long MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// What one process measured, with one set-up of the allocator.
struct RoundFigures {
    double modelMs = 0;           // median model frame
    double emptyMs = 0;           // median empty frame
    double modelFaults = 0;       // minor page faults per model frame
    double emptyFaults = 0;       // minor page faults per empty frame
    double newCalls = 0;          // operator new per model frame, render pass only
    double mallocCalls = 0;       // malloc family per model frame, render pass only
    double peakResidentMB = 0;    // the process's peak resident memory
};

// The counters must see a known allocation, or their zeros mean nothing.
bool CountersWork()
{
    g_newCount = 0;
    g_mallocCount = 0;
    g_counting = true;
    std::vector<int>* probe = new std::vector<int>(16);
    void* raw = std::malloc(64);
    g_counting = false;
    std::free(raw);
    delete probe;
    return g_newCount == 2 && g_mallocCount == 1;
}

// One round in this process: frames of the empty scene and of the model,
// interleaved, after five warm-up frames that let the driver and the heap
// reach their steady state.
int RunRound(bool keepFrameMemory, int frames)
{
    if (keepFrameMemory)
        zqm::KeepFrameMemory();
    if (!CountersWork()) {
        std::fprintf(stderr, "the allocation counters do not count\n");
        return 1;
    }
    HeadlessGL gl;
    if (!gl.Create(kWidth, kHeight)) {
        std::fprintf(stderr, "no headless GL context: %s\n", gl.error().c_str());
        return 1;
    }
    SetupFixedGLState();
    ResizeViewport(kWidth, kHeight);

    ModelPtr model = CreateModel();
    model->meshCount = 2;
    FillMesh(model->meshes[0], -1.7f, 0.0f, 40);
    FillMesh(model->meshes[1], 0.1f, -0.3f, 200);
    ComputeBounds(*model);

    // A left drag of one pixel per frame, so every frame also turns.
    MouseState mouse;
    mouse.leftDown = true;
    using Clock = std::chrono::steady_clock;
    std::vector<double> modelMs, emptyMs;
    long newCalls = 0, mallocCalls = 0, modelFaults = 0, emptyFaults = 0;
    for (int warmUp = 0; warmUp < 5; ++warmUp) {
        RenderFrame(model.get(), mouse);
        gl.Swap();
    }
    for (int frame = 0; frame < frames; ++frame) {
        long faults = MinorFaults();
        auto start = Clock::now();
        RenderFrame(nullptr, mouse);
        gl.Swap();
        emptyMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        emptyFaults += MinorFaults() - faults;

        mouse.leftCur.x += 1;
        g_newCount = 0;
        g_mallocCount = 0;
        faults = MinorFaults();
        start = Clock::now();
        g_counting = true;
        RenderFrame(model.get(), mouse);
        g_counting = false;
        gl.Swap();
        modelMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        modelFaults += MinorFaults() - faults;
        newCalls += g_newCount;
        mallocCalls += g_mallocCount;
    }
    if (model->meshes[0].vertexCount != kGridSide * kGridSide || model->meshes[0].indexCount != kTriangles * 3) {
        std::fprintf(stderr, "the bench model is not the large model\n");
        return 1;
    }

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    std::printf("renderer %s\n", renderer ? renderer : "?");
    std::printf("figures %.4f %.4f %.2f %.2f %.2f %.2f %.1f\n", Median(modelMs), Median(emptyMs),
                double(modelFaults) / frames, double(emptyFaults) / frames, double(newCalls) / frames,
                double(mallocCalls) / frames, usage.ru_maxrss / 1024.0);
    return 0;
}

// Runs one round in a fresh process of this program and reads its figures.
bool RunRoundProcess(const char* setUp, int frames, RoundFigures& figures, std::string& renderer)
{
    std::string output;
    if (!RunSelf({ "--round", setUp, std::to_string(frames) }, output))
        return false;

    const size_t rendererAt = output.find("renderer ");
    const size_t figuresAt = output.find("figures ");
    if (rendererAt == std::string::npos || figuresAt == std::string::npos)
        return false;
    renderer = output.substr(rendererAt + 9, output.find('\n', rendererAt) - rendererAt - 9);
    return std::sscanf(output.c_str() + figuresAt, "figures %lf %lf %lf %lf %lf %lf %lf", &figures.modelMs,
                       &figures.emptyMs, &figures.modelFaults, &figures.emptyFaults, &figures.newCalls,
                       &figures.mallocCalls, &figures.peakResidentMB) == 7;
}

// "min / median" of one figure over the rounds.
std::string Spread(const std::vector<RoundFigures>& rounds, double RoundFigures::*figure, const char* format)
{
    std::vector<double> values;
    for (const RoundFigures& round : rounds)
        values.push_back(round.*figure);
    char text[96];
    std::snprintf(text, sizeof text, format, *std::min_element(values.begin(), values.end()), Median(values));
    return text;
}

double MedianOf(const std::vector<RoundFigures>& rounds, double RoundFigures::*figure)
{
    std::vector<double> values;
    for (const RoundFigures& round : rounds)
        values.push_back(round.*figure);
    return Median(values);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--round") == 0)
        return RunRound(std::strcmp(argv[2], "kept") == 0, std::max(1, std::atoi(argv[3])));

    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    const int roundCount = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::vector<RoundFigures> defaults, kept;
    std::string renderer;
    for (int round = 0; round < roundCount; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool keep = (round + turn) % 2 == 1;
            RoundFigures figures;
            if (!RunRoundProcess(keep ? "kept" : "default", frames, figures, renderer)) {
                std::fprintf(stderr, "round %d (%s) failed\n", round + 1, keep ? "kept" : "default");
                return 1;
            }
            (keep ? kept : defaults).push_back(figures);
        }
    }

    std::printf("renderer: %s, %dx%d; %d rounds of %d frames of each, set-ups interleaved\n", renderer.c_str(),
                kWidth, kHeight, roundCount, frames);
    std::printf("model: 2 meshes x %d vertices x %d textured triangles\n", kGridSide * kGridSide, kTriangles);
    std::printf("figures are min / median over the rounds of each round's median or mean per frame\n\n");
    std::printf("%-38s %-24s %s\n", "", "allocator defaults", "KeepFrameMemory");
    const struct {
        const char* name;
        double RoundFigures::*figure;
        const char* format;
    } rows[] = {
        { "median frame, model (ms)", &RoundFigures::modelMs, "%.2f / %.2f" },
        { "median frame, empty (ms)", &RoundFigures::emptyMs, "%.2f / %.2f" },
        { "page faults per model frame", &RoundFigures::modelFaults, "%.1f / %.1f" },
        { "page faults per empty frame", &RoundFigures::emptyFaults, "%.1f / %.1f" },
        { "operator new per model frame", &RoundFigures::newCalls, "%.2f / %.2f" },
        { "malloc family per model frame (GL)", &RoundFigures::mallocCalls, "%.1f / %.1f" },
        { "peak resident memory (MB)", &RoundFigures::peakResidentMB, "%.1f / %.1f" },
    };
    for (const auto& row : rows)
        std::printf("%-38s %-24s %s\n", row.name, Spread(defaults, row.figure, row.format).c_str(),
                    Spread(kept, row.figure, row.format).c_str());

    const double keptFaults = MedianOf(kept, &RoundFigures::modelFaults);
    std::printf("\npage faults per steady model frame with KeepFrameMemory: %.1f (goal <= 50): %s\n", keptFaults,
                keptFaults <= 50 ? "met" : "MISSED");
    std::printf("model frame with KeepFrameMemory over the defaults: %.2fx the time\n",
                MedianOf(kept, &RoundFigures::modelMs) / MedianOf(defaults, &RoundFigures::modelMs));
    return 0;
}
