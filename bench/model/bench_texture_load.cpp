// Times LoadMeshTexture on a 2048 x 2048 DXT1 file and a 1024 x 1024 32-bit
// RGBA file in its three modes: uploaded into an off-screen GL context,
// decoded into an RGBA image without GL, and only checked. Decoding without
// GL is then run on 1 and 4 threads at once: the image library is used under
// one lock, so the rate of textures per second shows how much of a decode is
// spent outside it (reading the file, copying the image).

#include "HeadlessGL.h"
#include "MeshTexture.h"
#include "MeshTextureGl.h"
#include "MessageBox.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

void PutWord(std::vector<unsigned char>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// A one-level DDS file: DXT1 blocks of changing colours, or 32-bit RGBA pixels.
std::vector<unsigned char> DdsFile(uint32_t side, bool dxt1)
{
    const size_t data = dxt1 ? size_t(side / 4) * (side / 4) * 8 : size_t(side) * side * 4;
    std::vector<unsigned char> bytes(128 + data, 0);
    bytes[0] = 'D', bytes[1] = 'D', bytes[2] = 'S', bytes[3] = ' ';
    PutWord(bytes, 4, 124);
    PutWord(bytes, 8, 0x1007 | (dxt1 ? 0x80000 : 0x8));
    PutWord(bytes, 12, side);
    PutWord(bytes, 16, side);
    PutWord(bytes, 20, dxt1 ? static_cast<uint32_t>(data) : side * 4);
    PutWord(bytes, 76, 32);
    if (dxt1) {
        PutWord(bytes, 80, 0x4);
        PutWord(bytes, 84, 0x31545844);
    } else {
        PutWord(bytes, 80, 0x41);
        PutWord(bytes, 88, 32);
        PutWord(bytes, 92, 0x00FF0000);
        PutWord(bytes, 96, 0x0000FF00);
        PutWord(bytes, 100, 0x000000FF);
        PutWord(bytes, 104, 0xFF000000);
    }
    PutWord(bytes, 108, 0x1000);
    for (size_t i = 128; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 2654435761u >> 13);
    return bytes;
}

struct Fixture {
    std::string folder;
    HeadlessGL gl;

    Fixture()
    {
        SetMessageSink([](const std::string& text, const std::string&, MessageIcon) {
            std::fprintf(stderr, "bench_texture_load: %s\n", text.c_str());
            std::abort();
        });
        folder = (std::filesystem::temp_directory_path() / ("bench_texture_load." + std::to_string(getpid())))
                     .string();
        std::filesystem::create_directories(folder);
        Write("dxt1", DdsFile(2048, true));
        Write("rgba", DdsFile(1024, false));
        if (!gl.Create(4, 4)) {
            std::fprintf(stderr, "bench_texture_load: no GL context: %s\n", gl.error().c_str());
            std::abort();
        }
        UseGlTextures();
    }
    ~Fixture() { std::filesystem::remove_all(folder); }

    void Write(const std::string& name, const std::vector<unsigned char>& bytes) const
    {
        std::FILE* file = std::fopen((folder + "/" + name + ".dds").c_str(), "wb");
        if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0) {
            std::perror("bench_texture_load: cannot write a texture");
            std::abort();
        }
    }
};

// Made on first use; its folder is removed when the program ends.
Fixture& Files()
{
    static Fixture fixture;
    return fixture;
}

const char* const kNames[] = { "dxt1", "rgba" };

void Load(benchmark::State& state, TextureMode mode)
{
    Fixture& files = Files();
    const std::string prefix = files.folder + "/";
    const char* name = kNames[state.range(0)];
    for (auto _ : state) {
        Mesh mesh;
        LoadMeshTexture(prefix, name, mesh, mode);
        benchmark::DoNotOptimize(mesh.textureImage.rgba.data());
        if (mesh.texture != 0) {
            const unsigned int texture = mesh.texture;
            glDeleteTextures(1, &texture);
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(name);
}

void BM_Upload(benchmark::State& state) { Load(state, TextureMode::Upload); }
void BM_Decode(benchmark::State& state) { Load(state, TextureMode::Decode); }
void BM_Check(benchmark::State& state) { Load(state, TextureMode::Check); }

BENCHMARK(BM_Upload)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Check)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// Eight decodes of the DXT1 file spread over range(0) threads, in wall time.
void BM_DecodeEightOnThreads(benchmark::State& state)
{
    const std::string prefix = Files().folder + "/";
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&, t] {
                for (int i = t; i < 8; i += threads) {
                    Mesh mesh;
                    LoadMeshTexture(prefix, "dxt1", mesh, TextureMode::Decode);
                    benchmark::DoNotOptimize(mesh.textureImage.rgba.data());
                }
            });
        }
        for (std::thread& worker : workers)
            worker.join();
    }
    state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(BM_DecodeEightOnThreads)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
