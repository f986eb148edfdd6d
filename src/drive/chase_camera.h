#pragma once

#include "drive/drive_session.h"
#include "render/camera.h"

namespace tarvane {

// The chase camera of one driving frame: mouse look with its swing back,
// the wheel's zoom, the heading that leans into a slide, the pitch from the
// distance, the ground clearance and the field of view widening with speed.
// now: the interface time; cursor in pixels; wheel in notches.
void updateChaseCamera(DriveSession& session, Camera& camera, float dt, double now, vec2 cursor,
                       float wheel);

}  // namespace tarvane
