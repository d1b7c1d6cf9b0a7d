#include "GltfPng.h"

#include <png.h>

#include <limits>

bool EncodePng(const GltfImage& image, std::string& png, std::string& error)
{
    if (!image.pixels || image.width <= 0 || image.height <= 0 ||
        (image.bytesPerPixel != 3 && image.bytesPerPixel != 4)) {
        error = "no image to encode";
        return false;
    }
    // The library takes a row's length as a signed 32-bit number.
    if (image.width > std::numeric_limits<png_int_32>::max() / image.bytesPerPixel) {
        error = "the image is too wide for PNG";
        return false;
    }
    png_image description{};
    description.version = PNG_IMAGE_VERSION;
    description.width = static_cast<png_uint_32>(image.width);
    description.height = static_cast<png_uint_32>(image.height);
    description.format = image.bytesPerPixel == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    // The library's fast setting takes half the time or less of its default
    // choice among all row filters, and on decoded DDS textures (block
    // compressed or smooth) the files come out within a few percent of the
    // default's size, some of them smaller.
    description.flags |= PNG_IMAGE_FLAG_FAST;
    const png_int_32 stride = image.width * image.bytesPerPixel;

    // The first call only measures; the second fills the buffer.
    png_alloc_size_t size = 0;
    if (png_image_write_to_memory(&description, nullptr, &size, 0, image.pixels, stride, nullptr)) {
        png.resize(size);
        if (png_image_write_to_memory(&description, png.data(), &size, 0, image.pixels, stride,
                                      nullptr)) {
            png.resize(size);
            return true;
        }
    }
    error = description.message;
    png_image_free(&description);
    return false;
}
