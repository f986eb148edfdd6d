/*
 * Holds the calculations behind the drive's aids: laying out a path, measuring a position's
 * distance from it, pacing and labelling a replay, and placing scenario actors. PathBuilder
 * accumulates its path between calls; the other functions work from their arguments, and the box
 * helpers append to the caller's mesh. The replay functions share the list of findings: the rate
 * slows around them and the jumps land ahead of them.
 */
#include "drive/drive_assist.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <glm/ext/matrix_transform.hpp>
#include <glm/geometric.hpp>

namespace tarvane {

namespace {

constexpr float kReplayFindingMargin = 2.0f;  // s either side of a finding's stretch
constexpr float kReplayEase = 3.0f;           // s over which the rate eases
constexpr float kReplaySlow = 0.25f;
constexpr float kReplayFast = 4.0f;
constexpr float kReplayLeadIn = 3.0f;  // a jump lands this long before a finding
constexpr float kReplayJumpSlack = 0.5f;
constexpr float kActorSink = 0.05f;

// Projects the point onto the segment in plan and clamps to its ends. The length test keeps a
// zero-length segment from dividing by zero.
float planDistanceToSegment(vec3 p, vec3 a, vec3 b) {
  const vec2 q(p.x, p.z), u(a.x, a.z), v(b.x, b.z);
  const vec2 d = v - u;
  const float len2 = glm::dot(d, d);
  const float t = len2 < 1e-6f ? 0.0f : std::clamp(glm::dot(q - u, d) / len2, 0.0f, 1.0f);
  return glm::length(q - (u + d * t));
}

// Each face gets its own four vertices, so neighbouring faces keep separate normals. The corners
// must go round the face in order, as the two triangles share the a-c diagonal.
void addActorQuad(Mesh& mesh, vec3 a, vec3 b, vec3 c, vec3 d, vec3 normal, vec3 colour) {
  const uint32_t v = uint32_t(mesh.vertices.size());
  for (const vec3& p : {a, b, c, d}) mesh.vertices.push_back(MeshVertex{p, normal, colour, 1.0f});
  mesh.indices.insert(mesh.indices.end(), {v, v + 1, v + 2, v, v + 2, v + 3});
}

}  // namespace

// Keeps points, limits and junction flags equally long. The length grows from the last point held,
// so the gap between two batches counts too.
void PathBuilder::pushPathPoint(vec3 point, float limit) {
  if (!path.points.empty()) length += glm::length(point - path.points.back());
  path.points.push_back(point);
  path.limits.push_back(limit);
  path.junction.push_back(junction ? 1 : 0);
}

void PathBuilder::pushPoints(const std::vector<vec3>& points, float limit) {
  for (const vec3& p : points) pushPathPoint(p, limit);
}

float pathOffset(const std::vector<vec3>& points, size_t nearest, vec3 position) {
  // Tested before subtracting, since an unsigned index below 3 would wrap round.
  const size_t first = nearest > 3 ? nearest - 3 : 0;
  float best = -1.0f;
  for (size_t i = first; i <= nearest + 5 && i + 1 < points.size(); ++i) {
    const float d = planDistanceToSegment(position, points[i], points[i + 1]);
    if (best < 0.0f || d < best) best = d;
  }
  return std::max(best, 0.0f);
}

// The smallest time gap to a widened stretch sets the rate through a smoothstep. For a finding
// from 10 to 12 s, t = 6.5 is 1.5 s before 8, so x = 0.5 and the rate is 3.75 * 0.5 + 0.25 =
// 2.125.
float replayRate(const std::vector<DriveFinding>& findings, double t, bool paused, bool realSpeed) {
  if (paused) return 0.0f;
  if (realSpeed) return 1.0f;
  if (findings.empty()) return kReplayFast;
  double m = 1e30;
  for (const DriveFinding& f : findings) {
    const double lo = double(f.start) - kReplayFindingMargin;
    const double hi = double(f.end) + kReplayFindingMargin;
    m = std::min(m, t < lo ? lo - t : (t > hi ? t - hi : 0.0));
  }
  const float x = std::clamp(float(m) / kReplayEase, 0.0f, 1.0f);
  return (kReplayFast - kReplaySlow) * x * x * (3.0f - 2.0f * x) + kReplaySlow;
}

std::string replaySpeedLabel(float rate, bool paused) {
  if (paused) return "paused";
  if (rate >= 0.99f && rate <= 1.0f) return "x1";
  char text[32];
  // Cut to four characters, not rounded: 2.125 becomes x2.12.
  std::snprintf(text, sizeof text, "%f", double(rate));
  return "x" + std::string(text).substr(0, 4);
}

double replayJumpTarget(const std::vector<DriveFinding>& findings, double time, double end,
                        bool forward) {
  double target = forward ? end : 0.0;
  for (const DriveFinding& f : findings) {
    // The slack lets a repeated press move on: a finding at 10 s lands at 7, and from 7 neither
    // direction picks 7 again.
    const double g = std::max(double(f.start) - kReplayLeadIn, 0.0);
    if (forward && g > time + kReplayJumpSlack) target = std::min(target, g);
    if (!forward && g < time - kReplayJumpSlack) target = std::max(target, g);
  }
  return target;
}

vec3 driveActorColour(int32_t kind) {
  if (kind == 5) return vec3(0.35f, 0.6f, 1.0f);  // pedestrians
  if (kind == 6) return vec3(1.0f, 0.35f, 0.3f);  // ambulances
  return vec3(1.0f, 0.7f, 0.3f);
}

void addActorBox(Mesh& mesh, const ActorPose& pose, const ActorKind& kind, vec3 colour) {
  if (!pose.active || !pose.visible) return;
  vec3 f(pose.direction.x, 0.0f, pose.direction.z);
  // A direction with no horizontal part can't be normalized and falls back to yaw 0.
  f = glm::length(f) > 1e-6f ? glm::normalize(f) : vec3(0.0f, 0.0f, -1.0f);
  const vec3 r(-f.z, 0.0f, f.x);
  const vec3 base = pose.position - vec3(0.0f, kActorSink, 0.0f);
  const float L = kind.length * 0.5f, W = kind.width * 0.5f, H = kind.height;
  const auto at = [&](float along, float across, float up) {
    return base + f * along + r * across + vec3(0.0f, up, 0.0f);
  };
  addActorQuad(mesh, at(L, -W, H), at(L, W, H), at(-L, W, H), at(-L, -W, H), vec3(0, 1, 0), colour);
  addActorQuad(mesh, at(L, -W, 0), at(L, W, 0), at(L, W, H), at(L, -W, H), f, colour);
  addActorQuad(mesh, at(-L, W, 0), at(-L, -W, 0), at(-L, -W, H), at(-L, W, H), -f, colour);
  addActorQuad(mesh, at(L, W, 0), at(-L, W, 0), at(-L, W, H), at(L, W, H), r, colour);
  addActorQuad(mesh, at(-L, -W, 0), at(L, -W, 0), at(L, -W, H), at(-L, -W, H), -r, colour);
}

// The calls act on the model in reverse order: its base centre goes to the origin, then it is
// scaled, turned and moved. Turning by pi - h points the model's +z along the direction. The
// bounds need some extent in z, which the scale divides by.
mat4 actorModelTransform(const ActorPose& pose, const ActorKind& kind, vec3 min, vec3 max) {
  const float h = std::atan2(pose.direction.x, -pose.direction.z);
  const float k = kind.length / (max.z - min.z);
  mat4 m = glm::translate(mat4(1.0f), pose.position - vec3(0.0f, kActorSink, 0.0f));
  m = glm::rotate(m, 3.14159265f - h, vec3(0.0f, 1.0f, 0.0f));
  m = glm::scale(m, vec3(k));
  return glm::translate(m, -vec3((min.x + max.x) * 0.5f, min.y, (min.z + max.z) * 0.5f));
}

}  // namespace tarvane
