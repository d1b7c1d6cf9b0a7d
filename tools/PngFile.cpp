#include "PngFile.h"

#include "PngEncode.h"
#include "SafeFile.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

#ifndef _WIN32
// A stdio stream whose writes go into the save's stream, so that the encoder
// can write the file through the safe save without a copy of it in memory.
ssize_t WriteToSave(void* cookie, const char* data, size_t size)
{
    SaveStream& stream = *static_cast<SaveStream*>(cookie);
    WriteBytes(stream, data, size);
    if (stream.error) {
        errno = stream.error;
        return -1;
    }
    return static_cast<ssize_t>(size);
}
#endif

bool WritePng(const std::string& path, int width, int height, const unsigned char* pixels, bool alpha,
              bool bottomUp, std::string& error)
{
    const zqm::PngPixels picture{ width, height, alpha ? 4 : 3, pixels, bottomUp };
    // Up to 256 x 256 pixels (thumbnails) the default compression costs
    // little and keeps the file small; above it the fast setting saves most
    // of the time that compression takes, for a somewhat larger file.
    const zqm::PngCompression compression = static_cast<int64_t>(width) * height > zqm::kSmallPngPixels
                                                ? zqm::PngCompression::Fast
                                                : zqm::PngCompression::Smallest;

    std::string encodeError;
    const SaveOutcome saved = SaveFileSafely(path.c_str(), [&](SaveStream& stream) {
#ifdef _WIN32
        // Windows' C library has no streams onto functions of the program:
        // the picture is encoded into memory, and that is saved.
        std::string encoded;
        if (!zqm::EncodePng(picture, compression, encoded, encodeError)) {
            stream.error = EIO;   // fails the save, so nothing half-made is kept
            return;
        }
        WriteBytes(stream, encoded.data(), encoded.size());
#else
        cookie_io_functions_t io{};
        io.write = WriteToSave;
        std::FILE* file = fopencookie(&stream, "w", io);
        if (!file) {
            stream.error = errno ? errno : ENOMEM;
            return;
        }
        if (!zqm::EncodePng(picture, compression, file, encodeError) && !stream.error)
            stream.error = EIO;   // fails the save, so nothing half-made is kept
        if (std::fclose(file) != 0 && !stream.error)
            stream.error = errno ? errno : EIO;
#endif
    });
    if (saved.saved())
        return true;
    error = !encodeError.empty() && saved.error == EIO ? encodeError : std::strerror(saved.error);
    return false;
}

} // namespace

namespace zqm {

bool WritePngRgb(const std::string& path, int width, int height, const unsigned char* pixels,
                 bool bottomUp, std::string& error)
{
    return WritePng(path, width, height, pixels, false, bottomUp, error);
}

bool WritePngRgba(const std::string& path, int width, int height, const unsigned char* pixels,
                  bool bottomUp, std::string& error)
{
    return WritePng(path, width, height, pixels, true, bottomUp, error);
}

} // namespace zqm
