#include "FitCamera.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kNearPlane = 0.1;
// Every corner stays at least this far beyond the near plane.
constexpr double kNearClearance = 0.05;

struct Point {
    double x, y, z;
};

// The box corners where the render pass puts them before moving them away
// from the eye: turned about x by pitch, then about y by yaw, then lowered
// by half the model's height (the pass's own float arithmetic).
void PlacedCorners(const Model& model, int yaw, int pitch, Point (&corners)[8])
{
    const double a = yaw * kPi / 180.0;
    const double b = pitch * kPi / 180.0;
    const double cosA = std::cos(a), sinA = std::sin(a);
    const double cosB = std::cos(b), sinB = std::sin(b);
    const float height = model.boundsMax[1] - model.boundsMin[1];
    const double lower = -static_cast<double>(height * 0.5f);
    for (int i = 0; i < 8; ++i) {
        const double x = (i & 1) ? model.boundsMax[0] : model.boundsMin[0];
        const double y = (i & 2) ? model.boundsMax[1] : model.boundsMin[1];
        const double z = (i & 4) ? model.boundsMax[2] : model.boundsMin[2];
        // About x ...
        const double y1 = y * cosB - z * sinB;
        const double z1 = y * sinB + z * cosB;
        // ... then about y.
        corners[i] = { x * cosA + z1 * sinA, y1 + lower, -x * sinA + z1 * cosA };
    }
}

bool HasFiniteBox(const Model& model)
{
    for (int axis = 0; axis < 3; ++axis) {
        if (!std::isfinite(model.boundsMin[axis]) || !std::isfinite(model.boundsMax[axis]) ||
            model.boundsMin[axis] > model.boundsMax[axis])
            return false;
    }
    return std::isfinite(model.boundsMax[1] - model.boundsMin[1]);
}

void ScalePositions(Model& model, double scale)
{
    for (int slot = 0; slot < model.meshCount; ++slot) {
        for (RenderVertex& vertex : model.meshes[slot].vertices) {
            vertex.x = static_cast<float>(vertex.x * scale);
            vertex.y = static_cast<float>(vertex.y * scale);
            vertex.z = static_cast<float>(vertex.z * scale);
        }
    }
}

} // namespace

bool FitModelToFrame(Model& model, int yaw, int pitch, float& zoom)
{
    if (!HasFiniteBox(model))
        return false;

    Point corners[8];
    PlacedCorners(model, yaw, pitch, corners);
    double reach = 0.0;
    for (const Point& c : corners)
        reach = std::max(reach, std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z));
    if (!std::isfinite(reach))
        return false;
    if (reach > 0.0) {
        ScalePositions(model, 1.0 / reach);
        ComputeBounds(model);
        PlacedCorners(model, yaw, pitch, corners);
    }

    // A corner at (x, y, z) lies inside the frame when the eye sees it at a
    // depth d = zoom - z with |x| and |y| at most d * tan(30 degrees), and
    // inside the margin with the tangent shrunk by it.
    const double slope = std::tan(30.0 * kPi / 180.0) * (1.0 - kFitMargin);
    double distance = 0.0;
    for (const Point& c : corners) {
        distance = std::max(distance, c.z + std::max(std::fabs(c.x), std::fabs(c.y)) / slope);
        distance = std::max(distance, c.z + kNearPlane + kNearClearance);
    }
    zoom = static_cast<float>(std::min(distance, 20.0));
    return true;
}
