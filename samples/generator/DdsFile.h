#pragma once
// Saves an image as a DXT1-compressed DDS file through the image library.

#include "CottageTextures.h"

#include <string>

namespace sample {

// Returns false when the file cannot be written.
bool SaveDxt1(const Image& image, const std::string& path);

} // namespace sample
