// Saves that fail part-way leave the old file as it was and no new file
// behind; saves through links, over read-only files and into folders that
// refuse new files; which targets are replaced and which are rewritten in
// place; the longest paths and names; the flush before every replacing
// rename; and the whole OBJ save under a file size limit.

#include "FilePath.h"
#include "ObjWriter.h"
#include "SafeFile.h"
#include "TestModels.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using zqmtest::AddMesh;
using zqmtest::FileExists;
using zqmtest::ReadFileText;
using zqmtest::ScratchDir;
using zqmtest::WriteFileText;

// A child that has not finished by then is killed, and the test fails.
constexpr unsigned kChildSeconds = 30;
constexpr uid_t kNobody = 65534;
// A user that owns no file, for saves of another user's file.
constexpr uid_t kOtherUser = 65533;

std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t Mode(const std::string& path)
{
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

ino_t Inode(const std::string& path)
{
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status.st_ino;
}

bool MakesUnnamedFiles()
{
    ScratchDir dir;
    const int probe = open(dir.path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (probe >= 0)
        close(probe);
    return probe >= 0;
}

// Runs work in a child process with a time limit and hands back the plain
// value it returns. The child may change what a test must not (its limits,
// its user).
template <typename Result>
Result InChild(const std::function<Result()>& work)
{
    int channel[2];
    if (pipe(channel) != 0)
        throw std::runtime_error("no pipe");
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        alarm(kChildSeconds);
        const Result result = work();
        const bool sent = write(channel[1], &result, sizeof result) == sizeof result;
        _exit(sent ? 0 : 3);
    }
    close(channel[1]);
    Result result{};
    const ssize_t got = read(channel[0], &result, sizeof result);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the child did not finish: status " << status;
    EXPECT_EQ(got, static_cast<ssize_t>(sizeof result));
    return result;
}

// As another user than root, so that permission bits count.
SaveOutcome SaveAsNobody(const std::string& path, const std::string& text)
{
    return InChild<SaveOutcome>([&] {
        if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0))
            return SaveOutcome{ SaveStep::None, -1 };
        return SaveFileSafely(path.c_str(), text.data(), text.size());
    });
}

// Whether a child of this process can take the user's identity.
bool CanBecome(uid_t user)
{
    return InChild<int>([&] { return setgid(user) == 0 && setuid(user) == 0 ? 1 : 0; }) == 1;
}

// Saves text as user (0: without changing user) in a child process; with a
// limit, the file size limit stops the writing there, as a full disk would.
SaveOutcome SaveAs(uid_t user, const std::string& path, const std::string& text, rlim_t limit = 0)
{
    return InChild<SaveOutcome>([&] {
        if (user != 0 && geteuid() != user && (setgid(user) != 0 || setuid(user) != 0))
            return SaveOutcome{ SaveStep::None, -1 };
        if (limit) {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit fileSize{ limit, limit };
            setrlimit(RLIMIT_FSIZE, &fileSize);
        }
        return SaveFileSafely(path.c_str(), text.data(), text.size());
    });
}

// Makes folders under base such that a file of nameLength bytes in the
// deepest has a path of exactly pathLength bytes; gives that folder, with
// its '/'.
std::string DeepFolder(const std::string& base, size_t pathLength, size_t nameLength)
{
    const size_t left = pathLength - base.size() - 1 - nameLength;   // in pieces of '/' and a name
    const size_t pieces = (left + 200) / 201;
    std::string folder = base;
    for (size_t k = 0; k < pieces; ++k) {
        const size_t piece = left / pieces + (k < left % pieces ? 1 : 0);
        folder += "/" + std::string(piece - 1, 'd');
        if (mkdir(folder.c_str(), 0755) != 0)
            throw std::runtime_error("cannot make a deep folder");
    }
    return folder + "/";
}

Model LargeModel()
{
    Model model;
    std::vector<RenderVertex> vertices(40000, RenderVertex{ 1.5f, 2.25f, -3, 0, 1, 0, 0.5f, 0.25f });
    std::vector<uint32_t> indices;
    for (uint32_t k = 0; k + 2 < vertices.size(); ++k)
        indices.insert(indices.end(), { k, k + 1, k + 2 });
    AddMesh(model, std::move(vertices), std::move(indices));
    return model;
}

TEST(SafeFile, SavesBytesOfAnySizeAndLeavesNothingElse)
{
    ScratchDir dir;
    std::string large(3 << 20, '\0');   // more than the stream's buffer
    for (size_t k = 0; k < large.size(); ++k)
        large[k] = static_cast<char>('a' + k % 23);
    const std::string texts[] = { "", "one line\n", large };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.size());
        const std::string path = dir.file("out.txt");
        ASSERT_TRUE(SaveFileSafely(path.c_str(), text.data(), text.size()).saved());
        EXPECT_EQ(ReadFileText(path), text);
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{ "out.txt" });
    }
    // Pieces of every size through the stream, also ones larger than its buffer.
    const SaveOutcome pieces = SaveFileSafely(dir.file("pieces.txt").c_str(), [&](SaveStream& s) {
        for (size_t at = 0, size = 1; at < large.size(); at += size, size = size * 3 + 1)
            WriteBytes(s, large.data() + at, std::min(size, large.size() - at));
    });
    ASSERT_TRUE(pieces.saved());
    EXPECT_EQ(ReadFileText(dir.file("pieces.txt")), large);
}

// The file size limit stops the writing part-way, as a full disk would.
TEST(SafeFile, FailedObjSaveKeepsTheOldFilesAndLeavesNoNewOne)
{
    ScratchDir dir;
    const std::string obj = dir.file("out.obj");
    const std::string library = dir.file("zqmmodel.mtl");
    WriteFileText(obj, "the old model\n");
    WriteFileText(library, "the old library\n");
    const Model model = LargeModel();
    const ObjSaveOutcome outcome = InChild<ObjSaveOutcome>([&] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{ 64 << 10, 64 << 10 };
        setrlimit(RLIMIT_FSIZE, &limit);
        return WriteObjFiles(obj.c_str(), library.c_str(), model);
    });
    EXPECT_EQ(outcome.failedFile, ObjFile::Obj);
    EXPECT_EQ(outcome.failedStep, SaveStep::Write);
    EXPECT_EQ(outcome.error, EFBIG);
    EXPECT_EQ(ReadFileText(obj), "the old model\n");
    EXPECT_EQ(ReadFileText(library), "the old library\n");
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{ "out.obj", "zqmmodel.mtl" }));

    // Without the limit the same save goes through and replaces both.
    ASSERT_TRUE(WriteObjFiles(obj.c_str(), library.c_str(), model).written());
    EXPECT_GT(ReadFileText(obj).size(), size_t(64 << 10));
    EXPECT_EQ(ReadFileText(library).compare(0, 17, "newmtl material0\n"), 0);
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{ "out.obj", "zqmmodel.mtl" }));
}

// A new file shows in its folder only once it is complete, and a failed one
// never does; a file of the same name made meanwhile is replaced by it.
TEST(SafeFile, NewFileAppearsOnlyWhenComplete)
{
    ScratchDir dir;
    const int probe = open(dir.path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (probe < 0)
        GTEST_SKIP() << "the file system here makes no unnamed files";
    close(probe);

    const std::string path = dir.file("new.txt");
    std::vector<std::string> seenWhileWriting = { "not looked" };
    ASSERT_TRUE(SaveFileSafely(path.c_str(), [&](SaveStream& s) {
        WriteBytes(s, "first", 5);
        WriteThrough(s, nullptr, 0);
        seenWhileWriting = Names(dir.path());
    }).saved());
    EXPECT_EQ(seenWhileWriting, std::vector<std::string>{});
    EXPECT_EQ(ReadFileText(path), "first");

    const std::string raced = dir.file("raced.txt");
    ASSERT_TRUE(SaveFileSafely(raced.c_str(), [&](SaveStream& s) {
        WriteFileText(raced, "made meanwhile");
        WriteBytes(s, "second", 6);
    }).saved());
    EXPECT_EQ(ReadFileText(raced), "second");

    const Model model = LargeModel();
    const std::string failed = dir.file("failed.obj");
    const int error = InChild<int>([&] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{ 64 << 10, 64 << 10 };
        setrlimit(RLIMIT_FSIZE, &limit);
        return WriteObjFile(failed.c_str(), model).error;
    });
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{ "new.txt", "raced.txt" }));

    // Where the system refuses to link the file through /proc (here /proc
    // is hidden in a mount namespace of the child's own), its bytes are
    // copied into a named file instead.
    const std::string copied = dir.file("copied.txt");
    const std::string appeared = dir.file("appeared.txt");
    const int refused = InChild<int>([&] {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("none", "/proc", "tmpfs", 0, nullptr) != 0)
            return -1;
        const SaveOutcome first = SaveFileSafely(copied.c_str(), "copied", 6);
        const SaveOutcome second = SaveFileSafely(appeared.c_str(), [&](SaveStream& s) {
            WriteFileText(appeared, "made meanwhile");
            WriteBytes(s, "replaced", 8);
        });
        return first.saved() && second.saved() ? 0 : 1;
    });
    if (refused < 0)
        GTEST_SKIP() << "no mount namespace here to hide /proc in";
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(ReadFileText(copied), "copied");
    EXPECT_EQ(ReadFileText(appeared), "replaced");
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{ "appeared.txt", "copied.txt", "new.txt", "raced.txt" }));
}

// A link is kept and the file it names gets the new bytes; the new file is
// made beside that file, not beside the link.
TEST(SafeFile, SavesThroughLinksToTheFileTheyName)
{
    ScratchDir dir;
    std::filesystem::create_directory(dir.file("real"));
    std::filesystem::create_directory(dir.file("links"));
    WriteFileText(dir.file("real/target.txt"), "old");
    std::filesystem::create_symlink("../real/target.txt", dir.file("links/relative"));
    std::filesystem::create_symlink(dir.file("links/relative"), dir.file("links/chain"));
    std::filesystem::create_symlink("../real/new.txt", dir.file("links/dangling"));
    std::filesystem::create_symlink("loop", dir.file("links/loop"));

    struct Case {
        const char* link;
        const char* named;
        const char* text;
    };
    const Case cases[] = {
        { "links/relative", "real/target.txt", "through a relative link" },
        { "links/chain", "real/target.txt", "through a link to a link" },
        { "links/dangling", "real/new.txt", "a link to a missing file makes that file" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        const std::string text = c.text;
        ASSERT_TRUE(SaveFileSafely(dir.file(c.link).c_str(), text.data(), text.size()).saved());
        EXPECT_TRUE(std::filesystem::is_symlink(dir.file(c.link)));
        EXPECT_EQ(ReadFileText(dir.file(c.named)), text);
        EXPECT_EQ(ReadFileText(dir.file(c.link)), text);
    }
    EXPECT_EQ(Names(dir.file("real")), (std::vector<std::string>{ "new.txt", "target.txt" }));
    EXPECT_EQ(Names(dir.file("links")),
              (std::vector<std::string>{ "chain", "dangling", "loop", "relative" }));

    const SaveOutcome loop = SaveFileSafely(dir.file("links/loop").c_str(), "x", 1);
    EXPECT_EQ(loop.failedStep, SaveStep::Create);
    EXPECT_EQ(loop.error, ELOOP);
}

// What cannot be written or replaced is refused before anything is made,
// and the old file stays as it was.
TEST(SafeFile, RefusedTargetsAreLeftAlone)
{
    ScratchDir dir;
    chmod(dir.path().c_str(), 0755);
    std::filesystem::create_directory(dir.file("folder"));
    std::filesystem::create_symlink("folder", dir.file("link to folder"));
    std::filesystem::create_directory(dir.file("shut"));
    WriteFileText(dir.file("shut/kept.txt"), "kept");
    chmod(dir.file("shut/kept.txt").c_str(), 0666);
    chmod(dir.file("shut").c_str(), 0555);   // no new file in the folder
    std::filesystem::create_directory(dir.file("open"));
    chmod(dir.file("open").c_str(), 0777);
    WriteFileText(dir.file("open/locked.txt"), "locked");
    chmod(dir.file("open/locked.txt").c_str(), 0444);
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0666), 0);

    struct Case {
        const char* what;
        std::string path;
        bool asNobody;
        int error;
    };
    const Case cases[] = {
        { "a folder", dir.file("folder"), false, EISDIR },
        { "a link to a folder", dir.file("link to folder"), false, EISDIR },
        { "a missing folder", dir.file("missing/out.txt"), false, ENOENT },
        { "no name at all", "", false, ENOENT },
        { "a file taken for a folder", dir.file("open/locked.txt/out.txt"), false, ENOTDIR },
        { "a FIFO without a reader, without waiting", dir.file("fifo"), false, ENXIO },
        { "a new file in a folder without write permission", dir.file("shut/new.txt"), true, EACCES },
        { "a read-only file in a writable folder", dir.file("open/locked.txt"), true, EACCES },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SaveOutcome outcome = c.asNobody
            ? SaveAsNobody(c.path, "new")
            : InChild<SaveOutcome>([&] { return SaveFileSafely(c.path.c_str(), "new", 3); });
        EXPECT_EQ(outcome.failedStep, SaveStep::Create);
        EXPECT_EQ(outcome.error, c.error) << std::strerror(outcome.error);
    }
    EXPECT_EQ(ReadFileText(dir.file("shut/kept.txt")), "kept");
    EXPECT_EQ(ReadFileText(dir.file("open/locked.txt")), "locked");
    EXPECT_EQ(Names(dir.file("shut")), std::vector<std::string>{ "kept.txt" });
    EXPECT_EQ(Names(dir.file("open")), std::vector<std::string>{ "locked.txt" });
    EXPECT_TRUE(Names(dir.file("folder")).empty());
    chmod(dir.file("shut").c_str(), 0755);
}

// A device is written in place (it cannot be replaced), and its failure is
// the write's.
TEST(SafeFile, DeviceIsWrittenInPlace)
{
    ScratchDir dir;
    std::filesystem::create_symlink("/dev/full", dir.file("full"));
    const std::string text(3 << 20, 'x');
    EXPECT_TRUE(SaveFileSafely("/dev/null", text.data(), text.size()).saved());
    const SaveOutcome full = SaveFileSafely(dir.file("full").c_str(), "x", 1);
    EXPECT_EQ(full.failedStep, SaveStep::Write);
    EXPECT_EQ(full.error, ENOSPC);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("full")));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

// A path that names one of the process's own descriptors is that stream:
// a pipe gets the bytes (its /proc entry is no path to follow), and a file
// opened for appending keeps what it had, with the bytes after it.
TEST(SafeFile, OwnDescriptorIsWrittenAsAStream)
{
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const std::string text = "through the pipe";
    for (const std::string prefix : { "/dev/fd/", "/proc/self/fd/" }) {
        const std::string path = prefix + std::to_string(pipeEnds[1]);
        ASSERT_TRUE(SaveFileSafely(path.c_str(), text.data(), text.size()).saved()) << path;
        char got[64] = {};
        EXPECT_EQ(read(pipeEnds[0], got, sizeof got), static_cast<ssize_t>(text.size()));
        EXPECT_EQ(std::string(got), text);
    }
    close(pipeEnds[0]);
    close(pipeEnds[1]);

    ScratchDir dir;
    const std::string log = dir.file("log.txt");
    WriteFileText(log, "kept\n");
    const int appending = open(log.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(appending, 0);
    const std::string path = "/dev/fd/" + std::to_string(appending);
    EXPECT_TRUE(SaveFileSafely(path.c_str(), "added\n", 6).saved());
    EXPECT_TRUE(SaveFileSafely(path.c_str(), "again\n", 6).saved());
    close(appending);
    EXPECT_EQ(ReadFileText(log), "kept\nadded\nagain\n");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{ "log.txt" });

    // A descriptor that is not open is a failure, not a file to make.
    const SaveOutcome closed = SaveFileSafely("/dev/fd/999999", "x", 1);
    EXPECT_EQ(closed.failedStep, SaveStep::Create);
    EXPECT_EQ(closed.error, EBADF);
}

// An empty file that another program made and holds open, as a thumbnail
// service does with the file it asks a thumbnailer to fill, gets the bytes
// in place, where that program reads them; a failed save leaves it empty.
TEST(SafeFile, EmptyFileIsFilledInPlaceForWhoeverHoldsItOpen)
{
    ScratchDir dir;
    const std::string path = dir.file("thumbnail.png");
    const int held = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(held, 0);
    ASSERT_TRUE(SaveFileSafely(path.c_str(), "picture", 7).saved());
    char got[16] = {};
    EXPECT_EQ(pread(held, got, sizeof got, 0), 7);
    EXPECT_STREQ(got, "picture");
    EXPECT_EQ(Mode(path), 0600u);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{ "thumbnail.png" });
    close(held);

    ASSERT_EQ(truncate(path.c_str(), 0), 0);
    const std::string large(256 << 10, 'x');
    const SaveOutcome cut = InChild<SaveOutcome>([&] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{ 64 << 10, 64 << 10 };
        setrlimit(RLIMIT_FSIZE, &limit);
        return SaveFileSafely(path.c_str(), large.data(), large.size());
    });
    EXPECT_EQ(cut.failedStep, SaveStep::Write);
    EXPECT_EQ(cut.error, EFBIG);
    EXPECT_EQ(ReadFileText(path), "");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{ "thumbnail.png" });
}

// A file that is replaced, an empty one that nothing holds open too, keeps
// its old bytes and is the folder's only name while the new bytes are
// written and flushed; they come as a new file, whole. A failed save leaves
// the old file and nothing else.
TEST(SafeFile, ReplacementShowsNoNameUntilItIsComplete)
{
    if (!MakesUnnamedFiles())
        GTEST_SKIP() << "the file system here makes no unnamed files";
    struct Case {
        const char* what;
        std::string old;
    };
    const Case cases[] = {
        { "a file with bytes", "the old bytes\n" },
        { "an empty file that nothing holds open", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const std::string path = dir.file("out.obj");
        WriteFileText(path, c.old);
        const ino_t before = Inode(path);
        std::vector<std::string> namesWhileWriting = { "not looked" };
        std::string bytesWhileWriting = "not looked";
        ASSERT_TRUE(SaveFileSafely(path.c_str(), [&](SaveStream& s) {
            WriteBytes(s, "new", 3);
            WriteThrough(s, nullptr, 0);
            namesWhileWriting = Names(dir.path());
            bytesWhileWriting = ReadFileText(path);
        }).saved());
        EXPECT_EQ(namesWhileWriting, std::vector<std::string>{ "out.obj" });
        EXPECT_EQ(bytesWhileWriting, c.old);
        EXPECT_EQ(ReadFileText(path), "new");
        EXPECT_NE(Inode(path), before);

        WriteFileText(path, c.old);
        const ino_t kept = Inode(path);
        const SaveOutcome cut = SaveAs(0, path, std::string(256 << 10, 'x'), 64 << 10);
        EXPECT_EQ(cut.failedStep, SaveStep::Write);
        EXPECT_EQ(cut.error, EFBIG);
        EXPECT_EQ(ReadFileText(path), c.old);
        EXPECT_EQ(Inode(path), kept);
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{ "out.obj" });
    }
}

// Two saves of one empty file at the same time give the whole of one of
// them, never one's head and the other's tail.
TEST(SafeFile, TwoSavesAtOnceGiveOneWholeFile)
{
    ScratchDir dir;
    const std::string path = dir.file("t.obj");
    const size_t size = 1 << 20;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        WriteFileText(path, "");
        int start[2];
        ASSERT_EQ(pipe(start), 0);
        pid_t writers[2];
        for (int k = 0; k < 2; ++k) {
            writers[k] = fork();
            if (writers[k] == 0) {
                alarm(kChildSeconds);
                close(start[1]);
                char go;
                (void)!read(start[0], &go, 1);   // both start when the pipe closes
                const std::string piece(4096, k == 0 ? 'a' : 'b');
                const SaveOutcome outcome = SaveFileSafely(path.c_str(), [&](SaveStream& s) {
                    for (size_t at = 0; at < size; at += piece.size()) {
                        WriteBytes(s, piece.data(), piece.size());
                        WriteThrough(s, nullptr, 0);
                        sched_yield();
                    }
                });
                _exit(outcome.saved() ? 0 : 1);
            }
        }
        close(start[0]);
        close(start[1]);
        for (pid_t writer : writers) {
            int status = 0;
            waitpid(writer, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        }
        const std::string text = ReadFileText(path);
        ASSERT_EQ(text.size(), size);
        EXPECT_TRUE(text == std::string(size, 'a') || text == std::string(size, 'b'))
            << "a's: " << std::count(text.begin(), text.end(), 'a');
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{ "t.obj" });
    }
}

// Where a new file cannot take the target's place, or taking it would break
// something, the target is rewritten in place: it keeps its identity, its
// other names see the new bytes, and a failed save puts the old bytes back.
// Everywhere else the target is replaced by a new file. Users other than
// root are played by root's children; without root, only the cases that
// need no other user's file run, as the user running the tests.
TEST(SafeFile, WhereEachTargetIsWritten)
{
    const bool root = geteuid() == 0;
    int held = -1;   // the file another program holds open, in its case
    struct Case {
        const char* what;
        std::function<std::string(const ScratchDir&)> make;   // makes the target, gives its path
        uid_t saverAsRoot;   // who saves when the tests run as root; 0 for root
        bool needsRoot;      // the case needs another user's file
        bool inPlace;
    };
    const auto file = [](const std::string& path, uid_t owner, mode_t mode) {
        WriteFileText(path, "old bytes");
        if (geteuid() == 0) {
            EXPECT_EQ(chown(path.c_str(), owner, owner), 0);
        }
        EXPECT_EQ(chmod(path.c_str(), mode), 0);
        return path;
    };
    const auto folder = [](const ScratchDir& dir, const char* name, mode_t mode) {
        EXPECT_EQ(mkdir(dir.file(name).c_str(), 0700), 0);
        EXPECT_EQ(chmod(dir.file(name).c_str(), mode), 0);
        return dir.file(name) + "/";
    };
    const Case cases[] = {
        { "a file in a folder the user may write: replaced",
          [&](const ScratchDir& dir) { return file(folder(dir, "f", 0755) + "m.obj", 0, 0644); }, 0, false, false },
        { "a writable file in a folder the user may not write",
          [&](const ScratchDir& dir) {
              const std::string path = file(folder(dir, "shut", 0755) + "m.obj", kNobody, 0666);
              EXPECT_EQ(chmod(dir.file("shut").c_str(), 0555), 0);
              return path;
          },
          kNobody, false, true },
        { "a file that has another name (a hard link)",
          [&](const ScratchDir& dir) {
              const std::string path = file(folder(dir, "f", 0755) + "m.obj", 0, 0644);
              EXPECT_EQ(link(path.c_str(), dir.file("f/other.obj").c_str()), 0);
              return path;
          },
          0, false, true },
        { "an empty file that another program holds open",
          [&](const ScratchDir& dir) {
              const std::string path = folder(dir, "f", 0755) + "m.png";
              held = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
              EXPECT_GE(held, 0);
              return path;
          },
          0, false, true },
        { "another user's writable file in a sticky folder",
          [&](const ScratchDir& dir) { return file(folder(dir, "sticky", 01777) + "m.obj", kNobody, 0666); },
          kOtherUser, true, true },
        { "another user's writable file in a folder anyone may write",
          [&](const ScratchDir& dir) { return file(folder(dir, "open", 0777) + "m.obj", kNobody, 0666); },
          kOtherUser, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !root)
            continue;
        if (root && c.saverAsRoot != 0 && !CanBecome(c.saverAsRoot)) {
            ADD_FAILURE() << "root cannot become user " << c.saverAsRoot << " here";
            continue;
        }
        ScratchDir dir;
        chmod(dir.path().c_str(), 0755);
        const std::string path = c.make(dir);
        const std::string where = FolderPrefix(path);
        const std::vector<std::string> names = Names(where);
        struct stat before {};
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        const uid_t saver = root ? c.saverAsRoot : geteuid();

        const SaveOutcome outcome = SaveAs(saver, path, "new bytes");
        ASSERT_TRUE(outcome.saved()) << std::strerror(outcome.error);
        struct stat after {};
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        EXPECT_EQ(ReadFileText(path), "new bytes");
        EXPECT_EQ(after.st_ino == before.st_ino, c.inPlace);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(Names(where), names);
        if (FileExists(where + "other.obj")) {
            EXPECT_EQ(ReadFileText(where + "other.obj"), "new bytes");
        }
        if (held >= 0) {
            char got[16] = {};
            EXPECT_EQ(pread(held, got, sizeof got, 0), 9);
            EXPECT_STREQ(got, "new bytes");
        }

        // A save that fails part-way leaves the bytes of the last one.
        const SaveOutcome cut = SaveAs(saver, path, std::string(256 << 10, 'x'), 64 << 10);
        EXPECT_EQ(cut.failedStep, SaveStep::Write);
        EXPECT_EQ(cut.error, EFBIG);
        EXPECT_EQ(ReadFileText(path), "new bytes");
        EXPECT_EQ(Inode(path), after.st_ino);
        EXPECT_EQ(Names(where), names);
        if (held >= 0)
            close(held);
        held = -1;
        chmod(where.c_str(), 0755);   // so that the folder can be removed
    }
}

// Old bytes larger than are kept in memory wait in the temporary folder,
// without a name, and come back whole when the rewriting fails.
TEST(SafeFile, LargeOldBytesComeBackWhenRewritingInPlaceFails)
{
    ScratchDir dir;
    std::string old(5 << 20, '\0');
    for (size_t k = 0; k < old.size(); ++k)
        old[k] = static_cast<char>('a' + k % 19);
    const std::string path = dir.file("m.obj");
    WriteFileText(path, old);
    ASSERT_EQ(link(path.c_str(), dir.file("other.obj").c_str()), 0);
    std::filesystem::create_directory(dir.file("tmp"));
    const ino_t before = Inode(path);
    const SaveOutcome cut = InChild<SaveOutcome>([&] {
        setenv("TMPDIR", dir.file("tmp").c_str(), 1);
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{ 6 << 20, 6 << 20 };
        setrlimit(RLIMIT_FSIZE, &limit);
        const std::string large(8 << 20, 'x');
        return SaveFileSafely(path.c_str(), large.data(), large.size());
    });
    EXPECT_EQ(cut.failedStep, SaveStep::Write);
    EXPECT_EQ(cut.error, EFBIG);
    EXPECT_TRUE(ReadFileText(path) == old) << "the old bytes were not put back";
    EXPECT_TRUE(ReadFileText(dir.file("other.obj")) == old);
    EXPECT_EQ(Inode(path), before);
    EXPECT_TRUE(Names(dir.file("tmp")).empty());
}

// A path as long as the system takes (4,095 bytes), a name as long as a
// folder takes (255 bytes), and both: such a file is made and replaced, and
// the replacement's temporary name never stands in the way; also where the
// bytes go through a named file because /proc cannot be used.
TEST(SafeFile, LongestPathsAndNamesAreMadeAndReplaced)
{
    ScratchDir dir;
    struct Case {
        const char* what;
        size_t pathLength;   // 0: as short as the folder gives
        size_t nameLength;
    };
    const Case cases[] = {
        { "a path of 4,095 bytes ending in a short name", 4095, 5 },
        { "a name of 255 bytes", 0, 255 },
        { "a path of 4,095 bytes ending in a name of 255 bytes", 4095, 255 },
    };
    std::vector<std::string> paths;
    for (const Case& c : cases) {
        const std::string base = dir.file(std::to_string(paths.size()));
        std::filesystem::create_directory(base);
        const std::string folder = c.pathLength ? DeepFolder(base, c.pathLength, c.nameLength) : base + "/";
        paths.push_back(folder + std::string(c.nameLength, 'n'));
        if (c.pathLength) {
            ASSERT_EQ(paths.back().size(), c.pathLength);
        }
    }
    const auto saveEach = [&](const std::string& text) {
        int failures = 0;
        for (const std::string& path : paths)
            failures += SaveFileSafely(path.c_str(), text.data(), text.size()).saved() ? 0 : 1;
        return failures;
    };
    const auto check = [&](const std::string& text) {
        for (size_t k = 0; k < paths.size(); ++k) {
            SCOPED_TRACE(cases[k].what);
            EXPECT_EQ(ReadFileText(paths[k]), text);
            EXPECT_EQ(Names(FolderPrefix(paths[k])), std::vector<std::string>{ paths[k].substr(FolderPrefix(paths[k]).size()) });
        }
    };
    EXPECT_EQ(saveEach("made"), 0);
    check("made");
    EXPECT_EQ(saveEach("replaced"), 0);
    check("replaced");

    const int hidden = InChild<int>([&] {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("none", "/proc", "tmpfs", 0, nullptr) != 0)
            return -1;
        return saveEach("replaced without /proc");
    });
    if (hidden < 0)
        GTEST_SKIP() << "no mount namespace here to hide /proc in";
    EXPECT_EQ(hidden, 0);
    check("replaced without /proc");
}

// The calls that flush and name files, in the order one save in a process
// of its own makes them, as the benches' preloaded library logs them; the
// process is killed in the flush where asked.
struct LoggedSave {
    int status = 0;
    std::vector<std::string> calls;
};

LoggedSave SaveLogged(const ScratchDir& dir, const std::string& path, const char* flush, bool killInFlush)
{
    LoggedSave save;
#ifdef ZQM_CALL_LOG_PRELOAD
    const std::string log = dir.file("calls.log");
    save.status = zqmtest::RunInChild([&] {
        setenv("LD_PRELOAD", ZQM_CALL_LOG_PRELOAD, 1);
        setenv("ZQM_BENCH_FILE_CALL_LOG", log.c_str(), 1);
        if (killInFlush)
            setenv("ZQM_BENCH_KILL_IN_FSYNC", "1", 1);
        execl(ZQM_SAFE_SAVE, ZQM_SAFE_SAVE, path.c_str(), "new", flush, static_cast<char*>(nullptr));
        return 127;
    });
    std::istringstream lines(ReadFileText(log));
    for (std::string line; std::getline(lines, line);)
        save.calls.push_back(line);
    unlink(log.c_str());
#else
    (void)dir, (void)path, (void)flush, (void)killInFlush;
#endif
    return save;
}

// A replaced file is flushed to the disk before it is renamed over the old
// one, whatever the caller asked, so that a crash keeps the old bytes or
// the new; a new file is flushed only when asked; and a process killed
// during the flush leaves nothing behind.
TEST(SafeFile, FlushComesBeforeEveryReplacingRename)
{
#ifndef ZQM_CALL_LOG_PRELOAD
    GTEST_SKIP() << "the benches' call-logging library is not built here";
#endif
    if (!MakesUnnamedFiles())
        GTEST_SKIP() << "the file system here makes no unnamed files";
    using Calls = std::vector<std::string>;
    struct Case {
        const char* what;
        const char* old;   // null: no file there
        const char* flush;
        Calls calls;
    };
    const Case cases[] = {
        { "a new file in a batch", nullptr, "replacing", Calls{ "linkat" } },
        { "a new file from the viewer", nullptr, "each", Calls{ "fsync", "linkat" } },
        { "a replaced file in a batch", "old", "replacing", Calls{ "fsync", "linkat", "renameat" } },
        { "a replaced file from the viewer", "old", "each", Calls{ "fsync", "linkat", "renameat" } },
        { "an empty file replaced in a batch", "", "replacing", Calls{ "fsync", "linkat", "renameat" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        std::filesystem::create_directory(dir.file("out"));
        const std::string path = dir.file("out/c.obj");
        if (c.old)
            WriteFileText(path, c.old);
        const LoggedSave save = SaveLogged(dir, path, c.flush, false);
        EXPECT_EQ(save.status, 0);
        EXPECT_EQ(save.calls, c.calls);
        EXPECT_EQ(ReadFileText(path), "new");

        if (c.calls.front() != "fsync")
            continue;
        if (c.old)
            WriteFileText(path, c.old);
        else
            unlink(path.c_str());
        const LoggedSave killed = SaveLogged(dir, path, c.flush, true);
        EXPECT_EQ(killed.status, zqmtest::kChildDied);
        EXPECT_EQ(killed.calls, Calls{ "fsync" });
        EXPECT_EQ(Names(dir.file("out")), c.old ? Calls{ "c.obj" } : Calls{});
        if (c.old) {
            EXPECT_EQ(ReadFileText(path), c.old);
        }
    }

    // Rewritten in place, the file is flushed and given no name.
    ScratchDir dir;
    const std::string path = dir.file("c.obj");
    WriteFileText(path, "old");
    ASSERT_EQ(link(path.c_str(), dir.file("other.obj").c_str()), 0);
    const LoggedSave save = SaveLogged(dir, path, "replacing", false);
    EXPECT_EQ(save.status, 0);
    EXPECT_EQ(save.calls, Calls{ "fsync" });
    EXPECT_EQ(ReadFileText(dir.file("other.obj")), "new");
}

// A replaced file keeps its permission bits; a new one gets 0666 less the
// umask.
TEST(SafeFile, PermissionBitsAreKeptOrFollowTheUmask)
{
    ScratchDir dir;
    WriteFileText(dir.file("kept.txt"), "old");
    chmod(dir.file("kept.txt").c_str(), 0640);
    const mode_t previous = umask(027);
    const bool replaced = SaveFileSafely(dir.file("kept.txt").c_str(), "new", 3).saved();
    const bool created = SaveFileSafely(dir.file("made.txt").c_str(), "new", 3).saved();
    umask(previous);
    ASSERT_TRUE(replaced && created);
    EXPECT_EQ(Mode(dir.file("kept.txt")), 0640u);
    EXPECT_EQ(Mode(dir.file("made.txt")), 0640u);
    chmod(dir.file("kept.txt").c_str(), 0604);
    ASSERT_TRUE(SaveFileSafely(dir.file("kept.txt").c_str(), "again", 5).saved());
    EXPECT_EQ(Mode(dir.file("kept.txt")), 0604u);
    EXPECT_EQ(ReadFileText(dir.file("kept.txt")), "again");
}

// Root replacing another user's file gives the new file back to that user.
TEST(SafeFile, ReplacedFileKeepsItsOwnerWhenRootSaves)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    ScratchDir dir;
    WriteFileText(dir.file("theirs.txt"), "old");
    ASSERT_EQ(chown(dir.file("theirs.txt").c_str(), kNobody, kNobody), 0);
    ASSERT_TRUE(SaveFileSafely(dir.file("theirs.txt").c_str(), "new", 3).saved());
    struct stat status {};
    ASSERT_EQ(stat(dir.file("theirs.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, kNobody);
    EXPECT_EQ(status.st_gid, kNobody);
}

// The viewer's texts for the same failures stay as they were; files that
// are written in place in a folder the user may not write give its
// confirmation, and a library that cannot be made there its own text.
TEST(SafeFile, ViewerShowsItsTextsForRefusedSaves)
{
    ScratchDir dir;
    chmod(dir.path().c_str(), 0755);
    WriteFileText(dir.file("locked.obj"), "locked");
    chmod(dir.file("locked.obj").c_str(), 0444);
    std::filesystem::create_directory(dir.file("shut"));
    for (const char* name : { "shut/m.obj", "shut/zqmmodel.mtl" }) {
        WriteFileText(dir.file(name), "old");
        chmod(dir.file(name).c_str(), 0666);
    }
    chmod(dir.file("shut").c_str(), 0555);
    Model model;
    AddMesh(model, { zqmtest::Vertex(0, 0, 0) });
    struct Case {
        std::string obj;
        std::string library;
        std::string text;
        std::string caption;
    };
    const Case cases[] = {
        { dir.file("locked.obj"), kMaterialLibraryName, "Невозможно создать файл.", "Ошибка" },
        { "/dev/full", kMaterialLibraryName, "Невозможно записать файл: /dev/full", "Ошибка" },
        { dir.file("shut/m.obj"), dir.file("shut/zqmmodel.mtl"), "Файл сохранен", "Сообщение" },
        { dir.file("shut/m.obj"), dir.file("shut/new.mtl"),
          "Невозможно создать файл: " + dir.file("shut/new.mtl"), "Ошибка" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.obj + " " + c.library);
        const ObjSaveOutcome outcome = InChild<ObjSaveOutcome>([&] {
            if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0))
                return ObjSaveOutcome{ ObjFile::None, SaveStep::None, -1 };
            return WriteObjFiles(c.obj.c_str(), c.library.c_str(), model);
        });
        zqmtest::MessageRecorder messages;
        ShowObjSaveOutcome(outcome, c.obj.c_str(), c.library.c_str());
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, c.text);
        EXPECT_EQ(messages.shown[0].caption, c.caption);
    }
    EXPECT_EQ(ReadFileText(dir.file("locked.obj")), "locked");
    EXPECT_EQ(ReadFileText(dir.file("shut/zqmmodel.mtl")).compare(0, 17, "newmtl material0\n"), 0);
    EXPECT_EQ(Names(dir.file("shut")), (std::vector<std::string>{ "m.obj", "zqmmodel.mtl" }));
    chmod(dir.file("shut").c_str(), 0755);
}

} // namespace
