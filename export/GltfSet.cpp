#include "GltfSet.h"

#include "FilePath.h"
#include "QuotedName.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include "WinText.h"
#include <io.h>
#include <windows.h>
#else
#include <sys/file.h>
#endif

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

namespace {

// Generations tried for a free set of names before giving up.
constexpr int kMostGenerations = 1000;
// An old .gltf larger than this (one with its buffers inline, say) is not
// read for the names of its files: none of them is then removed.
constexpr off_t kMostOldJsonBytes = off_t(64) << 20;
// How long a save waits for another one to finish its last step in the
// same folder.
constexpr int kLockWaitMilliseconds = 30000;

// The .gltf as it was before the save: whether it was there, what it was
// (so that a change meanwhile shows), and the plain names of the files
// beside it that it named.
struct OldSet {
    int lookupError = 0;   // errno of stat, 0 when it exists
    struct stat status {};
    std::set<std::string> names;
};

#ifdef _WIN32
// Windows has no inode numbers, descriptor flags or unnamed files; files
// are flushed through their handle, and a folder is locked by holding it
// open with no sharing.
constexpr int O_CLOEXEC = 0;
constexpr int O_NOCTTY = 0;

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_size == b.st_size && a.st_mtime == b.st_mtime && a.st_ctime == b.st_ctime;
}

int FlushToDisk(int fd)
{
    if (FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(fd))))
        return 0;
    errno = EIO;
    return -1;
}

int OpenUnnamed(const std::string&) { return -1; }
int LinkUnnamed(int, const std::string&) { return -1; }
#else
bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

int FlushToDisk(int fd) { return fsync(fd); }

// A file in folder with no name yet, or -1 where the system makes none.
int OpenUnnamed(const std::string& folder)
{
    static const bool canLink = access("/proc/self/fd", X_OK) == 0;
    return canLink ? open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666) : -1;
}

// Gives the unnamed file at fd the name path; never replaces a file.
int LinkUnnamed(int fd, const std::string& path)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
}
#endif

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The file name a URI gives, when it is a plain relative name of a file in
// the same folder; empty for anything else (a scheme, a folder, data).
std::string PlainName(const std::string& uri)
{
    if (uri.find_first_of("/:?#\\") != std::string::npos)
        return {};
    std::string name;
    for (size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] != '%') {
            name += uri[i];
            continue;
        }
        const int high = i + 2 < uri.size() ? HexValue(uri[i + 1]) : -1;
        const int low = high >= 0 ? HexValue(uri[i + 2]) : -1;
        if (low < 0)
            return {};
        name += static_cast<char>(high * 16 + low);
        i += 2;
    }
    if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string("/\0", 2)) != std::string::npos)
        return {};
    return name;
}

// Collects the "uri" of every element of the top-level "buffers" and
// "images" lists, without building the document.
class UriCollector : public nlohmann::json_sax<nlohmann::json> {
public:
    std::vector<std::string> uris;

    bool null() override { return Value(); }
    bool boolean(bool) override { return Value(); }
    bool number_integer(number_integer_t) override { return Value(); }
    bool number_unsigned(number_unsigned_t) override { return Value(); }
    bool number_float(number_float_t, const string_t&) override { return Value(); }
    bool binary(binary_t&) override { return Value(); }
    bool string(string_t& value) override
    {
        if (m_uriNext)
            uris.push_back(value);
        return Value();
    }
    bool start_object(std::size_t) override { return Open(false); }
    bool start_array(std::size_t) override { return Open(m_depth == 1 && m_listNext); }
    bool end_object() override { return Close(); }
    bool end_array() override { return Close(); }
    bool key(string_t& name) override
    {
        m_listNext = m_depth == 1 && (name == "buffers" || name == "images");
        m_uriNext = m_depth == 3 && m_inList && name == "uri";
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    bool Value()
    {
        m_uriNext = m_listNext = false;
        return true;
    }
    bool Open(bool list)
    {
        ++m_depth;
        if (list)
            m_inList = true;
        return Value();
    }
    bool Close()
    {
        if (m_depth == 2)
            m_inList = false;
        --m_depth;
        return Value();
    }

    int m_depth = 0;
    bool m_inList = false;   // within one of the lists
    bool m_listNext = false;
    bool m_uriNext = false;
};

OldSet ReadOldSet(const std::string& path)
{
    OldSet old;
    if (stat(path.c_str(), &old.status) != 0) {
        old.lookupError = errno;
        return old;
    }
    if (!S_ISREG(old.status.st_mode) || old.status.st_size > kMostOldJsonBytes)
        return old;
    std::FILE* file = std::fopen(path.c_str(), "rbe");
    if (!file)
        return old;
    UriCollector collector;
    bool parsed = false;
    try {
        parsed = nlohmann::json::sax_parse(file, &collector);
    } catch (const std::exception&) {
        parsed = false;   // out of memory, or bytes the library refuses
    }
    std::fclose(file);
    if (!parsed)
        return old;
    for (const std::string& uri : collector.uris) {
        const std::string name = PlainName(uri);
        if (!name.empty())
            old.names.insert(name);
    }
    return old;
}

// Whether name is one that SideFilesOf gives the .gltf with this stem, of
// any generation.
bool IsSideFileOf(const std::string& stem, const std::string& name)
{
    if (name.compare(0, stem.size(), stem) != 0)
        return false;
    std::string rest = name.substr(stem.size());
    if (rest.size() > 1 && rest[0] == '-') {
        size_t digits = 0;
        while (1 + digits < rest.size() && rest[1 + digits] >= '0' && rest[1 + digits] <= '9')
            ++digits;
        const std::string number = rest.substr(1, digits);
        if (number.empty() || number[0] == '0' || number == "1")
            return false;
        rest = rest.substr(1 + digits);
    }
    return rest == ".bin" || rest == "_material0.png" || rest == "_material1.png";
}

// A file made for the new set, removed again unless the set is saved.
struct NewFile {
    std::string path;
    bool kept = false;

    NewFile() = default;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile() { Remove(); }
    void Remove()
    {
        if (!path.empty() && !kept)
            unlink(path.c_str());
        path.clear();
    }
};

// Fills fd and flushes it when asked. Returns the outcome.
SaveOutcome FillAndFlush(int fd, const std::function<void(SaveStream&)>& fill, bool flush)
{
    if (const int error = FillStream(fd, fill))
        return { SaveStep::Write, error };
    if (flush && FlushToDisk(fd) != 0)
        return { SaveStep::Write, errno };
    return {};
}

// Saves a file that nothing in the folder has: a name that appeared
// meanwhile is never replaced (the outcome is then Create with EEXIST).
// Where the system allows, the file has no name until it is complete, so
// that a save killed on the way leaves nothing of it.
SaveOutcome SaveNewFile(const std::string& path, const std::function<void(SaveStream&)>& fill, bool flush,
                        NewFile& made)
{
    const int unnamed = OpenUnnamed(FolderPrefix(path));
    if (unnamed >= 0) {
        const SaveOutcome filled = FillAndFlush(unnamed, fill, flush);
        if (!filled.saved()) {
            close(unnamed);
            return filled;
        }
        const int linked = LinkUnnamed(unnamed, path);
        const int error = errno;
        if (linked == 0) {
            made.path = path;
            return close(unnamed) == 0 ? SaveOutcome{} : SaveOutcome{ SaveStep::Close, errno };
        }
        close(unnamed);
        if (error == EEXIST)
            return { SaveStep::Create, EEXIST };
        // Links through /proc refused: the file is made again under its name.
    }
#ifdef _WIN32
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_BINARY, 0666);
#else
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
#endif
    if (fd < 0)
        return { SaveStep::Create, errno };
    made.path = path;
    const SaveOutcome filled = FillAndFlush(fd, fill, flush);
    if (close(fd) != 0 && filled.saved())
        return { SaveStep::Close, errno };
    return filled;
}

#ifdef _WIN32
// The folder's lock for the last step of a save, held while it lives: a
// mutex of the session named after the folder's full path (a folder cannot
// be locked on Windows, and opening it with no sharing fails for the
// process whose working folder it is).
class FolderLock {
public:
    explicit FolderLock(const std::string& folder) : m_folder(folder.empty() ? "." : folder) {}
    ~FolderLock()
    {
        if (m_mutex) {
            if (m_held)
                ReleaseMutex(m_mutex);
            CloseHandle(m_mutex);
        }
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // False when another save held the lock all the while it waited.
    bool Take()
    {
        std::wstring folder;
        wchar_t full[32768];
        if (!zqmwin::WideFromUtf8(m_folder, folder))
            return true;
        const DWORD length = GetFullPathNameW(folder.c_str(), 32768, full, nullptr);
        if (length == 0 || length >= 32768)
            return true;
        CharLowerBuffW(full, length);
        uint64_t hash = 0xcbf29ce484222325u;   // FNV-1a over the path's UTF-16 units
        for (DWORD i = 0; i < length; ++i) {
            if (full[i] != L'\\' && full[i] != L'/')
                hash = (hash ^ full[i]) * 0x100000001b3u;
        }
        char name[64];
        std::snprintf(name, sizeof name, "Local\\zqmviewer-gltf-set-%016llx",
                      static_cast<unsigned long long>(hash));
        m_mutex = CreateMutexA(nullptr, FALSE, name);
        if (!m_mutex)
            return true;
        const DWORD waited = WaitForSingleObject(m_mutex, kLockWaitMilliseconds);
        m_held = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
        return m_held;
    }
    // No descriptor to flush the folder through.
    int fd() const { return -1; }

private:
    std::string m_folder;
    HANDLE m_mutex = nullptr;
    bool m_held = false;
};

int lstat(const char* path, struct stat* status) { return stat(path, status); }
#else
// The folder's lock for the last step of a save, held while it lives. Where
// the file system has no such locks the step goes without one, and the
// check of the .gltf alone tells two saves apart.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder)
        : m_fd(open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
    }
    ~FolderLock()
    {
        if (m_fd >= 0)
            close(m_fd);   // releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // False when another save held the lock all the while it waited.
    bool Take()
    {
        if (m_fd < 0)
            return true;
        for (int waited = 0; waited < kLockWaitMilliseconds; ++waited) {
            if (flock(m_fd, LOCK_EX | LOCK_NB) == 0 || (errno != EWOULDBLOCK && errno != EINTR))
                return true;
            const timespec millisecond{ 0, 1000000 };
            nanosleep(&millisecond, nullptr);
        }
        return false;
    }
    int fd() const { return m_fd; }

private:
    int m_fd;
};

#endif

bool Taken(const std::string& folder, const std::string& name, const OldSet& old, const std::string& target)
{
    if (name == target || old.names.count(name))
        return true;
    struct stat status;
    return lstat((folder + name).c_str(), &status) == 0 || errno != ENOENT;
}

std::string Reason(const std::string& path, int error)
{
    return "cannot write " + QuotedName(path) + ": " + std::strerror(error ? error : EIO);
}

} // namespace

GltfSideFiles SideFilesOf(const std::string& path, int generation)
{
    const std::string stem = FileStem(path) + (generation > 1 ? "-" + std::to_string(generation) : "");
    GltfSideFiles files;
    files.folder = FolderPrefix(path);
    files.binName = stem + ".bin";
    for (int slot = 0; slot < 2; ++slot)
        files.imageNames[slot] = stem + "_material" + std::to_string(slot) + ".png";
    return files;
}

bool SaveGltfSet(const std::string& path, const GltfSetParts& parts, SaveFlush flush, std::string& error)
{
    const OldSet old = ReadOldSet(path);
    const bool replacing = old.lookupError == 0;
    const bool flushFiles = flush == SaveFlush::EachFile || replacing;
    const std::string target = path.substr(FolderPrefix(path).size());

    // The side files, under the first names that are free for all of them.
    GltfSideFiles files;
    NewFile made[3];
    bool placed = false;
    for (int generation = 1; generation <= kMostGenerations && !placed; ++generation) {
        files = SideFilesOf(path, generation);
        const std::pair<const std::function<void(SaveStream&)>*, const std::string*> wanted[3] = {
            { &parts.images[0], &files.imageNames[0] },
            { &parts.images[1], &files.imageNames[1] },
            { &parts.bin, &files.binName },
        };
        bool free = true;
        for (const auto& [fill, name] : wanted)
            free = free && (!*fill || !Taken(files.folder, *name, old, target));
        if (!free)
            continue;
        placed = true;
        for (int k = 0; k < 3 && placed; ++k) {
            const auto& [fill, name] = wanted[k];
            if (!*fill)
                continue;
            const std::string file = files.folder + *name;
            const SaveOutcome outcome = SaveNewFile(file, *fill, flushFiles, made[k]);
            if (outcome.failedStep == SaveStep::Create && outcome.error == EEXIST) {
                placed = false;   // made meanwhile by another save: the next names
            } else if (!outcome.saved()) {
                error = Reason(file, outcome.error);
                return false;
            }
        }
        if (!placed) {
            for (NewFile& file : made)
                file.Remove();
        }
    }
    if (!placed) {
        error = Reason(path, EEXIST) + " (no free names for the files beside it)";
        return false;
    }

    const std::string json = parts.json(files);
    FolderLock lock(files.folder);
    if (!lock.Take()) {
        error = "cannot write " + QuotedName(path) + ": another save in its folder did not finish";
        return false;
    }
    struct stat now {};
    const int lookupError = stat(path.c_str(), &now) == 0 ? 0 : errno;
    if (lookupError != old.lookupError || (replacing && !SameFile(now, old.status))) {
        error = "cannot write " + QuotedName(path) +
                ": another save replaced it meanwhile; its files are kept";
        return false;
    }
    const SaveOutcome outcome = SaveFileSafely(path.c_str(), json.data(), json.size(), flush);
    if (!outcome.saved()) {
        error = Reason(path, outcome.error);
        return false;
    }
    for (NewFile& file : made)
        file.kept = true;

    // The new .gltf is on the disk before the files that only the old one
    // named go.
    std::vector<std::string> gone;
    const std::string stem = FileStem(path);
    for (const std::string& name : old.names) {
        const bool ours = name == files.binName || name == files.imageNames[0] || name == files.imageNames[1];
        if (!ours && IsSideFileOf(stem, name))
            gone.push_back(name);
    }
    if (!gone.empty() && flushFiles && lock.fd() >= 0)
        (void)FlushToDisk(lock.fd());
    for (const std::string& name : gone)
        (void)unlink((files.folder + name).c_str());
    return true;
}
