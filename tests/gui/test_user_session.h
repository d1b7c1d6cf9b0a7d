#pragma once
// A user's session with the built program, driven from outside through the
// X server: the program started with a home of its own, its windows found
// by its process, the File menu opened with the keyboard, a path typed into
// the file dialog, and numbered screenshots of each step kept in a folder
// for looking at afterwards.

#include "TestSupport.h"
#include "test_app_process.h"

#include <X11/XKBlib.h>

namespace zqmtest {

// Puts the X server's input where a session expects it, whatever the tests
// before it left: no mouse button or modifier key held, Caps Lock and Num
// Lock off (a typed path would come out in capitals), and the pointer on
// the bare screen at the top left, where it raises no tooltip that could be
// taken for a menu.
inline void ResetInput()
{
    RunShell("xdotool mouseup 1 mouseup 2 mouseup 3 "
             "keyup Shift_L Shift_R Control_L Control_R Alt_L Alt_R Super_L");
    if (Display* display = XOpenDisplay(nullptr)) {
        for (const auto& [light, key] : { std::pair<const char*, const char*>{ "Caps Lock", "Caps_Lock" },
                                          { "Num Lock", "Num_Lock" } }) {
            Bool on = False;
            const Atom name = XInternAtom(display, light, True);
            if (name != None && XkbGetNamedIndicator(display, name, nullptr, &on, nullptr, nullptr) && on)
                RunShell(std::string("xdotool key ") + key);
        }
        XCloseDisplay(display);
    }
    RunShell("xdotool mousemove 0 0");
}

class UserSessionBase : public testing::Test {
protected:
    // Screenshots go to <shotFolder>/<test name>/ in the test's folder.
    explicit UserSessionBase(std::string shotFolder) : m_shotFolder(std::move(shotFolder)) {}

    void SetUp() override
    {
        const std::string problem = DisplayProblem();
        ASSERT_TRUE(problem.empty()) << problem;
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        m_shots = m_shotFolder + "/" + test->name();
        std::filesystem::remove_all(m_shots);
        std::filesystem::create_directories(m_shots);
        ResetInput();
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

    // The program's one visible window with that name, once it is there
    // (a busy machine may take long to start it).
    std::string AwaitWindow(RunningProgram& program, const std::string& name)
    {
        std::string id;
        WaitFor([&] {
            const std::vector<std::string> found = VisibleWindowsNamed(program.pid(), name);
            id = found.size() == 1 ? found[0] : std::string();
            return !id.empty();
        }, 30000);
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

    ScratchDir home;

private:
    std::string m_shotFolder;
    std::string m_shots;
    int m_shotCount = 0;
    std::string m_frame;  // the main window's X id, once found
};

} // namespace zqmtest
