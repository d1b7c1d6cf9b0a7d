/*
 * Checks the in-memory side of a model: the bounds over its meshes, mirroring in x, and the split
 * of an index list into runs that can be drawn. Each test builds a small model with CreateModel
 * and AddMesh, then compares exact values. ComputeBounds and MirrorX are called explicitly, while
 * the broken triangle count and the runs are read straight after AddMesh.
 */
#include "Model.h"
#include "TestModels.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

using zqmtest::AddMesh;

// The normal is (1, 0, 0) so that a mirror that also flipped normals would show up as nx = -1.
RenderVertex At(float x, float y, float z) { return { x, y, z, 1, 0, 0, 0.5f, 0.25f }; }


void ExpectBounds(const Model& model, std::array<float, 3> min, std::array<float, 3> max)
{
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(model.boundsMin[axis], min[axis]) << "axis " << axis;
        EXPECT_EQ(model.boundsMax[axis], max[axis]) << "axis " << axis;
    }
}

TEST(ComputeBounds, EmptyModelKeepsSentinels)
{
    ModelPtr model = CreateModel();
    EXPECT_EQ(model->meshCount, 0);
    ComputeBounds(*model);
    // With no vertex counted, min stays above max on each axis, which tells an empty model from a
    // one-point one, where they are equal.
    ExpectBounds(*model, { 1e7f, 1e7f, 1e7f }, { -1e7f, -1e7f, -1e7f });

    AddMesh(*model, {});
    AddMesh(*model, {});
    ComputeBounds(*model);
    ExpectBounds(*model, { 1e7f, 1e7f, 1e7f }, { -1e7f, -1e7f, -1e7f });
}

TEST(ComputeBounds, OneVertexSetsBothBounds)
{
    ModelPtr model = CreateModel();
    AddMesh(*model, { At(1, 2, 3) });
    ComputeBounds(*model);
    ExpectBounds(*model, { 1, 2, 3 }, { 1, 2, 3 });
}

TEST(ComputeBounds, SentinelsAreNotData)
{
    ModelPtr model = CreateModel();
    AddMesh(*model, { At(2e7f, -2e7f, 0), At(2e7f, -2e7f, 1) });
    ComputeBounds(*model);
    EXPECT_EQ(model->boundsMax[0], 2e7f);
    EXPECT_EQ(model->boundsMin[0], 1e7f);   // never below the sentinel's test
    EXPECT_EQ(model->boundsMin[1], -2e7f);
    // Both y values are -2e7, below the starting maximum of -1e7, so the maximum never moves.
    EXPECT_EQ(model->boundsMax[1], -1e7f);
    EXPECT_EQ(model->boundsMin[2], 0);
    EXPECT_EQ(model->boundsMax[2], 1);
}

TEST(ComputeBounds, SpansBothSlotsAndSkipsNaN)
{
    ModelPtr model = CreateModel();
    // NaN drops out per component, not per vertex: x and z of the second vertex are ignored, yet
    // its y of 7 becomes the maximum.
    AddMesh(*model, { At(-1, 0, 5), At(NAN, 7, NAN) });
    AddMesh(*model, { At(3, -4, 2) });
    ComputeBounds(*model);
    ExpectBounds(*model, { -1, -4, 2 }, { 3, 7, 5 });
}

TEST(MirrorX, NegatesPositionsOnly)
{
    ModelPtr model = CreateModel();
    AddMesh(*model, { At(0, 1, 2), At(-3.5f, 1, 2) });
    AddMesh(*model, { At(7, 0, 0) });
    ComputeBounds(*model);
    MirrorX(*model);

    const Mesh& mesh = model->meshes[0];
    EXPECT_EQ(mesh.vertices[0].x, 0.0f);
    // -0.0f == 0.0f holds, so only the sign bit shows that the zero was negated.
    EXPECT_TRUE(std::signbit(mesh.vertices[0].x));
    EXPECT_EQ(mesh.vertices[1].x, 3.5f);
    EXPECT_EQ(model->meshes[1].vertices[0].x, -7.0f);
    EXPECT_EQ(mesh.vertices[1].nx, 1.0f);  // normals keep their x
    EXPECT_EQ(mesh.vertices[1].y, 1.0f);
    EXPECT_EQ(model->boundsMin[0], -3.5f); // bounds are not recomputed
    EXPECT_EQ(model->boundsMax[0], 7.0f);

    MirrorX(*model);
    EXPECT_FALSE(std::signbit(model->meshes[0].vertices[0].x));
    EXPECT_EQ(model->meshes[0].vertices[1].x, -3.5f);
    EXPECT_EQ(model->meshes[1].vertices[0].x, 7.0f);
}

TEST(MirrorX, EmptyModelUnchanged)
{
    ModelPtr model = CreateModel();
    model->meshes[0].vertices = { At(1, 1, 1) };  // an unfilled slot is not touched
    // meshCount is still 0 here, so the loop must go by meshCount and not by what a slot holds.
    model->meshes[0].vertexCount = 1;
    MirrorX(*model);
    EXPECT_EQ(model->meshes[0].vertices[0].x, 1.0f);
}

// The runs that drawing hands to GL, as index lists.
std::vector<std::vector<uint32_t>> DrawnRuns(const Mesh& mesh)
{
    std::vector<std::vector<uint32_t>> runs;
    // first and count are positions in the index list, not triangle numbers.
    for (const IndexRun& run : mesh.wholeRuns)
        runs.emplace_back(mesh.indices.begin() + run.first, mesh.indices.begin() + run.first + run.count);
    return runs;
}

TEST(FindBrokenTriangles, KeepsOnlyWholeTrianglesForDrawing)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> indices;
        int32_t broken;
        std::vector<std::vector<uint32_t>> drawn;
    };
    // With three vertices, an index of 3 or more breaks its triangle. In the first case triangles
    // 1 and 3 break, leaving runs at 0 and 6 of three indices each. Neighbouring whole triangles
    // share one run, and a left-over index such as the 9 in the intact case breaks nothing.
    const std::vector<Case> cases = {
        { "broken in the middle and at the end, left-over index not drawn",
          { 0, 1, 2, 0, 1, 3, 2, 1, 0, 65535, 0, 0, 1 }, 2, { { 0, 1, 2 }, { 2, 1, 0 } } },
        { "broken first", { 3, 0, 0, 0, 1, 2, 2, 1, 0 }, 1, { { 0, 1, 2, 2, 1, 0 } } },
        { "broken last, the index just past the vertices", { 0, 1, 2, 0, 1, 3 }, 1, { { 0, 1, 2 } } },
        { "every other one broken", { 0, 1, 2, 9, 9, 9, 1, 2, 0, 0, 0, 4 }, 2, { { 0, 1, 2 }, { 1, 2, 0 } } },
        { "all broken", { 3, 3, 3, 0, 0, 3 }, 2, {} },
        { "intact: one run of the whole list", { 0, 1, 2, 2, 9 }, 0, { { 0, 1, 2 } } },
        { "fewer than three indices", { 0, 1 }, 0, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelPtr model = CreateModel();
        AddMesh(*model, { At(0, 0, 0), At(1, 0, 0), At(0, 1, 0) }, c.indices);
        const Mesh& mesh = model->meshes[0];
        EXPECT_EQ(mesh.indices, c.indices);              // indices kept as read
        EXPECT_EQ(mesh.brokenTriangles, c.broken);
        EXPECT_EQ(DrawnRuns(mesh), c.drawn);
        EXPECT_EQ(mesh.wholeRuns.capacity(), c.drawn.size());  // no spare room kept
    }
}

TEST(FindBrokenTriangles, MeshWithoutVerticesDrawsNothing)
{
    ModelPtr model = CreateModel();
    // With no vertices even index 0 is out of range.
    AddMesh(*model, {}, { 0, 0, 0 });
    EXPECT_EQ(model->meshes[0].brokenTriangles, 1);
    EXPECT_TRUE(model->meshes[0].wholeRuns.empty());
}

} // namespace
