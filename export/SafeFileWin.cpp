#include "SafeFile.h"

#include "FilePath.h"
#include "WinPath.h"
#include "WinText.h"

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>

// Saving on Windows: the new contents go to a new file beside the target,
// which is flushed (FlushFileBuffers), closed, and put in the target's place
// with ReplaceFileW, which keeps the replaced file's attributes, security
// and creation time, or with MoveFileExW where that call cannot be used (a
// new target, a file system without it). On any failure the new file is
// deleted and the target stays as it was. As on other systems, a device or a
// pipe (CON, NUL, \\.\pipe\...) and an existing empty file are written in
// place, and a folder is refused.

namespace {

using zqmwin::ErrnoFromWinError;

constexpr int kTemporaryNameTries = 100;
constexpr size_t kTemporaryNameKept = 200;   // of the target's name, in bytes
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

SaveOutcome Failed(SaveStep step, int error) { return { step, error }; }

int LastErrno() { return ErrnoFromWinError(GetLastError()); }

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

bool WriteAll(int fd, const char* data, size_t size, int& error)
{
    const HANDLE handle = HandleOf(fd);
    while (size > 0) {
        const DWORD piece = size > (DWORD(1) << 30) ? (DWORD(1) << 30) : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(handle, data, piece, &written, nullptr)) {
            error = LastErrno();
            return false;
        }
        if (written == 0) {
            error = EIO;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

// A name for a new file beside the target, unlikely to be taken.
std::string TemporaryName(const std::string& target)
{
    static std::atomic<uint64_t> counter{ 0 };
    const uint64_t stir = static_cast<uint64_t>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    const uint64_t number =
        (stir ^ (static_cast<uint64_t>(GetCurrentProcessId()) << 40)) + 0x9E3779B97F4A7C15u * ++counter;
    const std::string folder = FolderPrefix(target);
    const std::string name = target.substr(folder.size(), kTemporaryNameKept);
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix;
    for (uint64_t rest = number; suffix.size() < 8; rest /= 36)
        suffix += kDigits[rest % 36];
    return folder + "." + name + "." + suffix + ".tmp";
}

// The new file being filled, deleted when it goes out of scope unless it has
// been put in the target's place.
struct TemporaryFile {
    std::wstring path;
    int fd = -1;
    ~TemporaryFile()
    {
        if (fd >= 0)
            _close(fd);
        if (!path.empty())
            DeleteFileW(path.c_str());
    }
};

// A CRT descriptor for handle, which it then owns; -1 (and the handle
// closed) when none can be had.
int DescriptorOf(HANDLE handle)
{
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0)
        CloseHandle(handle);
    return fd;
}

int CreateTemporary(const std::string& target, TemporaryFile& file)
{
    for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
        std::wstring name;
        if (!zqmwin::WideFromUtf8(TemporaryName(target), name))
            return ENOENT;
        const HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            file.fd = DescriptorOf(handle);
            if (file.fd < 0) {
                DeleteFileW(name.c_str());
                return EMFILE;
            }
            file.path = name;
            return 0;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            return ErrnoFromWinError(error);
    }
    return EEXIST;
}

// Writes straight into an open device, pipe or empty file.
SaveOutcome WriteInPlace(HANDLE handle, const std::function<void(SaveStream&)>& fill)
{
    const int fd = DescriptorOf(handle);
    if (fd < 0)
        return Failed(SaveStep::Create, EMFILE);
    if (const int error = FillStream(fd, fill)) {
        _close(fd);
        return Failed(SaveStep::Write, error);
    }
    if (_close(fd) != 0)
        return Failed(SaveStep::Close, errno);
    return {};
}

// What is at the target now: nothing (exists false), or its type and
// attributes. False with error when it cannot be looked at.
struct TargetState {
    bool exists = false;
    DWORD type = FILE_TYPE_UNKNOWN;
    BY_HANDLE_FILE_INFORMATION information = {};
};

bool LookAtTarget(const std::wstring& target, TargetState& state, int& error)
{
    const HANDLE handle = CreateFileW(target.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD failure = GetLastError();
        if (failure == ERROR_FILE_NOT_FOUND)
            return true;
        error = zqmwin::OpenFailureErrno(target, failure);
        return false;
    }
    state.exists = true;
    state.type = GetFileType(handle);
    if (state.type == FILE_TYPE_DISK && !GetFileInformationByHandle(handle, &state.information)) {
        error = LastErrno();
        CloseHandle(handle);
        return false;
    }
    CloseHandle(handle);
    return true;
}

// Closes the finished new file and puts it in the target's place.
SaveOutcome ReplaceTarget(TemporaryFile& file, const std::wstring& target, bool exists)
{
    const int fd = file.fd;
    file.fd = -1;
    if (_close(fd) != 0)
        return Failed(SaveStep::Close, errno);
    if (exists && ReplaceFileW(target.c_str(), file.path.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                               nullptr, nullptr)) {
        file.path.clear();
        return {};
    }
    if (!MoveFileExW(file.path.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return Failed(SaveStep::Replace, LastErrno());
    file.path.clear();
    return {};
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

namespace {

// The process's own standard output or error when path names it by the
// names the rest of the program gives them ("/dev/stdout", "/dev/stderr"),
// else null.
HANDLE OwnStream(const char* path)
{
    if (std::strcmp(path, "/dev/stdout") == 0)
        return GetStdHandle(STD_OUTPUT_HANDLE);
    if (std::strcmp(path, "/dev/stderr") == 0)
        return GetStdHandle(STD_ERROR_HANDLE);
    return nullptr;
}

} // namespace

SaveOutcome SaveFileSafely(const char* path, const std::function<void(SaveStream&)>& fill, SaveFlush flush)
{
    // A stream the process was given (a pipe, a console, a file the shell
    // opened): the bytes go to it where it stands, as any program's output.
    if (const HANDLE own = OwnStream(path)) {
        HANDLE copy = nullptr;
        if (own == INVALID_HANDLE_VALUE ||
            !DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
            return Failed(SaveStep::Create, EBADF);
        return WriteInPlace(copy, fill);
    }
    std::wstring target;
    if (!*path || !zqmwin::WideFromUtf8(path, target))
        return Failed(SaveStep::Create, ENOENT);
    TargetState state;
    int error = 0;
    if (!LookAtTarget(target, state, error))
        return Failed(SaveStep::Create, error);
    const bool exists = state.exists;
    if (exists && state.type != FILE_TYPE_DISK) {
        // A device or a pipe: there is nothing to replace.
        const HANDLE handle = CreateFileW(target.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return Failed(SaveStep::Create, LastErrno());
        return WriteInPlace(handle, fill);
    }
    if (exists && (state.information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return Failed(SaveStep::Create, EISDIR);
    // A file that may not be written is not replaced either, though its
    // folder would allow it.
    if (exists && (state.information.dwFileAttributes & FILE_ATTRIBUTE_READONLY))
        return Failed(SaveStep::Create, EACCES);
    if (exists) {
        const HANDLE handle = CreateFileW(target.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return Failed(SaveStep::Create, LastErrno());
        // An empty file has nothing to lose: it is written in place and keeps
        // its identity for whoever holds it open. A failed write empties it
        // again.
        if (state.information.nFileSizeHigh == 0 && state.information.nFileSizeLow == 0) {
            const SaveOutcome outcome = WriteInPlace(handle, fill);
            if (!outcome.saved()) {
                const HANDLE again = CreateFileW(target.c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                                 TRUNCATE_EXISTING, 0, nullptr);
                if (again != INVALID_HANDLE_VALUE)
                    CloseHandle(again);
            }
            return outcome;
        }
        CloseHandle(handle);
    }

    TemporaryFile file;
    if (const int created = CreateTemporary(path, file))
        return Failed(SaveStep::Create, created);
    if (const int failed = FillStream(file.fd, fill))
        return Failed(SaveStep::Write, failed);
    if ((flush == SaveFlush::EachFile || exists) && !FlushFileBuffers(HandleOf(file.fd)))
        return Failed(SaveStep::Write, LastErrno());
    return ReplaceTarget(file, target, exists);
}

SaveOutcome SaveFileSafely(const char* path, const void* data, size_t size, SaveFlush flush)
{
    return SaveFileSafely(path, [data, size](SaveStream& stream) { WriteBytes(stream, data, size); }, flush);
}
