// Textures decoded once per distinct file in a run that loads many models:
// what a model gets from the cache is what decoding its file would give.

#include "MeshTexture.h"
#include "TextureCache.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <ctime>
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

// Waits until the coarse clock, the one file times are taken from, has
// passed the file's last change; false after ten seconds.
bool WaitUntilChangeIsPast(const std::string& path)
{
    for (int tries = 0; tries < 10000; ++tries) {
        struct stat info;
        struct timespec now;
        if (stat(path.c_str(), &info) != 0 || clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0)
            return false;
        if (IdentityIsSettled(IdentityOf(info), now))
            return true;
        usleep(1000);
    }
    return false;
}

#ifndef _WIN32
// A file whose last change is past is found again by what the system says
// of it; rewritten in place to the same size, with its modification time put
// back as it was, it still reads as a new file, as the change time moved.
TEST(TextureCache, FileFoundByItsIdentityUntilItChanges)
{
    ScratchDir dir;
    MessageRecorder messages;
    TextureCache cache;
    const std::string path = dir.file("wall.dds");
    WriteFileBytes(path, SolidDds(2, 2, 0xFFFF0000));
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    ASSERT_TRUE(WaitUntilChangeIsPast(path));
    const Loaded red = Load(dir, TextureMode::Decode, &cache);
    EXPECT_EQ(cache.byIdentity.size(), 1u);
    const Loaded again = Load(dir, TextureMode::Decode, &cache);
    EXPECT_EQ(cache.hits, 1u);
    ExpectSameImage(again.image, red.image);

    const std::vector<unsigned char> blue = SolidDds(2, 2, 0xFF0000FF);
    const int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, blue.data(), blue.size(), 0), static_cast<ssize_t>(blue.size()));
    close(fd);
    const struct timespec times[2] = { before.st_atim, before.st_mtim };
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    const Loaded changed = Load(dir, TextureMode::Decode, &cache);
    ASSERT_TRUE(red.loaded && changed.loaded);
    EXPECT_EQ(cache.hits, 1u);
    EXPECT_EQ(red.image.rgba[0], 0xFF);
    EXPECT_EQ(changed.image.rgba[0], 0x00);
    EXPECT_EQ(changed.image.rgba[2], 0xFF);
}

// Only a change that lies before the read began makes an identity worth
// keeping, for the modification time and the change time alike.
TEST(TextureCache, IdentityIsSettledOnlyForAChangeBeforeTheRead)
{
    TextureFileIdentity identity;
    identity.modified = 5'000'000'000;
    identity.changed = 7'000'000'000;
    const struct Case {
        struct timespec start;
        bool settled;
    } cases[] = {
        { { 8, 0 }, true },
        { { 7, 1 }, true },
        { { 7, 0 }, false },   // changed in the same tick as the read
        { { 6, 0 }, false },
        { { 4, 0 }, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(IdentityIsSettled(identity, c.start), c.settled) << c.start.tv_sec << "." << c.start.tv_nsec;
}
#else
// Windows' stat tells no file from another (no inode numbers, whole
// seconds): no identity is kept, and the same file is found by its bytes.
TEST(TextureCache, NoIdentityIsKeptAndTheSameFileIsFoundByItsBytes)
{
    TextureFileIdentity identity;
    identity.modified = 5'000'000'000;
    identity.changed = 7'000'000'000;
    EXPECT_FALSE(IdentityIsSettled(identity, { 8, 0 }));

    ScratchDir dir;
    MessageRecorder messages;
    TextureCache cache;
    WriteFileBytes(dir.file("wall.dds"), SolidDds(2, 2, 0xFFFF0000));
    const Loaded red = Load(dir, TextureMode::Decode, &cache);
    const Loaded again = Load(dir, TextureMode::Decode, &cache);
    ASSERT_TRUE(red.loaded && again.loaded);
    EXPECT_TRUE(cache.byIdentity.empty());
    EXPECT_EQ(cache.hits, 1u);
    ExpectSameImage(again.image, red.image);
}
#endif

} // namespace
