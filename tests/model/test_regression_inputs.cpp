// Replays the model files kept in tests/regression: each once broke the
// reader or was made for a hostile case. Every one must load without a
// fault (the sanitizer build runs this too), from a file and from memory
// alike, into a model that drawing and export can trust.

#include "ModelFile.h"

#include "ModelChecks.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

TEST(RegressionInputs, EveryKeptModelLoadsIntoATrustworthyModel)
{
    const std::vector<std::string> paths = zqmtest::ModelFilesIn(ZQM_REGRESSION_DIR);
    ASSERT_FALSE(paths.empty()) << "no .zqm files in " << ZQM_REGRESSION_DIR;
    for (const std::string& path : paths) {
        SCOPED_TRACE(std::filesystem::path(path).filename().string());
        zqmtest::MessageRecorder messages;
        const ModelLoad fromFile = LoadModel(path.c_str(), "/nonexistent/");
        ASSERT_EQ(fromFile.failure, ModelLoadFailure::None);
        ASSERT_TRUE(fromFile.model);
        zqmtest::ExpectTrustworthy(*fromFile.model);

        std::ifstream in(path, std::ios::binary);
        const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                               std::istreambuf_iterator<char>());
        const ModelLoad fromMemory = LoadModelBytes(bytes.data(), bytes.size(), "/nonexistent/");
        ASSERT_TRUE(fromMemory.model);
        zqmtest::ExpectSameModel(*fromFile.model, *fromMemory.model);

        ComputeBounds(*fromFile.model);
        MirrorX(*fromFile.model);
    }
}

} // namespace
