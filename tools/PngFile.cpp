#include "PngFile.h"

#include "SafeFile.h"

#include <png.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

#ifndef _WIN32
// A stdio stream whose writes go into the save's stream, so that libpng can
// write the file through the safe save without a copy of it in memory.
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
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    // Up to 256 x 256 pixels (thumbnails) the default compression costs
    // little and keeps the file small; above it the fast setting saves most
    // of the time that compression takes, for a somewhat larger file.
    if (static_cast<int64_t>(width) * height > kSmallPngPixels)
        image.flags |= PNG_IMAGE_FLAG_FAST;
    // A negative row stride makes the library take the rows from the last
    // one in memory up, which flips GL's bottom-up rows into PNG's order.
    const png_int_32 stride = width * (alpha ? 4 : 3);

    std::string encodeError;
    const SaveOutcome saved = SaveFileSafely(path.c_str(), [&](SaveStream& stream) {
#ifdef _WIN32
        // Windows' C library has no streams onto functions of the program:
        // the picture is encoded into memory, and that is saved.
        const png_int_32 rowStride = bottomUp ? -stride : stride;
        png_alloc_size_t size = 0;
        std::vector<unsigned char> encoded;
        bool written = png_image_write_to_memory(&image, nullptr, &size, 0, pixels, rowStride, nullptr);
        if (written) {
            encoded.resize(size);
            written = png_image_write_to_memory(&image, encoded.data(), &size, 0, pixels, rowStride, nullptr);
        }
        if (!written) {
            encodeError = image.message;
            png_image_free(&image);
            stream.error = EIO;   // fails the save, so nothing half-made is kept
            return;
        }
        WriteBytes(stream, encoded.data(), size);
#else
        cookie_io_functions_t io{};
        io.write = WriteToSave;
        std::FILE* file = fopencookie(&stream, "w", io);
        if (!file) {
            stream.error = errno ? errno : ENOMEM;
            return;
        }
        if (!png_image_write_to_stdio(&image, file, 0, pixels, bottomUp ? -stride : stride, nullptr)) {
            encodeError = image.message;
            png_image_free(&image);
            if (!stream.error)
                stream.error = EIO;   // fails the save, so nothing half-made is kept
        }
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
