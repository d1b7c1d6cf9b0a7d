#pragma once
// The program's own DDS decoder, for builds without the image library. It
// gives, byte for byte, the pixels that the image library gives for every
// layout that CheckDdsHeader accepts, quirks included, so that a texture looks
// the same and an export has the same bytes whichever decoder was built in.
// No toolkit, no image library, no lock: it keeps no state.

#include "DdsCheck.h"
#include "DdsImage.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace zqm {

// Level 0 of a DDS file as the image library hands it over after DecodeDds's
// conversion: 3 (RGB) or 4 (RGBA) bytes a pixel, rows tightly packed, row 0
// the file's first row.
struct DdsPixels {
    int width = 0;
    int height = 0;
    int bytesPerPixel = 0;
    std::vector<unsigned char> data;
};

// Decodes level 0 of the size bytes of a DDS file whose header passed
// CheckDdsHeader with layout, and that holds every byte the layout names.
// Returns false, with why in reason, only when the pixels' memory cannot be
// had ("out of memory") or the bytes are not what layout says.
bool DecodeDdsLevelZero(const unsigned char* bytes, size_t size, const DdsLayout& layout, DdsPixels& pixels,
                        std::string& reason);

// The same for DecodeDds: decodes the used bytes of a file that
// PrepareDdsForDecoder has passed and hands level 0 to use.
bool DecodeCheckedDdsWithOwnDecoder(const unsigned char* bytes, size_t used, const DdsLayout& layout,
                                    std::string& reason, const std::function<void(const DecodedPixels&)>& use);

} // namespace zqm
