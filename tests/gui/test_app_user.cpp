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

class AboutLink : public UserSession {
protected:
    // Makes a handler that writes down what it was given the desktop's
    // default for the MIME types; returns the file it writes.
    std::string RecordWhatTheDesktopOpens(const std::string& mimeTypes)
    {
        const std::string opened = home.file("opened");
        std::filesystem::create_directories(home.file("data/applications"));
        std::filesystem::create_directories(home.file("config"));
        WriteFileText(home.file("record.sh"), "#!/bin/sh\necho \"$1\" > '" + opened + ".part' && mv '" +
                                                  opened + ".part' '" + opened + "'\n");
        std::filesystem::permissions(home.file("record.sh"), std::filesystem::perms::owner_all);
        WriteFileText(home.file("data/applications/zqmtest-record.desktop"),
                      "[Desktop Entry]\nType=Application\nName=Record\nExec=" + home.file("record.sh") +
                          " %u\nMimeType=" + mimeTypes + "\n");
        std::string defaults = "[Default Applications]\n";
        size_t start = 0;
        for (size_t end; (end = mimeTypes.find(';', start)) != std::string::npos; start = end + 1)
            defaults += mimeTypes.substr(start, end - start) + "=zqmtest-record.desktop\n";
        WriteFileText(home.file("config/mimeapps.list"), defaults);
        return opened;
    }

    // Opens the About box of the program and follows its link; returns the
    // path the desktop's handler was given, or empty when it was given none.
    std::string FollowTheLink(const std::string& viewer)
    {
        const std::string opened = RecordWhatTheDesktopOpens("inode/directory;text/markdown;text/plain;");
        RunningProgram program(viewer, folder.path(), {}, PrivateHome());
        const std::string frame = AwaitWindow(program, "ZQMViewer");
        EXPECT_FALSE(frame.empty()) << "the main window did not show";
        if (frame.empty())
            return std::string();
        // "Помощь" is the last menu: F10 opens the first, Left goes round to it.
        RunShell("xdotool windowactivate --sync " + frame + " key F10 Left Down Return");
        const std::string box = AwaitWindow(program, "About ZQM Viewer, Desktop Edition");
        EXPECT_FALSE(box.empty()) << "no About box";
        if (box.empty())
            return std::string();
        TakeScreenshot(Shot("about"));
        // OK has the focus; the link is the next control.
        RunShell("xdotool windowactivate --sync " + box + " key Tab Return");
        EXPECT_TRUE(WaitFor([&] { return FileExists(opened); }, 20000)) << "the link opened nothing";
        if (!FileExists(opened))
            return std::string();
        // The desktop hands a local file over as its path or as its URL.
        std::string given = ReadFileText(opened);
        if (given.rfind("file://", 0) == 0)
            given.erase(0, std::string("file://").size());
        return given;
    }
};

// The About box's documentation line opens the documentation folder of the
// installation the program runs from, with the desktop's default handler
// for folders: here one that writes down what it was given.
TEST_F(AboutLink, OpensTheInstalledDocumentationFolder)
{
    ScratchDir prefix;
    std::filesystem::create_directories(prefix.file("bin"));
    std::filesystem::create_directories(prefix.file("share/doc/zqmviewer"));
    std::filesystem::copy_file(kViewer, prefix.file("bin/ZQMViewer"));
    EXPECT_EQ(FollowTheLink(prefix.file("bin/ZQMViewer")), prefix.path() + "/share/doc/zqmviewer\n");
}

// Run from its build folder, where nothing is installed, the program links
// the README of the checkout it was built from.
TEST_F(AboutLink, OpensTheCheckoutsReadmeFromABuildFolder)
{
    const std::string readme = ZQM_SOURCE_DIR "/README.md";
    ASSERT_TRUE(FileExists(readme));
    EXPECT_EQ(FollowTheLink(kViewer), readme + "\n");
}

// The launcher's line naming the window class its program's windows carry.
std::string LauncherWindowClass()
{
    const std::string desktop = ReadFileText(ZQM_SOURCE_DIR "/packaging/org.zqmviewer.ZQMViewer.desktop");
    const std::string key = "\nStartupWMClass=";
    const size_t at = desktop.find(key);
    if (at == std::string::npos)
        return std::string();
    const size_t start = at + key.size();
    return desktop.substr(start, desktop.find('\n', start) - start);
}

// The class part of a window's WM_CLASS (xprop shows instance, then class).
std::string WindowClass(const std::string& window)
{
    const std::string text = Shell("xprop -id " + window + " WM_CLASS 2>&1");
    const size_t end = text.rfind('"');
    const size_t start = end == std::string::npos || end == 0 ? std::string::npos : text.rfind('"', end - 1);
    return start == std::string::npos ? text : text.substr(start + 1, end - start - 1);
}

// Started as the menu starts it, the program's window carries the class that
// its launcher names, so that a dock or task switcher puts the window with
// the launcher; and nothing the toolkit complains of (a GTK critical
// warning, an assertion) is written on the way up, through the first
// paint, the File menu and Exit.
TEST_F(UserSession, StartsQuietlyInAWindowOfItsLaunchersClass)
{
    const std::string output = home.file("output.txt");
    RunningProgram program(kViewer, folder.path(), {}, PrivateHome(), output);
    const std::string frame = AwaitWindow(program, "ZQMViewer");
    ASSERT_FALSE(frame.empty()) << "the main window did not show";
    RunShell("xdotool windowactivate --sync " + frame);
    TakeScreenshot(Shot("started"));

    const std::string launcherClass = LauncherWindowClass();
    EXPECT_FALSE(launcherClass.empty()) << "the launcher names no StartupWMClass";
    EXPECT_EQ(WindowClass(frame), launcherClass);

    ChooseFromFileMenu(program, 3);
    ASSERT_TRUE(WaitFor([&] { return program.Exited(); })) << "Exit did not end the program";
    EXPECT_EQ(program.exitCode(), 0);
    const std::string written = ReadFileText(output);
    EXPECT_EQ(written.find("CRITICAL"), std::string::npos) << written;
    EXPECT_EQ(written.find("assertion"), std::string::npos) << written;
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
