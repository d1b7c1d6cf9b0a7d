/*
 * Builds the walls and roof as lists of flat faces whose corners are computed from the cottage's
 * measures. Each corner carries a position and a place on its face, and AddFace turns these into
 * vertices with a shared normal, texture coordinates inside the face's atlas region, and
 * triangles. The spans given as s and t must agree with the region's face size in the atlas
 * tables, or the texture runs past its region or is cut short.
 */
#include "CottageGeometry.h"

#include "CottageAtlas.h"
#include "CottageShape.h"

#include <cmath>
#include <initializer_list>

namespace sample {

namespace {

// A face corner: its position and where it lies on the face, in face units.
struct Corner {
    double x, y, z;
    double s, t;
};

// Adds a flat convex face whose corners run counter-clockwise seen from
// outside, as a fan of triangles, mapped onto its atlas region. Texture
// coordinates keep half a pixel inside the region so that filtering never
// reaches a neighbour; v grows downward, the image's first row being v = 0.
void AddFace(SampleMesh& mesh, const Atlas& atlas, int regionIndex, std::initializer_list<Corner> corners)
{
    // The index is not checked, so it must come from the enum that belongs to this atlas.
    const AtlasRegion& region = atlas.regions[static_cast<size_t>(regionIndex)];
    const Corner* c = corners.begin();
    // The normal is the cross product of the edges from the first corner to the second and third.
    // Those three corners must not lie on one line, since the length would be zero and the
    // division below would fail.
    const double ax = c[1].x - c[0].x, ay = c[1].y - c[0].y, az = c[1].z - c[0].z;
    const double bx = c[2].x - c[0].x, by = c[2].y - c[0].y, bz = c[2].z - c[0].z;
    double nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
    const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    nx /= length;
    ny /= length;
    nz /= length;

    // Indices are 16-bit, so a mesh can address at most 65536 vertices. Corners are not shared
    // between faces, which lets each face keep its own normal and texture coordinates.
    const uint16_t first = static_cast<uint16_t>(mesh.vertices.size());
    for (const Corner& corner : corners) {
        // For the front wall, at x 0 and 116 pixels wide, s = 0 gives 0.5 / 256 and s = 1.8 gives
        // 115.5 / 256, the centres of the first and last pixel columns.
        const double u = (region.x + 0.5 + corner.s / region.faceWidth * (region.width - 1)) / atlas.width;
        // With the front wall's 76 rows, t = 0 gives 75.5 / 256 and t = 1.2 gives 0.5 / 256.
        const double v = (region.y + region.height - 0.5 - corner.t / region.faceHeight * (region.height - 1)) /
                         atlas.height;
        mesh.vertices.push_back({ static_cast<float>(corner.x), static_cast<float>(corner.y),
                                  static_cast<float>(corner.z), static_cast<float>(nx),
                                  static_cast<float>(ny), static_cast<float>(nz), static_cast<float>(u),
                                  static_cast<float>(v) });
    }
    // A gable's five corners give the triangles 0-1-2, 0-2-3 and 0-3-4, counted from first.
    for (size_t i = 1; i + 1 < corners.size(); ++i) {
        mesh.indices.push_back(first);
        mesh.indices.push_back(static_cast<uint16_t>(first + i));
        mesh.indices.push_back(static_cast<uint16_t>(first + i + 1));
    }
}

} // namespace

SampleMesh BuildWalls()
{
    const Atlas& a = WallsAtlas();
    const double W = kHalfWidth, D = kHalfDepth, H = kWallHeight, R = kRidgeHeight;
    const double w = 2 * W, d = 2 * D;
    SampleMesh m;
    AddFace(m, a, kFrontWall, { { -W, 0, D, 0, 0 }, { W, 0, D, w, 0 }, { W, H, D, w, H }, { -W, H, D, 0, H } });
    AddFace(m, a, kBackWall, { { W, 0, -D, 0, 0 }, { -W, 0, -D, w, 0 }, { -W, H, -D, w, H }, { W, H, -D, 0, H } });
    // A gable is one five-cornered face. The ridge stands at s = D, half of the full depth d, and
    // the parts of the region above the two slopes are never mapped.
    AddFace(m, a, kLeftGable, { { -W, 0, -D, 0, 0 }, { -W, 0, D, d, 0 }, { -W, H, D, d, H },
                                { -W, R, 0, D, R }, { -W, H, -D, 0, H } });
    AddFace(m, a, kRightGable, { { W, 0, D, 0, 0 }, { W, 0, -D, d, 0 }, { W, H, -D, d, H },
                                 { W, R, 0, D, R }, { W, H, D, 0, H } });
    // Seen from below, these corners run counter-clockwise, so the normal points down.
    AddFace(m, a, kFloor, { { -W, 0, -D, 0, 0 }, { W, 0, -D, w, 0 }, { W, 0, D, w, d }, { -W, 0, D, 0, d } });

    // The chimney has no bottom face. Its base at 1.3 lies under the roof, whose underside is at
    // 1.4 above the chimney's back edge, so the open end is hidden inside the house.
    const double x0 = kChimneyX0, x1 = kChimneyX1, z0 = kChimneyZ0, z1 = kChimneyZ1;
    const double b = kChimneyBase, t = kChimneyCap, cw = x1 - x0, ch = t - b;
    AddFace(m, a, kChimneyFront, { { x0, b, z1, 0, 0 }, { x1, b, z1, cw, 0 }, { x1, t, z1, cw, ch }, { x0, t, z1, 0, ch } });
    AddFace(m, a, kChimneyBack, { { x1, b, z0, 0, 0 }, { x0, b, z0, cw, 0 }, { x0, t, z0, cw, ch }, { x1, t, z0, 0, ch } });
    AddFace(m, a, kChimneyLeft, { { x0, b, z0, 0, 0 }, { x0, b, z1, cw, 0 }, { x0, t, z1, cw, ch }, { x0, t, z0, 0, ch } });
    AddFace(m, a, kChimneyRight, { { x1, b, z1, 0, 0 }, { x1, b, z0, cw, 0 }, { x1, t, z0, cw, ch }, { x1, t, z1, 0, ch } });
    // The top uses cw for both directions, which holds only while the chimney is as deep as it is
    // wide (0.25 each way).
    AddFace(m, a, kChimneyTop, { { x0, t, z1, 0, 0 }, { x1, t, z1, cw, 0 }, { x1, t, z0, cw, cw }, { x0, t, z0, 0, cw } });
    return m;
}

SampleMesh BuildRoof()
{
    const Atlas& a = RoofAtlas();
    const double X = kHalfWidth + kSideOverhang;   // roof ends
    const double E = kHalfDepth + kEaveOverhang;   // eaves
    const double R = kRidgeHeight, T = kRoofThickness;
    // Extends the line from the ridge through the wall top out to the overhang: 2.0 - 0.8 / 0.6 *
    // 0.75 = 1.0. The underside therefore meets the wall top exactly at z = 0.6.
    const double eave = R - (R - kWallHeight) / kHalfDepth * E;  // underside at the eaves
    // The slope is the hypotenuse of 0.75 and 1.0, which is 1.25, the face height of the slope
    // regions.
    const double w = 2 * X, slope = std::hypot(E, R - eave);
    SampleMesh m;
    AddFace(m, a, kFrontSlope, { { -X, eave + T, E, 0, 0 }, { X, eave + T, E, w, 0 },
                                 { X, R + T, 0, w, slope }, { -X, R + T, 0, 0, slope } });
    AddFace(m, a, kBackSlope, { { X, eave + T, -E, 0, 0 }, { -X, eave + T, -E, w, 0 },
                                { -X, R + T, 0, w, slope }, { X, R + T, 0, 0, slope } });
    // Both halves of the underside share one region, and their corners run so that the normals
    // point down into the house.
    AddFace(m, a, kUnderside, { { X, eave, E, 0, 0 }, { -X, eave, E, w, 0 }, { -X, R, 0, w, slope }, { X, R, 0, 0, slope } });
    AddFace(m, a, kUnderside, { { -X, eave, -E, 0, 0 }, { X, eave, -E, w, 0 }, { X, R, 0, w, slope }, { -X, R, 0, 0, slope } });
    AddFace(m, a, kFrontFascia, { { -X, eave, E, 0, 0 }, { X, eave, E, w, 0 }, { X, eave + T, E, w, T }, { -X, eave + T, E, 0, T } });
    AddFace(m, a, kBackFascia, { { X, eave, -E, 0, 0 }, { -X, eave, -E, w, 0 }, { -X, eave + T, -E, w, T }, { X, eave + T, -E, 0, T } });
    // Each end of the roof is two pieces, one per slope, sharing a region. The piece starting at
    // the ridge and the one starting at the eaves both let s grow to the right as seen from
    // outside.
    AddFace(m, a, kLeftFascia, { { -X, R, 0, 0, 0 }, { -X, eave, E, slope, 0 }, { -X, eave + T, E, slope, T }, { -X, R + T, 0, 0, T } });
    AddFace(m, a, kLeftFascia, { { -X, eave, -E, 0, 0 }, { -X, R, 0, slope, 0 }, { -X, R + T, 0, slope, T }, { -X, eave + T, -E, 0, T } });
    AddFace(m, a, kRightFascia, { { X, eave, E, 0, 0 }, { X, R, 0, slope, 0 }, { X, R + T, 0, slope, T }, { X, eave + T, E, 0, T } });
    AddFace(m, a, kRightFascia, { { X, R, 0, 0, 0 }, { X, eave, -E, slope, 0 }, { X, eave + T, -E, slope, T }, { X, R + T, 0, 0, T } });
    return m;
}

} // namespace sample
