// Texture loading on real DDS files: fixtures made at test time by
// ImageMagick (an independent writer) or field by field for malformed and odd
// headers, uploaded into a display-less GL context and read back.
#include "DdsCheck.h"
#include "HeadlessGL.h"
#include "MeshTexture.h"
#include "ModelFile.h"

#include "TestSupport.h"
#include "ZqmBuilder.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>

using namespace zqmtest;

namespace {

const char kMissingText[] = "Не найдена текстура:";
const char kMissingCaption[] = "Ошибка";

struct Rgba {
    int r, g, b, a;
};

// A small image as the tests describe it: rows from the top, RGBA.
struct Picture {
    int width = 0;
    int height = 0;
    bool alpha = false;
    std::vector<Rgba> pixels;  // row 0 first

    const Rgba& at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

// Solid 4x4 blocks, so that block compression keeps them (up to 5:6:5).
Picture Blocks(int width, int height, const std::vector<Rgba>& colours, bool alpha)
{
    Picture p;
    p.width = width;
    p.height = height;
    p.alpha = alpha;
    const int blocksWide = (width + 3) / 4;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.pixels.push_back(colours[static_cast<size_t>((y / 4) * blocksWide + x / 4) % colours.size()]);
    return p;
}

// Every pixel different, for the uncompressed formats.
Picture Gradient(int width, int height, bool alpha)
{
    Picture p;
    p.width = width;
    p.height = height;
    p.alpha = alpha;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.pixels.push_back({ (40 * x + 10) % 256, (60 * y + 5) % 256, (200 + 30 * x + 20 * y) % 256,
                                 alpha ? 255 - (50 * y + 10 * x) % 200 : 255 });
    return p;
}

void WritePam(const std::string& path, const Picture& p)
{
    std::ofstream out(path, std::ios::binary);
    out << "P7\nWIDTH " << p.width << "\nHEIGHT " << p.height << "\nDEPTH " << (p.alpha ? 4 : 3)
        << "\nMAXVAL 255\nTUPLTYPE " << (p.alpha ? "RGB_ALPHA" : "RGB") << "\nENDHDR\n";
    for (const Rgba& c : p.pixels) {
        out.put(static_cast<char>(c.r)).put(static_cast<char>(c.g)).put(static_cast<char>(c.b));
        if (p.alpha)
            out.put(static_cast<char>(c.a));
    }
}

// Has ImageMagick write the picture as a DDS file with the given defines.
std::string MakeDds(const ScratchDir& dir, const std::string& name, const Picture& p,
                    const std::string& defines)
{
    const std::string pam = dir.file(name + ".pam");
    const std::string dds = dir.file(name + ".dds");
    WritePam(pam, p);
    const std::string command = "convert '" + pam + "' " + defines + " '" + dds + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return dds;
}

std::string WithoutSuffix(const std::string& path) { return path.substr(0, path.size() - 4); }

struct TextureImage {
    GLint width = 0;
    GLint height = 0;
    GLint internalFormat = 0;
    std::vector<unsigned char> rgba;
};

TextureImage ReadBack(GLuint texture)
{
    TextureImage image;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &image.width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &image.height);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &image.internalFormat);
    image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
    return image;
}

void ExpectPicture(const TextureImage& image, const Picture& expected, int tolerance)
{
    ASSERT_EQ(image.width, expected.width);
    ASSERT_EQ(image.height, expected.height);
    int wrong = 0;
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            const unsigned char* got = &image.rgba[static_cast<size_t>(y * expected.width + x) * 4];
            const Rgba& want = expected.at(x, y);
            const int channels[4] = { want.r, want.g, want.b, want.a };
            for (int c = 0; c < 4; ++c) {
                if (std::abs(got[c] - channels[c]) > tolerance && wrong++ < 8)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << c << ": got "
                                  << int(got[c]) << ", want " << channels[c];
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

GLint UnpackAlignment()
{
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    return alignment;
}

class MeshTextureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One context for the whole run, kept to the end so that the GL
        // driver stays loaded and its own allocations stay reachable.
        static HeadlessGL* gl = new HeadlessGL;
        static const bool made = gl->Create(16, 16);
        ASSERT_TRUE(made) << gl->error();
    }

    ScratchDir dir;
    MessageRecorder messages;
};

// ---------------------------------------------------------------------------
// Files as ImageMagick writes them.

const Rgba kRed{ 255, 0, 0, 255 }, kGreen{ 0, 255, 0, 255 }, kBlue{ 0, 0, 255, 255 },
    kWhite{ 255, 255, 255, 255 };

struct WrittenCase {
    const char* name;
    Picture picture;
    const char* defines;
    int tolerance;  // DXT1 decodes pure red as 255, 0, 7
};

const std::vector<WrittenCase>& WrittenCases()
{
    static const std::vector<WrittenCase> cases = {
        { "rgb_5x3", Gradient(5, 3, false), "-define dds:compression=none -define dds:mipmaps=0", 0 },
        { "rgb_8x4_mipmapped", Gradient(8, 4, false), "-define dds:compression=none", 0 },
        { "rgba_4x4", Gradient(4, 4, true), "-define dds:compression=none -define dds:mipmaps=0", 0 },
        { "rgba_3x5_mipmapped", Gradient(3, 5, true), "-define dds:compression=none", 0 },
        { "dxt1_8x8", Blocks(8, 8, { kRed, kGreen, kBlue, kWhite }, false),
          "-define dds:compression=dxt1 -define dds:mipmaps=0", 8 },
        { "dxt1_16x8_mipmapped", Blocks(16, 8, { kRed, kGreen, kBlue, kWhite, kGreen, kRed, kWhite }, false),
          "-define dds:compression=dxt1", 8 },
        { "dxt5_8x8", Blocks(8, 8, { kRed, { 0, 255, 0, 128 }, { 0, 0, 255, 0 }, { 255, 255, 255, 200 } }, true),
          "-define dds:compression=dxt5 -define dds:mipmaps=0", 8 },
        { "dxt5_6x10_mipmapped", Blocks(6, 10, { { 255, 0, 0, 64 }, kGreen, kBlue, kWhite, kRed, kWhite }, true),
          "-define dds:compression=dxt5", 8 },
    };
    return cases;
}

TEST_F(MeshTextureTest, UploadsWhatTheFileHoldsRowZeroAtTheTop)
{
    for (const WrittenCase& c : WrittenCases()) {
        SCOPED_TRACE(c.name);
        const Picture& picture = c.picture;
        const std::string path = MakeDds(dir, c.name, picture, c.defines);
        Mesh mesh;
        LoadMeshTexture(WithoutSuffix(path), "", mesh);
        ASSERT_TRUE(messages.shown.empty()) << messages.shown.front().text;
        ASSERT_NE(mesh.texture, 0u);
        EXPECT_TRUE(glIsTexture(mesh.texture));
        EXPECT_STREQ(mesh.texturePath, path.c_str());
        EXPECT_EQ(UnpackAlignment(), 4);

        const TextureImage image = ReadBack(mesh.texture);
        EXPECT_EQ(image.internalFormat, GL_RGBA);
        ExpectPicture(image, picture, c.tolerance);
        const GLuint texture = mesh.texture;
        glDeleteTextures(1, &texture);
    }
}

TEST_F(MeshTextureTest, CheckSizesFilesAsImageMagickWritesThem)
{
    struct Size {
        int width, height;
    };
    const Size sizes[] = { { 1, 1 }, { 5, 3 }, { 7, 9 }, { 16, 8 }, { 1, 32 }, { 64, 64 } };
    const char* formats[] = { "-define dds:compression=none", "-define dds:compression=dxt1",
                              "-define dds:compression=dxt5" };
    const char* mipmaps[] = { "-define dds:mipmaps=0", "" };
    int made = 0;
    for (const Size& size : sizes) {
        for (const char* format : formats) {
            for (const char* mips : mipmaps) {
                const bool alpha = std::strstr(format, "dxt5") != nullptr;
                const std::string name = "f" + std::to_string(made++);
                const std::string path = MakeDds(dir, name, Gradient(size.width, size.height, alpha),
                                                 std::string(format) + " " + mips);
                const std::string text = ReadFileText(path);
                SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " " +
                             format + " " + mips);
                ASSERT_GE(text.size(), kDdsHeaderSize);
                DdsLayout layout;
                ASSERT_TRUE(CheckDdsHeader(reinterpret_cast<const unsigned char*>(text.data()), layout));
                EXPECT_EQ(layout.fileSize, static_cast<int64_t>(text.size()));
            }
        }
    }
}

TEST_F(MeshTextureTest, TwoMeshesNamingOneFileGetTwoTextures)
{
    const std::string path = MakeDds(dir, "wood", Gradient(4, 2, false),
                                     "-define dds:compression=none -define dds:mipmaps=0");
    File file;
    Child child;
    child.nameBlock = "wood";
    child.vertices = { { 0, 0, 0, 0, 0, 1, 0, 0 } };
    file.children = { child, child };
    ModelPtr model = LoadModelFile(WriteTemp(file.bytes(), "same-texture.zqm").c_str(), dir.path() + "/");
    ASSERT_TRUE(model);
    ASSERT_EQ(model->meshCount, 2);
    EXPECT_TRUE(messages.shown.empty());
    const GLuint first = model->meshes[0].texture;
    const GLuint second = model->meshes[1].texture;
    EXPECT_NE(first, 0u);
    EXPECT_NE(second, 0u);
    EXPECT_NE(first, second);
    EXPECT_EQ(ReadBack(first).rgba, ReadBack(second).rgba);
    EXPECT_STREQ(model->meshes[1].texturePath, path.c_str());

    // Releasing the model gives both textures back to GL.
    ASSERT_TRUE(glIsTexture(first));
    ASSERT_TRUE(glIsTexture(second));
    model.reset();
    EXPECT_FALSE(glIsTexture(first));
    EXPECT_FALSE(glIsTexture(second));
}

TEST_F(MeshTextureTest, MissingTextureShowsItsPath)
{
    Mesh mesh;
    mesh.texture = 77;
    const std::string prefix = dir.path() + "/текстуры/";
    LoadMeshTexture(prefix, "wood", mesh);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, kMissingText + prefix + "wood.dds");
    EXPECT_EQ(messages.shown[0].caption, kMissingCaption);
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::None);
    EXPECT_EQ(mesh.texture, 0u);
    EXPECT_STREQ(mesh.texturePath, "");
}

TEST_F(MeshTextureTest, LongPathIsCutAt255Characters)
{
    MakeDds(dir, "wood", Gradient(2, 2, false), "-define dds:compression=none -define dds:mipmaps=0");
    std::string prefix = dir.path() + "/";
    while (prefix.size() < 400)
        prefix += "./";
    Mesh mesh;
    std::memset(mesh.texturePath, 'x', sizeof mesh.texturePath);
    LoadMeshTexture(prefix, "wood", mesh);
    ASSERT_TRUE(messages.shown.empty());
    ASSERT_NE(mesh.texture, 0u);
    const std::string path = prefix + "wood.dds";
    EXPECT_EQ(std::string(mesh.texturePath), path.substr(0, 255));
    EXPECT_EQ(mesh.texturePath[255], '\0');
}

// ---------------------------------------------------------------------------
// Headers written field by field.

constexpr uint32_t kDxt1 = 0x31545844, kDxt3 = 0x33545844, kDxt5 = 0x35545844;
constexpr uint32_t kCapsHeightWidthFormat = 0x00001007;
constexpr uint32_t kMipMapCountFlag = 0x00020000, kPitchFlag = 0x8, kLinearSizeFlag = 0x00080000;
constexpr uint32_t kFourCCFlag = 0x4, kRgbFlag = 0x40, kAlphaFlag = 0x1;

// One DDS file. By default an 8x8 DXT1 file of one level whose every block
// is solid red; the data follow from the fields unless dataBytes is set.
struct Dds {
    std::string magic = "DDS ";
    uint32_t headerSize = 124;
    uint32_t flags = kCapsHeightWidthFormat | kLinearSizeFlag;
    uint32_t height = 8;
    uint32_t width = 8;
    uint32_t linearSize = 32;
    uint32_t depth = 0;
    uint32_t mipMapCount = 1;
    uint32_t pixelFormatSize = 32;
    uint32_t pixelFlags = kFourCCFlag;
    uint32_t fourCC = kDxt1;
    uint32_t bitCount = 0;
    uint32_t masks[4] = {};
    uint32_t caps1 = 0x1000;
    uint32_t caps2 = 0;
    int64_t dataBytes = -1;  // -1: every level's bytes
    int64_t cut = 0;         // bytes left off the end

    Dds& uncompressed(uint32_t bits, bool alpha)
    {
        pixelFlags = kRgbFlag | (alpha ? kAlphaFlag : 0);
        fourCC = 0;
        bitCount = bits;
        masks[0] = 0x00FF0000;
        masks[1] = 0x0000FF00;
        masks[2] = 0x000000FF;
        masks[3] = alpha ? 0xFF000000 : 0;
        flags = kCapsHeightWidthFormat | kPitchFlag;
        linearSize = width * bits / 8;
        return *this;
    }
    Dds& mipmaps(uint32_t count)
    {
        flags |= kMipMapCountFlag;
        mipMapCount = count;
        return *this;
    }

    int64_t LevelBytes(int64_t w, int64_t h) const
    {
        if (pixelFlags & kFourCCFlag)
            return ((w + 3) / 4) * ((h + 3) / 4) * (fourCC == kDxt1 ? 8 : 16);
        return w * h * (bitCount / 8);
    }

    // The levels the file says it has, whatever the decoder makes of them.
    int64_t AllLevelBytes() const
    {
        const uint32_t levels = (flags & kMipMapCountFlag) && mipMapCount ? mipMapCount : 1;
        int64_t total = 0, w = width, h = height;
        for (uint32_t i = 0; i < levels && i < 40; ++i) {
            total += LevelBytes(w, h);
            w = std::max<int64_t>(w / 2, 1);
            h = std::max<int64_t>(h / 2, 1);
        }
        return total;
    }

    std::vector<unsigned char> bytes() const
    {
        Bytes b;
        b.text(magic.substr(0, 4));
        b.u32(headerSize).u32(flags).u32(height).u32(width).u32(linearSize).u32(depth).u32(mipMapCount);
        b.zeros(44);
        b.u32(pixelFormatSize).u32(pixelFlags).u32(fourCC).u32(bitCount);
        for (uint32_t mask : masks)
            b.u32(mask);
        b.u32(caps1).u32(caps2).zeros(12);
        const int64_t data = dataBytes >= 0 ? dataBytes : AllLevelBytes();
        for (int64_t i = 0; i < data; ++i)
            b.data.push_back(DataByte(i));
        b.data.resize(static_cast<size_t>(std::max<int64_t>(static_cast<int64_t>(b.size()) - cut, 0)));
        return b.data;
    }

    // Solid red blocks (5:6:5 colour 0xF800, every pixel colour 0), opaque
    // alpha for DXT3 and DXT5; red pixels in the uncompressed layouts.
    unsigned char DataByte(int64_t i) const
    {
        if (pixelFlags & kFourCCFlag) {
            if (fourCC == kDxt1) {
                static const unsigned char block[8] = { 0x00, 0xF8, 0, 0, 0, 0, 0, 0 };
                return block[i % 8];
            }
            static const unsigned char dxt3[16] = { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                    0x00, 0xF8, 0, 0, 0, 0, 0, 0 };
            static const unsigned char dxt5[16] = { 0xFF, 0xFF, 0, 0, 0, 0, 0, 0,
                                                    0x00, 0xF8, 0, 0, 0, 0, 0, 0 };
            return fourCC == kDxt3 ? dxt3[i % 16] : dxt5[i % 16];
        }
        static const unsigned char pixel[8] = { 0x00, 0x00, 0xFF, 0xFF, 0, 0, 0, 0 };  // B G R A
        const uint32_t pixelBytes = std::min<uint32_t>(std::max<uint32_t>(bitCount / 8, 1), 8);
        return pixel[i % pixelBytes];
    }
};

struct MalformedCase {
    const char* name;
    std::function<std::vector<unsigned char>()> file;
};

std::vector<unsigned char> Of(const Dds& dds) { return dds.bytes(); }

const std::vector<MalformedCase>& MalformedCases()
{
    static const std::vector<MalformedCase> cases = {
        { "empty file", [] { return std::vector<unsigned char>(); } },
        { "shorter than a header", [] { Dds d; d.dataBytes = 0; d.cut = 29; return Of(d); } },
        { "bad magic", [] { Dds d; d.magic = "DDS\0"; return Of(d); } },
        { "header size 123", [] { Dds d; d.headerSize = 123; return Of(d); } },
        { "header size holding the magic", [] { Dds d; d.headerSize = 0x20534444; return Of(d); } },
        { "pixel-format size 24", [] { Dds d; d.pixelFormatSize = 24; return Of(d); } },
        { "256x256 DXT1 declaring a linear size of 8",
          [] { Dds d; d.width = d.height = 256; d.linearSize = 8; d.dataBytes = 8; return Of(d); } },
        { "65536x16385 DXT1",
          [] { Dds d; d.width = 65536; d.height = 16385; d.linearSize = 8; d.dataBytes = 64; return Of(d); } },
        { "width 0", [] { Dds d; d.width = 0; d.dataBytes = 32; return Of(d); } },
        { "height 0", [] { Dds d; d.height = 0; d.dataBytes = 32; return Of(d); } },
        { "width 16385", [] { Dds d; d.width = 16385; d.height = 1; return Of(d); } },
        { "height 0xFFFFFFFF", [] { Dds d; d.height = 0xFFFFFFFF; d.dataBytes = 32; return Of(d); } },
        { "cube map", [] { Dds d; d.caps1 |= 0x8; d.caps2 = 0x200 | 0xFC00; d.dataBytes = 6 * 32; return Of(d); } },
        { "volume", [] { Dds d; d.flags |= 0x00800000; d.caps1 |= 0x8; d.caps2 = 0x00200000; d.depth = 4;
                         d.dataBytes = 4 * 32; return Of(d); } },
        { "depth 4 without the volume flag", [] { Dds d; d.depth = 4; d.dataBytes = 4 * 32; return Of(d); } },
        { "DX10 header", [] { Dds d; d.fourCC = 0x30315844; d.dataBytes = 20 + 32; return Of(d); } },
        { "DXT2", [] { Dds d; d.fourCC = 0x32545844; d.dataBytes = 64; return Of(d); } },
        { "DXT4", [] { Dds d; d.fourCC = 0x34545844; d.dataBytes = 64; return Of(d); } },
        { "ATI2", [] { Dds d; d.fourCC = 0x32495441; d.dataBytes = 64; return Of(d); } },
        { "FourCC flag without a code", [] { Dds d; d.fourCC = 0; d.dataBytes = 64; return Of(d); } },
        { "16-bit uncompressed", [] { Dds d; d.uncompressed(16, false); return Of(d); } },
        { "8-bit uncompressed", [] { Dds d; d.uncompressed(8, false); return Of(d); } },
        { "48-bit uncompressed", [] { Dds d; d.uncompressed(48, false); return Of(d); } },
        { "bit count 31", [] { Dds d; d.uncompressed(32, true); d.bitCount = 31; return Of(d); } },
        { "24-bit with the alpha flag", [] { Dds d; d.uncompressed(24, true); return Of(d); } },
        { "luminance", [] { Dds d; d.uncompressed(32, false); d.pixelFlags |= 0x00020000; return Of(d); } },
        { "uncompressed without the RGB flag", [] { Dds d; d.uncompressed(32, true); d.pixelFlags = kAlphaFlag;
                                                    return Of(d); } },
        { "10-bit channels with alpha", [] {
              Dds d; d.uncompressed(32, true);
              d.masks[0] = 0x3FF00000; d.masks[1] = 0x000FFC00; d.masks[2] = 0x000003FF; d.masks[3] = 0xC0000000;
              return Of(d); } },
        { "10-bit channels without alpha", [] {
              Dds d; d.uncompressed(32, false);
              d.masks[0] = 0x3FF00000; d.masks[1] = 0x000FFC00; d.masks[2] = 0x000003FF; d.masks[3] = 0xC0000000;
              return Of(d); } },
        { "10-bit channels in 24 bits", [] {
              Dds d; d.uncompressed(24, false);
              d.masks[0] = 0x000003FF; d.masks[1] = 0x000FFC00; d.masks[2] = 0x3FF00000; d.masks[3] = 0xC0000000;
              return Of(d); } },
        { "more levels than the mip chain", [] { Dds d; d.mipmaps(5); return Of(d); } },
        { "mip count of four billion", [] { Dds d; d.width = d.height = 1; d.mipmaps(0xFFFFFFFF); d.dataBytes = 800;
                                            return Of(d); } },
        { "truncated level 0", [] { Dds d; d.cut = 1; return Of(d); } },
        { "truncated uncompressed level 0", [] { Dds d; d.uncompressed(24, false); d.cut = 1; return Of(d); } },
        { "truncated mip chain", [] { Dds d; d.mipmaps(4); d.cut = 1; return Of(d); } },
        { "mip chain missing its last level", [] { Dds d; d.width = 64; d.height = 2; d.mipmaps(7); d.cut = 8;
                                                   return Of(d); } },
    };
    return cases;
}

TEST_F(MeshTextureTest, MalformedFilesAreTexturesThatFailed)
{
    for (const MalformedCase& c : MalformedCases()) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> bytes = c.file();
        std::vector<unsigned char> checked = bytes;
        EXPECT_EQ(PrepareDdsForDecoder(checked.data(), checked.size()), 0);

        const std::string path = dir.file("bad.dds");
        WriteFileBytes(path, bytes);
        messages.shown.clear();
        Mesh mesh;
        LoadMeshTexture(dir.file("bad"), "", mesh);
        EXPECT_EQ(mesh.texture, 0u);
        EXPECT_STREQ(mesh.texturePath, "");
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, kMissingText + path);

        // The same bytes handed over in memory, as the fuzzer does.
        checked = bytes;
        EXPECT_EQ(CreateDdsTexture(checked.data(), checked.size()), 0u);
    }
}

struct OddCase {
    const char* name;
    std::function<std::vector<unsigned char>()> file;
    int width, height;
};

// Headers that the decoder alone would misread but that describe a whole,
// well-formed image: each must come back as solid red.
const std::vector<OddCase>& OddCases()
{
    static const std::vector<OddCase> cases = {
        { "plain 8x8 DXT1", [] { return Of(Dds()); }, 8, 8 },
        { "256x256 DXT1 whose linear size says 8", [] { Dds d; d.width = d.height = 256; d.linearSize = 8;
                                                        return Of(d); }, 256, 256 },
        { "linear size of 0 and no size flag", [] { Dds d; d.linearSize = 0; d.flags = kCapsHeightWidthFormat;
                                                    return Of(d); }, 8, 8 },
        { "DXT1 with the pitch flag only", [] { Dds d; d.flags = kCapsHeightWidthFormat | kPitchFlag;
                                                 d.linearSize = 16; return Of(d); }, 8, 8 },
        { "DXT3", [] { Dds d; d.fourCC = kDxt3; d.linearSize = 64; return Of(d); }, 8, 8 },
        { "DXT5 5x7 with its whole mip chain", [] { Dds d; d.fourCC = kDxt5; d.width = 5; d.height = 7; d.mipmaps(3);
                                                     return Of(d); }, 5, 7 },
        { "mip count without its flag reads level 0 only", [] { Dds d; d.mipMapCount = 4; return Of(d); }, 8, 8 },
        { "mip count of 0 with its flag", [] { Dds d; d.mipmaps(0); return Of(d); }, 8, 8 },
        { "bytes after the last level", [] { Dds d; d.dataBytes = 32 + 100; return Of(d); }, 8, 8 },
        { "24-bit 3x2", [] { Dds d; d.width = 3; d.height = 2; d.uncompressed(24, false); return Of(d); }, 3, 2 },
        { "32-bit 3x2 with alpha, pitch 0", [] { Dds d; d.width = 3; d.height = 2; d.uncompressed(32, true);
                                                 d.linearSize = 0; return Of(d); }, 3, 2 },
        { "24-bit 6x5 mipmapped", [] { Dds d; d.width = 6; d.height = 5; d.uncompressed(24, false); d.mipmaps(3);
                                        return Of(d); }, 6, 5 },
    };
    return cases;
}

TEST_F(MeshTextureTest, OddButWholeFilesLoadRight)
{
    for (const OddCase& c : OddCases()) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("odd.dds");
        WriteFileBytes(path, c.file());
        messages.shown.clear();
        Mesh mesh;
        LoadMeshTexture(dir.file("odd"), "", mesh);
        ASSERT_TRUE(messages.shown.empty());
        ASSERT_NE(mesh.texture, 0u);
        Picture red;
        red.width = c.width;
        red.height = c.height;
        red.pixels.assign(static_cast<size_t>(c.width * c.height), kRed);
        ExpectPicture(ReadBack(mesh.texture), red, 8);
        const GLuint texture = mesh.texture;
        glDeleteTextures(1, &texture);
    }
}

TEST(DdsCheck, SizesTheLargestImageAndItsWholeChain)
{
    Dds d;
    d.width = d.height = kDdsMaxSide;
    d.uncompressed(32, true);
    d.mipmaps(15);
    const std::vector<unsigned char> header = [&] { Dds h = d; h.dataBytes = 0; return h.bytes(); }();
    DdsLayout layout;
    ASSERT_TRUE(CheckDdsHeader(header.data(), layout));
    EXPECT_EQ(layout.levelZeroSize, int64_t(16384) * 16384 * 4);
    EXPECT_EQ(layout.levelCount, 15);
    EXPECT_EQ(layout.fileSize, 128 + d.AllLevelBytes());

    d.mipmaps(16);
    const std::vector<unsigned char> tooMany = [&] { Dds h = d; h.dataBytes = 0; return h.bytes(); }();
    EXPECT_FALSE(CheckDdsHeader(tooMany.data(), layout));
}

TEST(DdsCheck, WritesTheComputedLinearSize)
{
    Dds d;
    d.width = d.height = 256;
    d.linearSize = 8;
    d.flags = kCapsHeightWidthFormat | kPitchFlag;
    std::vector<unsigned char> bytes = d.bytes();
    ASSERT_EQ(PrepareDdsForDecoder(bytes.data(), bytes.size()), 128 + 64 * 64 * 8);
    uint32_t linearSize = 0, flags = 0;
    std::memcpy(&linearSize, &bytes[20], 4);
    std::memcpy(&flags, &bytes[8], 4);
    EXPECT_EQ(linearSize, 64u * 64 * 8);
    EXPECT_EQ(flags, kCapsHeightWidthFormat | kPitchFlag | kLinearSizeFlag);
}

} // namespace
