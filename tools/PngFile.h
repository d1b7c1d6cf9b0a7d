#pragma once
// Saving a picture as a PNG file.

#include <string>

namespace zqm {

// Pictures of at most this many pixels are compressed for size, larger ones
// for speed.
constexpr long long kSmallPngPixels = 256 * 256;

// Writes width x height RGB pixels, 3 bytes each, rows tightly packed, as a
// PNG file at path, whatever the path's name ends with. With bottomUp the
// first row in memory is the picture's bottom row, as GL reads pixels back.
// On failure returns false with the reason in error.
bool WritePngRgb(const std::string& path, int width, int height, const unsigned char* pixels,
                 bool bottomUp, std::string& error);
// The same for RGBA pixels, 4 bytes each, alpha last and not premultiplied.
bool WritePngRgba(const std::string& path, int width, int height, const unsigned char* pixels,
                  bool bottomUp, std::string& error);

} // namespace zqm
