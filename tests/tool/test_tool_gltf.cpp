// "zqmtool export" to glTF and in batches, run as a process: the files pass
// the Khronos validator, the embedded texture agrees with what the viewer's
// render pass draws, and a batch gives the same bytes on any number of
// workers, refuses clashing names and goes on past a bad file.

#include "GltfCheck.h"
#include "TestSupport.h"
#include "ToolProcess.h"
#include "ZqmBuilder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace zqmtest;
using zqmbuilder::Child;
using zqmbuilder::File;

namespace {

constexpr const char* kSaved = "Файл сохранен";

// A quad facing the camera: x from 0 to 1, file y from 0 to 1, texture
// coordinates at the centres of the texture's four quadrants, so that each
// corner of the drawn quad shows one quadrant's colour.
Child QuadrantQuad(const std::string& texture)
{
    Child child;
    child.nameBlock = texture;
    child.vertices = { { 0, 0, 0, 0, 0, 1, 0.25f, 0.25f }, { 1, 0, 0, 0, 0, 1, 0.75f, 0.25f },
                       { 1, 1, 0, 0, 0, 1, 0.75f, 0.75f }, { 0, 1, 0, 0, 0, 1, 0.25f, 0.75f } };
    child.indices = { 0, 1, 2, 0, 2, 3 };
    return child;
}

Child Triangle(const std::string& texture, float shift)
{
    Child child;
    child.nameBlock = texture;
    child.vertices = { { shift, 0, 0, 0, 0, 1, 0, 0 }, { shift + 1, 0, 0, 0, 0, 1, 1, 0 },
                       { shift, 2, 0, 0, 1, 0, 0, 1 } };
    child.indices = { 0, 1, 2 };
    return child;
}

// A 64 x 64 texture whose first rows (v near 0) are red on the left and
// green on the right, and whose last rows blue and yellow.
bool MakeQuadrantDds(const std::string& path)
{
    return MakeDds("-size 32x32 xc:'#ff0000' xc:'#00ff00' +append "
                   "\\( -size 32x32 xc:'#0000ff' xc:'#ffff00' +append \\) -append",
                   path);
}

struct Glb {
    nlohmann::json json;
    std::string bin;
};

// Reads a .glb by its chunks, without any glTF library.
Glb ReadGlb(const std::string& path)
{
    const std::string bytes = ReadFileText(path);
    Glb glb;
    if (bytes.size() < 20 || bytes.compare(0, 4, "glTF") != 0)
        return glb;
    uint32_t jsonLength = 0;
    std::memcpy(&jsonLength, bytes.data() + 12, 4);
    glb.json = nlohmann::json::parse(bytes.substr(20, jsonLength));
    const size_t binStart = 20 + jsonLength;
    if (bytes.size() >= binStart + 8) {
        uint32_t binLength = 0;
        std::memcpy(&binLength, bytes.data() + binStart, 4);
        glb.bin = bytes.substr(binStart + 8, binLength);
    }
    return glb;
}

// The image of a material's base colour texture, decoded by ImageMagick.
Picture MaterialImage(const Glb& glb, int material, const std::string& scratch)
{
    const nlohmann::json& info = glb.json["materials"][material]["pbrMetallicRoughness"]["baseColorTexture"];
    const int image = glb.json["textures"][info["index"].get<int>()]["source"];
    const nlohmann::json& view = glb.json["bufferViews"][glb.json["images"][image]["bufferView"].get<int>()];
    const std::string png = glb.bin.substr(view.value("byteOffset", 0), view["byteLength"].get<size_t>());
    WriteFileText(scratch, png);
    return ReadPicture(scratch);
}

// Every file of a folder, by name, with its bytes.
std::map<std::string, std::string> FolderContents(const std::string& folder)
{
    std::map<std::string, std::string> contents;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        contents[entry.path().filename().string()] = ReadFileText(entry.path().string());
    return contents;
}

std::vector<std::string> GltfFilesIn(const std::string& folder)
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string extension = entry.path().extension().string();
        if (extension == ".glb" || extension == ".gltf")
            files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The colour at each vertex's TEXCOORD_0 in the embedded image is the colour
// that the viewer's render pass draws at that vertex: v = 0 is the image's
// first row in both.
TEST(GltfExport, EmbeddedTextureAgreesWithTheRenderPass)
{
    ScratchDir dir;
    File file;
    file.children = { QuadrantQuad("quadrants") };
    WriteFileBytes(dir.file("quad.zqm"), file.bytes().data);
    ASSERT_TRUE(MakeQuadrantDds(dir.file("quadrants.dds")));

    const ToolResult exported = RunTool({ "export", dir.file("quad.zqm"), dir.file("quad.glb") });
    ASSERT_EQ(exported.status, 0) << exported.err;
    const ValidatorReport report = ValidateGltf(dir.file("quad.glb"));
    EXPECT_EQ(report.status, 0) << report.text;

    const ToolResult rendered = RunTool({ "render", dir.file("quad.zqm"), dir.file("quad.png"), "--size", "200" });
    ASSERT_EQ(rendered.status, 0) << rendered.err;
    const Picture drawn = ReadPicture(dir.file("quad.png"));
    const PixelBox box = NonBlackBox(drawn);
    ASSERT_FALSE(box.empty());
    ASSERT_GT(box.right - box.left, 20);

    const Glb glb = ReadGlb(dir.file("quad.glb"));
    const Picture image = MaterialImage(glb, 0, dir.file("embedded.png"));
    ASSERT_EQ(image.width, 64);
    ASSERT_EQ(image.height, 64);
    for (const zqmbuilder::FileVertex& vertex : file.children[0].vertices) {
        // The vertex's corner of the drawn quad (its y goes up the screen),
        // a few pixels inside, where the colour is that of the vertex's
        // quadrant.
        const int x = vertex.x > 0.5f ? box.right - 3 : box.left + 3;
        const int y = vertex.y > 0.5f ? box.top + 3 : box.bottom - 3;
        const unsigned char* screen = drawn.at(x, y);
        const unsigned char* texel = image.at(static_cast<int>(vertex.u * 64), static_cast<int>(vertex.v * 64));
        EXPECT_EQ(std::vector<int>(screen, screen + 3), std::vector<int>(texel, texel + 3))
            << "vertex at " << vertex.x << ", " << vertex.y << " with u, v " << vertex.u << ", " << vertex.v;
    }
}

struct FormatCase {
    const char* output;
    std::vector<std::string> options;
    const char* magic;   // what the main file starts with
    bool gltf;
};

// The format follows OUT's name in any case, and --format overrides it.
TEST(GltfExport, FormatFromTheNameOrTheOption)
{
    const FormatCase cases[] = {
        { "out.glb", {}, "glTF", true },
        { "out.gltf", {}, "{", true },
        { "OUT.GLB", {}, "glTF", true },
        { "out.model", { "--format", "glb" }, "glTF", true },
        { "out.glb", { "--format=obj" }, "mtllib", false },
        { "out.obj", { "--format", "gltf" }, "{", true },
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.output);
        ScratchDir dir;
        File file;
        file.children = { Triangle("one", 0), Triangle("two", 2) };
        WriteFileBytes(dir.file("m.zqm"), file.bytes().data);
        ASSERT_TRUE(MakeDds("-size 8x4 xc:'#204080'", dir.file("one.dds")));
        ASSERT_TRUE(MakeDds("-size 4x4 xc:'#ffffff'", dir.file("two.dds")));
        std::vector<std::string> args = { "export", dir.file("m.zqm"), dir.file(c.output) };
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolResult run = RunTool(args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, std::string(kSaved) + "\n");
        EXPECT_EQ(ReadFileText(dir.file(c.output)).substr(0, std::strlen(c.magic)), c.magic);
        if (c.gltf) {
            const ValidatorReport report = ValidateGltf(dir.file(c.output));
            EXPECT_EQ(report.status, 0) << report.text;
        }
    }
}

// A mesh whose texture fails keeps its material, without a texture, and the
// usual line says which file was missing.
TEST(GltfExport, MissingTextureLeavesAMaterialWithoutTexture)
{
    ScratchDir dir;
    File file;
    file.children = { Triangle("there", 0), Triangle("missing", 2) };
    WriteFileBytes(dir.file("m.zqm"), file.bytes().data);
    ASSERT_TRUE(MakeDds("-size 4x4 xc:'#ff8000'", dir.file("there.dds")));
    const std::string prefix = dir.path() + "/";
    const ToolResult run = RunTool({ "export", dir.file("m.zqm"), dir.file("m.glb"), "--prefix", prefix });
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "Не найдена текстура:" + prefix + "missing.dds\nzqmtool: " + prefix + "missing.dds: no such file\n" +
                           kSaved + "\n");
    const ValidatorReport report = ValidateGltf(dir.file("m.glb"));
    EXPECT_EQ(report.status, 0) << report.text;

    const Glb glb = ReadGlb(dir.file("m.glb"));
    ASSERT_EQ(glb.json["materials"].size(), 2u);
    EXPECT_EQ(glb.json["materials"][0]["name"], "material0");
    EXPECT_TRUE(glb.json["materials"][0]["pbrMetallicRoughness"].contains("baseColorTexture"));
    EXPECT_EQ(glb.json["materials"][1]["name"], "material1");
    EXPECT_FALSE(glb.json["materials"][1].value("pbrMetallicRoughness", nlohmann::json::object()).contains("baseColorTexture"));
    EXPECT_EQ(glb.json["images"].size(), 1u);
}

// A folder of models: some with two meshes, some with one, one with no
// texture to be found.
struct ModelFolder {
    ScratchDir dir;
    std::vector<std::string> models;

    ModelFolder()
    {
        EXPECT_TRUE(MakeQuadrantDds(dir.file("quadrants.dds")));
        EXPECT_TRUE(MakeDds("-size 16x8 gradient:'#000000-#ffffff'", dir.file("grey.dds")));
        for (int k = 0; k < 12; ++k) {
            File file;
            file.children = { k % 3 == 0 ? QuadrantQuad("quadrants") : Triangle("grey", static_cast<float>(k)) };
            if (k % 2 == 1)
                file.children.push_back(Triangle(k == 5 ? "nowhere" : "quadrants", -static_cast<float>(k)));
            const std::string path = dir.file("model" + std::to_string(k) + ".zqm");
            WriteFileBytes(path, file.bytes().data);
            models.push_back(path);
        }
    }
};

ToolResult Batch(const std::string& format, const std::string& out, const std::vector<std::string>& models,
                 const std::string& jobs)
{
    std::vector<std::string> args = { "export", "--out-dir", out, "--format", format, "-j", jobs };
    args.insert(args.end(), models.begin(), models.end());
    return RunTool(args);
}

TEST(BatchExport, EightWorkersWriteTheBytesOfOne)
{
    ModelFolder folder;
    for (const std::string format : { "obj", "glb", "gltf" }) {
        SCOPED_TRACE(format);
        const std::string one = folder.dir.file("one-" + format);
        const std::string eight = folder.dir.file("eight-" + format);
        const ToolResult single = Batch(format, one, folder.models, "1");
        const ToolResult many = Batch(format, eight, folder.models, "8");
        EXPECT_EQ(single.status, 0) << single.err;
        EXPECT_EQ(many.status, 0) << many.err;
        // The missing texture's line comes once, in the models' order.
        EXPECT_EQ(many.err, single.err);
        EXPECT_NE(many.err.find("nowhere.dds\n"), std::string::npos) << many.err;
        EXPECT_NE(many.err.find("zqmtool: 12 converted, 0 failed\n"), std::string::npos) << many.err;

        const std::map<std::string, std::string> a = FolderContents(one);
        const std::map<std::string, std::string> b = FolderContents(eight);
        EXPECT_EQ(a, b);
        EXPECT_TRUE(a.count("model7." + format)) << "outputs are named after the models";
        if (format == "obj") {
            // One library for all: it must define material1, which only
            // the two-mesh models use.
            EXPECT_EQ(a.size(), 13u);
            EXPECT_EQ(a.at("zqmmodel.mtl"),
                      "newmtl material0\nKa  0.5000  0.5000  0.5000\nKd  1.0000  1.0000  1.0000\nillum 1\n"
                      "newmtl material1\nKa  0.5000  0.5000  0.5000\nKd  1.0000  1.0000  1.0000\nillum 1\n");
        } else {
            const ValidatorReport report = ValidateGltf(GltfFilesIn(eight));
            EXPECT_EQ(report.status, 0) << report.text;
        }
    }
}

TEST(BatchExport, ClashingNamesAreRefusedBeforeAnythingIsWritten)
{
    ModelFolder folder;
    std::filesystem::create_directory(folder.dir.file("other"));
    std::filesystem::copy_file(folder.models[1], folder.dir.file("other/model1.zqm"));
    const std::string out = folder.dir.file("out");
    const ToolResult run = Batch("glb", out, { folder.models[0], folder.models[1], folder.dir.file("other/model1.zqm") },
                                 "4");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(folder.models[1] + " and " + folder.dir.file("other/model1.zqm") +
                           " would both be written to " + out + "/model1.glb"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(FileExists(out));
}

TEST(BatchExport, BadFileDoesNotStopTheOthers)
{
    ModelFolder folder;
    std::vector<std::string> models = folder.models;
    models.insert(models.begin() + 4, folder.dir.file("absent.zqm"));
    std::filesystem::create_directory(folder.dir.file("folder.zqm"));
    models.push_back(folder.dir.file("folder.zqm"));
    const std::string out = folder.dir.file("out");
    const ToolResult run = Batch("glb", out, models, "8");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("zqmtool: cannot open " + folder.dir.file("absent.zqm") + ": "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("zqmtool: cannot open " + folder.dir.file("folder.zqm") + ": "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("zqmtool: 12 converted, 2 failed\n"), std::string::npos) << run.err;
    const std::vector<std::string> written = GltfFilesIn(out);
    EXPECT_EQ(written.size(), 12u);
    const ValidatorReport report = ValidateGltf(written);
    EXPECT_EQ(report.status, 0) << report.text;
    // Without a terminal there is no progress line.
    EXPECT_EQ(run.err.find('\r'), std::string::npos);
}

// A time limit that runs out while workers are saving ends the run only once
// their saves are done: no new file is left behind half-written, and every
// file that is there is whole.
TEST(BatchExport, TimeLimitLeavesNoHalfWrittenFile)
{
    ModelFolder folder;
    std::vector<std::string> models;
    for (int copy = 0; copy < 40; ++copy) {
        for (size_t k = 0; k < folder.models.size(); ++k) {
            const std::string path = folder.dir.file("c" + std::to_string(copy) + "-" + std::to_string(k) + ".zqm");
            std::filesystem::copy_file(folder.models[k], path);
            models.push_back(path);
        }
    }
    const std::string out = folder.dir.file("out");
    std::vector<std::string> args = { "export", "--out-dir", out, "--format", "glb", "-j", "8", "--time-limit", "0.05" };
    args.insert(args.end(), models.begin(), models.end());
    const ToolResult run = RunTool(args);
    if (run.status == 0)
        GTEST_SKIP() << "all " << models.size() << " models were converted within the limit";
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("zqmtool: time limit of 0.05 s exceeded\n"), std::string::npos) << run.err;
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(out)) {
        const std::string name = entry.path().filename().string();
        EXPECT_NE(name[0], '.') << "a new file was left behind: " << name;
    }
    const std::vector<std::string> written = GltfFilesIn(out);
    if (!written.empty()) {
        const ValidatorReport report = ValidateGltf(written);
        EXPECT_EQ(report.status, 0) << report.text;
    }
}

// On a terminal, the progress line is drawn on standard error in place.
TEST(BatchExport, ProgressLineOnATerminal)
{
    ModelFolder folder;
    std::string command = std::string(ZQMTOOL_PATH) + " export --out-dir '" + folder.dir.file("out") +
                          "' --format glb -j 2";
    for (const std::string& model : folder.models)
        command += " '" + model + "'";
    // script gives the tool a terminal of its own and copies what it shows.
    ToolResult run;
    {
        std::string shown;
        std::FILE* pipe = popen(("timeout -k 5 120 script -qec \"" + command + "\" /dev/null").c_str(), "r");
        ASSERT_TRUE(pipe);
        char chunk[4096];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
            shown.append(chunk, got);
        run.status = pclose(pipe);
        run.err = shown;
    }
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("\r12 of 12 done, "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(" left\033[K"), std::string::npos) << run.err;
    const ValidatorReport report = ValidateGltf(GltfFilesIn(folder.dir.file("out")));
    EXPECT_EQ(report.status, 0) << report.text;
}

// Two models that give sets of different sizes: one with two textured
// meshes, one with a single mesh of many vertices, so that a .gltf of one
// with a file of the other fails the validator.
struct TwoModels {
    ScratchDir dir;
    std::string small, large;

    TwoModels()
    {
        EXPECT_TRUE(MakeQuadrantDds(dir.file("quadrants.dds")));
        EXPECT_TRUE(MakeDds("-size 16x8 gradient:'#000000-#ffffff'", dir.file("grey.dds")));
        File two;
        two.children = { QuadrantQuad("quadrants"), Triangle("grey", 2) };
        small = dir.file("small.zqm");
        WriteFileBytes(small, two.bytes().data);
        Child ring = Triangle("grey", 0);
        ring.vertices.clear();
        ring.indices.clear();
        for (int k = 0; k < 60000; ++k) {
            const float a = static_cast<float>(k) * 0.001f;
            ring.vertices.push_back({ std::cos(a), static_cast<float>(k % 5), std::sin(a), 0, 0, 1, 0.5f, 0.5f });
        }
        for (int t = 0; t + 2 < 60000; t += 3)
            ring.indices.insert(ring.indices.end(), { static_cast<uint16_t>(t), static_cast<uint16_t>(t + 1),
                                                      static_cast<uint16_t>(t + 2) });
        File one;
        one.children = { ring };
        large = dir.file("large.zqm");
        WriteFileBytes(large, one.bytes().data);
    }
};

// The names of the files beside it that a .gltf names.
std::set<std::string> NamedFiles(const std::string& gltf)
{
    const nlohmann::json json = nlohmann::json::parse(ReadFileText(gltf));
    std::set<std::string> names;
    for (const char* list : { "buffers", "images" })
        for (const nlohmann::json& element : json.value(list, nlohmann::json::array()))
            names.insert(element["uri"].get<std::string>());
    return names;
}

std::set<std::string> FolderNames(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// A .gltf set killed at every step that changes the folder or makes a file
// last (each link, rename, removal and flush in turn, by strace's fault
// injection) leaves the old set or the new one, whole: the .gltf is one of
// the two and every file it names is the one it wrote.
TEST(GltfSet, KilledAtAnyStepLeavesTheOldSetOrTheNew)
{
    TwoModels models;
    // What the .gltf holds before and after a whole save.
    const std::string reference = models.dir.file("reference");
    std::filesystem::create_directory(reference);
    ASSERT_EQ(RunTool({ "export", models.small, reference + "/m.gltf" }).status, 0);
    const std::string oldText = ReadFileText(reference + "/m.gltf");
    const ToolResult whole = RunTool({ "export", models.large, reference + "/m.gltf" });
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::string newText = ReadFileText(reference + "/m.gltf");
    ASSERT_NE(oldText, newText);

    std::vector<std::string> left;
    for (const std::string call : { "linkat", "renameat", "unlink", "fsync" }) {
        int kills = 0;
        for (int when = 1; when <= 12; ++when) {
            SCOPED_TRACE(call + " number " + std::to_string(when));
            const std::string folder = models.dir.file(call + std::to_string(when));
            std::filesystem::create_directory(folder);
            ASSERT_EQ(RunTool({ "export", models.small, folder + "/m.gltf" }).status, 0);
            ToolRun how;
            how.runner = { "strace", "-f", "-o", "/dev/null", "-e", "trace=" + call,
                           "-e", "inject=" + call + ":signal=KILL:when=" + std::to_string(when) };
            const ToolResult run = RunTool({ "export", models.large, folder + "/m.gltf" }, how);
            ASSERT_FALSE(run.timedOut);
            const std::string text = ReadFileText(folder + "/m.gltf");
            EXPECT_TRUE(text == oldText || text == newText) << text;
            for (const std::string& name : NamedFiles(folder + "/m.gltf"))
                EXPECT_TRUE(FileExists(folder + "/" + name)) << name;
            left.push_back(folder + "/m.gltf");
            if (run.status == 0) {
                EXPECT_EQ(text, newText);
                EXPECT_EQ(FolderNames(folder), (std::set<std::string>{ "m.gltf", "m-2.bin", "m-2_material0.png" }));
                break;   // no more such calls to kill the save at
            }
            ASSERT_EQ(run.status, -1) << "strace did not run: " << run.err;
            ++kills;
        }
        EXPECT_GT(kills, 0) << "the save makes no " << call << " call";
    }
    const ValidatorReport report = ValidateGltf(left);
    EXPECT_EQ(report.status, 0) << report.text;
}

// Two saves of one .gltf at once: each that succeeds leaves a whole set, the
// one that loses says so, and the folder holds one whole set and nothing
// more.
TEST(GltfSet, TwoSavesAtOnceLeaveOneWholeSet)
{
    TwoModels models;
    std::vector<std::string> sets;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const std::string folder = models.dir.file("round" + std::to_string(round));
        std::filesystem::create_directory(folder);
        const std::string out = folder + "/m.gltf";
        ASSERT_EQ(RunTool({ "export", models.small, out }).status, 0);
        ToolResult first, second;
        std::thread other([&] { first = RunTool({ "export", round % 2 ? models.small : models.large, out }); });
        second = RunTool({ "export", models.large, out });
        other.join();
        for (const ToolResult* run : { &first, &second }) {
            if (run->status != 0) {
                EXPECT_EQ(run->status, 1);
                EXPECT_NE(run->err.find("cannot write " + out + ": another save replaced it meanwhile"),
                          std::string::npos)
                    << run->err;
            }
        }
        EXPECT_TRUE(first.status == 0 || second.status == 0) << first.err << second.err;
        std::set<std::string> expected = NamedFiles(out);
        expected.insert("m.gltf");
        EXPECT_EQ(FolderNames(folder), expected);
        sets.push_back(out);
    }
    const ValidatorReport report = ValidateGltf(sets);
    EXPECT_EQ(report.status, 0) << report.text;
}

// Several models give one JSON array, each element naming its file; one that
// cannot be read is left out and makes the status 1.
TEST(BatchInfo, OneArrayForSeveralModels)
{
    ModelFolder folder;
    const std::vector<std::string> models = { folder.models[0], folder.models[1], folder.dir.file("absent.zqm"),
                                              folder.models[5] };
    for (const std::string jobs : { "1", "3" }) {
        std::vector<std::string> args = { "info", "-j", jobs };
        args.insert(args.end(), models.begin(), models.end());
        const ToolResult run = RunTool(args);
        EXPECT_EQ(run.status, 1);
        const nlohmann::json array = nlohmann::json::parse(run.out);
        ASSERT_TRUE(array.is_array());
        ASSERT_EQ(array.size(), 3u);
        EXPECT_EQ(array[0]["file"], models[0]);
        EXPECT_EQ(array[1]["file"], models[1]);
        EXPECT_EQ(array[2]["file"], models[3]);
        EXPECT_EQ(array[0]["meshCount"], 1);
        EXPECT_EQ(array[2]["meshCount"], 2);
        EXPECT_EQ(array[2]["meshes"][1]["textureLoaded"], false);
        EXPECT_NE(run.err.find("cannot open " + models[2]), std::string::npos) << run.err;

        // Each element says what info says of that model alone.
        const nlohmann::json alone = nlohmann::json::parse(RunTool({ "info", models[1] }).out);
        nlohmann::json element = array[1];
        element.erase("file");
        EXPECT_EQ(element, alone);
    }
}

} // namespace
