// Textures decoded once per distinct file in a run that loads many models:
// what a model gets from the cache is what decoding its file would give.

#include "MeshTexture.h"
#include "TextureCache.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace zqmtest;

namespace {

// An uncompressed 32-bit DDS file of width x height pixels, every pixel the
// colour 0xAARRGGBB.
std::vector<unsigned char> SolidDds(uint32_t width, uint32_t height, uint32_t colour)
{
    std::vector<unsigned char> file(128, 0);
    const auto put = [&file](size_t at, uint32_t value) { std::memcpy(&file[at], &value, 4); };
    std::memcpy(file.data(), "DDS ", 4);
    put(4, 124);
    put(8, 0x100F);            // caps, height, width, pitch, pixel format
    put(12, height);
    put(16, width);
    put(20, width * 4);
    put(28, 1);
    put(76, 32);
    put(80, 0x41);             // RGB with alpha
    put(88, 32);
    put(92, 0x00FF0000);
    put(96, 0x0000FF00);
    put(100, 0x000000FF);
    put(104, 0xFF000000);
    put(108, 0x1000);
    for (uint32_t i = 0; i < width * height; ++i) {
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&colour);
        file.insert(file.end(), bytes, bytes + 4);
    }
    return file;
}

struct Loaded {
    bool loaded;
    std::string error;
    TextureImage image;
};

Loaded Load(const ScratchDir& dir, TextureMode mode, TextureCache* cache)
{
    Mesh mesh;
    LoadMeshTexture(dir.path() + "/", "wall", mesh, mode, cache);
    return { mesh.textureError.empty(), mesh.textureError, mesh.textureImage };
}

void ExpectSameImage(const TextureImage& a, const TextureImage& b)
{
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.rgba, b.rgba);
}

TEST(TextureCache, SecondLoadOfTheSameFileGetsWhatDecodingItGives)
{
    ScratchDir dir;
    WriteFileBytes(dir.file("wall.dds"), SolidDds(4, 2, 0xFF2040C0));
    MessageRecorder messages;
    const Loaded plain = Load(dir, TextureMode::Decode, nullptr);
    ASSERT_TRUE(plain.loaded) << plain.error;
    ASSERT_EQ(plain.image.rgba.size(), 4u * 2 * 4);
    EXPECT_EQ(plain.image.rgba[0], 0x20);   // red first in RGBA
    EXPECT_EQ(plain.image.rgba[2], 0xC0);

    TextureCache cache;
    const Loaded first = Load(dir, TextureMode::Decode, &cache);
    const Loaded second = Load(dir, TextureMode::Decode, &cache);
    EXPECT_EQ(cache.hits, 1u);
    EXPECT_TRUE(first.loaded && second.loaded);
    ExpectSameImage(first.image, plain.image);
    ExpectSameImage(second.image, plain.image);
    EXPECT_TRUE(messages.shown.empty());
}

// The bytes are the key: a file rewritten under the same name, even to the
// same size, is decoded afresh.
TEST(TextureCache, ChangedFileUnderTheSameNameIsDecodedAgain)
{
    ScratchDir dir;
    MessageRecorder messages;
    TextureCache cache;
    WriteFileBytes(dir.file("wall.dds"), SolidDds(2, 2, 0xFFFF0000));
    const Loaded red = Load(dir, TextureMode::Decode, &cache);
    WriteFileBytes(dir.file("wall.dds"), SolidDds(2, 2, 0xFF0000FF));
    const Loaded blue = Load(dir, TextureMode::Decode, &cache);
    EXPECT_EQ(cache.hits, 0u);
    ASSERT_TRUE(red.loaded && blue.loaded);
    EXPECT_EQ(red.image.rgba[0], 0xFF);
    EXPECT_EQ(blue.image.rgba[0], 0x00);
    EXPECT_EQ(blue.image.rgba[2], 0xFF);
}

// A check keeps no picture, so a later decode of the same file decodes it;
// a cache with no room keeps nothing and every load still decodes.
TEST(TextureCache, DecodeAfterCheckAndAFullCacheStillGiveThePicture)
{
    ScratchDir dir;
    WriteFileBytes(dir.file("wall.dds"), SolidDds(2, 2, 0xFF102030));
    MessageRecorder messages;
    TextureCache cache;
    EXPECT_TRUE(Load(dir, TextureMode::Check, &cache).loaded);
    const Loaded decoded = Load(dir, TextureMode::Decode, &cache);
    ASSERT_TRUE(decoded.loaded);
    EXPECT_EQ(decoded.image.rgba.size(), 2u * 2 * 4);
    const Loaded again = Load(dir, TextureMode::Decode, &cache);
    EXPECT_EQ(cache.hits, 1u);
    ExpectSameImage(again.image, decoded.image);

    TextureCache full;
    full.byteLimit = 16;
    ExpectSameImage(Load(dir, TextureMode::Decode, &full).image, decoded.image);
    ExpectSameImage(Load(dir, TextureMode::Decode, &full).image, decoded.image);
    EXPECT_EQ(full.hits, 0u);
    EXPECT_EQ(full.bytesHeld, 0u);
}

} // namespace
