/*
 * Holds the two atlas layouts as tables that are built on the first call and then shared by
 * reference. BuildWalls and BuildRoof pick entries by the WallRegion and RoofRegion values, so the
 * order of the entries must follow those enums. DrawAtlas paints the same entries and seeds its
 * noise with their index.
 */
#include "CottageAtlas.h"

namespace sample {

namespace {

// Windows sit on a sill 0.45 above the ground; the door stands on it.
constexpr Feature Window(double s0, double s1) { return { Feature::Window, s0, 0.45, s1, 0.88 }; }

} // namespace

// 64 pixels to the unit on every face but the floor, which nobody looks at.
const Atlas& WallsAtlas()
{
    // Sizes are rounded to multiples of 4: 1.8 units give 115.2 pixels, held as 116, and 1.2 give
    // 76.8, held as 76.
    static const Atlas atlas = { 256, 256, {
        { 0, 0, 116, 76, 1.8, 1.2, 1.0, Pattern::Bricks,
          { Window(0.2, 0.52), { Feature::Door, 0.72, 0.0, 1.08, 0.78 }, Window(1.28, 1.6) } },
        { 128, 0, 116, 76, 1.8, 1.2, 0.5, Pattern::Bricks, { Window(0.3, 0.62), Window(1.18, 1.5) } },
        { 0, 80, 76, 128, 1.2, 2.0, 0.82, Pattern::Bricks,
          { Window(0.42, 0.78), { Feature::RoundWindow, 0.6, 1.5, 0.12, 0 } } },
        { 84, 80, 76, 128, 1.2, 2.0, 0.62, Pattern::Bricks,
          { Window(0.42, 0.78), { Feature::RoundWindow, 0.6, 1.5, 0.12, 0 } } },
        { 168, 80, 16, 64, 0.25, 1.0, 1.0, Pattern::Bricks, {} },
        { 188, 80, 16, 64, 0.25, 1.0, 0.82, Pattern::Bricks, {} },
        { 208, 80, 16, 64, 0.25, 1.0, 0.62, Pattern::Bricks, {} },
        { 228, 80, 16, 64, 0.25, 1.0, 0.5, Pattern::Bricks, {} },
        { 168, 152, 16, 16, 0.25, 0.25, 0.95, Pattern::Soot, {} },
        { 188, 152, 16, 16, 1.8, 1.2, 0.4, Pattern::Concrete, {} },
    } };
    return atlas;
}

const Atlas& RoofAtlas()
{
    // The face sizes must equal what BuildRoof computes: 2.0 from end to end, 1.25 along the slope
    // and 0.08 thick.
    static const Atlas atlas = { 256, 128, {
        { 0, 0, 128, 80, 2.0, 1.25, 1.0, Pattern::Tiles, {} },
        { 128, 0, 128, 80, 2.0, 1.25, 0.6, Pattern::Tiles, {} },
        { 0, 88, 64, 40, 2.0, 1.25, 0.45, Pattern::Boards, {} },
        { 72, 88, 64, 8, 2.0, 0.08, 0.95, Pattern::Boards, {} },
        { 72, 100, 64, 8, 2.0, 0.08, 0.5, Pattern::Boards, {} },
        { 72, 112, 64, 8, 1.25, 0.08, 0.8, Pattern::Boards, {} },
        { 144, 88, 64, 8, 1.25, 0.08, 0.6, Pattern::Boards, {} },
    } };
    return atlas;
}

} // namespace sample
