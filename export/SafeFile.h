#pragma once
// Saving a whole file so that a failure never costs the file it replaces.
// The new contents go to a fresh file in the target's folder, which is
// flushed to the disk, closed and only then renamed over the target; on any
// failure it is removed and the target is left as it was. Where the file
// system allows, a file for a new target has no name until it is complete,
// so that nothing of a failed or interrupted save shows. A target that is a
// symbolic link is saved through to the file the link names. A target that
// exists and is not a regular file (a device, a FIFO with a reader) cannot be
// replaced and is written in place; a folder is refused. A path that names
// one of the process's own descriptors ("/dev/stdout", "/dev/fd/N") is
// written through that descriptor, as a stream, whatever it is. An existing empty
// file is written in place too, so that whoever holds it open sees the
// bytes; a failure leaves it empty.

#include <cstddef>
#include <cstring>
#include <functional>

// The step at which a save stopped. Create: the target cannot be written or
// no new file can be made beside it. Write: a write or the flush to the disk
// failed. Close: closing reported a failure. Replace: the finished file could
// not be renamed over the target.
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
