// The bundled sample: the committed files are exactly what the generator
// writes, the settings file names the texture folder, and the viewer's
// reader loads both meshes with their textures from the sample's folder,
// where the picture at the starting camera sits well inside the view.

#include "CottageGeometry.h"
#include "HeadlessGL.h"
#include "MeshTextureGl.h"
#include "ModelFile.h"
#include "RenderPass.h"
#include "SampleFiles.h"
#include "SettingsFile.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

using namespace zqmtest;

namespace {

const std::string kSamples = ZQM_SAMPLES_DIR;

const char* const kSampleFiles[] = { "cottage.zqm", "textures/bricks.dds", "textures/roof_tiles.dds",
                                     "ZQMViewer.cfg" };

TEST(SampleFiles, CommittedFilesAreWhatTheGeneratorWrites)
{
    ScratchDir scratch;
    std::string error;
    ASSERT_TRUE(sample::WriteSampleFiles(scratch.path(), error)) << error;
    for (const char* name : kSampleFiles) {
        SCOPED_TRACE(name);
        const std::string committed = ReadFileText(kSamples + "/" + name);
        ASSERT_FALSE(committed.empty());
        EXPECT_TRUE(committed == ReadFileText(scratch.file(name)))
            << "samples/ is out of date: run scripts/make-sample.sh";
    }
}

TEST(SampleFiles, SettingsFileNamesTheTextureFolderWithNothingAfterIt)
{
    EXPECT_EQ(ReadTexturePrefix((kSamples + "/ZQMViewer.cfg").c_str()), "textures/");
}

TEST(SampleFiles, StaySmall)
{
    uintmax_t total = 0;
    for (const char* name : kSampleFiles)
        total += std::filesystem::file_size(kSamples + "/" + name);
    EXPECT_LT(total, 64u * 1024u);
}

// Loads the sample as the viewer does when started in samples/: the settings
// file read from the working directory, the model opened by its name there.
class SampleModel : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_gl.Create(kSize, kSize)) << m_gl.error();
        UseGlTextures();
        m_previousDir = std::filesystem::current_path();
        std::filesystem::current_path(kSamples);
        m_model = LoadModelFile("cottage.zqm", ReadTexturePrefix());
        std::filesystem::current_path(m_previousDir);
        ASSERT_NE(m_model, nullptr);
        ComputeBounds(*m_model);
    }

    // Draws one frame with the given camera and returns the RGB pixels,
    // bottom row first.
    std::vector<unsigned char> Render(int yaw, int pitch)
    {
        g_nYaw = yaw;
        g_nPitch = pitch;
        g_fZoom = 4.0f;
        SetupFixedGLState();
        ResizeViewport(kSize, kSize);
        MouseState mouse;
        RenderFrame(m_model.get(), mouse);
        std::vector<unsigned char> pixels(kSize * kSize * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kSize, kSize, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    static constexpr int kSize = 256;
    MessageRecorder m_messages;
    HeadlessGL m_gl;
    std::filesystem::path m_previousDir;
    ModelPtr m_model;
};

TEST_F(SampleModel, ReadsTwoMeshesAsGenerated)
{
    const sample::SampleMesh expected[] = { sample::BuildWalls(), sample::BuildRoof() };
    ASSERT_EQ(m_model->meshCount, 2);
    for (int slot = 0; slot < 2; ++slot) {
        SCOPED_TRACE(slot);
        const Mesh& mesh = m_model->meshes[slot];
        const sample::SampleMesh& want = expected[slot];
        ASSERT_EQ(mesh.vertexCount, static_cast<int32_t>(want.vertices.size()));
        ASSERT_EQ(mesh.indexCount, static_cast<int32_t>(want.indices.size()));
        EXPECT_GE(mesh.indexCount / 3, 20);
        EXPECT_EQ(mesh.indexCount % 3, 0);
        EXPECT_EQ(mesh.brokenTriangles, 0);
        for (int i = 0; i < mesh.indexCount; ++i)
            EXPECT_EQ(mesh.indices[i], want.indices[i]);
        for (int i = 0; i < mesh.vertexCount; ++i) {
            const RenderVertex& got = mesh.vertices[i];
            const zqmbuilder::FileVertex& v = want.vertices[i];
            EXPECT_EQ(got.x, v.x);
            EXPECT_NEAR(got.y, v.y, 1e-6);  // stored as y / 1.5, read back times 1.5
            EXPECT_EQ(got.z, v.z);
            EXPECT_NEAR(std::sqrt(got.nx * got.nx + got.ny * got.ny + got.nz * got.nz), 1.0, 1e-6);
            EXPECT_TRUE(got.u > 0 && got.u < 1 && got.v > 0 && got.v < 1);
        }
    }
}

TEST_F(SampleModel, BothTexturesLoadFromTheNamedFolder)
{
    EXPECT_TRUE(m_messages.shown.empty()) << m_messages.shown[0].text;
    EXPECT_STREQ(m_model->meshes[0].texturePath, "textures/bricks.dds");
    EXPECT_STREQ(m_model->meshes[1].texturePath, "textures/roof_tiles.dds");
    const int sizes[2][2] = { { 256, 256 }, { 256, 128 } };
    for (int slot = 0; slot < 2; ++slot) {
        const unsigned int texture = m_model->meshes[slot].texture;
        ASSERT_NE(texture, 0u);
        glBindTexture(GL_TEXTURE_2D, texture);
        GLint width = 0, height = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        EXPECT_EQ(width, sizes[slot][0]);
        EXPECT_EQ(height, sizes[slot][1]);
    }
    EXPECT_NE(m_model->meshes[0].texture, m_model->meshes[1].texture);
}

TEST_F(SampleModel, StandsOnTheGroundCentredOnItsAxis)
{
    EXPECT_FLOAT_EQ(m_model->boundsMin[1], 0.0f);
    EXPECT_NEAR(m_model->boundsMax[1], 2.3f, 1e-5);
    EXPECT_FLOAT_EQ(m_model->boundsMin[0], -m_model->boundsMax[0]);
    EXPECT_FLOAT_EQ(m_model->boundsMin[2], -m_model->boundsMax[2]);
    EXPECT_NEAR(m_model->boundsMax[0] - m_model->boundsMin[0], 2.0f, 0.25f);
}

struct Coverage {
    int left = kInt, right = -1, bottom = kInt, top = -1;
    long count = 0;
    double red = 0, green = 0, blue = 0;   // mean colour of the covered pixels
    static constexpr int kInt = 1 << 30;
};

Coverage Measure(const std::vector<unsigned char>& pixels, int size)
{
    Coverage c;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const unsigned char* p = &pixels[(static_cast<size_t>(y) * size + x) * 3];
            if (p[0] + p[1] + p[2] == 0)
                continue;
            c.left = std::min(c.left, x);
            c.right = std::max(c.right, x);
            c.bottom = std::min(c.bottom, y);
            c.top = std::max(c.top, y);
            ++c.count;
            c.red += p[0];
            c.green += p[1];
            c.blue += p[2];
        }
    }
    if (c.count) {
        c.red /= c.count;
        c.green /= c.count;
        c.blue /= c.count;
    }
    return c;
}

// At the starting camera and turned as a user would turn it, the cottage
// takes a good part of the view, keeps a margin to every edge, and shows
// its textures: mostly brick and tile red, not the white of an untextured
// mesh.
TEST_F(SampleModel, FillsTheViewAtTheStartingCameraAndWhenTurned)
{
    const int cameras[][2] = { { 0, 0 }, { 35, 20 }, { -140, 15 }, { 90, -30 } };
    for (const auto& camera : cameras) {
        SCOPED_TRACE(testing::Message() << "yaw " << camera[0] << " pitch " << camera[1]);
        const Coverage c = Measure(Render(camera[0], camera[1]), kSize);
        ASSERT_GT(c.count, 0);
        EXPECT_GT(c.left, kSize / 20);
        EXPECT_LT(c.right, kSize - kSize / 20);
        EXPECT_GT(c.bottom, kSize / 20);
        EXPECT_LT(c.top, kSize - kSize / 20);
        EXPECT_GT(c.right - c.left, kSize * 2 / 5);
        EXPECT_GT(c.top - c.bottom, kSize * 2 / 5);
        EXPECT_GT(c.red, c.green * 1.4);
        EXPECT_GT(c.red, c.blue * 1.4);
    }
}

} // namespace
