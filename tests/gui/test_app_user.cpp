// The built program as a user drives it: started in a folder with a
// settings file, a model and its texture; the File menu opened with the
// keyboard, the model chosen in the real file dialog, turned with a left
// drag, saved under a name without an extension, and Exit. The screen is
// read back after each step; the screenshots stay in the test folder.

#include "test_app_assets.h"
#include "test_app_process.h"

#include <cstdlib>

namespace {

using namespace zqmtest;

const char* const kViewer = ZQM_VIEWER_PATH;

// Where the texture's four colours are on the screen.
struct TextureOnScreen {
    int red = 0, green = 0, blue = 0, yellow = 0;
    int left = 1 << 30, right = -1;

    bool AllColoursShown(int atLeast) const
    {
        return red >= atLeast && green >= atLeast && blue >= atLeast && yellow >= atLeast;
    }
    int width() const { return right >= left ? right - left + 1 : 0; }
};

TextureOnScreen FindTexture(const Screenshot& shot)
{
    const auto near = [](const unsigned char* p, int r, int g, int b) {
        return std::abs(p[0] - r) <= 24 && std::abs(p[1] - g) <= 24 && std::abs(p[2] - b) <= 24;
    };
    TextureOnScreen found;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            const unsigned char* p = shot.at(x, y);
            int* count = near(p, 255, 0, 0)     ? &found.red
                         : near(p, 0, 255, 0)   ? &found.green
                         : near(p, 0, 0, 255)   ? &found.blue
                         : near(p, 255, 255, 0) ? &found.yellow
                                                : nullptr;
            if (!count)
                continue;
            ++*count;
            found.left = std::min(found.left, x);
            found.right = std::max(found.right, x);
        }
    }
    return found;
}

class UserSession : public testing::Test {
protected:
    void SetUp() override
    {
        WriteFileText(folder.file("ZQMViewer.cfg"), "textures/");
        std::filesystem::create_directory(folder.file("textures"));
        WriteQuadrantTexture(folder.file("textures/tex.dds"));
        WriteSquareModel(folder.file("model.zqm"), "tex");
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        m_shots = std::string("app-user-screenshots/") + test->name();
        std::filesystem::remove_all(m_shots);
        std::filesystem::create_directories(m_shots);
        // The pointer rests on the bare screen, where it raises no tooltip
        // that could be taken for a menu.
        RunShell("xdotool mousemove 0 0");
    }

    // A home of the session's own: what the desktop's dialogs would keep
    // there starts empty and can be looked at afterwards.
    std::vector<std::string> PrivateHome() const
    {
        return { "HOME=" + home.path(), "XDG_CONFIG_HOME=" + home.file("config"),
                 "XDG_DATA_HOME=" + home.file("data"), "XDG_CACHE_HOME=" + home.file("cache") };
    }

    std::string Shot(const std::string& name)
    {
        return m_shots + "/" + std::to_string(++m_shotCount) + "-" + name + ".png";
    }

    // The program's one visible window with that name, once it is there.
    std::string AwaitWindow(RunningProgram& program, const std::string& name)
    {
        std::string id;
        WaitFor([&] {
            const std::vector<std::string> found = VisibleWindowsNamed(program.pid(), name);
            id = found.size() == 1 ? found[0] : std::string();
            return !id.empty();
        });
        if (name == "ZQMViewer")
            m_frame = id;
        return id;
    }

    // Opens the File menu with F10 and picks the item that many Down presses
    // reach (the disabled item is passed over, as the toolkit does). The
    // frame is activated first, as a user looks at it before pressing keys.
    // Right after a dialog has closed the toolkit may drop the key, so, as a
    // user would, F10 is pressed again when no menu shows.
    void ChooseFromFileMenu(RunningProgram& program, int downPresses)
    {
        // The menu is the one window of the program besides the frame.
        const auto others = [&] {
            const std::vector<std::string> windows = VisibleWindowsOf(program.pid());
            return std::count_if(windows.begin(), windows.end(),
                                 [&](const std::string& id) { return id != m_frame; });
        };
        ASSERT_TRUE(WaitFor([&] { return others() == 0; })) << "a window besides the frame is up";
        bool opened = false;
        for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
            RunShell("xdotool windowactivate --sync " + m_frame + " key F10");
            opened = WaitFor([&] { return others() == 1; }, 3000);
        }
        TakeScreenshot(Shot("file-menu"));
        ASSERT_TRUE(opened) << "the File menu did not open";
        for (int i = 0; i < downPresses; ++i)
            RunShell("xdotool key Down");
        RunShell("xdotool key Return");
    }

    // Confirms the dialog with Return. While the chooser is still reading the
    // folder it ignores the key, so it is pressed again as long as the dialog
    // stays up.
    void ConfirmDialog(RunningProgram& program, const std::string& name)
    {
        const auto closed = [&] { return VisibleWindowsNamed(program.pid(), name).empty(); };
        bool done = false;
        for (int attempt = 0; attempt < 5 && !done; ++attempt) {
            RunShell("xdotool key Return");
            done = WaitFor(closed, 1500);
        }
        ASSERT_TRUE(done) << "the dialog \"" << name << "\" did not close";
    }

    // "Открыть", then the path typed into the file dialog's location field.
    void OpenThroughTheMenu(RunningProgram& program, const std::string& path)
    {
        ChooseFromFileMenu(program, 1);
        const std::string dialog = AwaitWindow(program, "Load ZQM file");
        ASSERT_FALSE(dialog.empty()) << "no open dialog";
        RunShell("xdotool windowactivate --sync " + dialog + " key ctrl+l");
        RunShell("xdotool type --delay 15 '" + path + "'");
        TakeScreenshot(Shot("open-dialog"));
        ConfirmDialog(program, "Load ZQM file");
    }

    // The frame's screen rectangle: x, y, width, height.
    std::vector<int> FrameGeometry(const std::string& frame)
    {
        const std::string text = Shell("xdotool getwindowgeometry --shell " + frame);
        std::vector<int> geometry(4, 0);
        for (const auto& [key, index] : { std::pair<const char*, int>{ "X=", 0 }, { "Y=", 1 },
                                          { "WIDTH=", 2 }, { "HEIGHT=", 3 } }) {
            const size_t at = text.find(std::string("\n") + key);
            const size_t start = at == std::string::npos ? text.find(key) : at + 1;
            if (start != std::string::npos)
                geometry[index] = std::atoi(text.c_str() + start + std::string(key).size());
        }
        return geometry;
    }

    ScratchDir folder;
    ScratchDir home;

private:
    std::string m_shots;
    int m_shotCount = 0;
    std::string m_frame;  // the main window's X id, once found
};

TEST_F(UserSession, OpensTheModelFromTheFileMenuAndTurnsItWithALeftDrag)
{
    RunningProgram program(kViewer, folder.path(), {}, PrivateHome());
    const std::string frame = AwaitWindow(program, "ZQMViewer");
    ASSERT_FALSE(frame.empty()) << "the main window did not show";
    RunShell("xdotool windowactivate --sync " + frame);
    EXPECT_EQ(FindTexture(TakeScreenshot(Shot("started"))).width(), 0);

    OpenThroughTheMenu(program, folder.file("model.zqm"));
    if (HasFatalFailure())
        return;

    // The model shows with the next paint or mouse movement over the view.
    const std::vector<int> g = FrameGeometry(frame);
    const int cx = g[0] + g[2] / 2;
    const int cy = g[1] + g[3] / 2;
    RunShell("xdotool mousemove " + std::to_string(cx) + " " + std::to_string(cy));
    TextureOnScreen before;
    ASSERT_TRUE(WaitFor([&] {
        before = FindTexture(TakeScreenshot(Shot("model-shown")));
        return before.AllColoursShown(200);
    })) << "the texture's colours are not on the screen";

    // Sixty pixels to the right turn the model by sixty degrees about the
    // vertical axis: the square shows about half as wide.
    RunShell("xdotool mousedown 1");
    for (int i = 0; i < 6; ++i)
        RunShell("xdotool mousemove_relative 10 0");
    RunShell("xdotool mouseup 1");
    TextureOnScreen after;
    EXPECT_TRUE(WaitFor([&] {
        after = FindTexture(TakeScreenshot(Shot("after-drag")));
        return after.width() > 0 && after.width() < before.width() * 3 / 4;
    })) << "width before " << before.width() << ", after " << after.width();
    EXPECT_TRUE(after.AllColoursShown(50));
    EXPECT_GT(after.width(), before.width() / 4);

    // A movement without a button turns nothing further.
    RunShell("xdotool mousemove_relative 0 20");
    const TextureOnScreen still = FindTexture(TakeScreenshot(Shot("moved-without-button")));
    EXPECT_NEAR(still.width(), after.width(), 3);
}

// Save through the real dialog with a name typed without an extension: the
// default one is added, the material library is written beside it, and the
// program says so. Exit then ends it at once. Neither the opened nor the
// saved file is recorded in the desktop's list of recently used files.
TEST_F(UserSession, SavesUnderTheTypedNameWithTheDefaultExtensionAndQuits)
{
    RunningProgram program(kViewer, folder.path(), {}, PrivateHome());
    const std::string frame = AwaitWindow(program, "ZQMViewer");
    ASSERT_FALSE(frame.empty()) << "the main window did not show";
    RunShell("xdotool windowactivate --sync " + frame);
    OpenThroughTheMenu(program, folder.file("model.zqm"));
    if (HasFatalFailure())
        return;

    ChooseFromFileMenu(program, 2);
    const std::string dialog = AwaitWindow(program, "Save OBJ file");
    ASSERT_FALSE(dialog.empty()) << "no save dialog";
    // The dialog opens in the working directory with an empty name field.
    RunShell("xdotool windowactivate --sync " + dialog);
    RunShell("xdotool type --delay 15 exported");
    TakeScreenshot(Shot("save-dialog"));
    ConfirmDialog(program, "Save OBJ file");
    if (HasFatalFailure())
        return;

    const std::string box = AwaitWindow(program, "Сообщение");
    ASSERT_FALSE(box.empty()) << "no message after saving";
    TakeScreenshot(Shot("saved-message"));
    EXPECT_TRUE(FileExists(folder.file("exported.obj")));
    EXPECT_FALSE(FileExists(folder.file("exported")));
    EXPECT_EQ(ReadFileText(folder.file("exported.obj")).rfind("mtllib zqmmodel.mtl\n", 0), 0u);
    EXPECT_TRUE(FileExists(folder.file("zqmmodel.mtl")));
    RunShell("xdotool windowactivate --sync " + box + " key Return");
    ASSERT_TRUE(WaitFor([&] { return VisibleWindowsNamed(program.pid(), "Сообщение").empty(); }));

    ChooseFromFileMenu(program, 3);
    EXPECT_TRUE(WaitFor([&] { return program.Exited(); })) << "Exit did not end the program";
    EXPECT_EQ(program.exitCode(), 0);

    for (const std::string& list : { home.file("data/recently-used.xbel"),
                                     home.file(".local/share/recently-used.xbel") }) {
        if (!FileExists(list))
            continue;
        const std::string recorded = ReadFileText(list);
        EXPECT_EQ(recorded.find("model.zqm"), std::string::npos) << recorded;
        EXPECT_EQ(recorded.find("exported"), std::string::npos) << recorded;
    }
}

// Whatever the command line holds, nothing is opened and nothing is said
// about it: the program starts as always.
TEST_F(UserSession, ReadsNoCommandLine)
{
    RunningProgram program(kViewer, folder.path(), { folder.file("model.zqm"), "--no-such-option" },
                           PrivateHome());
    const std::string frame = AwaitWindow(program, "ZQMViewer");
    ASSERT_FALSE(frame.empty()) << "the main window did not show";
    RunShell("xdotool windowactivate --sync " + frame);
    const std::vector<int> g = FrameGeometry(frame);
    RunShell("xdotool mousemove " + std::to_string(g[0] + g[2] / 2) + " " + std::to_string(g[1] + g[3] / 2) +
             " mousemove_relative 5 5");
    EXPECT_EQ(FindTexture(TakeScreenshot(Shot("started-with-arguments"))).width(), 0);
    EXPECT_EQ(VisibleWindowsOf(program.pid()).size(), 1u);
    ChooseFromFileMenu(program, 3);
    EXPECT_TRUE(WaitFor([&] { return program.Exited(); }));
    EXPECT_EQ(program.exitCode(), 0);
}

} // namespace
