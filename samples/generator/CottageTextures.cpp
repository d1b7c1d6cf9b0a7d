/*
 * Paints an atlas by working out the colour of each region pixel from its position on the face.
 * DrawAtlas turns the pixel centre into face units, RegionColour asks the region's features first
 * and falls back to its pattern, and the result is scaled by the region's shade and a fine grain.
 * Colours stay unclamped doubles until Channel makes bytes of them. The variation comes from a
 * fixed hash of cell numbers and seeds, so no state is carried from one pixel to the next.
 */
#include "CottageTextures.h"

#include <algorithm>
#include <cmath>

namespace sample {

namespace {

// Channels run on the 0 to 255 scale but may leave it during shading.
struct Colour {
    double r, g, b;
};

Colour operator*(Colour c, double k) { return { c.r * k, c.g * k, c.b * k }; }
// Gives a at k = 0 and b at k = 1.
Colour Mix(Colour a, Colour b, double k) { return { a.r + (b.r - a.r) * k, a.g + (b.g - a.g) * k, a.b + (b.b - a.b) * k }; }

// A fixed hash, so the same generator always draws the same pixels.
double Noise(int a, int b, int c = 0)
{
    // Unsigned arithmetic wraps by definition, so negative cell numbers are fine as input.
    uint32_t h = static_cast<uint32_t>(a) * 0x8da6b343u ^ static_cast<uint32_t>(b) * 0xd8163841u ^
                 static_cast<uint32_t>(c) * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    // The low 16 bits become a value from 0 to 1, both ends included.
    return (h & 0xFFFFu) / 65535.0;
}

// Rounds down rather than toward zero, so cells below zero keep their full size: -0.5 with size 1
// is in cell -1, not 0.
int Cell(double value, double size) { return static_cast<int>(std::floor(value / size)); }

const Colour kMortar = { 178, 172, 160 };
const Colour kFrame = { 236, 236, 230 };
const Colour kSill = { 205, 203, 196 };
const Colour kLintel = { 118, 48, 34 };

Colour Bricks(double s, double t, int seed)
{
    if (t < 0.1) {  // a plinth of stone blocks
        const int block = Cell(s, 0.3);
        const bool joint = s - block * 0.3 < 0.012 || t > 0.088;
        return joint ? Colour{ 82, 80, 76 } : Colour{ 122, 117, 110 } * (0.9 + 0.15 * Noise(block, seed, 7));
    }
    const double up = t - 0.1;
    // Every second course is shifted by half a brick. At s = 0.45, t = 0.2 the course is 1, along
    // is 0.55, the brick is 2, and the point lies 0.15 across and 0.025 up in its cell, clear of
    // the mortar.
    const int course = Cell(up, 0.075);
    const double along = s + (course % 2 ? 0.1 : 0.0);
    const int brick = Cell(along, 0.2);
    const double fs = along - brick * 0.2;
    const double ft = up - course * 0.075;
    if (fs < 0.012 || ft < 0.012)
        return kMortar;
    const double k = Noise(course, brick, seed);
    Colour c = { 148 + 34 * k, 56 + 16 * Noise(brick, course, seed + 1), 40 + 10 * k };
    // A darker band 0.01 wide follows the mortar on the brick's left and lower edges.
    if (fs < 0.022 || ft < 0.022)
        c = c * 0.9;
    return c;
}

// Clay tiles with rounded lower ends, each row overlapping the one below:
// between two rounded ends the shaded top of the lower row shows.
Colour Tiles(double s, double t, double length, int seed)
{
    // The top 0.07 is a ridge strip whose brightness swings between 0.9 and 1.1 along t.
    if (t > length - 0.07)  // ridge tiles
        return Colour{ 140, 58, 36 } * (0.9 + 0.2 * (std::sin((length - t) * 45) * 0.5 + 0.5));
    constexpr double kRow = 0.125, kWidth = 0.2, kPi = 3.14159265358979;
    int row = Cell(t, kRow);
    double ft = (t - row * kRow) / kRow;
    double along = s + (row % 2 ? kWidth / 2 : 0.0);
    int tile = Cell(along, kWidth);
    double fs = (along - tile * kWidth) / kWidth;
    const double across = 2 * fs - 1;
    // Height of the tile's lower edge within the row: 0 in the middle of the tile and 0.45 at its
    // sides. The max keeps a tiny negative rounding error out of the square root.
    const double rounding = 0.45 * (1 - std::sqrt(std::max(0.0, 1 - across * across)));
    double light = 1.0;
    if (ft < rounding) {  // beside the rounded end: the row below, in its shadow
        // The point now belongs to the row below, beyond that row's own height, so ft runs from 1
        // upward. The half-tile shift depends on the row and has to be worked out again. Under row
        // 0 this gives row -1, whose remainder of -1 still counts as odd.
        --row;
        ft += 1;
        along = s + (row % 2 ? kWidth / 2 : 0.0);
        tile = Cell(along, kWidth);
        fs = (along - tile * kWidth) / kWidth;
        light = 0.6;
    } else if (ft < rounding + 0.08) {
        light = 1.15;     // the rounded end catches the light
    }
    // Darkens steadily toward the overlap: ft = 0.85 gives a factor of 0.84. Deep between two
    // rounded ends ft = 1.4 gives -0.04, which Channel turns into black.
    if (ft > 0.75)        // under the ends of the row above
        light *= 1.0 - (ft - 0.75) * 1.6;
    light *= 0.88 + 0.14 * std::sin(kPi * fs);
    return Colour{ 192, 88, 50 } * (light * (0.85 + 0.25 * Noise(row, tile, seed)));
}

Colour Boards(double s, double t, int seed)
{
    const int board = Cell(t, 0.1);
    const double ft = t - board * 0.1;
    // The board's noise shifts the phase of the wave, so the grain does not line up from board to
    // board.
    const double grain = std::sin(s * 38 + 6 * Noise(board, seed) + 2 * std::sin(s * 7 + board));
    Colour c = Colour{ 128, 90, 54 } * ((0.88 + 0.2 * Noise(board, seed, 3)) * (1 + 0.06 * grain));
    return ft < 0.006 ? c * 0.55 : c;
}

Colour Glass(double s, double t, double s0, double t0, double t1)
{
    Colour c = Mix(Colour{ 35, 55, 85 }, Colour{ 100, 135, 172 }, (t - t0) / (t1 - t0));
    // Bright diagonal streaks 0.05 wide repeat every 0.24 of s + t. Callers pass the lower left
    // corner of the opening as origin, so the sum is not negative and fmod keeps one period
    // throughout.
    if (std::fmod((s - s0) + (t - t0), 0.24) < 0.05)
        c = c * 1.25;
    return c;
}

// The colour a feature gives the point, if the point lies on it.
bool FeatureColour(const Feature& f, double s, double t, Colour& out)
{
    constexpr double kFrameWidth = 0.035;
    // From the outside in come a lintel ring 0.045 wide, a frame 0.03 wide, and glass crossed by
    // two bars. A radius of 0.12 thus covers points up to 0.165 from the centre.
    if (f.kind == Feature::RoundWindow) {
        const double d = std::hypot(s - f.s0, t - f.t0);
        const double r = f.s1;
        if (d > r + 0.045)
            return false;
        if (d > r)
            out = kLintel;
        else if (d > r - 0.03 || std::fabs(s - f.s0) < 0.012 || std::fabs(t - f.t0) < 0.012)
            out = kFrame;
        else
            out = Glass(s, t, f.s0 - r, f.t0 - r, f.t0 + r);
        return true;
    }
    const bool isDoor = f.kind == Feature::Door;
    // The lintel and the sill lie outside the opening's rectangle, so both are tested before the
    // check that rejects points beyond it.
    if (t >= f.t1 && t < f.t1 + 0.06 && s >= f.s0 - 0.025 && s < f.s1 + 0.025) {
        // a soldier course of bricks over the opening
        const bool joint = std::fmod(s - f.s0 + 0.025, 0.06) < 0.01 || t > f.t1 + 0.05;
        out = joint ? kMortar : kLintel * (0.9 + 0.2 * Noise(Cell(s, 0.06), 5));
        return true;
    }
    if (!isDoor && t < f.t0 && t >= f.t0 - 0.045 && s >= f.s0 - 0.03 && s < f.s1 + 0.03) {
        out = t < f.t0 - 0.035 ? kSill * 0.7 : kSill;
        return true;
    }
    if (s < f.s0 || s >= f.s1 || t < f.t0 || t >= f.t1)
        return false;
    // A door has no frame along its bottom, as it stands on the ground.
    const bool onFrame = s < f.s0 + kFrameWidth || s >= f.s1 - kFrameWidth ||
                         t >= f.t1 - kFrameWidth || (!isDoor && t < f.t0 + kFrameWidth);
    if (onFrame) {
        out = kFrame;
        return true;
    }
    if (isDoor) {
        // For the front door this puts the knob at s = 1.0, t = 0.38. It is tested before the
        // planks so that it covers them.
        const double knobS = f.s1 - 0.08, knobT = f.t0 + 0.38;
        if (std::hypot(s - knobS, t - knobT) < 0.022) {
            out = { 226, 186, 72 };
            return true;
        }
        // Planks are counted from the inner edge of the frame; points on the frame have already
        // returned, so across is not negative.
        const double across = s - f.s0 - kFrameWidth;
        const int plank = Cell(across, 0.072);
        const double grain = std::sin(t * 70 + plank * 3.0 + std::sin(t * 13) * 1.5);
        out = Colour{ 116, 70, 36 } * ((0.88 + 0.2 * Noise(plank, 11)) * (1 + 0.07 * grain));
        if (across - plank * 0.072 < 0.007)
            out = Colour{ 48, 28, 14 };
        return true;
    }
    // The crossbar sits at 60 percent of the height: 0.708 for a window from 0.45 to 0.88.
    const double midS = (f.s0 + f.s1) / 2, barT = f.t0 + 0.6 * (f.t1 - f.t0);
    out = std::fabs(s - midS) < 0.012 || std::fabs(t - barT) < 0.012 ? kFrame
                                                                    : Glass(s, t, f.s0, f.t0, f.t1);
    return true;
}

Colour RegionColour(const AtlasRegion& region, int seed, double s, double t)
{
    // Where features overlap, the one listed first wins.
    for (const Feature& f : region.features) {
        Colour c;
        if (FeatureColour(f, s, t, c))
            return c;
    }
    switch (region.pattern) {
    case Pattern::Bricks: return Bricks(s, t, seed);
    case Pattern::Tiles: return Tiles(s, t, region.faceHeight, seed);
    case Pattern::Boards: return Boards(s, t, seed);
    case Pattern::Soot: {
        // Distance to the nearest edge of the face; the outer 0.04 is a lighter rim around the
        // dark flue.
        const double edge = std::min({ s, t, region.faceWidth - s, region.faceHeight - t });
        return edge < 0.04 ? Colour{ 96, 92, 88 } : Colour{ 22, 20, 20 };
    }
    case Pattern::Concrete: break;
    }
    return { 140, 140, 135 };
}

// Clamping comes before the cast, since a value such as 300 would otherwise wrap to 44 instead of
// staying at 255.
uint8_t Channel(double value) { return static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L)); }

} // namespace

Image DrawAtlas(const Atlas& atlas)
{
    Image image;
    image.width = atlas.width;
    image.height = atlas.height;
    // Pixels between the regions keep this mid grey.
    image.rgb.assign(static_cast<size_t>(atlas.width) * atlas.height * 3, 128);
    for (size_t index = 0; index < atlas.regions.size(); ++index) {
        const AtlasRegion& region = atlas.regions[index];
        // The region's index as seed gives faces with the same pattern different bricks, tiles or
        // boards.
        const int seed = static_cast<int>(index);
        // Regions must lie wholly inside the atlas, because the write below has no bounds check.
        for (int py = region.y; py < region.y + region.height; ++py) {
            for (int px = region.x; px < region.x + region.width; ++px) {
                // Pixel centres in face units, t upward from the region's bottom row.
                const double s = (px - region.x + 0.5) / region.width * region.faceWidth;
                // Rows run downward while t runs upward: in a region 76 rows high, the first row
                // has t at 75.5 / 76 of the face height.
                const double t = (region.y + region.height - py - 0.5) / region.height * region.faceHeight;
                // Uses atlas pixels rather than face units, so each pixel varies by itself, from
                // 0.95 to 1.05.
                const double grain = 0.95 + 0.1 * Noise(px, py, 99);
                const Colour c = RegionColour(region, seed, s, t) * (region.shade * grain);
                uint8_t* out = &image.rgb[(static_cast<size_t>(py) * atlas.width + px) * 3];
                out[0] = Channel(c.r);
                out[1] = Channel(c.g);
                out[2] = Channel(c.b);
            }
        }
    }
    return image;
}

} // namespace sample
