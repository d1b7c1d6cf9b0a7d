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

    // Compressing is most of the work, so it is done once into a buffer of
    // half the pixels' size, which a texture's PNG almost always fits; when
    // it does not, the library has said how much it needs and it is done
    // again into that.
    const png_alloc_size_t pixelBytes = static_cast<png_alloc_size_t>(stride) * description.height;
    png_alloc_size_t size = pixelBytes / 2 + 1024;
    const png_image initial = description;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const png_alloc_size_t room = size;
        png.resize(room);
        if (png_image_write_to_memory(&description, png.data(), &size, 0, image.pixels, stride, nullptr)) {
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
