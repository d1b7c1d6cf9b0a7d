// The Windows side of the platform layer, run under Wine: the safe save,
// opening only regular files, one file under two names, file names in any
// script, and the memory available.

#include "FilePath.h"
#include "ProcessMemory.h"
#include "RegularFile.h"
#include "SafeFile.h"
#include "SameFile.h"
#include "TestSupport.h"
#include "WinText.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

using zqm::AvailableMemory;
using zqm::kAvailableMemoryMargin;
using zqm::ModelMemoryAllowance;
using zqmtest::ReadFileText;
using zqmtest::ScratchDir;
using zqmtest::WriteFileText;

// The length travels with the pointer, so the bytes saved are exactly those of the string: an
// empty text is a save of zero bytes, and no terminating zero is written.
SaveOutcome SaveText(const std::string& path, const std::string& text)
{
    return SaveFileSafely(path.c_str(), text.data(), text.size());
}

// A fill that writes some bytes and then fails, as a full disk would.
SaveOutcome SaveFailingHalfway(const std::string& path)
{
    return SaveFileSafely(path.c_str(), [](SaveStream& stream) {
        WriteBytes(stream, "partial", 7);
        // Seven bytes have already gone into the stream when the error is set, so the save has
        // partial content to get rid of, not just an early refusal.
        stream.error = ENOSPC;
    });
}

// The names in the folder, to see that no new file was left beside the target.
size_t EntriesIn(const std::string& folder)
{
    size_t count = 0;
    // The iterator passes over "." and "..", so a folder holding only the target counts 1 and a
    // forgotten temporary file would make it 2. The path is read as UTF-8, whatever the narrow
    // code page is.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::u8path(folder))) {
        (void)entry;
        ++count;
    }
    return count;
}

// The bytes of the name are joined on unchanged, so a caller must pass it in UTF-8 already.
std::string Utf8Path(const ScratchDir& dir, const std::string& name) { return dir.path() + "\\" + name; }

TEST(WindowsSafeSave, ReplacesAnExistingFileAndLeavesNothingBeside)
{
    ScratchDir dir;
    const std::string target = dir.file("model.obj");
    WriteFileText(target, "old bytes");
    ASSERT_TRUE(SaveText(target, "new bytes").saved());
    EXPECT_EQ(ReadFileText(target), "new bytes");
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

TEST(WindowsSafeSave, AFailedWriteKeepsTheOldFileAndRemovesTheNewOne)
{
    ScratchDir dir;
    const std::string target = dir.file("model.obj");
    WriteFileText(target, "old bytes");
    const SaveOutcome outcome = SaveFailingHalfway(target);
    EXPECT_EQ(outcome.failedStep, SaveStep::Write);
    EXPECT_EQ(outcome.error, ENOSPC);
    EXPECT_EQ(ReadFileText(target), "old bytes");
    EXPECT_EQ(EntriesIn(dir.path()), 1u);

    // With no earlier file to keep, a failed save must leave nothing under the target's name. The
    // count stays at 1 because model.obj from the first half is still there.
    const std::string fresh = dir.file("fresh.obj");
    EXPECT_FALSE(SaveFailingHalfway(fresh).saved());
    EXPECT_FALSE(std::filesystem::exists(fresh));
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

TEST(WindowsSafeSave, AReadOnlyFileIsRefusedAndKept)
{
    ScratchDir dir;
    const std::string target = dir.file("locked.obj");
    WriteFileText(target, "old bytes");
    std::wstring wide;
    ASSERT_TRUE(zqmwin::WideFromUtf8(target, wide));
    ASSERT_TRUE(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY));
    const SaveOutcome outcome = SaveText(target, "new bytes");
    // The attribute comes off before the checks, since Windows refuses to delete a read-only file
    // and a leftover one could get in the way of clearing the folder.
    SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
    // The refusal has to come at the Create step, before the new text is written.
    EXPECT_EQ(outcome.failedStep, SaveStep::Create);
    EXPECT_EQ(outcome.error, EACCES);
    EXPECT_EQ(ReadFileText(target), "old bytes");
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

TEST(WindowsSafeSave, AFileHeldOpenWithoutSharingIsKept)
{
    ScratchDir dir;
    const std::string target = dir.file("held.obj");
    WriteFileText(target, "old bytes");
    std::wstring wide;
    ASSERT_TRUE(zqmwin::WideFromUtf8(target, wide));
    // A share mode of 0 makes every other open for reading, writing or deleting fail while this
    // handle lives, so the target can be neither rewritten nor replaced.
    HANDLE held = CreateFileW(wide.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const SaveOutcome outcome = SaveText(target, "new bytes");
    // The handle must be closed before the old text is read back, because it would block that open
    // as well.
    CloseHandle(held);
    EXPECT_FALSE(outcome.saved());
    EXPECT_EQ(ReadFileText(target), "old bytes");
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

TEST(WindowsSafeSave, AFolderIsRefusedAndTheNullDeviceAndAnEmptyFileAreWrittenInPlace)
{
    ScratchDir dir;
    const SaveOutcome folder = SaveText(dir.path(), "bytes");
    EXPECT_EQ(folder.failedStep, SaveStep::Create);
    EXPECT_EQ(folder.error, EISDIR);

    EXPECT_TRUE(SaveText("NUL", "bytes").saved());

    const std::string empty = dir.file("empty.png");
    WriteFileText(empty, "");
    std::wstring wide;
    ASSERT_TRUE(zqmwin::WideFromUtf8(empty, wide));
    // Held open by whoever made it: the bytes must reach this very file.
    HANDLE holder = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    // The holder shares reading, writing and deleting, so it does not itself prevent a
    // replacement. If the save swapped in a new file, this handle would still refer to the old
    // empty one and the read below would get 0 bytes instead of the 7 of "picture".
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SaveText(empty, "picture").saved());
    char read[16] = {};
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(holder, read, sizeof read, &got, nullptr));
    CloseHandle(holder);
    EXPECT_EQ(std::string(read, got), "picture");
    EXPECT_EQ(EntriesIn(dir.path()), 1u);

    // Writing in place has no untouched old copy to fall back on, so after a failure the file must
    // be empty again, without the "partial" bytes.
    WriteFileText(empty, "");
    EXPECT_FALSE(SaveFailingHalfway(empty).saved());
    EXPECT_EQ(ReadFileText(empty), "");
}

TEST(WindowsSafeSave, SavesIntoAFolderWithACyrillicName)
{
    ScratchDir dir;
    const std::string folder = Utf8Path(dir, "Модели");
    ASSERT_TRUE(std::filesystem::create_directory(std::filesystem::u8path(folder)));
    const std::string target = folder + "\\домик.obj";
    ASSERT_TRUE(SaveText(target, "v 0 0 0\n").saved());
    std::FILE* file = OpenRegularFile(target.c_str());
    ASSERT_NE(file, nullptr) << target;
    char read[16] = {};
    const size_t got = std::fread(read, 1, sizeof read, file);
    std::fclose(file);
    EXPECT_EQ(std::string(read, got), "v 0 0 0\n");
    // The narrow C library sees the same name, through the manifest's code page.
    std::FILE* narrow = std::fopen(target.c_str(), "rb");
    // When the UTF-8 code page is in force, GetACP gives 65001; any other number in the message
    // explains the failed open.
    EXPECT_NE(narrow, nullptr) << "the C library does not take UTF-8 names: code page " << GetACP();
    if (narrow)
        std::fclose(narrow);
}

// One row of the refusal table: the label shown when a check fails, the path to open, and the
// errno the refusal must leave.
struct RefusedOpen {
    const char* what;
    std::string path;
    int error;
};

TEST(WindowsRegularFile, OpensFilesAndRefusesDevicesPipesAndFolders)
{
    ScratchDir dir;
    const std::string file = dir.file("model.zqm");
    WriteFileText(file, "bytes");
    std::FILE* opened = OpenRegularFile(file.c_str());
    ASSERT_NE(opened, nullptr);
    char read[8] = {};
    EXPECT_EQ(std::fread(read, 1, sizeof read, opened), 5u);
    std::fclose(opened);

    // A pipe with a server and no writer: a read would wait for ever.
    const std::string pipeName = "\\\\.\\pipe\\zqmtest-" + std::to_string(GetCurrentProcessId());
    // The process id in the name keeps two test runs at the same time from colliding. The server
    // handle stays open until the loop is over, since a pipe name disappears with its last handle
    // and the case would then meet a missing path.
    HANDLE server = CreateNamedPipeA(pipeName.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);

    const RefusedOpen cases[] = {
        { "the console", "CON", EINVAL },
        { "the null device", "NUL", EINVAL },
        { "a pipe", pipeName, EINVAL },
        { "a folder", dir.path(), EISDIR },
        { "a missing file", dir.file("missing.zqm"), ENOENT },
    };
    for (const RefusedOpen& c : cases) {
        // Several cases in a row expect EINVAL, so without the reset a value left by the case
        // before could pass for this one's.
        errno = 0;
        std::FILE* refused = OpenRegularFile(c.path.c_str());
        EXPECT_EQ(refused, nullptr) << c.what;
        if (refused)
            std::fclose(refused);
        EXPECT_EQ(errno, c.error) << c.what;
    }
    CloseHandle(server);
}

TEST(WindowsPaths, OneFileUnderTwoSpellingsAndBothSeparators)
{
    ScratchDir dir;
    const std::string file = dir.file("Model.zqm");
    WriteFileText(file, "bytes");
    // Both files hold the same bytes, so a comparison by content would wrongly call them one file.
    const std::string other = dir.file("other.zqm");
    WriteFileText(other, "bytes");
    std::string upper = dir.path() + "\\MODEL.ZQM";
    EXPECT_TRUE(IsSameFile(file.c_str(), upper.c_str()));
    EXPECT_FALSE(IsSameFile(file.c_str(), other.c_str()));
    EXPECT_FALSE(IsSameFile(file.c_str(), dir.file("missing.zqm").c_str()));
    // The key that tells files apart: one for both spellings, another for
    // another file (Windows' stat has no inode numbers), none when missing.
    EXPECT_FALSE(FileIdentityKey(file.c_str()).empty());
    EXPECT_EQ(FileIdentityKey(file.c_str()), FileIdentityKey(upper.c_str()));
    EXPECT_NE(FileIdentityKey(file.c_str()), FileIdentityKey(other.c_str()));
    EXPECT_EQ(FileIdentityKey(dir.file("missing.zqm").c_str()), "");

    // The prefix keeps its last separator, so a file name can be appended to it directly.
    EXPECT_EQ(FolderPrefix("C:\\models\\house.zqm"), "C:\\models\\");
    EXPECT_EQ(FolderPrefix("out/house.obj"), "out/");
    EXPECT_EQ(FileStem("C:\\models\\walls.zqm"), "walls");
}

TEST(WindowsMemory, AvailableMemoryIsToldAndTheAllowanceLeavesTheMargin)
{
    const uint64_t available = AvailableMemory();
    // This has to stop the test on failure: the values are unsigned, and a smaller amount could
    // make the subtraction at the end wrap round to a huge bound.
    ASSERT_GT(available, kAvailableMemoryMargin);
    // Other processes may free memory between the two calls, so the bound below allows a quarter
    // more: if 8 GiB was available at first, the allowance must stay under 10 GiB less the margin.
    const uint64_t allowance = ModelMemoryAllowance();
    EXPECT_GT(allowance, 1u);
    // Both are read from the system at their own moment; the allowance is
    // the memory available then less the margin.
    EXPECT_LT(allowance, available + (available >> 2) - kAvailableMemoryMargin);
}

} // namespace
