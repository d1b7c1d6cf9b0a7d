#pragma once
// The cottage's measures in model units, as the viewer holds them (y already
// scaled): about 2 units wide and 2.3 tall, centred on x and z, base at y 0,
// which fills the view at the viewer's starting camera.

namespace sample {

constexpr double kHalfWidth = 0.9;     // walls, along x
constexpr double kHalfDepth = 0.6;     // walls, along z
constexpr double kWallHeight = 1.2;
constexpr double kRidgeHeight = 2.0;   // underside of the roof at the ridge
constexpr double kRoofThickness = 0.08;
constexpr double kSideOverhang = 0.1;  // roof past the gables
constexpr double kEaveOverhang = 0.15; // roof past the long walls

// Chimney on the back slope, right of the middle.
constexpr double kChimneyX0 = 0.35, kChimneyX1 = 0.6;
constexpr double kChimneyZ0 = -0.45, kChimneyZ1 = -0.2;
constexpr double kChimneyBase = 1.3, kChimneyCap = 2.3;

} // namespace sample
