/*
 * Builds the solid mesh of road tunnels, half-circle tubes that follow the road curve, and tests
 * whether points lie inside such tubes. A tunnel's stretch is first clamped to its road and, where
 * another tunnel carries on at the end node, extended to that node. The mesh builder then
 * describes the tubes at those joined ends as axis polylines and runs the inside test on the
 * centre of each shell and floor face, leaving out those that fall within a neighbour, so that the
 * tubes open into each other. Ends that join nothing get a portal face instead.
 */
#include "geometry/tunnel_geo.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

#include "geometry/road_mesh.h"
#include "model/enums.h"

namespace tarvane {

namespace {

constexpr float kJoinReach = 1.5f;  // a tunnel this close to a shared node joins its neighbour
constexpr float kMinLength = 0.5f;  // shorter tunnels have no tube
// Spacing of the axis points used by the inside test; the drawn rings have their own spacing.
constexpr float kAxisStep = 2.0f;
constexpr float kAxisDrop = 0.8f;  // the axis lies this far below the curve point
constexpr float kShell = 0.6f;     // thickness of the tube wall
constexpr float kRingStep = 2.0f;
constexpr float kJointRingStep = 0.5f;  // near a joint, so the openings match closely
constexpr float kJointReach = 2.5f;     // ... within this many radii of it
// Widens the radius in the inside test. It stays below kShell, so with no margin the test ends
// within the tube wall.
constexpr float kInsideSlack = 0.3f;
// The inside test accepts points down to this depth under the axis, since the tube itself is only
// the half circle above it.
constexpr float kBelowAxis = 1.5f;
constexpr int32_t kSegments = 16;  // half circle
constexpr vec3 kTubeTint{0.72f, 0.72f, 0.7f};

// Lateral offset of the middle between the profile's outer boundaries, which need not be 0:
// boundaries at -3 and 5 give 1. A profile without lanes counts as centred.
float centreAt(const Profile& profile, float s) {
  const int32_t n = int32_t(profile.lanes.size());
  if (n == 0) return 0.0f;
  return (profile.boundaryAt(n, s) + profile.boundaryAt(0, s)) / 2.0f;
}

// A tunnel's stretch on its own road (length L), extended to the road's
// ends where it continues into another tunnel.
struct Stretch {
  float from = 0.0f;
  float to = 0.0f;
  bool startJoined = false;
  bool endJoined = false;
};

bool stretchOf(const Network& network, const Tunnel& tunnel, const Road& road, float L,
               Stretch& out) {
  // s0 and s1 may come in either order. Both ends are written before the length check, so callers
  // get clamped values even when the result is false.
  out.from = std::clamp(std::min(tunnel.s0, tunnel.s1), 0.0f, std::max(L, 0.0f));
  out.to = std::clamp(std::max(tunnel.s0, tunnel.s1), 0.0f, std::max(L, 0.0f));
  out.startJoined = out.endJoined = false;
  // Written as a negation so that a NaN length is rejected too. The check precedes the extension,
  // so a short tunnel cannot qualify by being stretched to a node.
  if (!(out.to - out.from >= kMinLength)) return false;
  // With L = 100 and a tunnel from 1.2 to 97, the start moves to 0 if another tunnel continues at
  // road.a, while the end stays at 97 because it is not beyond 98.5.
  if (out.from < kJoinReach && tunnelContinuesAt(network, tunnel, road.a)) {
    out.from = 0.0f;
    out.startJoined = true;
  }
  if (out.to > L - kJoinReach && tunnelContinuesAt(network, tunnel, road.b)) {
    out.to = L;
    out.endJoined = true;
  }
  return true;
}

}  // namespace

bool tunnelContinuesAt(const Network& network, const Tunnel& tunnel, uint32_t node) {
  for (const Tunnel& other : network.tunnels) {
    if (other.id == tunnel.id) continue;
    const Road* road = network.findRoad(other.road);
    if (!road || (road->a != node && road->b != node)) continue;
    // Node a is at distance 0, so the other tunnel's nearer end decides here. At node b the road
    // length is needed as well, and the curve is built only for that case.
    if (road->a == node && std::min(other.s0, other.s1) < kJoinReach) return true;
    if (road->b == node) {
      const float L = network.buildRoadCurve(*road).length;
      if (std::max(other.s0, other.s1) > L - kJoinReach) return true;
    }
  }
  return false;
}

bool tunnelSpan(const Network& network, const Tunnel& tunnel, float L, float& from, float& to,
                bool& startJoined, bool& endJoined) {
  Stretch st;
  const Road* road = network.findRoad(tunnel.road);
  bool ok = false;
  if (road) {
    ok = stretchOf(network, tunnel, *road, L, st);
  } else {
    // Without its road a tunnel still reports its clamped range, but the result stays false and no
    // end is joined.
    st.from = std::clamp(std::min(tunnel.s0, tunnel.s1), 0.0f, std::max(L, 0.0f));
    st.to = std::clamp(std::max(tunnel.s0, tunnel.s1), 0.0f, std::max(L, 0.0f));
  }
  from = st.from;
  to = st.to;
  startJoined = st.startJoined;
  endJoined = st.endJoined;
  return ok;
}

TunnelGeo buildTunnelGeo(const Network& network, const Tunnel& tunnel, const Road& road,
                         const RoadCurve& curve, float from, float to) {
  TunnelGeo geo;
  geo.id = tunnel.id;
  geo.radius = network.tunnelDiameter(tunnel) * 0.5f;
  for (int32_t k = 0; k < kMaxRoadSteps; ++k) {
    float s = from + float(k) * kAxisStep;
    // The last point is placed exactly at `to`, whatever the step: 0 to 5 gives 0, 2, 4, 5. An
    // empty or reversed range yields the single point at `to`.
    const bool last = !(s < to);
    if (last) s = to;
    const CurveFrame f = curve.frameAt(s);
    geo.axis.push_back(f.pos + f.lateral * centreAt(road.profile, s) - vec3(0.0f, kAxisDrop, 0.0f));
    geo.across.push_back(f.lateral);
    if (last) break;
  }
  // The extra 1 leaves room in the box for kInsideSlack, which the inside test adds to the radius.
  const float reach = geo.radius + 1.0f;
  for (const vec3& p : geo.axis) {
    geo.minX = std::min(geo.minX, p.x - reach);
    geo.minZ = std::min(geo.minZ, p.z - reach);
    geo.maxX = std::max(geo.maxX, p.x + reach);
    geo.maxZ = std::max(geo.maxZ, p.z + reach);
  }
  return geo;
}

bool insideTunnelWithin(const std::vector<TunnelGeo>& tubes, vec3 p, float margin) {
  for (const TunnelGeo& tube : tubes) {
    // Cheap rejection in plan before walking the axis; the box grows by the same margin as the
    // radius.
    if (p.x < tube.minX - margin || p.x > tube.maxX + margin || p.z < tube.minZ - margin ||
        p.z > tube.maxZ + margin)
      continue;
    const float R = tube.radius + kInsideSlack + margin;
    for (size_t i = 0; i + 1 < tube.axis.size() && i + 1 < tube.across.size(); ++i) {
      const vec3 A = tube.axis[i];
      const vec3 B = tube.axis[i + 1];
      const glm::vec2 d(B.x - A.x, B.z - A.z);
      const float len2 = glm::dot(d, d);
      // A segment with no extent in plan would make the division below blow up.
      if (len2 < 1e-8f) continue;
      const float k = glm::dot(glm::vec2(p.x - A.x, p.z - A.z), d) / len2;
      // k is the point's position along the segment in plan, 0 at A and 1 at B. Points beyond
      // either end are left to the other segments, so the tube stops flat at its ends.
      if (k < 0.0f || k > 1.0f) continue;
      const vec3 Q = A + (B - A) * k;
      const vec3 blend = tube.across[i] * (1.0f - k) + tube.across[i + 1] * k;
      const float blendLen = glm::length(blend);
      // Opposite across directions cancel out and leave nothing to normalise.
      if (blendLen < 1e-9f) continue;
      const vec3 X = blend / blendLen;
      const float up = p.y - Q.y;
      const float lateral = glm::dot(p - Q, X);
      // A circle around the axis, cut off kBelowAxis under it. With radius 4 and no margin, R is
      // 4.3 and R * R is 18.49: 3 up and 3 sideways gives 18 and is inside, 2 up and 4 sideways
      // gives 20 and is not.
      if (up > -kBelowAxis && up * up + lateral * lateral < R * R) return true;
    }
  }
  return false;
}

bool insideTunnel(const std::vector<TunnelGeo>& tubes, vec3 point) {
  return insideTunnelWithin(tubes, point, 0.0f);
}

void buildTunnelPieces(MeshData& mesh, const Network& network, const Tunnel& tunnel,
                       const Road& road, const RoadCurve& curve) {
  float from = 0.0f;
  float to = 0.0f;
  bool startJoined = false;
  bool endJoined = false;
  if (!tunnelSpan(network, tunnel, curve.length, from, to, startJoined, endJoined)) return;
  const float r = network.tunnelDiameter(tunnel) * 0.5f;
  const Profile& profile = road.profile;

  // The tubes this one opens into at its joined ends.
  std::vector<TunnelGeo> neighbours;
  for (int32_t end = 0; end < 2; ++end) {
    if (!(end == 0 ? startJoined : endJoined)) continue;
    const uint32_t node = end == 0 ? road.a : road.b;
    for (const Tunnel& other : network.tunnels) {
      if (other.id == tunnel.id) continue;
      const Road* otherRoad = network.findRoad(other.road);
      if (!otherRoad || (otherRoad->a != node && otherRoad->b != node)) continue;
      const RoadCurve otherCurve = network.buildRoadCurve(*otherRoad);
      Stretch st;
      if (!stretchOf(network, other, *otherRoad, otherCurve.length, st)) continue;
      // The other tunnel must be joined at this same node too; only then has its stretch been
      // extended to reach the opening.
      if ((otherRoad->a == node && st.startJoined) || (otherRoad->b == node && st.endJoined))
        neighbours.push_back(
            buildTunnelGeo(network, other, *otherRoad, otherCurve, st.from, st.to));
    }
  }

  // Rings: close together near a joint so the two openings match.
  std::vector<float> rings;
  // With r = 4 the rings are 0.5 apart within 10 of a joint and 2 apart elsewhere.
  auto nearJoint = [&](float s) {
    return (startJoined && s - from < kJointReach * r) || (endJoined && to - s < kJointReach * r);
  };
  for (float s = from; s < to && int32_t(rings.size()) < kMaxRoadSteps;
       s += nearJoint(s) ? kJointRingStep : kRingStep)
    rings.push_back(s);
  // Added after the loop so that the tube ends exactly at `to`, even if the step limit cut the
  // loop short.
  rings.push_back(to);
  // frames and centres run parallel to rings; the index k below addresses all three.
  std::vector<CurveFrame> frames;
  std::vector<float> centres;
  for (float s : rings) {
    frames.push_back(curve.frameAt(s));
    centres.push_back(centreAt(profile, s));
  }
  const size_t count = rings.size();
  const vec3 yUp(0.0f, 1.0f, 0.0f);
  // Angle 0 is the side towards +lateral, half of pi the crown and pi the opposite side. Height is
  // added along world y, not the frame's up, so the tube stays upright: with R = 4 the crown is
  // 3.2 above the curve point.
  auto shellPoint = [&](size_t k, float R, float a) {
    const CurveFrame& f = frames[k];
    return f.pos + f.lateral * (centres[k] + R * std::cos(a)) +
           vec3(0.0f, R * std::sin(a) - kAxisDrop, 0.0f);
  };
  auto shellNormal = [&](size_t k, float a) {
    return glm::normalize(frames[k].lateral * std::cos(a) + yUp * std::sin(a));
  };
  auto opensInto = [&](vec3 a, vec3 b, vec3 c, vec3 d, float margin) {
    return insideTunnelWithin(neighbours, (a + b + c + d) * 0.25f, margin);
  };

  // Shells: inner facing in, outer facing out.
  for (int32_t shell = 0; shell < 2; ++shell) {
    const bool inner = shell == 0;
    const float R = inner ? r : r + kShell;
    const uint32_t base = uint32_t(mesh.solid.vertices.size());
    for (size_t k = 0; k < count; ++k) {
      for (int32_t m = 0; m <= kSegments; ++m) {
        const float a = float(m) * kPi / float(kSegments);
        const vec3 n = shellNormal(k, a);
        addSolidVertex(mesh, shellPoint(k, R, a), inner ? -n : n, kTubeTint, 1.0f);
      }
    }
    // Each ring holds 17 vertices, one more than its segments, so ring 2, m = 3 is base + 37.
    auto at = [&](size_t k, int32_t m) {
      return base + uint32_t(k) * (kSegments + 1) + uint32_t(m);
    };
    for (size_t k = 0; k + 1 < count; ++k) {
      for (int32_t m = 0; m < kSegments; ++m) {
        const uint32_t G = at(k, m), H = at(k, m + 1), J = at(k + 1, m), K = at(k + 1, m + 1);
        const auto& v = mesh.solid.vertices;
        // The outer shell is tested with kShell as margin, because its neighbour's outer surface
        // lies that much further out as well.
        if (opensInto(v[G].pos, v[H].pos, v[J].pos, v[K].pos, inner ? 0.0f : kShell)) continue;
        // The two lists wind in opposite directions, matching the flipped normals of the inner
        // shell.
        const uint32_t tris[6] = {G, J, K, G, K, H};
        const uint32_t outer[6] = {G, H, K, G, K, J};
        for (uint32_t i : inner ? tris : outer) mesh.solid.indices.push_back(i);
      }
    }
  }

  // Floors beside the road, out to the tube wall, where the lane lies low enough.
  const int32_t n = int32_t(profile.lanes.size());
  for (int32_t side = 0; side < 2 && n > 0; ++side) {
    const bool right = side == 1;
    const ProfileLane& lane = profile.lanes[size_t(right ? n - 1 : 0)];
    const float h = lane.height;
    // h + kAxisDrop is the floor's height above the axis. At or above the radius there is no tube
    // left to fill, and the root below would get no positive value.
    if (!(r > h + kAxisDrop)) continue;
    // Half the tube's width at floor height, plus 0.1 so that the floor ends inside the wall
    // without a gap. With r = 5 and h = 0.6 the root is 4.8 and w is 4.9.
    const float w = std::sqrt(r * r - (h + kAxisDrop) * (h + kAxisDrop)) + 0.1f;
    const LaneType* type = laneType(lane.type);
    const vec3 tint(type->tint[0], type->tint[1], type->tint[2]);
    const float material = float(type->surface);
    const uint32_t base = uint32_t(mesh.solid.vertices.size());
    for (size_t k = 0; k < count; ++k) {
      const CurveFrame& f = frames[k];
      const float e = profile.boundaryAt(right ? n : 0, rings[k]);
      // Where the road already reaches past the wall, the strip shrinks to zero width instead of
      // folding back over the road.
      const float wall = right ? std::max(centres[k] + w, e) : std::min(centres[k] - w, e);
      const vec3 up = frameUp(f);
      addSolidVertex(mesh, f.pos + f.lateral * e + vec3(0.0f, h, 0.0f), up, tint, material);
      addSolidVertex(mesh, f.pos + f.lateral * wall + vec3(0.0f, h, 0.0f), up, tint, material);
    }
    for (size_t k = 0; k + 1 < count; ++k) {
      // Each ring adds two vertices, road edge then wall, so the next ring's pair follows at E + 2
      // and E + 3.
      const uint32_t E = base + uint32_t(2 * k), W = E + 1, E2 = E + 2, W2 = E + 3;
      const auto& v = mesh.solid.vertices;
      if (opensInto(v[E].pos, v[W].pos, v[E2].pos, v[W2].pos, 0.0f)) continue;
      // The wall lies on opposite sides of the road edge for left and right, so the winding is
      // mirrored to keep both floors facing the same way.
      const uint32_t rightTris[6] = {E, W, W2, E, W2, E2};
      const uint32_t leftTris[6] = {E, E2, W2, E, W2, W};
      for (uint32_t i : right ? rightTris : leftTris) mesh.solid.indices.push_back(i);
    }
  }

  // Portals where the tube ends on its own.
  for (int32_t end = 0; end < 2; ++end) {
    const bool atStart = end == 0;
    if (atStart ? startJoined : endJoined) continue;
    const size_t k = atStart ? 0 : count - 1;
    // Points out of the tube: against the tangent at the start, along it at the end. The triangle
    // lists below are reversed between the ends for the same reason.
    const vec3 normal = frames[k].tangent * (atStart ? -1.0f : 1.0f);
    // Closes only the wall's cut face between r and r + kShell, leaving the passage open.
    for (int32_t m = 0; m < kSegments; ++m) {
      const float a0 = float(m) * kPi / float(kSegments);
      const float a1 = float(m + 1) * kPi / float(kSegments);
      const uint32_t I0 = addSolidVertex(mesh, shellPoint(k, r, a0), normal, kTubeTint, 1.0f);
      const uint32_t I1 = addSolidVertex(mesh, shellPoint(k, r, a1), normal, kTubeTint, 1.0f);
      const uint32_t O1 =
          addSolidVertex(mesh, shellPoint(k, r + kShell, a1), normal, kTubeTint, 1.0f);
      const uint32_t O0 =
          addSolidVertex(mesh, shellPoint(k, r + kShell, a0), normal, kTubeTint, 1.0f);
      const uint32_t startTris[6] = {I0, O0, O1, I0, O1, I1};
      const uint32_t endTris[6] = {I0, I1, O1, I0, O1, O0};
      for (uint32_t i : atStart ? startTris : endTris) mesh.solid.indices.push_back(i);
    }
  }
}

}  // namespace tarvane
