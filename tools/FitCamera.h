#pragma once
// Choosing the camera distance that shows a whole model.

#include "Model.h"

// The render pass puts the model's origin half its height below the eye's
// axis and g_fZoom in front of the eye, turned by yaw and pitch, under a 60
// degree perspective whose near plane lies at 0.1; and it keeps g_fZoom
// within 0 to 20. A large model cannot get far enough away within that
// range, and a tiny one cannot come near enough before the near plane cuts
// it. Seen through a perspective, a model scaled by s at distance s * d
// looks exactly like the model at distance d, so the fit scales the model's
// positions about its origin until its bounding box, turned as the camera
// turns it, reaches 1 unit from the centre of the turn, recomputes the
// bounds, and returns the distance at which that box fills the frame to
// within kFitMargin on every side. The picture is the one the unscaled
// model gives at distance (that distance / s).
//
// A model without positions, or one whose bounds are not finite, is left as
// it is; the result is then false and zoom is not set.
constexpr double kFitMargin = 0.1;   // of the half frame, on each side

bool FitModelToFrame(Model& model, int yaw, int pitch, float& zoom);
