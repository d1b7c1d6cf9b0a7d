// The settings file's texture prefix: its first bytes, at most 256, up to
// the first zero byte, verbatim.

#include "SettingsFile.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

namespace {

struct PrefixCase {
    const char* name;
    std::string content;
    std::string prefix;
};

std::string Repeated(size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += static_cast<char>('a' + i % 26);
    return text;
}

const PrefixCase kCases[] = {
    { "CarriageReturnAndLineFeedKept", "textures/\r\n", "textures/\r\n" },
    { "SpacesKept", "  dir with spaces/ ", "  dir with spaces/ " },
    { "ThreeHundredBytesCutTo256", Repeated(300), Repeated(256) },
    { "Exactly256Bytes", Repeated(256), Repeated(256) },
    { "ZeroAsEleventhByte", std::string("0123456789\0tail", 15), "0123456789" },
    { "ZeroFirst", std::string("\0abc", 4), "" },
    { "Empty", "", "" },
    { "OtherCodePageBytesKept", "\xD2\xE5\xEA\xF1/", "\xD2\xE5\xEA\xF1/" },
};

class SettingsFilePrefix : public testing::TestWithParam<PrefixCase> {};

TEST_P(SettingsFilePrefix, IsTheFilesLeadingBytes)
{
    zqmtest::ScratchDir dir;
    const std::string path = dir.file("ZQMViewer.cfg");
    zqmtest::WriteFileText(path, GetParam().content);
    EXPECT_EQ(ReadTexturePrefix(path.c_str()), GetParam().prefix);
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsFilePrefix, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PrefixCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(SettingsFile, MissingFileGivesAnEmptyPrefix)
{
    zqmtest::ScratchDir dir;
    EXPECT_EQ(ReadTexturePrefix(dir.file("ZQMViewer.cfg").c_str()), "");
}

TEST(SettingsFile, FolderInItsPlaceGivesAnEmptyPrefix)
{
    zqmtest::ScratchDir dir;
    EXPECT_EQ(ReadTexturePrefix(dir.path().c_str()), "");
}

// A FIFO in the settings file's place would hold the start for ever; it is
// passed over like a missing file. Read in a child process under a
// deadline, so that a wait fails the test.
TEST(SettingsFile, FifoInItsPlaceGivesAnEmptyPrefixAtOnce)
{
    zqmtest::ScratchDir dir;
    const std::string path = dir.file("ZQMViewer.cfg");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    EXPECT_EQ(zqmtest::RunInChild([&] { return ReadTexturePrefix(path.c_str()).empty() ? 0 : 1; },
                                  std::chrono::seconds(20)),
              0);
    EXPECT_EQ(zqmtest::RunInChild([] { return ReadTexturePrefix("/dev/zero").empty() ? 0 : 1; },
                                  std::chrono::seconds(20)),
              0);
}

} // namespace
