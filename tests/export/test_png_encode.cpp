// PNG encoding: into memory and into a stream the same file, which gives back
// its pixels exactly, bottom-up rows flipped; pixels it cannot encode refused
// with a reason.

#include "PngEncode.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// Reads a PNG with libpng's simplified interface into packed rows, top row first. On failure it
// records the reason, returns nothing and leaves width and height alone, so the caller's zeros
// fail its size checks.
std::vector<unsigned char> Decode(const std::string& png, int channels, int& width, int& height)
{
    png_image read{};
    read.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&read, png.data(), png.size())) {
        ADD_FAILURE() << read.message;
        return {};
    }
    // Has to be set before PNG_IMAGE_SIZE, which works out the buffer size from the format. Asking
    // for the channel count that was encoded keeps the bytes comparable one by one.
    read.format = channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    std::vector<unsigned char> decoded(PNG_IMAGE_SIZE(read));
    if (!png_image_finish_read(&read, nullptr, decoded.data(), 0, nullptr)) {
        ADD_FAILURE() << read.message;
        return {};
    }
    width = static_cast<int>(read.width);
    height = static_cast<int>(read.height);
    return decoded;
}

// Encodes into a memory stream and returns its bytes, or an empty string when the encoding fails,
// even if part of a file was already written.
std::string EncodeToStream(const zqm::PngPixels& pixels, zqm::PngCompression compression, std::string& error)
{
    char* bytes = nullptr;
    size_t size = 0;
    std::FILE* stream = open_memstream(&bytes, &size);
    if (!stream) {
        ADD_FAILURE() << "no memory stream";
        return {};
    }
    const bool encoded = zqm::EncodePng(pixels, compression, stream, error);
    // bytes and size are only settled once the stream is flushed or closed, so they are read after
    // this. The buffer outlives the stream and has to be freed here.
    std::fclose(stream);
    std::string png = encoded ? std::string(bytes, size) : std::string();
    std::free(bytes);
    return png;
}

TEST(PngEncode, MemoryAndStreamMakeTheSameFileWithThePixelsInOrder)
{
    struct Case {
        const char* name;
        int width, height, channels;
        bool bottomUp;
        zqm::PngCompression compression;
    };
    // The sizes vary the row length: 37 RGB pixels make 111 bytes, not a multiple of four, and 300
    // by 2 gives long rows but few of them. Both row orders and both settings occur.
    const Case cases[] = {
        { "RGB top-down, smallest", 37, 21, 3, false, zqm::PngCompression::Smallest },
        { "RGB bottom-up, fast", 37, 21, 3, true, zqm::PngCompression::Fast },
        { "RGBA bottom-up, smallest", 64, 48, 4, true, zqm::PngCompression::Smallest },
        { "RGBA top-down, fast", 300, 2, 4, false, zqm::PngCompression::Fast },
        { "one pixel bottom-up", 1, 1, 4, true, zqm::PngCompression::Fast },
    };
    std::mt19937 random(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t rowBytes = static_cast<size_t>(c.width) * c.channels;
        std::vector<unsigned char> pixels(rowBytes * c.height);
        for (unsigned char& byte : pixels)
            byte = static_cast<unsigned char>(random());
        const zqm::PngPixels picture{ c.width, c.height, c.channels, pixels.data(), c.bottomUp };

        std::string inMemory, error;
        ASSERT_TRUE(zqm::EncodePng(picture, c.compression, inMemory, error)) << error;
        const std::string streamed = EncodeToStream(picture, c.compression, error);
        // Compared inside EXPECT_TRUE so that a failure prints the two sizes and not the binary
        // data.
        EXPECT_TRUE(streamed == inMemory) << streamed.size() << " bytes streamed, " << inMemory.size() << " in memory";

        int width = 0, height = 0;
        const std::vector<unsigned char> decoded = Decode(inMemory, c.channels, width, height);
        ASSERT_EQ(width, c.width);
        ASSERT_EQ(height, c.height);
        ASSERT_EQ(decoded.size(), pixels.size());
        for (int row = 0; row < c.height; ++row) {
            // The decoded picture starts at the top, so for bottom-up input of 21 rows decoded row
            // 0 must equal input row 20, and row 20 input row 0.
            const int from = c.bottomUp ? c.height - 1 - row : row;
            ASSERT_TRUE(std::equal(decoded.begin() + row * rowBytes, decoded.begin() + (row + 1) * rowBytes,
                                   pixels.begin() + from * rowBytes))
                << "row " << row;
        }
    }
}

// The two settings are two different encodings of one picture: a smooth one,
// where the choice among row filters shows.
TEST(PngEncode, SmallestCompressionIsNoLargerThanFast)
{
    const int width = 256, height = 256;
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<unsigned char>(i / 3 % width + i / 3 / width * (i % 3));
    const zqm::PngPixels picture{ width, height, 3, pixels.data(), false };
    std::string smallest, fast, error;
    ASSERT_TRUE(zqm::EncodePng(picture, zqm::PngCompression::Smallest, smallest, error)) << error;
    ASSERT_TRUE(zqm::EncodePng(picture, zqm::PngCompression::Fast, fast, error)) << error;
    // Without this, a compression setting that was ignored would pass the size check below with
    // two equal files.
    EXPECT_NE(smallest, fast);
    EXPECT_LE(smallest.size(), fast.size());
}

TEST(PngEncode, PixelsItCannotEncodeAreRefusedWithAReason)
{
    const unsigned char pixel[4] = { 1, 2, 3, 4 };
    struct Case {
        const char* name;
        zqm::PngPixels pixels;
        const char* reason;
    };
    // Only four bytes stand behind pixel, so the wide case must be refused before a row is read.
    // Its row is 0x20000000 * 4 = 2^31 bytes, one more than a signed 32-bit int holds.
    const Case cases[] = {
        { "no pixels", { 1, 1, 4, nullptr, false }, "no image to encode" },
        { "no width", { 0, 1, 4, pixel, false }, "no image to encode" },
        { "negative height", { 1, -1, 4, pixel, false }, "no image to encode" },
        { "two channels", { 1, 1, 2, pixel, false }, "no image to encode" },
        { "a row longer than 2 GiB", { 0x20000000, 1, 4, pixel, true }, "the image is too wide for PNG" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old text shows that a refused encoding empties the output and does not leave earlier
        // bytes in it.
        std::string png = "old", error;
        EXPECT_FALSE(zqm::EncodePng(c.pixels, zqm::PngCompression::Fast, png, error));
        EXPECT_EQ(error, c.reason);
        EXPECT_TRUE(png.empty());
        // Cleared so that the second check proves the stream variant sets the reason itself.
        error.clear();
        EXPECT_TRUE(EncodeToStream(c.pixels, zqm::PngCompression::Smallest, error).empty());
        EXPECT_EQ(error, c.reason);
    }
}

} // namespace
