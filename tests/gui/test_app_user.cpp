// The built program as a user drives it: started in a folder with a
// settings file, a model and its texture; the File menu opened with the
// keyboard, the model chosen in the real file dialog, turned with a left
// drag, saved under a name without an extension, and Exit. The screen is
// read back after each step; the screenshots stay in the test folder.

#include "test_app_assets.h"
#include "test_user_session.h"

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

class UserSession : public UserSessionBase {
protected:
    UserSession() : UserSessionBase("app-user-screenshots") {}

    void SetUp() override
    {
        UserSessionBase::SetUp();
        WriteFileText(folder.file("ZQMViewer.cfg"), "textures/");
        std::filesystem::create_directory(folder.file("textures"));
        WriteQuadrantTexture(folder.file("textures/tex.dds"));
        WriteSquareModel(folder.file("model.zqm"), "tex");
    }

    ScratchDir folder;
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
