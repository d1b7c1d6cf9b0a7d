#include "PngFile.h"

#include <png.h>

bool WritePngRgb(const std::string& path, int width, int height, const unsigned char* pixels,
                 bool bottomUp, std::string& error)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    // A negative row stride makes the library take the rows from the last
    // one in memory up, which flips GL's bottom-up rows into PNG's order.
    const png_int_32 stride = width * 3;
    if (png_image_write_to_file(&image, path.c_str(), 0, pixels, bottomUp ? -stride : stride, nullptr))
        return true;
    error = image.message;
    png_image_free(&image);
    return false;
}
