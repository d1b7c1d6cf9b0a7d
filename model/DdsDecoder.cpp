#include "DdsDecoder.h"

#include "LittleEndian.h"

#include <cstdint>
#include <cstring>
#include <new>

// The arithmetic below is the image library's, found by decoding crafted
// blocks with it and fitting every value: where it differs from the usual
// reading of a format, the comment says so. Every layout is checked against
// the library in the tests and by a fuzz target.

namespace zqm {
namespace {

struct Colour {
    unsigned char r, g, b, a;
};

// A 5:6:5 colour widened to 8 bits a channel. Red and blue repeat their top
// bits below them as usual; green is ORed with its own top three bits (not
// two), and in DXT1 blocks blue's low bits are red's top three bits, not
// blue's: the library's own reading, kept.
Colour Widen565(uint32_t packed, bool dxt1)
{
    const uint32_t red = packed >> 11 & 0x1F;
    const uint32_t green = packed >> 5 & 0x3F;
    const uint32_t blue = packed & 0x1F;
    Colour c;
    c.r = static_cast<unsigned char>(red << 3 | red >> 2);
    c.g = static_cast<unsigned char>(green << 2 | green >> 3);
    c.b = static_cast<unsigned char>(blue << 3 | (dxt1 ? red : blue) >> 2);
    c.a = 255;
    return c;
}

unsigned char Mix(unsigned a, unsigned b, unsigned weightA, unsigned weightB, unsigned divisor)
{
    return static_cast<unsigned char>((weightA * a + weightB * b + divisor / 2) / divisor);
}

// The four colours of a block. DXT1 blocks whose first colour is not above
// the second have three colours, the third being the plain (truncated) mean,
// and a fourth that is the two-thirds point with alpha 0 (not black). DXT3
// and DXT5 blocks always have four.
void BlockColours(const unsigned char* block, bool dxt1, Colour colours[4])
{
    const uint32_t first = LittleEndian16(block);
    const uint32_t second = LittleEndian16(block + 2);
    const Colour a = Widen565(first, dxt1);
    const Colour b = Widen565(second, dxt1);
    colours[0] = a;
    colours[1] = b;
    colours[3] = { Mix(a.r, b.r, 1, 2, 3), Mix(a.g, b.g, 1, 2, 3), Mix(a.b, b.b, 1, 2, 3), 255 };
    if (dxt1 && first <= second) {
        colours[2] = { static_cast<unsigned char>((a.r + b.r) / 2), static_cast<unsigned char>((a.g + b.g) / 2),
                       static_cast<unsigned char>((a.b + b.b) / 2), 255 };
        colours[3].a = 0;
    } else {
        colours[2] = { Mix(a.r, b.r, 2, 1, 3), Mix(a.g, b.g, 2, 1, 3), Mix(a.b, b.b, 2, 1, 3), 255 };
    }
}

// The eight alpha values of a DXT5 block, rounded to nearest.
void BlockAlphas(const unsigned char* block, unsigned char alphas[8])
{
    const unsigned first = block[0];
    const unsigned second = block[1];
    alphas[0] = static_cast<unsigned char>(first);
    alphas[1] = static_cast<unsigned char>(second);
    if (first > second) {
        for (unsigned i = 1; i < 7; ++i)
            alphas[i + 1] = Mix(first, second, 7 - i, i, 7);
    } else {
        for (unsigned i = 1; i < 5; ++i)
            alphas[i + 1] = Mix(first, second, 5 - i, i, 5);
        alphas[6] = 0;
        alphas[7] = 255;
    }
}

void DecodeBlocks(const unsigned char* data, const DdsLayout& layout, DdsPixels& pixels)
{
    const bool dxt1 = layout.pixelLayout == DdsPixelLayout::Dxt1;
    const int blockBytes = dxt1 ? 8 : 16;
    const int blocksWide = (layout.width + 3) / 4;
    const int blocksHigh = (layout.height + 3) / 4;
    for (int by = 0; by < blocksHigh; ++by) {
        for (int bx = 0; bx < blocksWide; ++bx) {
            const unsigned char* block = data + (static_cast<size_t>(by) * blocksWide + bx) * blockBytes;
            const unsigned char* colourBlock = dxt1 ? block : block + 8;
            Colour colours[4];
            BlockColours(colourBlock, dxt1, colours);
            const uint32_t colourIndices = LittleEndian32(colourBlock + 4);
            unsigned char alphas[8];
            uint64_t alphaBits = 0;
            if (layout.pixelLayout == DdsPixelLayout::Dxt5) {
                BlockAlphas(block, alphas);
                for (int i = 0; i < 6; ++i)
                    alphaBits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
            } else if (layout.pixelLayout == DdsPixelLayout::Dxt3) {
                alphaBits = LittleEndian64(block);
            }
            for (int y = 0; y < 4; ++y) {
                const int row = by * 4 + y;
                if (row >= layout.height)
                    break;
                for (int x = 0; x < 4; ++x) {
                    const int column = bx * 4 + x;
                    if (column >= layout.width)
                        break;
                    const int k = y * 4 + x;
                    Colour c = colours[colourIndices >> (2 * k) & 3];
                    if (layout.pixelLayout == DdsPixelLayout::Dxt5)
                        c.a = alphas[alphaBits >> (3 * k) & 7];
                    else if (layout.pixelLayout == DdsPixelLayout::Dxt3)
                        c.a = static_cast<unsigned char>((alphaBits >> (4 * k) & 0xF) * 17);
                    unsigned char* out =
                        &pixels.data[(static_cast<size_t>(row) * layout.width + column) * 4];
                    out[0] = c.r;
                    out[1] = c.g;
                    out[2] = c.b;
                    out[3] = c.a;
                }
            }
        }
    }
}

int LowestBit(uint32_t mask)
{
    int bit = 0;
    while (!(mask >> bit & 1))
        ++bit;
    return bit;
}

int BitCount(uint32_t mask)
{
    int count = 0;
    for (; mask; mask &= mask - 1)
        ++count;
    return count;
}

// One channel of uncompressed data; the check has made sure that every mask
// is one run of at most 8 bits inside the pixel. The value is moved to the
// top of the byte with zeros below, except alpha of 1 to 4 bits: 1 bit gives
// 0 or 255, 2 to 4 bits are first moved to the top of 4 bits and then that
// nibble is repeated.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    bool alpha = false;

    unsigned char Read(uint32_t pixel) const
    {
        if (mask == 0)
            return 0;
        const uint32_t value = (pixel & mask) >> shift;
        if (alpha && bits == 1)
            return value ? 255 : 0;
        if (alpha && bits <= 4)
            return static_cast<unsigned char>((value << (4 - bits)) * 17);
        return static_cast<unsigned char>(value << (8 - bits));
    }
};

void DecodeRgb(const unsigned char* data, const DdsLayout& layout, DdsPixels& pixels)
{
    Channel channels[4];
    for (int i = 0; i < 4; ++i) {
        channels[i].mask = layout.masks[i];
        channels[i].shift = layout.masks[i] ? LowestBit(layout.masks[i]) : 0;
        channels[i].bits = BitCount(layout.masks[i]);
        channels[i].alpha = i == 3;
    }
    const int outBytes = pixels.bytesPerPixel;
    const size_t count = static_cast<size_t>(layout.width) * static_cast<size_t>(layout.height);
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* in = data + i * static_cast<size_t>(layout.pixelBytes);
        uint32_t pixel = 0;
        for (int b = 0; b < layout.pixelBytes; ++b)
            pixel |= static_cast<uint32_t>(in[b]) << (8 * b);
        unsigned char* out = &pixels.data[i * static_cast<size_t>(outBytes)];
        for (int c = 0; c < outBytes; ++c)
            out[c] = channels[c].Read(pixel);
    }
    // 32-bit data without alpha: the library's last pixel repeats the one
    // before it, and the only pixel of a 1x1 image is black.
    if (layout.pixelBytes == 4 && outBytes == 3) {
        unsigned char* last = &pixels.data[(count - 1) * 3];
        if (count > 1)
            std::memcpy(last, last - 3, 3);
        else
            std::memset(last, 0, 3);
    }
}

void DecodeLuminance(const unsigned char* data, const DdsLayout& layout, DdsPixels& pixels)
{
    const bool alpha = layout.pixelLayout == DdsPixelLayout::LuminanceAlpha;
    const size_t count = static_cast<size_t>(layout.width) * static_cast<size_t>(layout.height);
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* in = data + i * (alpha ? 2 : 1);
        unsigned char* out = &pixels.data[i * 4];
        out[0] = out[1] = out[2] = in[0];
        out[3] = alpha ? in[1] : 255;
    }
}

} // namespace

bool DecodeDdsLevelZero(const unsigned char* bytes, size_t size, const DdsLayout& layout, DdsPixels& pixels,
                        std::string& reason)
{
    pixels = DdsPixels();
    if (layout.width < 1 || layout.height < 1 || layout.fileSize < static_cast<int64_t>(kDdsHeaderSize) ||
        static_cast<uint64_t>(layout.fileSize) > size ||
        layout.levelZeroSize > layout.fileSize - static_cast<int64_t>(kDdsHeaderSize)) {
        reason = "cannot decode";
        return false;
    }
    const bool rgb = layout.pixelLayout == DdsPixelLayout::Rgb;
    const int bytesPerPixel = rgb && !layout.alpha ? 3 : 4;
    try {
        pixels.data.assign(static_cast<size_t>(layout.width) * static_cast<size_t>(layout.height) *
                               static_cast<size_t>(bytesPerPixel),
                           0);
    } catch (const std::bad_alloc&) {
        pixels = DdsPixels();
        reason = "out of memory";
        return false;
    }
    pixels.width = layout.width;
    pixels.height = layout.height;
    pixels.bytesPerPixel = bytesPerPixel;
    const unsigned char* data = bytes + kDdsHeaderSize;
    switch (layout.pixelLayout) {
    case DdsPixelLayout::Dxt1:
    case DdsPixelLayout::Dxt3:
    case DdsPixelLayout::Dxt5:
        DecodeBlocks(data, layout, pixels);
        break;
    case DdsPixelLayout::Rgb:
        DecodeRgb(data, layout, pixels);
        break;
    case DdsPixelLayout::Luminance:
    case DdsPixelLayout::LuminanceAlpha:
        DecodeLuminance(data, layout, pixels);
        break;
    }
    reason.clear();
    return true;
}

bool DecodeCheckedDdsWithOwnDecoder(const unsigned char* bytes, size_t used, const DdsLayout& layout,
                                    std::string& reason, const std::function<void(const DecodedPixels&)>& use)
{
    DdsPixels decoded;
    if (!DecodeDdsLevelZero(bytes, used, layout, decoded, reason))
        return false;
    DecodedPixels pixels;
    pixels.width = decoded.width;
    pixels.height = decoded.height;
    pixels.bytesPerPixel = decoded.bytesPerPixel;
    pixels.data = decoded.data.data();
    use(pixels);
    return true;
}

} // namespace zqm
