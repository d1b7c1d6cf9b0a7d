// The desktop integration files as shipped: the launcher and the AppStream
// entry pass the freedesktop validators, the MIME type matches *.zqm in any
// case, and all of them name the same type and the same release.

#include "ShipSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace zqmtest;

namespace {

const std::string kPackaging = ZQM_SOURCE_DIR "/packaging";
const std::string kDesktopFile = kPackaging + "/org.zqmviewer.ZQMViewer.desktop";
const std::string kMetainfo = ZQM_BINARY_DIR "/packaging/org.zqmviewer.ZQMViewer.metainfo.xml";
const std::string kMimeXml = kPackaging + "/zqmviewer-mime.xml";
const std::string kThumbnailer = kPackaging + "/zqmviewer.thumbnailer";

std::string XPath(const std::string& file, const std::string& expression)
{
    std::string value = RunCommand("xmllint --xpath " + Quote(expression) + " " + Quote(file) + " 2>&1").output;
    if (!value.empty() && value.back() == '\n')
        value.pop_back();
    return value;
}

TEST(DesktopFiles, LauncherPassesDesktopFileValidate)
{
    const CommandResult result = RunCommand("desktop-file-validate " + Quote(kDesktopFile) + " 2>&1");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "");  // no warnings or hints either
}

TEST(DesktopFiles, MetainfoPassesAppstreamValidate)
{
    const CommandResult result = RunCommand("appstreamcli validate --no-net " + Quote(kMetainfo) + " 2>&1");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("Validation was successful"), std::string::npos) << result.output;
}

TEST(DesktopFiles, MetainfoCarriesTheReleaseTheLicenceAndTheDescription)
{
    EXPECT_EQ(XPath(kMetainfo, "string(/component/releases/release/@version)"), ZQM_VERSION);
    EXPECT_EQ(ZQM_VERSION, std::string("1.0.0.4"));
    // The release's date, from the changelog, not the day of the build.
    const std::string date = ReleaseDate();
    ASSERT_EQ(date.size(), 10u) << date;
    EXPECT_EQ(XPath(kMetainfo, "string(/component/releases/release/@date)"), date);
    EXPECT_EQ(XPath(kMetainfo, "string(/component/project_license)"), "MIT");
    EXPECT_EQ(XPath(kMetainfo, "string(/component/summary)"), "ZQM File Format Viewer");
    EXPECT_EQ(XPath(kMetainfo, "string(/component/name)"), "ZQM Viewer");
    const std::string description = XPath(kMetainfo, "string(/component/description/p[1])");
    EXPECT_NE(description.find("ZQM File Format Viewer"), std::string::npos) << description;
}

// The launcher, the AppStream entry, the MIME type and the thumbnailer refer
// to one another by name; a rename in one file must not leave the others behind.
TEST(DesktopFiles, NameOneAnotherConsistently)
{
    const std::string desktopName = std::filesystem::path(kDesktopFile).filename().string();
    EXPECT_EQ(XPath(kMetainfo, "string(/component/launchable[@type='desktop-id'])"), desktopName);
    EXPECT_EQ(XPath(kMetainfo, "string(/component/id)") + ".desktop", desktopName);

    const std::string mimeType =
        XPath(kMimeXml, "string(/*[local-name()='mime-info']/*[local-name()='mime-type']/@type)");
    EXPECT_EQ(mimeType, "model/x-zqm");
    EXPECT_EQ(KeyFileValue(ReadFileText(kThumbnailer), "Thumbnailer Entry", "MimeType"), mimeType + ";");

    const std::string desktop = ReadFileText(kDesktopFile);
    EXPECT_EQ(KeyFileValue(desktop, "Desktop Entry", "Exec"), "ZQMViewer");
    EXPECT_EQ(KeyFileValue(desktop, "Desktop Entry", "Comment"), "ZQM File Format Viewer");
}

// The viewer opens nothing given on its command line, so neither the
// launcher nor the AppStream entry offers it as a handler of any file type:
// a file manager or software centre would otherwise hand it files it
// ignores. The type and its thumbnailer come with zqmtool.
TEST(DesktopFiles, ViewerClaimsNoFileType)
{
    EXPECT_EQ(XPath(kMetainfo, "count(/component/provides/mediatype)"), "0");
    EXPECT_EQ(XPath(kMetainfo, "count(/component/provides/binary)"), "2");
    const std::string desktop = ReadFileText(kDesktopFile);
    EXPECT_EQ(KeyFileValue(desktop, "Desktop Entry", "MimeType"), "");
    EXPECT_EQ(KeyFileValue(desktop, "Desktop Entry", "Exec").find('%'), std::string::npos);
}

// File managers learn the type from the shared MIME database; built from
// our XML alone in a scratch folder, it must give *.zqm in any case our type.
TEST(DesktopFiles, MimeTypeMatchesZqmFilesInAnyCase)
{
    ScratchDir scratch;
    const std::string share = scratch.file("share");
    std::filesystem::create_directories(share + "/mime/packages");
    std::filesystem::copy_file(kMimeXml, share + "/mime/packages/zqmviewer.xml");
    const CommandResult update = RunCommand("update-mime-database " + Quote(share + "/mime") + " 2>&1");
    ASSERT_EQ(update.status, 0) << update.output;

    const struct {
        const char* name;
        bool zqm;
    } files[] = { { "a.zqm", true }, { "B.ZQM", true }, { "c.Zqm", true }, { "d.obj", false },
                  { "e.zqm.png", false } };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const std::string path = scratch.file(file.name);
        WriteFileBytes(path, std::vector<unsigned char>(200, 0));
        const CommandResult info = RunCommand("env XDG_DATA_HOME=" + Quote(share) + " XDG_DATA_DIRS=" + Quote(share) +
                                       " gio info -a standard::content-type " + Quote(path) + " 2>/dev/null");
        ASSERT_EQ(info.status, 0);
        EXPECT_EQ(info.output.find("model/x-zqm") != std::string::npos, file.zqm) << info.output;
    }
}

} // namespace
