#pragma once
// The cottage's two meshes: the brick walls with their chimney, and the roof.
// Positions are in model units as the viewer holds them (y not yet divided
// for the file); every face has its own corners, normal and atlas region.

#include "ZqmBuilder.h"

#include <cstdint>
#include <vector>

namespace sample {

struct SampleMesh {
    std::vector<zqmbuilder::FileVertex> vertices;
    std::vector<uint16_t> indices;   // a triangle list
};

SampleMesh BuildWalls();
SampleMesh BuildRoof();

} // namespace sample
