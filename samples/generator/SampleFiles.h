#pragma once
// Writes the bundled sample into a folder: the model cottage.zqm, its two
// textures under textures/, and the settings file naming that folder.

#include <string>

namespace sample {

constexpr const char* kModelName = "cottage.zqm";
constexpr const char* kTextureFolder = "textures/";
constexpr const char* kWallsTexture = "bricks";
constexpr const char* kRoofTexture = "roof_tiles";

// Returns false, with the reason in error, when a file cannot be written.
bool WriteSampleFiles(const std::string& folder, std::string& error);

} // namespace sample
