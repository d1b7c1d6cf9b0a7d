#include "DdsImageLibrary.h"

#include <IL/il.h>
#include <IL/ilu.h>

#include <mutex>

namespace zqm {
namespace {

std::mutex& DecoderLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

bool DecodeCheckedDdsWithImageLibrary(unsigned char* bytes, size_t used, const DdsLayout& layout,
                                      std::string& reason, const std::function<void(const DecodedPixels&)>& use)
{
    std::lock_guard<std::mutex> hold(DecoderLock());
    ilInit();
    iluInit();
    reason = "cannot decode";
    if (!ilLoadL(IL_DDS, bytes, static_cast<ILuint>(used)))
        return false;
    // What is not already RGB or RGBA in bytes (luminance, luminance with
    // alpha) becomes RGBA.
    const ILint format = ilGetInteger(IL_IMAGE_FORMAT);
    const bool plain = ilGetInteger(IL_IMAGE_TYPE) == IL_UNSIGNED_BYTE && (format == IL_RGB || format == IL_RGBA);
    if (!plain && ilConvertImage(IL_RGBA, IL_UNSIGNED_BYTE) != IL_TRUE)
        return false;

    DecodedPixels pixels;
    pixels.width = ilGetInteger(IL_IMAGE_WIDTH);
    pixels.height = ilGetInteger(IL_IMAGE_HEIGHT);
    pixels.bytesPerPixel = ilGetInteger(IL_IMAGE_BYTES_PER_PIXEL);
    pixels.data = ilGetData();
    // The image must be the one the header describes, so that nobody reads
    // past what the decoder holds.
    const int64_t need = int64_t(pixels.width) * pixels.height * pixels.bytesPerPixel;
    if (pixels.width != layout.width || pixels.height != layout.height || ilGetInteger(IL_IMAGE_DEPTH) != 1 ||
        (pixels.bytesPerPixel != 3 && pixels.bytesPerPixel != 4) || !pixels.data ||
        ilGetInteger(IL_IMAGE_SIZE_OF_DATA) < need)
        return false;
    reason.clear();
    use(pixels);
    return true;
}

} // namespace zqm
