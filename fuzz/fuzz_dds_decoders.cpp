// libFuzzer target: any bytes as a DDS file, decoded by the image library and
// by the program's own decoder, which must agree on whether the file decodes
// and, when it does, on every byte of the pixels. Any difference aborts.
#include "DdsCheck.h"
#include "DdsDecoder.h"
#include "DdsImageLibrary.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// One decoder's result; the sizes stay 0 and the pixels empty when no pixels are handed to Keep.
struct Outcome {
    bool decoded = false;
    std::string reason;
    int width = 0, height = 0, bytesPerPixel = 0;
    std::vector<unsigned char> pixels;
};

// Copies the pixels out so they can be compared once both decoders have returned. The cast makes
// the whole product size_t: 32768 x 16384 x 4 is 2^31, too large for a 32-bit int.
void Keep(Outcome& outcome, const DecodedPixels& pixels)
{
    outcome.width = pixels.width;
    outcome.height = pixels.height;
    outcome.bytesPerPixel = pixels.bytesPerPixel;
    outcome.pixels.assign(pixels.data,
                          pixels.data + static_cast<size_t>(pixels.width) * pixels.height * pixels.bytesPerPixel);
}

[[noreturn]] void Differ(const char* what, const Outcome& library, const Outcome& own)
{
    std::fprintf(stderr, "fuzz_dds_decoders: %s differ: image library %s %dx%d x%d, own decoder %s %dx%d x%d\n",
                 what, library.decoded ? "decoded" : library.reason.c_str(), library.width, library.height,
                 library.bytesPerPixel, own.decoded ? "decoded" : own.reason.c_str(), own.width, own.height,
                 own.bytesPerPixel);
    // Stops at the shorter array, so nothing is printed when one side kept no pixels. With 4 bytes
    // per pixel and width 256, byte 4103 is row 4, column 1, channel 3.
    for (size_t i = 0; i < library.pixels.size() && i < own.pixels.size(); ++i) {
        if (library.pixels[i] != own.pixels[i]) {
            std::fprintf(stderr, "first differing byte %zu: image library %d, own decoder %d\n", i,
                         library.pixels[i], own.pixels[i]);
            break;
        }
    }
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // libFuzzer's input must not be modified, and the preparation takes a mutable pointer, so it
    // works on a copy.
    std::vector<unsigned char> bytes(data, data + size);
    const int64_t used = PrepareDdsForDecoder(bytes.data(), bytes.size());
    DdsLayout layout;
    if (used == 0 || !CheckDdsHeader(bytes.data(), layout))
        return 0;
    // Each decoder gets its own copy of the checked bytes.
    std::vector<unsigned char> forLibrary = bytes;
    Outcome library, own;
    library.decoded = zqm::DecodeCheckedDdsWithImageLibrary(
        forLibrary.data(), static_cast<size_t>(used), layout, library.reason,
        [&](const DecodedPixels& pixels) { Keep(library, pixels); });
    own.decoded = zqm::DecodeCheckedDdsWithOwnDecoder(bytes.data(), static_cast<size_t>(used), layout, own.reason,
                                                      [&](const DecodedPixels& pixels) { Keep(own, pixels); });
    // The reasons are left out of the comparison: both decoders may refuse a file in different
    // words.
    if (library.decoded != own.decoded)
        Differ("outcomes", library, own);
    // Compared before the pixels because equal bytes can hide different shapes: 2x8 and 4x4 at 4
    // bytes per pixel both hold 64 bytes.
    if (library.width != own.width || library.height != own.height || library.bytesPerPixel != own.bytesPerPixel)
        Differ("image sizes", library, own);
    if (library.pixels != own.pixels)
        Differ("pixels", library, own);
    return 0;
}
