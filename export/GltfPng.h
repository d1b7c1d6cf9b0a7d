#pragma once
// PNG encoding of a decoded texture, in memory, for the glTF writer.

#include "GltfWriter.h"

#include <string>

// Encodes the image as an 8-bit RGB or RGBA PNG, its first row on top.
// Returns false with the library's reason in error.
bool EncodePng(const GltfImage& image, std::string& png, std::string& error);
