#pragma once
// Independent checks of written glTF files: the Khronos validator (run with
// node) and assimp's command-line reader.

#include <map>
#include <string>
#include <vector>

namespace zqmtest {

struct ValidatorReport {
    int status = -1;     // 0: no error and no warning; 1: some; else it did not run
    std::string text;    // the counts and every issue, one a line
};

// Validates .gltf files (with the files they name beside them) and .glb
// files, all in one run of the validator.
ValidatorReport ValidateGltf(const std::vector<std::string>& paths);
inline ValidatorReport ValidateGltf(const std::string& path) { return ValidateGltf(std::vector<std::string>{ path }); }

struct AssimpCounts {
    int status = -1;
    int meshes = -1;
    int vertices = -1;   // as assimp counts them, over all meshes
    int faces = -1;
    // Each mesh's line, "ZQMObject0" -> "[3 / 0 / 1 | triangle]".
    std::map<std::string, std::string> meshLines;
    std::string text;
};

// The counts alone, for comparing two files.
inline bool SameCounts(const AssimpCounts& a, const AssimpCounts& b)
{
    return a.meshes == b.meshes && a.vertices == b.vertices && a.faces == b.faces && a.meshLines == b.meshLines;
}

// What "assimp info" says of the file.
AssimpCounts ReadWithAssimp(const std::string& path);

} // namespace zqmtest
