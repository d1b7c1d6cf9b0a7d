// The README's screenshot, taken the way a new user meets the viewer: start
// it in samples/, open the sample through the File menu and the real file
// dialog, turn the model a little with the left button, and save a picture
// of the window as screenshot.png in this test's folder
// (scripts/update-screenshot.sh copies it to docs/). Needs an X display with
// a window manager: run it through scripts/with-xvfb.sh.

#include "ShipSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace zqmtest;

namespace {

const std::string kSamples = ZQM_SOURCE_DIR "/samples";
const std::string kDialogTitle = "Load ZQM file";

// Waits up to the given time for the condition, looking every 100 ms.
bool WaitUntil(const std::function<bool()>& condition, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

bool DialogShown()
{
    return RunCommand("xdotool search --onlyvisible --name " + Quote(kDialogTitle) + " 2>/dev/null").status == 0;
}

// A picture of the window's client area, as RGB rows.
struct Picture {
    int width = 0, height = 0;
    std::string rgb;
};

Picture Capture(const std::string& window)
{
    Picture picture;
    const CommandResult ppm = RunCommand("import -window " + window + " -depth 8 ppm:- 2>/dev/null");
    std::istringstream in(ppm.output);
    std::string magic;
    int maximum = 0;
    in >> magic >> picture.width >> picture.height >> maximum;
    in.get();
    if (magic != "P6" || maximum != 255 || picture.width <= 0 || picture.height <= 0)
        return Picture();
    picture.rgb = ppm.output.substr(static_cast<size_t>(in.tellg()));
    if (picture.rgb.size() != static_cast<size_t>(picture.width) * picture.height * 3)
        return Picture();
    return picture;
}

// The share of the picture in brick and tile red: how much of the cottage,
// with its textures, is on the screen.
double RedShare(const Picture& picture)
{
    if (picture.rgb.empty())
        return 0;
    long red = 0;
    for (size_t i = 0; i + 2 < picture.rgb.size(); i += 3) {
        const int r = static_cast<unsigned char>(picture.rgb[i]);
        const int g = static_cast<unsigned char>(picture.rgb[i + 1]);
        const int b = static_cast<unsigned char>(picture.rgb[i + 2]);
        red += r > 90 && r * 10 > g * 14 && r * 10 > b * 14;
    }
    return static_cast<double>(red) / (picture.width * picture.height);
}

class Screenshot : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run this test through scripts/with-xvfb.sh";
        // The viewer reads ZQMViewer.cfg from its working directory; the
        // dialog's own settings and recent files go to a scratch home.
        m_pid = fork();
        ASSERT_GE(m_pid, 0);
        if (m_pid == 0) {
            const std::string home = m_home.path();
            setenv("HOME", home.c_str(), 1);
            setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
            setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
            setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
            if (chdir(kSamples.c_str()) == 0)
                execl(ZQM_VIEWER_PATH, ZQM_VIEWER_PATH, static_cast<char*>(nullptr));
            _exit(127);
        }
    }

    void TearDown() override
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        int status = 0;
        if (!WaitUntil([&] { return waitpid(m_pid, &status, WNOHANG) == m_pid; }, 5)) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
        }
    }

    ScratchDir m_home;
    pid_t m_pid = -1;
};

TEST_F(Screenshot, OpensTheSampleThroughTheFileMenuAndShowsIt)
{
    const CommandResult search =
        RunCommand("timeout 30 xdotool search --sync --onlyvisible --name '^ZQMViewer$' 2>/dev/null");
    ASSERT_EQ(search.status, 0) << "the viewer's window did not show";
    const std::string window = search.output.substr(0, search.output.find('\n'));

    // A size at which the view is about square, so the picture is not stretched.
    ASSERT_EQ(RunCommand("xdotool windowsize --sync " + window + " 640 720").status, 0);
    ASSERT_EQ(RunCommand("xdotool windowactivate --sync " + window).status, 0);

    // F10 opens "Файл", Down highlights "Открыть", Return chooses it.
    ASSERT_EQ(RunCommand("xdotool key F10 Down Return").status, 0);
    ASSERT_TRUE(WaitUntil(DialogShown, 15)) << "the open dialog did not show";
    // The dialog opens in the working directory, where the sample is; the
    // location field takes its full path.
    ASSERT_EQ(RunCommand("xdotool key ctrl+l").status, 0);
    ASSERT_EQ(RunCommand("xdotool type --delay 10 " + Quote(kSamples + "/cottage.zqm")).status, 0);
    ASSERT_EQ(RunCommand("xdotool key Return").status, 0);
    ASSERT_TRUE(WaitUntil([] { return !DialogShown(); }, 15)) << "the open dialog did not close";

    // The view repaints where the dialog was; the model shows, textured.
    ASSERT_TRUE(WaitUntil([&] { return RedShare(Capture(window)) > 0.05; }, 15))
        << "the cottage did not show; red share " << RedShare(Capture(window));
    const Picture front = Capture(window);

    // Turn it a little with the left button: 35 pixels left, 21 up, in
    // steps that are each waited for until drawn.
    ASSERT_EQ(RunCommand("xdotool mousemove --window " + window + " 320 400 mousedown 1").status, 0);
    Picture previous = front;
    for (int step = 0; step < 7; ++step) {
        RunCommand("xdotool mousemove_relative -- -5 -3");
        ASSERT_TRUE(WaitUntil([&] {
            const Picture turned = Capture(window);
            const bool drawn = turned.rgb != previous.rgb;
            if (drawn)
                previous = turned;
            return drawn;
        }, 15)) << "step " << step << " of the drag did not turn the model";
    }
    RunCommand("xdotool mouseup 1");
    EXPECT_GT(RedShare(previous), 0.05);

    const std::string file = "screenshot.png";
    std::remove(file.c_str());
    const CommandResult shot = RunCommand("import -frame -window " + window + " " + file + " 2>&1");
    ASSERT_EQ(shot.status, 0) << shot.output;
    const CommandResult size = RunCommand("identify -format %m,%w,%h " + file + " 2>&1");
    EXPECT_EQ(size.output.rfind("PNG,", 0), 0u) << size.output;
}

} // namespace
