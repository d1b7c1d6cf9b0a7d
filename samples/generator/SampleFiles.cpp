/*
 * Writes the complete sample into a folder: the model, its two textures and the viewer's settings
 * file. WriteSampleFiles makes the folders first, since the later steps only create files. It then
 * builds the meshes and atlases in memory and saves them one by one, stopping at the first failure
 * with a message that names the path.
 */
#include "SampleFiles.h"

#include "CottageAtlas.h"
#include "CottageGeometry.h"
#include "CottageTextures.h"
#include "DdsFile.h"
#include "ZqmBuilder.h"

#include <cstdio>
#include <filesystem>

namespace sample {

namespace {

// The reader multiplies every position's y by 1.5, so the file holds y / 1.5.
zqmbuilder::Child MeshChild(const SampleMesh& mesh, const char* textureName, int32_t vertexFormat)
{
    zqmbuilder::Child child;
    // The name block ends with an explicit zero byte that counts toward the string's size.
    child.nameBlock = std::string(textureName) + std::string(1, '\0');
    child.vertexFormat = vertexFormat;
    child.vertices = mesh.vertices;
    // Only the child's copy is scaled; the chimney cap at 2.3 is stored as about 1.533.
    for (zqmbuilder::FileVertex& v : child.vertices)
        v.y = static_cast<float>(static_cast<double>(v.y) / 1.5);
    child.indices = mesh.indices;
    return child;
}

bool WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closing comes first in the condition so that the file is closed even after a short write. A
    // failed close counts as a failed write, since buffered bytes may be flushed only then.
    return std::fclose(file) == 0 && written;
}

} // namespace

bool WriteSampleFiles(const std::string& folder, std::string& error)
{
    std::error_code failed;
    // A folder that already exists is not an error.
    std::filesystem::create_directories(folder + "/" + kTextureFolder, failed);
    if (failed) {
        error = "cannot make " + folder + "/" + kTextureFolder + ": " + failed.message();
        return false;
    }

    // The walls use 64-byte vertex records and the roof 60-byte ones, so the
    // sample shows both layouts.
    zqmbuilder::File file;
    file.leadBlock = "cottage";
    file.children = { MeshChild(BuildWalls(), kWallsTexture, zqmbuilder::kFormat64),
                      MeshChild(BuildRoof(), kRoofTexture, 0) };

    const std::string model = folder + "/" + kModelName;
    // The texture folder is joined to the name without a separator, so kTextureFolder must end
    // with one.
    const std::string walls = folder + "/" + kTextureFolder + kWallsTexture + ".dds";
    const std::string roof = folder + "/" + kTextureFolder + kRoofTexture + ".dds";
    const std::string settings = folder + "/ZQMViewer.cfg";
    const std::string prefix = kTextureFolder;  // taken verbatim: no line break after it

    // Files written before a failure stay in the folder.
    if (!WriteBytes(model, file.bytes().data)) {
        error = "cannot write " + model;
        return false;
    }
    if (!SaveDxt1(DrawAtlas(WallsAtlas()), walls)) {
        error = "cannot write " + walls;
        return false;
    }
    if (!SaveDxt1(DrawAtlas(RoofAtlas()), roof)) {
        error = "cannot write " + roof;
        return false;
    }
    if (!WriteBytes(settings, std::vector<unsigned char>(prefix.begin(), prefix.end()))) {
        error = "cannot write " + settings;
        return false;
    }
    return true;
}

} // namespace sample
