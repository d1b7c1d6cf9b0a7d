#pragma once
// The files a user has next to the program: a ZQM model and its DDS texture.

#include "TestSupport.h"
#include "ZqmBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace zqmtest {

// A ZQM file with one square mesh, 2 wide and 1 high (1.5 once read), in
// the plane z = 0, textured from the texture named textureName.
inline void WriteSquareModel(const std::string& path, const std::string& textureName = "tex",
                             float halfWidth = 1.0f)
{
    Child child;
    child.nameBlock = textureName;
    child.vertices = {
        { -halfWidth, 0, 0, 0, 0, 1, 0, 0 },
        { halfWidth, 0, 0, 0, 0, 1, 1, 0 },
        { halfWidth, 1, 0, 0, 0, 1, 1, 1 },
        { -halfWidth, 1, 0, 0, 0, 1, 0, 1 },
    };
    child.indices = { 0, 1, 2, 0, 2, 3 };
    File file;
    file.children = { child };
    WriteFileBytes(path, file.bytes().data);
}

// A 64 x 64 uncompressed DDS image in four quadrants: red and green above,
// blue and yellow below.
inline void WriteQuadrantTexture(const std::string& path)
{
    const std::string command =
        "convert -size 32x32 xc:'#FF0000' xc:'#00FF00' +append "
        "\\( -size 32x32 xc:'#0000FF' xc:'#FFFF00' +append \\) -append "
        "-define dds:compression=none -define dds:mipmaps=0 '" + path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

} // namespace zqmtest
