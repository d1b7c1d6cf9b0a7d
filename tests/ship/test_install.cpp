// What `cmake --install` puts under a prefix: the programs, the launcher
// with its icon in every size, the AppStream entry, the MIME type and the
// thumbnailer, the desktop's caches for the prefix brought up to date, and a
// thumbnailer entry that works as file managers call it.

#include "ShipSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace zqmtest;

namespace {

class Installed : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_prefix = new ScratchDir;
        s_install = InstallBuild(s_prefix->path());
    }
    static void TearDownTestSuite()
    {
        delete s_prefix;
        s_prefix = nullptr;
    }
    void SetUp() override { ASSERT_EQ(s_install.status, 0) << s_install.output; }

    static std::string Path(const std::string& relative) { return s_prefix->file(relative); }

    static ScratchDir* s_prefix;
    static CommandResult s_install;
};

ScratchDir* Installed::s_prefix = nullptr;
CommandResult Installed::s_install;

TEST_F(Installed, PutsEveryFileInItsPlace)
{
    ASSERT_TRUE(ZQM_HAS_TOOL || ZQM_HAS_VIEWER) << "this build has neither program";
    std::vector<std::string> expected = { "share/doc/zqmviewer/copyright", "share/doc/zqmviewer/changelog.gz" };
    if (ZQM_HAS_TOOL)
        expected.insert(expected.end(), { "bin/zqmtool", "libexec/zqmviewer/zqmtool-render",
                                          "share/man/man1/zqmtool.1.gz", "share/mime/packages/zqmviewer.xml",
                                          "share/thumbnailers/zqmviewer.thumbnailer",
                                          "share/bash-completion/completions/zqmtool",
                                          "share/fish/vendor_completions.d/zqmtool.fish" });
    if (ZQM_HAS_VIEWER)
        expected.insert(expected.end(), { "bin/ZQMViewer", "share/man/man1/ZQMViewer.1.gz",
                                          "share/applications/org.zqmviewer.ZQMViewer.desktop",
                                          "share/metainfo/org.zqmviewer.ZQMViewer.metainfo.xml",
                                          "share/icons/hicolor/scalable/apps/zqmviewer.svg" });
    for (const std::string& file : expected)
        EXPECT_TRUE(FileExists(Path(file))) << file;
    if (ZQM_HAS_TOOL) {
        const auto permissions = std::filesystem::status(Path("bin/zqmtool")).permissions();
        EXPECT_NE(permissions & std::filesystem::perms::owner_exec, std::filesystem::perms::none);
    }
}

TEST_F(Installed, LauncherFindsItsProgramAndIconInEverySize)
{
    if (!ZQM_HAS_VIEWER)
        GTEST_SKIP() << "built without the viewer";
    const std::string desktop = ReadFileText(Path("share/applications/org.zqmviewer.ZQMViewer.desktop"));
    EXPECT_TRUE(FileExists(Path("bin/" + KeyFileValue(desktop, "Desktop Entry", "TryExec"))));
    const std::string icon = KeyFileValue(desktop, "Desktop Entry", "Icon");
    for (int size : { 16, 32, 48 }) {
        const std::string png = Path("share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) +
                                     "/apps/" + icon + ".png");
        const CommandResult identify = RunCommand("identify -format %w,%h " + Quote(png) + " 2>&1");
        EXPECT_EQ(identify.status, 0) << identify.output;
        EXPECT_EQ(identify.output, std::to_string(size) + "," + std::to_string(size)) << png;
    }
    const std::string svg = Path("share/icons/hicolor/scalable/apps/" + icon + ".svg");
    EXPECT_EQ(RunCommand("xmllint --noout " + Quote(svg) + " 2>&1").status, 0) << svg;
}

TEST_F(Installed, ValidatorsPassOnTheInstalledFiles)
{
    if (!ZQM_HAS_VIEWER)
        GTEST_SKIP() << "built without the viewer";
    const CommandResult desktop =
        RunCommand("desktop-file-validate " + Quote(Path("share/applications/org.zqmviewer.ZQMViewer.desktop")) + " 2>&1");
    EXPECT_EQ(desktop.status, 0) << desktop.output;
    const CommandResult metainfo = RunCommand("appstreamcli validate --no-net " +
                                       Quote(Path("share/metainfo/org.zqmviewer.ZQMViewer.metainfo.xml")) + " 2>&1");
    EXPECT_EQ(metainfo.status, 0) << metainfo.output;
}

// The type of a file as a desktop whose data folders are the given share
// folder alone sees it (gio reads the shared MIME database's caches).
std::string ContentTypeSeenFrom(const std::string& share, const std::string& file)
{
    ScratchDir home;
    const CommandResult info = RunCommand("env XDG_DATA_HOME=" + Quote(home.file("none")) + " XDG_DATA_DIRS=" +
                                          Quote(share) + " gio info -a standard::content-type " + Quote(file) +
                                          " 2>&1");
    const std::string key = "standard::content-type: ";
    const size_t at = info.output.find(key);
    if (info.status != 0 || at == std::string::npos)
        return info.output;
    const size_t start = at + key.size();
    return info.output.substr(start, info.output.find('\n', start) - start);
}

// The install brings the prefix's caches up to date and says so: a desktop
// whose data folders include the prefix knows *.zqm as ours (so the
// thumbnailer is asked for it) without anyone running a tool by hand, and
// finds the icon through the theme's cache.
TEST_F(Installed, UpdatesThePrefixsDesktopCachesAndSaysSo)
{
    if (ZQM_HAS_TOOL) {
        EXPECT_NE(s_install.output.find("Updated the MIME database: " + Path("share/mime")), std::string::npos)
            << s_install.output;
        ScratchDir files;
        const std::string model = files.file("Cottage.ZQM");
        std::filesystem::copy_file(ZQM_SOURCE_DIR "/samples/cottage.zqm", model);
        EXPECT_EQ(ContentTypeSeenFrom(Path("share"), model), "model/x-zqm");
        // The same file from a desktop that does not look at the prefix.
        ScratchDir empty;
        EXPECT_NE(ContentTypeSeenFrom(empty.path(), model), "model/x-zqm");
    }
    if (ZQM_HAS_VIEWER) {
        EXPECT_NE(s_install.output.find("Updated the icon cache: " + Path("share/icons/hicolor")), std::string::npos)
            << s_install.output;
        const CommandResult cache = RunCommand("gtk-update-icon-cache --validate " +
                                               Quote(Path("share/icons/hicolor")) + " 2>&1");
        EXPECT_EQ(cache.status, 0) << cache.output;
        EXPECT_TRUE(FileExists(Path("share/icons/hicolor/icon-theme.cache")));
        EXPECT_NE(s_install.output.find("Updated the launchers' MIME index: " + Path("share/applications")),
                  std::string::npos)
            << s_install.output;
    }
}

// Each cache the install writes beside the installed files.
const char* const kCaches[] = { "share/mime/mime.cache", "share/applications/mimeinfo.cache",
                                "share/icons/hicolor/icon-theme.cache" };

// With DESTDIR set, as packaging builds install, the files go into a staging
// folder and no cache is written there: the package's triggers update the
// caches of the system the package is installed on.
TEST(StagedInstall, WritesNoCacheAndSaysWhy)
{
    ScratchDir stage;
    const CommandResult install = RunCommand("DESTDIR=" + Quote(stage.path()) + " cmake --install " +
                                             Quote(ZQM_BINARY_DIR) + " --prefix /usr 2>&1");
    ASSERT_EQ(install.status, 0) << install.output;
    EXPECT_NE(install.output.find("DESTDIR is set"), std::string::npos) << install.output;
    for (const char* cache : kCaches)
        EXPECT_FALSE(FileExists(stage.file(std::string("usr/") + cache))) << cache;
    EXPECT_TRUE(FileExists(stage.file("usr/share/doc/zqmviewer/copyright")));
}

// Without the tools the install still succeeds, and says for each cache
// which package would bring its tool and what to run.
TEST(InstallWithoutTheCacheTools, NamesWhatToInstallAndRun)
{
    ScratchDir prefix;
    ScratchDir tools;
    // Only cmake itself on PATH.
    std::string cmake = RunCommand("command -v cmake").output;
    while (!cmake.empty() && cmake.back() == '\n')
        cmake.pop_back();
    ASSERT_FALSE(cmake.empty());
    std::filesystem::create_symlink(cmake, tools.file("cmake"));
    const CommandResult install = RunCommand("PATH=" + Quote(tools.path()) + " " + Quote(tools.file("cmake")) + " --install " +
                                             Quote(ZQM_BINARY_DIR) + " --prefix " + Quote(prefix.path()) + " 2>&1");
    ASSERT_EQ(install.status, 0) << install.output;
    const struct {
        bool built;
        const char* message;
    } tellings[] = {
        { ZQM_HAS_TOOL, "update-mime-database not found" },
        { ZQM_HAS_TOOL, "install shared-mime-info and run: update-mime-database " },
        { ZQM_HAS_VIEWER, "gtk-update-icon-cache not found" },
        { ZQM_HAS_VIEWER, "update-desktop-database not found" },
    };
    for (const auto& telling : tellings) {
        if (telling.built) {
            EXPECT_NE(install.output.find(telling.message), std::string::npos)
                << telling.message << "\n" << install.output;
        }
    }
    for (const char* cache : kCaches)
        EXPECT_FALSE(FileExists(prefix.file(cache))) << cache;
}

// Runs the installed entry's Exec line as a file manager does: %s the size,
// %i the model, %o the picture to write, found on PATH through TryExec, from
// a folder that holds no settings file.
TEST_F(Installed, ThumbnailerDrawsAPreviewOfTheSample)
{
    if (!ZQM_HAS_TOOL)
        GTEST_SKIP() << "built without zqmtool";
    const std::string entry = ReadFileText(Path("share/thumbnailers/zqmviewer.thumbnailer"));
    EXPECT_EQ(KeyFileValue(entry, "Thumbnailer Entry", "TryExec"), "zqmtool");
    std::string exec = KeyFileValue(entry, "Thumbnailer Entry", "Exec");
    ASSERT_FALSE(exec.empty());

    ScratchDir work;
    const std::string model = work.file("Cottage.ZQM");
    std::filesystem::copy_file(ZQM_SOURCE_DIR "/samples/cottage.zqm", model);
    const std::string picture = work.file("thumbnail.png");
    const std::pair<std::string, std::string> codes[] = { { "%s", "128" }, { "%i", Quote(model) },
                                                          { "%o", Quote(picture) } };
    for (const auto& code : codes) {
        const size_t at = exec.find(code.first);
        ASSERT_NE(at, std::string::npos) << code.first;
        exec.replace(at, code.first.size(), code.second);
    }
    const CommandResult run = RunCommand("cd " + Quote(work.path()) + " && PATH=" + Quote(Path("bin")) + ":\"$PATH\" " +
                                  exec + " 2>&1");
    ASSERT_EQ(run.status, 0) << exec << "\n" << run.output;
    const CommandResult identify = RunCommand("identify -format %m,%w,%h " + Quote(picture) + " 2>&1");
    EXPECT_EQ(identify.output, "PNG,128,128");
    // Something is drawn: the picture is not one flat colour.
    const CommandResult spread = RunCommand("convert " + Quote(picture) + " -colorspace Gray -format %[fx:standard_deviation] info: 2>&1");
    EXPECT_GT(std::stod(spread.output), 0.01) << spread.output;
}

// info and export load no drawing library, as the dynamic loader itself
// reports what it loads; render, handed to the installed render program,
// does, and draws.
TEST_F(Installed, OnlyRenderLoadsTheDrawingLibraries)
{
    if (!ZQM_HAS_TOOL)
        GTEST_SKIP() << "built without zqmtool";
    ScratchDir work;
    const std::string model = Quote(ZQM_SOURCE_DIR "/samples/cottage.zqm");
    const std::string tool = Quote(Path("bin/zqmtool"));
    const std::string drawing = "lib(GL|GLX|EGL|OpenGL|GLU|GLEW|X11|xcb)[.]so";
    const struct {
        std::string command;
        bool draws;
    } cases[] = {
        { tool + " info " + model, false },
        { tool + " export " + model + " " + Quote(work.file("c.obj")), false },
        { tool + " export " + model + " " + Quote(work.file("c.glb")), false },
        { tool + " render " + model + " " + Quote(work.file("c.png")) + " --size 32", true },
    };
    for (const auto& c : cases) {
        const CommandResult run = RunCommand("LD_DEBUG=libs timeout 60 " + c.command + " 2>&1 >/dev/null");
        ASSERT_EQ(run.status, 0) << c.command << "\n" << run.output;
        const CommandResult found = RunCommand("printf '%s' " + Quote(run.output) + " | grep -E 'calling init: .*" +
                                               drawing + "' 2>&1");
        EXPECT_EQ(found.status == 0, c.draws) << c.command << "\n" << found.output;
    }
    EXPECT_TRUE(FileExists(work.file("c.png")));
}

// bash-completion finds the installed completion by itself, as on the first
// Tab after "zqmtool", in a prefix that is not /usr.
TEST_F(Installed, BashCompletionLoadsTheCompletionFromThePrefix)
{
    if (!ZQM_HAS_TOOL)
        GTEST_SKIP() << "built without zqmtool";
    const std::string loader = "/usr/share/bash-completion/bash_completion";
    if (!FileExists(loader))
        GTEST_SKIP() << "needs bash-completion";
    ScratchDir home;
    const std::string script = ". " + loader + " && __load_completion zqmtool && complete -p zqmtool";
    const CommandResult run = RunCommand("timeout 20 env -i HOME=" + Quote(home.path()) + " XDG_DATA_DIRS=" +
                                         Quote(Path("share")) + " PATH=" + Quote(Path("bin")) +
                                         ":/usr/bin:/bin bash --norc --noprofile -c " + Quote(script) + " 2>&1");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("complete -F _zqmtool zqmtool"), std::string::npos) << run.output;
}

// fish, started with the prefix's data folder in XDG_DATA_DIRS, finds the
// installed completion by itself.
TEST_F(Installed, FishLoadsTheCompletionFromThePrefix)
{
    if (!ZQM_HAS_TOOL)
        GTEST_SKIP() << "built without zqmtool";
    if (RunCommand("command -v fish >/dev/null 2>&1").status != 0)
        GTEST_SKIP() << "needs fish";
    ScratchDir home;
    const CommandResult run = RunCommand("timeout 20 env -i HOME=" + Quote(home.path()) + " XDG_DATA_DIRS=" +
                                         Quote(Path("share")) + " PATH=" + Quote(Path("bin")) +
                                         ":/usr/bin:/bin fish -c " + Quote("complete -C'zqmtool render --backg'") +
                                         " 2>&1");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.rfind("--background\t", 0), 0u) << run.output;
}

} // namespace
