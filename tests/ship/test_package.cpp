// The Debian package that `cpack -G DEB` makes: its name, version and
// library dependencies, programs that run from a scratch root that the
// package was unpacked into, its licence, changelog and manual pages, and
// lintian's verdict.

#include "ShipSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using namespace zqmtest;

namespace {

class DebianPackage : public testing::Test {
protected:
    // Each test process builds the package once into its own folder, so
    // tests running side by side do not share cpack's work files. cpack
    // first brings the build up to date, so one runs at a time: two builds
    // of one tree at once would trip over each other.
    static void SetUpTestSuite()
    {
        s_scratch = new ScratchDir;
        const std::string out = s_scratch->file("out");
        s_cpack = RunCommand("flock " + Quote(ZQM_BINARY_DIR "/cpack.lock") + " cpack -G DEB --config " +
                             Quote(ZQM_BINARY_DIR "/CPackConfig.cmake") + " -B " + Quote(out) + " 2>&1");
        if (s_cpack.status == 0 && std::filesystem::exists(out))
            for (const auto& entry : std::filesystem::directory_iterator(out))
                if (entry.path().extension() == ".deb")
                    s_deb = entry.path().string();
        s_root = s_scratch->file("root");
        if (!s_deb.empty())
            s_unpack = RunCommand("dpkg -x " + Quote(s_deb) + " " + Quote(s_root) + " 2>&1");
    }
    static void TearDownTestSuite()
    {
        delete s_scratch;
        s_scratch = nullptr;
    }
    void SetUp() override
    {
        ASSERT_EQ(s_cpack.status, 0) << s_cpack.output;
        ASSERT_FALSE(s_deb.empty()) << s_cpack.output;
        ASSERT_EQ(s_unpack.status, 0) << s_unpack.output;
    }

    static std::string Field(const std::string& name)
    {
        return RunCommand("dpkg-deb -f " + Quote(s_deb) + " " + name).output;
    }

    static ScratchDir* s_scratch;
    static CommandResult s_cpack, s_unpack;
    static std::string s_deb, s_root;
};

ScratchDir* DebianPackage::s_scratch = nullptr;
CommandResult DebianPackage::s_cpack;
CommandResult DebianPackage::s_unpack;
std::string DebianPackage::s_deb;
std::string DebianPackage::s_root;

TEST_F(DebianPackage, UnpacksIntoAScratchRootWhereZqmtoolRuns)
{
    EXPECT_EQ(std::filesystem::path(s_deb).filename().string().rfind("zqmviewer_1.0.0.4_", 0), 0u) << s_deb;
    EXPECT_EQ(Field("Package"), "zqmviewer\n");
    EXPECT_EQ(Field("Version"), "1.0.0.4\n");
    // The dependencies are worked out from the libraries the programs link.
    const std::string depends = Field("Depends");
    for (const char* library : { "libc6", "libstdc++6", "libdevil1c2", "libegl1" })
        EXPECT_NE(depends.find(library), std::string::npos) << library << " in " << depends;
    if (ZQM_HAS_VIEWER) {
        EXPECT_NE(depends.find("libwxgtk3.2"), std::string::npos) << depends;
    }

    EXPECT_TRUE(FileExists(s_root + "/usr/share/thumbnailers/zqmviewer.thumbnailer"));
    EXPECT_TRUE(FileExists(s_root + "/usr/share/bash-completion/completions/zqmtool"));
    EXPECT_TRUE(FileExists(s_root + "/usr/share/fish/vendor_completions.d/zqmtool.fish"));
    EXPECT_TRUE(FileExists(s_root + "/usr/share/mime/packages/zqmviewer.xml"));
    if (ZQM_HAS_VIEWER) {
        EXPECT_TRUE(FileExists(s_root + "/usr/bin/ZQMViewer"));
        EXPECT_TRUE(FileExists(s_root + "/usr/share/applications/org.zqmviewer.ZQMViewer.desktop"));
        EXPECT_TRUE(FileExists(s_root + "/usr/share/icons/hicolor/48x48/apps/zqmviewer.png"));
    }

    const CommandResult help = RunCommand(Quote(s_root + "/usr/bin/zqmtool") + " --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.output.rfind("Usage:", 0), 0u) << help.output;
    EXPECT_NE(help.output.find("zqmtool render MODEL OUT.png"), std::string::npos) << help.output;
}

// Debian's places: the copyright file in the machine-readable format with
// the licence of LICENSE word for word, the changelog whose newest entry is
// this version, and a manual page for each program.
TEST_F(DebianPackage, CarriesItsLicenceChangelogAndManualPages)
{
    const std::string doc = s_root + "/usr/share/doc/zqmviewer";
    const std::string copyright = ReadFileText(doc + "/copyright");
    EXPECT_EQ(copyright.rfind("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0), 0u);
    EXPECT_NE(copyright.find("\nFiles: *\nCopyright: 2026 ZQM Viewer developers\nLicense: MIT\n"), std::string::npos)
        << copyright;
    // The licence paragraph, undone from its one-space indent and its " ."
    // blank lines, is the text of LICENSE from its grant on.
    std::istringstream lines(copyright.substr(copyright.find("\nLicense: MIT\n ") + 14));
    std::string licence, line;
    while (std::getline(lines, line))
        licence += (line == " ." ? "" : line.substr(1)) + "\n";
    const std::string original = ReadFileText(ZQM_SOURCE_DIR "/LICENSE");
    EXPECT_EQ(licence, original.substr(original.find("Permission is hereby granted")));

    const CommandResult version = RunCommand("zcat " + Quote(doc + "/changelog.gz") + " | dpkg-parsechangelog -l- -S Version");
    EXPECT_EQ(version.output, Field("Version")) << "the changelog's newest entry is not this version";

    std::vector<std::string> programs;
    if (ZQM_HAS_TOOL)
        programs.push_back("zqmtool");
    if (ZQM_HAS_VIEWER)
        programs.push_back("ZQMViewer");
    for (const std::string& program : programs) {
        const std::string page = s_root + "/usr/share/man/man1/" + program + ".1.gz";
        const CommandResult shown = RunCommand("LC_ALL=C.UTF-8 man -l " + Quote(page) + " 2>&1");
        EXPECT_EQ(shown.status, 0) << program;
        EXPECT_NE(shown.output.find(program + " - "), std::string::npos) << shown.output;
    }
}

// lintian, Debian's package checker, finds no error and no warning.
TEST_F(DebianPackage, PassesLintian)
{
    if (RunCommand("command -v lintian").status != 0)
        GTEST_SKIP() << "lintian is not installed";
    const CommandResult lintian =
        RunCommand("lintian --fail-on error,warning --no-tag-display-limit " + Quote(s_deb) + " 2>&1");
    EXPECT_EQ(lintian.status, 0) << lintian.output;
    for (const char* kind : { "\nE: ", "\nW: " })
        EXPECT_EQ(("\n" + lintian.output).find(kind), std::string::npos) << lintian.output;
}

} // namespace
