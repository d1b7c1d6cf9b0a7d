// The glTF export of a model of 8M vertices (two meshes of 4,194,304 vertices
// and as many triangles, written with the model builder): the peak memory of
// a process that loads the model and writes it as .glb, as .gltf or as OBJ,
// against that of one that only loads it, and the time of the writing
// against one write() of as many bytes to a new file. Each figure comes from
// a fresh process (this bench again), in interleaved rounds; min and median.
//
// Run: build-*/bench/export/bench_gltf_writer [rounds]   (default 5)
// The files go to /dev/shm when the system has it (about 1.2 GB at a time).
// "bench_gltf_writer --make PATH" only writes the model, for timing zqmtool
// on it.

#include "BenchProcess.h"
#include "GltfWriter.h"
#include "MessageBox.h"
#include "MeshTexture.h"
#include "ModelFile.h"
#include "ObjWriter.h"
#include "ZqmBuilder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kVerticesPerMesh = 4194304;
constexpr int kTrianglesPerMesh = 4194304;

// One mesh: a wavy sheet of vertices, triangles over neighbours (the file's
// indices are 16-bit, so they run over the first 65,536 vertices again and
// again).
zqmbuilder::Bytes MeshBytes(int slot)
{
    zqmbuilder::Child child;
    child.nameBlock = slot ? "second" : "first";
    child.vertices.resize(kVerticesPerMesh);
    for (int k = 0; k < kVerticesPerMesh; ++k) {
        const float x = static_cast<float>(k % 2048) * 0.01f, z = static_cast<float>(k / 2048) * 0.01f;
        child.vertices[k] = { x, 0.1f * static_cast<float>((k * 7) % 13) + slot, z, 0, 1, 0, x, z };
    }
    child.indices.reserve(size_t(3) * kTrianglesPerMesh);
    for (int t = 0; t < kTrianglesPerMesh; ++t) {
        const int a = t % 65534;
        child.indices.insert(child.indices.end(), { static_cast<uint16_t>(a), static_cast<uint16_t>(a + 1),
                                                    static_cast<uint16_t>(a + 2) });
    }
    return child.bytes();
}

// The file's start block as the builder lays it out, then the two children.
bool WriteModel(const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    zqmbuilder::Bytes first = MeshBytes(0);
    zqmbuilder::Bytes start;
    const int32_t link4 = 76 + static_cast<int32_t>(first.size()) - 84;
    start.zeros(52).word(0).word(0).word(9).word(link4).word(0).word(link4);
    out.write(reinterpret_cast<const char*>(start.data.data()), static_cast<std::streamsize>(start.size()));
    out.write(reinterpret_cast<const char*>(first.data.data()), static_cast<std::streamsize>(first.size()));
    first = zqmbuilder::Bytes();
    const zqmbuilder::Bytes second = MeshBytes(1);
    out.write(reinterpret_cast<const char*>(second.data.data()), static_cast<std::streamsize>(second.size()));
    return static_cast<bool>(out);
}

double Milliseconds(Clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// A figure of /proc/self/status in KiB ("VmRSS", "VmHWM"), 0 when unknown.
long StatusKib(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string label = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.compare(0, label.size(), label) == 0)
            return std::atol(line.c_str() + label.size());
    return 0;
}

// Starts the peak resident size (VmHWM) again from what is resident now.
void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// One measurement in this process: "load", "glb", "gltf", "obj" with the
// model and the output's path, or "write" with a byte count and the path.
// Prints "peak=KIB ms=MS bytes=N": the peak resident size while writing,
// less what was resident before (the model, or the bytes to write).
int Measure(const std::string& mode, const std::string& input, const std::string& output)
{
    if (mode == "write") {
        const size_t size = std::strtoull(input.c_str(), nullptr, 10);
        std::vector<char> bytes(size, 'x');
        const long before = StatusKib("VmRSS");
        ResetPeak();
        const Clock::time_point start = Clock::now();
        const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        size_t done = 0;
        while (fd >= 0 && done < size) {
            const ssize_t written = write(fd, bytes.data() + done, size - done);
            if (written <= 0)
                return 1;
            done += static_cast<size_t>(written);
        }
        if (fd < 0 || close(fd) != 0)
            return 1;
        std::printf("peak=%ld ms=%.3f bytes=%zu\n", StatusKib("VmHWM") - before, Milliseconds(start), size);
        return 0;
    }
    SetMessageSink([](const std::string&, const std::string&, MessageIcon) {});   // the textures are missing
    ModelLoadOptions options;
    options.textureMode = TextureMode::Check;
    const ModelLoad load = LoadModel(input.c_str(), "", options);
    if (!load.model)
        return 1;
    const Model& model = *load.model;
    const long before = StatusKib("VmRSS");
    if (mode == "load") {
        std::printf("peak=%ld ms=0 bytes=0\n", before);   // the model's own memory
        return 0;
    }
    ResetPeak();
    const Clock::time_point start = Clock::now();
    bool written = true;
    std::string error;
    const GltfImage images[2];
    if (mode == "glb" || mode == "gltf" || mode == "glb alone")
        written = ExportGltf(mode == "glb alone" ? "/dev/null" : output, model, images,
                             mode == "gltf" ? GltfContainer::Text : GltfContainer::Binary, error);
    else if (mode == "obj")
        written = WriteObjFiles(output.c_str(), (output + ".mtl").c_str(), model).written();
    const double ms = Milliseconds(start);
    if (!written) {
        std::fprintf(stderr, "%s: %s\n", mode.c_str(), error.c_str());
        return 1;
    }
    const long peak = StatusKib("VmHWM") - before;
    std::error_code ignored;
    size_t bytes = mode == "glb alone" ? 0 : std::filesystem::file_size(output, ignored);
    if (mode == "gltf")
        bytes += std::filesystem::file_size(std::filesystem::path(output).replace_extension(".bin"), ignored);
    std::printf("peak=%ld ms=%.3f bytes=%zu\n", peak, ms, bytes);
    return 0;
}

struct Figures {
    std::vector<double> peakMib, ms;
    size_t bytes = 0;
};

bool Parse(const std::string& text, double& peakMib, double& ms, size_t& bytes)
{
    long peak = 0;
    if (std::sscanf(text.c_str(), "peak=%ld ms=%lf bytes=%zu", &peak, &ms, &bytes) != 3)
        return false;
    peakMib = peak / 1024.0;
    return true;
}

double Min(std::vector<double> values) { return *std::min_element(values.begin(), values.end()); }
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::string BenchFolderParent()
{
    std::error_code ignored;
    if (std::filesystem::is_directory("/dev/shm", ignored) && access("/dev/shm", W_OK) == 0)
        return "/dev/shm";
    return std::filesystem::temp_directory_path().string();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::string(argv[1]) == "--measure")
        return Measure(argv[2], argv[3], argv[4]);
    if (argc == 3 && std::string(argv[1]) == "--make")
        return WriteModel(argv[2]) ? 0 : 1;
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    std::string folder = BenchFolderParent() + "/zqm-bench-gltf-XXXXXX";
    if (!mkdtemp(folder.data())) {
        std::fprintf(stderr, "cannot make a folder for the files\n");
        return 1;
    }
    const std::string model = folder + "/big.zqm";
    if (!WriteModel(model)) {
        std::fprintf(stderr, "cannot write the model\n");
        return 1;
    }
    std::printf("model of %d vertices and %d triangles: %ju bytes, files in %s\n", 2 * kVerticesPerMesh,
                2 * kTrianglesPerMesh, static_cast<uintmax_t>(std::filesystem::file_size(model)), folder.c_str());

    // "glb alone": the .glb's bytes made and handed to /dev/null, which takes
    // them without copying: the writer's own work.
    const std::vector<std::string> modes = { "load", "glb", "gltf", "obj", "glb alone", "write glb", "write gltf" };
    std::map<std::string, Figures> figures;
    bool good = true;
    for (int round = 0; round < rounds && good; ++round) {
        // Each round in another order, so that a busy machine weighs on all.
        std::vector<std::string> order = modes;
        std::rotate(order.begin(), order.begin() + round % 5, order.begin() + 5);
        for (const std::string& mode : order) {
            std::string measure = mode, input = model;
            const std::string output = folder + "/out." + (mode == "obj" ? "obj" : mode == "load" ? "none" : "gltf");
            if (mode.compare(0, 6, "write ") == 0) {
                const Figures& of = figures[mode.substr(6)];
                if (of.bytes == 0)
                    continue;   // once that format has been written
                measure = "write";
                input = std::to_string(of.bytes);
            }
            std::string printed;
            double peak = 0, ms = 0;
            size_t bytes = 0;
            const std::string path = mode == "glb" ? folder + "/out.glb" : output;
            if (!RunSelf({ "--measure", measure, input, path }, printed) || !Parse(printed, peak, ms, bytes)) {
                std::fprintf(stderr, "%s failed\n", mode.c_str());
                good = false;
                break;
            }
            Figures& f = figures[mode];
            f.peakMib.push_back(peak);
            f.ms.push_back(ms);
            f.bytes = bytes;
            for (const char* name : { "/out.glb", "/out.gltf", "/out.bin", "/out.obj", "/out.obj.mtl" })
                std::filesystem::remove(folder + name);
        }
    }
    std::filesystem::remove_all(folder);
    if (!good)
        return 1;

    std::printf("the model holds %.1f MiB once loaded\n", Min(figures["load"].peakMib));
    std::printf("memory taken while writing, over what was held before, MiB (min / median); time ms (min / median):\n");
    for (const std::string& mode : modes) {
        const Figures& f = figures[mode];
        if (f.ms.empty() || mode == "load")
            continue;
        std::printf("  %-10s %7.1f / %7.1f MiB  %8.1f / %8.1f ms  %zu bytes\n", mode.c_str(), Min(f.peakMib),
                    Median(f.peakMib), Min(f.ms), Median(f.ms), f.bytes);
    }
    for (const std::string format : { "glb", "gltf" }) {
        const Figures& f = figures[format];
        const Figures& floor = figures["write " + format];
        if (!f.ms.empty() && !floor.ms.empty())
            std::printf("%s: the writing takes %.2fx (min) / %.2fx (median) one write() of its bytes (goal: 1.5x "
                        "or less), and %.1f MiB over the model's memory (goal: 16 MiB and the images)\n",
                        format.c_str(), Min(f.ms) / Min(floor.ms), Median(f.ms) / Median(floor.ms),
                        Median(f.peakMib));
    }
    return 0;
}
