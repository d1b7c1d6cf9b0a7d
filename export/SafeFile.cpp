#include "SafeFile.h"

#include "FilePath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <new>
#include <string>

namespace {

constexpr size_t kStreamBufferSize = size_t(256) << 10;   // fits a core's second-level cache
// As many links as the system itself follows in one path.
constexpr int kMaxLinks = 40;
constexpr int kTemporaryNameTries = 100;
// A new file's name keeps at most this much of the target's name, so that
// it stays within the system's limit on a name.
constexpr size_t kTemporaryNameKept = 200;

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

// A name for a new file beside the target: hidden, and unlikely to be taken.
std::string TemporaryName(const std::string& target)
{
    static std::atomic<uint64_t> counter{ 0 };
    const uint64_t stir = static_cast<uint64_t>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    const uint64_t number = (stir ^ (static_cast<uint64_t>(getpid()) << 40)) + 0x9E3779B97F4A7C15u * ++counter;
    const std::string folder = FolderPrefix(target);
    const std::string name = target.substr(folder.size(), kTemporaryNameKept);
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix;
    for (uint64_t rest = number; suffix.size() < 8; rest /= 36)
        suffix += kDigits[rest % 36];
    return folder + "." + name + "." + suffix + ".tmp";
}

// The new file being filled. Removed when it goes out of scope unless it has
// been renamed over the target.
struct TemporaryFile {
    std::string path;
    int fd = -1;
    ~TemporaryFile()
    {
        if (fd >= 0)
            close(fd);
        if (!path.empty())
            unlink(path.c_str());
    }
};

// Makes the new file with the usual permissions of a new file (0666 less the
// umask, or what the folder's default access list says).
int CreateTemporary(const std::string& target, TemporaryFile& file)
{
    for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
        const std::string name = TemporaryName(target);
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd >= 0) {
            file.path = name;
            file.fd = fd;
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

// A new file without a name in the target's folder: nothing of it shows in
// the folder until it is linked under the target's name, so readers never
// see it half-written and a crash leaves nothing behind, and the folder is
// locked once, for the link, where a named file needs it for the creation
// and again for the rename. -1 where the file system or the system cannot
// make one (the named file is used then).
int CreateUnnamed(const std::string& target)
{
    // The link is made through the descriptor's entry under /proc.
    static const bool canLink = access("/proc/self/fd", X_OK) == 0;
    if (!canLink)
        return -1;
    const std::string folder = FolderPrefix(target);
    return open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
}

// Runs fill over a stream onto fd and sends out everything it wrote.
// Returns 0 or the errno of the first failed write.
int Fill(int fd, const std::function<void(SaveStream&)>& fill)
{
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kStreamBufferSize]);
    if (!buffer)
        return ENOMEM;
    SaveStream stream;
    stream.fd = fd;
    stream.buffer = buffer.get();
    stream.capacity = kStreamBufferSize;
    fill(stream);
    WriteThrough(stream, nullptr, 0);
    return stream.error;
}

SaveOutcome Failed(SaveStep step, int error) { return { step, error }; }

// Closes the finished named file, if it is still open, and renames it over
// the target; on failure the file goes when `file` does.
SaveOutcome RenameOverTarget(TemporaryFile& file, const std::string& target)
{
    if (file.fd >= 0) {
        const int fd = file.fd;
        file.fd = -1;
        if (close(fd) != 0)
            return Failed(SaveStep::Close, errno);
    }
    if (rename(file.path.c_str(), target.c_str()) != 0)
        return Failed(SaveStep::Replace, errno);
    file.path.clear();
    return {};
}

// A device, a FIFO that has a reader or an empty file: there is nothing to
// replace, so the bytes go straight to it.
SaveOutcome WriteInPlace(int fd, const std::function<void(SaveStream&)>& fill)
{
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        close(fd);
        return Failed(SaveStep::Create, error);
    }
    if (const int error = Fill(fd, fill)) {
        close(fd);
        return Failed(SaveStep::Write, error);
    }
    if (close(fd) != 0)
        return Failed(SaveStep::Close, errno);
    return {};
}

// Copies the whole of the unnamed file from into to. Returns 0 or errno.
int CopyWhole(int from, int to)
{
    off_t offset = 0;
    for (;;) {
        const ssize_t copied = copy_file_range(from, &offset, to, nullptr, size_t(1) << 30, 0);
        if (copied == 0)
            return 0;
        if (copied < 0 && errno != EINTR)
            return errno;
    }
}

// Puts the finished unnamed file fd under the target's name through a
// hidden name and a rename: for a target that appeared during the save
// (replacing), the file is linked to the hidden name; where the system
// refuses links through /proc, it is copied into a named file.
SaveOutcome SaveThroughName(const std::string& target, int fd, const std::string& self, bool replacing,
                            SaveFlush flush)
{
    TemporaryFile named;
    for (int attempt = 0; replacing && named.path.empty(); ++attempt) {
        if (attempt == kTemporaryNameTries)
            return Failed(SaveStep::Replace, EEXIST);
        const std::string name = TemporaryName(target);
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            named.path = name;
        else if (errno != EEXIST)
            break;
    }
    if (named.path.empty()) {
        if (const int created = CreateTemporary(target, named))
            return Failed(SaveStep::Create, created);
        if (const int failed = CopyWhole(fd, named.fd))
            return Failed(SaveStep::Write, failed);
    }
    // A replaced file is kept through a crash, as the flush promises (a file
    // flushed already has nothing more to write). The copy, when there is
    // one, is what gets renamed.
    const int renamed = named.fd >= 0 ? named.fd : fd;
    if ((flush == SaveFlush::EachFile || replacing) && fsync(renamed) != 0)
        return Failed(SaveStep::Write, errno);
    return RenameOverTarget(named, target);
}

// Fills the unnamed file fd and links it under the target's name.
SaveOutcome SaveUnnamed(const std::string& target, int fd, const std::function<void(SaveStream&)>& fill,
                        SaveFlush flush)
{
    TemporaryFile file;   // closes fd however this ends; has no name to remove
    file.fd = fd;
    if (const int failed = Fill(fd, fill))
        return Failed(SaveStep::Write, failed);
    if (flush == SaveFlush::EachFile && fsync(fd) != 0)
        return Failed(SaveStep::Write, errno);
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        const SaveOutcome placed = SaveThroughName(target, fd, self, errno == EEXIST, flush);
        if (!placed.saved())
            return placed;
    }
    file.fd = -1;
    if (close(fd) != 0) {
        // Some of the new bytes may not have reached the file: it is removed
        // rather than left looking saved.
        const int error = errno;
        unlink(target.c_str());
        return Failed(SaveStep::Close, error);
    }
    return {};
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
    // An empty file has nothing to lose, so it is written in place and keeps
    // its identity: a program that made it and holds it open reads the new
    // bytes through its own descriptor, as a file manager's thumbnail
    // service does with the picture it asked a thumbnailer for. A failed
    // write empties it again.
    if (exists && existing.st_size == 0) {
        const int fd = open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return Failed(SaveStep::Create, errno);
        const SaveOutcome outcome = WriteInPlace(fd, fill);
        if (!outcome.saved())
            (void)!truncate(target.c_str(), 0);
        return outcome;
    }
    // A file that may not be written is not replaced either, though its
    // folder would allow it.
    if (exists && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        return Failed(SaveStep::Create, errno);

    if (!exists) {
        const int fd = CreateUnnamed(target);
        if (fd >= 0)
            return SaveUnnamed(target, fd, fill, flush);
    }
    TemporaryFile file;
    if (const int created = CreateTemporary(target, file))
        return Failed(SaveStep::Create, created);
    if (exists) {
        // The replacement keeps the old file's owner where that is allowed,
        // and its permission bits.
        if (existing.st_uid != geteuid() || existing.st_gid != getegid())
            (void)!fchown(file.fd, existing.st_uid, existing.st_gid);
        if (fchmod(file.fd, existing.st_mode & 0777) != 0)
            return Failed(SaveStep::Create, errno);
    }

    if (const int failed = Fill(file.fd, fill))
        return Failed(SaveStep::Write, failed);
    if ((flush == SaveFlush::EachFile || exists) && fsync(file.fd) != 0)
        return Failed(SaveStep::Write, errno);
    return RenameOverTarget(file, target);
}

SaveOutcome SaveFileSafely(const char* path, const void* data, size_t size, SaveFlush flush)
{
    return SaveFileSafely(path, [data, size](SaveStream& stream) { WriteBytes(stream, data, size); }, flush);
}
