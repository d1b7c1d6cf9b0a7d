#include "DdsCheck.h"

#include <algorithm>

namespace {

// Byte offsets of the header fields, counted from the start of the file.
constexpr size_t kHeaderSizeAt = 4;
constexpr size_t kFlagsAt = 8;
constexpr size_t kHeightAt = 12;
constexpr size_t kWidthAt = 16;
constexpr size_t kLinearSizeAt = 20;
constexpr size_t kDepthAt = 24;
constexpr size_t kMipMapCountAt = 28;
constexpr size_t kPixelFormatSizeAt = 76;
constexpr size_t kPixelFlagsAt = 80;
constexpr size_t kFourCCAt = 84;
constexpr size_t kBitCountAt = 88;
constexpr size_t kRedMaskAt = 92;
constexpr size_t kGreenMaskAt = 96;
constexpr size_t kBlueMaskAt = 100;
constexpr size_t kAlphaMaskAt = 104;
constexpr size_t kCaps2At = 112;

// Header flags.
constexpr uint32_t kMipMapCountGiven = 0x00020000;
constexpr uint32_t kLinearSizeGiven = 0x00080000;
// Pixel-format flags.
constexpr uint32_t kAlphaPixels = 0x00000001;
constexpr uint32_t kFourCCGiven = 0x00000004;
constexpr uint32_t kRgbPixels = 0x00000040;
constexpr uint32_t kLuminance = 0x00020000;
// Second capability word.
constexpr uint32_t kCubeMap = 0x00000200;
constexpr uint32_t kVolume = 0x00200000;

constexpr uint32_t FourCC(char a, char b, char c, char d)
{
    return static_cast<uint32_t>(static_cast<unsigned char>(a)) |
           static_cast<uint32_t>(static_cast<unsigned char>(b)) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(c)) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(d)) << 24;
}

uint32_t Field(const unsigned char* header, size_t at)
{
    const unsigned char* p = header + at;
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void SetField(unsigned char* header, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        header[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// The decoder takes these two layouts of 10-bit channels for 16-bit data and
// gets them wrong: red and blue change places and the alpha is lost, and
// without the alpha flag it fills a byte image with 16-bit values.
bool HasTenBitChannels(const unsigned char* header)
{
    const uint32_t red = Field(header, kRedMaskAt);
    const uint32_t green = Field(header, kGreenMaskAt);
    const uint32_t blue = Field(header, kBlueMaskAt);
    const uint32_t alpha = Field(header, kAlphaMaskAt);
    return green == 0x000FFC00 && alpha == 0xC0000000 &&
           ((red == 0x3FF00000 && blue == 0x000003FF) || (red == 0x000003FF && blue == 0x3FF00000));
}

// Bytes per 4x4 block for block-compressed data, or bytes per pixel for
// uncompressed data; 0 for a pixel format the decoder is not given.
struct PixelSize {
    int64_t blockBytes = 0;
    int64_t pixelBytes = 0;
};

PixelSize PixelSizeOf(const unsigned char* header)
{
    const uint32_t flags = Field(header, kPixelFlagsAt);
    PixelSize size;
    if (flags & kFourCCGiven) {
        const uint32_t fourCC = Field(header, kFourCCAt);
        if (fourCC == FourCC('D', 'X', 'T', '1'))
            size.blockBytes = 8;
        else if (fourCC == FourCC('D', 'X', 'T', '3') || fourCC == FourCC('D', 'X', 'T', '5'))
            size.blockBytes = 16;
        return size;
    }
    // Uncompressed: RGB only. 24-bit data with the alpha flag would be read
    // four bytes at a time into a 4-byte image, one byte past the data.
    if (!(flags & kRgbPixels) || (flags & kLuminance))
        return size;
    const bool alpha = (flags & kAlphaPixels) != 0;
    const uint32_t bitCount = Field(header, kBitCountAt);
    if (((bitCount == 24 && !alpha) || bitCount == 32) && !HasTenBitChannels(header))
        size.pixelBytes = bitCount / 8;
    return size;
}

// Levels in the full mip chain of a width x height image: down to 1 x 1.
int32_t FullChainLength(uint32_t width, uint32_t height)
{
    uint32_t side = std::max(width, height);
    int32_t levels = 1;
    while (side > 1) {
        side /= 2;
        ++levels;
    }
    return levels;
}

} // namespace

bool CheckDdsHeader(const unsigned char* header, DdsLayout& layout)
{
    if (header[0] != 'D' || header[1] != 'D' || header[2] != 'S' || header[3] != ' ')
        return false;
    if (Field(header, kHeaderSizeAt) != 124 || Field(header, kPixelFormatSizeAt) != 32)
        return false;

    const uint32_t width = Field(header, kWidthAt);
    const uint32_t height = Field(header, kHeightAt);
    if (width < 1 || width > kDdsMaxSide || height < 1 || height > kDdsMaxSide)
        return false;
    if (Field(header, kDepthAt) > 1 || (Field(header, kCaps2At) & (kCubeMap | kVolume)))
        return false;

    const PixelSize pixel = PixelSizeOf(header);
    if (pixel.blockBytes == 0 && pixel.pixelBytes == 0)
        return false;

    // The decoder reads the stated number of levels only when the count's flag
    // is set and the count is not 0; it never stops on its own at 1 x 1.
    const uint32_t flags = Field(header, kFlagsAt);
    const uint32_t stated = Field(header, kMipMapCountAt);
    const uint32_t levels = (flags & kMipMapCountGiven) && stated != 0 ? stated : 1;
    if (levels > static_cast<uint32_t>(FullChainLength(width, height)))
        return false;

    int64_t w = width;
    int64_t h = height;
    int64_t total = kDdsHeaderSize;
    for (uint32_t level = 0; level < levels; ++level) {
        const int64_t bytes = pixel.blockBytes ? ((w + 3) / 4) * ((h + 3) / 4) * pixel.blockBytes
                                               : w * h * pixel.pixelBytes;
        if (level == 0)
            layout.levelZeroSize = bytes;
        total += bytes;
        w = std::max<int64_t>(w / 2, 1);
        h = std::max<int64_t>(h / 2, 1);
    }
    layout.fileSize = total;
    layout.levelCount = static_cast<int32_t>(levels);
    return true;
}

int64_t PrepareDdsForDecoder(unsigned char* bytes, size_t size)
{
    DdsLayout layout;
    if (size < kDdsHeaderSize || !CheckDdsHeader(bytes, layout))
        return 0;
    if (static_cast<uint64_t>(layout.fileSize) > size)
        return 0;
    // With the flag set the decoder reads the linear size for level 0 and
    // works out the other levels from the dimensions, as above.
    SetField(bytes, kLinearSizeAt, static_cast<uint32_t>(layout.levelZeroSize));
    SetField(bytes, kFlagsAt, Field(bytes, kFlagsAt) | kLinearSizeGiven);
    return layout.fileSize;
}
