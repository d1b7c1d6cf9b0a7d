// Frame times of the render pass on a large model in an 800 x 600 headless
// context, beside the time of an empty frame (clear, finish, swap) in the
// same run, and the heap allocations that the render pass makes per frame.
//
//   bench_render_frame [frames]

#include "HeadlessGL.h"
#include "Model.h"
#include "RenderPass.h"

#include <GL/gl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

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

} // namespace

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

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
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
    long newCalls = 0, mallocCalls = 0;
    for (int warmUp = 0; warmUp < 5; ++warmUp) {
        RenderFrame(model.get(), mouse);
        gl.Swap();
    }
    for (int frame = 0; frame < frames; ++frame) {
        auto start = Clock::now();
        RenderFrame(nullptr, mouse);
        gl.Swap();
        emptyMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());

        mouse.leftCur.x += 1;
        g_newCount = 0;
        g_mallocCount = 0;
        start = Clock::now();
        g_counting = true;
        RenderFrame(model.get(), mouse);
        g_counting = false;
        gl.Swap();
        modelMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        newCalls += g_newCount;
        mallocCalls += g_mallocCount;
    }

    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    std::printf("renderer: %s, %dx%d, %d frames of each\n", renderer ? renderer : "?", kWidth, kHeight, frames);
    std::printf("model: 2 meshes x %d vertices x %d textured triangles\n",
                model->meshes[0].vertexCount, model->meshes[0].indexCount / 3);
    std::printf("median frame, model: %.3f ms\n", Median(modelMs));
    std::printf("median frame, empty: %.3f ms\n", Median(emptyMs));
    std::printf("heap allocations per model frame in the render pass: operator new %.2f, "
                "malloc family (GL driver included) %.2f\n",
                double(newCalls) / frames, double(mallocCalls) / frames);
    return 0;
}
