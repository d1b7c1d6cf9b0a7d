/*
 * Drives one save's fill callback through a heap buffer that lives only for the call, leaving fd
 * open for the caller.
 */
#include "SafeFile.h"

#include <cerrno>
#include <memory>
#include <new>

namespace {

constexpr size_t kStreamBufferSize = size_t(256) << 10;   // fits a core's second-level cache

} // namespace

int FillStream(int fd, const std::function<void(SaveStream&)>& fill)
{
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kStreamBufferSize]);
    if (!buffer)
        return ENOMEM;
    SaveStream stream;
    stream.fd = fd;
    stream.buffer = buffer.get();
    stream.capacity = kStreamBufferSize;
    fill(stream);
    // Sends the tail still buffered, unless a write already failed.
    WriteThrough(stream, nullptr, 0);
    return stream.error;
}
