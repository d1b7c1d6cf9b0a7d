// Frames drawn off screen and read back: where the projection puts the
// model, its texture colours, white for a mesh without texture, the fixed
// aspect, mirroring, broken triangles and two textured meshes. A failing
// test leaves its frames as PPM images in its working folder.

#include "DrawModel.h"
#include "HeadlessGL.h"
#include "MeshTextureGl.h"
#include "MeshTexture.h"
#include "RenderPass.h"
#include "TestModels.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

using Rgb = std::array<int, 3>;

const Rgb kBlack{ 0, 0, 0 };
const Rgb kWhite{ 255, 255, 255 };

// One read-back frame; x from the left, y from the bottom, as GL counts.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;

    Rgb at(int x, int y) const
    {
        const unsigned char* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        return { p[0], p[1], p[2] };
    }
    bool lit(int x, int y) const { return at(x, y) != kBlack; }

    void WritePpm(const std::string& path) const
    {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file)
            return;
        std::fprintf(file, "P6\n%d %d\n255\n", width, height);
        for (int y = height - 1; y >= 0; --y)
            for (int x = 0; x < width; ++x)
                std::fwrite(&rgba[(static_cast<size_t>(y) * width + x) * 4], 1, 3, file);
        std::fclose(file);
    }
};

struct Box {
    int minX, minY, maxX, maxY;
};

// The smallest box around every lit pixel; empty (min above max) if none.
Box LitBox(const Image& image)
{
    Box box{ image.width, image.height, -1, -1 };
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.lit(x, y)) {
                box.minX = std::min(box.minX, x);
                box.maxX = std::max(box.maxX, x);
                box.minY = std::min(box.minY, y);
                box.maxY = std::max(box.maxY, y);
            }
    return box;
}

int LitCount(const Image& image)
{
    int count = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            count += image.lit(x, y);
    return count;
}

// Where the camera puts a model point, in window coordinates (pixels from
// the lower left), worked out here step by step: turn about x by the pitch,
// then about y by the yaw, move by (0, -height / 2, -zoom), then a 60 degree
// perspective with aspect 1 and the viewport.
struct WindowPoint {
    double x, y;
};

WindowPoint Project(double x, double y, double z, double modelHeight, int yaw, int pitch,
                    double zoom, int width, int height)
{
    const double pi = 3.14159265358979323846;
    const double p = pitch * pi / 180.0, q = yaw * pi / 180.0;
    const double y1 = y * std::cos(p) - z * std::sin(p);
    const double z1 = y * std::sin(p) + z * std::cos(p);
    const double x2 = x * std::cos(q) + z1 * std::sin(q);
    const double z2 = -x * std::sin(q) + z1 * std::cos(q);
    const double xe = x2, ye = y1 - modelHeight * 0.5, ze = z2 - zoom;
    const double f = 1.0 / std::tan(30.0 * pi / 180.0);
    const double ndcX = f * xe / -ze, ndcY = f * ye / -ze;
    return { (ndcX + 1.0) * 0.5 * width, (ndcY + 1.0) * 0.5 * height };
}

// A texture of four uniform quadrants, uploaded with nearest filtering:
// lower left red-ish, lower right green-ish, upper left blue-ish, upper right
// yellow-ish (rows from the bottom, as GL takes them).
const Rgb kLowerLeft{ 200, 40, 90 };
const Rgb kLowerRight{ 30, 180, 60 };
const Rgb kUpperLeft{ 50, 70, 220 };
const Rgb kUpperRight{ 240, 210, 20 };

unsigned int QuadrantTexture()
{
    std::vector<unsigned char> texels;
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 8; ++column) {
            const Rgb& c = row < 4 ? (column < 4 ? kLowerLeft : kLowerRight)
                                   : (column < 4 ? kUpperLeft : kUpperRight);
            texels.insert(texels.end(), { static_cast<unsigned char>(c[0]),
                                          static_cast<unsigned char>(c[1]),
                                          static_cast<unsigned char>(c[2]), 255 });
        }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    return texture;
}

class RenderPixels : public testing::Test {
protected:
    void Open(int width, int height)
    {
        ASSERT_TRUE(m_gl.Create(width, height)) << m_gl.error();
        UseGlTextures();
        SetupFixedGLState();
        ResizeViewport(width, height);
    }

    void SetUp() override
    {
        g_nYaw = 0;
        g_nPitch = 0;
        g_fZoom = 4.0f;
    }

    void TearDown() override
    {
        if (!HasFailure())
            return;
        const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
        for (const auto& [name, image] : m_frames)
            image.WritePpm(test + "_" + name + ".ppm");
    }

    // One pass of the render pass, then the frame read back and kept under
    // name for the failure images.
    Image Render(const Model* model, const std::string& name)
    {
        RenderFrame(model, m_mouse);
        Image image;
        image.width = m_gl.width();
        image.height = m_gl.height();
        image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
        glReadPixels(0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
        m_gl.Swap();
        m_frames.emplace_back(name, image);
        return image;
    }

    HeadlessGL m_gl;
    MouseState m_mouse;
    std::vector<std::pair<std::string, Image>> m_frames;
};

TEST_F(RenderPixels, CornersLandWhereTheProjectionPutsThemAndTexelsShowUnchanged)
{
    Open(160, 160);
    ModelPtr model = CreateModel();
    zqmtest::AddRectangle(*model, -0.8f, 0.0f, 1.2f, 1.5f, 0.3f, QuadrantTexture());
    ComputeBounds(*model);
    g_nYaw = 25;
    g_nPitch = -15;
    g_fZoom = 5.0f;
    const Image image = Render(model.get(), "turned");

    const double h = 1.5;
    const WindowPoint corners[] = {
        Project(-0.8, 0.0, 0.3, h, 25, -15, 5.0, 160, 160),
        Project(1.2, 0.0, 0.3, h, 25, -15, 5.0, 160, 160),
        Project(1.2, 1.5, 0.3, h, 25, -15, 5.0, 160, 160),
        Project(-0.8, 1.5, 0.3, h, 25, -15, 5.0, 160, 160),
    };
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (const WindowPoint& c : corners) {
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    const Box lit = LitBox(image);
    EXPECT_NEAR(lit.minX, minX, 1.5);
    EXPECT_NEAR(lit.maxX + 1, maxX, 1.5);
    EXPECT_NEAR(lit.minY, minY, 1.5);
    EXPECT_NEAR(lit.maxY + 1, maxY, 1.5);

    // The middle of each texture quadrant shows that quadrant's colour.
    const struct {
        double x, y;
        Rgb colour;
    } quadrants[] = {
        { -0.3, 0.375, kLowerLeft },
        { 0.7, 0.375, kLowerRight },
        { -0.3, 1.125, kUpperLeft },
        { 0.7, 1.125, kUpperRight },
    };
    for (const auto& q : quadrants) {
        const WindowPoint p = Project(q.x, q.y, 0.3, h, 25, -15, 5.0, 160, 160);
        EXPECT_EQ(image.at(static_cast<int>(p.x), static_cast<int>(p.y)), q.colour)
            << "at model point " << q.x << ", " << q.y;
    }
}

TEST_F(RenderPixels, EmptyFrameIsBlackWithAlphaZero)
{
    Open(32, 32);
    const Image image = Render(nullptr, "empty");
    EXPECT_EQ(LitCount(image), 0);
    EXPECT_EQ(image.rgba[3], 0);
}

TEST_F(RenderPixels, MeshWithoutTextureDrawsWhite)
{
    Open(64, 64);
    ModelPtr model = CreateModel();
    zqmtest::AddRectangle(*model, -1.0f, 0.0f, 1.0f, 2.0f, 0.0f, 0);
    ComputeBounds(*model);
    const Image image = Render(model.get(), "white");
    EXPECT_EQ(image.at(32, 32), kWhite);
    EXPECT_EQ(image.at(1, 1), kBlack);
}

TEST_F(RenderPixels, AspectStaysOneInAViewTwiceAsWideAsHigh)
{
    Open(200, 100);
    ModelPtr model = CreateModel();
    zqmtest::AddRectangle(*model, -1.0f, 0.0f, 1.0f, 2.0f, 0.0f);
    ComputeBounds(*model);
    const Image image = Render(model.get(), "wide");
    const Box lit = LitBox(image);
    const WindowPoint low = Project(-1.0, 0.0, 0.0, 2.0, 0, 0, 4.0, 200, 100);
    const WindowPoint high = Project(1.0, 2.0, 0.0, 2.0, 0, 0, 4.0, 200, 100);
    EXPECT_NEAR(lit.minX, low.x, 1.0);
    EXPECT_NEAR(lit.maxX + 1, high.x, 1.0);
    EXPECT_NEAR(lit.minY, low.y, 1.0);
    EXPECT_NEAR(lit.maxY + 1, high.y, 1.0);
    // A square model shows twice as wide as it is high.
    const double litWidth = lit.maxX + 1 - lit.minX, litHeight = lit.maxY + 1 - lit.minY;
    EXPECT_NEAR(litWidth / litHeight, 2.0, 0.05);
}

TEST_F(RenderPixels, MirroringFlipsThePicture)
{
    Open(120, 120);
    ModelPtr model = CreateModel();
    // An L of two rectangles, textured, off the centre: no symmetry to hide
    // a missing flip.
    zqmtest::AddMesh(*model,
                     { zqmtest::Vertex(0.2f, 0.0f, 0.0f, 0, 0), zqmtest::Vertex(1.4f, 0.0f, 0.0f, 1, 0),
                       zqmtest::Vertex(1.4f, 0.5f, 0.0f, 1, 0.5f), zqmtest::Vertex(0.2f, 0.5f, 0.0f, 0, 0.5f),
                       zqmtest::Vertex(0.2f, 1.6f, 0.0f, 0, 1), zqmtest::Vertex(0.7f, 1.6f, 0.0f, 0.4f, 1),
                       zqmtest::Vertex(0.7f, 0.5f, 0.0f, 0.4f, 0.5f) },
                     { 0, 1, 2, 0, 2, 3, 3, 6, 5, 3, 5, 4 }, QuadrantTexture());
    ComputeBounds(*model);
    const Image before = Render(model.get(), "before");
    MirrorX(*model);
    const Image after = Render(model.get(), "mirrored");

    int lit = 0, mismatched = 0;
    for (int y = 0; y < before.height; ++y)
        for (int x = 0; x < before.width; ++x) {
            lit += before.lit(x, y);
            mismatched += before.at(x, y) != after.at(before.width - 1 - x, y);
        }
    ASSERT_GT(lit, 500);
    // Only pixels on the outline may round the other way.
    EXPECT_LT(mismatched, lit / 20);
    EXPECT_GT(LitBox(before).minX, 60);
    EXPECT_LT(LitBox(after).maxX, 60);

    MirrorX(*model);
    const Image twice = Render(model.get(), "twice");
    EXPECT_EQ(twice.rgba, before.rgba);
}

TEST_F(RenderPixels, YawOf370DrawsAsTen)
{
    Open(96, 96);
    ModelPtr model = CreateModel();
    zqmtest::AddRectangle(*model, 0.0f, 0.0f, 1.2f, 1.0f, 0.4f, QuadrantTexture());
    ComputeBounds(*model);
    g_nYaw = 10;
    const Image ten = Render(model.get(), "ten");
    g_nYaw = 370;
    const Image wrapped = Render(model.get(), "three-seventy");
    int lit = 0, mismatched = 0;
    for (int y = 0; y < ten.height; ++y)
        for (int x = 0; x < ten.width; ++x) {
            lit += ten.lit(x, y);
            mismatched += ten.at(x, y) != wrapped.at(x, y);
        }
    ASSERT_GT(lit, 300);
    EXPECT_LT(mismatched, lit / 50);
}

// The square's lower right half is a whole triangle. Its upper left half
// names vertex 4, one past the four vertices; the memory there still holds
// a real vertex (the array had five before it shrank), so the broken
// triangle would show if it reached GL. The second mesh's one triangle names
// a vertex far past its array. Only the whole triangle may show.
TEST_F(RenderPixels, BrokenTrianglesAreNotDrawn)
{
    Open(80, 80);
    const std::vector<RenderVertex> square = {
        zqmtest::Vertex(-1.0f, 0.0f, 0.0f), zqmtest::Vertex(1.0f, 0.0f, 0.0f),
        zqmtest::Vertex(1.0f, 2.0f, 0.0f), zqmtest::Vertex(-1.0f, 2.0f, 0.0f),
    };
    std::vector<RenderVertex> shrunk = square;
    shrunk.push_back(zqmtest::Vertex(-1.0f, 0.0f, 0.0f));
    shrunk.resize(4);
    ModelPtr model = CreateModel();
    const Mesh& nearPast = zqmtest::AddMesh(*model, std::move(shrunk), { 0, 1, 2, 2, 3, 4 });
    const Mesh& farPast = zqmtest::AddMesh(*model, square, { 0, 2, 3000000 });
    ASSERT_EQ(nearPast.brokenTriangles, 1);
    ASSERT_EQ(farPast.brokenTriangles, 1);
    ComputeBounds(*model);
    const Image image = Render(model.get(), "broken");
    const WindowPoint lowerRight = Project(0.5, 0.5, 0.0, 2.0, 0, 0, 4.0, 80, 80);
    const WindowPoint upperLeft = Project(-0.5, 1.5, 0.0, 2.0, 0, 0, 4.0, 80, 80);
    EXPECT_EQ(image.at(static_cast<int>(lowerRight.x), static_cast<int>(lowerRight.y)), kWhite);
    EXPECT_EQ(image.at(static_cast<int>(upperLeft.x), static_cast<int>(upperLeft.y)), kBlack);
}

// Two squares side by side, with broken triangles (naming vertex 99) before,
// between and after their whole ones: each run of whole triangles is drawn
// from where it starts in the list, so both squares show, whole.
TEST_F(RenderPixels, EveryRunOfWholeTrianglesIsDrawnFromItsOwnStart)
{
    const std::vector<RenderVertex> squares = {
        zqmtest::Vertex(-1.6f, 0.0f, 0.0f), zqmtest::Vertex(-0.4f, 0.0f, 0.0f),
        zqmtest::Vertex(-0.4f, 1.2f, 0.0f), zqmtest::Vertex(-1.6f, 1.2f, 0.0f),
        zqmtest::Vertex(0.4f, 0.0f, 0.0f),  zqmtest::Vertex(1.6f, 0.0f, 0.0f),
        zqmtest::Vertex(1.6f, 1.2f, 0.0f),  zqmtest::Vertex(0.4f, 1.2f, 0.0f),
    };
    struct RunCase {
        const char* name;
        std::vector<uint32_t> indices;
    };
    const std::vector<RunCase> cases = {
        { "whole, broken, whole", { 0, 1, 2, 0, 2, 3, 0, 99, 2, 4, 5, 6, 4, 6, 7 } },
        { "broken, whole", { 99, 1, 2, 0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7 } },
        { "whole, broken, whole, broken, whole", { 0, 1, 2, 99, 0, 0, 0, 2, 3, 4, 5, 6, 5, 99, 6, 4, 6, 7 } },
    };
    Open(96, 96);
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        ModelPtr model = CreateModel();
        const Mesh& mesh = zqmtest::AddMesh(*model, squares, c.indices);
        ASSERT_GT(mesh.brokenTriangles, 0);
        ASSERT_GT(mesh.wholeRuns.size(), 0u);
        ComputeBounds(*model);
        const Image image = Render(model.get(), "runs");
        // A point inside each of the four whole triangles.
        const double inside[][2] = { { -0.7, 0.3 }, { -1.3, 0.9 }, { 1.3, 0.3 }, { 0.7, 0.9 } };
        for (const auto& point : inside) {
            const WindowPoint at = Project(point[0], point[1], 0.0, 1.2, 0, 0, 4.0, 96, 96);
            EXPECT_EQ(image.at(static_cast<int>(at.x), static_cast<int>(at.y)), kWhite)
                << point[0] << ", " << point[1];
        }
        const WindowPoint between = Project(0.0, 0.6, 0.0, 1.2, 0, 0, 4.0, 96, 96);
        EXPECT_EQ(image.at(static_cast<int>(between.x), static_cast<int>(between.y)), kBlack);
    }
}

TEST_F(RenderPixels, MeshesWithNothingWholeDrawNothing)
{
    Open(48, 48);
    ModelPtr model = CreateModel();
    zqmtest::AddMesh(*model, {}, { 0, 1, 2 });
    zqmtest::AddMesh(*model, { zqmtest::Vertex(0, 0, 0), zqmtest::Vertex(1, 0, 0) }, { 0, 1, 2 });
    ComputeBounds(*model);
    const Image image = Render(model.get(), "nothing");
    EXPECT_EQ(LitCount(image), 0);
}

// Both meshes come from DDS files through the texture loader; the model's
// height, which places it, spans both.
TEST_F(RenderPixels, TwoMeshesEachShowTheirOwnTexture)
{
    Open(120, 120);
    zqmtest::ScratchDir dir;
    const std::string red = dir.file("red.dds"), blue = dir.file("blue.dds");
    for (const auto& [path, colour] : { std::pair{ red, "rgb(210,30,40)" }, std::pair{ blue, "rgb(20,60,230)" } }) {
        const std::string command = "convert -size 8x8 xc:'" + std::string(colour) +
            "' -define dds:compression=none -define dds:mipmaps=0 '" + path + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    ModelPtr model = CreateModel();
    Mesh& left = zqmtest::AddRectangle(*model, -1.2f, 0.0f, -0.2f, 1.0f, 0.0f);
    Mesh& right = zqmtest::AddRectangle(*model, 0.2f, 2.0f, 1.2f, 3.0f, 0.0f);
    zqmtest::MessageRecorder messages;
    LoadMeshTexture(dir.path() + "/", "red", left);
    LoadMeshTexture(dir.path() + "/", "blue", right);
    ASSERT_TRUE(messages.shown.empty()) << messages.shown[0].text;
    ASSERT_NE(left.texture, 0u);
    ASSERT_NE(right.texture, 0u);
    ComputeBounds(*model);
    g_fZoom = 6.0f;
    const Image image = Render(model.get(), "two");

    const WindowPoint leftMiddle = Project(-0.7, 0.5, 0.0, 3.0, 0, 0, 6.0, 120, 120);
    const WindowPoint rightMiddle = Project(0.7, 2.5, 0.0, 3.0, 0, 0, 6.0, 120, 120);
    EXPECT_EQ(image.at(static_cast<int>(leftMiddle.x), static_cast<int>(leftMiddle.y)), (Rgb{ 210, 30, 40 }));
    EXPECT_EQ(image.at(static_cast<int>(rightMiddle.x), static_cast<int>(rightMiddle.y)), (Rgb{ 20, 60, 230 }));
    const Box lit = LitBox(image);
    EXPECT_NEAR(lit.minY, Project(0, 0.0, 0, 3.0, 0, 0, 6.0, 120, 120).y, 1.5);
    EXPECT_NEAR(lit.maxY + 1, Project(0, 3.0, 0, 3.0, 0, 0, 6.0, 120, 120).y, 1.5);
}

} // namespace
