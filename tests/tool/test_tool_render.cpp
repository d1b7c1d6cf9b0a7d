// "zqmtool render" against the projection: the viewer's camera puts a known
// quad on the pixels that the perspective math predicts, and --fit keeps a
// model of any size inside the frame.

#include "TestSupport.h"
#include "ToolProcess.h"
#include "ZqmBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

using namespace zqmtest;

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Camera {
    int yaw = 0;
    int pitch = 0;
    double zoom = 4.0;
    int width = 200;
    int height = 200;
};

struct Spot {
    double x, y;   // window position from the top-left corner, in pixels
};

// Where the render pass and a 60 degree perspective of aspect 1 put a held
// position: turned about x by pitch, then about y by yaw, moved by
// (0, -modelHeight / 2, -zoom), projected, and stretched over the picture.
Spot Project(const Camera& camera, double modelHeight, double x, double y, double z)
{
    const double a = camera.yaw * kPi / 180.0, b = camera.pitch * kPi / 180.0;
    const double y1 = y * std::cos(b) - z * std::sin(b);
    const double z1 = y * std::sin(b) + z * std::cos(b);
    const double ex = x * std::cos(a) + z1 * std::sin(a);
    const double ey = y1 - modelHeight / 2;
    const double ez = -x * std::sin(a) + z1 * std::cos(a) - camera.zoom;
    const double f = 1.0 / std::tan(30.0 * kPi / 180.0);
    const double ndcX = f * ex / -ez, ndcY = f * ey / -ez;
    return { (ndcX + 1) / 2 * camera.width, (1 - ndcY) / 2 * camera.height };
}

// A quad of x from 0 to 1 and held y from 0 to 2 (1.5 times the file's y),
// at z 0, with u running along x. Its texture name is "quad".
File QuadFile(double scale = 1.0)
{
    const float s = static_cast<float>(scale);
    const float top = static_cast<float>(2.0 / 1.5 * scale);
    Child child;
    child.nameBlock = "quad";
    child.vertices = { { 0, 0, 0, 0, 0, 1, 0, 0 }, { s, 0, 0, 0, 0, 1, 1, 0 },
                       { s, top, 0, 0, 0, 1, 1, 1 }, { 0, top, 0, 0, 0, 1, 0, 1 } };
    child.indices = { 0, 1, 2, 0, 2, 3 };
    File file;
    file.children = { child };
    return file;
}

std::vector<std::string> CameraArgs(const Camera& camera)
{
    return { "--size", std::to_string(camera.width) + "x" + std::to_string(camera.height), "--yaw",
             std::to_string(camera.yaw), "--pitch", std::to_string(camera.pitch), "--zoom",
             std::to_string(camera.zoom) };
}

Picture Render(const std::string& model, const std::string& out, const std::vector<std::string>& options,
               const std::string& prefix)
{
    std::vector<std::string> args = { "render", model, out, "--prefix", prefix };
    args.insert(args.end(), options.begin(), options.end());
    const ToolResult run = RunTool(args);
    EXPECT_EQ(run.status, 0) << run.err;
    const Picture picture = ReadPicture(out);
    EXPECT_EQ(picture.format, "PNG");
    return picture;
}

bool Inside(const Picture& picture, const Spot& spot)
{
    return spot.x >= 0 && spot.y >= 0 && spot.x < picture.width && spot.y < picture.height;
}

const unsigned char* PixelAt(const Picture& picture, const Spot& spot)
{
    return picture.at(static_cast<int>(spot.x), static_cast<int>(spot.y));
}

std::string Describe(const unsigned char* p)
{
    return "(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) + ")";
}

class QuadUnderCamera : public ::testing::TestWithParam<Camera> {};

void PrintTo(const Camera& c, std::ostream* out)
{
    *out << "yaw " << c.yaw << " pitch " << c.pitch << " zoom " << c.zoom << " " << c.width << "x" << c.height;
}

TEST_P(QuadUnderCamera, LandsWhereTheProjectionPutsIt)
{
    const Camera camera = GetParam();
    ScratchDir dir;
    WriteFileBytes(dir.file("quad.zqm"), QuadFile().bytes().data);
    // No texture and no shading: the quad is drawn plain white.
    std::vector<std::string> args = CameraArgs(camera);
    args.push_back("--no-shading");
    const Picture picture = Render(dir.file("quad.zqm"), dir.file("quad.png"), args, "/none/");
    ASSERT_EQ(picture.width, camera.width);
    ASSERT_EQ(picture.height, camera.height);

    int checkedInside = 0, checkedOutside = 0;
    for (int i = 0; i <= 8; ++i) {
        for (int j = 0; j <= 8; ++j) {
            // Points well inside the quad are white ...
            const double s = 0.1 + 0.1 * i, t = 0.1 + 0.1 * j;
            const Spot in = Project(camera, 2.0, s, 2.0 * t, 0.0);
            if (Inside(picture, in)) {
                const unsigned char* p = PixelAt(picture, in);
                EXPECT_TRUE(p[0] == 255 && p[1] == 255 && p[2] == 255)
                    << "inside at s " << s << " t " << t << ": " << Describe(p);
                ++checkedInside;
            }
            // ... and points beyond its edges are black.
            const double along = 0.1 * i + 0.1 * j / 9.0;
            const Spot out[4] = { Project(camera, 2.0, -0.2, 2.0 * along, 0.0),
                                  Project(camera, 2.0, 1.2, 2.0 * along, 0.0),
                                  Project(camera, 2.0, along, -0.4, 0.0),
                                  Project(camera, 2.0, along, 2.4, 0.0) };
            for (const Spot& spot : out) {
                if (!Inside(picture, spot))
                    continue;
                EXPECT_TRUE(picture.black(static_cast<int>(spot.x), static_cast<int>(spot.y)))
                    << "outside at " << spot.x << ", " << spot.y << ": " << Describe(PixelAt(picture, spot));
                ++checkedOutside;
            }
        }
    }
    EXPECT_GT(checkedInside, 40);
    EXPECT_GT(checkedOutside, 100);
}

INSTANTIATE_TEST_SUITE_P(
    ViewerCamera, QuadUnderCamera,
    ::testing::Values(Camera{},                              // the viewer's starting camera
                      Camera{ 180, 0, 4.0 },                 // turned round: the quad moves left
                      Camera{ 0, 180, 4.0 },                 // upside down: it moves below the axis
                      Camera{ 0, 0, 8.0 },                   // twice as far: half the size
                      Camera{ 30, -20, 6.0 },
                      Camera{ 370, 0, 4.0 },                 // angles are not wrapped, but 370 is 10
                      Camera{ 0, 0, 4.0, 300, 150 }));       // aspect stays 1: the picture stretches

TEST(Render, DefaultCameraIsTheViewersStartingCamera)
{
    ScratchDir dir;
    WriteFileBytes(dir.file("quad.zqm"), QuadFile().bytes().data);
    const Picture given = Render(dir.file("quad.zqm"), dir.file("given.png"), CameraArgs(Camera{}), "/none/");
    const Picture plain = Render(dir.file("quad.zqm"), dir.file("plain.png"), { "--size", "200" }, "/none/");
    EXPECT_EQ(plain.rgb, given.rgb);
    // Without --size the picture is 512 pixels square.
    const Picture standard = Render(dir.file("quad.zqm"), dir.file("standard.png"), {}, "/none/");
    EXPECT_EQ(standard.width, 512);
    EXPECT_EQ(standard.height, 512);
}

TEST(Render, TextureColoursShowUnchanged)
{
    ScratchDir dir;
    WriteFileBytes(dir.file("quad.zqm"), QuadFile().bytes().data);
    // Left half red, right half blue, along u.
    ASSERT_TRUE(MakeDds("-size 32x64 xc:'#ff0000' -size 32x64 xc:'#0000ff' +append", dir.file("quad.dds")));
    const Camera camera;
    const Picture picture = Render(dir.file("quad.zqm"), dir.file("quad.png"), CameraArgs(camera), dir.path() + "/");
    for (double t : { 0.2, 0.5, 0.8 }) {
        const unsigned char* left = PixelAt(picture, Project(camera, 2.0, 0.25, 2.0 * t, 0.0));
        const unsigned char* right = PixelAt(picture, Project(camera, 2.0, 0.75, 2.0 * t, 0.0));
        EXPECT_TRUE(left[0] == 255 && left[1] == 0 && left[2] == 0) << Describe(left);
        EXPECT_TRUE(right[0] == 0 && right[1] == 0 && right[2] == 255) << Describe(right);
    }
}

// The quad with every normal set to (nx, ny, nz).
File QuadWithNormal(float nx, float ny, float nz)
{
    File file = QuadFile();
    for (FileVertex& vertex : file.children[0].vertices) {
        vertex.nx = nx;
        vertex.ny = ny;
        vertex.nz = nz;
    }
    return file;
}

struct ShadingCase {
    const char* what;
    int yaw;                 // the camera turns the quad this far away from facing the eye
    FileVertex normal;           // only nx, ny, nz are used
    double brightness;       // expected share of full white at the quad's centre
};

void PrintTo(const ShadingCase& c, std::ostream* out) { *out << c.what; }

class Shading : public ::testing::TestWithParam<ShadingCase> {};

// Without a texture the quad is lit from the eye: white where its normal
// faces the eye, darker as it turns away, a dim grey at worst, and the same
// grey on all three channels.
TEST_P(Shading, UntexturedMeshIsLitFromTheEyeAlongItsNormals)
{
    const ShadingCase shading = GetParam();
    ScratchDir dir;
    const FileVertex& n = shading.normal;
    WriteFileBytes(dir.file("quad.zqm"), QuadWithNormal(n.nx, n.ny, n.nz).bytes().data);
    Camera camera;
    camera.yaw = shading.yaw;
    const Picture picture = Render(dir.file("quad.zqm"), dir.file("quad.png"), CameraArgs(camera), "/none/");
    ASSERT_EQ(picture.width, camera.width);
    const unsigned char* centre = PixelAt(picture, Project(camera, 2.0, 0.5, 1.0, 0.0));
    EXPECT_NEAR(centre[0], 255.0 * shading.brightness, 3.0) << Describe(centre);
    EXPECT_EQ(centre[0], centre[1]) << Describe(centre);
    EXPECT_EQ(centre[0], centre[2]) << Describe(centre);
}

INSTANTIATE_TEST_SUITE_P(
    Headlight, Shading,
    ::testing::Values(ShadingCase{ "facing the eye", 0, { 0, 0, 0, 0, 0, 1, 0, 0 }, 1.0 },
                      ShadingCase{ "turned 45 degrees", 45, { 0, 0, 0, 0, 0, 1, 0, 0 }, 0.15 + 0.85 * std::sqrt(0.5) },
                      ShadingCase{ "turned 70 degrees", -70, { 0, 0, 0, 0, 0, 1, 0, 0 }, 0.15 + 0.85 * std::cos(70 * kPi / 180) },
                      ShadingCase{ "normal of length 0.5", 0, { 0, 0, 0, 0, 0, 0.5f, 0, 0 }, 1.0 },
                      ShadingCase{ "normal pointing away", 0, { 0, 0, 0, 0, 0, -1, 0, 0 }, 0.15 },
                      ShadingCase{ "normal along the surface", 0, { 0, 0, 0, 1, 0, 0, 0, 0 }, 0.15 }));

TEST(Render, NoShadingDrawsUntexturedMeshesFlatWhiteAtAnySlant)
{
    ScratchDir dir;
    WriteFileBytes(dir.file("quad.zqm"), QuadFile().bytes().data);
    Camera camera;
    camera.yaw = 60;
    std::vector<std::string> args = CameraArgs(camera);
    args.push_back("--no-shading");
    const Picture flat = Render(dir.file("quad.zqm"), dir.file("flat.png"), args, "/none/");
    const Picture lit = Render(dir.file("quad.zqm"), dir.file("lit.png"), CameraArgs(camera), "/none/");
    const Spot centre = Project(camera, 2.0, 0.5, 1.0, 0.0);
    const unsigned char* white = PixelAt(flat, centre);
    EXPECT_TRUE(white[0] == 255 && white[1] == 255 && white[2] == 255) << Describe(white);
    EXPECT_LT(PixelAt(lit, centre)[0], 200) << Describe(PixelAt(lit, centre));
    // Both cover the same pixels: shading changes colours, not the outline.
    ASSERT_EQ(flat.rgb.size(), lit.rgb.size());
    for (int y = 0; y < flat.height; ++y)
        for (int x = 0; x < flat.width; ++x)
            ASSERT_EQ(flat.black(x, y), lit.black(x, y)) << x << ", " << y;
}

TEST(Render, ShadingLeavesTexturedMeshesAsTheViewerShowsThem)
{
    ScratchDir dir;
    // The second mesh has a texture, the first none; turned so that the lit
    // colour would differ from white.
    File file = QuadFile();
    Child textured = file.children[0];
    textured.nameBlock = "stripes";
    for (FileVertex& vertex : textured.vertices)
        vertex.x -= 1.0f;
    file.children.push_back(textured);
    WriteFileBytes(dir.file("two.zqm"), file.bytes().data);
    ASSERT_TRUE(MakeDds("-size 16x64 xc:'#ff0000' -size 16x64 xc:'#00c000' -size 32x64 xc:'#2040ff' +append",
                        dir.file("stripes.dds")));
    Camera camera;
    camera.yaw = 35;
    camera.pitch = -20;
    std::vector<std::string> args = CameraArgs(camera);
    const Picture lit = Render(dir.file("two.zqm"), dir.file("lit.png"), args, dir.path() + "/");
    args.push_back("--no-shading");
    const Picture flat = Render(dir.file("two.zqm"), dir.file("flat.png"), args, dir.path() + "/");
    ASSERT_EQ(lit.rgb.size(), flat.rgb.size());
    int texturedPixels = 0, changedPixels = 0;
    for (int y = 0; y < lit.height; ++y) {
        for (int x = 0; x < lit.width; ++x) {
            const unsigned char* a = lit.at(x, y);
            const unsigned char* b = flat.at(x, y);
            const bool white = b[0] == 255 && b[1] == 255 && b[2] == 255;
            if (!white && !flat.black(x, y)) {   // a texel of the textured quad
                ++texturedPixels;
                ASSERT_TRUE(a[0] == b[0] && a[1] == b[1] && a[2] == b[2])
                    << x << ", " << y << ": " << Describe(a) << " against " << Describe(b);
            } else if (white && a[0] != 255) {
                ++changedPixels;   // the untextured quad, shaded
            }
        }
    }
    EXPECT_GT(texturedPixels, 1000);
    EXPECT_GT(changedPixels, 1000);
}

struct FitCase {
    double scale;     // of the quad-and-wedge model
    double offset;    // how far along x the model lies from the point it turns about
    int yaw;
    int pitch;
};

void PrintTo(const FitCase& c, std::ostream* out)
{
    *out << "scale " << c.scale << " offset " << c.offset << " yaw " << c.yaw << " pitch " << c.pitch;
}

// A solid wedge with depth as well as width and height, so every turn shows it.
File WedgeFile(double scale, double offset)
{
    const auto v = [&](double x, double y, double z) {
        return FileVertex{ static_cast<float>((x + offset) * scale), static_cast<float>(y * scale),
                       static_cast<float>(z * scale), 0, 0, 1, 0, 0 };
    };
    Child child;
    child.nameBlock = "wedge";
    child.vertices = { v(-1, 0, -0.5), v(1, 0, -0.5), v(1, 0, 0.5), v(-1, 0, 0.5), v(-1, 1, 0), v(1, 1, 0) };
    child.indices = { 0, 1, 2, 0, 2, 3, 0, 1, 5, 0, 5, 4, 3, 2, 5, 3, 5, 4, 0, 3, 4, 1, 2, 5 };
    File file;
    file.children = { child };
    return file;
}

class Fit : public ::testing::TestWithParam<FitCase> {};

TEST_P(Fit, KeepsTheWholeModelInsideTheFrameWithAMargin)
{
    const FitCase fit = GetParam();
    ScratchDir dir;
    WriteFileBytes(dir.file("wedge.zqm"), WedgeFile(fit.scale, fit.offset).bytes().data);
    const int side = 160;
    const Picture picture = Render(dir.file("wedge.zqm"), dir.file("wedge.png"),
                                   { "--fit", "--size", std::to_string(side), "--yaw", std::to_string(fit.yaw),
                                     "--pitch", std::to_string(fit.pitch) },
                                   "/none/");
    ASSERT_EQ(picture.width, side);
    const PixelBox box = NonBlackBox(picture);
    ASSERT_FALSE(box.empty());
    // Inside, with at least 4 black pixels on every side ...
    const int margin = 4;
    EXPECT_GE(box.left, margin);
    EXPECT_GE(box.top, margin);
    EXPECT_LE(box.right, side - 1 - margin);
    EXPECT_LE(box.bottom, side - 1 - margin);
    // ... and not a speck: a centred model fills much of the frame.
    if (fit.offset == 0.0) {
        EXPECT_GE(std::max(box.right - box.left, box.bottom - box.top), side / 2)
            << box.left << " " << box.top << " " << box.right << " " << box.bottom;
    }
}

INSTANTIATE_TEST_SUITE_P(AnySize, Fit,
                         ::testing::Values(FitCase{ 1.0, 0, 0, 0 }, FitCase{ 5000.0, 0, 0, 0 },
                                           FitCase{ 1e-4, 0, 0, 0 }, FitCase{ 1e30, 0, 35, -25 },
                                           FitCase{ 1e-30, 0, -120, 60 }, FitCase{ 3000.0, 0, 90, 0 },
                                           FitCase{ 0.002, 0, 0, 90 }, FitCase{ 50.0, 40.0, 20, 10 }));

TEST(Render, FitOfAModelWithoutFiniteBoundsSaysSoAndKeepsTheCamera)
{
    ScratchDir dir;
    File file = QuadFile();
    file.children[0].vertices.push_back({ std::numeric_limits<float>::infinity(), 0, 0, 0, 0, 1, 0, 0 });
    WriteFileBytes(dir.file("inf.zqm"), file.bytes().data);
    const ToolResult run = RunTool({ "render", dir.file("inf.zqm"), dir.file("inf.png"), "--fit", "--size", "200",
                                     "--prefix", "/none/" });
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("zqmtool: the model has no finite bounds to fit; drawn at distance 4"),
              std::string::npos)
        << run.err;
    // The quad's own triangles still land where the starting camera puts them.
    const Picture picture = ReadPicture(dir.file("inf.png"));
    ASSERT_EQ(picture.width, 200);
    const Spot centre = Project(Camera{}, 2.0, 0.5, 1.0, 0.0);
    EXPECT_FALSE(picture.black(static_cast<int>(centre.x), static_cast<int>(centre.y)));
}

TEST(Render, ThumbnailerFormWritesAPngWhateverTheName)
{
    ScratchDir dir;
    WriteFileBytes(dir.file("house.ZQM"), WedgeFile(250.0, 0).bytes().data);
    // As a file manager runs it: --fit --size N INPUT OUTPUT, the output without .png.
    const ToolResult run = RunTool({ "render", "--fit", "--size", "128", dir.file("house.ZQM"), dir.file("thumb.tmp") });
    ASSERT_EQ(run.status, 0) << run.err;
    const Picture picture = ReadPicture(dir.file("thumb.tmp"));
    EXPECT_EQ(picture.format, "PNG");
    EXPECT_EQ(picture.width, 128);
    EXPECT_EQ(picture.height, 128);
    EXPECT_FALSE(NonBlackBox(picture).empty());
    const std::string head = ReadFileText(dir.file("thumb.tmp")).substr(0, 8);
    EXPECT_EQ(head, "\x89PNG\r\n\x1a\n");
}

// The picture's pixels as RGBA, 4 bytes each, rows from the top, read by
// ImageMagick; empty when it cannot be read.
std::string ReadRgba(const std::string& png, std::string* channels)
{
    ScratchDir scratch;
    const std::string command = "timeout 30 convert '" + png + "' -depth 8 rgba:'" + scratch.file("rgba") +
                                "' && timeout 30 identify -format '%[channels]' '" + png + "' >'" +
                                scratch.file("channels") + "'";
    if (std::system(command.c_str()) != 0)
        return {};
    *channels = ReadFileText(scratch.file("channels"));
    return ReadFileText(scratch.file("rgba"));
}

// A transparent background keeps every colour of the black one and is
// opaque exactly where the model was drawn, whatever alpha the texture has.
TEST(Render, TransparentBackgroundIsOpaqueExactlyWhereTheModelIs)
{
    ScratchDir dir;
    File file = QuadFile();
    Child untextured = file.children[0];
    untextured.nameBlock = "none";
    for (FileVertex& vertex : untextured.vertices)
        vertex.x -= 1.2f;
    file.children.push_back(untextured);
    WriteFileBytes(dir.file("quad.zqm"), file.bytes().data);
    // The quad's texture is red with alpha 0; the other mesh has none.
    ASSERT_TRUE(MakeDds("-size 4x4 xc:'rgba(255,0,0,0)'", dir.file("quad.dds")));
    Camera camera;
    camera.yaw = 30;
    const Picture black = Render(dir.file("quad.zqm"), dir.file("black.png"), CameraArgs(camera), dir.path() + "/");
    std::vector<std::string> args = CameraArgs(camera);
    args.insert(args.end(), { "--background", "transparent" });
    Render(dir.file("quad.zqm"), dir.file("clear.png"), args, dir.path() + "/");

    std::string channels;
    const std::string rgba = ReadRgba(dir.file("clear.png"), &channels);
    EXPECT_EQ(channels, "srgba");
    ASSERT_EQ(rgba.size(), black.rgb.size() / 3 * 4);
    long opaque = 0;
    for (int y = 0; y < black.height; ++y) {
        for (int x = 0; x < black.width; ++x) {
            const size_t i = static_cast<size_t>(y) * black.width + x;
            const unsigned char* p = reinterpret_cast<const unsigned char*>(&rgba[i * 4]);
            ASSERT_TRUE(p[0] == black.at(x, y)[0] && p[1] == black.at(x, y)[1] && p[2] == black.at(x, y)[2])
                << x << ", " << y;
            ASSERT_EQ(p[3], black.black(x, y) ? 0 : 255) << x << ", " << y;
            opaque += p[3] == 255;
        }
    }
    // Both meshes are in the picture: the red quad and the lit one.
    const unsigned char* red = PixelAt(black, Project(camera, 2.0, 0.5, 1.0, 0.0));
    EXPECT_TRUE(red[0] == 255 && red[1] == 0 && red[2] == 0) << Describe(red);
    EXPECT_FALSE(black.black(static_cast<int>(Project(camera, 2.0, -0.7, 1.0, 0.0).x),
                             static_cast<int>(Project(camera, 2.0, -0.7, 1.0, 0.0).y)));
    EXPECT_GT(opaque, 1000);

    // The default stays the viewer's black, as RGB.
    ReadRgba(dir.file("black.png"), &channels);
    EXPECT_EQ(channels, "srgb");
}

} // namespace
