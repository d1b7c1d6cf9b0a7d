#pragma once
// Draws the cottage's texture atlases pixel by pixel from their regions.

#include "CottageAtlas.h"

#include <cstdint>
#include <vector>

namespace sample {

// Tightly packed RGB rows, the top row first.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

Image DrawAtlas(const Atlas& atlas);

} // namespace sample
