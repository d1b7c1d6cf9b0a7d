#include "DdsCheck.h"

#include "LittleEndian.h"

#include <algorithm>
#include <cstdio>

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
constexpr uint32_t kAlphaOnly = 0x00000002;
constexpr uint32_t kFourCCGiven = 0x00000004;
constexpr uint32_t kRgbPixels = 0x00000040;
constexpr uint32_t kYuv = 0x00000200;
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

uint32_t Field(const unsigned char* header, size_t at) { return zqm::LittleEndian32(header + at); }

void SetField(unsigned char* header, size_t at, uint32_t value) { zqm::PutLittleEndian32(header + at, value); }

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
// uncompressed data; both 0 for a pixel format the decoder is not given, and
// then refused names it.
struct PixelSize {
    int64_t blockBytes = 0;
    int64_t pixelBytes = 0;
    DdsPixelLayout layout = DdsPixelLayout::Dxt1;
    std::string refused;
};

std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// The code as its four characters when they are printable, else in hex.
std::string FourCCName(uint32_t fourCC)
{
    std::string name;
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>(fourCC >> (8 * i));
        if (c < 0x21 || c > 0x7E)
            return "FourCC " + Hex(fourCC);
        name += c;
    }
    return name;
}

// "32-bit RGBA", "8-bit luminance", "16-bit alpha": what the header says
// uncompressed data hold.
std::string UncompressedName(uint32_t flags, uint32_t bitCount)
{
    const bool alpha = (flags & kAlphaPixels) != 0;
    std::string kind;
    if (flags & kLuminance)
        kind = (flags & kRgbPixels) ? "luminance and RGB" : alpha ? "luminance+alpha" : "luminance";
    else if (flags & kRgbPixels)
        kind = alpha ? "RGBA" : "RGB";
    else if (flags & kYuv)
        kind = "YUV";
    else if (flags & (kAlphaPixels | kAlphaOnly))
        kind = "alpha";
    else
        kind = "no colour layout";
    return std::to_string(bitCount) + "-bit " + kind;
}

// The grey layouts taken: one byte of grey, or a byte of grey followed by a
// byte of alpha. The image library misreads other masks in these sizes.
int64_t LuminanceBytes(const unsigned char* header, uint32_t flags)
{
    const uint32_t bitCount = Field(header, kBitCountAt);
    const uint32_t grey = Field(header, kRedMaskAt);
    const uint32_t alphaMask = Field(header, kAlphaMaskAt);
    if (flags & kAlphaPixels)
        return bitCount == 16 && grey == 0x00FF && alphaMask == 0xFF00 ? 2 : 0;
    return bitCount == 8 && grey == 0xFF ? 1 : 0;
}

// The decoder reads a channel right when its mask is one run of at most 8
// bits inside the pixel. A wider channel comes out as the low byte of its
// value, a mask with gaps as something else again, and one that reaches past
// the pixel reads the next pixel's bytes (past the data, at the last one).
bool MaskReadRight(uint32_t mask, uint32_t bitCount)
{
    if (mask == 0)
        return true;
    if (bitCount < 32 && (mask >> bitCount) != 0)
        return false;
    const uint32_t run = mask >> __builtin_ctz(mask);
    return (run & (run + 1)) == 0 && run <= 0xFF;
}

std::string MaskList(const unsigned char* header, bool alpha)
{
    std::string list = ", masks " + Hex(Field(header, kRedMaskAt)) + " " + Hex(Field(header, kGreenMaskAt)) +
                       " " + Hex(Field(header, kBlueMaskAt));
    if (alpha)
        list += " " + Hex(Field(header, kAlphaMaskAt));
    return list;
}

PixelSize PixelSizeOf(const unsigned char* header)
{
    const uint32_t flags = Field(header, kPixelFlagsAt);
    PixelSize size;
    if (flags & kFourCCGiven) {
        const uint32_t fourCC = Field(header, kFourCCAt);
        if (fourCC == FourCC('D', 'X', 'T', '1')) {
            size.blockBytes = 8;
            size.layout = DdsPixelLayout::Dxt1;
        } else if (fourCC == FourCC('D', 'X', 'T', '3') || fourCC == FourCC('D', 'X', 'T', '5')) {
            size.blockBytes = 16;
            size.layout = fourCC == FourCC('D', 'X', 'T', '3') ? DdsPixelLayout::Dxt3 : DdsPixelLayout::Dxt5;
        } else
            size.refused = FourCCName(fourCC);
        return size;
    }
    const uint32_t bitCount = Field(header, kBitCountAt);
    const bool alpha = (flags & kAlphaPixels) != 0;
    if ((flags & kLuminance) && !(flags & kRgbPixels)) {
        size.pixelBytes = LuminanceBytes(header, flags);
        size.layout = size.pixelBytes == 2 ? DdsPixelLayout::LuminanceAlpha : DdsPixelLayout::Luminance;
    } else if ((flags & kRgbPixels) && !(flags & kLuminance)) {
        // 24-bit data with the alpha flag would be read four bytes at a time
        // into a 4-byte image, one byte past the data.
        if (HasTenBitChannels(header)) {
            size.refused = UncompressedName(flags, bitCount) + " in 10-bit channels";
            return size;
        }
        if (bitCount == 8 || bitCount == 16 || (bitCount == 24 && !alpha) || bitCount == 32) {
            const bool masksRight = MaskReadRight(Field(header, kRedMaskAt), bitCount) &&
                                    MaskReadRight(Field(header, kGreenMaskAt), bitCount) &&
                                    MaskReadRight(Field(header, kBlueMaskAt), bitCount) &&
                                    (!alpha || MaskReadRight(Field(header, kAlphaMaskAt), bitCount));
            if (!masksRight) {
                size.refused = UncompressedName(flags, bitCount) + MaskList(header, alpha);
                return size;
            }
            size.pixelBytes = bitCount / 8;
            size.layout = DdsPixelLayout::Rgb;
        }
    }
    if (size.pixelBytes == 0) {
        size.refused = UncompressedName(flags, bitCount);
        if ((flags & kLuminance) && !(flags & kRgbPixels))
            size.refused += ", masks " + Hex(Field(header, kRedMaskAt)) + " " + Hex(Field(header, kAlphaMaskAt));
    }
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

bool CheckDdsHeader(const unsigned char* header, DdsLayout& layout, std::string* reason)
{
    const auto refuse = [reason](const std::string& why) {
        if (reason)
            *reason = why;
        return false;
    };
    if (header[0] != 'D' || header[1] != 'D' || header[2] != 'S' || header[3] != ' ')
        return refuse("not a DDS file");
    const uint32_t headerSize = Field(header, kHeaderSizeAt);
    if (headerSize != 124)
        return refuse("damaged DDS header (header size " + std::to_string(headerSize) + ", not 124)");
    const uint32_t pixelFormatSize = Field(header, kPixelFormatSizeAt);
    if (pixelFormatSize != 32)
        return refuse("damaged DDS header (pixel format size " + std::to_string(pixelFormatSize) +
                      ", not 32)");

    const uint32_t width = Field(header, kWidthAt);
    const uint32_t height = Field(header, kHeightAt);
    if (width < 1 || width > kDdsMaxSide || height < 1 || height > kDdsMaxSide)
        return refuse("image size " + std::to_string(width) + "x" + std::to_string(height) +
                      " not supported (sides of 1 to " + std::to_string(kDdsMaxSide) + ")");
    if (Field(header, kCaps2At) & kCubeMap)
        return refuse("DDS cube maps not supported");
    if (Field(header, kDepthAt) > 1 || (Field(header, kCaps2At) & kVolume))
        return refuse("DDS volume textures not supported");

    const PixelSize pixel = PixelSizeOf(header);
    if (pixel.blockBytes == 0 && pixel.pixelBytes == 0)
        return refuse("DDS format not supported (" + pixel.refused + ")");

    // The decoder reads the stated number of levels only when the count's flag
    // is set and the count is not 0; it never stops on its own at 1 x 1.
    const uint32_t flags = Field(header, kFlagsAt);
    const uint32_t stated = Field(header, kMipMapCountAt);
    const uint32_t levels = (flags & kMipMapCountGiven) && stated != 0 ? stated : 1;
    const int32_t chain = FullChainLength(width, height);
    if (levels > static_cast<uint32_t>(chain))
        return refuse("too many DDS mip levels (" + std::to_string(levels) + "; at most " +
                      std::to_string(chain) + " for " + std::to_string(width) + "x" + std::to_string(height) + ")");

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
    layout.width = static_cast<int32_t>(width);
    layout.height = static_cast<int32_t>(height);
    layout.fileSize = total;
    layout.levelCount = static_cast<int32_t>(levels);
    layout.pixelLayout = pixel.layout;
    layout.pixelBytes = static_cast<int32_t>(pixel.pixelBytes);
    layout.alpha = (Field(header, kPixelFlagsAt) & kAlphaPixels) != 0;
    layout.masks[0] = Field(header, kRedMaskAt);
    layout.masks[1] = Field(header, kGreenMaskAt);
    layout.masks[2] = Field(header, kBlueMaskAt);
    layout.masks[3] = Field(header, kAlphaMaskAt);
    return true;
}

std::string TruncatedReason(int64_t have, int64_t need)
{
    return "truncated: " + std::to_string(have) + " of " + std::to_string(need) + " bytes";
}

std::string ShortDdsFileReason(const unsigned char* bytes, size_t size)
{
    if (size == 0)
        return "empty file";
    static const char kMagic[] = "DDS ";
    const bool startsLikeDds = std::equal(bytes, bytes + std::min<size_t>(size, 4), kMagic);
    return startsLikeDds ? TruncatedReason(static_cast<int64_t>(size), kDdsHeaderSize) : "not a DDS file";
}

int64_t PrepareDdsForDecoder(unsigned char* bytes, size_t size, std::string* reason)
{
    if (size < kDdsHeaderSize) {
        if (reason)
            *reason = ShortDdsFileReason(bytes, size);
        return 0;
    }
    DdsLayout layout;
    if (!CheckDdsHeader(bytes, layout, reason))
        return 0;
    if (static_cast<uint64_t>(layout.fileSize) > size) {
        if (reason)
            *reason = TruncatedReason(static_cast<int64_t>(size), layout.fileSize);
        return 0;
    }
    // With the flag set the decoder reads the linear size for level 0 and
    // works out the other levels from the dimensions, as above.
    SetField(bytes, kLinearSizeAt, static_cast<uint32_t>(layout.levelZeroSize));
    SetField(bytes, kFlagsAt, Field(bytes, kFlagsAt) | kLinearSizeGiven);
    return layout.fileSize;
}
