// The view's Open, Save and Mirror commands in the real main window, with a
// scripted file dialog in place of the toolkit's: what each does with the
// held model, the files it writes, the working directory around the
// dialogs, the texture prefix from the settings file, and commands that run
// while a message box has interrupted an open.

#include "test_app_support.h"

#include "FileDialog.h"
#include "Resource.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <fstream>
#include <optional>
#include <vector>

namespace {

using namespace zqmtest;
using zqm::RunCommand;

// Answers each dialog from a script and records what it was shown with.
// Like the real dialog, it may change the working directory while it runs.
class ScriptedDialog {
public:
    struct Answer {
        bool confirm;
        std::string path;
    };

    ScriptedDialog()
    {
        m_previous = SetFileDialogFunction([this](const FileDialogRecord& record, std::string& path) {
            shown.push_back(record);
            if (!wanderTo.empty())
                std::filesystem::current_path(wanderTo);
            if (answers.empty()) {
                ADD_FAILURE() << "a dialog nobody expected: " << record.title;
                return false;
            }
            const Answer answer = answers.front();
            answers.pop_front();
            if (answer.confirm)
                path = answer.path;
            return answer.confirm;
        });
    }
    ~ScriptedDialog() { SetFileDialogFunction(m_previous); }

    std::deque<Answer> answers;
    std::vector<FileDialogRecord> shown;
    std::string wanderTo;

private:
    FileDialogFunction m_previous;
};

// A folder as a user has it: the settings file naming the texture folder,
// the texture there, and models that use it or a texture that is missing.
class ViewCommands : public AppFixture {
protected:
    void PrepareFolder() override
    {
        WriteFileText(folder.file("ZQMViewer.cfg"), SettingsText());
        std::filesystem::create_directory(folder.file("tex"));
        WriteQuadrantTexture(folder.file("tex/tex.dds"));
        WriteSquareModel(folder.file("square.zqm"), "tex", 1.0f);
        WriteSquareModel(folder.file("wide-untextured.zqm"), "missing", 3.0f);
        std::filesystem::create_directory(folder.file("elsewhere"));
    }
    virtual std::string SettingsText() { return "tex/"; }

    void SetUp() override
    {
        AppFixture::SetUp();
        if (HasFatalFailure())
            return;
        messages.emplace();
    }
    void TearDown() override
    {
        messages.reset();
        AppFixture::TearDown();
    }

    Model* Held() { return ModelViewTestAccess::HeldModel(*view); }

    void Open(const std::string& path)
    {
        dialog.answers.push_back({ true, path });
        ASSERT_TRUE(RunCommand(*frame, ID_FILE_OPEN));
    }
    void CancelOpen()
    {
        dialog.answers.push_back({ false, "" });
        ASSERT_TRUE(RunCommand(*frame, ID_FILE_OPEN));
    }

    ScriptedDialog dialog;
    std::optional<MessageRecorder> messages;
};

TEST_F(ViewCommands, OpenKeepsTheReadModelWithItsBounds)
{
    Open(folder.file("square.zqm"));
    ASSERT_NE(Held(), nullptr);
    EXPECT_EQ(Held()->meshCount, 1);
    EXPECT_NE(Held()->meshes[0].texture, 0u);
    EXPECT_FLOAT_EQ(Held()->boundsMin[0], -1.0f);
    EXPECT_FLOAT_EQ(Held()->boundsMax[0], 1.0f);
    EXPECT_FLOAT_EQ(Held()->boundsMin[1], 0.0f);
    EXPECT_FLOAT_EQ(Held()->boundsMax[1], 1.5f);
    EXPECT_TRUE(messages->shown.empty());
}

TEST_F(ViewCommands, OpenDialogIsShownWithTheLoadRecord)
{
    CancelOpen();
    ASSERT_EQ(dialog.shown.size(), 1u);
    const FileDialogRecord& record = dialog.shown[0];
    EXPECT_EQ(record.kind, FileDialogRecord::Kind::Open);
    EXPECT_EQ(record.owner, view.get());
    EXPECT_EQ(record.title, "Load ZQM file");
    const std::vector<std::pair<std::string, std::string>> filters = {
        { "ZQM Files (*.ZQM)", "*.ZQM" }, { "All Files (*.*)", "*.*" }
    };
    EXPECT_EQ(record.filters, filters);
    EXPECT_EQ(record.defaultExtension, "ZQM");
    EXPECT_TRUE(record.overwritePrompt);
    EXPECT_TRUE(record.createPrompt);
}

TEST_F(ViewCommands, CancelReleasesTheHeldModel)
{
    Open(folder.file("square.zqm"));
    ASSERT_NE(Held(), nullptr);
    CancelOpen();
    EXPECT_EQ(Held(), nullptr);
    CancelOpen();
    EXPECT_EQ(Held(), nullptr);
    EXPECT_TRUE(messages->shown.empty());
}

TEST_F(ViewCommands, OpenOfAFileThatDoesNotExistGivesNoModelAndNoMessage)
{
    Open(folder.file("square.zqm"));
    Open(folder.file("no such model.zqm"));
    EXPECT_EQ(Held(), nullptr);
    EXPECT_TRUE(messages->shown.empty());
}

// A FIFO, a device or a folder confirmed in the dialog is a file that
// cannot be opened: no model, no message, and the open returns at once
// (a wait would hold the test until its time limit).
TEST_F(ViewCommands, OpenOfWhatIsNotARegularFileGivesNoModelAndNoMessage)
{
    ASSERT_EQ(mkfifo(folder.file("pipe.zqm").c_str(), 0600), 0);
    for (const std::string& path : { folder.file("pipe.zqm"), std::string("/dev/zero"), folder.file("elsewhere") }) {
        SCOPED_TRACE(path);
        Open(folder.file("square.zqm"));
        ASSERT_NE(Held(), nullptr);
        Open(path);
        EXPECT_EQ(Held(), nullptr);
    }
    EXPECT_TRUE(messages->shown.empty());
}

// A ceiling on this process's address space, so much above what it uses
// now, for as long as it lives; an allocation past it fails.
class AddressSpaceCeiling {
public:
    explicit AddressSpaceCeiling(rlim_t headroom)
    {
        getrlimit(RLIMIT_AS, &m_previous);
        std::ifstream statm("/proc/self/statm");
        rlim_t pages = 0;
        statm >> pages;
        rlimit ceiling = m_previous;
        ceiling.rlim_cur = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + headroom;
        m_set = pages > 0 && setrlimit(RLIMIT_AS, &ceiling) == 0;
    }
    ~AddressSpaceCeiling() { setrlimit(RLIMIT_AS, &m_previous); }
    AddressSpaceCeiling(const AddressSpaceCeiling&) = delete;
    AddressSpaceCeiling& operator=(const AddressSpaceCeiling&) = delete;
    bool set() const { return m_set; }

private:
    rlimit m_previous = {};
    bool m_set = false;
};

// A textured mesh claiming 2^31 - 1 indices in a file of 1 GB that is
// almost all hole: about 2 GB of widened indices.
void WriteModelWithHugeIndexList(const std::string& path)
{
    Child child;
    child.vertices = { { 0, 0, 0, 0, 0, 1, 0, 0 }, { 1, 0, 0, 0, 0, 1, 1, 0 }, { 0, 1, 0, 0, 0, 1, 0, 1 } };
    child.indexCount = 0x7FFFFFFF;
    File file;
    file.children = { child };
    WriteFileBytes(path, file.bytes().data);
    ASSERT_EQ(truncate(path.c_str(), off_t(1) << 30), 0);
}

// A model too large for the memory: the view holds none and says why; the
// next open works as ever.
TEST_F(ViewCommands, ModelTooLargeForTheMemoryIsReportedAndNotHeld)
{
    WriteModelWithHugeIndexList(folder.file("huge.zqm"));
    Open(folder.file("square.zqm"));
    ASSERT_NE(Held(), nullptr);
    {
        const AddressSpaceCeiling ceiling(rlim_t(512) << 20);
        ASSERT_TRUE(ceiling.set());
        Open(folder.file("huge.zqm"));
    }
    EXPECT_EQ(Held(), nullptr);
    ASSERT_EQ(messages->shown.size(), 1u);
    EXPECT_EQ(messages->shown[0].text, "Недостаточно памяти для загрузки модели.");
    EXPECT_EQ(messages->shown[0].caption, "Ошибка");

    Open(folder.file("square.zqm"));
    EXPECT_NE(Held(), nullptr);
    EXPECT_EQ(messages->shown.size(), 1u);
}

// With no ceiling of any kind, a model whose arrays cannot fit in the memory
// available is refused before they are made: the view says it has not the
// memory and holds nothing, and the process has not grown.
TEST_F(ViewCommands, ModelBeyondTheAvailableMemoryIsRefusedBeforeItIsRead)
{
    if (MemAvailable() > kSparseGiantModelMemory)
        GTEST_SKIP() << "this machine has the memory for the model";
    WriteSparseGiantModel(folder.file("giant.zqm"));
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    Open(folder.file("giant.zqm"));
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_EQ(Held(), nullptr);
    ASSERT_EQ(messages->shown.size(), 1u);
    EXPECT_EQ(messages->shown[0].text, "Недостаточно памяти для загрузки модели.");
    EXPECT_EQ(messages->shown[0].caption, "Ошибка");
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 << 10);

    // A model that fits loads as ever.
    Open(folder.file("square.zqm"));
    EXPECT_NE(Held(), nullptr);
}

TEST_F(ViewCommands, SaveWithNoModelShowsNoDialogAndWritesNothing)
{
    ASSERT_TRUE(RunCommand(*frame, ID_FILE_SAVE));
    EXPECT_TRUE(dialog.shown.empty());
    EXPECT_FALSE(FileExists(folder.file("zqmmodel.mtl")));
    EXPECT_TRUE(messages->shown.empty());
}

// The OBJ file goes where the user chose; the material library, named
// bare, lands in the working directory from before the dialog, although the
// dialog wandered off.
TEST_F(ViewCommands, SaveWritesTheObjFileAndTheLibraryInTheWorkingDirectory)
{
    Open(folder.file("square.zqm"));
    dialog.wanderTo = folder.file("elsewhere");
    dialog.answers.push_back({ true, folder.file("elsewhere/model.obj") });
    ASSERT_TRUE(RunCommand(*frame, ID_FILE_SAVE));

    ASSERT_EQ(dialog.shown.size(), 2u);
    const FileDialogRecord& record = dialog.shown[1];
    EXPECT_EQ(record.kind, FileDialogRecord::Kind::Save);
    EXPECT_EQ(record.owner, view.get());
    EXPECT_EQ(record.title, "Save OBJ file");
    const std::vector<std::pair<std::string, std::string>> filters = {
        { "OBJ Files (*.OBJ)", "*.OBJ" }, { "All Files (*.*)", "*.*" }
    };
    EXPECT_EQ(record.filters, filters);
    EXPECT_EQ(record.defaultExtension, "obj");

    const std::string obj = ReadFileText(folder.file("elsewhere/model.obj"));
    EXPECT_EQ(obj.rfind("mtllib zqmmodel.mtl\nv -1.000000 0.000000 0.000000\n", 0), 0u) << obj;
    EXPECT_NE(obj.find("f 1/1/1 2/2/2 3/3/3\n"), std::string::npos);
    EXPECT_EQ(ReadFileText(folder.file("zqmmodel.mtl")).rfind("newmtl material0\n", 0), 0u);
    EXPECT_FALSE(FileExists(folder.file("elsewhere/zqmmodel.mtl")));
    ASSERT_EQ(messages->shown.size(), 1u);
    EXPECT_EQ(messages->shown[0].text, "Файл сохранен");
    EXPECT_EQ(messages->shown[0].caption, "Сообщение");
    EXPECT_NE(Held(), nullptr);
}

TEST_F(ViewCommands, CancelledSaveWritesNothingAndKeepsTheModel)
{
    Open(folder.file("square.zqm"));
    dialog.answers.push_back({ false, "" });
    ASSERT_TRUE(RunCommand(*frame, ID_FILE_SAVE));
    EXPECT_FALSE(FileExists(folder.file("zqmmodel.mtl")));
    EXPECT_NE(Held(), nullptr);
    EXPECT_TRUE(messages->shown.empty());
}

TEST_F(ViewCommands, MirrorNegatesEveryXAndTwiceGivesTheModelBack)
{
    Open(folder.file("square.zqm"));
    ASSERT_NE(Held(), nullptr);
    const std::vector<RenderVertex> loaded = Held()->meshes[0].vertices;
    ASSERT_TRUE(RunCommand(*frame, ID_MODEL_MIRROR));
    for (size_t i = 0; i < loaded.size(); ++i) {
        EXPECT_EQ(Held()->meshes[0].vertices[i].x, -loaded[i].x);
        EXPECT_EQ(Held()->meshes[0].vertices[i].nx, loaded[i].nx);
    }
    ASSERT_TRUE(RunCommand(*frame, ID_MODEL_MIRROR));
    for (size_t i = 0; i < loaded.size(); ++i)
        EXPECT_EQ(Held()->meshes[0].vertices[i].x, loaded[i].x);
    // The bounds are those of the loaded model throughout.
    EXPECT_FLOAT_EQ(Held()->boundsMin[0], -1.0f);
}

TEST_F(ViewCommands, MirrorWithNoModelDoesNothing)
{
    ASSERT_TRUE(RunCommand(*frame, ID_MODEL_MIRROR));
    EXPECT_EQ(Held(), nullptr);
    EXPECT_TRUE(dialog.shown.empty());
    EXPECT_TRUE(messages->shown.empty());
}

// Open and save, confirmed or cancelled, and mirror: afterwards the working
// directory is the one from before, however far the dialog wandered.
TEST_F(ViewCommands, WorkingDirectoryIsTheSameAfterEveryCommand)
{
    Open(folder.file("square.zqm"));
    dialog.wanderTo = folder.file("elsewhere");
    const struct {
        const char* name;
        int command;
        ScriptedDialog::Answer answer;
    } steps[] = {
        { "open confirmed", ID_FILE_OPEN, { true, folder.file("square.zqm") } },
        { "open cancelled", ID_FILE_OPEN, { false, "" } },
        { "open again", ID_FILE_OPEN, { true, folder.file("square.zqm") } },
        { "save confirmed", ID_FILE_SAVE, { true, folder.file("elsewhere/out.obj") } },
        { "save cancelled", ID_FILE_SAVE, { false, "" } },
        { "mirror", ID_MODEL_MIRROR, { false, "" } },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.command != ID_MODEL_MIRROR)
            dialog.answers.push_back(step.answer);
        ASSERT_TRUE(RunCommand(*frame, step.command));
        EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(folder.path()));
    }
    EXPECT_TRUE(FileExists(folder.file("zqmmodel.mtl")));
}

// A working directory whose path is far longer than any fixed buffer would
// hold is put back as well.
TEST_F(ViewCommands, LongWorkingDirectoryIsPutBack)
{
    std::filesystem::path deep = folder.path();
    for (int i = 0; i < 12; ++i)
        deep /= "a-folder-name-of-some-forty-characters-" + std::to_string(i);
    std::filesystem::create_directories(deep);
    ASSERT_GT(deep.string().size(), 400u);
    std::filesystem::current_path(deep);
    dialog.wanderTo = folder.path();
    CancelOpen();
    EXPECT_EQ(std::filesystem::current_path(), deep);
    std::filesystem::current_path(folder.path());
}

TEST_F(ViewCommands, TexturePrefixComesFromTheSettingsFile)
{
    EXPECT_EQ(ModelViewTestAccess::TexturePrefix(*view), "tex/");
}

// A folder path followed by a line break in the settings file stays part of
// the prefix, so every texture lookup fails with its message.
class ViewCommandsWithLineBreakInSettings : public ViewCommands {
protected:
    std::string SettingsText() override { return "tex/\r\n"; }
};

TEST_F(ViewCommandsWithLineBreakInSettings, TextureLookupsFailWithThePrefixKept)
{
    EXPECT_EQ(ModelViewTestAccess::TexturePrefix(*view), "tex/\r\n");
    Open(folder.file("square.zqm"));
    ASSERT_NE(Held(), nullptr);
    EXPECT_EQ(Held()->meshes[0].texture, 0u);
    ASSERT_EQ(messages->shown.size(), 1u);
    EXPECT_EQ(messages->shown[0].text, "Не найдена текстура:tex/\r\ntex.dds");
    EXPECT_EQ(messages->shown[0].caption, "Ошибка");
}

// What runs inside a message box's loop while an open is interrupted by
// its missing-texture message.
class InterruptedOpen : public ViewCommands {
protected:
    void InterruptWith(std::function<void()> action)
    {
        messages.reset();
        m_previousSink = SetMessageSink([this, action](const std::string& text, const std::string&,
                                                      MessageIcon) {
            shownTexts.push_back(text);
            modelHeldDuringMessage = Held() != nullptr;
            if (shownTexts.size() == 1)
                action();
        });
    }
    void TearDown() override
    {
        SetMessageSink(m_previousSink);
        ViewCommands::TearDown();
    }

    std::vector<std::string> shownTexts;
    bool modelHeldDuringMessage = true;

private:
    MessageSink m_previousSink;
};

// The nested open runs in full; when the interrupted open resumes, the
// model it read takes the place of the nested one.
TEST_F(InterruptedOpen, NestedOpenIsReplacedByTheModelReadLater)
{
    Open(folder.file("square.zqm"));
    InterruptWith([this] {
        dialog.answers.push_back({ true, folder.file("square.zqm") });
        view->OnOpenModel();
        ASSERT_NE(Held(), nullptr);
        EXPECT_FLOAT_EQ(Held()->boundsMax[0], 1.0f);
    });
    Open(folder.file("wide-untextured.zqm"));
    ASSERT_EQ(shownTexts.size(), 1u);
    EXPECT_FALSE(modelHeldDuringMessage);  // the old model was released before the load
    ASSERT_NE(Held(), nullptr);
    EXPECT_FLOAT_EQ(Held()->boundsMax[0], 3.0f);
    EXPECT_EQ(Held()->meshes[0].vertices[0].x, -3.0f);
}

// While the load is interrupted the view holds no model: save and mirror
// find nothing to work on.
TEST_F(InterruptedOpen, SaveAndMirrorDuringTheLoadDoNothing)
{
    Open(folder.file("square.zqm"));
    InterruptWith([this] {
        ASSERT_TRUE(RunCommand(*frame, ID_FILE_SAVE));
        ASSERT_TRUE(RunCommand(*frame, ID_MODEL_MIRROR));
    });
    Open(folder.file("wide-untextured.zqm"));
    EXPECT_EQ(dialog.shown.size(), 2u);  // the two opens; save showed none
    ASSERT_NE(Held(), nullptr);
    EXPECT_EQ(Held()->meshes[0].vertices[0].x, -3.0f);  // not mirrored
}

// The main window is closed, and destroyed, while the box is up: the
// resumed open must not touch the view that is gone.
TEST_F(InterruptedOpen, ClosingTheMainWindowDuringTheMessageIsSafe)
{
    InterruptWith([this] {
        frame->Close(true);
        EXPECT_TRUE(WaitUntil([this] { return !view && !frame; }));
    });
    dialog.answers.push_back({ true, folder.file("wide-untextured.zqm") });
    view->OnOpenModel();
    EXPECT_EQ(shownTexts.size(), 1u);
    EXPECT_FALSE(view);
    EXPECT_FALSE(frame);
}

} // namespace
