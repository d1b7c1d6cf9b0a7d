#pragma once
// Checks on what the reader gives, shared by the reader's tests.

#include "Model.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zqmtest {

// Everything a load reads into a model, so that two loads can be compared.
inline void ExpectSameModel(const Model& a, const Model& b)
{
    ASSERT_EQ(a.meshCount, b.meshCount);
    for (int i = 0; i < a.meshCount; ++i) {
        SCOPED_TRACE(i);
        const Mesh& x = a.meshes[i];
        const Mesh& y = b.meshes[i];
        EXPECT_EQ(x.textureName, y.textureName);
        ASSERT_EQ(x.vertexCount, y.vertexCount);
        if (!x.vertices.empty()) {
            EXPECT_EQ(std::memcmp(x.vertices.data(), y.vertices.data(),
                                  x.vertices.size() * sizeof(RenderVertex)), 0);
        }
        EXPECT_EQ(x.indexCount, y.indexCount);
        EXPECT_EQ(x.indices, y.indices);
        EXPECT_EQ(x.brokenTriangles, y.brokenTriangles);
        ASSERT_EQ(x.wholeRuns.size(), y.wholeRuns.size());
        for (size_t r = 0; r < x.wholeRuns.size(); ++r) {
            EXPECT_EQ(x.wholeRuns[r].first, y.wholeRuns[r].first);
            EXPECT_EQ(x.wholeRuns[r].count, y.wholeRuns[r].count);
        }
    }
}

// What drawing and export rely on: counts that match the arrays, and runs
// of whole triangles, in order and apart, that together with the broken
// ones make up every triangle, and name no vertex the mesh does not have.
inline void ExpectTrustworthy(const Model& model)
{
    ASSERT_GE(model.meshCount, 0);
    ASSERT_LE(model.meshCount, 2);
    for (int i = 0; i < model.meshCount; ++i) {
        SCOPED_TRACE(i);
        const Mesh& mesh = model.meshes[i];
        ASSERT_EQ(mesh.vertices.size(), static_cast<size_t>(mesh.vertexCount));
        ASSERT_EQ(mesh.indices.size(), static_cast<size_t>(mesh.indexCount));
        EXPECT_LE(mesh.textureName.size(), 1019u);
        int32_t end = 0;
        int32_t whole = 0;
        for (const IndexRun& run : mesh.wholeRuns) {
            ASSERT_GE(run.first, end);
            ASSERT_GT(run.count, 0);
            ASSERT_EQ(run.first % 3, 0);
            ASSERT_EQ(run.count % 3, 0);
            ASSERT_LE(run.first + run.count, mesh.indexCount);
            for (int32_t k = run.first; k < run.first + run.count; ++k)
                ASSERT_LT(mesh.indices[k], static_cast<uint32_t>(mesh.vertexCount)) << k;
            end = run.first + run.count;
            whole += run.count / 3;
        }
        EXPECT_EQ(whole + mesh.brokenTriangles, mesh.indexCount / 3);
    }
}

} // namespace zqmtest
