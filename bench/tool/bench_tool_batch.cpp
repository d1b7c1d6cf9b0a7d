// zqmtool in batches, each figure against its yardstick in the same run:
// - 1000 models of 2000 vertices: one "export --out-dir -j <cores>" against
//   1000 processes run by "xargs -P <cores>", as GLB and as OBJ, with the
//   outputs compared byte for byte;
// - the start-up of "info" on a small model against that of "--help";
// - the large model (2 meshes of 65,536 vertices and 65,535 triangles, with
//   256 x 256 textures) to GLB, against "assimp export" of its OBJ to GLB.
//
// Run: build-*/bench/tool/bench_tool_batch [models]   (default 1000)
// Needs ImageMagick's convert (for the textures), xargs and assimp.

#include "BenchProcess.h"
#include "ZqmBuilder.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::string g_root;

void WriteFile(const std::string& path, const zqmbuilder::File& file)
{
    const zqmbuilder::Bytes bytes = file.bytes();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data.data()), static_cast<std::streamsize>(bytes.size()));
}

// A ring of `count` vertices and count - 2 triangles, a little different per
// model, textured by `texture`.
zqmbuilder::Child Ring(int count, int variant, const std::string& texture)
{
    zqmbuilder::Child child;
    child.nameBlock = texture;
    for (int k = 0; k < count; ++k) {
        const float a = static_cast<float>(k) * 6.2831853f / static_cast<float>(count);
        child.vertices.push_back({ std::cos(a) * (1 + variant * 0.001f), static_cast<float>(k % 7) * 0.1f,
                                   std::sin(a), std::cos(a), 0, std::sin(a), static_cast<float>(k) / count,
                                   static_cast<float>(k % 7) / 7 });
    }
    for (int t = 0; t + 2 < count; ++t) {
        child.indices.push_back(static_cast<uint16_t>(t));
        child.indices.push_back(static_cast<uint16_t>(t + 1));
        child.indices.push_back(static_cast<uint16_t>(t + 2));
    }
    return child;
}

// Runs a program with its output thrown away; returns the wall-clock seconds,
// or a negative number when it did not exit with status 0.
double Run(const std::vector<std::string>& args)
{
    const Clock::time_point start = Clock::now();
    const bool ran = RunQuietly(args);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return ran ? seconds : -1.0;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double MedianOf(int runs, const std::vector<std::string>& args)
{
    std::vector<double> times;
    for (int k = 0; k < runs; ++k)
        times.push_back(Run(args));
    return Median(times);
}

std::map<std::string, std::string> FolderContents(const std::string& folder)
{
    std::map<std::string, std::string> contents;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        contents[entry.path().filename().string()] =
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return contents;
}

// Both ways, three rounds in turn (the machine may be shared), medians.
void Batch(const std::vector<std::string>& models, const std::string& format, unsigned cores)
{
    const std::string one = g_root + "/batch-" + format;
    const std::string each = g_root + "/xargs-" + format;

    std::vector<std::string> args = { ZQMTOOL_PATH, "export", "--out-dir", one, "--format", format,
                                      "-j", std::to_string(cores) };
    args.insert(args.end(), models.begin(), models.end());

    // One "MODEL OUT" pair a line; xargs hands two to each process.
    const std::string list = g_root + "/list-" + format;
    {
        std::ofstream out(list);
        for (size_t k = 0; k < models.size(); ++k)
            out << models[k] << ' ' << each << "/m" << k << '.' << format << '\n';
    }
    const std::vector<std::string> perProcess = { "sh", "-c", "xargs -P " + std::to_string(cores) + " -n 2 " +
                                                                  ZQMTOOL_PATH + " export < " + list };
    std::vector<double> batch, processes;
    // Each round writes into empty folders, as a first conversion does.
    for (int round = 0; round < 3; ++round) {
        std::filesystem::remove_all(one);
        batch.push_back(Run(args));
        std::filesystem::remove_all(each);
        std::filesystem::create_directories(each);
        processes.push_back(Run(perProcess));
    }
    const bool same = FolderContents(one) == FolderContents(each);
    const double a = Median(batch), b = Median(processes);
    std::printf("batch %s, %zu models: one process %.3f s, %zu processes by xargs %.3f s: %.1fx faster, %s\n",
                format.c_str(), models.size(), a, models.size(), b, b / a, same ? "identical files" : "FILES DIFFER");
}

} // namespace

int main(int argc, char** argv)
{
    const int modelCount = argc > 1 ? std::atoi(argv[1]) : 1000;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    g_root = (std::filesystem::temp_directory_path() / ("zqmtool-batch-bench-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(g_root + "/models");

    // The textures, made once; every model loads its own copy of one.
    if (std::system(("convert -size 64x64 gradient:red-blue -define dds:compression=none -define dds:mipmaps=0 " +
                     g_root + "/models/small.dds && convert -size 256x256 plasma:fractal -seed 1 "
                              "-define dds:compression=dxt1 -define dds:mipmaps=0 " +
                     g_root + "/models/large.dds")
                        .c_str()) != 0) {
        std::fprintf(stderr, "ImageMagick's convert is needed for the textures\n");
        return 1;
    }

    // Names sort like the xargs outputs (m0, m1, ...), so the two folders
    // hold the same names.
    std::vector<std::string> models;
    for (int m = 0; m < modelCount; ++m) {
        zqmbuilder::File file;
        file.children = { Ring(2000, m, "small") };
        models.push_back(g_root + "/models/m" + std::to_string(m) + ".zqm");
        WriteFile(models.back(), file);
    }
    std::printf("%u cores\n", cores);
    Batch(models, "glb", cores);
    Batch(models, "obj", cores);

    // Start-up: info on a small model makes no GL context, so it should cost
    // little more than printing the help.
    const std::string small = models[0];
    const double help = MedianOf(200, { ZQMTOOL_PATH, "--help" });
    const double info = MedianOf(200, { ZQMTOOL_PATH, "info", small });
    std::printf("start-up: --help %.2f ms, info on a 2000-vertex model %.2f ms: %.2fx\n", help * 1e3, info * 1e3,
                info / help);

    // The large model to GLB, against assimp reading its OBJ and writing GLB.
    zqmbuilder::File large;
    large.children = { Ring(65536, 0, "large"), Ring(65536, 1, "large") };
    for (zqmbuilder::Child& child : large.children)
        child.indices.insert(child.indices.end(), { 0, 65534, 65535 });   // 65,534 ring triangles and one more
    const std::string largeModel = g_root + "/models/large.zqm";
    WriteFile(largeModel, large);
    const std::string largeObj = g_root + "/large.obj";
    if (Run({ ZQMTOOL_PATH, "export", largeModel, largeObj }) < 0) {
        std::fprintf(stderr, "zqmtool export of the large model failed\n");
        return 1;
    }
    const double ours = MedianOf(5, { ZQMTOOL_PATH, "export", largeModel, g_root + "/large.glb" });
    const double assimp = MedianOf(5, { "assimp", "export", largeObj, g_root + "/large-assimp.glb" });
    std::printf("large model to GLB: zqmtool %.1f ms, assimp export of its OBJ %.1f ms: %.1fx faster\n", ours * 1e3,
                assimp * 1e3, assimp / ours);

    std::filesystem::remove_all(g_root);
    return 0;
}
