// The built viewer during a left drag on the large model (two meshes of
// 65,536 vertices and 65,535 textured triangles), driven from outside as a
// user drives it: the model opened through the File menu and the file
// dialog, then the mouse dragged across the view with xdotool. Reads the
// process's minor page faults and CPU time from /proc per drawn frame, once
// with the start-up set-up of the allocator and once with the allocator's
// defaults, in interleaved rounds, each in a fresh process.
//
// Needs an X server with a window manager:
//   scripts/with-xvfb.sh build/bench/render/bench_viewer_drag [moves [rounds]]

#include "TestSupport.h"
#include "ZqmBuilder.h"
#include "test_app_assets.h"
#include "test_app_process.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

using namespace zqmtest;

namespace {

constexpr int kGridSide = 256;   // 256 x 256 = 65,536 vertices
constexpr int kTriangles = 65535;

// A wavy sheet of kGridSide^2 vertices, of whose grid triangles the first
// kTriangles are listed, textured from "tex".
Child SheetMesh(float offsetX, float offsetZ)
{
    Child child;
    child.nameBlock = "tex";
    for (int row = 0; row < kGridSide; ++row)
        for (int column = 0; column < kGridSide; ++column) {
            const float u = column / float(kGridSide - 1), v = row / float(kGridSide - 1);
            const float z = offsetZ + 0.1f * std::sin(u * 20.0f);
            child.vertices.push_back({ offsetX + u * 1.6f, v * 1.6f, z, 0, 0, 1, u, v });
        }
    for (int row = 0; row + 1 < kGridSide && child.indices.size() < kTriangles * 3u; ++row)
        for (int column = 0; column + 1 < kGridSide && child.indices.size() < kTriangles * 3u; ++column) {
            const uint16_t a = static_cast<uint16_t>(row * kGridSide + column), b = a + 1;
            const uint16_t c = static_cast<uint16_t>(a + kGridSide), d = c + 1;
            child.indices.insert(child.indices.end(), { a, b, d });
            if (child.indices.size() < kTriangles * 3u)
                child.indices.insert(child.indices.end(), { a, d, c });
        }
    return child;
}

// The user's folder: settings file, the large model and its texture.
bool WriteUserFolder(const ScratchDir& folder)
{
    WriteFileText(folder.file("ZQMViewer.cfg"), "textures/");
    std::filesystem::create_directory(folder.file("textures"));
    WriteQuadrantTexture(folder.file("textures/tex.dds"));
    File file;
    file.children = { SheetMesh(-1.7f, 0.0f), SheetMesh(0.1f, -0.3f) };
    WriteFileBytes(folder.file("model.zqm"), file.bytes().data);
    return std::filesystem::exists(folder.file("textures/tex.dds"));
}

bool Run(const std::string& command)
{
    int status = 0;
    Shell(command, &status);
    return status == 0;
}

// When each frame so far was shown, in nanoseconds of the monotonic clock.
std::vector<long long> FramesShown(const std::string& frameLog)
{
    std::ifstream in(frameLog);
    std::vector<long long> times;
    long long time = 0;
    while (in >> time)
        times.push_back(time);
    return times;
}

// Minor page faults and CPU time (user + system, all threads) of a process.
struct ProcessCost {
    long minorFaults = 0;
    double cpuMs = 0;
};

ProcessCost CostOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ProcessCost cost;
    // The fields after the command name, which sits in parentheses; minflt
    // is field 10, utime and stime are 14 and 15.
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return cost;
    std::istringstream fields(text.substr(close + 2));
    std::vector<std::string> field(13);
    for (std::string& value : field)
        fields >> value;
    cost.minorFaults = std::atol(field[7].c_str());
    const double tick = 1000.0 / sysconf(_SC_CLK_TCK);
    cost.cpuMs = (std::atof(field[11].c_str()) + std::atof(field[12].c_str())) * tick;
    return cost;
}

// The process's resident memory now, in MB, from /proc/PID/status.
double ResidentMB(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

// Waits until no frame has been shown for a while: the program has caught
// up with the events sent to it.
void AwaitFramesSettled(const std::string& frameLog)
{
    size_t last = 0;
    int quietPolls = 0;
    WaitFor([&] {
        const size_t now = FramesShown(frameLog).size();
        quietPolls = now == last ? quietPolls + 1 : 0;
        last = now;
        return quietPolls >= 6;
    }, 60000);
}

std::string WindowNamed(pid_t pid, const std::string& name)
{
    std::string id;
    WaitFor([&] {
        const std::vector<std::string> found = VisibleWindowsNamed(pid, name);
        id = found.size() == 1 ? found[0] : std::string();
        return !id.empty();
    }, 20000);
    return id;
}

// "Открыть" from the File menu, then the path typed into the dialog's
// location field and confirmed (again while the chooser ignores the key).
bool OpenThroughTheMenu(pid_t pid, const std::string& frame, const std::string& path)
{
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        Run("xdotool windowactivate --sync " + frame + " key F10");
        opened = WaitFor([&] { return VisibleWindowsOf(pid).size() == 2; }, 3000);
    }
    if (!opened || !Run("xdotool key Down key Return"))
        return false;
    const std::string dialog = WindowNamed(pid, "Load ZQM file");
    if (dialog.empty())
        return false;
    Run("xdotool windowactivate --sync " + dialog + " key ctrl+l");
    Run("xdotool type --delay 15 '" + path + "'");
    for (int attempt = 0; attempt < 5; ++attempt) {
        Run("xdotool key Return");
        if (WaitFor([&] { return VisibleWindowsNamed(pid, "Load ZQM file").empty(); }, 1500))
            return true;
    }
    return false;
}

// The centre of a window on the screen, and its size.
bool CentreOf(const std::string& window, int& x, int& y, int& width, int& height)
{
    const std::string text = Shell("xdotool getwindowgeometry --shell " + window);
    int left = 0, top = 0;
    if (std::sscanf(text.c_str(), "WINDOW=%*d X=%d Y=%d WIDTH=%d HEIGHT=%d", &left, &top, &width, &height) != 4)
        return false;
    x = left + width / 2;
    y = top + height / 2;
    return true;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

struct DragFigures {
    long frames = 0;
    double faultsPerFrame = 0;
    double cpuMsPerFrame = 0;
    double frameIntervalMs = 0;   // median time from one frame to the next
    double residentMB = 0;        // resident memory after the drag
    int width = 0, height = 0;    // the main window's size
};

// One fresh viewer: open the model, a warm-up drag, then the measured drag
// of `moves` one-pixel steps at the pace of a mouse that reports every 10 ms.
bool MeasureDrag(const std::string& viewer, const std::string& preload, const ScratchDir& folder,
                 bool allocatorDefaults, int moves, DragFigures& figures)
{
    const std::string frameLog = folder.file("frames");
    std::filesystem::remove(frameLog);
    setenv("LD_PRELOAD", preload.c_str(), 1);
    setenv("ZQM_BENCH_FRAME_LOG", frameLog.c_str(), 1);
    if (allocatorDefaults)
        setenv("ZQM_BENCH_ALLOCATOR_DEFAULTS", "1", 1);
    else
        unsetenv("ZQM_BENCH_ALLOCATOR_DEFAULTS");
    RunningProgram program(viewer, folder.path());
    unsetenv("LD_PRELOAD");

    const std::string frame = WindowNamed(program.pid(), "ZQMViewer");
    int x = 0, y = 0;
    if (frame.empty() || !CentreOf(frame, x, y, figures.width, figures.height) ||
        !OpenThroughTheMenu(program.pid(), frame, folder.file("model.zqm")))
        return false;
    Run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " mousedown 1");
    std::string warmUp = "xdotool";
    for (int i = 0; i < 20; ++i)
        warmUp += " mousemove_relative -- -1 0 sleep 0.01";
    Run(warmUp);
    AwaitFramesSettled(frameLog);
    // A message box (a texture not found) would mean the model is not the
    // one meant to be drawn.
    if (VisibleWindowsOf(program.pid()).size() != 1) {
        std::fprintf(stderr, "a window besides the main window is up\n");
        return false;
    }

    const size_t framesBefore = FramesShown(frameLog).size();
    const ProcessCost before = CostOf(program.pid());
    std::string drag = "xdotool";
    for (int i = 0; i < moves; ++i)
        drag += " mousemove_relative 1 0 sleep 0.01";
    Run(drag);
    AwaitFramesSettled(frameLog);
    const ProcessCost after = CostOf(program.pid());
    const std::vector<long long> times = FramesShown(frameLog);
    figures.residentMB = ResidentMB(program.pid());
    Run("xdotool mouseup 1");
    figures.frames = static_cast<long>(times.size() - framesBefore);
    if (figures.frames < 3)
        return false;
    // The mouse reports faster than a frame is drawn, so the program is
    // busy for the whole drag and the interval between frames is the cost of
    // one frame as the user sees it. The first frame is left out: it
    // follows the pause before the drag.
    std::vector<double> intervals;
    for (size_t k = framesBefore + 1; k < times.size(); ++k)
        intervals.push_back((times[k] - times[k - 1]) / 1e6);
    figures.frameIntervalMs = Median(intervals);
    figures.faultsPerFrame = double(after.minorFaults - before.minorFaults) / figures.frames;
    figures.cpuMsPerFrame = (after.cpuMs - before.cpuMs) / figures.frames;
    return true;
}

std::string Spread(const std::vector<DragFigures>& rounds, double DragFigures::*figure)
{
    std::vector<double> values;
    for (const DragFigures& round : rounds)
        values.push_back(round.*figure);
    char text[64];
    std::snprintf(text, sizeof text, "%.1f / %.1f", *std::min_element(values.begin(), values.end()), Median(values));
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    const int moves = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;
    const int roundCount = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "no X display: run through scripts/with-xvfb.sh\n");
        return 1;
    }
    ScratchDir folder;
    if (!WriteUserFolder(folder)) {
        std::fprintf(stderr, "could not write the model and its texture\n");
        return 1;
    }
    std::vector<DragFigures> defaults, kept;
    long frames = 0;
    for (int round = 0; round < roundCount; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool allocatorDefaults = (round + turn) % 2 == 0;
            DragFigures figures;
            if (!MeasureDrag(ZQM_VIEWER_PATH, ZQM_FRAME_COUNT_PRELOAD, folder, allocatorDefaults, moves, figures)) {
                std::fprintf(stderr, "round %d (%s) failed\n", round + 1, allocatorDefaults ? "defaults" : "kept");
                return 1;
            }
            frames += figures.frames;
            (allocatorDefaults ? defaults : kept).push_back(figures);
        }
    }
    std::printf("ZQMViewer, left drag of %d one-pixel moves every 10 ms on 2 meshes x %d vertices x %d textured "
                "triangles, main window %dx%d; %d rounds, set-ups interleaved, %.0f frames drawn per drag on "
                "average\n",
                moves, kGridSide * kGridSide, kTriangles, kept[0].width, kept[0].height, roundCount,
                double(frames) / (2 * roundCount));
    std::printf("figures are min / median over the rounds\n\n");
    std::printf("%-36s %-22s %s\n", "", "allocator defaults", "KeepFrameMemory");
    const std::pair<const char*, double DragFigures::*> rows[] = {
        { "minor page faults per drawn frame", &DragFigures::faultsPerFrame },
        { "median time between frames (ms)", &DragFigures::frameIntervalMs },
        { "CPU time per drawn frame (ms)", &DragFigures::cpuMsPerFrame },
        { "resident memory after the drag (MB)", &DragFigures::residentMB },
    };
    for (const auto& [name, figure] : rows)
        std::printf("%-36s %-22s %s\n", name, Spread(defaults, figure).c_str(), Spread(kept, figure).c_str());
    return 0;
}
