#pragma once
// Saving a whole file so that a failure never costs the file it replaces.
// The new contents go to a fresh file in the target's folder, which is
// flushed to the disk and only then put over the target; on any failure it
// is removed and the target is left as it was. Where the file system
// allows, the new file has no name while it is written and flushed, so that
// nothing of a failed or interrupted save shows: a new target's file is
// linked under the target's name once complete, and a replacement is linked
// under a short temporary name and at once renamed over the target. Names
// beside the target are made relative to its folder, so any path and name
// the system takes for the target can be saved and replaced. A target that
// is a symbolic link is saved through to the file the link names. A path
// that names one of the process's own descriptors ("/dev/stdout",
// "/dev/fd/N") is written through that descriptor, as a stream, whatever it
// is.
//
// Written in place, with no new file:
// - a target that exists and is not a regular file (a device, a FIFO with a
//   reader), which cannot be replaced; a folder is refused;
// - a regular file where a new file cannot take its place or taking it would
//   break something: the folder takes no new file (no write permission), the
//   file has other names (hard links), which would keep the old bytes, or
//   its owner or group could not be given to a new file (another user's
//   file, in a sticky folder such as /tmp, where it could not be replaced
//   either, or elsewhere);
// - an empty file that another program holds open, as a file manager's
//   thumbnail service holds the file it asked a thumbnailer to fill and
//   reads it through its own descriptor; it is told apart by asking the
//   system for a lease, which is refused on a file open elsewhere. An empty
//   file that nothing else holds open is replaced like any other.
// A regular file written in place keeps its identity, owner and permission
// bits; its old bytes are kept first (in memory, or in the temporary folder
// when large) and put back if the writing or the flush fails, and two saves
// in place of one file take turns; a process killed during such a write
// leaves the file part old, part new, as an editor's would. A file the user
// may not write, and any file on a read-only file system, is refused.

#include <cstddef>
#include <cstring>
#include <functional>

// The step at which a save stopped. Create: the target cannot be written,
// no new file can be made beside it and the target cannot be written in
// place either, or the old bytes of a file written in place could not be
// kept. Write: a write or the flush to the disk failed. Close: closing
// reported a failure. Replace: the finished file could not be put over the
// target.
enum class SaveStep { None, Create, Write, Close, Replace };

struct SaveOutcome {
    SaveStep failedStep = SaveStep::None;
    int error = 0;   // errno of the failed step
    bool saved() const { return failedStep == SaveStep::None; }
};

// A buffered stream onto the file being saved. WriteBytes hands each piece to
// it whole, or a piece is formatted in the buffer's free room (PieceRoom) and
// handed over whole when it is complete (CommitPiece). After the first failed
// write nothing more is written and the failure is kept for the outcome.
struct SaveStream {
    int fd = -1;
    char* buffer = nullptr;
    size_t capacity = 0;
    size_t used = 0;
    int error = 0;   // errno of the first failed write, 0 while all went well
};

// Sends what the buffer holds, and then size bytes at data, to the file.
void WriteThrough(SaveStream& stream, const void* data, size_t size);

// Runs fill over a stream of its own 256 KiB buffer onto fd and sends out
// everything it wrote. Returns 0 or the errno of the first failed write
// (ENOMEM when there is no buffer).
int FillStream(int fd, const std::function<void(SaveStream&)>& fill);

inline void WriteBytes(SaveStream& stream, const void* data, size_t size)
{
    if (size <= stream.capacity - stream.used) {
        std::memcpy(stream.buffer + stream.used, data, size);
        stream.used += size;
    } else {
        WriteThrough(stream, data, size);
    }
}

// Room for a piece of at most size bytes (no more than the buffer holds) at
// the end of what the buffer holds, sending the buffer out first if needed.
inline char* PieceRoom(SaveStream& stream, size_t size)
{
    if (stream.capacity - stream.used < size)
        WriteThrough(stream, nullptr, 0);
    return stream.buffer + stream.used;
}

// Hands over the piece formatted at PieceRoom, which ends at end.
inline void CommitPiece(SaveStream& stream, const char* end)
{
    stream.used = static_cast<size_t>(end - stream.buffer);
}

// Whether a save flushes its new file to the disk before the rename always
// (EachFile), or only when it replaces a file (WhenReplacing): the flush is
// what keeps the old file's contents through a crash, and a batch that
// writes many new files would otherwise wait for the disk once per file.
enum class SaveFlush { EachFile, WhenReplacing };

// Saves path with what fill writes into the stream.
SaveOutcome SaveFileSafely(const char* path, const std::function<void(SaveStream&)>& fill,
                           SaveFlush flush = SaveFlush::EachFile);

// Saves path with the size bytes at data.
SaveOutcome SaveFileSafely(const char* path, const void* data, size_t size,
                           SaveFlush flush = SaveFlush::EachFile);
