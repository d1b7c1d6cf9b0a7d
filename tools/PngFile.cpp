#include "PngFile.h"

#include <png.h>

#include <cstdint>

bool WritePngRgb(const std::string& path, int width, int height, const unsigned char* pixels,
                 bool bottomUp, std::string& error)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    // Up to 256 x 256 pixels (thumbnails) the default compression costs
    // little and keeps the file small; above it the fast setting saves most
    // of the time that compression takes, for a somewhat larger file.
    if (static_cast<int64_t>(width) * height > kSmallPngPixels)
        image.flags |= PNG_IMAGE_FLAG_FAST;
    // A negative row stride makes the library take the rows from the last
    // one in memory up, which flips GL's bottom-up rows into PNG's order.
    const png_int_32 stride = width * 3;
    if (png_image_write_to_file(&image, path.c_str(), 0, pixels, bottomUp ? -stride : stride, nullptr))
        return true;
    error = image.message;
    png_image_free(&image);
    return false;
}
