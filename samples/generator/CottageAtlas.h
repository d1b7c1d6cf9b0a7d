#pragma once
// The sample cottage's two texture atlases. The viewer draws without
// lighting, so the light is baked in: every face has a region of its own,
// drawn at the brightness that the face would have under a light from the
// upper front left, and the region's pattern is drawn in the face's own units
// so that bricks and tiles keep one size on every face.

#include <vector>

namespace sample {

// What a region shows, in face units: s to the right, t upward, both from
// the face's lower left corner.
enum class Pattern { Bricks, Tiles, Boards, Soot, Concrete };

struct Feature {
    enum Kind { Window, Door, RoundWindow } kind;
    double s0, t0, s1, t1;   // for RoundWindow: the centre is (s0, t0), radius s1
};

struct AtlasRegion {
    int x, y, width, height;        // pixels; multiples of 4, so DXT blocks stay inside
    double faceWidth, faceHeight;   // face units that the region stands for
    double shade;                   // 1 = fully lit
    Pattern pattern;
    std::vector<Feature> features;
};

struct Atlas {
    int width, height;
    std::vector<AtlasRegion> regions;
};

// Region indices of the walls atlas.
enum WallRegion { kFrontWall, kBackWall, kLeftGable, kRightGable,
                  kChimneyFront, kChimneyLeft, kChimneyRight, kChimneyBack,
                  kChimneyTop, kFloor };
// Region indices of the roof atlas.
enum RoofRegion { kFrontSlope, kBackSlope, kUnderside,
                  kFrontFascia, kBackFascia, kLeftFascia, kRightFascia };

const Atlas& WallsAtlas();
const Atlas& RoofAtlas();

} // namespace sample
