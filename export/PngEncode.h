#pragma once
// PNG encoding with libpng, the one place that knows the library's writer:
// the glTF writer's images and zqmtool's renders. The bytes go into memory or
// into a stream; where they end up is the caller's.

#include <cstdio>
#include <string>

namespace zqm {

// width x height pixels of channels bytes each (3: RGB; 4: RGBA, alpha last
// and not premultiplied), rows tightly packed. With bottomUp the first row in
// memory is the picture's bottom row, as GL reads pixels back.
struct PngPixels {
    int width = 0;
    int height = 0;
    int channels = 0;
    const unsigned char* data = nullptr;
    bool bottomUp = false;
};

// Smallest: the library's default choice among all row filters, for the
// smallest file. Fast: its fast setting, which takes half the time or less
// for a somewhat larger file.
enum class PngCompression { Smallest, Fast };

// Encodes the pixels as an 8-bit RGB or RGBA PNG into png. Returns false with
// the reason in error (and png empty).
bool EncodePng(const PngPixels& pixels, PngCompression compression, std::string& png, std::string& error);

// The same, written to stream as it is made, with no copy of the file in
// memory. The stream is left open: a write that its buffer takes and its
// flush then refuses shows only in the caller's fflush or fclose.
bool EncodePng(const PngPixels& pixels, PngCompression compression, std::FILE* stream, std::string& error);

} // namespace zqm
