// The program's own DDS decoder held against the image library's: for every
// layout the header check takes, at uneven sizes and with mip chains, on
// files written field by field with random data, on the kept regression
// inputs and the sample's textures, and on files as ImageMagick, nvcompress
// and Pillow write them, the two must give the same pixels, byte for byte.
#include "DdsCheck.h"
#include "DdsDecoder.h"
#include "DdsImageLibrary.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

using namespace zqmtest;

namespace {

// What one decoder made of one file. When preparation, the header check or the decoder refuses,
// decoded stays false, reason is there for the failure message, and the sizes and pixels keep
// their empty defaults unless the decoder handed over an image.
struct Outcome {
    bool decoded = false;
    std::string reason;
    int width = 0, height = 0, bytesPerPixel = 0;
    std::vector<unsigned char> pixels;
};

// The bytes are taken by value because preparation gets a writable pointer into them. Each run
// therefore starts from the file as it was read, whatever the run before did to its own copy.
Outcome Decode(std::vector<unsigned char> bytes, bool own)
{
    Outcome outcome;
    // Zero means refused. Any other result is the length passed on to the decoder, in place of the
    // size of the buffer.
    const int64_t used = PrepareDdsForDecoder(bytes.data(), bytes.size(), &outcome.reason);
    DdsLayout layout;
    if (used == 0 || !CheckDdsHeader(bytes.data(), layout, &outcome.reason))
        return outcome;
    // The decoder hands its image to this callback, which copies the pixels out so that the
    // outcome owns them. Rows are taken as packed without padding: 13x7 at 4 bytes per pixel is
    // 364 bytes. The cast comes first so that the whole product is worked out in size_t.
    const auto keep = [&](const DecodedPixels& pixels) {
        outcome.width = pixels.width;
        outcome.height = pixels.height;
        outcome.bytesPerPixel = pixels.bytesPerPixel;
        outcome.pixels.assign(pixels.data, pixels.data + static_cast<size_t>(pixels.width) * pixels.height *
                                                             pixels.bytesPerPixel);
    };
    // Both decoders get the same arguments after the same preparation, so a difference in the
    // outcomes comes from the decoding itself.
    outcome.decoded = own ? zqm::DecodeCheckedDdsWithOwnDecoder(bytes.data(), static_cast<size_t>(used), layout,
                                                                outcome.reason, keep)
                          : zqm::DecodeCheckedDdsWithImageLibrary(bytes.data(), static_cast<size_t>(used), layout,
                                                                  outcome.reason, keep);
    return outcome;
}

// Both decoders take the file and give the same image; on a difference, the
// first differing pixel is named.
void ExpectSameDecoding(const std::vector<unsigned char>& file)
{
    const Outcome library = Decode(file, false);
    const Outcome own = Decode(file, true);
    // A file that both decoders refuse fails here too; agreeing on a refusal is not enough. The
    // library is checked first, so its reason is the one shown when both refuse.
    ASSERT_TRUE(library.decoded) << library.reason;
    ASSERT_TRUE(own.decoded) << own.reason;
    ASSERT_EQ(own.width, library.width);
    ASSERT_EQ(own.height, library.height);
    ASSERT_EQ(own.bytesPerPixel, library.bytesPerPixel);
    // This has to hold before the comparison below, which walks the library's pixels for as long
    // as the own decoder's last and would run past the end of a shorter array.
    ASSERT_EQ(own.pixels.size(), library.pixels.size());
    const auto differ = std::mismatch(own.pixels.begin(), own.pixels.end(), library.pixels.begin());
    if (differ.first != own.pixels.end()) {
        // The byte offset is turned back into a place in the image. At 13 pixels wide and 4 bytes
        // per pixel, offset 109 is pixel 27, reported as (1, 2) byte 1.
        const size_t at = static_cast<size_t>(differ.first - own.pixels.begin());
        const size_t pixel = at / static_cast<size_t>(own.bytesPerPixel);
        ADD_FAILURE() << "pixel (" << pixel % static_cast<size_t>(own.width) << ", "
                      << pixel / static_cast<size_t>(own.width) << ") byte " << at % own.bytesPerPixel
                      << ": own decoder " << int(*differ.first) << ", image library " << int(*differ.second);
    }
}

std::vector<unsigned char> ReadFileBytes(const std::string& path)
{
    const std::string text = ReadFileText(path);
    return std::vector<unsigned char>(text.begin(), text.end());
}

// ---------------------------------------------------------------------------
// Files written field by field: every accepted layout, random data.

constexpr uint32_t kFourCCFlag = 0x4, kRgbFlag = 0x40, kAlphaFlag = 0x1, kLuminanceFlag = 0x00020000;

// The pixel format part of a DDS header. With a fourCC the data is made of 4x4 blocks, and the bit
// count and masks are zero; without one, bitCount is the size of a pixel and must be a multiple of
// 8, because WriteDds divides it into whole bytes. The masks stand in the order red, green, blue,
// alpha.
struct Layout {
    const char* name;
    uint32_t pixelFlags;
    const char* fourCC;  // or nullptr
    uint32_t bitCount;
    uint32_t masks[4];
};

// The alpha flag and the alpha mask do not always go together: X8B8G8R8 and X1R5G5B5 have a mask
// without the flag, and one row has the flag without a mask. The names serve the failure trace and
// have no effect on the file written.
const Layout kLayouts[] = {
    { "DXT1", kFourCCFlag, "DXT1", 0, {} },
    { "DXT3", kFourCCFlag, "DXT3", 0, {} },
    { "DXT5", kFourCCFlag, "DXT5", 0, {} },
    { "R8G8B8", kRgbFlag, nullptr, 24, { 0xFF0000, 0xFF00, 0xFF, 0 } },
    { "B8G8R8", kRgbFlag, nullptr, 24, { 0xFF, 0xFF00, 0xFF0000, 0 } },
    { "X8R8G8B8", kRgbFlag, nullptr, 32, { 0xFF0000, 0xFF00, 0xFF, 0 } },
    { "X8B8G8R8", kRgbFlag, nullptr, 32, { 0xFF, 0xFF00, 0xFF0000, 0xFF000000 } },
    { "A8R8G8B8", kRgbFlag | kAlphaFlag, nullptr, 32, { 0xFF0000, 0xFF00, 0xFF, 0xFF000000 } },
    { "A8B8G8R8", kRgbFlag | kAlphaFlag, nullptr, 32, { 0xFF, 0xFF00, 0xFF0000, 0xFF000000 } },
    { "alpha flag, no alpha mask", kRgbFlag | kAlphaFlag, nullptr, 32, { 0xFF0000, 0xFF00, 0xFF, 0 } },
    { "32-bit, uneven channels", kRgbFlag | kAlphaFlag, nullptr, 32, { 0x7F00, 0xF8, 0x7, 0x1F0000 } },
    { "R5G6B5", kRgbFlag, nullptr, 16, { 0xF800, 0x7E0, 0x1F, 0 } },
    { "X1R5G5B5", kRgbFlag, nullptr, 16, { 0x7C00, 0x3E0, 0x1F, 0x8000 } },
    { "A1R5G5B5", kRgbFlag | kAlphaFlag, nullptr, 16, { 0x7C00, 0x3E0, 0x1F, 0x8000 } },
    { "A4R4G4B4", kRgbFlag | kAlphaFlag, nullptr, 16, { 0xF00, 0xF0, 0xF, 0xF000 } },
    { "X4R4G4B4", kRgbFlag, nullptr, 16, { 0xF00, 0xF0, 0xF, 0 } },
    { "A8R3G3B2", kRgbFlag | kAlphaFlag, nullptr, 16, { 0xE0, 0x1C, 0x3, 0xFF00 } },
    { "16-bit, 3-bit alpha", kRgbFlag | kAlphaFlag, nullptr, 16, { 0x1F, 0x3E0, 0x1C00, 0xE000 } },
    { "R3G3B2", kRgbFlag, nullptr, 8, { 0xE0, 0x1C, 0x3, 0 } },
    { "A2R2G2B2", kRgbFlag | kAlphaFlag, nullptr, 8, { 0x30, 0xC, 0x3, 0xC0 } },
    { "L8", kLuminanceFlag, nullptr, 8, { 0xFF, 0, 0, 0 } },
    { "A8L8", kLuminanceFlag | kAlphaFlag, nullptr, 16, { 0xFF, 0, 0, 0xFF00 } },
};

// Builds a whole file in memory: magic, header, then exactly as many random bytes as the levels
// need. The generator is shared with the caller and moves on with each file.
std::vector<unsigned char> WriteDds(const Layout& layout, uint32_t width, uint32_t height, bool mipChain,
                                    std::mt19937& random)
{
    // One level, plus one for each halving of the longer side until it reaches 1. 13x7 goes 13, 6,
    // 3, 1 and has 4 levels; 257x3 has 9; 1x1 has a single level even when a chain is asked for.
    uint32_t levels = 1;
    for (uint32_t side = std::max(width, height); mipChain && side > 1; side /= 2)
        ++levels;
    int64_t data = 0;
    // Each side halves on its own, rounding down, and stops at 1, so 13x7 is followed by 6x3, 3x1
    // and 1x1.
    for (uint32_t level = 0, w = width, h = height; level < levels; ++level, w = std::max(w / 2, 1u),
                  h = std::max(h / 2, 1u)) {
        // Blocks cover 4x4 pixels and partial ones count in full. As DXT1, 13x7 takes 4 x 2 blocks
        // of 8 bytes, and with its chain 64 + 16 + 8 + 8 = 96 bytes. Uncompressed rows have no
        // padding: 13x7 at 24 bits is 273 bytes.
        if (layout.fourCC)
            data += ((w + 3) / 4) * ((h + 3) / 4) * (std::string(layout.fourCC) == "DXT1" ? 8 : 16);
        else
            data += int64_t(w) * h * (layout.bitCount / 8);
    }
    Bytes b;
    b.text("DDS ");
    // Height comes before width here. The sizes must add up to the 124 given first: 28 bytes on
    // this line, 44 of zeros, 32 of pixel format and 20 at the end.
    b.u32(124).u32(0x1007 | (mipChain ? 0x20000 : 0)).u32(height).u32(width).u32(0).u32(0).u32(levels);
    b.zeros(44);
    b.u32(32).u32(layout.pixelFlags);
    // Either branch has to fill the same four bytes, or the bit count and masks after it would
    // shift.
    if (layout.fourCC)
        b.text(layout.fourCC);
    else
        b.u32(0);
    b.u32(layout.bitCount);
    for (uint32_t mask : layout.masks)
        b.u32(mask);
    b.u32(0x1000 | (mipChain ? 0x400008 : 0)).u32(0).zeros(12);
    // Drawn as int and narrowed afterwards, since the standard distribution is not defined for
    // character types.
    std::uniform_int_distribution<int> byte(0, 255);
    for (int64_t i = 0; i < data; ++i)
        b.data.push_back(static_cast<unsigned char>(byte(random)));
    return b.data;
}

// The assertions inside ExpectSameDecoding leave that helper alone, so after a failing layout the
// loops go on and report the others as well.
TEST(DdsDecoder, GivesTheImageLibrarysPixelsForEveryLayout)
{
    struct Size {
        uint32_t width, height;
    };
    // These cover images smaller than a block, exactly one block, sides that are not multiples of
    // four, and long thin shapes whose short side stays at 1 through most of the mip chain.
    const Size sizes[] = { { 1, 1 }, { 2, 1 }, { 3, 5 }, { 4, 4 }, { 13, 7 }, { 257, 3 }, { 1, 33 }, { 64, 2 } };
    // The fixed seed makes every run write the same files. One generator serves all the loops, so
    // a file's data depends on those written before it: a new layout or size changes the data of
    // the cases that follow it.
    std::mt19937 random(2024);
    for (const Layout& layout : kLayouts) {
        for (const Size& size : sizes) {
            for (const bool mips : { false, true }) {
                SCOPED_TRACE(std::string(layout.name) + " " + std::to_string(size.width) + "x" +
                             std::to_string(size.height) + (mips ? " with its mip chain" : ""));
                ExpectSameDecoding(WriteDds(layout, size.width, size.height, mips, random));
            }
        }
    }
}

// DXT blocks whose endpoints are equal or in either order, at every pair of
// a few telling colours, so that both colour modes of DXT1 and both alpha
// modes of DXT5 meet every index.
TEST(DdsDecoder, GivesTheImageLibrarysBlockColoursAtTheEdgesOfTheModes)
{
    // Colours in 5-6-5 bits. 0x0821 is 1 in every channel, and 0x7BEF and 0x8410 lie on either
    // side of the middle, 15, 31, 15 against 16, 32, 16, where rounding shows. Pairing the list
    // with itself gives endpoints in both orders and equal.
    const uint16_t colours[] = { 0x0000, 0xFFFF, 0xF800, 0x07E0, 0x001F, 0x0821, 0x7BEF, 0x8410, 0x1234 };
    const unsigned char alphas[] = { 0, 1, 127, 128, 254, 255 };
    for (const char* fourCC : { "DXT1", "DXT3", "DXT5" }) {
        SCOPED_TRACE(fourCC);
        const bool dxt1 = std::string(fourCC) == "DXT1";
        std::vector<std::vector<unsigned char>> blocks;
        for (uint16_t first : colours) {
            for (uint16_t second : colours) {
                for (unsigned char alphaFirst : alphas) {
                    for (unsigned char alphaSecond : alphas) {
                        std::vector<unsigned char> block;
                        // The alpha half comes before the colour half. In the DXT5 data, 0x88 0xC6
                        // 0xFA read low byte first is 0xFAC688, whose three-bit groups from the
                        // lowest up are 0, 1, 2 and so on to 7.
                        if (!dxt1) {
                            // DXT3: every nibble; DXT5: indices 0..7, twice.
                            const unsigned char alpha[8] = { alphaFirst, alphaSecond, 0x88, 0xC6, 0xFA,
                                                             0x88, 0xC6, 0xFA };
                            // The low nibble belongs to the earlier pixel, so 0x10 gives 0 then 1,
                            // and the sixteen pixels run from 0 to 15.
                            const unsigned char nibbles[8] = { 0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE };
                            // Both ends of the range must come from the same array, hence the same
                            // choice made twice.
                            block.insert(block.end(), std::string(fourCC) == "DXT3" ? nibbles : alpha,
                                         (std::string(fourCC) == "DXT3" ? nibbles : alpha) + 8);
                        } else if (alphaFirst != 0 || alphaSecond != 0) {
                            // DXT1 has no alpha half, so one block per colour pair is kept, at the
                            // first alpha pair, and the other 35 are skipped as repeats.
                            continue;
                        }
                        // Endpoints are stored low byte first. 0xE4 holds the two-bit indices 0,
                        // 1, 2, 3 from its low end and 0x1B holds 3, 2, 1, 0, one byte per row of
                        // four pixels.
                        const unsigned char colour[8] = { static_cast<unsigned char>(first),
                                                          static_cast<unsigned char>(first >> 8),
                                                          static_cast<unsigned char>(second),
                                                          static_cast<unsigned char>(second >> 8),
                                                          0xE4, 0xE4, 0x1B, 0x1B };
                        block.insert(block.end(), colour, colour + 8);
                        blocks.push_back(block);
                    }
                }
            }
        }
        // All blocks lie side by side in an image one block high: 81 blocks make DXT1 324 pixels
        // wide, and 81 x 36 = 2916 blocks make the other two 11664.
        const uint32_t width = static_cast<uint32_t>(blocks.size()) * 4;
        Bytes b;
        b.text("DDS ");
        // The same header as WriteDds writes for a single level, with the height fixed at 4.
        b.u32(124).u32(0x1007).u32(4).u32(width).u32(0).u32(0).u32(1).zeros(44);
        b.u32(32).u32(kFourCCFlag).text(fourCC).u32(0).u32(0).u32(0).u32(0).u32(0);
        b.u32(0x1000).u32(0).zeros(12);
        for (const auto& block : blocks)
            b.data.insert(b.data.end(), block.begin(), block.end());
        ExpectSameDecoding(b.data);
    }
}

// ---------------------------------------------------------------------------
// Files other programs wrote.

TEST(DdsDecoder, GivesTheImageLibrarysPixelsForTheKeptFiles)
{
    // Files whose names begin with "refused-" are left out, because ExpectSameDecoding demands
    // that both decoders accept the file. The extension is compared with case, so ".DDS" is not
    // picked up.
    std::vector<std::filesystem::path> files;
    for (const char* folder : { ZQM_REGRESSION_DIR, ZQM_SAMPLE_TEXTURE_DIR })
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == ".dds" && entry.path().filename().string().rfind("refused-", 0) != 0)
                files.push_back(entry.path());
    // Without a minimum, an empty folder would let the test pass with nothing compared.
    ASSERT_GE(files.size(), 4u);
    for (const std::filesystem::path& file : files) {
        SCOPED_TRACE(file.string());
        ExpectSameDecoding(ReadFileBytes(file.string()));
    }
}

// A picture with every pixel different and alpha that varies, written by
// ImageMagick as PAM; the other programs take it from there.
std::string WriteSourcePicture(const ScratchDir& dir, const std::string& name, int width, int height)
{
    const std::string path = dir.file(name + ".pam");
    Bytes b;
    b.text("P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) +
           "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n");
    // Row by row from the top, four bytes a pixel, as the PAM header promises. Pixel (0, 0) is 0,
    // 90, 200, 255 and its right neighbour 37, 97, 229, 242.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c : { (37 * x + 11 * y) % 256, (53 * y + 7 * x + 90) % 256, (200 + 29 * x + 17 * y) % 256,
                           255 - (41 * y + 13 * x) % 256 })
                b.data.push_back(static_cast<unsigned char>(c));
    WriteFileBytes(path, b.data);
    return path;
}

// Each command must be complete but for its output path, which is added here as the last argument.
// The tool name merely starts the file names; the program run is the one in the command.
void ExpectToolFilesDecodeTheSame(const ScratchDir& dir, const std::string& tool,
                                  const std::vector<std::string>& commands)
{
    int made = 0;
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        // The running number gives every command a file of its own, such as magick0.dds, so a
        // result cannot be mistaken for one left by an earlier command.
        const std::string dds = dir.file(tool + std::to_string(made++) + ".dds");
        const std::string line = command + " '" + dds + "' > /dev/null 2>&1";
        // A program that is missing or fails makes the test fail, not skip, and the remaining
        // commands are not tried.
        ASSERT_EQ(std::system(line.c_str()), 0) << line;
        ExpectSameDecoding(ReadFileBytes(dds));
    }
}

// The name becomes a file name in the scratch folder, so it must differ from picture to picture.
struct Picture {
    std::string name;
    int width, height;
};
const Picture kPictures[] = { { "p1x1", 1, 1 }, { "p5x3", 5, 3 }, { "p13x7", 13, 7 }, { "p257x3", 257, 3 },
                              { "p16x16", 16, 16 } };

// The output's .dds ending tells convert which format to write. An empty string in the lists
// leaves that option out, so the program's default is tested beside the explicit setting. That
// makes 16 commands for each picture.
TEST(DdsDecoder, GivesTheImageLibrarysPixelsForImageMagicksFiles)
{
    ScratchDir dir;
    std::vector<std::string> commands;
    for (const Picture& p : kPictures) {
        const std::string source = WriteSourcePicture(dir, p.name, p.width, p.height);
        for (const char* compression : { "dxt1", "dxt3", "dxt5", "none" }) {
            for (const char* alpha : { "-alpha off", "" }) {
                for (const char* mips : { "-define dds:mipmaps=0", "" })
                    commands.push_back("convert '" + source + "' " + alpha + " -define dds:compression=" +
                                       compression + " " + mips);
            }
        }
    }
    ExpectToolFilesDecodeTheSame(dir, "magick", commands);
}

TEST(DdsDecoder, GivesTheImageLibrarysPixelsForNvcompresssFiles)
{
    ScratchDir dir;
    std::vector<std::string> commands;
    for (const Picture& p : kPictures) {
        const std::string source = WriteSourcePicture(dir, p.name, p.width, p.height);
        const std::string png = dir.file(p.name + ".png");
        const std::string opaque = dir.file(p.name + "-opaque.png");
        // Two PNGs are made, one keeping the alpha and one without it. Joined by &&, the commands
        // report failure if either conversion fails.
        const std::string convert = "convert '" + source + "' '" + png + "' && convert '" + source +
                                    "' -alpha off '" + opaque + "'";
        ASSERT_EQ(std::system(convert.c_str()), 0) << convert;
        for (const char* format : { "-bc1", "-bc1a", "-bc2", "-bc3", "-rgb" }) {
            for (const char* mips : { "-nomips", "" }) {
                for (const std::string& input : { png, opaque })
                    commands.push_back(std::string("nvcompress -silent ") + format + " " + mips + " '" + input + "'");
            }
        }
    }
    ExpectToolFilesDecodeTheSame(dir, "nvcompress", commands);
}

// The Python program reads the PNG, the mode and the output path as arguments 1 to 3; the last is
// the one ExpectToolFilesDecodeTheSame adds. The program sits in single quotes for the shell, so
// it must contain none itself.
TEST(DdsDecoder, GivesTheImageLibrarysPixelsForPillowsFiles)
{
    ScratchDir dir;
    std::vector<std::string> commands;
    for (const Picture& p : kPictures) {
        const std::string source = WriteSourcePicture(dir, p.name, p.width, p.height);
        const std::string png = dir.file(p.name + ".png");
        const std::string convert = "convert '" + source + "' '" + png + "'";
        ASSERT_EQ(std::system(convert.c_str()), 0) << convert;
        for (const char* mode : { "RGB", "RGBA" })
            commands.push_back(std::string("/usr/bin/python3 -c 'import sys; from PIL import Image; "
                                           "Image.open(sys.argv[1]).convert(sys.argv[2]).save(sys.argv[3])' '") +
                               png + "' " + mode);
    }
    ExpectToolFilesDecodeTheSame(dir, "pillow", commands);
}

} // namespace
