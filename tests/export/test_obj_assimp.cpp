// Written files read back by an independent OBJ reader (assimp's command-line
// tool): it must accept them and find the faces and the points they use.

#include "TestModels.h"
#include "ObjWriter.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using zqmtest::AddMesh;

using zqmtest::ScratchDir;


RenderVertex At(float x, float y, float z) { return { x, y, z, 0, 0, 1, 0.5f, 0.5f }; }

struct ReaderReport {
    int status = -1;
    std::string output;
    std::map<std::string, int> facesPerMesh;
    std::string minimum, maximum;
};

std::string InParentheses(const std::string& line)
{
    const size_t open = line.find('(');
    const size_t close = line.rfind(')');
    return open < close && close != std::string::npos ? line.substr(open + 1, close - open - 1) : "";
}

ReaderReport ReadWithAssimp(const std::string& path)
{
    ReaderReport report;
    const std::string command = "assimp info '" + path + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return report;
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0)
        report.output.append(chunk, got);
    report.status = pclose(pipe);

    // The reader splits a group into one mesh per primitive type (a triangle
    // with a repeated corner becomes a line or a point), so the faces of all
    // meshes of one name are added up. Mesh lines read
    // "    0 (ZQMObject0): [3 / 0 / 1 | triangle]".
    std::istringstream lines(report.output);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t open = line.find(" (ZQMObject");
        const size_t close = line.find("): [");
        int vertices = 0, bones = 0, faces = 0;
        if (open != std::string::npos && close != std::string::npos && close > open &&
            std::sscanf(line.c_str() + close, "): [%d / %d / %d |", &vertices, &bones, &faces) == 3)
            report.facesPerMesh[line.substr(open + 2, close - open - 2)] += faces;
        if (line.compare(0, 13, "Minimum point") == 0)
            report.minimum = InParentheses(line);
        if (line.compare(0, 13, "Maximum point") == 0)
            report.maximum = InParentheses(line);
    }
    return report;
}

class AssimpReadsExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::system("command -v assimp >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "assimp (Debian package assimp-utils) is not installed";
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(work.path());
    }
    void TearDown() override
    {
        if (!m_previous.empty())
            std::filesystem::current_path(m_previous);
    }

    ReaderReport ExportAndRead(const Model& model)
    {
        const std::string path = work.file("model.obj");
        ExportObj(path.c_str(), model);
        EXPECT_EQ(messages.shown.size(), 1u);
        return ReadWithAssimp(path);
    }

    ScratchDir work;
    zqmtest::MessageRecorder messages;

private:
    std::filesystem::path m_previous;
};

// Slot 0 leaves its far-out last vertex unused and slot 1 has a triangle
// naming a vertex it lacks: the reader must accept the file, and the points
// that the faces use must be slot 1's own.
TEST_F(AssimpReadsExport, FacesUseTheirOwnSlotsVertices)
{
    Model model;
    AddMesh(model, { At(0, 0, 0), At(1, 0, 0), At(0, 1.5f, 0), At(50, 150, 50) }, { 0, 1, 2 });
    AddMesh(model, { At(2, 0, 0), At(3, 0, 0), At(2, 3, 1) }, { 0, 1, 2, 0, 1, 3, 2, 1, 0, 1 });
    const ReaderReport report = ExportAndRead(model);
    ASSERT_EQ(report.status, 0) << report.output;
    EXPECT_EQ(report.facesPerMesh, (std::map<std::string, int>{ { "ZQMObject0", 1 }, { "ZQMObject1", 2 } }))
        << report.output;
    EXPECT_EQ(report.minimum, "0.000000 0.000000 0.000000");
    EXPECT_EQ(report.maximum, "3.000000 2.000000 1.000000");
}

TEST_F(AssimpReadsExport, RandomModelsKeepTheirFaceCounts)
{
    std::mt19937 random(99);
    std::uniform_real_distribution<float> value(-100.0f, 100.0f);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        Model model;
        std::map<std::string, int> expected;
        for (int slot = 0; slot < 2; ++slot) {
            const int vertexCount = 3 + static_cast<int>(random() % 500);
            std::vector<RenderVertex> vertices;
            for (int k = 0; k < vertexCount; ++k)
                vertices.push_back({ value(random), value(random), value(random), 0, 1, 0,
                                     value(random) / 100, value(random) / 100 });
            // Some indices past the end, and a left-over index or two.
            std::vector<uint32_t> indices;
            const int indexCount = 3 * static_cast<int>(random() % 800) + static_cast<int>(random() % 3);
            for (int k = 0; k < indexCount; ++k)
                indices.push_back(static_cast<uint32_t>(random() % static_cast<unsigned>(vertexCount + 3)));
            AddMesh(model, vertices, indices);
            const int whole = indexCount / 3 - model.meshes[slot].brokenTriangles;
            if (whole > 0)
                expected["ZQMObject" + std::to_string(slot)] = whole;
        }
        messages.shown.clear();
        const ReaderReport report = ExportAndRead(model);
        ASSERT_EQ(report.status, 0) << report.output;
        EXPECT_EQ(report.facesPerMesh, expected) << report.output;
    }
}

} // namespace
