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
using zqm::CaseInsensitivePattern;
using zqm::HasExtension;
using zqm::WithDefaultExtension;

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

// A name typed without an extension stands for the file of that name with
// the extension in any case when one exists, and gets the extension added
// otherwise. Each case lays out a folder of its own.
TEST(WithDefaultExtension, TakesTheExistingFileWithTheExtensionInAnyCase)
{
    const struct {
        std::vector<const char*> files;  // a name ending in "/" is a folder
        const char* typed;
        const char* extension;
        bool keepExistingName;
        const char* expected;
    } cases[] = {
        { { "cottage.zqm" }, "cottage", "ZQM", true, "cottage.zqm" },
        { { "cottage.Zqm" }, "cottage", "ZQM", true, "cottage.Zqm" },
        { { "cottage.zqm", "cottage.ZQM" }, "cottage", "ZQM", true, "cottage.ZQM" },
        { { "cottage.zQm", "cottage.Zqm" }, "cottage", "ZQM", true, "cottage.Zqm" },
        { {}, "cottage", "ZQM", true, "cottage.ZQM" },
        // Only the extension's case is free; the name is as typed.
        { { "Cottage.zqm" }, "cottage", "ZQM", true, "cottage.ZQM" },
        { { "cottage.zqmx", "cottage.zq", "cottagezqm" }, "cottage", "ZQM", true, "cottage.ZQM" },
        { { "cottage.zqm/" }, "cottage", "ZQM", true, "cottage.ZQM" },
        // A file without an extension opens as named when nothing else fits,
        { { "plain" }, "plain", "ZQM", true, "plain" },
        { { "plain", "plain.zqm" }, "plain", "ZQM", true, "plain.zqm" },
        // and is never written over by a save.
        { { "house" }, "house", "obj", false, "house.obj" },
        { { "house.OBJ" }, "house", "obj", false, "house.OBJ" },
        { { "house.obj", "house.OBJ" }, "house", "obj", false, "house.obj" },
        { {}, "house", "obj", false, "house.obj" },
        // A typed extension, or none to add, leaves the name alone.
        { { "cottage.zqm" }, "cottage.zqm", "ZQM", true, "cottage.zqm" },
        { { "house.obj" }, "house.txt", "obj", false, "house.txt" },
        { { "house.obj" }, "house", "", false, "house" },
    };
    for (const auto& c : cases) {
        ScratchDir folder;
        std::string layout;
        for (const char* name : c.files) {
            layout += std::string(name) + " ";
            if (std::string(name).back() == '/')
                std::filesystem::create_directory(folder.file(name));
            else
                WriteFileText(folder.file(name), "x");
        }
        SCOPED_TRACE(layout + "typed " + c.typed);
        EXPECT_EQ(WithDefaultExtension(folder.file(c.typed), c.extension, c.keepExistingName),
                  folder.file(c.expected));
    }
}

// A bare name is looked up in the working directory.
TEST(WithDefaultExtension, LooksABareNameUpInTheWorkingDirectory)
{
    ScratchDir folder;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    WriteFileText(folder.file("cottage.zQm"), "x");
    EXPECT_EQ(WithDefaultExtension("cottage", "ZQM", true), "cottage.zQm");
    std::filesystem::current_path(previous);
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
        m_dialogReturned = false;
        std::atomic<bool> userDone(false);
        m_user = std::thread([&userDone, user = std::move(user)] {
            user();
            userDone = true;
        });
        const bool confirmed = ShowFileDialog(record, path);
        m_dialogReturned = true;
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
    static std::string AwaitNewWindow(const std::string& name, const std::vector<std::string>& old = {},
                                      int milliseconds = 10000)
    {
        std::string id;
        WaitFor([&] {
            for (const std::string& candidate : VisibleWindowsNamed(getpid(), name)) {
                if (std::find(old.begin(), old.end(), candidate) == old.end())
                    id = candidate;
            }
            return !id.empty();
        }, milliseconds);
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
    // Where no question may come after the chooser: waits until the dialog
    // has returned, and should a question come instead, fails and cancels
    // it and the chooser, so that the test ends rather than waits.
    void DismissAnyQuestion(const std::string& name, const std::string& chooser)
    {
        std::string question;
        WaitFor([&] {
            if (m_dialogReturned)
                return true;
            question = AwaitNewWindow(name, { chooser }, 200);
            return !question.empty();
        }, 20000);
        if (question.empty())
            return;
        ADD_FAILURE() << "a question came after the chooser: " << WindowName(question);
        Answer(question, "Escape");
        const std::string again = AwaitNewWindow(name, { chooser, question });
        if (!again.empty())
            Answer(again, "Escape");
    }
    static void Answer(const std::string& question, const char* key)
    {
        Shell("xdotool windowactivate --sync " + question + " key " + key);
        AwaitGone(question);
    }
    // Types name into the Save chooser and answers Yes to the question
    // whether to replace the file it stands for.
    static void TypeAndReplace(const std::string& name)
    {
        const std::string chooser = AwaitNewWindow("Save OBJ file");
        TypeAndConfirm(chooser, name, false);
        const std::string question = AwaitNewWindow("Save OBJ file", { chooser });
        Answer(question, "alt+y");
    }

    ScratchDir folder;
    wxFrame* owner = nullptr;
    std::atomic<bool> m_dialogReturned{ false };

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

    confirmed = Show(Record(FileDialogRecord::Kind::Save), [] { TypeAndReplace("existing"); }, path);
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(path, folder.file("existing.obj"));
}

// The chooser gives the name as typed; the file it stands for is taken
// without a question.
TEST_F(ToolkitFileDialog, OpenTakesAnExistingFileAsNamedAndOtherwiseTheNameWithTheExtension)
{
    WriteFileText(folder.file("plain"), "x");
    WriteFileText(folder.file("model.ZQM"), "x");
    WriteFileText(folder.file("cottage.zqm"), "x");
    // Another name that "cottage" begins, so that the chooser has nothing to
    // complete the typed name to.
    WriteFileText(folder.file("cottage2.zqm"), "x");
    const struct {
        const char* typed;
        const char* chosen;
    } cases[] = {
        { "plain", "plain" },
        { "model", "model.ZQM" },
        { "cottage", "cottage.zqm" },
    };
    for (const auto& c : cases) {
        std::string path;
        const std::string typed = folder.file(c.typed);
        const bool confirmed = Show(Record(FileDialogRecord::Kind::Open), [this, typed] {
            const std::string chooser = AwaitNewWindow("Load ZQM file");
            TypeAndConfirm(chooser, typed, true);
            DismissAnyQuestion("Load ZQM file", chooser);
        }, path);
        EXPECT_TRUE(confirmed) << c.typed;
        EXPECT_EQ(path, folder.file(c.chosen));
    }
}

// Save over an existing file whose extension is in another case: the
// overwrite question comes for that file, and Yes takes it.
TEST_F(ToolkitFileDialog, SaveTakesTheExistingFileWithTheExtensionInAnyCase)
{
    WriteFileText(folder.file("house.OBJ"), "old");
    WriteFileText(folder.file("house2.OBJ"), "old");
    std::string path;
    const bool confirmed = Show(Record(FileDialogRecord::Kind::Save), [] { TypeAndReplace("house"); }, path);
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(path, folder.file("house.OBJ"));
    EXPECT_FALSE(FileExists(folder.file("house.obj")));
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
