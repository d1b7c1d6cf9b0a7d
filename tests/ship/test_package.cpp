// The Debian package that `cpack -G DEB` makes: its name, version and
// library dependencies, and programs that run from a scratch root that the
// package was unpacked into.

#include "ShipSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace zqmtest;

namespace {

TEST(DebianPackage, UnpacksIntoAScratchRootWhereZqmtoolRuns)
{
    ScratchDir scratch;
    const std::string out = scratch.file("out");
    const CommandResult cpack = RunCommand("cpack -G DEB --config " + Quote(ZQM_BINARY_DIR "/CPackConfig.cmake") +
                                    " -B " + Quote(out) + " 2>&1");
    ASSERT_EQ(cpack.status, 0) << cpack.output;

    std::string deb;
    for (const auto& entry : std::filesystem::directory_iterator(out))
        if (entry.path().extension() == ".deb")
            deb = entry.path().string();
    ASSERT_FALSE(deb.empty()) << cpack.output;
    EXPECT_EQ(std::filesystem::path(deb).filename().string().rfind("zqmviewer_1.0.0.4_", 0), 0u) << deb;

    EXPECT_EQ(RunCommand("dpkg-deb -f " + Quote(deb) + " Package").output, "zqmviewer\n");
    EXPECT_EQ(RunCommand("dpkg-deb -f " + Quote(deb) + " Version").output, "1.0.0.4\n");
    // The dependencies are worked out from the libraries the programs link.
    const std::string depends = RunCommand("dpkg-deb -f " + Quote(deb) + " Depends").output;
    for (const char* library : { "libc6", "libstdc++6", "libdevil1c2", "libegl1" })
        EXPECT_NE(depends.find(library), std::string::npos) << library << " in " << depends;
    if (ZQM_HAS_VIEWER) {
        EXPECT_NE(depends.find("libwxgtk3.2"), std::string::npos) << depends;
    }

    const std::string root = scratch.file("root");
    const CommandResult unpack = RunCommand("dpkg -x " + Quote(deb) + " " + Quote(root) + " 2>&1");
    ASSERT_EQ(unpack.status, 0) << unpack.output;
    EXPECT_TRUE(FileExists(root + "/usr/share/thumbnailers/zqmviewer.thumbnailer"));
    EXPECT_TRUE(FileExists(root + "/usr/share/mime/packages/zqmviewer.xml"));
    if (ZQM_HAS_VIEWER) {
        EXPECT_TRUE(FileExists(root + "/usr/bin/ZQMViewer"));
        EXPECT_TRUE(FileExists(root + "/usr/share/applications/org.zqmviewer.ZQMViewer.desktop"));
        EXPECT_TRUE(FileExists(root + "/usr/share/icons/hicolor/48x48/apps/zqmviewer.png"));
    }

    const CommandResult help = RunCommand(Quote(root + "/usr/bin/zqmtool") + " --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.output.rfind("Usage:", 0), 0u) << help.output;
    EXPECT_NE(help.output.find("zqmtool render MODEL OUT.png"), std::string::npos) << help.output;
}

} // namespace
