// The README's screenshot, taken the way a new user meets the viewer: start
// it in samples/, open the sample through the File menu and the real file
// dialog, turn the model a little with the left button, and save a picture
// of the window as screenshot.png in this test's folder
// (scripts/update-screenshot.sh copies it to docs/). Needs an X display with
// a window manager: run it through scripts/with-xvfb.sh.
//
// The session sets up all it relies on itself (its own home, input released,
// locks off, the pointer parked, its windows found by its own process), so
// what earlier tests left on the X server does not matter.

#include "test_user_session.h"

#include <sstream>

namespace {

using namespace zqmtest;

const std::string kSamples = ZQM_SAMPLES_DIR;

// A picture of the window, as RGB rows.
struct Picture {
    int width = 0, height = 0;
    std::string rgb;
};

Picture Capture(const std::string& window)
{
    Picture picture;
    const std::string ppm = ShellBytes("import -window " + window + " -depth 8 ppm:- 2>/dev/null");
    std::istringstream in(ppm);
    std::string magic;
    int maximum = 0;
    in >> magic >> picture.width >> picture.height >> maximum;
    in.get();
    if (magic != "P6" || maximum != 255 || picture.width <= 0 || picture.height <= 0 || !in)
        return Picture();
    picture.rgb = ppm.substr(static_cast<size_t>(in.tellg()));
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

class Screenshot : public UserSessionBase {
protected:
    Screenshot() : UserSessionBase("screenshot-steps") {}
};

TEST_F(Screenshot, OpensTheSampleThroughTheFileMenuAndShowsIt)
{
    RunningProgram program(ZQM_VIEWER_PATH, kSamples, {}, PrivateHome());
    const std::string window = AwaitWindow(program, "ZQMViewer");
    ASSERT_FALSE(window.empty()) << "the viewer's window did not show";

    // A size at which the view is about square, so the picture is not stretched.
    RunShell("xdotool windowsize --sync " + window + " 640 720");
    RunShell("xdotool windowactivate --sync " + window);
    TakeScreenshot(Shot("started"));

    // The dialog opens in the working directory, where the sample is; the
    // location field takes its full path.
    OpenThroughTheMenu(program, kSamples + "/cottage.zqm");
    if (HasFatalFailure())
        return;

    // The model shows with the next paint or mouse movement over the view.
    RunShell("xdotool mousemove --window " + window + " 320 400");
    Picture front;
    ASSERT_TRUE(WaitFor([&] {
        front = Capture(window);
        return RedShare(front) > 0.05;
    }, 30000)) << "the cottage did not show; red share " << RedShare(front);
    TakeScreenshot(Shot("shown"));

    // Turn it a little with the left button: 35 pixels left, 21 up, in
    // steps that are each waited for until drawn.
    // The press and the movements go through the server's queue of input
    // in the order they are given (a jump of the pointer would not).
    RunShell("xdotool mousedown 1");
    Picture previous = front;
    for (int step = 1; step <= 7; ++step) {
        RunShell("xdotool mousemove_relative -- -5 -3");
        ASSERT_TRUE(WaitFor([&] {
            const Picture turned = Capture(window);
            const bool drawn = !turned.rgb.empty() && turned.rgb != previous.rgb;
            if (drawn)
                previous = turned;
            return drawn;
        }, 30000)) << "step " << step << " of the drag did not turn the model";
    }
    RunShell("xdotool mouseup 1");
    EXPECT_GT(RedShare(previous), 0.05);

    const std::string file = "screenshot.png";
    std::remove(file.c_str());
    int status = 0;
    const std::string shot = Shell("import -frame -window " + window + " " + file + " 2>&1", &status);
    ASSERT_EQ(status, 0) << shot;
    EXPECT_EQ(Shell("identify -format %m,%w,%h " + file + " 2>&1").rfind("PNG,", 0), 0u);
}

} // namespace
