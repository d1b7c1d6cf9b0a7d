// The glTF writer: every file it writes must pass the Khronos validator with
// no error and no warning, read in assimp with the same meshes, vertices and
// faces, and give back the model's values when read again.

#include "GltfCheck.h"
#include "GltfSet.h"
#include "GltfWriter.h"
#include "ObjWriter.h"
#include "PngEncode.h"
#include "TestModels.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <png.h>
#include <tiny_gltf.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using zqmtest::AddMesh;
using zqmtest::AddRectangle;
using zqmtest::ScratchDir;
using zqmtest::Vertex;

// A small image whose every pixel differs, so that a row or channel out of
// place shows.
struct TestImage {
    std::vector<unsigned char> pixels;
    GltfImage image;
};

TestImage MakeImage(int width, int height, int bytesPerPixel)
{
    TestImage made;
    made.pixels.resize(static_cast<size_t>(width) * height * bytesPerPixel);
    for (size_t i = 0; i < made.pixels.size(); ++i)
        made.pixels[i] = static_cast<unsigned char>(i * 37 + i / 7);
    made.image = { width, height, bytesPerPixel, made.pixels.data() };
    return made;
}

bool ReadBack(const std::string& path, tinygltf::Model& gltf, std::string& problems)
{
    tinygltf::TinyGLTF loader;
    std::string warnings;
    const bool binary = path.size() > 4 && path.compare(path.size() - 4, 4, ".glb") == 0;
    const bool loaded = binary ? loader.LoadBinaryFromFile(&gltf, &problems, &warnings, path)
                               : loader.LoadASCIIFromFile(&gltf, &problems, &warnings, path);
    problems += warnings;
    return loaded;
}

// Checks the file with the Khronos validator (no error, no warning) and
// reads it back.
bool ValidateAndReadBack(const std::string& path, tinygltf::Model& gltf, std::string& problems)
{
    const zqmtest::ValidatorReport report = zqmtest::ValidateGltf(path);
    EXPECT_EQ(report.status, 0) << report.text;
    return ReadBack(path, gltf, problems);
}

// The accessor's elements as floats (or as indices widened to double).
std::vector<double> AccessorValues(const tinygltf::Model& gltf, int index)
{
    const tinygltf::Accessor& accessor = gltf.accessors.at(static_cast<size_t>(index));
    const tinygltf::BufferView& view = gltf.bufferViews.at(static_cast<size_t>(accessor.bufferView));
    const std::vector<unsigned char>& data = gltf.buffers.at(static_cast<size_t>(view.buffer)).data;
    const int components = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(accessor.type));
    const int size = tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(accessor.componentType));
    const size_t stride = view.byteStride ? view.byteStride : static_cast<size_t>(components * size);
    std::vector<double> values;
    for (size_t k = 0; k < accessor.count; ++k) {
        const unsigned char* element = data.data() + view.byteOffset + accessor.byteOffset + k * stride;
        for (int c = 0; c < components; ++c) {
            const unsigned char* at = element + c * size;
            if (accessor.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT) {
                float value;
                std::memcpy(&value, at, 4);
                values.push_back(value);
            } else if (accessor.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT) {
                uint16_t value;
                std::memcpy(&value, at, 2);
                values.push_back(value);
            } else {
                uint32_t value;
                std::memcpy(&value, at, 4);
                values.push_back(value);
            }
        }
    }
    return values;
}

float Unscaled(float y) { return static_cast<float>(static_cast<double>(y) * static_cast<double>(0.6666667f)); }

struct Case {
    const char* name;
    std::function<void(Model&)> build;
    bool textured[2];   // which slots get an image
};

void TwoTexturedSlots(Model& model)
{
    AddRectangle(model, -1, 0, 1, 1.5f, 0);
    AddMesh(model, { Vertex(0, 0, 1, 0.1f, 0.2f), Vertex(1, 0, 1, 0.9f, 0.2f), Vertex(0, 3, 1, 0.5f, 0.8f) },
            { 0, 1, 2 });
}

void BrokenAndLeftOverIndices(Model& model)
{
    // The second triangle names a vertex the mesh lacks; the last index is
    // a left-over one. Only the first triangle can go out.
    AddMesh(model, { Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0), Vertex(5, 5, 5) }, { 0, 1, 2, 0, 1, 9, 3 });
}

void UnscaledNormals(Model& model)
{
    Mesh& mesh = AddRectangle(model, 0, 0, 2, 2, 0);
    mesh.vertices[0].nz = 3.0f;            // too long
    mesh.vertices[1].nz = 0.9999999f;      // unit within rounding
}

void ZeroNormal(Model& model)
{
    Mesh& mesh = AddRectangle(model, 0, 0, 2, 2, 0);
    mesh.vertices[2].nz = 0.0f;
}

// 65536 vertices, the most a file can address, so the last index is 65535.
void FullIndexRange(Model& model)
{
    std::vector<RenderVertex> vertices;
    for (int k = 0; k < 65536; ++k)
        vertices.push_back(Vertex(static_cast<float>(k % 256), static_cast<float>(k / 256), 0, (k % 256) / 255.0f,
                                  (k / 256) / 255.0f));
    std::vector<uint32_t> indices;
    for (uint32_t k = 0; k + 2 < 65536; k += 3)
        indices.insert(indices.end(), { k, k + 1, k + 2 });
    indices.insert(indices.end(), { 65533, 65534, 65535 });
    AddMesh(model, vertices, indices);
}

void NoTriangleInSlotZero(Model& model)
{
    AddMesh(model, { Vertex(0, 0, 0), Vertex(1, 0, 0) }, { 0, 1 });
    AddRectangle(model, 0, 0, 1, 1, 0);
}

const Case kCases[] = {
    { "two textured slots", TwoTexturedSlots, { true, true } },
    { "texture-less mesh", TwoTexturedSlots, { true, false } },
    { "one slot", [](Model& m) { AddRectangle(m, 0, 0, 1, 1, 0); }, { true, false } },
    { "empty model", [](Model&) {}, { false, false } },
    { "broken triangles", BrokenAndLeftOverIndices, { false, false } },
    { "non-unit normals", UnscaledNormals, { false, false } },
    { "zero normal", ZeroNormal, { false, false } },
    { "65536 vertices", FullIndexRange, { false, false } },
    { "slot without a triangle", NoTriangleInSlotZero, { true, true } },
};

// Runs in a scratch folder, where the OBJ writer puts its material library.
class GltfFiles : public ::testing::TestWithParam<GltfContainer> {
protected:
    void SetUp() override
    {
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(work.path());
    }
    void TearDown() override { std::filesystem::current_path(m_previous); }

    std::string PathFor(const std::string& name) const
    {
        return work.file(name + (GetParam() == GltfContainer::Binary ? ".glb" : ".gltf"));
    }
    ScratchDir work;

private:
    std::filesystem::path m_previous;
};

// assimp must find in the glTF the meshes, vertices and faces that it finds
// in the OBJ the viewer writes of the same model.
TEST_P(GltfFiles, PassTheValidatorAndReadInAssimpAsTheObjDoes)
{
    const TestImage rgb = MakeImage(5, 3, 3);
    const TestImage rgba = MakeImage(4, 4, 4);
    int number = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Model model;
        c.build(model);
        const GltfImage none;
        const GltfImage images[2] = { c.textured[0] ? rgb.image : none, c.textured[1] ? rgba.image : none };
        const std::string name = "case" + std::to_string(number++);
        const std::string path = PathFor(name);
        std::string error;
        ASSERT_TRUE(ExportGltf(path, model, images, GetParam(), error)) << error;

        const zqmtest::ValidatorReport report = zqmtest::ValidateGltf(path);
        EXPECT_EQ(report.status, 0) << report.text;
        if (model.meshCount == 0)
            continue;   // assimp refuses a file without meshes, whatever its kind

        const std::string objPath = work.file(name + ".obj");
        {
            zqmtest::MessageRecorder quiet;
            ExportObj(objPath.c_str(), model);
        }
        const zqmtest::AssimpCounts fromObj = zqmtest::ReadWithAssimp(objPath);
        const zqmtest::AssimpCounts fromGltf = zqmtest::ReadWithAssimp(path);
        ASSERT_EQ(fromObj.status, 0) << fromObj.text;
        EXPECT_EQ(fromGltf.status, 0) << fromGltf.text;
        EXPECT_TRUE(zqmtest::SameCounts(fromGltf, fromObj)) << fromGltf.text << "\n--- the OBJ:\n" << fromObj.text;
    }
}

// Positions come out as the OBJ writer gives them (y times 0.6666667, in
// double, kept as float), normals and texture coordinates as held, indices
// of whole triangles only, and the images as the loader decoded them.
TEST_P(GltfFiles, KeepTheModelsValues)
{
    Model model;
    TwoTexturedSlots(model);
    model.meshes[1].vertices[2].y = 0.3f;
    model.meshes[1].vertices[1].v = -0.25f;
    model.meshes[0].indices.push_back(7);   // a left-over index
    model.meshes[0].indexCount = 7;
    const TestImage rgb = MakeImage(5, 3, 3);
    const TestImage rgba = MakeImage(4, 4, 4);
    const GltfImage images[2] = { rgb.image, rgba.image };
    const std::string path = PathFor("values");
    std::string error;
    ASSERT_TRUE(ExportGltf(path, model, images, GetParam(), error)) << error;

    tinygltf::Model gltf;
    std::string problems;
    ASSERT_TRUE(ValidateAndReadBack(path, gltf, problems)) << problems;
    ASSERT_EQ(gltf.meshes.size(), 2u);
    ASSERT_EQ(gltf.nodes.size(), 2u);
    ASSERT_EQ(gltf.materials.size(), 2u);
    for (int slot = 0; slot < 2; ++slot) {
        SCOPED_TRACE(slot);
        const Mesh& mesh = model.meshes[slot];
        EXPECT_EQ(gltf.nodes[slot].name, "ZQMObject" + std::to_string(slot));
        EXPECT_EQ(gltf.nodes[slot].mesh, slot);
        EXPECT_EQ(gltf.meshes[slot].name, "ZQMObject" + std::to_string(slot));
        EXPECT_EQ(gltf.materials[slot].name, "material" + std::to_string(slot));
        ASSERT_EQ(gltf.meshes[slot].primitives.size(), 1u);
        const tinygltf::Primitive& primitive = gltf.meshes[slot].primitives[0];
        EXPECT_EQ(primitive.mode, TINYGLTF_MODE_TRIANGLES);
        EXPECT_EQ(primitive.material, slot);

        const std::vector<double> positions = AccessorValues(gltf, primitive.attributes.at("POSITION"));
        const std::vector<double> normals = AccessorValues(gltf, primitive.attributes.at("NORMAL"));
        const std::vector<double> uvs = AccessorValues(gltf, primitive.attributes.at("TEXCOORD_0"));
        ASSERT_EQ(positions.size(), mesh.vertices.size() * 3);
        for (size_t k = 0; k < mesh.vertices.size(); ++k) {
            const RenderVertex& v = mesh.vertices[k];
            EXPECT_EQ(positions[3 * k], v.x);
            EXPECT_EQ(positions[3 * k + 1], Unscaled(v.y));
            EXPECT_EQ(positions[3 * k + 2], v.z);
            EXPECT_EQ(normals[3 * k + 2], v.nz);
            EXPECT_EQ(uvs[2 * k], v.u);
            EXPECT_EQ(uvs[2 * k + 1], v.v);
        }
        const std::vector<double> indices = AccessorValues(gltf, primitive.indices);
        EXPECT_EQ(indices, std::vector<double>(mesh.indices.begin(), mesh.indices.begin() + mesh.indexCount / 3 * 3));

        const tinygltf::Accessor& accessor = gltf.accessors[static_cast<size_t>(primitive.attributes.at("POSITION"))];
        EXPECT_EQ(accessor.minValues, (std::vector<double>{ slot ? 0.0 : -1.0, 0.0, slot ? 1.0 : 0.0 }));
        EXPECT_EQ(accessor.maxValues, (std::vector<double>{ 1.0, Unscaled(slot ? 0.3f : 1.5f), slot ? 1.0 : 0.0 }));

        const int texture = gltf.materials[slot].pbrMetallicRoughness.baseColorTexture.index;
        ASSERT_GE(texture, 0);
        const tinygltf::Image& image = gltf.images.at(static_cast<size_t>(gltf.textures[texture].source));
        const TestImage& expected = slot == 0 ? rgb : rgba;
        EXPECT_EQ(image.width, expected.image.width);
        EXPECT_EQ(image.height, expected.image.height);
        // The reader hands every image over as RGBA.
        std::vector<unsigned char> rgbaPixels;
        for (size_t i = 0; i < expected.pixels.size(); i += static_cast<size_t>(expected.image.bytesPerPixel)) {
            rgbaPixels.insert(rgbaPixels.end(), expected.pixels.begin() + i, expected.pixels.begin() + i + 3);
            rgbaPixels.push_back(expected.image.bytesPerPixel == 4 ? expected.pixels[i + 3] : 255);
        }
        EXPECT_EQ(image.image, rgbaPixels);
    }
}

// Whole triangles after a broken one form a run that does not start at the
// list's start: the written indices are the runs' in order, as 16-bit and
// as 32-bit indices (a mesh of more vertices than 16 bits address, one of
// them named).
TEST_P(GltfFiles, WholeRunsAroundABrokenTriangle)
{
    for (const bool wide : { false, true }) {
        SCOPED_TRACE(wide ? "32-bit" : "16-bit");
        std::vector<RenderVertex> vertices = { Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0), Vertex(1, 1, 0) };
        if (wide)
            vertices.resize(70000, Vertex(2, 2, 0));
        const uint32_t far = wide ? 69999 : 3;
        Model model;
        AddMesh(model, vertices, { 0, 1, 2, 0, 1, 99999, 1, 2, 3, 2, 3, far, 7, 7 });
        ASSERT_EQ(model.meshes[0].wholeRuns.size(), 2u);
        const std::string path = PathFor(wide ? "wide-runs" : "runs");
        std::string error;
        ASSERT_TRUE(ExportGltf(path, model, {}, GetParam(), error)) << error;
        tinygltf::Model gltf;
        std::string problems;
        ASSERT_TRUE(ValidateAndReadBack(path, gltf, problems)) << problems;
        ASSERT_EQ(gltf.meshes.size(), 1u);
        const tinygltf::Primitive& primitive = gltf.meshes[0].primitives.at(0);
        EXPECT_EQ(gltf.accessors.at(static_cast<size_t>(primitive.indices)).componentType,
                  wide ? TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT : TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT);
        EXPECT_EQ(AccessorValues(gltf, primitive.indices),
                  (std::vector<double>{ 0, 1, 2, 1, 2, 3, 2, 3, static_cast<double>(far) }));
    }
}

INSTANTIATE_TEST_SUITE_P(BothContainers, GltfFiles,
                         ::testing::Values(GltfContainer::Binary, GltfContainer::Text),
                         [](const ::testing::TestParamInfo<GltfContainer>& info) {
                             return info.param == GltfContainer::Binary ? "glb" : "gltf";
                         });

// The .gltf names its .bin and images relatively, so the folder can move.
TEST(GltfText, StillLoadsWhenItsFolderIsMoved)
{
    ScratchDir work;
    const std::string before = work.file("before");
    const std::string after = work.file("after");
    std::filesystem::create_directory(before);
    Model model;
    TwoTexturedSlots(model);
    const TestImage rgb = MakeImage(2, 2, 3);
    const TestImage rgba = MakeImage(3, 1, 4);
    const GltfImage images[2] = { rgb.image, rgba.image };
    std::string error;
    ASSERT_TRUE(ExportGltf(before + "/my walls.gltf", model, images, GltfContainer::Text, error)) << error;
    EXPECT_TRUE(zqmtest::FileExists(before + "/my walls.bin"));
    EXPECT_TRUE(zqmtest::FileExists(before + "/my walls_material0.png"));
    EXPECT_TRUE(zqmtest::FileExists(before + "/my walls_material1.png"));
    std::filesystem::rename(before, after);

    // assimp does not decode the "%20" that the space becomes in the names;
    // the library reader does.
    tinygltf::Model gltf;
    std::string problems;
    ASSERT_TRUE(ValidateAndReadBack(after + "/my walls.gltf", gltf, problems)) << problems;
    EXPECT_EQ(gltf.meshes.size(), 2u);
    ASSERT_EQ(gltf.images.size(), 2u);
    EXPECT_EQ(gltf.images[1].width, 3);
}

// Every image comes back from its PNG pixel for pixel: smooth ones, which
// compress well, and noise, whose PNG is larger than its pixels.
TEST(GltfImages, PngHoldsThePixelsExactly)
{
    struct Picture {
        const char* name;
        int width, height, bytesPerPixel;
        bool noise;
    };
    const Picture pictures[] = { { "smooth RGBA", 256, 256, 4, false }, { "noise RGBA", 64, 64, 4, true },
                                 { "noise RGB, one row", 1000, 1, 3, true }, { "one pixel", 1, 1, 4, true } };
    std::mt19937 random(7);
    for (const Picture& picture : pictures) {
        SCOPED_TRACE(picture.name);
        std::vector<unsigned char> pixels(static_cast<size_t>(picture.width) * picture.height * picture.bytesPerPixel);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<unsigned char>(picture.noise ? random() : i / 1024 + i % 4 * 60);
        std::string png, error;
        ASSERT_TRUE(zqm::EncodePng({ picture.width, picture.height, picture.bytesPerPixel, pixels.data() },
                                   zqm::PngCompression::Fast, png, error))
            << error;

        png_image read{};
        read.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_memory(&read, png.data(), png.size())) << read.message;
        read.format = picture.bytesPerPixel == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
        std::vector<unsigned char> decoded(PNG_IMAGE_SIZE(read));
        ASSERT_TRUE(png_image_finish_read(&read, nullptr, decoded.data(), 0, nullptr)) << read.message;
        EXPECT_EQ(static_cast<int>(read.width), picture.width);
        EXPECT_EQ(static_cast<int>(read.height), picture.height);
        EXPECT_TRUE(decoded == pixels);
    }
}

// Two meshes showing the same texture share one image: one PNG in the .glb,
// one file beside the .gltf.
TEST(GltfImages, OneImageForTwoMeshesWithTheSameTexture)
{
    ScratchDir work;
    Model model;
    TwoTexturedSlots(model);
    const TestImage rgb = MakeImage(3, 2, 3);
    const TestImage copy = MakeImage(3, 2, 3);
    const GltfImage images[2] = { rgb.image, copy.image };
    for (const GltfContainer container : { GltfContainer::Binary, GltfContainer::Text }) {
        const std::string path = work.file(container == GltfContainer::Binary ? "m.glb" : "m.gltf");
        std::string error;
        ASSERT_TRUE(ExportGltf(path, model, images, container, error)) << error;
        tinygltf::Model gltf;
        std::string problems;
        ASSERT_TRUE(ValidateAndReadBack(path, gltf, problems)) << problems;
        ASSERT_EQ(gltf.images.size(), 1u);
        ASSERT_EQ(gltf.materials.size(), 2u);
        for (const tinygltf::Material& material : gltf.materials) {
            const int texture = material.pbrMetallicRoughness.baseColorTexture.index;
            ASSERT_GE(texture, 0);
            EXPECT_EQ(gltf.textures[static_cast<size_t>(texture)].source, 0);
        }
    }
    EXPECT_TRUE(zqmtest::FileExists(work.file("m_material0.png")));
    EXPECT_FALSE(zqmtest::FileExists(work.file("m_material1.png")));
}

TEST(GltfRefusals, NonFinitePositionOrTextureCoordinate)
{
    ScratchDir work;
    const std::string path = work.file("bad.glb");
    for (float RenderVertex::*field : { &RenderVertex::y, &RenderVertex::v }) {
        for (const float value : { NAN, INFINITY }) {
            Model model;
            AddRectangle(model, 0, 0, 1, 1, 0).vertices[1].*field = value;
            std::string error;
            EXPECT_FALSE(ExportGltf(path, model, {}, GltfContainer::Binary, error));
            EXPECT_NE(error.find("not finite"), std::string::npos) << error;
            EXPECT_FALSE(zqmtest::FileExists(path));
        }
    }
}

TEST(GltfRefusals, OutputThatCannotBeWrittenIsNamed)
{
    ScratchDir work;
    Model model;
    AddRectangle(model, 0, 0, 1, 1, 0);
    for (const GltfContainer container : { GltfContainer::Binary, GltfContainer::Text }) {
        const std::string path = work.file("missing/model.glb");
        std::string error;
        EXPECT_FALSE(ExportGltf(path, model, {}, container, error));
        EXPECT_NE(error.find(work.file("missing/model")), std::string::npos) << error;
    }
    // Nothing but the scratch folder's own entries is left behind.
    EXPECT_TRUE(std::filesystem::is_empty(work.path()));
}

// A file that exists is replaced only by a whole new one, and keeps no
// temporary file beside it.
TEST(GltfFilesReplaced, ExistingFileIsReplacedWhole)
{
    ScratchDir work;
    const std::string path = work.file("model.glb");
    zqmtest::WriteFileText(path, "old bytes");
    Model model;
    AddRectangle(model, 0, 0, 1, 1, 0);
    std::string error;
    ASSERT_TRUE(ExportGltf(path, model, {}, GltfContainer::Binary, error)) << error;
    EXPECT_EQ(zqmtest::ReadFileText(path).substr(0, 4), "glTF");
    const zqmtest::ValidatorReport report = zqmtest::ValidateGltf(path);
    EXPECT_EQ(report.status, 0) << report.text;
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(work.path())) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
}

// A mesh large enough to be looked over and formatted in parts on threads
// of their own: what each case puts into the last part must show in the
// file as it would for a small mesh.
TEST(GltfLargeMesh, LastPartCountsAsMuchAsTheFirst)
{
    constexpr uint32_t kCount = 2200000;   // two parts of more than a million
    struct LargeCase {
        const char* name;
        std::function<void(Mesh&)> change;
        bool refused, normals, wide;
    };
    const LargeCase cases[] = {
        { "as built", [](Mesh&) {}, false, true, false },
        { "not finite at the end", [](Mesh& m) { m.vertices[kCount - 1].u = NAN; }, true, true, false },
        { "zero normal at the end",
          [](Mesh& m) { m.vertices[kCount - 2].nx = m.vertices[kCount - 2].ny = m.vertices[kCount - 2].nz = 0; },
          false, false, false },
        { "index 65535 at the end", [](Mesh& m) { m.indices[kCount / 3 * 3 - 1] = 65535; }, false, true, true },
    };
    ScratchDir work;
    for (const LargeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Model model;
        std::vector<RenderVertex> vertices(kCount);
        for (uint32_t k = 0; k < kCount; ++k)
            vertices[k] = Vertex(static_cast<float>(k % 1000), static_cast<float>(k % 7), 0, 0.5f, 0.5f);
        vertices[kCount - 1] = { -5, 2, 9, 0, 0, 2, 0.25f, 0.75f };   // lowest x, highest z, a long normal
        std::vector<uint32_t> indices(kCount);
        for (uint32_t k = 0; k < kCount; ++k)
            indices[k] = k % 60000;
        Mesh& mesh = AddMesh(model, std::move(vertices), std::move(indices));
        c.change(mesh);
        const std::string path = work.file("large.glb");
        std::string error;
        if (c.refused) {
            EXPECT_FALSE(ExportGltf(path, model, {}, GltfContainer::Binary, error));
            EXPECT_NE(error.find("not finite"), std::string::npos) << error;
            continue;
        }
        ASSERT_TRUE(ExportGltf(path, model, {}, GltfContainer::Binary, error)) << error;
        tinygltf::Model gltf;
        std::string problems;
        ASSERT_TRUE(ReadBack(path, gltf, problems)) << problems;
        const tinygltf::Primitive& primitive = gltf.meshes.at(0).primitives.at(0);
        const tinygltf::Accessor& position =
            gltf.accessors.at(static_cast<size_t>(primitive.attributes.at("POSITION")));
        EXPECT_EQ(position.minValues, (std::vector<double>{ -5, 0, 0 }));
        EXPECT_EQ(position.maxValues, (std::vector<double>{ 999, Unscaled(6), 9 }));
        EXPECT_EQ(primitive.attributes.count("NORMAL"), c.normals ? 1u : 0u);
        EXPECT_EQ(gltf.accessors.at(static_cast<size_t>(primitive.indices)).componentType,
                  c.wide ? TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT : TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT);
        const std::vector<double> positions = AccessorValues(gltf, primitive.attributes.at("POSITION"));
        const std::vector<double> uvs = AccessorValues(gltf, primitive.attributes.at("TEXCOORD_0"));
        // The first vertex, those on each side of a piece's end, the last.
        for (const uint32_t k : { 0u, 65535u, 65536u, 1300000u, kCount - 1 }) {
            SCOPED_TRACE(k);
            const RenderVertex& held = mesh.vertices[k];
            EXPECT_EQ(positions[3 * k], held.x);
            EXPECT_EQ(positions[3 * k + 1], Unscaled(held.y));
            EXPECT_EQ(uvs[2 * k + 1], held.v);
        }
        if (c.normals) {
            const std::vector<double> normals = AccessorValues(gltf, primitive.attributes.at("NORMAL"));
            EXPECT_EQ(normals[3 * (kCount - 1) + 2], 1.0);   // made unit
            EXPECT_EQ(normals[3 * 65536 + 2], 1.0);
        }
        const std::vector<double> written = AccessorValues(gltf, primitive.indices);
        ASSERT_EQ(written.size(), static_cast<size_t>(kCount / 3 * 3));
        EXPECT_EQ(written.back(), mesh.indices[kCount / 3 * 3 - 1]);
    }
}

std::set<std::string> FolderNames(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

bool SetValidates(const std::string& path)
{
    const zqmtest::ValidatorReport report = zqmtest::ValidateGltf(path);
    EXPECT_EQ(report.status, 0) << report.text;
    return report.status == 0;
}

// Saving over a set again and again takes turns between two sets of names,
// and leaves nothing of the set it replaced.
TEST(GltfSetReplaced, NamesTakeTurnsAndTheOldFilesGo)
{
    ScratchDir work;
    const std::string path = work.file("m.gltf");
    const TestImage rgb = MakeImage(5, 3, 3);
    const TestImage rgba = MakeImage(4, 4, 4);
    const GltfImage images[2] = { rgb.image, rgba.image };
    const std::set<std::string> first = { "m.gltf", "m.bin", "m_material0.png", "m_material1.png" };
    const std::set<std::string> second = { "m.gltf", "m-2.bin", "m-2_material0.png", "m-2_material1.png" };
    for (const std::set<std::string>* expected : { &first, &second, &first, &second }) {
        Model model;
        TwoTexturedSlots(model);
        std::string error;
        ASSERT_TRUE(ExportGltf(path, model, images, GltfContainer::Text, error)) << error;
        EXPECT_EQ(FolderNames(work.path()), *expected);
        SetValidates(path);
    }
}

// What an old .gltf names is removed only when it is a plain name in the
// same folder that this .gltf's own names take (so no other set's file and
// nothing outside the folder); a file with one of those names that the old
// set does not name stays, and the new set takes other names.
TEST(GltfSetReplaced, OnlyTheOldSetsOwnFilesGo)
{
    ScratchDir work;
    std::filesystem::create_directory(work.file("sub"));
    for (const char* name : { "m.bin", "m-2.bin", "m-7_material1.png", "shared.png", "other.bin",
                              "m_material0.png", "sub/m.bin", "m-01.bin", "m-1.bin", "mm.bin" })
        zqmtest::WriteFileText(work.file(name), "kept");
    const std::string outside = work.file("outside");
    std::filesystem::create_directory(outside);
    zqmtest::WriteFileText(outside + "/m.bin", "kept");
    // Written by hand, as another program might: a name per kind of URI.
    zqmtest::WriteFileText(work.file("m.gltf"), R"({"asset": {"version": "2.0"},
        "buffers": [{"uri": "m.bin", "byteLength": 4}, {"uri": "m%2D2.bin", "byteLength": 4},
                    {"uri": "sub%2Fm.bin", "byteLength": 4}, {"uri": "../outside/m.bin", "byteLength": 4},
                    {"uri": "data:application/octet-stream;base64,AAAAAA==", "byteLength": 4},
                    {"uri": "m-01.bin", "byteLength": 4}, {"uri": "m-1.bin", "byteLength": 4},
                    {"uri": "mm.bin", "byteLength": 4}],
        "images": [{"uri": "m-7_material1.png"}, {"uri": "shared.png"}],
        "extras": {"images": [{"uri": "m_material0.png"}]}})");
    Model model;
    AddRectangle(model, 0, 0, 1, 1, 0);
    const TestImage rgb = MakeImage(2, 2, 3);
    const GltfImage images[2] = { rgb.image, {} };
    std::string error;
    ASSERT_TRUE(ExportGltf(work.file("m.gltf"), model, images, GltfContainer::Text, error)) << error;
    // m.bin and m-2.bin are named by the old set, m_material0.png is there:
    // the third names are the first free ones.
    EXPECT_EQ(FolderNames(work.path()),
              (std::set<std::string>{ "m.gltf", "m-3.bin", "m-3_material0.png", "shared.png", "other.bin",
                                      "m_material0.png", "sub", "outside", "m-01.bin", "m-1.bin", "mm.bin" }));
    EXPECT_TRUE(zqmtest::FileExists(work.file("sub/m.bin")));
    EXPECT_TRUE(zqmtest::FileExists(outside + "/m.bin"));
    SetValidates(work.file("m.gltf"));
}

// An old file that is not a .gltf of ours (not JSON at all) is replaced;
// what it cannot name is left alone.
TEST(GltfSetReplaced, OldFileThatIsNotJson)
{
    ScratchDir work;
    zqmtest::WriteFileText(work.file("m.gltf"), "m.bin {\"buffers\": [{\"uri\": \"m.bin\"");
    zqmtest::WriteFileText(work.file("m.bin"), "kept");
    Model model;
    AddRectangle(model, 0, 0, 1, 1, 0);
    std::string error;
    ASSERT_TRUE(ExportGltf(work.file("m.gltf"), model, {}, GltfContainer::Text, error)) << error;
    EXPECT_EQ(FolderNames(work.path()), (std::set<std::string>{ "m.gltf", "m.bin", "m-2.bin" }));
    EXPECT_EQ(zqmtest::ReadFileText(work.file("m.bin")), "kept");
    SetValidates(work.file("m.gltf"));
}

// A save whose .gltf was replaced by another save while it wrote its files
// (here from inside its own buffer's writing) removes its files and says
// why; the other save's set is whole. Over an old set and over none.
TEST(GltfSetReplaced, SaveThatLostTheRaceKeepsTheOther)
{
    for (const bool oldSet : { true, false }) {
        SCOPED_TRACE(oldSet ? "over an old set" : "a new set");
        ScratchDir work;
        const std::string path = work.file("m.gltf");
        Model small, large;
        AddRectangle(small, 0, 0, 1, 1, 0);
        FullIndexRange(large);
        std::string error;
        if (oldSet) {
            ASSERT_TRUE(ExportGltf(path, small, {}, GltfContainer::Text, error)) << error;
        }
        // The other save takes the names this one is about to link (its
        // file has none yet), so this one goes on to the next names first.
        bool otherRan = false, otherSaved = false;
        std::string otherError;
        GltfSetParts parts;
        parts.bin = [&](SaveStream& stream) {
            if (!otherRan)
                otherSaved = ExportGltf(path, large, {}, GltfContainer::Text, otherError);
            otherRan = true;
            WriteBytes(stream, "\0\0\0\0", 4);
        };
        parts.json = [](const GltfSideFiles& files) {
            return R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":4,"uri":")" + files.binName + "\"}]}";
        };
        EXPECT_FALSE(SaveGltfSet(path, parts, SaveFlush::EachFile, error));
        ASSERT_TRUE(otherSaved) << otherError;
        EXPECT_EQ(error, "cannot write " + path + ": another save replaced it meanwhile; its files are kept");
        EXPECT_EQ(FolderNames(work.path()), (std::set<std::string>{ "m.gltf", oldSet ? "m-2.bin" : "m.bin" }));
        SetValidates(path);
    }
}

// A set whose .gltf cannot be saved leaves none of its files behind.
TEST(GltfSetReplaced, SetThatCannotBeFinishedLeavesNoneOfItsFiles)
{
    ScratchDir work;
    std::filesystem::create_directory(work.file("m.gltf"));   // a folder where the .gltf would go
    Model model;
    TwoTexturedSlots(model);
    const TestImage rgb = MakeImage(2, 2, 3);
    const TestImage rgba = MakeImage(3, 1, 4);
    const GltfImage images[2] = { rgb.image, rgba.image };
    std::string error;
    EXPECT_FALSE(ExportGltf(work.file("m.gltf"), model, images, GltfContainer::Text, error));
    EXPECT_NE(error.find("cannot write " + work.file("m.gltf")), std::string::npos) << error;
    EXPECT_EQ(FolderNames(work.path()), (std::set<std::string>{ "m.gltf" }));
}

} // namespace
