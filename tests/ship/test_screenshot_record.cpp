// The README's screenshot shows the toolbar as the program draws it: the
// toolbar's pictures are the ones recorded when docs/screenshot.png was last
// taken, so that changing a picture without taking the screenshot afresh
// fails here with what to run.

#include "ShipSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace zqmtest;

namespace {

TEST(ReadmeScreenshot, WasTakenWithTheToolbarsCurrentPictures)
{
    const CommandResult hash = RunCommand(Quote(ZQM_SOURCE_DIR "/scripts/toolbar-pictures-hash.sh") + " 2>&1");
    ASSERT_EQ(hash.status, 0) << hash.output;
    ASSERT_EQ(hash.output.size(), 65u) << hash.output;  // 64 hex digits and a line break
    EXPECT_EQ(hash.output, ReadFileText(ZQM_SOURCE_DIR "/docs/screenshot-toolbar.sha256"))
        << "the toolbar's pictures (app/resources/toolbar/) changed since docs/screenshot.png was taken: "
           "run scripts/update-screenshot.sh and commit docs/screenshot.png with docs/screenshot-toolbar.sha256";
    const CommandResult picture =
        RunCommand("identify -format %m " + Quote(ZQM_SOURCE_DIR "/docs/screenshot.png") + " 2>&1");
    EXPECT_EQ(picture.output, "PNG");
}

} // namespace
