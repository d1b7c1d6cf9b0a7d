// Started on an X server without the GL extension, the program cannot set
// up its render surface: the user sees the one message and no main window,
// and once the message is closed the program ends with a failure status.
// Runs on an X server of its own (see CMakeLists.txt).

#include "TestSupport.h"
#include "test_app_process.h"

#include <algorithm>
#include <filesystem>

namespace {

using namespace zqmtest;

const char* const kViewer = ZQM_VIEWER_PATH;

TEST(StartWithoutRenderSurface, ShowsOneMessageNoMainWindowAndEndsWithFailure)
{
    ScratchDir folder;
    RunningProgram program(kViewer, folder.path());
    std::string box;
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<std::string> found = VisibleWindowsNamed(program.pid(), "Init Error!");
        box = found.size() == 1 ? found[0] : std::string();
        return !box.empty() || program.Exited();
    }));
    ASSERT_FALSE(box.empty()) << "the program ended without its message";
    std::filesystem::create_directories("app-start-failure-screenshots");
    TakeScreenshot("app-start-failure-screenshots/message.png");
    EXPECT_EQ(VisibleWindowsOf(program.pid()).size(), 1u) << "more than the message is shown";

    RunShell("xdotool windowactivate --sync " + box + " key Return");
    // Once the box has gone, nothing else shows before the program ends.
    const auto boxShown = [&] {
        const std::vector<std::string> windows = VisibleWindowsOf(program.pid());
        return std::find(windows.begin(), windows.end(), box) != windows.end();
    };
    ASSERT_TRUE(WaitFor([&] { return !boxShown() || program.Exited(); }));
    bool otherWindowShown = false;
    ASSERT_TRUE(WaitFor([&] {
        otherWindowShown = otherWindowShown || !VisibleWindowsOf(program.pid()).empty();
        return program.Exited();
    })) << "the program did not end";
    EXPECT_FALSE(otherWindowShown) << "a window showed after the message";
    EXPECT_GT(program.exitCode(), 0);
}

} // namespace
