#include "SafeFile.h"

#include "FilePath.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

namespace {

constexpr size_t kStreamBufferSize = size_t(256) << 10;   // fits a core's second-level cache
// As many links as the system itself follows in one path.
constexpr int kMaxLinks = 40;
constexpr int kTemporaryNameTries = 100;
// A temporary name keeps at most this much of the target's name: enough to
// tell whose it is, short enough to fit wherever the target's name fits.
constexpr size_t kTemporaryNameKept = 32;
// The old bytes of a file rewritten in place are kept in memory up to this
// size, and in an unnamed file in the temporary folder beyond it.
constexpr off_t kOldBytesInMemory = off_t(4) << 20;

// The file that path names once links in its last part are followed; the
// folders on the way are left to the system. A link to a missing file gives
// the missing file's path, which a save then creates, as opening would.
// status is the file's, found on the way; lookupError is the errno of
// looking it up, 0 when it exists.
bool FollowLinks(const std::string& path, std::string& target, struct stat& status, int& lookupError, int& error)
{
    target = path;
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        if (lstat(target.c_str(), &status) != 0) {
            lookupError = errno;
            return true;
        }
        lookupError = 0;
        if (!S_ISLNK(status.st_mode))
            return true;
        std::string link(static_cast<size_t>(status.st_size > 0 ? status.st_size : 0) + 256, '\0');
        const ssize_t length = readlink(target.c_str(), link.data(), link.size());
        if (length < 0) {
            error = errno;
            return false;
        }
        if (static_cast<size_t>(length) == link.size()) {
            error = ENAMETOOLONG;   // the link grew while it was read
            return false;
        }
        link.resize(static_cast<size_t>(length));
        target = link.empty() || link[0] == '/' ? link : FolderPrefix(target) + link;
    }
    error = ELOOP;
    return false;
}

bool WriteAll(int fd, const char* data, size_t size, int& error)
{
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        if (written == 0) {
            error = EIO;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Closes the descriptor it holds, if any, when it goes out of scope.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            close(fd);
    }
};

// The target's folder, opened when a name in it is needed beside the
// target's, and the target's name in it. Names beside the target are given
// relative to the folder, so that they never need a longer path than the
// target's own.
struct Folder {
    std::string path;   // up to and including the last '/'; "" for the working folder
    std::string name;
    int fd = -1;

    explicit Folder(const std::string& target) : path(FolderPrefix(target)), name(target.substr(path.size())) {}
    ~Folder()
    {
        if (fd >= 0)
            close(fd);
    }
    const char* where() const { return path.empty() ? "." : path.c_str(); }
    // Returns 0 or errno.
    int open()
    {
        if (fd < 0)
            fd = ::open(where(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        return fd >= 0 ? 0 : errno;
    }
};

// A name for a new file beside the target: hidden, short, and unlikely to
// be taken.
std::string TemporaryName(const std::string& name)
{
    static std::atomic<uint64_t> counter{ 0 };
    const uint64_t stir = static_cast<uint64_t>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    const uint64_t number = (stir ^ (static_cast<uint64_t>(getpid()) << 40)) + 0x9E3779B97F4A7C15u * ++counter;
    // Cut where a UTF-8 character starts, so that the name stays readable.
    size_t kept = std::min(name.size(), kTemporaryNameKept);
    while (kept > 0 && kept < name.size() && (static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80)
        --kept;
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix;
    for (uint64_t rest = number; suffix.size() < 8; rest /= 36)
        suffix += kDigits[rest % 36];
    return "." + name.substr(0, kept) + "." + suffix + ".tmp";
}

// A named new file beside the target. Removed when it goes out of scope
// unless it has been renamed over the target.
struct TemporaryFile {
    Folder& folder;
    std::string name;
    int fd = -1;
    ~TemporaryFile()
    {
        if (fd >= 0)
            close(fd);
        if (!name.empty())
            unlinkat(folder.fd, name.c_str(), 0);
    }
};

// Makes the named new file with the usual permissions of a new file (0666
// less the umask, or what the folder's default access list says). Returns 0
// or errno.
int CreateTemporary(TemporaryFile& file)
{
    if (const int error = file.folder.open())
        return error;
    for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
        const std::string name = TemporaryName(file.folder.name);
        const int fd = openat(file.folder.fd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd >= 0) {
            file.name = name;
            file.fd = fd;
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

// A new file without a name in the target's folder: nothing of it shows in
// the folder until it is linked under a name, so readers never see it
// half-written and a crash leaves nothing behind, and the folder is locked
// once, for the link, where a named file needs it for the creation and
// again for the rename. -1 where the file system or the system cannot make
// one (the named file is used then).
int CreateUnnamed(const Folder& folder)
{
    // The link is made through the descriptor's entry under /proc.
    static const bool canLink = access("/proc/self/fd", X_OK) == 0;
    if (!canLink)
        return -1;
    return open(folder.where(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
}

SaveOutcome Failed(SaveStep step, int error) { return { step, error }; }

// Writes size bytes at data to offset in fd. Returns 0 or errno.
int WriteAt(int fd, const char* data, size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t wrote = pwrite(fd, data, size, offset);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return wrote < 0 ? errno : EIO;
        data += wrote;
        size -= static_cast<size_t>(wrote);
        offset += wrote;
    }
    return 0;
}

// Copies size bytes at fromOffset in from to toOffset in to. Returns 0 or
// errno.
int CopyBytes(int from, off_t fromOffset, int to, off_t toOffset, off_t size)
{
    while (size > 0) {
        const ssize_t copied =
            copy_file_range(from, &fromOffset, to, &toOffset, static_cast<size_t>(std::min<off_t>(size, 1 << 30)), 0);
        if (copied > 0) {
            size -= copied;
            continue;
        }
        if (copied == 0)
            return EIO;   // the file ended early
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != EINVAL && errno != EOPNOTSUPP && errno != ENOSYS)
            return errno;
        // Between file systems that cannot copy to each other: through memory.
        std::unique_ptr<char[]> buffer(new (std::nothrow) char[kStreamBufferSize]);
        if (!buffer)
            return ENOMEM;
        while (size > 0) {
            const ssize_t got = pread(from, buffer.get(), static_cast<size_t>(std::min<off_t>(size, kStreamBufferSize)),
                                      fromOffset);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return got < 0 ? errno : EIO;
            if (const int error = WriteAt(to, buffer.get(), static_cast<size_t>(got), toOffset))
                return error;
            fromOffset += got;
            toOffset += got;
            size -= got;
        }
    }
    return 0;
}

// The bytes a file held before it is rewritten in place, kept to put back
// if the rewriting fails.
struct OldBytes {
    off_t size = 0;
    std::string memory;
    int file = -1;   // an unnamed file in the temporary folder, for large ones
    ~OldBytes()
    {
        if (file >= 0)
            close(file);
    }
};

// A file without a name in the temporary folder, which goes when it is
// closed. -1 with errno on failure.
int CreateScratch()
{
    const char* folder = std::getenv("TMPDIR");
    if (!folder || !*folder)
        folder = "/tmp";
    const int fd = open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    std::string name = std::string(folder) + "/.zqm-old-bytes-XXXXXX";
    const int named = mkostemp(name.data(), O_CLOEXEC);
    if (named >= 0)
        unlink(name.c_str());
    return named;
}

// Returns 0 or errno.
int KeepOldBytes(int fd, OldBytes& old)
{
    struct stat status;
    if (fstat(fd, &status) != 0)
        return errno;
    old.size = status.st_size;
    if (old.size > kOldBytesInMemory) {
        old.file = CreateScratch();
        if (old.file < 0)
            return errno;
        return CopyBytes(fd, 0, old.file, 0, old.size);
    }
    try {
        old.memory.resize(static_cast<size_t>(old.size));
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
    for (size_t got = 0; got < old.memory.size();) {
        const ssize_t read = pread(fd, old.memory.data() + got, old.memory.size() - got, static_cast<off_t>(got));
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            return read < 0 ? errno : EIO;
        got += static_cast<size_t>(read);
    }
    return 0;
}

// Puts the kept bytes back after a failed rewrite, as far as the system
// lets it.
void PutBack(int fd, const OldBytes& old)
{
    if (old.file >= 0)
        (void)CopyBytes(old.file, 0, fd, 0, old.size);
    else
        (void)WriteAt(fd, old.memory.data(), old.memory.size(), 0);
    (void)!ftruncate(fd, old.size);
    (void)!fsync(fd);
}

// Writes the new bytes over the file itself, as editors do where a new file
// cannot take its place: its old bytes are kept first, and put back if the
// writing or the flush fails. Another save in place of the same file waits
// for this one (both take the file's lock), so the two never mix.
SaveOutcome RewriteInPlace(const std::string& target, const std::function<void(SaveStream&)>& fill, SaveFlush flush)
{
    const int fd = open(target.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return Failed(SaveStep::Create, errno);
    Descriptor file{ fd };
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    OldBytes old;
    if (const int error = KeepOldBytes(fd, old))
        return Failed(SaveStep::Create, error);
    int error = FillStream(fd, fill);
    if (!error) {
        const off_t end = lseek(fd, 0, SEEK_CUR);
        if (end < 0 || ftruncate(fd, end) != 0)
            error = errno;
    }
    // The old bytes are gone once the new ones are written, so they are
    // flushed whatever the caller asked.
    if (!error && (flush == SaveFlush::EachFile || old.size > 0) && fsync(fd) != 0)
        error = errno;
    if (error) {
        PutBack(fd, old);
        return Failed(SaveStep::Write, error);
    }
    file.fd = -1;
    if (close(fd) != 0)
        return Failed(SaveStep::Close, errno);
    return {};
}

// Whether a descriptor other than this save's has the file open, asked as a
// lease, which the system grants only on a file that nothing else holds
// open; the lease is given back at once. Should another open come in the
// meantime, the system tells this process by a signal, here one whose
// default is to be ignored. Where no lease can be asked for (the file is
// another user's, the file system keeps no leases) the answer is no.
bool HeldOpenElsewhere(const std::string& target)
{
    const int fd = open(target.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool held = false;
    if (fcntl(fd, F_SETSIG, SIGURG) == 0) {
        if (fcntl(fd, F_SETLEASE, F_WRLCK) == 0)
            fcntl(fd, F_SETLEASE, F_UNLCK);
        else
            held = errno == EAGAIN;
    }
    close(fd);
    return held;
}

// The replacement keeps the replaced file's owner and permission bits.
// Returns 0, or errno: EPERM when the owner or the group cannot be kept.
int KeepOwnerAndMode(int fd, const struct stat& existing)
{
    if ((existing.st_uid != geteuid() || existing.st_gid != getegid()) &&
        fchown(fd, existing.st_uid, existing.st_gid) != 0)
        return EPERM;
    return fchmod(fd, existing.st_mode & 0777) == 0 ? 0 : errno;
}

// A device, a FIFO that has a reader: there is nothing to replace, so the
// bytes go straight to it.
SaveOutcome WriteInPlace(int fd, const std::function<void(SaveStream&)>& fill)
{
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        close(fd);
        return Failed(SaveStep::Create, error);
    }
    if (const int error = FillStream(fd, fill)) {
        close(fd);
        return Failed(SaveStep::Write, error);
    }
    if (close(fd) != 0)
        return Failed(SaveStep::Close, errno);
    return {};
}

// Saves through a named new file beside the target, renamed over it once
// complete: where no unnamed file can be made, or (copyFrom, the finished
// unnamed file) where the system refuses to link one through /proc. Where
// the folder takes no new file, or the file's owner could not be kept, an
// existing target is rewritten in place.
SaveOutcome SaveThroughNamedFile(Folder& folder, const std::string& target, const struct stat* existing,
                                 int copyFrom, const std::function<void(SaveStream&)>& fill, SaveFlush flush)
{
    TemporaryFile file{ folder, {}, -1 };
    if (const int created = CreateTemporary(file)) {
        if (existing && (created == EACCES || created == EPERM))
            return RewriteInPlace(target, fill, flush);
        return Failed(SaveStep::Create, created);
    }
    if (existing) {
        if (const int error = KeepOwnerAndMode(file.fd, *existing)) {
            if (error != EPERM)
                return Failed(SaveStep::Create, error);
            close(file.fd);
            file.fd = -1;
            unlinkat(folder.fd, file.name.c_str(), 0);
            file.name.clear();
            return RewriteInPlace(target, fill, flush);
        }
    }
    if (copyFrom >= 0) {
        const off_t size = lseek(copyFrom, 0, SEEK_END);
        if (size < 0)
            return Failed(SaveStep::Write, errno);
        if (const int failed = CopyBytes(copyFrom, 0, file.fd, 0, size))
            return Failed(SaveStep::Write, failed);
    } else if (const int failed = FillStream(file.fd, fill)) {
        return Failed(SaveStep::Write, failed);
    }
    if ((flush == SaveFlush::EachFile || existing) && fsync(file.fd) != 0)
        return Failed(SaveStep::Write, errno);
    const int fd = file.fd;
    file.fd = -1;
    if (close(fd) != 0)
        return Failed(SaveStep::Close, errno);
    if (renameat(folder.fd, file.name.c_str(), folder.fd, folder.name.c_str()) != 0)
        return Failed(SaveStep::Replace, errno);
    file.name.clear();
    return {};
}

// Puts the finished, flushed unnamed file (self, its entry under /proc)
// over the target: linked under a temporary name and at once renamed over
// the target, so that the name shows for no longer than between those two
// calls. Returns 0 with the outcome, or the errno of a refused link.
int LinkOverTarget(Folder& folder, const std::string& self, SaveOutcome& outcome)
{
    if (const int error = folder.open()) {
        outcome = Failed(SaveStep::Replace, error);
        return 0;
    }
    for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
        const std::string name = TemporaryName(folder.name);
        if (linkat(AT_FDCWD, self.c_str(), folder.fd, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        if (renameat(folder.fd, name.c_str(), folder.fd, folder.name.c_str()) != 0) {
            outcome = Failed(SaveStep::Replace, errno);
            unlinkat(folder.fd, name.c_str(), 0);
            return 0;
        }
        outcome = {};
        return 0;
    }
    outcome = Failed(SaveStep::Replace, EEXIST);
    return 0;
}

// Fills the unnamed file fd and gives it the target's name: by a link for a
// new target, by a link to a temporary name and a rename for an existing
// one (existing is its status).
SaveOutcome SaveUnnamed(Folder& folder, const std::string& target, int fd, const struct stat* existing,
                        const std::function<void(SaveStream&)>& fill, SaveFlush flush)
{
    Descriptor file{ fd };   // closes fd however this ends; it has no name to remove
    if (existing) {
        if (const int error = KeepOwnerAndMode(fd, *existing)) {
            if (error != EPERM)
                return Failed(SaveStep::Create, error);
            return RewriteInPlace(target, fill, flush);
        }
    }
    if (const int failed = FillStream(fd, fill))
        return Failed(SaveStep::Write, failed);
    // A replaced file is kept through a crash, as the flush promises.
    bool flushed = flush == SaveFlush::EachFile || existing;
    if (flushed && fsync(fd) != 0)
        return Failed(SaveStep::Write, errno);
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (!existing) {
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            file.fd = -1;
            if (close(fd) != 0) {
                // Some of the new bytes may not have reached the file: it is
                // removed rather than left looking saved.
                const int error = errno;
                unlink(target.c_str());
                return Failed(SaveStep::Close, error);
            }
            return {};
        }
        if (errno != EEXIST)
            return SaveThroughNamedFile(folder, target, nullptr, fd, fill, flush);
        // A file of that name appeared during the save: it is replaced, after
        // the flush that replacing needs.
        if (!flushed && fsync(fd) != 0)
            return Failed(SaveStep::Write, errno);
    }
    // The flush before the rename has reported any failure to write, so
    // what closing says afterwards can no longer change the outcome.
    SaveOutcome outcome;
    if (LinkOverTarget(folder, self, outcome) == 0)
        return outcome;
    return SaveThroughNamedFile(folder, target, existing, fd, fill, flush);
}

// The descriptor that path names when it is one of this process's own by
// the system's names for them ("/dev/stdout", "/dev/fd/N",
// "/proc/self/fd/N"), else -1.
int OwnDescriptor(const char* path)
{
    if (std::strcmp(path, "/dev/stdout") == 0)
        return STDOUT_FILENO;
    if (std::strcmp(path, "/dev/stderr") == 0)
        return STDERR_FILENO;
    for (const char* folder : { "/dev/fd/", "/proc/self/fd/" }) {
        const size_t length = std::strlen(folder);
        if (std::strncmp(path, folder, length) != 0)
            continue;
        const char* digits = path + length;
        int fd = 0;
        for (const char* c = digits; *c; ++c) {
            if (*c < '0' || *c > '9' || fd > 99999999)
                return -1;
            fd = fd * 10 + (*c - '0');
        }
        return *digits ? fd : -1;
    }
    return -1;
}

} // namespace

void WriteThrough(SaveStream& stream, const void* data, size_t size)
{
    if (!stream.error && stream.used > 0)
        WriteAll(stream.fd, stream.buffer, stream.used, stream.error);
    // After a failure the buffer still takes pieces, which are dropped.
    stream.used = 0;
    if (stream.error)
        return;
    if (size <= stream.capacity) {
        if (size > 0)
            std::memcpy(stream.buffer, data, size);
        stream.used = size;
    } else {
        WriteAll(stream.fd, static_cast<const char*>(data), size, stream.error);
    }
}

SaveOutcome SaveFileSafely(const char* path, const std::function<void(SaveStream&)>& fill, SaveFlush flush)
{
    if (!*path)
        return Failed(SaveStep::Create, ENOENT);
    // A descriptor the process was given (standard output: a pipe, a
    // terminal, or a file the shell opened, perhaps for appending) is a
    // stream: the bytes go to it where it stands, as any program's output.
    if (const int own = OwnDescriptor(path); own >= 0) {
        const int fd = fcntl(own, F_DUPFD_CLOEXEC, 0);
        if (fd < 0)
            return Failed(SaveStep::Create, errno);
        return WriteInPlace(fd, fill);
    }
    std::string target;
    struct stat existing;
    int lookupError = 0, error = 0;
    if (!FollowLinks(path, target, existing, lookupError, error))
        return Failed(SaveStep::Create, error);
    const bool exists = lookupError == 0;
    if (!exists && lookupError != ENOENT)
        return Failed(SaveStep::Create, lookupError);
    if (exists && S_ISDIR(existing.st_mode))
        return Failed(SaveStep::Create, EISDIR);
    if (exists && !S_ISREG(existing.st_mode)) {
        // Without blocking: a FIFO with no reader fails here instead of
        // waiting for one.
        const int fd = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return Failed(SaveStep::Create, errno);
        return WriteInPlace(fd, fill);
    }
    if (exists) {
        // A file that may not be written is not replaced either, though its
        // folder would allow it.
        if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
            return Failed(SaveStep::Create, errno);
        // A replacement would leave the file's other names with the old
        // bytes; and an empty file that another program holds open, as a
        // file manager's thumbnail service holds the file it asked a
        // thumbnailer to fill, would be read there still empty.
        if (existing.st_nlink > 1 || (existing.st_size == 0 && HeldOpenElsewhere(target)))
            return RewriteInPlace(target, fill, flush);
    }
    Folder folder(target);
    const struct stat* replaced = exists ? &existing : nullptr;
    const int fd = CreateUnnamed(folder);
    if (fd < 0)
        return SaveThroughNamedFile(folder, target, replaced, -1, fill, flush);
    return SaveUnnamed(folder, target, fd, replaced, fill, flush);
}

SaveOutcome SaveFileSafely(const char* path, const void* data, size_t size, SaveFlush flush)
{
    return SaveFileSafely(path, [data, size](SaveStream& stream) { WriteBytes(stream, data, size); }, flush);
}
