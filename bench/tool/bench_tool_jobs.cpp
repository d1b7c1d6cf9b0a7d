// zqmtool batches across the number of workers: 10,000 small models (two
// textured meshes of 64 vertices each, all sharing one texture file)
// - to OBJ with "export --out-dir" at -j 1, 2, 4, 8, the number of cores,
//   and with no -j (the default), wall-clock medians, each against the best;
// - through "info" at -j 1 and at -j <cores>, wall clock and the CPU time
//   (user + system) of the process, the one against the other.
// Rounds go in turn, so that a load on the machine falls on every setting.
//
// Run: build-*/bench/tool/bench_tool_jobs [models] [rounds]   (default 10000 5)
// Needs ImageMagick's convert (for the texture).

#include "BenchProcess.h"
#include "ZqmBuilder.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void WriteFile(const std::string& path, const zqmbuilder::File& file)
{
    const zqmbuilder::Bytes bytes = file.bytes();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data.data()), static_cast<std::streamsize>(bytes.size()));
}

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

struct Figure {
    double wall = -1;   // seconds; negative when the run failed
    double cpu = 0;     // user + system seconds of the process
};

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; }

double ChildrenCpu()
{
    struct rusage usage;
    getrusage(RUSAGE_CHILDREN, &usage);
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

Figure Run(const std::vector<std::string>& args)
{
    const double cpuBefore = ChildrenCpu();
    const Clock::time_point start = Clock::now();
    const bool ran = RunQuietly(args);
    Figure figure;
    figure.wall = ran ? std::chrono::duration<double>(Clock::now() - start).count() : -1.0;
    figure.cpu = ChildrenCpu() - cpuBefore;
    return figure;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const int modelCount = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::string root =
        (std::filesystem::temp_directory_path() / ("zqmtool-jobs-bench-" + std::to_string(getpid()))).string();
    const std::string folder = root + "/models/";
    std::filesystem::create_directories(folder);
    if (std::system(("convert -size 64x64 gradient:red-blue -define dds:compression=none -define dds:mipmaps=0 " +
                     folder + "small.dds")
                        .c_str()) != 0) {
        std::fprintf(stderr, "ImageMagick's convert is needed for the texture\n");
        return 1;
    }
    std::vector<std::string> models;
    for (int m = 0; m < modelCount; ++m) {
        zqmbuilder::File file;
        file.children = { Ring(64, m, "small"), Ring(64, m + 1, "small") };
        models.push_back(folder + "m" + std::to_string(m) + ".zqm");
        WriteFile(models.back(), file);
    }
    std::printf("%u cores, %d models, %d rounds\n", cores, modelCount, rounds);

    // Export to OBJ at each setting; 0 stands for no -j at all.
    std::vector<int> settings = { 1, 2, 4, 8 };
    if (cores != 1 && cores != 2 && cores != 4 && cores != 8)
        settings.push_back(static_cast<int>(cores));
    settings.push_back(0);
    const std::string out = root + "/out";
    std::map<int, std::vector<double>> walls, cpus;
    for (int round = 0; round < rounds; ++round) {
        for (int jobs : settings) {
            std::vector<std::string> args = { ZQMTOOL_PATH, "export", "--out-dir", out, "--prefix", folder };
            if (jobs != 0)
                args.insert(args.end(), { "-j", std::to_string(jobs) });
            args.insert(args.end(), models.begin(), models.end());
            // Each run writes into an empty folder, as a first conversion does.
            std::filesystem::remove_all(out);
            const Figure figure = Run(args);
            if (figure.wall < 0) {
                std::fprintf(stderr, "zqmtool export -j %d failed\n", jobs);
                return 1;
            }
            walls[jobs].push_back(figure.wall);
            cpus[jobs].push_back(figure.cpu);
        }
    }
    double best = 1e30;
    for (int jobs : settings) {
        if (jobs != 0)
            best = std::min(best, Median(walls[jobs]));
    }
    for (int jobs : settings) {
        const double wall = Median(walls[jobs]);
        std::printf("export to OBJ %-9s %.3f s (%.2fx the best), CPU %.3f s\n",
                    jobs == 0 ? "default" : ("-j " + std::to_string(jobs)).c_str(), wall, wall / best,
                    Median(cpus[jobs]));
    }

    // info at one worker and at one per core.
    std::vector<double> oneWall, oneCpu, allWall, allCpu;
    for (int round = 0; round < rounds; ++round) {
        for (unsigned jobs : { 1u, cores }) {
            std::vector<std::string> args = { ZQMTOOL_PATH, "info", "--prefix", folder, "-j",
                                              std::to_string(jobs) };
            args.insert(args.end(), models.begin(), models.end());
            const Figure figure = Run(args);
            if (figure.wall < 0) {
                std::fprintf(stderr, "zqmtool info -j %u failed\n", jobs);
                return 1;
            }
            (jobs == 1 ? oneWall : allWall).push_back(figure.wall);
            (jobs == 1 ? oneCpu : allCpu).push_back(figure.cpu);
        }
    }
    std::printf("info -j 1: %.3f s, CPU %.3f s; -j %u: %.3f s, CPU %.3f s: %.2fx the CPU for %.2fx the speed\n",
                Median(oneWall), Median(oneCpu), cores, Median(allWall), Median(allCpu),
                Median(allCpu) / Median(oneCpu), Median(oneWall) / Median(allWall));

    std::filesystem::remove_all(root);
    return 0;
}
