#pragma once

#include <vector>

#include "drive/drive_session.h"
#include "geometry/mesh_data.h"

namespace tarvane {

// The wheel placement of a car kit, in model units.
struct CarKitWheels {
  float halfTrack = 0.0f;
  float halfWheelbase = 0.0f;
  float radius = 0.0f;
};
inline constexpr CarKitWheels kMainCarKit{0.872f, 1.436f, 0.402f};
inline constexpr CarKitWheels kFallbackCarKit{0.517f, 0.66f, 0.3f};

// The body's model-to-world transform: at the ground point, turned to the
// yaw and tilted by the frame's pitch and roll.
mat4 carBodyTransform(const DriveSession& session);

// The car as models (a body and four wheels, else one piece) into models,
// else as a plain red box into the box mesh. True when a box was added.
bool drawDriveCar(const DriveSession& session, std::vector<ModelInstance>& models, Mesh& box);

}  // namespace tarvane
