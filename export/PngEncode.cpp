#include "PngEncode.h"

#include <png.h>

#include <limits>

namespace zqm {

namespace {

// Fills the library's description of the pixels and their row stride, or
// says why they cannot be encoded.
bool Describe(const PngPixels& pixels, PngCompression compression, png_image& description, png_int_32& stride,
              std::string& error)
{
    if (!pixels.data || pixels.width <= 0 || pixels.height <= 0 || (pixels.channels != 3 && pixels.channels != 4)) {
        error = "no image to encode";
        return false;
    }
    // The library takes a row's length as a signed 32-bit number.
    if (pixels.width > std::numeric_limits<png_int_32>::max() / pixels.channels) {
        error = "the image is too wide for PNG";
        return false;
    }
    description = png_image{};
    description.version = PNG_IMAGE_VERSION;
    description.width = static_cast<png_uint_32>(pixels.width);
    description.height = static_cast<png_uint_32>(pixels.height);
    description.format = pixels.channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    if (compression == PngCompression::Fast)
        description.flags |= PNG_IMAGE_FLAG_FAST;
    // A negative row stride makes the library take the rows from the last
    // one in memory up, which flips bottom-up rows into PNG's order.
    stride = pixels.width * pixels.channels;
    if (pixels.bottomUp)
        stride = -stride;
    return true;
}

} // namespace

bool EncodePng(const PngPixels& pixels, PngCompression compression, std::string& png, std::string& error)
{
    png.clear();
    png_image description;
    png_int_32 stride = 0;
    if (!Describe(pixels, compression, description, stride, error))
        return false;

    // Compressing is most of the work, so it is done once into a buffer of
    // half the pixels' size, which a texture's PNG almost always fits; when
    // it does not, the library has said how much it needs and it is done
    // again into that.
    const png_alloc_size_t pixelBytes =
        static_cast<png_alloc_size_t>(pixels.width) * pixels.channels * description.height;
    png_alloc_size_t size = pixelBytes / 2 + 1024;
    const png_image initial = description;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const png_alloc_size_t room = size;
        png.resize(room);
        if (png_image_write_to_memory(&description, png.data(), &size, 0, pixels.data, stride, nullptr)) {
            png.resize(size);
            return true;
        }
        if (size == room || size == 0)
            break;   // a failure other than the room
        png_image_free(&description);
        description = initial;
    }
    png.clear();
    error = description.message;
    png_image_free(&description);
    return false;
}

bool EncodePng(const PngPixels& pixels, PngCompression compression, std::FILE* stream, std::string& error)
{
    png_image description;
    png_int_32 stride = 0;
    if (!Describe(pixels, compression, description, stride, error))
        return false;
    if (png_image_write_to_stdio(&description, stream, 0, pixels.data, stride, nullptr))
        return true;
    error = description.message;
    png_image_free(&description);
    return false;
}

} // namespace zqm
