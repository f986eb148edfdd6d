#pragma once

#include <string>
#include <vector>

#include "drive/autopilot.h"
#include "drive/drive_judge.h"
#include "geometry/mesh_data.h"
#include "model/actor_kind.h"
#include "sim/scenario_sim.h"

namespace tarvane {

// The path ahead of the autopilot while it is laid out: each point with the
// lane's limit and whether it lies on a junction curve.
struct PathBuilder {
  AutopilotPath path;
  float length = 0.0f;  // m, along the points in 3D
  bool junction = false;

  void pushPathPoint(vec3 point, float limit);
  void pushPoints(const std::vector<vec3>& points, float limit);
};

// The horizontal distance of position from the path's segments around the
// nearest point (from three before it to five after); 0 when no segment is
// there. A segment shorter than 1 mm counts as its first point.
float pathOffset(const std::vector<vec3>& points, size_t nearest, vec3 position);

// The replay's playback rate at time t: 0 paused, 1 at real speed, else 4
// away from the findings, easing to 0.25 within 2 s of a finding's stretch.
float replayRate(const std::vector<DriveFinding>& findings, double t, bool paused, bool realSpeed);
// "paused", else the rate as "x1", "x0.25", "x3.03".
std::string replaySpeedLabel(float rate, bool paused);
// Where Left (forward false) or Right jumps from time: to the next or the
// previous finding, 3 s before its start; Right after the last goes to the
// end, Left before the first to 0.
double replayJumpTarget(const std::vector<DriveFinding>& findings, double time, double end,
                        bool forward);

// Colours of a scenario's actors drawn as boxes, and of its background traffic.
vec3 driveActorColour(int32_t kind);
inline constexpr vec3 kDriveTrafficColour(0.75f, 0.75f, 0.78f);

// A box of the kind's size on the pose's ground point (lowered 0.05 m) along
// its direction: the top and four sides. Nothing for an inactive or hidden pose.
void addActorBox(Mesh& mesh, const ActorPose& pose, const ActorKind& kind, vec3 colour);
// The model transform of an actor model with those bounds, scaled to the kind's length.
mat4 actorModelTransform(const ActorPose& pose, const ActorKind& kind, vec3 min, vec3 max);

}  // namespace tarvane
