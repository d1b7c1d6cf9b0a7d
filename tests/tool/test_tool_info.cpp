// "zqmtool info" against the model functions the viewer uses: the counts,
// broken triangles and bounds of LoadModelFile + ComputeBounds, the texture
// prefix rules, and the escaping of names that are bytes.

#include "ModelFile.h"
#include "TestSupport.h"
#include "ToolProcess.h"
#include "ZqmBuilder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace zqmtest;
using nlohmann::json;

namespace {

std::string WriteModel(const File& file, const std::string& path)
{
    WriteFileBytes(path, file.bytes().data);
    return path;
}

Child Triangle(const std::string& name, float x0 = 0.0f)
{
    Child child;
    child.nameBlock = name;
    child.vertices = { { x0, 0, 0, 0, 0, 1, 0, 0 }, { x0 + 1, 0, 0, 0, 0, 1, 1, 0 },
                       { x0, 1, 0, 0, 0, 1, 0, 1 } };
    child.indices = { 0, 1, 2 };
    return child;
}

// Runs info and parses its standard output, which must be one JSON object.
json Info(const std::vector<std::string>& args, const std::string& cwd = "", ToolResult* run = nullptr)
{
    std::vector<std::string> all = { "info" };
    all.insert(all.end(), args.begin(), args.end());
    ToolResult result = RunTool(all, cwd);
    EXPECT_EQ(result.status, 0) << result.err;
    json parsed = json::parse(result.out, nullptr, false);
    EXPECT_TRUE(parsed.is_object()) << result.out;
    if (run)
        *run = result;
    return parsed;
}

// Runs command through the shell with text as its standard input, at most
// 30 seconds; gives what it wrote, or "failed" when it did not succeed.
std::string RunReader(const std::string& command, const std::string& text)
{
    ScratchDir scratch;
    WriteFileText(scratch.file("in.json"), text);
    const std::string line = "timeout 30 " + command + " <'" + scratch.file("in.json") + "' >'" +
                             scratch.file("out") + "' 2>/dev/null";
    const int status = std::system(line.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "failed";
    return ReadFileText(scratch.file("out"));
}

// What Python's json reads from the text member key of the first mesh, back
// in bytes through "surrogateescape", in hexadecimal.
std::string PythonBytesHex(const std::string& json, const std::string& key)
{
    return RunReader("python3 -c 'import json, sys; "
                     "print(json.load(sys.stdin)[\"meshes\"][0][\"" + key +
                         "\"].encode(\"utf-8\", \"surrogateescape\").hex(), end=\"\")'",
                     json);
}

std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 0xF];
    }
    return hex;
}

TEST(Info, CountsAndBoundsAreThoseOfTheViewersReader)
{
    ScratchDir dir;
    Child first = Triangle("wood");
    first.vertices.push_back({ 0.1f, -2.5f, 1e-8f, 0, 0, 1, 0, 0 });
    first.indices = { 0, 1, 2, 0, 3, 9, 3, 2, 1, 7 };   // one triangle names vertex 9; one index left over
    Child second = Triangle("stone", -3.0f);
    second.vertexFormat = 0;   // 60-byte records
    second.vertices.push_back({ 3.4e38f, 1, -7, 0, 0, 1, 0, 0 });
    second.indices = { 4, 5, 6, 0, 1, 2 };   // both broken and whole
    File file;
    file.children = { first, second };
    const std::string model = WriteModel(file, dir.file("two.zqm"));

    ModelPtr expected;
    {
        MessageRecorder quiet;
        expected = LoadModelFile(model.c_str(), dir.path() + "/");
    }
    ASSERT_TRUE(expected);
    ComputeBounds(*expected);

    const json info = Info({ model });
    ASSERT_EQ(info["meshCount"], expected->meshCount);
    ASSERT_EQ(info["meshes"].size(), 2u);
    for (int slot = 0; slot < 2; ++slot) {
        const json& mesh = info["meshes"][slot];
        const Mesh& want = expected->meshes[slot];
        EXPECT_EQ(mesh["vertexCount"], want.vertexCount);
        EXPECT_EQ(mesh["indexCount"], want.indexCount);
        EXPECT_EQ(mesh["brokenTriangles"], want.brokenTriangles);
    }
    EXPECT_EQ(info["meshes"][0]["brokenTriangles"], 1);
    EXPECT_EQ(info["meshes"][0]["indexCount"], 10);
    EXPECT_EQ(info["meshes"][1]["brokenTriangles"], 1);
    for (int axis = 0; axis < 3; ++axis) {
        // %.9g gives every float back exactly once read as a float.
        EXPECT_EQ(static_cast<float>(info["boundsMin"][axis].get<double>()), expected->boundsMin[axis]);
        EXPECT_EQ(static_cast<float>(info["boundsMax"][axis].get<double>()), expected->boundsMax[axis]);
    }
    EXPECT_EQ(info["boundsMin"][1].get<double>(), -3.75);   // y read as -2.5 and held times 1.5
    EXPECT_EQ(static_cast<float>(info["boundsMax"][0].get<double>()), 3.4e38f);
    EXPECT_EQ(static_cast<float>(info["boundsMin"][2].get<double>()), -7.0f);
}

TEST(Info, NumbersArePrintedWithNineSignificantDigitsInAnyLocale)
{
    ScratchDir dir;
    Child child = Triangle("t");
    child.vertices = { { 0.1f, 2.0f / 3.0f, -1e-8f, 0, 0, 1, 0, 0 } };
    child.indices = {};
    File file;
    file.children = { child };
    const std::string model = WriteModel(file, dir.file("one.zqm"));
    // The tool sets no locale, but must not follow one into its numbers.
    setenv("LC_ALL", "ru_RU.UTF-8", 1);
    const ToolResult run = RunTool({ "info", model });
    unsetenv("LC_ALL");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\"boundsMin\": [0.100000001, 1, -9.99999994e-09]"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"boundsMax\": [0.100000001, 1, -9.99999994e-09]"), std::string::npos) << run.out;
}

TEST(Info, InfiniteBoundsAreNullAndNanNeverBecomesABound)
{
    ScratchDir dir;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Child child = Triangle("t");
    child.vertices = { { inf, nan, -inf, 0, 0, 1, 0, 0 }, { 1, nan, 2, 0, 0, 1, 0, 0 } };
    File file;
    file.children = { child };
    const json info = Info({ WriteModel(file, dir.file("inf.zqm")) });
    EXPECT_EQ(info["boundsMin"], json::parse("[1, 10000000, null]"));
    EXPECT_EQ(info["boundsMax"], json::parse("[null, -10000000, 2]"));
}

// Names in UTF-8, as a Russian user's folders and textures have them, are
// written as their characters, so JSON readers give the same text back.
TEST(InfoText, Utf8NamesComeBackAsTheirCharacters)
{
    ScratchDir dir;
    const std::string folder = dir.file("модели");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    File file;
    file.children = { Triangle("кирпич_é") };
    const std::string model = WriteModel(file, folder + "/дом.zqm");
    ToolResult run;
    const json info = Info({ model, "--prefix", "текстуры/" }, "", &run);
    EXPECT_NE(run.out.find("\"textureName\": \"кирпич_é\""), std::string::npos) << run.out;
    EXPECT_EQ(info["texturePrefix"], "текстуры/");
    EXPECT_EQ(info["meshes"][0]["texturePath"], "текстуры/кирпич_é.dds");
    EXPECT_EQ(RunReader("jq -r .texturePrefix", run.out), "текстуры/\n");
    EXPECT_EQ(RunReader("jq -r '.meshes[0].textureName'", run.out), "кирпич_é\n");
    EXPECT_EQ(PythonBytesHex(run.out, "texturePath"), Hex("текстуры/кирпич_é.dds"));

    // The file name in an array, the model's folder as the prefix.
    const ToolResult array = RunTool({ "info", "--json-array", model });
    ASSERT_EQ(array.status, 0) << array.err;
    EXPECT_EQ(RunReader("jq -r '.[0].file, .[0].texturePrefix'", array.out), model + "\n" + folder + "/\n");
}

struct EscapedName {
    const char* what;
    std::string name;   // the bytes in the file
    std::string json;   // how info writes them
};

void PrintTo(const EscapedName& c, std::ostream* out) { *out << c.what; }

class NameEscape : public ::testing::TestWithParam<EscapedName> {};

// Control characters are escaped as the characters they are; each byte that
// is not part of well-formed UTF-8 becomes the lone surrogate U+DC00 + byte,
// which Python's json and "surrogateescape" turn back into the byte, and
// which jq, holding no lone surrogates, shows as U+FFFD.
TEST_P(NameEscape, IsWrittenSoThatPythonGivesTheBytesBack)
{
    const EscapedName& c = GetParam();
    ScratchDir dir;
    File file;
    file.children = { Triangle(c.name + std::string("\0junk", 5)) };   // the name ends at the zero byte
    const ToolResult run = RunTool({ "info", WriteModel(file, dir.file("names.zqm")) });
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\"textureName\": \"" + c.json + "\""), std::string::npos) << run.out;
    EXPECT_EQ(PythonBytesHex(run.out, "textureName"), Hex(c.name));
    EXPECT_EQ(PythonBytesHex(run.out, "texturePath"), Hex(dir.path() + "/" + c.name + ".dds"));
    const std::string shown = RunReader("jq -r '.meshes[0].textureName'", run.out);
    EXPECT_NE(shown, "failed") << "jq could not read it";
    // Whatever jq makes of it is UTF-8 that Python reads.
    EXPECT_EQ(RunReader("python3 -c 'import sys; sys.stdin.buffer.read().decode(\"utf-8\")'", shown), "");
    for (unsigned char byte : run.out)
        EXPECT_TRUE(byte == '\n' || byte >= 0x20) << "a raw control byte " << int(byte);
}

INSTANTIATE_TEST_SUITE_P(
    Names, NameEscape,
    ::testing::Values(
        EscapedName{ "quotes and backslashes", "a\"b\\c~ z", R"(a\"b\\c~ z)" },
        EscapedName{ "control characters", "\x01\x1f\x7f" "a\xc2\x85" "b\xc2\x9f",
                     R"(\u0001\u001f\u007fa\u0085b\u009f)" },
        EscapedName{ "Cyrillic, accents and a sign from beyond the first plane",
                     "кот\xc3\xa9\xf0\x9f\x98\x80", "кот\xc3\xa9\xf0\x9f\x98\x80" },
        EscapedName{ "a byte that begins nothing", "a\xff" "b\x80", R"(a\udcffb\udc80)" },
        EscapedName{ "a sequence cut short", "\xd0\xba\xd0", R"(к\udcd0)" },
        EscapedName{ "an overlong slash", "\xc0\xaf\xe0\x80\xaf", R"(\udcc0\udcaf\udce0\udc80\udcaf)" },
        EscapedName{ "a surrogate written in UTF-8", "\xed\xa0\x80", R"(\udced\udca0\udc80)" },
        EscapedName{ "a code point above U+10FFFF", "\xf4\x90\x80\x80", R"(\udcf4\udc90\udc80\udc80)" },
        EscapedName{ "Latin-1 that is no UTF-8", "caf\xe9 ok", R"(caf\udce9 ok)" }));

// A DDS header of a 4 x 4 image compressed as the four characters say, and
// its one 16-byte block.
std::vector<unsigned char> CompressedDds(const char (&fourCC)[5])
{
    std::vector<unsigned char> bytes(128 + 16, 0);
    const auto put = [&](size_t at, uint32_t value) { std::memcpy(&bytes[at], &value, 4); };
    std::memcpy(&bytes[0], "DDS ", 4);
    put(4, 124);       // header size
    put(8, 0x1007);    // caps, height, width and pixel format given
    put(12, 4);        // height
    put(16, 4);        // width
    put(20, 16);       // linear size
    put(76, 32);       // pixel format size
    put(80, 0x4);      // a FourCC
    std::memcpy(&bytes[84], fourCC, 4);
    put(108, 0x1000);  // a texture
    return bytes;
}

struct RefusedTexture {
    const char* what;
    // Puts something at path (or nothing) and returns the reason expected.
    std::string (*make)(const std::string& path);
};

void PrintTo(const RefusedTexture& c, std::ostream* out) { *out << c.what; }

class TextureReason : public ::testing::TestWithParam<RefusedTexture> {};

// The viewer's message says only "not found"; the tool's own line after it
// and info's textureError say why.
TEST_P(TextureReason, FollowsTheViewersMessageAndIsInInfo)
{
    ScratchDir dir;
    File file;
    file.children = { Triangle("bricks"), Triangle("roof") };
    const std::string model = WriteModel(file, dir.file("house.zqm"));
    ASSERT_TRUE(MakeDds("-size 4x4 xc:red", dir.file("roof.dds")));
    const std::string path = dir.file("bricks.dds");
    const std::string reason = GetParam().make(path);

    ToolRun how;
    how.timeLimitSeconds = 20;
    const ToolResult run = RunTool({ "info", model }, how);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "Не найдена текстура:" + path + "\nzqmtool: " + path + ": " + reason + "\n");
    const json info = json::parse(run.out);
    EXPECT_EQ(info["meshes"][0]["textureLoaded"], false);
    EXPECT_EQ(info["meshes"][0]["textureError"], reason);
    EXPECT_EQ(info["meshes"][1]["textureLoaded"], true);
    EXPECT_TRUE(info["meshes"][1]["textureError"].is_null()) << run.out;

    // Every command says it the same way.
    const ToolResult render = RunTool({ "render", model, dir.file("out.png"), "--size", "8" }, how);
    ASSERT_EQ(render.status, 0) << render.err;
    EXPECT_EQ(render.err, run.err);
}

INSTANTIATE_TEST_SUITE_P(
    Files, TextureReason,
    ::testing::Values(
        RefusedTexture{ "missing", [](const std::string&) { return std::string("no such file"); } },
        RefusedTexture{ "a format the image library decodes wrongly",
                        [](const std::string& path) {
                            WriteFileBytes(path, CompressedDds("ATI2"));
                            return std::string("DDS format not supported (ATI2)");
                        } },
        RefusedTexture{ "cut short",
                        [](const std::string& path) {
                            EXPECT_TRUE(MakeDds("-size 64x64 xc:blue", path));
                            const std::string whole = ReadFileText(path);
                            WriteFileText(path, whole.substr(0, 4096));
                            return "truncated: 4096 of " + std::to_string(whole.size()) + " bytes";
                        } },
        RefusedTexture{ "no DDS file at all",
                        [](const std::string& path) {
                            WriteFileText(path, "<html>not an image</html>");
                            return std::string("not a DDS file");
                        } },
        RefusedTexture{ "a FIFO, never waited on",
                        [](const std::string& path) {
                            EXPECT_EQ(mkfifo(path.c_str(), 0644), 0);
                            return std::string("not a regular file");
                        } }));

class TexturePrefix : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(mkdir(dir.file("models").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(dir.file("work").c_str(), 0755), 0);
        File file;
        file.children = { Triangle("wood"), Triangle("stone") };
        model = WriteModel(file, dir.file("models/house.zqm"));
    }
    ScratchDir dir;
    std::string model;
};

TEST_F(TexturePrefix, GivenPrefixIsUsedVerbatim)
{
    ASSERT_TRUE(MakeDds("-size 4x4 xc:red", dir.file("work/texwood.dds")));
    // Settings files in both folders lose against the option.
    WriteFileText(dir.file("work/ZQMViewer.cfg"), "elsewhere/");
    WriteFileText(dir.file("models/ZQMViewer.cfg"), "elsewhere/");
    ToolResult run;
    const json info = Info({ model, "--prefix", dir.file("work/tex") }, dir.file("work"), &run);
    EXPECT_EQ(info["texturePrefix"], dir.file("work/tex"));
    EXPECT_EQ(info["texturePrefixSource"], "option");
    EXPECT_EQ(info["meshes"][0]["texturePath"], dir.file("work/texwood.dds"));
    EXPECT_EQ(info["meshes"][0]["textureLoaded"], true);
    EXPECT_EQ(info["meshes"][1]["texturePath"], dir.file("work/texstone.dds"));
    EXPECT_EQ(info["meshes"][1]["textureLoaded"], false);
    EXPECT_EQ(run.err, "Не найдена текстура:" + dir.file("work/texstone.dds") + "\n" + "zqmtool: " +
                           dir.file("work/texstone.dds") + ": no such file\n");
}

TEST_F(TexturePrefix, SettingsFileInTheCurrentFolderComesNext)
{
    ASSERT_EQ(mkdir(dir.file("work/textures").c_str(), 0755), 0);
    ASSERT_TRUE(MakeDds("-size 4x4 xc:red", dir.file("work/textures/stone.dds")));
    WriteFileText(dir.file("work/ZQMViewer.cfg"), std::string("textures/\0ignored", 17));
    WriteFileText(dir.file("models/ZQMViewer.cfg"), "elsewhere/");
    const json info = Info({ model }, dir.file("work"));
    EXPECT_EQ(info["texturePrefix"], "textures/");
    EXPECT_EQ(info["texturePrefixSource"], "working folder");
    EXPECT_EQ(info["meshes"][0]["texturePath"], "textures/wood.dds");
    EXPECT_EQ(info["meshes"][0]["textureLoaded"], false);
    EXPECT_EQ(info["meshes"][1]["texturePath"], "textures/stone.dds");
    EXPECT_EQ(info["meshes"][1]["textureLoaded"], true);
}

TEST_F(TexturePrefix, SettingsFileInTheCurrentFolderIsReadAsTheViewerReadsIt)
{
    ASSERT_TRUE(MakeDds("-size 4x4 xc:red", dir.file("work/wood.dds")));
    WriteFileText(dir.file("work/ZQMViewer.cfg"), "");
    const json info = Info({ model }, dir.file("work"));
    EXPECT_EQ(info["texturePrefix"], "");
    EXPECT_EQ(info["texturePrefixSource"], "working folder");
    EXPECT_EQ(info["meshes"][0]["texturePath"], "wood.dds");
    EXPECT_EQ(info["meshes"][0]["textureLoaded"], true);

    // A line break stays part of the prefix there, as in the viewer.
    WriteFileText(dir.file("work/ZQMViewer.cfg"), "textures/\n");
    const json kept = Info({ model }, dir.file("work"));
    EXPECT_EQ(kept["texturePrefix"], "textures/\n");
    EXPECT_EQ(kept["meshes"][0]["texturePath"], "textures/\nwood.dds");
}

struct ModelFolderSettings {
    std::string content;   // of ZQMViewer.cfg beside the model
    std::string prefix;    // what follows the model's folder and '/' in the prefix
};

void PrintTo(const ModelFolderSettings& c, std::ostream* out) { *out << json(c.content).dump(); }

class SettingsBesideTheModel : public TexturePrefix,
                               public ::testing::WithParamInterface<ModelFolderSettings> {};

// Without --prefix and without a settings file in the current folder, the
// one beside the model gives the prefix, relative to the model's folder,
// less one trailing line break.
TEST_P(SettingsBesideTheModel, GiveThePrefixRelativeToTheModelsFolder)
{
    const ModelFolderSettings settings = GetParam();
    ASSERT_EQ(mkdir(dir.file("models/textures").c_str(), 0755), 0);
    ASSERT_TRUE(MakeDds("-size 4x4 xc:red", dir.file("models/textures/wood.dds")));
    WriteFileText(dir.file("models/ZQMViewer.cfg"), settings.content);
    const json info = Info({ model }, dir.file("work"));
    const std::string prefix = dir.file("models/") + settings.prefix;
    EXPECT_EQ(info["texturePrefix"], prefix);
    EXPECT_EQ(info["texturePrefixSource"], "model folder");
    EXPECT_EQ(info["meshes"][0]["texturePath"], prefix + "wood.dds");
    EXPECT_EQ(info["meshes"][0]["textureLoaded"], settings.prefix == "textures/");
}

INSTANTIATE_TEST_SUITE_P(
    ModelFolder, SettingsBesideTheModel,
    ::testing::Values(ModelFolderSettings{ "textures/", "textures/" },
                      ModelFolderSettings{ "textures/\n", "textures/" },
                      ModelFolderSettings{ "textures/\r\n", "textures/" },
                      ModelFolderSettings{ std::string("textures/\0\n", 11), "textures/" },
                      ModelFolderSettings{ "textures/\n\n", "textures/\n" },      // only one break goes
                      ModelFolderSettings{ "textures/\r", "textures/\r" },         // a lone CR is no line break
                      ModelFolderSettings{ "textures/\n ", "textures/\n " },
                      ModelFolderSettings{ "", "" },
                      ModelFolderSettings{ "\n", "" }));

TEST_F(TexturePrefix, AnAbsolutePrefixBesideTheModelStaysAsItIs)
{
    ASSERT_TRUE(MakeDds("-size 4x4 xc:red", dir.file("work/wood.dds")));
    WriteFileText(dir.file("models/ZQMViewer.cfg"), dir.file("work/") + "\r\n");
    const json info = Info({ model }, dir.path());
    EXPECT_EQ(info["texturePrefix"], dir.file("work/"));
    EXPECT_EQ(info["texturePrefixSource"], "model folder");
    EXPECT_EQ(info["meshes"][0]["textureLoaded"], true);
}

TEST_F(TexturePrefix, OnlyRegularFilesCountAsSettingsFiles)
{
    ASSERT_TRUE(MakeDds("-size 4x4 xc:red", dir.file("models/wood.dds")));
    // A folder in the current folder and a FIFO beside the model are passed
    // over; the FIFO must not make the tool wait for a writer.
    ASSERT_EQ(mkdir(dir.file("work/ZQMViewer.cfg").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(dir.file("models/ZQMViewer.cfg").c_str(), 0644), 0);
    const json info = Info({ model }, dir.file("work"));
    EXPECT_EQ(info["texturePrefix"], dir.file("models/"));
    EXPECT_EQ(info["texturePrefixSource"], "model folder");
    EXPECT_EQ(info["meshes"][0]["textureLoaded"], true);
}

TEST_F(TexturePrefix, WithoutEitherTheModelsFolderIsUsed)
{
    ASSERT_TRUE(MakeDds("-size 4x4 xc:red", dir.file("models/wood.dds")));
    const json info = Info({ model }, dir.file("work"));
    EXPECT_EQ(info["texturePrefix"], dir.file("models/"));
    EXPECT_EQ(info["texturePrefixSource"], "model folder");
    EXPECT_EQ(info["meshes"][0]["texturePath"], dir.file("models/wood.dds"));
    EXPECT_EQ(info["meshes"][0]["textureLoaded"], true);

    const json bare = Info({ "house.zqm" }, dir.file("models"));
    EXPECT_EQ(bare["texturePrefix"], "./");
    EXPECT_EQ(bare["texturePrefixSource"], "model folder");
    EXPECT_EQ(bare["meshes"][0]["texturePath"], "./wood.dds");
    EXPECT_EQ(bare["meshes"][0]["textureLoaded"], true);
}

TEST_F(TexturePrefix, LoadedTextureWithAPathLongerThanTheMeshKeepsItsWholeName)
{
    // A name with folders in it makes a path of more than 255 bytes.
    std::string name;
    std::string folder = dir.file("models");
    for (int level = 0; level < 6; ++level) {
        const std::string part = std::string(50, static_cast<char>('a' + level));
        name += part + "/";
        folder += "/" + part;
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    }
    name += "wood";
    ASSERT_TRUE(MakeDds("-size 4x4 xc:red", folder + "/wood.dds"));
    File file;
    file.children = { Triangle(name) };
    const std::string longModel = WriteModel(file, dir.file("models/long.zqm"));
    const json info = Info({ longModel });
    EXPECT_EQ(info["meshes"][0]["textureName"], name);
    EXPECT_EQ(info["meshes"][0]["texturePath"], folder + "/wood.dds");
    EXPECT_GT(info["meshes"][0]["texturePath"].get<std::string>().size(), 255u);
    EXPECT_EQ(info["meshes"][0]["textureLoaded"], true);
}

TEST_F(TexturePrefix, SettingsBesideTheModelOnlyPassOverTheCurrentFolder)
{
    ASSERT_EQ(mkdir(dir.file("models/textures").c_str(), 0755), 0);
    ASSERT_TRUE(MakeDds("-size 4x4 xc:red", dir.file("models/textures/wood.dds")));
    WriteFileText(dir.file("work/ZQMViewer.cfg"), "elsewhere/");
    WriteFileText(dir.file("models/ZQMViewer.cfg"), "textures/\n");
    const json beside = Info({ model, "--settings-beside-model" }, dir.file("work"));
    EXPECT_EQ(beside["texturePrefix"], dir.file("models/textures/"));
    EXPECT_EQ(beside["texturePrefixSource"], "model folder");
    EXPECT_EQ(beside["meshes"][0]["textureLoaded"], true);
    // Without the option the current folder's file still comes first.
    EXPECT_EQ(Info({ model }, dir.file("work"))["texturePrefix"], "elsewhere/");

    // Without a settings file beside it, the model's folder itself.
    std::remove(dir.file("models/ZQMViewer.cfg").c_str());
    EXPECT_EQ(Info({ model, "--settings-beside-model" }, dir.file("work"))["texturePrefix"], dir.file("models/"));

    // Standard input has the current folder for its folder, read as a
    // model's folder: relative, one line break dropped.
    WriteFileText(dir.file("work/ZQMViewer.cfg"), "textures/\n");
    ToolRun how;
    how.cwd = dir.file("work");
    how.input = ReadFileText(model);
    const ToolResult piped = RunTool({ "info", "-", "--settings-beside-model" }, how);
    ASSERT_EQ(piped.status, 0) << piped.err;
    const json standardInput = json::parse(piped.out);
    EXPECT_EQ(standardInput["texturePrefix"], "./textures/");
    EXPECT_EQ(standardInput["texturePrefixSource"], "model folder");
}

// One MODEL gives one object and several an array, unless --json-array asks
// for the array always, which a script can then read the same way.
TEST(InfoArray, OneModelGivesAnObjectUnlessAskedForTheArray)
{
    ScratchDir dir;
    File file;
    file.children = { Triangle("t") };
    const std::string first = WriteModel(file, dir.file("first.zqm"));
    const std::string second = WriteModel(file, dir.file("second.zqm"));
    const ToolResult one = RunTool({ "info", first });
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_TRUE(json::parse(one.out).is_object());

    for (const std::vector<std::string>& models : { std::vector<std::string>{ first }, { first, second } }) {
        std::vector<std::string> args = { "info", "--json-array" };
        args.insert(args.end(), models.begin(), models.end());
        const ToolResult run = RunTool(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const json array = json::parse(run.out);
        ASSERT_TRUE(array.is_array()) << run.out;
        ASSERT_EQ(array.size(), models.size());
        for (size_t i = 0; i < models.size(); ++i) {
            EXPECT_EQ(array[i]["file"], models[i]);
            json object = json::parse(one.out);
            object["file"] = models[i];
            EXPECT_EQ(array[i], object) << "the element is the object of one MODEL with its file";
        }
    }
    // Several without the option are an array too.
    const ToolResult two = RunTool({ "info", first, second });
    ASSERT_EQ(two.status, 0) << two.err;
    EXPECT_TRUE(json::parse(two.out).is_array());

    // A model that cannot be read leaves an empty array, and the status 1.
    const ToolResult missing = RunTool({ "info", "--json-array", dir.file("missing.zqm") });
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(json::parse(missing.out, nullptr, false), json::array()) << missing.out;
}

} // namespace
