// The toolkit's file dialog behind ShowFileDialog: filters that match any
// case, the default extension for a typed name without one, and the
// overwrite and create questions. The real chooser runs modally here while
// a helper thread types into it through the X server, as a user would.

#include "test_app_process.h"

#include "FileDialog.h"
#include "TestSupport.h"

#include <wx/app.h>
#include <wx/frame.h>

#include <atomic>
#include <thread>

namespace {

using namespace zqmtest;

TEST(CaseInsensitivePattern, LettersMatchEitherCaseAndAllFilesMatchEveryName)
{
    const struct {
        const char* pattern;
        const char* expected;
    } cases[] = {
        { "*.ZQM", "*.[zZ][qQ][mM]" },
        { "*.obj", "*.[oO][bB][jJ]" },
        { "*.*", "*" },
        { "model?_1.z*", "[mM][oO][dD][eE][lL]?_1.[zZ]*" },
        { "*.\xD0\x9E", "*.\xD0\x9E" },  // bytes of other alphabets stay as they are
    };
    for (const auto& c : cases)
        EXPECT_EQ(CaseInsensitivePattern(c.pattern), c.expected) << c.pattern;
}

TEST(HasExtension, OnlyTheLastPartCounts)
{
    const struct {
        const char* path;
        bool expected;
    } cases[] = {
        { "/home/user/model", false },  { "/home/user/model.obj", true },
        { "/home/my.folder/model", false }, { "/home/user/.hidden", false },
        { "model.ZQM", true },           { "model", false },
        { "/home/user/name.", true },   { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(HasExtension(c.path), c.expected) << c.path;
}

class ToolkitFileDialog : public testing::Test {
protected:
    void SetUp() override
    {
        m_previousDirectory = std::filesystem::current_path();
        std::filesystem::current_path(folder.path());
        owner = new wxFrame(nullptr, wxID_ANY, "dialog owner", wxPoint(0, 0), wxSize(300, 200));
        owner->Show();
    }
    void TearDown() override
    {
        if (m_user.joinable())
            m_user.join();
        owner->Destroy();
        std::filesystem::current_path(m_previousDirectory);
    }

    static FileDialogRecord Record(FileDialogRecord::Kind kind)
    {
        FileDialogRecord record;
        record.kind = kind;
        record.overwritePrompt = true;
        record.createPrompt = true;
        if (kind == FileDialogRecord::Kind::Save) {
            record.title = "Save OBJ file";
            record.filters = { { "OBJ Files (*.OBJ)", "*.OBJ" }, { "All Files (*.*)", "*.*" } };
            record.defaultExtension = "obj";
        } else {
            record.title = "Load ZQM file";
            record.filters = { { "ZQM Files (*.ZQM)", "*.ZQM" }, { "All Files (*.*)", "*.*" } };
            record.defaultExtension = "ZQM";
        }
        return record;
    }

    // Runs the user's part on a thread of its own while the dialog runs
    // modally on this one.
    bool Show(FileDialogRecord record, std::function<void()> user, std::string& path)
    {
        record.owner = owner;
        std::atomic<bool> userDone(false);
        m_user = std::thread([&userDone, user = std::move(user)] {
            user();
            userDone = true;
        });
        const bool confirmed = ShowFileDialog(record, path);
        // The toolkit goes on taking events, so that the windows the user is
        // still waiting on really close.
        while (!userDone) {
            wxTheApp->Yield(true);
            wxMilliSleep(5);
        }
        m_user.join();
        return confirmed;
    }

    // The next window of this process with that name that is not one of
    // the windows given, once it shows.
    static std::string AwaitNewWindow(const std::string& name, const std::vector<std::string>& old = {})
    {
        std::string id;
        WaitFor([&] {
            for (const std::string& candidate : VisibleWindowsNamed(getpid(), name)) {
                if (std::find(old.begin(), old.end(), candidate) == old.end())
                    id = candidate;
            }
            return !id.empty();
        });
        return id;
    }
    static void AwaitGone(const std::string& id)
    {
        WaitFor([&] {
            const std::vector<std::string> windows = VisibleWindowsOf(getpid());
            return std::find(windows.begin(), windows.end(), id) == windows.end();
        });
    }
    // Types the text into the chooser's name or location field and confirms;
    // Return is pressed again while the chooser still reads its folder.
    static void TypeAndConfirm(const std::string& chooser, const std::string& text, bool location)
    {
        Shell("xdotool windowactivate --sync " + chooser + (location ? " key ctrl+l" : ""));
        Shell("xdotool type --delay 15 '" + text + "'");
        for (int attempt = 0; attempt < 5; ++attempt) {
            Shell("xdotool key Return");
            if (WaitFor([&] {
                    const std::vector<std::string> windows = VisibleWindowsOf(getpid());
                    return std::find(windows.begin(), windows.end(), chooser) == windows.end();
                }, 1500))
                return;
        }
    }
    static void Answer(const std::string& question, const char* key)
    {
        Shell("xdotool windowactivate --sync " + question + " key " + key);
        AwaitGone(question);
    }

    ScratchDir folder;
    wxFrame* owner = nullptr;

private:
    std::thread m_user;
    std::filesystem::path m_previousDirectory;
};

TEST_F(ToolkitFileDialog, SaveAddsTheDefaultExtensionToATypedNameWithoutOne)
{
    std::string path;
    const bool confirmed = Show(Record(FileDialogRecord::Kind::Save), [] {
        const std::string chooser = AwaitNewWindow("Save OBJ file");
        TypeAndConfirm(chooser, "result", false);
    }, path);
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(path, folder.file("result.obj"));
}

// The name with its added extension names a file that exists: the
// question comes, No leads back to the chooser, and cancelling that writes
// nothing. Yes takes the name.
TEST_F(ToolkitFileDialog, SaveAsksBeforeTheNameWithItsExtensionReplacesAFile)
{
    WriteFileText(folder.file("existing.obj"), "old");
    std::string path;
    bool confirmed = Show(Record(FileDialogRecord::Kind::Save), [] {
        const std::string chooser = AwaitNewWindow("Save OBJ file");
        TypeAndConfirm(chooser, "existing", false);
        const std::string question = AwaitNewWindow("Save OBJ file", { chooser });
        Answer(question, "Return");  // No is the default answer
        const std::string again = AwaitNewWindow("Save OBJ file", { chooser, question });
        Answer(again, "Escape");
    }, path);
    EXPECT_FALSE(confirmed);
    EXPECT_EQ(ReadFileText(folder.file("existing.obj")), "old");

    confirmed = Show(Record(FileDialogRecord::Kind::Save), [] {
        const std::string chooser = AwaitNewWindow("Save OBJ file");
        TypeAndConfirm(chooser, "existing", false);
        const std::string question = AwaitNewWindow("Save OBJ file", { chooser });
        Answer(question, "alt+y");
    }, path);
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(path, folder.file("existing.obj"));
}

TEST_F(ToolkitFileDialog, OpenTakesAnExistingFileAsNamedAndOtherwiseTheNameWithTheExtension)
{
    WriteFileText(folder.file("plain"), "x");
    WriteFileText(folder.file("model.ZQM"), "x");
    const struct {
        const char* typed;
        const char* chosen;
    } cases[] = {
        { "plain", "plain" },
        { "model", "model.ZQM" },
    };
    for (const auto& c : cases) {
        std::string path;
        const std::string typed = folder.file(c.typed);
        const bool confirmed = Show(Record(FileDialogRecord::Kind::Open), [typed] {
            const std::string chooser = AwaitNewWindow("Load ZQM file");
            TypeAndConfirm(chooser, typed, true);
        }, path);
        EXPECT_TRUE(confirmed) << c.typed;
        EXPECT_EQ(path, folder.file(c.chosen));
    }
}

// A name that does not exist is taken only once the user agrees to create
// it; the dialog itself creates nothing.
TEST_F(ToolkitFileDialog, OpenAsksBeforeANameThatDoesNotExist)
{
    const std::string typed = folder.file("new model");
    std::string path;
    const bool confirmed = Show(Record(FileDialogRecord::Kind::Open), [typed] {
        const std::string chooser = AwaitNewWindow("Load ZQM file");
        TypeAndConfirm(chooser, typed, true);
        const std::string question = AwaitNewWindow("Load ZQM file", { chooser });
        Answer(question, "alt+y");
    }, path);
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(path, folder.file("new model.ZQM"));
    EXPECT_FALSE(FileExists(path));
}

TEST_F(ToolkitFileDialog, CancelGivesNoPath)
{
    std::string path = "untouched";
    const bool confirmed = Show(Record(FileDialogRecord::Kind::Open), [] {
        const std::string chooser = AwaitNewWindow("Load ZQM file");
        Answer(chooser, "Escape");
    }, path);
    EXPECT_FALSE(confirmed);
    EXPECT_EQ(path, "untouched");
}

} // namespace
