// Texture loading on real DDS files: fixtures made at test time by
// ImageMagick (an independent writer) or field by field for malformed and odd
// headers, uploaded into a display-less GL context and read back.
#include "DdsCheck.h"
#include "DdsImage.h"
#include "HeadlessGL.h"
#include "MeshTexture.h"
#include "MeshTextureGl.h"
#include "ModelFile.h"

#include "TestSupport.h"
#include "ZqmBuilder.h"

#include <GL/gl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

using namespace zqmtest;

namespace {

// Start of the message shown when a texture fails to load. The loader's path follows the colon
// without a space, so expected texts are built as kMissingText + path. Failures of quite different
// kinds are expected to show this same text, and the actual reason is looked for in
// mesh.textureError.
const char kMissingText[] = "Не найдена текстура:";
const char kMissingCaption[] = "Ошибка";
// Failure cases are run once per mode, since the three modes are expected to refuse a file with
// the same reason and the same single message.
const TextureMode kModes[] = { TextureMode::Upload, TextureMode::Decode, TextureMode::Check };

// Plain ints instead of bytes, so that ExpectPicture can subtract and compare channels without
// wrapping around.
struct Rgba {
    int r, g, b, a;
};

// A small image as the tests describe it: rows from the top, RGBA.
struct Picture {
    int width = 0;
    int height = 0;
    // Decides how many channels the writers put into the file. ExpectPicture compares the a values
    // whatever this says, so a picture without alpha has to hold 255 there.
    bool alpha = false;
    std::vector<Rgba> pixels;  // row 0 first

    // There is no bounds check: pixels must hold width * height entries and x, y must lie inside
    // the picture.
    const Rgba& at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

// Solid 4x4 blocks, so that block compression keeps them (up to 5:6:5).
Picture Blocks(int width, int height, const std::vector<Rgba>& colours, bool alpha)
{
    Picture p;
    p.width = width;
    p.height = height;
    p.alpha = alpha;
    // Rounds up so that a partly filled block at the right edge counts as a block of its own: a
    // width of 6 gives (6 + 3) / 4 = 2.
    const int blocksWide = (width + 3) / 4;
    // Colours are handed out block by block, left to right and then down, starting again when they
    // run out. In a 6x10 picture pixel (5, 9) lies in block (9 / 4) * 2 + 5 / 4 = 5 and takes the
    // sixth colour.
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
    // The factors and offsets differ per channel, so swapped channels, rows or columns show up as
    // wrong values: (0, 0) is 10, 5, 200 and (1, 0) is 50, 5, 230. The alpha term is taken modulo
    // 200, which keeps alpha within 56 to 255.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.pixels.push_back({ (40 * x + 10) % 256, (60 * y + 5) % 256, (200 + 30 * x + 20 * y) % 256,
                                 alpha ? 255 - (50 * y + 10 * x) % 200 : 255 });
    return p;
}

// Writes a binary PAM file: a text header, then the samples row by row from the top with no
// padding. DEPTH has to agree with the number of bytes put out per pixel, which is why both depend
// on p.alpha.
void WritePam(const std::string& path, const Picture& p)
{
    std::ofstream out(path, std::ios::binary);
    out << "P7\nWIDTH " << p.width << "\nHEIGHT " << p.height << "\nDEPTH " << (p.alpha ? 4 : 3)
        << "\nMAXVAL 255\nTUPLTYPE " << (p.alpha ? "RGB_ALPHA" : "RGB") << "\nENDHDR\n";
    for (const Rgba& c : p.pixels) {
        // The channels must be 0 to 255; the cast to char then keeps the byte's bit pattern, even
        // where char is signed.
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
    // The single quotes keep a path with spaces in one piece. The defines stand between input and
    // output so that they are in force when the DDS file is written.
    const std::string command = "convert '" + pam + "' " + defines + " '" + dds + "'";
    // An EXPECT and not an ASSERT, because gtest's fatal assertions can only return from a void
    // function. After a failed conversion the path is still returned, and the caller's own checks
    // then fail too.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return dds;
}

// Turns a file path into the prefix the loader wants, since LoadMeshTexture adds ".dds" by itself.
// Four characters are dropped whatever they are, so the path must end in a suffix of that length.
std::string WithoutSuffix(const std::string& path) { return path.substr(0, path.size() - 4); }

// The texture's level 0 as GL holds it, as RGBA rows from t = 0.
TextureImage ReadBack(GLuint texture)
{
    // Needs a current GL context, and leaves the texture bound to GL_TEXTURE_2D.
    TextureImage image;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &image.width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &image.height);
    // Four bytes per pixel make each row a multiple of four bytes long, so GL's default pack
    // alignment adds no padding and the buffer is exactly width * height * 4.
    image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
    return image;
}

// Asks GL which internal format level 0 has. Like ReadBack it leaves the texture bound; the result
// stays 0 if GL does not fill it in.
GLint InternalFormat(GLuint texture)
{
    GLint format = 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    return format;
}

// Compares an image with the expected picture channel by channel, allowing each to differ by at
// most the tolerance. The fatal size checks come first because the pixel indexing below relies on
// them. They return from this helper only, so the calling test carries on.
void ExpectPicture(const TextureImage& image, const Picture& expected, int tolerance)
{
    ASSERT_EQ(image.width, expected.width);
    ASSERT_EQ(image.height, expected.height);
    ASSERT_EQ(image.rgba.size(), static_cast<size_t>(expected.width * expected.height * 4));
    int wrong = 0;
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            const unsigned char* got = &image.rgba[static_cast<size_t>(y * expected.width + x) * 4];
            const Rgba& want = expected.at(x, y);
            // Put into an array in the byte order of the image, so that one loop can walk both.
            const int channels[4] = { want.r, want.g, want.b, want.a };
            for (int c = 0; c < 4; ++c) {
                // The order inside the condition matters: wrong is raised for channels beyond the
                // tolerance only, and the first eight of those are printed. With a tolerance of 8,
                // a 7 where 0 is wanted passes and a 9 counts as wrong.
                if (std::abs(got[c] - channels[c]) > tolerance && wrong++ < 8)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << c << ": got "
                                  << int(got[c]) << ", want " << channels[c];
            }
        }
    }
    // Reports the full number of wrong channels, including those beyond the eight that were
    // printed.
    EXPECT_EQ(wrong, 0);
}

// Reads the row alignment GL assumes for uploads. It is global state of the context and starts at
// 4, so a loader that changes it for its own upload has to put it back.
GLint UnpackAlignment()
{
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    return alignment;
}

// gtest builds a new fixture object for each test, so the folder and the recorder are not shared
// between tests, while the GL context is. Tests that load without a context start a thread of
// their own.
class MeshTextureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One context for the whole run, kept to the end so that the GL
        // driver stays loaded and its own allocations stay reachable.
        static HeadlessGL* gl = new HeadlessGL;
        // A static initialiser runs once, so the context is created by the first test that gets
        // here and the outcome is remembered. If it failed, each later test stops at the ASSERT
        // with the same error instead of trying again.
        static const bool made = gl->Create(16, 16);
        ASSERT_TRUE(made) << gl->error();
        // Runs for each test, after the context is known to exist.
        UseGlTextures();
    }

    ScratchDir dir;
    // Collects the messages the loader shows. Tests that loop over failing files clear
    // messages.shown for each round, so that a count of one speaks about the current file alone.
    MessageRecorder messages;
};

// ---------------------------------------------------------------------------
// Files as ImageMagick writes them.

const Rgba kRed{ 255, 0, 0, 255 }, kGreen{ 0, 255, 0, 255 }, kBlue{ 0, 0, 255, 255 },
    kWhite{ 255, 255, 255, 255 };

// One picture to be written by ImageMagick and loaded again. The name also serves as the file
// name, so it must be unique in the list and fit for a shell command.
struct WrittenCase {
    const char* name;
    Picture picture;
    const char* defines;
    int tolerance;  // DXT1 decodes pure red as 255, 0, 7
};

// Built on first use and then shared by the upload, decode and thread tests, which makes them run
// over the same set of files.
const std::vector<WrittenCase>& WrittenCases()
{
    // Sizes that are not multiples of four are there on purpose. A 5 pixel wide 24-bit row takes
    // 15 bytes, so a reader that expects padded rows goes astray, and 6x10 leaves blocks partly
    // outside the image. Leaving out dds:mipmaps=0 makes ImageMagick write the smaller levels as
    // well.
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

// Goes the whole way for each file: written by ImageMagick, loaded by its prefix, then read back
// from GL and compared with the picture it was made from. Row 0 of the picture has to end up at t
// = 0, so no flip is allowed on the way.
TEST_F(MeshTextureTest, UploadsWhatTheFileHoldsRowZeroAtTheTop)
{
    for (const WrittenCase& c : WrittenCases()) {
        SCOPED_TRACE(c.name);
        const Picture& picture = c.picture;
        const std::string path = MakeDds(dir, c.name, picture, c.defines);
        Mesh mesh;
        LoadMeshTexture(WithoutSuffix(path), "", mesh);
        // The streamed part is evaluated only when the assertion fails, so front() is not called
        // on an empty list.
        ASSERT_TRUE(messages.shown.empty()) << messages.shown.front().text;
        ASSERT_NE(mesh.texture, 0u);
        EXPECT_TRUE(glIsTexture(mesh.texture));
        EXPECT_STREQ(mesh.texturePath, path.c_str());
        // Uploading must leave the unpack alignment at GL's default, or later uploads elsewhere in
        // the program would read their rows wrongly.
        EXPECT_EQ(UnpackAlignment(), 4);

        // Expected for files without alpha too: they are widened to RGBA and their alpha reads
        // back as 255.
        EXPECT_EQ(InternalFormat(mesh.texture), GL_RGBA);
        ExpectPicture(ReadBack(mesh.texture), picture, c.tolerance);
        // glDeleteTextures wants a pointer to GLuint, hence the copy. The texture is released here
        // since the mesh stands alone and no model owns it.
        const GLuint texture = mesh.texture;
        glDeleteTextures(1, &texture);
    }
}

// Decoding without GL gives, byte for byte, what the upload put into the
// texture, in a thread that has no GL context at all; checking keeps only the
// outcome.
TEST_F(MeshTextureTest, DecodingGivesWhatUploadingGivesWithoutAContext)
{
    for (const WrittenCase& c : WrittenCases()) {
        SCOPED_TRACE(c.name);
        const std::string path = MakeDds(dir, c.name, c.picture, c.defines);
        Mesh uploaded;
        LoadMeshTexture(WithoutSuffix(path), "", uploaded);
        ASSERT_NE(uploaded.texture, 0u) << uploaded.textureError;
        // Has to be read before the texture is deleted just below; it is the reference for the
        // decoded image.
        const TextureImage expected = ReadBack(uploaded.texture);
        const GLuint texture = uploaded.texture;
        glDeleteTextures(1, &texture);

        Mesh decoded, checked;
        // A stale texture number, so that the check for 0 further down proves that Decode and
        // Check reset the field and did not merely leave it alone.
        decoded.texture = checked.texture = 99;
        // A GL context is current per thread, and this new thread has none. Joining at once makes
        // the meshes complete, and safe to read, before they are looked at.
        std::thread([&] {
            LoadMeshTexture(WithoutSuffix(path), "", decoded, TextureMode::Decode);
            LoadMeshTexture(WithoutSuffix(path), "", checked, TextureMode::Check);
        }).join();
        ASSERT_TRUE(messages.shown.empty()) << messages.shown.front().text;
        EXPECT_EQ(decoded.texture, 0u);
        EXPECT_EQ(decoded.textureError, "");
        EXPECT_STREQ(decoded.texturePath, path.c_str());
        EXPECT_EQ(decoded.textureImage.width, expected.width);
        EXPECT_EQ(decoded.textureImage.height, expected.height);
        // Compared without tolerance, even for DXT data: decoding and uploading have to arrive at
        // the very same bytes.
        EXPECT_EQ(decoded.textureImage.rgba, expected.rgba);

        EXPECT_EQ(checked.texture, 0u);
        EXPECT_EQ(checked.textureError, "");
        EXPECT_STREQ(checked.texturePath, path.c_str());
        // Check still sets texturePath and clears textureError as a successful load does, but
        // leaves no pixels behind.
        EXPECT_TRUE(checked.textureImage.rgba.empty());
    }
}

// The image library is shared: decodes from several threads at once each
// get their own image, the same as one after the other.
TEST_F(MeshTextureTest, ThreadsDecodeAtOnce)
{
    std::vector<std::string> paths;
    // The reference images, decoded one after the other before the threads start. Both vectors are
    // only read from then on, so the threads can share them without a lock.
    std::vector<TextureImage> alone;
    for (const WrittenCase& c : WrittenCases()) {
        paths.push_back(WithoutSuffix(MakeDds(dir, c.name, c.picture, c.defines)));
        Mesh mesh;
        LoadMeshTexture(paths.back(), "", mesh, TextureMode::Decode);
        ASSERT_EQ(mesh.textureError, "");
        alone.push_back(mesh.textureImage);
    }
    constexpr int kThreads = 6, kRounds = 20;
    // One counter per thread. Each thread writes to its own element, which needs no lock, and the
    // gtest assertion is left to the main thread after the joins.
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it. The rest is captured by
        // reference and outlives the threads, as they are joined before the test ends.
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                // In one round the threads start on different files, and over the rounds they walk
                // through the whole list. With the eight files of WrittenCases, thread 2 in round
                // 7 takes (2 + 7) % 8 = 1. Threads that drift apart also meet on the same file.
                const size_t which = static_cast<size_t>(t + round) % paths.size();
                Mesh mesh;
                LoadMeshTexture(paths[which], "", mesh, TextureMode::Decode);
                // Equal pixel data and equal width imply equal height, so height needs no check of
                // its own.
                if (mesh.textureImage.rgba != alone[which].rgba || mesh.textureImage.width != alone[which].width)
                    ++mismatches[static_cast<size_t>(t)];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(kThreads, 0));
    EXPECT_TRUE(messages.shown.empty());
}

// The reader hands its texture mode to the loader: decoding a model's
// textures leaves GL alone.
TEST_F(MeshTextureTest, ModelLoadedToDecodeHoldsImagesAndNoTextures)
{
    // Only "wood" gets a file. The second mesh names "stone", which is not there, so one model
    // shows both outcomes side by side.
    MakeDds(dir, "wood", Gradient(4, 2, false), "-define dds:compression=none -define dds:mipmaps=0");
    File file;
    Child wood, missing;
    wood.nameBlock = "wood";
    missing.nameBlock = "stone";
    wood.vertices = missing.vertices = { { 0, 0, 0, 0, 0, 1, 0, 0 } };
    file.children = { wood, missing };
    const std::string model = WriteTemp(file.bytes(), "decode.zqm");
    ModelLoadOptions options;
    options.textureMode = TextureMode::Decode;
    // The texture folder is passed with its slash, because the mesh's name is joined to it
    // directly: the path becomes folder + "/" + "stone" + ".dds".
    ModelPtr decoded = LoadModel(model.c_str(), dir.path() + "/", options).model;
    ASSERT_TRUE(decoded);
    // A texture that cannot be loaded does not fail the model; both meshes have to be there.
    ASSERT_EQ(decoded->meshCount, 2);
    EXPECT_EQ(decoded->meshes[0].texture, 0u);
    EXPECT_EQ(decoded->meshes[0].textureError, "");
    ExpectPicture(decoded->meshes[0].textureImage, Gradient(4, 2, false), 0);
    EXPECT_EQ(decoded->meshes[1].textureError, "no such file");
    EXPECT_TRUE(decoded->meshes[1].textureImage.rgba.empty());
    // One message for two meshes: the texture that loaded must stay silent.
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, kMissingText + dir.path() + "/stone.dds");
}

// Why a file that is not there, or is not a file, was refused; none of them
// may keep the loader waiting.
TEST_F(MeshTextureTest, FilesThatCannotBeOpenedSayWhy)
{
    // Each entry would trap a careless loader. Opening a FIFO for reading waits for a writer, and
    // the link to /dev/zero leads to a device that never ends. The plain file makes a path that
    // goes on beneath it fail with ENOTDIR.
    ASSERT_EQ(mkfifo(dir.file("bricks.dds").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(dir.file("folder.dds").c_str(), 0700), 0);
    ASSERT_EQ(symlink("/dev/zero", dir.file("zero.dds").c_str()), 0);
    WriteFileText(dir.file("plain"), "not a folder");
    // The prefix lacks ".dds", as the loader adds it; the reason is the exact text expected in
    // mesh.textureError.
    struct OpenCase {
        std::string prefix;
        std::string reason;
    };
    const OpenCase cases[] = {
        { dir.file("absent"), "no such file" },
        { dir.file("bricks"), "not a regular file" },
        { dir.file("zero"), "not a regular file" },
        { dir.file("folder"), "is a folder" },
        { dir.file("plain/inside"), std::strerror(ENOTDIR) },
    };
    for (const OpenCase& c : cases) {
        for (TextureMode mode : kModes) {
            SCOPED_TRACE(c.prefix + " mode " + std::to_string(static_cast<int>(mode)));
            messages.shown.clear();
            Mesh mesh;
            // The FIFO must never be waited on: a loader that blocks fails here
            // instead of hanging, once a writer has come to let it go.
            std::future<void> load = std::async(std::launch::async, [&] {
                LoadMeshTexture(c.prefix, "", mesh, mode);
            });
            // Twenty seconds is far more than a refusal takes, so running out of it means that the
            // loader is stuck.
            if (load.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
                // Opening the write end lets a reader's pending open return. O_NONBLOCK keeps the
                // test itself from waiting when no reader is there; open then fails and writer is
                // negative.
                const int writer = open(dir.file("bricks.dds").c_str(), O_WRONLY | O_NONBLOCK);
                // The task has to end before FAIL leaves the function: it writes to mesh on this
                // stack, and the destructor of a std::async future waits for its task anyway.
                load.wait();
                if (writer >= 0)
                    close(writer);
                FAIL() << "the loader waited on " << c.prefix << ".dds";
            }
            // Reading mesh here needs no lock, because the future has been seen ready and the
            // loader's thread is done with it.
            EXPECT_EQ(mesh.textureError, c.reason);
            EXPECT_EQ(mesh.texture, 0u);
            ASSERT_EQ(messages.shown.size(), 1u);
            EXPECT_EQ(messages.shown[0].text, kMissingText + c.prefix + ".dds");
        }
    }
}

// Every DDS input that ever showed a fault, replayed the way the fuzzer runs
// them: loaded by name, uploaded and decoded without GL, the two agreeing on
// the outcome and the pixels. A name starting "refused-" must be refused,
// one starting "loads-" must load.
TEST_F(MeshTextureTest, RegressionInputsReplay)
{
    std::vector<std::filesystem::path> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(ZQM_REGRESSION_DIR))
        if (entry.path().extension() == ".dds")
            inputs.push_back(entry.path());
    // Without this check a wrong or empty folder would let the test pass having tried nothing.
    ASSERT_FALSE(inputs.empty()) << "no DDS inputs in " << ZQM_REGRESSION_DIR;
    for (const std::filesystem::path& input : inputs) {
        const std::string name = input.filename().string();
        SCOPED_TRACE(name);
        // The stem is the file name without ".dds", so the loader puts together the input's own
        // path again.
        const std::string prefix = input.parent_path().string() + "/" + input.stem().string();
        Mesh uploaded, decoded;
        LoadMeshTexture(prefix, "", uploaded, TextureMode::Upload);
        LoadMeshTexture(prefix, "", decoded, TextureMode::Decode);
        // Holds for both kinds of input: equal reasons when refused, equal empty strings when
        // loaded.
        EXPECT_EQ(uploaded.textureError, decoded.textureError);
        // rfind with position 0 looks at the start of the name only, which makes it a test for a
        // prefix.
        if (name.rfind("refused-", 0) == 0) {
            EXPECT_EQ(uploaded.texture, 0u);
            EXPECT_NE(uploaded.textureError, "");
        } else {
            // A name with neither prefix is reported here, and the input is then still treated as
            // one that must load.
            EXPECT_EQ(name.rfind("loads-", 0), 0u) << "name a regression input refused-* or loads-*";
            ASSERT_NE(uploaded.texture, 0u) << uploaded.textureError;
            const TextureImage expected = ReadBack(uploaded.texture);
            EXPECT_EQ(decoded.textureImage.width, expected.width);
            EXPECT_EQ(decoded.textureImage.height, expected.height);
            EXPECT_EQ(decoded.textureImage.rgba, expected.rgba);
            const GLuint texture = uploaded.texture;
            glDeleteTextures(1, &texture);
        }
    }
}

// Grey images as astcenc writes them: 8-bit luminance, or luminance and
// alpha in 16 bits. astcenc goes through its own block compression, so the
// expected pixels are its own decoding of the compressed image, written as
// PNG beside the DDS file and read back by ImageMagick.
struct GreyFixture {
    std::string dds;
    Picture expected;
};

// Makes a grey picture into a DDS file by way of PAM, PNG and ASTC, and fetches the pixels to
// expect from the same ASTC file. The red channel is written as the grey value, so the picture
// should have equal red, green and blue.
GreyFixture MakeGreyDds(const ScratchDir& dir, const std::string& name, const Picture& p)
{
    const std::string pam = dir.file(name + ".pam");
    const std::string png = dir.file(name + ".png");
    const std::string astc = dir.file(name + ".astc");
    const std::string decodedPng = dir.file(name + "-decoded.png");
    const std::string raw = dir.file(name + ".rgba");
    GreyFixture fixture;
    fixture.dds = dir.file(name + ".dds");
    {
        // The braces around this block close the stream, so the PAM file is complete on disk
        // before the command below reads it.
        std::ofstream out(pam, std::ios::binary);
        out << "P7\nWIDTH " << p.width << "\nHEIGHT " << p.height << "\nDEPTH " << (p.alpha ? 2 : 1)
            << "\nMAXVAL 255\nTUPLTYPE " << (p.alpha ? "GRAYSCALE_ALPHA" : "GRAYSCALE") << "\nENDHDR\n";
        for (const Rgba& c : p.pixels) {
            out.put(static_cast<char>(c.r));
            if (p.alpha)
                out.put(static_cast<char>(c.a));
        }
    }
    // The && chain stops at the first step that fails, so the exit status covers them all. The
    // ASTC file is decoded twice, once to DDS and once to PNG, which is what makes the two
    // comparable without tolerance. The last step flattens the PNG to raw 8-bit RGBA.
    const std::string command = "convert '" + pam + "' '" + png + "' && astcenc -cl '" + png + "' '" + astc +
                                "' 4x4 -medium > /dev/null && astcenc -dl '" + astc + "' '" + fixture.dds +
                                "' > /dev/null && astcenc -dl '" + astc + "' '" + decodedPng +
                                "' > /dev/null && convert '" + decodedPng + "' -depth 8 'RGBA:" + raw + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    const std::string bytes = ReadFileText(raw);
    fixture.expected.width = p.width;
    fixture.expected.height = p.height;
    // Takes whole pixels of four bytes and ignores a shorter rest. Going through unsigned char
    // keeps bytes from 0x80 upwards positive where char is signed.
    for (size_t i = 0; i + 3 < bytes.size(); i += 4)
        fixture.expected.pixels.push_back({ static_cast<unsigned char>(bytes[i]),
                                            static_cast<unsigned char>(bytes[i + 1]),
                                            static_cast<unsigned char>(bytes[i + 2]),
                                            static_cast<unsigned char>(bytes[i + 3]) });
    // Catches raw output of another size, which would otherwise be compared against the wrong
    // positions.
    EXPECT_EQ(fixture.expected.pixels.size(), p.pixels.size());
    return fixture;
}

Picture GreyGradient(int width, int height, bool alpha)
{
    Picture p = Gradient(width, height, alpha);
    // The average is worked out from the old red and green before anything is assigned, and then
    // spreads to the three channels from right to left. Pixel (0, 0) with red 10 and green 5
    // becomes (10 + 5) / 2 = 7. Alpha stays as Gradient made it.
    for (Rgba& c : p.pixels)
        c.g = c.b = c.r = (c.r + c.g) / 2;
    return p;
}

TEST_F(MeshTextureTest, GreyFilesAsAstcencWritesThemBecomeRgba)
{
    struct GreyCase {
        const char* name;
        Picture picture;
        uint32_t bitCount;
    };
    const GreyCase cases[] = {
        { "grey_1x1", GreyGradient(1, 1, false), 8 },
        { "grey_5x3", GreyGradient(5, 3, false), 8 },
        { "grey_13x6", GreyGradient(13, 6, false), 8 },
        { "grey_alpha_2x7", GreyGradient(2, 7, true), 16 },
        { "grey_alpha_8x8", GreyGradient(8, 8, true), 16 },
    };
    for (const GreyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const GreyFixture fixture = MakeGreyDds(dir, c.name, c.picture);
        const std::string& path = fixture.dds;
        const std::string text = ReadFileText(path);
        // Has to come before the reads at offsets 80 and 88, which lie inside the header.
        ASSERT_GE(text.size(), kDdsHeaderSize);
        uint32_t pixelFlags = 0, bitCount = 0;
        // Offset 80 holds the pixel format flags and 88 the bit count, the same places Dds::bytes
        // writes them to. memcpy avoids a misaligned read; the values come out right on a
        // little-endian machine.
        std::memcpy(&pixelFlags, &text[80], 4);
        std::memcpy(&bitCount, &text[88], 4);
        // Makes sure the file is what this test is about. Had astcenc written an RGB layout, the
        // rest would pass without touching the grey paths.
        ASSERT_TRUE(pixelFlags & 0x00020000) << "astcenc wrote no luminance file";
        ASSERT_EQ(bitCount, c.bitCount);

        Mesh mesh;
        LoadMeshTexture(WithoutSuffix(path), "", mesh);
        ASSERT_TRUE(messages.shown.empty()) << mesh.textureError;
        ASSERT_NE(mesh.texture, 0u);
        const TextureImage uploaded = ReadBack(mesh.texture);
        // Exact, because both sides stem from one ASTC file. The wider comparison after it ties
        // the result to the original picture, so that a mistake shared by both decodings would
        // still be seen.
        ExpectPicture(uploaded, fixture.expected, 0);
        ExpectPicture(uploaded, c.picture, 40);  // astcenc's losses are small
        const GLuint texture = mesh.texture;
        glDeleteTextures(1, &texture);

        Mesh decoded;
        LoadMeshTexture(WithoutSuffix(path), "", decoded, TextureMode::Decode);
        ASSERT_TRUE(messages.shown.empty()) << decoded.textureError;
        EXPECT_EQ(decoded.textureImage.rgba, uploaded.rgba);
    }
}

TEST_F(MeshTextureTest, CheckSizesFilesAsImageMagickWritesThem)
{
    struct Size {
        int width, height;
    };
    // Chosen for the edges of the size formula: sides that are no multiple of four, a single
    // pixel, and 1x32, whose width stays at 1 while the height is still being halved.
    const Size sizes[] = { { 1, 1 }, { 5, 3 }, { 7, 9 }, { 16, 8 }, { 1, 32 }, { 64, 64 } };
    const char* formats[] = { "-define dds:compression=none", "-define dds:compression=dxt1",
                              "-define dds:compression=dxt5" };
    const char* mipmaps[] = { "-define dds:mipmaps=0", "" };
    // Numbers the files, so that each combination of size, format and mipmaps gets a file of its
    // own.
    int made = 0;
    for (const Size& size : sizes) {
        for (const char* format : formats) {
            for (const char* mips : mipmaps) {
                // Alpha goes with DXT5 alone, so the uncompressed and DXT1 files are made from
                // pictures without it.
                const bool alpha = std::strstr(format, "dxt5") != nullptr;
                const std::string name = "f" + std::to_string(made++);
                const std::string path = MakeDds(dir, name, Gradient(size.width, size.height, alpha),
                                                 std::string(format) + " " + mips);
                const std::string text = ReadFileText(path);
                SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " " +
                             format + " " + mips);
                // CheckDdsHeader takes no length, so the caller has to make sure that a whole
                // header is there.
                ASSERT_GE(text.size(), kDdsHeaderSize);
                DdsLayout layout;
                ASSERT_TRUE(CheckDdsHeader(reinterpret_cast<const unsigned char*>(text.data()), layout));
                // The size worked out from the header must match the file ImageMagick wrote, byte
                // for byte. A 5x3 DXT1 file with one level has 2 * 1 blocks of 8 bytes, so 128 +
                // 16 = 144.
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
    // The same child twice: two meshes with one texture name, both resolved to the same file.
    file.children = { child, child };
    ModelPtr model = LoadModelFile(WriteTemp(file.bytes(), "same-texture.zqm").c_str(), dir.path() + "/");
    ASSERT_TRUE(model);
    ASSERT_EQ(model->meshCount, 2);
    EXPECT_TRUE(messages.shown.empty());
    const GLuint first = model->meshes[0].texture;
    const GLuint second = model->meshes[1].texture;
    EXPECT_NE(first, 0u);
    EXPECT_NE(second, 0u);
    // The textures must differ even though their contents agree. Each mesh owns its own, so one
    // can be released without pulling it from under the other.
    EXPECT_NE(first, second);
    EXPECT_EQ(ReadBack(first).rgba, ReadBack(second).rgba);
    EXPECT_STREQ(model->meshes[1].texturePath, path.c_str());

    // Releasing the model gives both textures back to GL.
    ASSERT_TRUE(glIsTexture(first));
    // Both must be known to GL before the reset; otherwise the later "not a texture" would prove
    // nothing.
    ASSERT_TRUE(glIsTexture(second));
    model.reset();
    EXPECT_FALSE(glIsTexture(first));
    EXPECT_FALSE(glIsTexture(second));
}

TEST_F(MeshTextureTest, MissingTextureShowsItsPath)
{
    Mesh mesh;
    // A stale number that the failed load has to replace with 0.
    mesh.texture = 77;
    // A folder that does not exist, with Cyrillic letters, so the shown path must also carry the
    // non-ASCII bytes through unchanged.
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
    // Each "./" names the same folder again, so the path grows to over 400 characters and still
    // leads to the file.
    while (prefix.size() < 400)
        prefix += "./";
    Mesh mesh;
    // Fills the buffer with a visible character, so that a missing terminator cannot go unnoticed
    // thanks to zeros already there.
    std::memset(mesh.texturePath, 'x', sizeof mesh.texturePath);
    LoadMeshTexture(prefix, "wood", mesh);
    ASSERT_TRUE(messages.shown.empty());
    // The load succeeds although the stored path is cut, so the file is opened by the full path
    // and the cut concerns the copy in the mesh only.
    ASSERT_NE(mesh.texture, 0u);
    const std::string path = prefix + "wood.dds";
    // 255 characters and the terminator fill the positions 0 to 255 of texturePath.
    EXPECT_EQ(std::string(mesh.texturePath), path.substr(0, 255));
    EXPECT_EQ(mesh.texturePath[255], '\0');
}

// ---------------------------------------------------------------------------
// Headers written field by field.

constexpr uint32_t kDxt1 = 0x31545844, kDxt3 = 0x33545844, kDxt5 = 0x35545844;
// Caps (0x1), height (0x2), width (0x4) and pixel format (0x1000), the fields a DDS header is
// required to declare.
constexpr uint32_t kCapsHeightWidthFormat = 0x00001007;
// These belong to the header's flags word at offset 8.
constexpr uint32_t kMipMapCountFlag = 0x00020000, kPitchFlag = 0x8, kLinearSizeFlag = 0x00080000;
// These belong to the pixel format's own flags word at offset 80. The luminance flag has the same
// number as kMipMapCountFlag above, so which of the two it means depends on the field it is put
// into.
constexpr uint32_t kFourCCFlag = 0x4, kRgbFlag = 0x40, kAlphaFlag = 0x1, kLuminanceFlag = 0x00020000;

// One DDS file. By default an 8x8 DXT1 file of one level whose every block
// is solid red; the data follow from the fields unless dataBytes is set.
struct Dds {
    std::string magic = "DDS ";
    uint32_t headerSize = 124;
    uint32_t flags = kCapsHeightWidthFormat | kLinearSizeFlag;
    uint32_t height = 8;
    uint32_t width = 8;
    // Two by two blocks of 8 bytes for the default 8x8 image. Changing width or height does not
    // update it, and several cases leave it wrong on purpose.
    uint32_t linearSize = 32;
    uint32_t depth = 0;
    uint32_t mipMapCount = 1;
    uint32_t pixelFormatSize = 32;
    uint32_t pixelFlags = kFourCCFlag;
    // Read as a little-endian number: 0x31545844 is stored as the bytes 44 58 54 31, which spell
    // DXT1.
    uint32_t fourCC = kDxt1;
    uint32_t bitCount = 0;
    // In the order red, green, blue, alpha.
    uint32_t masks[4] = {};
    uint32_t caps1 = 0x1000;
    uint32_t caps2 = 0;
    // With 0 the file is the bare header, to which a test can add its own pixels or a sparse tail.
    // It has no effect when a payload is given.
    int64_t dataBytes = -1;  // -1: every level's bytes
    // Taken off after the data are in place, so it can reach back into the header: with no data, a
    // cut of 29 leaves 99 of the 128 bytes.
    int64_t cut = 0;         // bytes left off the end
    std::vector<unsigned char> payload;  // the data, when given

    // Switches to an uncompressed layout with blue in the lowest byte. Set width before calling
    // it, since the pitch is worked out from it, and call mipmaps() after it, since flags is
    // overwritten. For 16 and 8 bits the masks do not fit the pixel; callers either replace them
    // or want exactly that.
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
        // The bytes of one row: 3 pixels of 24 bits give 9, without padding.
        linearSize = width * bits / 8;
        return *this;
    }
    // Grey in the low byte, alpha (when there is any) in the byte after it.
    Dds& luminance(uint32_t bits, bool alpha)
    {
        // Comes first for the flags, pitch and bit count it sets up; its pixel flags and masks are
        // then replaced by the grey ones.
        uncompressed(bits, alpha);
        pixelFlags = kLuminanceFlag | (alpha ? kAlphaFlag : 0);
        masks[0] = 0xFF;
        masks[1] = masks[2] = 0;
        masks[3] = alpha ? 0xFF00 : 0;
        return *this;
    }
    // Sets the count together with the flag that makes it valid. The count is not checked, so a
    // chain that is too long can be asked for.
    Dds& mipmaps(uint32_t count)
    {
        flags |= kMipMapCountFlag;
        mipMapCount = count;
        return *this;
    }

    // Bytes of one level. Block formats round both sides up to whole blocks, so 5x7 in DXT5 takes
    // 2 * 2 * 16 = 64; a FourCC other than DXT1 is counted with 16 bytes a block. The 64-bit sides
    // leave room for the absurd sizes in the malformed headers.
    int64_t LevelBytes(int64_t w, int64_t h) const
    {
        if (pixelFlags & kFourCCFlag)
            return ((w + 3) / 4) * ((h + 3) / 4) * (fourCC == kDxt1 ? 8 : 16);
        return w * h * (bitCount / 8);
    }

    // The levels the file says it has, whatever the decoder makes of them.
    int64_t AllLevelBytes() const
    {
        // A count without its flag, or a count of 0, means a single level.
        const uint32_t levels = (flags & kMipMapCountFlag) && mipMapCount ? mipMapCount : 1;
        int64_t total = 0, w = width, h = height;
        // The limit of 40 keeps a count of four billion from running the loop that often. For an
        // 8x8 DXT1 file with four levels the sum is 32 + 8 + 8 + 8 = 56, which makes a file of 184
        // bytes.
        for (uint32_t i = 0; i < levels && i < 40; ++i) {
            total += LevelBytes(w, h);
            // A side stops at 1 while the other is still being halved, as in 64x2, 32x1, 16x1.
            w = std::max<int64_t>(w / 2, 1);
            h = std::max<int64_t>(h / 2, 1);
        }
        return total;
    }

    std::vector<unsigned char> bytes() const
    {
        // Writes the fields in file order, so the order of these calls is the layout: flags at
        // offset 8, linear size at 20, pixel format from 76, caps at 108, 128 bytes in all. Tests
        // that read or patch headers by offset depend on it.
        Bytes b;
        b.text(magic.substr(0, 4));
        b.u32(headerSize).u32(flags).u32(height).u32(width).u32(linearSize).u32(depth).u32(mipMapCount);
        // The reserved words between the mip count and the pixel format.
        b.zeros(44);
        b.u32(pixelFormatSize).u32(pixelFlags).u32(fourCC).u32(bitCount);
        for (uint32_t mask : masks)
            b.u32(mask);
        b.u32(caps1).u32(caps2).zeros(12);
        // Either the size a case asked for or what the fields call for. For a case with a very
        // large size dataBytes should be set, or the whole image is built in memory.
        const int64_t data = dataBytes >= 0 ? dataBytes : AllLevelBytes();
        if (!payload.empty())
            b.data.insert(b.data.end(), payload.begin(), payload.end());
        // With a payload the condition is false at once, so nothing is generated behind it.
        for (int64_t i = 0; payload.empty() && i < data; ++i)
            b.data.push_back(DataByte(i));
        // Clamped at 0, so a cut longer than the file gives an empty file and not a huge size.
        b.data.resize(static_cast<size_t>(std::max<int64_t>(static_cast<int64_t>(b.size()) - cut, 0)));
        return b.data;
    }

    // Solid red blocks (5:6:5 colour 0xF800, every pixel colour 0), opaque
    // alpha for DXT3 and DXT5; red pixels in the uncompressed layouts; grey
    // 0x80 with alpha 0x40 in the luminance ones.
    unsigned char DataByte(int64_t i) const
    {
        // Without the alpha flag each byte is grey; with it, even bytes are grey and odd ones
        // alpha, as in the 16-bit layout.
        if (pixelFlags & kLuminanceFlag)
            return (pixelFlags & kAlphaFlag) && i % 2 ? 0x40 : 0x80;
        if (pixelFlags & kFourCCFlag) {
            if (fourCC == kDxt1) {
                // The first colour 0xF800, stored low byte first, is greater than the second, 0,
                // which selects the block's four-colour mode; the zero indices give each pixel the
                // first colour.
                static const unsigned char block[8] = { 0x00, 0xF8, 0, 0, 0, 0, 0, 0 };
                return block[i % 8];
            }
            // Eight bytes with 4 bits of alpha per pixel, all set, followed by the colour block.
            static const unsigned char dxt3[16] = { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                    0x00, 0xF8, 0, 0, 0, 0, 0, 0 };
            // Both alpha end points are 255 and the indices are 0, so each pixel is opaque; the
            // colour block follows.
            static const unsigned char dxt5[16] = { 0xFF, 0xFF, 0, 0, 0, 0, 0, 0,
                                                    0x00, 0xF8, 0, 0, 0, 0, 0, 0 };
            return fourCC == kDxt3 ? dxt3[i % 16] : dxt5[i % 16];
        }
        static const unsigned char pixel[8] = { 0x00, 0x00, 0xFF, 0xFF, 0, 0, 0, 0 };  // B G R A
        // Kept within 1 to 8, so that odd bit counts neither divide by zero nor reach past the
        // array. For 24 bits the sequence 00 00 FF repeats.
        const uint32_t pixelBytes = std::min<uint32_t>(std::max<uint32_t>(bitCount / 8, 1), 8);
        return pixel[i % pixelBytes];
    }
};

// A file that has to be refused, with the exact wording of the refusal.
struct MalformedCase {
    const char* name;
    const char* reason;  // what the loader says in the mesh's textureError
    std::function<std::vector<unsigned char>()> file;
};

std::vector<unsigned char> Of(const Dds& dds) { return dds.bytes(); }

const std::vector<MalformedCase>& MalformedCases()
{
    // The reasons also pin down which check speaks first when a header has several faults. Sizes
    // come from the fields, not from the declared linear size: 256x256 in DXT1 needs 64 * 64 * 8 +
    // 128 = 32896 bytes, while the file holds 128 + 8 = 136. An 8x8 image has the levels 8, 4, 2
    // and 1, so a count of 5 is one too many.
    static const std::vector<MalformedCase> cases = {
        { "empty file", "empty file", [] { return std::vector<unsigned char>(); } },
        { "shorter than a header", "truncated: 99 of 128 bytes", [] { Dds d; d.dataBytes = 0; d.cut = 29; return Of(d); } },
        { "bad magic", "not a DDS file", [] { Dds d; d.magic = "DDS\0"; return Of(d); } },
        { "header size 123", "damaged DDS header (header size 123, not 124)", [] { Dds d; d.headerSize = 123; return Of(d); } },
        { "header size holding the magic", "damaged DDS header (header size 542327876, not 124)", [] { Dds d; d.headerSize = 0x20534444; return Of(d); } },
        { "pixel-format size 24", "damaged DDS header (pixel format size 24, not 32)", [] { Dds d; d.pixelFormatSize = 24; return Of(d); } },
        { "256x256 DXT1 declaring a linear size of 8", "truncated: 136 of 32896 bytes",
          [] { Dds d; d.width = d.height = 256; d.linearSize = 8; d.dataBytes = 8; return Of(d); } },
        { "65536x16385 DXT1", "image size 65536x16385 not supported (sides of 1 to 16384)",
          [] { Dds d; d.width = 65536; d.height = 16385; d.linearSize = 8; d.dataBytes = 64; return Of(d); } },
        { "width 0", "image size 0x8 not supported (sides of 1 to 16384)", [] { Dds d; d.width = 0; d.dataBytes = 32; return Of(d); } },
        { "height 0", "image size 8x0 not supported (sides of 1 to 16384)", [] { Dds d; d.height = 0; d.dataBytes = 32; return Of(d); } },
        { "width 16385", "image size 16385x1 not supported (sides of 1 to 16384)", [] { Dds d; d.width = 16385; d.height = 1; return Of(d); } },
        { "height 0xFFFFFFFF", "image size 8x4294967295 not supported (sides of 1 to 16384)", [] { Dds d; d.height = 0xFFFFFFFF; d.dataBytes = 32; return Of(d); } },
        { "cube map", "DDS cube maps not supported", [] { Dds d; d.caps1 |= 0x8; d.caps2 = 0x200 | 0xFC00; d.dataBytes = 6 * 32; return Of(d); } },
        { "volume", "DDS volume textures not supported", [] { Dds d; d.flags |= 0x00800000; d.caps1 |= 0x8; d.caps2 = 0x00200000; d.depth = 4;
                         d.dataBytes = 4 * 32; return Of(d); } },
        { "depth 4 without the volume flag", "DDS volume textures not supported", [] { Dds d; d.depth = 4; d.dataBytes = 4 * 32; return Of(d); } },
        { "DX10 header", "DDS format not supported (DX10)", [] { Dds d; d.fourCC = 0x30315844; d.dataBytes = 20 + 32; return Of(d); } },
        { "DXT2", "DDS format not supported (DXT2)", [] { Dds d; d.fourCC = 0x32545844; d.dataBytes = 64; return Of(d); } },
        { "DXT4", "DDS format not supported (DXT4)", [] { Dds d; d.fourCC = 0x34545844; d.dataBytes = 64; return Of(d); } },
        { "ATI2", "DDS format not supported (ATI2)", [] { Dds d; d.fourCC = 0x32495441; d.dataBytes = 64; return Of(d); } },
        { "FourCC flag without a code", "DDS format not supported (FourCC 0x00000000)", [] { Dds d; d.fourCC = 0; d.dataBytes = 64; return Of(d); } },
        // A mask past the pixel would read the next pixel's bytes.
        { "16-bit with 24-bit masks", "DDS format not supported (16-bit RGB, masks 0x00FF0000 0x0000FF00 0x000000FF)",
          [] { Dds d; d.uncompressed(16, false); return Of(d); } },
        { "24-bit with a mask in the fourth byte", "DDS format not supported (24-bit RGB, masks 0xFF000000 0x0000FF00 0x000000FF)",
          [] { Dds d; d.uncompressed(24, false); d.masks[0] = 0xFF000000; return Of(d); } },
        // A channel wider than 8 bits comes out as the low byte of its value.
        { "16-bit channels", "DDS format not supported (32-bit RGBA, masks 0x0000FFFF 0xFFFF0000 0x00000000 0x00000000)",
          [] { Dds d; d.uncompressed(32, true); d.masks[0] = 0xFFFF; d.masks[1] = 0xFFFF0000; d.masks[2] = d.masks[3] = 0;
               return Of(d); } },
        { "mask with a gap", "DDS format not supported (32-bit RGB, masks 0x00FF0000 0x0000F0F0 0x0000000F)",
          [] { Dds d; d.uncompressed(32, false); d.masks[1] = 0xF0F0; d.masks[2] = 0x0F; return Of(d); } },
        { "alpha mask with a gap", "DDS format not supported (16-bit RGBA, masks 0x00000F00 0x000000F0 0x0000000F 0x0000A000)",
          [] { Dds d; d.uncompressed(16, true); d.masks[0] = 0xF00; d.masks[1] = 0xF0; d.masks[2] = 0xF; d.masks[3] = 0xA000;
               return Of(d); } },
        { "8-bit with 24-bit masks", "DDS format not supported (8-bit RGB, masks 0x00FF0000 0x0000FF00 0x000000FF)",
          [] { Dds d; d.uncompressed(8, false); return Of(d); } },
        { "48-bit uncompressed", "DDS format not supported (48-bit RGB)", [] { Dds d; d.uncompressed(48, false); return Of(d); } },
        { "bit count 31", "DDS format not supported (31-bit RGBA)", [] { Dds d; d.uncompressed(32, true); d.bitCount = 31; return Of(d); } },
        { "24-bit with the alpha flag", "DDS format not supported (24-bit RGBA)", [] { Dds d; d.uncompressed(24, true); return Of(d); } },
        { "luminance", "DDS format not supported (32-bit luminance and RGB)", [] { Dds d; d.uncompressed(32, false); d.pixelFlags |= 0x00020000; return Of(d); } },
        { "8-bit luminance with the alpha flag",
          "DDS format not supported (8-bit luminance+alpha, masks 0x000000FF 0x0000FF00)",
          [] { Dds d; d.luminance(8, true); return Of(d); } },
        { "16-bit luminance without alpha", "DDS format not supported (16-bit luminance, masks 0x000000FF 0x00000000)",
          [] { Dds d; d.luminance(16, false); return Of(d); } },
        { "luminance+alpha with the alpha byte first",
          "DDS format not supported (16-bit luminance+alpha, masks 0x0000FF00 0x000000FF)",
          [] { Dds d; d.luminance(16, true); d.masks[0] = 0xFF00; d.masks[3] = 0xFF; return Of(d); } },
        // As Pillow writes a grey image: 32 bits declared, one byte written.
        { "grey declaring 32 bits", "DDS format not supported (32-bit luminance, masks 0x000000FF 0x00000000)",
          [] { Dds d; d.luminance(8, false); d.bitCount = 32; return Of(d); } },
        { "truncated luminance", "truncated: 191 of 192 bytes",
          [] { Dds d; d.luminance(8, false); d.cut = 1; return Of(d); } },
        { "uncompressed without the RGB flag", "DDS format not supported (32-bit alpha)", [] { Dds d; d.uncompressed(32, true); d.pixelFlags = kAlphaFlag;
                                                    return Of(d); } },
        { "10-bit channels with alpha", "DDS format not supported (32-bit RGBA in 10-bit channels)", [] {
              Dds d; d.uncompressed(32, true);
              // 0x3FF00000 covers bits 20 to 29, so each colour is ten bits wide; the top two bits
              // are left for alpha.
              d.masks[0] = 0x3FF00000; d.masks[1] = 0x000FFC00; d.masks[2] = 0x000003FF; d.masks[3] = 0xC0000000;
              return Of(d); } },
        { "10-bit channels without alpha", "DDS format not supported (32-bit RGB in 10-bit channels)", [] {
              Dds d; d.uncompressed(32, false);
              // The alpha mask is set although the alpha flag is not, and the reason has to go by
              // the flag and say RGB.
              d.masks[0] = 0x3FF00000; d.masks[1] = 0x000FFC00; d.masks[2] = 0x000003FF; d.masks[3] = 0xC0000000;
              return Of(d); } },
        { "10-bit channels in 24 bits", "DDS format not supported (24-bit RGB in 10-bit channels)", [] {
              Dds d; d.uncompressed(24, false);
              // Ten-bit masks reach past a 24-bit pixel; the reason still has to name the wide
              // channels instead of listing the masks.
              d.masks[0] = 0x000003FF; d.masks[1] = 0x000FFC00; d.masks[2] = 0x3FF00000; d.masks[3] = 0xC0000000;
              return Of(d); } },
        { "more levels than the mip chain", "too many DDS mip levels (5; at most 4 for 8x8)", [] { Dds d; d.mipmaps(5); return Of(d); } },
        { "mip count of four billion", "too many DDS mip levels (4294967295; at most 1 for 1x1)", [] { Dds d; d.width = d.height = 1; d.mipmaps(0xFFFFFFFF); d.dataBytes = 800;
                                            return Of(d); } },
        { "truncated level 0", "truncated: 159 of 160 bytes", [] { Dds d; d.cut = 1; return Of(d); } },
        { "truncated uncompressed level 0", "truncated: 319 of 320 bytes", [] { Dds d; d.uncompressed(24, false); d.cut = 1; return Of(d); } },
        { "truncated mip chain", "truncated: 183 of 184 bytes", [] { Dds d; d.mipmaps(4); d.cut = 1; return Of(d); } },
        { "mip chain missing its last level", "truncated: 384 of 392 bytes", [] { Dds d; d.width = 64; d.height = 2; d.mipmaps(7); d.cut = 8;
                                                   return Of(d); } },
    };
    return cases;
}

TEST_F(MeshTextureTest, MalformedFilesAreTexturesThatFailed)
{
    for (const MalformedCase& c : MalformedCases()) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> bytes = c.file();
        // PrepareDdsForDecoder may write to the bytes it is given, so it works on a copy and the
        // file below gets the original ones.
        std::vector<unsigned char> checked = bytes;
        // 0 is its sign for a refused file. For the empty file it gets a size of 0 and perhaps a
        // null pointer.
        EXPECT_EQ(PrepareDdsForDecoder(checked.data(), checked.size()), 0);

        const std::string path = dir.file("bad.dds");
        WriteFileBytes(path, bytes);
        messages.shown.clear();
        for (TextureMode mode : kModes) {
            // Cleared for each mode, so that the count below means one message per load and not
            // one per file.
            messages.shown.clear();
            Mesh mesh;
            LoadMeshTexture(dir.file("bad"), "", mesh, mode);
            EXPECT_EQ(mesh.texture, 0u);
            EXPECT_TRUE(mesh.textureImage.rgba.empty());
            EXPECT_STREQ(mesh.texturePath, "");
            EXPECT_EQ(mesh.textureError, c.reason);
            ASSERT_EQ(messages.shown.size(), 1u);
            EXPECT_EQ(messages.shown[0].text, kMissingText + path);
        }

        // The same bytes handed over in memory.
        checked = bytes;
        // DecodeDdsImage takes the bytes directly, without a file or a message, and must come to
        // the same verdict in the same words as the loader.
        TextureImage image;
        std::string reason;
        EXPECT_FALSE(DecodeDdsImage(checked.data(), checked.size(), image, reason));
        EXPECT_EQ(reason, c.reason);
        EXPECT_TRUE(image.rgba.empty());
    }
}

// A file that must load, with the size and the single colour it has to show. The default colour is
// the red that Dds::DataByte produces.
struct OddCase {
    const char* name;
    std::function<std::vector<unsigned char>()> file;
    int width, height;
    Rgba colour = { 255, 0, 0, 255 };
};

// What the grey bytes of Dds::DataByte turn into: the one grey value repeated in red, green and
// blue, with alpha 255 when the file has none and 0x40 when it has.
const Rgba kGrey{ 0x80, 0x80, 0x80, 255 }, kGreyHalfSeen{ 0x80, 0x80, 0x80, 0x40 };

// Headers that the decoder alone would misread but that describe a whole,
// well-formed image, and the grey layouts: each must come back as one solid
// colour.
const std::vector<OddCase>& OddCases()
{
    // The mip counts are those of whole chains: 5x7 goes 5x7, 2x3, 1x1, and 9x4 goes 9x4, 4x2,
    // 2x1, 1x1. A wrong or missing linear size, a count without its flag and spare bytes at the
    // end are all tolerated, since the size can be worked out from the other fields.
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
        { "8-bit luminance 5x3", [] { Dds d; d.width = 5; d.height = 3; d.luminance(8, false); return Of(d); },
          5, 3, kGrey },
        { "8-bit luminance 7x6 mipmapped, pitch 0", [] { Dds d; d.width = 7; d.height = 6; d.luminance(8, false);
                                                          d.linearSize = 0; d.mipmaps(3); return Of(d); },
          7, 6, kGrey },
        { "8-bit luminance with grey in every colour mask", [] { Dds d; d.luminance(8, false);
                                                                  d.masks[1] = d.masks[2] = 0xFF; return Of(d); },
          8, 8, kGrey },
        { "16-bit luminance+alpha 3x2", [] { Dds d; d.width = 3; d.height = 2; d.luminance(16, true); return Of(d); },
          3, 2, kGreyHalfSeen },
        { "16-bit luminance+alpha 9x4 mipmapped", [] { Dds d; d.width = 9; d.height = 4; d.luminance(16, true);
                                                        d.mipmaps(4); return Of(d); },
          9, 4, kGreyHalfSeen },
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
        ASSERT_TRUE(messages.shown.empty()) << mesh.textureError;
        ASSERT_NE(mesh.texture, 0u);
        EXPECT_EQ(mesh.textureError, "");
        Picture solid;
        solid.width = c.width;
        solid.height = c.height;
        solid.pixels.assign(static_cast<size_t>(c.width * c.height), c.colour);
        // The tolerance is for DXT1, where pure red comes back with a blue of 7.
        ExpectPicture(ReadBack(mesh.texture), solid, 8);
        const GLuint texture = mesh.texture;
        glDeleteTextures(1, &texture);

        Mesh decoded;
        LoadMeshTexture(dir.file("odd"), "", decoded, TextureMode::Decode);
        ASSERT_TRUE(messages.shown.empty()) << decoded.textureError;
        ExpectPicture(decoded.textureImage, solid, 8);
    }
}

// 16-bit (and 8-bit) RGB layouts, with and without alpha, at uneven sizes and
// with mip chains, against a plain reading of each pixel's bits: a colour
// channel's bits at the top of its byte, 1 bit of alpha as 0 or 255, 4 bits
// of alpha repeated into both halves of the byte.
TEST_F(MeshTextureTest, SixteenBitFilesLoadAsTheirBitsSay)
{
    struct BitsCase {
        const char* name;
        uint32_t bitCount;
        bool alpha;
        uint32_t masks[4];
    };
    // The X layouts have no alpha flag and no mask for their spare bits. Those bits still get
    // values from the pixel pattern below, so a loader that took them for alpha would be caught.
    const BitsCase layouts[] = {
        { "R5G6B5", 16, false, { 0xF800, 0x07E0, 0x001F, 0 } },
        { "X1R5G5B5", 16, false, { 0x7C00, 0x03E0, 0x001F, 0 } },
        { "A1R5G5B5", 16, true, { 0x7C00, 0x03E0, 0x001F, 0x8000 } },
        { "A4R4G4B4", 16, true, { 0x0F00, 0x00F0, 0x000F, 0xF000 } },
        { "X4R4G4B4", 16, false, { 0x0F00, 0x00F0, 0x000F, 0 } },
        { "R3G3B2", 8, false, { 0xE0, 0x1C, 0x03, 0 } },
    };
    // Finds a channel's place from its mask and scales its bits to a byte, independently of the
    // loader. The mask must not be 0, or the first loop would find no end; the caller therefore
    // skips the alpha mask in layouts without alpha.
    const auto readChannel = [](uint32_t pixel, uint32_t mask, bool alpha) {
        int shift = 0, bits = 0;
        // For the mask 0x07E0 this stops at a shift of 5, and the next loop counts 6 bits.
        while (!((mask >> shift) & 1))
            ++shift;
        while ((mask >> (shift + bits)) & 1)
            ++bits;
        const uint32_t value = (pixel & mask) >> shift;
        if (alpha && bits == 1)
            return value ? 255 : 0;
        // Multiplying by 0x11 repeats the four bits: 0xA becomes 0xAA, or 170.
        if (alpha && bits == 4)
            return static_cast<int>(value * 0x11);
        // The low bits are left at zero, so a full five-bit channel gives 31 << 3 = 248 and not
        // 255.
        return static_cast<int>(value << (8 - bits));
    };
    struct Size {
        uint32_t width, height;
        uint32_t levels;
    };
    // The counts above 1 are whole chains: 3x5, 1x2, 1x1 and 13x7, 6x3, 3x1, 1x1. Three 16-bit
    // pixels make a row of 6 bytes, which no four-byte alignment fits.
    const Size sizes[] = { { 1, 1, 1 }, { 3, 5, 1 }, { 3, 5, 3 }, { 13, 7, 4 }, { 16, 2, 1 } };
    for (const BitsCase& layout : layouts) {
        for (const Size& size : sizes) {
            SCOPED_TRACE(std::string(layout.name) + " " + std::to_string(size.width) + "x" +
                         std::to_string(size.height) + ", " + std::to_string(size.levels) + " levels");
            Dds d;
            d.width = size.width;
            d.height = size.height;
            // After the sizes, because the pitch is taken from width, and before the masks and the
            // mip count, which it would overwrite.
            d.uncompressed(layout.bitCount, layout.alpha);
            std::copy(layout.masks, layout.masks + 4, d.masks);
            if (size.levels > 1)
                d.mipmaps(size.levels);
            // Leaves bytes() with the header alone, to which the loop adds the pixels.
            // AllLevelBytes does not look at this field and still gives the size of all the
            // levels.
            d.dataBytes = 0;
            std::vector<unsigned char> file = d.bytes();
            // Every pixel different: level 0 first, then the smaller levels.
            const int64_t pixels = d.AllLevelBytes() / (layout.bitCount / 8);
            Picture expected;
            expected.width = static_cast<int>(size.width);
            expected.height = static_cast<int>(size.height);
            for (int64_t i = 0; i < pixels; ++i) {
                // A scattered but repeatable pattern of 16 bits: pixel 0 is 12345 >> 3 = 0x0607
                // and pixel 1 is 52848 >> 3 = 0x19CE.
                const uint32_t pixel = static_cast<uint32_t>((i * 40503 + 12345) >> 3) & 0xFFFF;
                // Low byte first, as DDS stores its pixels.
                for (uint32_t b = 0; b < layout.bitCount / 8; ++b)
                    file.push_back(static_cast<unsigned char>(pixel >> (8 * b)));
                // The smaller levels are written to the file too, but only level 0 is what the
                // loader has to return.
                if (i < int64_t(size.width) * size.height) {
                    // Drops the upper byte for 8-bit layouts, because the file holds just the low
                    // one.
                    const uint32_t value = pixel & ((1u << layout.bitCount) - 1);
                    expected.pixels.push_back({ readChannel(value, layout.masks[0], false),
                                                readChannel(value, layout.masks[1], false),
                                                readChannel(value, layout.masks[2], false),
                                                layout.alpha ? readChannel(value, layout.masks[3], true) : 255 });
                }
            }
            WriteFileBytes(dir.file("bits.dds"), file);
            messages.shown.clear();
            Mesh uploaded, decoded;
            LoadMeshTexture(dir.file("bits"), "", uploaded);
            LoadMeshTexture(dir.file("bits"), "", decoded, TextureMode::Decode);
            ASSERT_TRUE(messages.shown.empty()) << uploaded.textureError;
            ASSERT_NE(uploaded.texture, 0u);
            // No tolerance: each value follows directly from the pixel's bits.
            ExpectPicture(ReadBack(uploaded.texture), expected, 0);
            ExpectPicture(decoded.textureImage, expected, 0);
            const GLuint texture = uploaded.texture;
            glDeleteTextures(1, &texture);
        }
    }
}

// Where the image library reads a layout its own way, both decoders give its
// pixels: these values are the library's. DXT1 blocks widen blue with red's
// top bits, and the fourth colour of a three-colour block is the two-thirds
// point with alpha 0; DXT5 alpha in its eight- and six-value modes; 32-bit
// data without alpha repeats the last-but-one pixel in the last one.
TEST_F(MeshTextureTest, TheImageLibrarysReadingIsKept)
{
    // Lays out a DXT colour block: two 5:6:5 colours and then 32 bits of indices, each low byte
    // first.
    const auto block = [](uint16_t first, uint16_t second, uint32_t indices) {
        return std::vector<unsigned char>{ static_cast<unsigned char>(first), static_cast<unsigned char>(first >> 8),
                                           static_cast<unsigned char>(second),
                                           static_cast<unsigned char>(second >> 8),
                                           static_cast<unsigned char>(indices),
                                           static_cast<unsigned char>(indices >> 8),
                                           static_cast<unsigned char>(indices >> 16),
                                           static_cast<unsigned char>(indices >> 24) };
    };
    // The first vector comes by value, so it can be extended and returned without touching the
    // caller's.
    const auto join = [](std::vector<unsigned char> a, const std::vector<unsigned char>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Indices 0, 1, 2, 3 along the first row.
    const uint32_t firstRow = 0xE4;
    // DXT5 alpha indices 0..7 over the first two rows.
    const std::vector<unsigned char> alphaIndices = { 0x88, 0xC6, 0xFA, 0, 0, 0 };
    struct ReadingCase {
        const char* name;
        Dds dds;
        std::vector<Rgba> firstPixels;  // row 0, then row 1 when there is one
    };
    std::vector<ReadingCase> cases;
    {
        Dds d;
        d.width = 4;
        d.height = 1;
        // 0xF800 is greater than 0x001F, so the block has four colours, and a height of 1 uses
        // just its first row. Red gets a blue of 7 from its own top bits. The third colour lies a
        // third of the way to blue: (2 * 255 + 0) / 3 = 170 and (2 * 7 + 248) / 3 = 87.
        d.payload = block(0xF800, 0x001F, firstRow);
        cases.push_back({ "DXT1, four colours", d,
                          { { 255, 0, 7, 255 }, { 0, 0, 248, 255 }, { 170, 0, 87, 255 }, { 85, 0, 168, 255 } } });
        // Swapping the colours makes the first the smaller one, which selects three-colour mode:
        // the third value is now the midpoint, (248 + 7) / 2 = 127. d can be reused because the
        // case already in the list holds its own copy.
        d.payload = block(0x001F, 0xF800, firstRow);
        cases.push_back({ "DXT1, three colours", d,
                          { { 0, 0, 248, 255 }, { 255, 0, 7, 255 }, { 127, 0, 127, 255 }, { 170, 0, 87, 0 } } });
        d.fourCC = kDxt3;
        // The alpha nibbles are read low half first, so 0x10 and 0x32 give 0, 1, 2, 3, and times
        // 17 that is 0, 17, 34, 51. The colours stand in the order that would mean three colours
        // in DXT1; DXT3 still interpolates four.
        d.payload = join({ 0x10, 0x32, 0, 0, 0, 0, 0, 0 }, block(0x001F, 0xF800, firstRow));
        cases.push_back({ "DXT3, always four colours", d,
                          { { 0, 0, 255, 0 }, { 255, 0, 0, 17 }, { 85, 0, 170, 34 }, { 170, 0, 85, 51 } } });
    }
    {
        Dds d;
        d.fourCC = kDxt5;
        d.width = 8;
        d.height = 2;
        // The order of the end points selects the mode. 200 before 100 gives eight values, index 2
        // being (6 * 200 + 100) / 7, about 186. 100 before 200 gives six, index 2 being (4 * 100 +
        // 200) / 5 = 120, with indices 6 and 7 fixed at 0 and 255.
        std::vector<unsigned char> eight = { 200, 100 }, six = { 100, 200 };
        eight.insert(eight.end(), alphaIndices.begin(), alphaIndices.end());
        six.insert(six.end(), alphaIndices.begin(), alphaIndices.end());
        // Two blocks side by side in an 8x2 image. Both colours are the same green, so that
        // nothing but alpha varies.
        d.payload = join(join(eight, block(0x07E0, 0x07E0, 0)), join(six, block(0x07E0, 0x07E0, 0)));
        std::vector<Rgba> pixels;
        // Listed by image rows, not by blocks: four values of the first block and four of the
        // second for row 0, then the same for row 1.
        for (int alpha : { 200, 100, 186, 171, 100, 200, 120, 140, 157, 143, 129, 114, 160, 180, 0, 255 })
            pixels.push_back({ 0, 255, 0, alpha });
        cases.push_back({ "DXT5, eight and six alpha values", d, pixels });
    }
    {
        Dds d;
        d.width = 3;
        d.height = 1;
        d.uncompressed(32, false);
        // Stored as blue, green, red and an unused byte, so 1, 2, 3 is read as red 3, green 2,
        // blue 1.
        d.payload = { 1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0 };
        cases.push_back({ "32-bit without alpha, 3x1", d, { { 3, 2, 1, 255 }, { 6, 5, 4, 255 }, { 6, 5, 4, 255 } } });
        // A single pixel has no last-but-one to repeat, and the library gives black for it.
        // uncompressed() is not called again, so the header keeps the row size of the three pixel
        // image.
        d.width = 1;
        d.payload = { 1, 2, 3, 0 };
        cases.push_back({ "32-bit without alpha, 1x1", d, { { 0, 0, 0, 255 } } });
    }
    for (const ReadingCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(dir.file("reading.dds"), c.dds.bytes());
        messages.shown.clear();
        Mesh mesh;
        LoadMeshTexture(dir.file("reading"), "", mesh, TextureMode::Decode);
        ASSERT_TRUE(messages.shown.empty()) << mesh.textureError;
        Picture expected;
        expected.width = static_cast<int>(c.dds.width);
        expected.height = static_cast<int>(c.dds.height);
        expected.pixels = c.firstPixels;
        // Guards the table itself: ExpectPicture takes it for granted that the expected picture
        // has all its pixels.
        ASSERT_EQ(expected.pixels.size(), static_cast<size_t>(expected.width * expected.height));
        ExpectPicture(mesh.textureImage, expected, 0);
    }
}

#ifndef ZQM_ADDRESS_SANITIZER
// Bytes of address space the process holds now.
int64_t AddressSpaceInUse()
{
    // Linux gives the size in kB on a line such as "VmSize:   1000 kB". The number starts after
    // the seven characters of the label; stoll skips the blanks and stops at the unit. -1 means
    // that the line was not found, which the caller treats as a failed setup.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0)
            return std::stoll(line.substr(7)) * 1024;
    return -1;
}
#endif

// Big textures whose memory cannot be had, in a child process whose address
// space may grow by only 128 MiB: the load says why and the process goes on.
// Files of zeros, sparse on disk.
TEST_F(MeshTextureTest, TexturesTooBigForTheMemoryFailWithAReason)
{
#ifdef ZQM_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#else
    struct BigCase {
        const char* name;
        Dds dds;
        TextureMode mode;
        const char* reason;
    };
    Dds rgba;
    // The largest side allowed, 16384, gives 16384 * 16384 * 4 bytes, which is 1 GiB. The sides
    // are set before uncompressed() so that the pitch fits them.
    rgba.width = rgba.height = kDdsMaxSide;
    rgba.uncompressed(32, true);
    Dds dxt1;
    dxt1.width = dxt1.height = 8192;
    // 2048 by 2048 blocks of 8 bytes, 32 MiB. The file's data thus fit under the limit, while the
    // 256 MiB of decoded RGBA do not.
    dxt1.linearSize = 8192 / 4 * 8192 / 4 * 8;
    // The mode decides where the memory runs out. Decode keeps an image, and its buffer fails
    // first; Check keeps none, so the failure comes from inside whichever decoder is built in, and
    // the reason depends on that.
    const BigCase cases[] = {
        { "1 GiB of pixels to read", rgba, TextureMode::Decode, "out of memory" },
        { "256 MiB to decode 32 MiB into, made first", dxt1, TextureMode::Decode, "out of memory" },
#ifdef ZQM_DDS_OWN_DECODER
        { "256 MiB to decode 32 MiB into, by the decoder", dxt1, TextureMode::Check, "out of memory" },
#else
        { "256 MiB to decode 32 MiB into, by the image library", dxt1, TextureMode::Check, "cannot decode" },
#endif
    };
    for (const BigCase& c : cases) {
        SCOPED_TRACE(c.name);
        Dds header = c.dds;
        // Only the header is built in memory and written out, or the test itself would need the
        // gigabyte.
        header.dataBytes = 0;
        const std::string path = dir.file("big.dds");
        WriteFileBytes(path, header.bytes());
        // Extends the file to its full length. The added part reads as zeros and takes no room on
        // file systems that support holes, yet the loader sees a file of the right size.
        ASSERT_EQ(truncate(path.c_str(), 128 + c.dds.AllLevelBytes()), 0);
        // The child's mesh is in another process, so its reason comes back through a pipe. The
        // pipe is made before the child so that both hold its ends.
        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        const int status = RunInChild(
            [&] {
                const int64_t inUse = AddressSpaceInUse();
                // Set inside the child, so the test process keeps its own limit: what is in use
                // now plus 128 << 20 bytes, or 128 MiB.
                const rlimit limit = { rlim_t(inUse + (128 << 20)), rlim_t(inUse + (128 << 20)) };
                // 100 stands for a limit that could not be set and 101, below, for a load that
                // ended otherwise than expected, which tells the two apart in the status.
                if (inUse < 0 || setrlimit(RLIMIT_AS, &limit) != 0)
                    return 100;
                Mesh mesh;
                LoadMeshTexture(dir.file("big"), "", mesh, c.mode);
                // A reason is short enough for the pipe's buffer, so the write does not wait
                // although the parent reads only after the child has ended.
                const bool written = write(pipeEnds[1], mesh.textureError.data(), mesh.textureError.size()) ==
                                     static_cast<ssize_t>(mesh.textureError.size());
                return written && mesh.texture == 0 && mesh.textureImage.rgba.empty() ? 0 : 101;
            },
            std::chrono::seconds(60));
        // The parent must close its own write end before reading. Otherwise a child that wrote
        // nothing would leave the read waiting for a writer that is the parent itself.
        close(pipeEnds[1]);
        char reason[256] = {};
        const ssize_t got = read(pipeEnds[0], reason, sizeof reason - 1);
        close(pipeEnds[0]);
        EXPECT_EQ(status, 0);
        // A failed read returns -1, which is turned into an empty string and so shows up as a
        // wrong reason.
        EXPECT_EQ(std::string(reason, static_cast<size_t>(std::max<ssize_t>(got, 0))), c.reason);
    }
#endif
}

// A plain TEST without the fixture, since the header checks need neither GL nor files.
TEST(DdsCheck, SizesTheLargestImageAndItsWholeChain)
{
    Dds d;
    d.width = d.height = kDdsMaxSide;
    d.uncompressed(32, true);
    // 16384 is 2 to the power of 14, so 14 halvings lead to 1 and the chain has 15 levels. One
    // more, further down, has to be refused.
    d.mipmaps(15);
    // A copy with its data left out: CheckDdsHeader looks at the header alone, and the full chain
    // would take more than a gigabyte.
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
    // Declares a pitch where block data call for a linear size, and the number 8 is far too small;
    // both are to be put right.
    d.flags = kCapsHeightWidthFormat | kPitchFlag;
    std::vector<unsigned char> bytes = d.bytes();
    // For a good file it returns the size the file needs, here 128 + 32768 = 32896 bytes, in
    // contrast to the 0 for a refused one.
    ASSERT_EQ(PrepareDdsForDecoder(bytes.data(), bytes.size()), 128 + 64 * 64 * 8);
    uint32_t linearSize = 0, flags = 0;
    std::memcpy(&linearSize, &bytes[20], 4);
    std::memcpy(&flags, &bytes[8], 4);
    EXPECT_EQ(linearSize, 64u * 64 * 8);
    // The linear size flag is added to those already there; the pitch flag is left in place.
    EXPECT_EQ(flags, kCapsHeightWidthFormat | kPitchFlag | kLinearSizeFlag);
}

} // namespace
