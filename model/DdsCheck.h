#pragma once
// Checks the bytes of a DDS file before the image library decodes them.
// The library's DDS decoder trusts the header: it reads as many bytes as the
// header's linear size says, sums image sizes in 32 bits and takes the bit
// count of uncompressed data as given. So only headers whose every level we
// can size exactly, and whose bytes the file really holds, reach it, and the
// level-0 size it reads is the one computed here.
//
// Accepted: magic "DDS ", header size 124, pixel-format size 32; DXT1, DXT3
// or DXT5 data; uncompressed RGB of 8 or 16 bits, 24 bits (no alpha) or 32
// bits whose every mask is one run of at most 8 bits inside the pixel; or
// luminance of 8 bits (no alpha) or 8 bits with 8 bits of alpha in the byte
// after it; width and height 1 to 16384; one slice (no cube maps, no volumes,
// no DX10 header); at most the full mip chain. Everything else is refused,
// with a reason a person can act on: "DDS format not supported (ATI2)",
// "truncated: 4096 of 43832 bytes".

#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t kDdsHeaderSize = 128;  // the magic and the 124-byte header
constexpr uint32_t kDdsMaxSide = 16384;

// How the level-0 bytes of an accepted file are laid out.
enum class DdsPixelLayout {
    Dxt1,
    Dxt3,
    Dxt5,
    Rgb,             // 8, 16, 24 or 32 bits a pixel, each channel under its mask
    Luminance,       // one byte of grey
    LuminanceAlpha,  // a byte of grey, then a byte of alpha
};

// The sizes that an accepted header implies, in bytes, and the layout.
struct DdsLayout {
    int32_t width = 0;          // of level 0, in pixels
    int32_t height = 0;
    int64_t levelZeroSize = 0;  // the first (largest) image
    int64_t fileSize = 0;       // header plus every level the decoder reads
    int32_t levelCount = 0;     // levels the decoder reads, 1 when no mip chain
    DdsPixelLayout pixelLayout = DdsPixelLayout::Dxt1;
    int32_t pixelBytes = 0;     // bytes a pixel of uncompressed data
    bool alpha = false;         // uncompressed RGB: the header's alpha flag
    uint32_t masks[4] = {};     // uncompressed RGB: red, green, blue, alpha
};

// Checks the kDdsHeaderSize bytes at header. Returns false when the decoder
// must not see this file, and then says why in reason when it is given;
// otherwise fills layout.
bool CheckDdsHeader(const unsigned char* header, DdsLayout& layout, std::string* reason = nullptr);

// Why a file of size bytes, too short for a header, is refused: "empty file",
// "not a DDS file", or "truncated: N of 128 bytes" when what is there starts
// like a DDS file.
std::string ShortDdsFileReason(const unsigned char* bytes, size_t size);

// "truncated: have of need bytes".
std::string TruncatedReason(int64_t have, int64_t need);

// Checks the size bytes of a whole file: the header, and that the file holds
// every level. When it passes, writes the computed level-0 size into the
// header's linear size and marks it as given, so that the decoder reads
// exactly the levels checked here. Returns the number of leading bytes to hand
// to the decoder (layout.fileSize), or 0 when the file is refused, with why in
// reason when it is given.
int64_t PrepareDdsForDecoder(unsigned char* bytes, size_t size, std::string* reason = nullptr);
