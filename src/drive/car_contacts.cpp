/*
 * Keeps a driven car out of walls, solid obstacles, ground steps, deep water and the grid's outer
 * band, and works out how its body tilts on the ground under the wheels. State comes from
 * driveWorld(): its network, cell grids, car and the car's start pose must be set before the
 * calls. When a car is set, the two push functions use their point only to pick the front or rear
 * half, then add that half's whole push to the point; without a car the point is pushed as a disc.
 * The body's outline points are tested in passes that each apply the longest push found, and
 * results go back through the reference arguments.
 */
#include "drive/car_contacts.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

#include "drive/drive_world.h"

namespace tarvane {

namespace {

constexpr float kLandMargin = 1.0f;   // the grid's edge less this bounds the drive
constexpr float kWadeDepth = 0.3f;    // water deeper than this stops the car
constexpr float kStepMargin = 0.5f;   // ground this far above the base is a step
constexpr float kFreeMargin = 0.12f;  // a spot this close to the base is free
constexpr float kHungMargin = 0.3f;   // ground under a hung body
constexpr float kSearchStep = 0.15f;  // spots of the way-out search
constexpr int32_t kSearchSpots = 20;  // out to 3 m
constexpr int32_t kSearchDirections = 16;
constexpr int32_t kBisections = 4;
constexpr float kProbeSpacing = 0.3f;  // between wheel connectivity probes
constexpr float kMaxProbeRise = 1.5f;  // per metre between probes
// Half the side of the square searched for wall candidates around the car's centre.
constexpr float kWallReach = 2.92f;    // car centre to the farthest outline point, and more
// The wall reach plus 3 m, so that solids listed by cell are found when their centre lies well
// outside the body.
constexpr float kSolidReach = 5.92f;

struct Pose {
  vec3 centre{0.0f};
  vec3 forward{0.0f};
  vec3 right{0.0f};
};

Pose poseOf(vec3 centre, float yaw) { return {centre, carForward(yaw), carRight(yaw)}; }

// A car-frame point holds metres along the car in x and metres to its right in y. The result keeps
// the height of the car's centre.
vec3 atCar(const Pose& p, vec2 local) { return p.centre + p.forward * local.x + p.right * local.y; }

// Plan vectors carry the world's z in their y, so every later use of .y on one means z.
vec2 plan(vec3 v) { return vec2(v.x, v.z); }
vec3 fromPlan(vec2 v) { return vec3(v.x, 0.0f, v.y); }

float carBase(const CarState& car) { return car.position.y - kRideHeight; }

// Both ranges are closed: an obstacle that just touches the body's height band counts as met.
bool meets(float lo, float hi, float yMin, float yMax) { return yMax >= lo && yMin <= hi; }

// The longest of the candidate pushes.
void keepLonger(vec2& best, vec2 push) {
  // The strict comparison keeps the earlier of two equal pushes and never lets a zero push replace
  // anything.
  if (glm::dot(push, push) > glm::dot(best, best)) best = push;
}

// The base of the car at a plan spot: tilted by the ground's slopes, never below the base.
float tiltedBase(const Pose& p, const CarBodyPose& tilt, float base, vec3 spot) {
  const vec3 d = spot - p.centre;
  const float along = glm::dot(d, p.forward);
  const float across = glm::dot(d, p.right);
  // With a base of 10, a pitch slope of 0.1 and a spot 2 m ahead, the base there is 10.2. Two
  // metres behind it would be 9.8, and the floor holds it at 10.
  return std::max(base, base + along * tilt.pitchSlope + across * tilt.rollSlope);
}

// The first free spot from `from` along one of 16 directions, refined
// between the last blocked and the first free spot; the best direction by
// distance, with a small cost for pushing against the car's motion. Zero
// when no direction frees the point within reach.
template <typename Blocked>
vec2 wayOut(vec3 from, vec2 motion, Blocked&& blocked) {
  bool found = false;
  float bestRank = 0.0f;
  vec2 best(0.0f);
  for (int32_t k = 0; k < kSearchDirections; ++k) {
    const float angle = float(k) * (kTwoPi / float(kSearchDirections));
    const vec2 dir(std::cos(angle), std::sin(angle));
    // The start is taken as blocked without a test, so callers pass only points that already
    // failed theirs. A negative hi marks a direction with no free spot yet.
    float lo = 0.0f;
    float hi = -1.0f;
    for (int32_t k = 1; k <= kSearchSpots; ++k) {
      const float dist = kSearchStep * float(k);
      if (!blocked(from + fromPlan(dir * dist))) {
        hi = dist;
        break;
      }
      lo = dist;
    }
    if (hi < 0.0f) continue;
    // Four halvings narrow the 0.15 m gap to under 1 cm. hi moves only to spots tested as free, so
    // the push built from it ends on free ground.
    for (int32_t b = 0; b < kBisections; ++b) {
      const float mid = (lo + hi) * 0.5f;
      if (blocked(from + fromPlan(dir * mid)))
        lo = mid;
      else
        hi = mid;
    }
    // motion has length one or zero, so the cost is at most 5 cm: a 1.00 m way straight against
    // the motion ranks 1.05 and loses to a 1.02 m way to the side.
    const float rank = hi + 0.05f * std::max(0.0f, -glm::dot(dir, motion));
    if (!found || rank < bestRank) {
      found = true;
      bestRank = rank;
      best = dir * hi;
    }
  }
  return best;
}

// Unit direction of travel in plan. Below 0.5 m/s it is zero, which also avoids dividing by a
// vanishing speed and leaves wayOut to rank by distance alone.
vec2 motionDirection(const CarState& car) {
  const vec2 v = plan(car.velocity);
  const float speed = glm::length(v);
  return speed >= 0.5f ? v / speed : vec2(0.0f);
}

// Walls against the outline of one half of the moving car.
vec2 wallPushOfCar(const DriveWorld& w, const CarState& car, float side) {
  const std::vector<vec2>& outline = carBodyHalfOutline(side);
  const Pose now = poseOf(car.position, car.yaw);
  const Pose ref = poseOf(w.carStartPos, w.carStartYaw);
  const float base = carBase(car);
  const float lo = base + kBodyLow;
  const float hi = base + kBodyHigh;
  vec2 total(0.0f);
  // Clearing one wall can press the outline into another, as in a corner, so the candidates are
  // gathered again around the pushed centre, up to three times.
  for (int32_t pass = 0; pass < 3; ++pass) {
    const vec2 centre = plan(now.centre) + total;
    CandidateList segs;
    cellCandidates(w.segmentCells, kObstacleCell, centre.x - kWallReach, centre.y - kWallReach,
                   centre.x + kWallReach, centre.y + kWallReach, segs);
    vec2 best(0.0f);
    for (int32_t k = 0; k < segs.size(); ++k) {
      const WallSegment& seg = w.wallSegments[segs[k]];
      if (!meets(lo, hi, seg.yMin, seg.yMax)) continue;
      const vec2 ab = seg.b - seg.a;
      const float len2 = glm::dot(ab, ab);
      // A segment without length has no normal, and dividing by len2 would fail.
      if (len2 < 1e-12f) continue;
      const vec2 n = vec2(-ab.y, ab.x) / std::sqrt(len2);
      const float R = seg.radius;
      for (const vec2& local : outline) {
        const vec2 p = plan(atCar(now, local)) + total;
        const float t = glm::dot(p - seg.a, ab) / len2;
        if (t >= 0.0f && t <= 1.0f) {
          // The side the point came from decides, so a fast car cannot pass through.
          float refSide = glm::dot(plan(atCar(ref, local)) - seg.a, n);
          // A point that started on the wall's line has no clear side, so the side of the car's
          // centre at the start decides for it.
          if (std::fabs(refSide) < 0.001f) refSide = glm::dot(plan(ref.centre) - seg.a, n);
          const float sign = refSide < 0.0f ? -1.0f : 1.0f;
          const float d = glm::dot(p - seg.a, n) * sign;
          // d is measured towards the starting side, negative once the point has crossed. With R =
          // 0.2 and d = -0.5 the push is 0.7 back through the wall; at d = -3.3 the point is
          // beyond R + 3 and is left alone.
          if (d < R && d > -(R + 3.0f)) keepLonger(best, n * sign * (R - d));
        } else {
          // Past either end the wall acts as a disc of its radius around that end, pushing
          // straight away from it. A point on the end itself gives no direction and is skipped.
          const vec2 e = t < 0.0f ? seg.a : seg.b;
          const vec2 off = p - e;
          const float d = glm::length(off);
          if (d >= 1e-5f && d < R) keepLonger(best, off / d * (R - d));
        }
      }
    }
    if (glm::length(best) < 1e-5f) break;
    // The extra 0.1 % carries the point just clear of the surface, so rounding does not make the
    // next pass find the same contact.
    total += best * 1.001f;
  }
  return total;
}

// Steps the body cannot climb, against one half's outline.
vec2 stepPushOfCar(const CarState& car, float side, vec2 pushed) {
  const std::vector<vec2>& outline = carBodyHalfOutline(side);
  const DriveWorld& w = driveWorld();
  const float base = carBase(car);
  const CarBodyPose tilt = carBodyPose(car);
  const Pose start = poseOf(w.carStartPos, w.carStartYaw);
  const vec2 motion = motionDirection(car);
  vec2 total(0.0f);
  for (int32_t pass = 0; pass < 2; ++pass) {
    // The wall push is already included, so steps are looked for where the walls leave the car.
    // Only the further push is returned, for the caller to add.
    Pose now = poseOf(car.position + fromPlan(pushed + total), car.yaw);
    auto isStep = [&](vec3 spot, float margin) {
      float h = 0.0f;
      vec3 n(0.0f);
      // Where groundAt finds no ground the spot is no step, so a way out may lead there.
      return groundAt(spot.x, spot.z, base + kBodyHigh - 0.5f, h, n) &&
             h > tiltedBase(now, tilt, base, spot) + margin;
    };
    // With ground this high under the centre itself the outline cannot tell which side is the low
    // one, so no push is added.
    if (isStep(now.centre, kStepMargin)) break;
    vec2 best(0.0f);
    for (const vec2& local : outline) {
      const vec3 p = atCar(now, local);
      if (!isStep(p, kStepMargin)) continue;
      // A hung body already straddles the edge: only new contacts count.
      if (car.hung && isStep(atCar(start, local), kStepMargin)) continue;
      // A contact needs 0.5 m of rise, but the way out ends only where the rise is at most 0.12 m.
      // The wider gap puts the point well past the edge instead of on its brink.
      keepLonger(best, wayOut(p, motion, [&](vec3 spot) { return isStep(spot, kFreeMargin); }));
    }
    if (glm::length(best) < 1e-5f) break;
    total += best * 1.001f;
  }
  return total;
}

// The shortest way for the car to free a car-frame point inside its half
// rectangle: sideways or through the half's outer end, keeping `margin`.
vec2 shortestWayOut(float side, float along, float across, float margin) {
  // With a half width of 1, across = 0.7 and no margin, toRight is 0.3 and toLeft 1.7, so the car
  // moves 0.3 m to its left unless the outer end is nearer.
  const float toRight = kBodyHalfWidth + margin - across;  // car moves left
  const float toLeft = across + kBodyHalfWidth + margin;   // car moves right
  const float toEnd = kBodyHalfLength + margin - std::fabs(along);
  vec2 out = toRight < toLeft ? vec2(0.0f, -toRight) : vec2(0.0f, toLeft);
  const float sideways = std::min(toRight, toLeft);
  // The car backs away from the point: the front half moves backwards and the rear half forwards.
  // The cut between the halves is never used as a way out.
  if (toEnd < sideways) out = vec2(-side * toEnd, 0.0f);
  return out;  // (along, across)
}

// Points on the car's cross line, along = 0, belong to both halves.
bool inHalf(float side, float along, float across) {
  const float a = along * side;
  return a >= 0.0f && a <= kBodyHalfLength && std::fabs(across) <= kBodyHalfWidth;
}

vec2 solidPushOfCar(const DriveWorld& w, const CarState& car, float side) {
  const std::vector<vec2>& outline = carBodyHalfOutline(side);
  const float base = carBase(car);
  const float lo = base + kBodyLow;
  const float hi = base + kBodyHigh;
  vec2 total(0.0f);
  for (int32_t pass = 0; pass < 3; ++pass) {
    const Pose now = poseOf(car.position + fromPlan(total), car.yaw);
    const vec2 centre = plan(now.centre);
    const vec2 fwd = plan(now.forward);
    const vec2 rgt = plan(now.right);
    // Turns a world plan point into the car's frame; world below turns a car-frame push back, as a
    // direction without the centre.
    auto local = [&](vec2 p) { return vec2(glm::dot(p - centre, fwd), glm::dot(p - centre, rgt)); };
    auto world = [&](vec2 l) { return fwd * l.x + rgt * l.y; };
    CandidateList list;
    cellCandidates(w.solidCells, kObstacleCell, centre.x - kSolidReach, centre.y - kSolidReach,
                   centre.x + kSolidReach, centre.y + kSolidReach, list);
    vec2 best(0.0f);
    for (int32_t k = 0; k < list.size(); ++k) {
      const SolidObstacle& s = w.solids[list[k]];
      if (!meets(lo, hi, s.yMin, s.yMax)) continue;
      if (s.box) {
        // A box corner can poke into the body between two outline points, and an outline point can
        // enter a box whose corners are all outside the body, so both are tested.
        for (float su : {-1.0f, 1.0f})
          for (float sv : {-1.0f, 1.0f}) {
            const vec2 corner = s.centre + s.axisU * (su * s.extentU) + s.axisV * (sv * s.extentV);
            const vec2 l = local(corner);
            if (inHalf(side, l.x, l.y))
              keepLonger(best, world(shortestWayOut(side, l.x, l.y, 0.0f)));
          }
        for (const vec2& pt : outline) {
          const vec2 p = centre + world(pt);
          const float u = glm::dot(p - s.centre, s.axisU);
          const float v = glm::dot(p - s.centre, s.axisV);
          const float penU = s.extentU - std::fabs(u);
          const float penV = s.extentV - std::fabs(v);
          // Both depths must be positive for the point to be inside the box. It then leaves by the
          // shallower axis: 0.2 deep in U and 0.5 in V gives a 0.2 m push along U, towards the
          // side it is on.
          if (penU <= 0.0f || penV <= 0.0f) continue;
          if (penU < penV)
            keepLonger(best, s.axisU * (u < 0.0f ? -penU : penU));
          else
            keepLonger(best, s.axisV * (v < 0.0f ? -penV : penV));
        }
      } else {
        const vec2 l = local(s.centre);
        const float r = s.extentU;
        // With the disc's centre inside the half, the nearest body point would be the centre
        // itself and give no direction, so the rectangle's edges decide, with the radius as
        // margin.
        if (inHalf(side, l.x, l.y)) {
          keepLonger(best, world(shortestWayOut(side, l.x, l.y, r)));
          continue;
        }
        // Multiplying by side maps the rear half onto 0 to kBodyHalfLength for the clamp, and the
        // second factor maps it back.
        const float a = std::clamp(l.x * side, 0.0f, kBodyHalfLength) * side;
        const float c = std::clamp(l.y, -kBodyHalfWidth, kBodyHalfWidth);
        const vec2 off = vec2(a, c) - l;  // from the disc's centre to the nearest body point
        const float d = glm::length(off);
        if (d >= 1e-5f && d < r) keepLonger(best, world(off / d * (r - d)));
      }
    }
    if (glm::length(best) < 1e-5f) break;
    total += best * 1.001f;
  }
  return total;
}

}  // namespace

void keepCarOnLand(vec3& position, vec3 start) {
  const DriveWorld& w = driveWorld();
  if (!w.network) return;
  const Terrain& t = w.network->terrain;
  const vec2 far = t.maxCorner();
  float x0 = t.originX + kLandMargin;
  float z0 = t.originZ + kLandMargin;
  float x1 = far.x - kLandMargin;
  float z1 = far.y - kLandMargin;
  // On a grid narrower than both margins the bounds would cross, so they collapse to its middle
  // line.
  if (x0 > x1) x0 = x1 = (t.originX + far.x) * 0.5f;
  if (z0 > z1) z0 = z1 = (t.originZ + far.y) * 0.5f;
  const bool inside = position.x >= x0 && position.x <= x1 && position.z >= z0 && position.z <= z1;
  if (!inside) {
    // A car dropped in the outer band starts outside too: hold it at the
    // boundary instead of putting it back where it stands, every step.
    position = start;
    // The negated comparisons are also true for NaN, so a start that is no number lands on the
    // lower bound.
    if (!(position.x >= x0)) position.x = x0;
    if (!(position.x <= x1)) position.x = x1;
    if (!(position.z >= z0)) position.z = z0;
    if (!(position.z <= z1)) position.z = z1;
    return;
  }
  const float water = t.waterAt(position.x, position.z);
  // NaN stands for no water at this spot.
  if (std::isnan(water)) return;
  const float g = groundHeightAt(position.x, position.z, position.y);
  // Both must hold: the water is over 0.3 m deep, and the car's base is less than 0.3 m above its
  // surface. With water at 10 and ground at 9.5, a base at 10.2 is stopped and one at 10.4 passes
  // over.
  if (water > g + kWadeDepth && water + kWadeDepth > position.y - kRideHeight) {
    // The car goes back to the step's start in plan, with its base no lower than 0.45 m under the
    // water's surface.
    position = vec3(start.x, std::max(water + kRideHeight - 0.45f, position.y), start.z);
  }
}

void pushOutOfWalls(vec3& point, float radius) {
  const DriveWorld& w = driveWorld();
  if (!w.network) return;
  if (!w.car) {
    CandidateList segs;
    cellCandidates(w.segmentCells, kObstacleCell, point.x - radius, point.z - radius,
                   point.x + radius, point.z + radius, segs);
    // The point moves within the loop, so each later segment is tested against the place the
    // earlier ones left it.
    for (int32_t k = 0; k < segs.size(); ++k) {
      const WallSegment& seg = w.wallSegments[segs[k]];
      if (!meets(point.y, point.y + kBodyHigh, seg.yMin, seg.yMax)) continue;
      const vec2 p = plan(point);
      const vec2 ab = seg.b - seg.a;
      const float len2 = glm::dot(ab, ab);
      const float t = len2 > 0.0f ? std::clamp(glm::dot(p - seg.a, ab) / len2, 0.0f, 1.0f) : 0.0f;
      const vec2 off = p - (seg.a + ab * t);
      const float d = glm::length(off);
      const float need = seg.radius + radius;
      if (d < 1e-5f || d >= need) continue;
      const vec2 q = p + off / d * (need - d);
      point.x = q.x;
      point.z = q.y;
    }
    return;
  }
  const CarState& car = *w.car;
  // A point level with the car's centre counts as front. The radius has no part from here on, as
  // the outline stands for the body.
  const float side = glm::dot(point - car.position, carForward(car.yaw)) < 0.0f ? -1.0f : 1.0f;
  vec2 total = wallPushOfCar(w, car, side);
  // Walls go first and their push is handed on, since the steps must be judged from the place the
  // walls leave.
  total += stepPushOfCar(car, side, total);
  point.x += total.x;
  point.z += total.y;
}

void pushOutOfSolids(vec3& point, float radius) {
  const DriveWorld& w = driveWorld();
  if (!w.network || !w.geo) return;
  if (!w.car) {
    const float reach = radius + 3.0f;
    CandidateList list;
    cellCandidates(w.solidCells, kObstacleCell, point.x - reach, point.z - reach, point.x + reach,
                   point.z + reach, list);
    for (int32_t k = 0; k < list.size(); ++k) {
      const SolidObstacle& s = w.solids[list[k]];
      if (!meets(point.y, point.y + kBodyHigh, s.yMin, s.yMax)) continue;
      const vec2 p = plan(point);
      vec2 from = s.centre;
      // For a disc extentU is the radius; a box replaces both values below with its nearest point
      // and the bare radius.
      float need = s.extentU + radius;
      if (s.box) {
        const float u = std::clamp(glm::dot(p - s.centre, s.axisU), -s.extentU, s.extentU);
        const float v = std::clamp(glm::dot(p - s.centre, s.axisV), -s.extentV, s.extentV);
        from = s.centre + s.axisU * u + s.axisV * v;
        need = radius;
      }
      const vec2 off = p - from;
      const float d = glm::length(off);
      if (d >= need) continue;
      // A point at a disc's centre has no direction away from it, so +x is taken.
      const vec2 dir = d >= 1e-4f ? off / d : vec2(1.0f, 0.0f);
      const vec2 q = from + dir * need;
      point.x = q.x;
      point.z = q.y;
    }
    return;
  }
  const CarState& car = *w.car;
  const float side = glm::dot(point - car.position, carForward(car.yaw)) < 0.0f ? -1.0f : 1.0f;
  const vec2 total = solidPushOfCar(w, car, side);
  point.x += total.x;
  point.z += total.y;
}

bool bodyStepContact(vec3& direction, float& height) {
  const DriveWorld& w = driveWorld();
  if (!w.network || !w.car) return false;
  const CarState& car = *w.car;
  const float base = carBase(car);
  const Pose now = poseOf(car.position, car.yaw);
  auto groundUnder = [&](vec3 spot, float from, float& h) {
    vec3 n(0.0f);
    return groundAt(spot.x, spot.z, from, h, n);
  };
  float step = 0.0f;
  bool any = false;
  // Finds the highest ground under the outline that reaches more than 0.12 m above the base,
  // looking no further than the two halves' points.
  for (float side : {1.0f, -1.0f})
    for (const vec2& local : carBodyHalfOutline(side)) {
      float h = 0.0f;
      if (groundUnder(atCar(now, local), base + 0.95f, h) && h > base + kFreeMargin &&
          (!any || h > step)) {
        step = h;
        any = true;
      }
    }
  if (!any) return false;
  float centreGround = 0.0f;
  // The body hangs over an edge only when the centre's ground is at least 0.45 m below the step
  // and 0.3 m below the base. With the base at 10 and the step at 10.3, ground at 9.6 passes and
  // 9.8 does not.
  if (!groundUnder(now.centre, step + 0.05f, centreGround) || centreGround > step - 0.45f ||
      centreGround > std::min(step, base) - kHungMargin)
    return false;
  const CarBodyPose tilt = carBodyPose(car);
  const vec2 motion = motionDirection(car);
  // High ground is measured from the ground under the centre, so the way out leads towards that
  // lower level.
  auto high = [&](vec3 spot, float& h) {
    return groundUnder(spot, base + 0.95f, h) && h > centreGround + kHungMargin;
  };
  vec2 total(0.0f);
  float reported = 0.0f;
  for (int32_t pass = 0; pass < 2; ++pass) {
    const Pose p = poseOf(car.position + fromPlan(total), car.yaw);
    vec2 best(0.0f);
    for (float side : {1.0f, -1.0f})
      for (const vec2& local : carBodyHalfOutline(side)) {
        const vec3 spot = atCar(p, local);
        float h = 0.0f;
        if (!high(spot, h) || !(h > base + kFreeMargin)) continue;
        // The height is taken in the first pass only, while the body is still where the car
        // stands; the second pass works from a pushed place.
        if (pass == 0)
          reported = std::max(reported, h - std::max(tiltedBase(p, tilt, base, spot), base));
        keepLonger(best, wayOut(spot, motion, [&](vec3 s) {
                     float g = 0.0f;
                     return high(s, g);
                   }));
      }
    if (glm::length(best) < 1e-4f) break;
    total += best * 1.001f;
  }
  if (glm::length(total) < 1e-4f) return false;
  // The direction keeps its length: it is the whole plan displacement that frees the body. Both
  // outputs are written only when true is returned.
  direction = fromPlan(total);
  height = reported;
  return true;
}

void sampleWheelGround(vec3 position, vec3 forward, vec3 right, float heights[4],
                       bool connected[4]) {
  vec3 spots[4];
  for (int32_t j = 0; j < 4; ++j) {
    // The wheel order is front left, front right, rear left, rear right, and wheelPitchRoll relies
    // on it.
    const float along = j < 2 ? kWheelAlong : -kWheelAlong;
    const float across = j % 2 == 0 ? -kWheelAcross : kWheelAcross;
    spots[j] = position + forward * along + right * across;
    heights[j] = groundHeightAt(spots[j].x, spots[j].z, position.y);
  }
  const float base = position.y - kRideHeight;
  // The wheel whose ground is closest to the car's base is taken as the one standing on the car's
  // surface; the others are judged from it.
  int32_t ref = 0;
  for (int32_t j = 1; j < 4; ++j)
    if (std::fabs(heights[j] - base) < std::fabs(heights[ref] - base)) ref = j;
  for (int32_t j = 0; j < 4; ++j) {
    connected[j] = true;
    if (j == ref) continue;
    const vec2 d = plan(spots[j] - spots[ref]);
    const float dist = glm::length(d);
    const int32_t n = std::max(1, int32_t(std::ceil(dist / kProbeSpacing)));
    // For wheels 1.6 m apart there are 6 stretches of about 0.27 m, and each may rise or fall by
    // up to 0.4 m. A steady slope passes, while a sudden edge cuts the wheel off.
    const float limit = kMaxProbeRise * dist / float(n);
    float prev = heights[ref];
    for (int32_t i = 1; i <= n; ++i) {
      const float h = i == n ? heights[j]
                             : groundHeightAt(spots[ref].x + d.x * float(i) / float(n),
                                              spots[ref].z + d.y * float(i) / float(n), position.y);
      if (std::fabs(h - prev) > limit) {
        connected[j] = false;
        break;
      }
      prev = h;
    }
  }
}

vec2 wheelPitchRoll(const float heights[4], const bool connected[4]) {
  float pitch = 0.0f;
  int32_t pitchPairs = 0;
  float roll = 0.0f;
  int32_t rollPairs = 0;
  // A pair counts only when both its wheels are connected, so a wheel over an edge does not tilt
  // the body. With the front left wheel cut off, pitch comes from the right pair and roll from the
  // rear pair.
  if (connected[0] && connected[2]) pitch += heights[0] - heights[2], ++pitchPairs;
  if (connected[1] && connected[3]) pitch += heights[1] - heights[3], ++pitchPairs;
  if (connected[1] && connected[0]) roll += heights[1] - heights[0], ++rollPairs;
  if (connected[3] && connected[2]) roll += heights[3] - heights[2], ++rollPairs;
  // Slopes are rise per metre, positive with the front or the right side higher, and zero when no
  // pair is left. The clamp holds the tilt to about 31 degrees.
  pitch = pitchPairs > 0 ? pitch / float(pitchPairs) / kWheelbase : 0.0f;
  roll = rollPairs > 0 ? roll / float(rollPairs) / kTrack : 0.0f;
  return vec2(std::clamp(pitch, -0.6f, 0.6f), std::clamp(roll, -0.6f, 0.6f));
}

CarBodyPose carBodyPose(const CarState& car) {
  float heights[4];
  bool connected[4];
  sampleWheelGround(car.position, carForward(car.yaw), carRight(car.yaw), heights, connected);
  const vec2 slopes = wheelPitchRoll(heights, connected);
  CarBodyPose pose;
  pose.pitchSlope = slopes.x;
  pose.rollSlope = slopes.y;
  pose.pitch = std::atan(slopes.x);
  pose.roll = std::atan(slopes.y);
  return pose;
}

// Points are (along, across) in the car's frame: five down each flank from the outer end to the
// middle and three across the end, 13 in all. Both lists are built once and live until the program
// ends, so callers may keep the reference. A side of zero gives the rear.
const std::vector<vec2>& carBodyHalfOutline(float side) {
  auto build = [](float sign) {
    std::vector<vec2> out;
    for (float across : {-kBodyHalfWidth, kBodyHalfWidth})
      for (float k : {1.0f, 0.75f, 0.5f, 0.25f, 0.0f})
        out.push_back(vec2(k * kBodyHalfLength * sign, across));
    for (float across : {-0.475f, 0.0f, 0.475f})
      out.push_back(vec2(kBodyHalfLength * sign, across));
    return out;
  };
  static const std::vector<vec2> front = build(1.0f);
  static const std::vector<vec2> rear = build(-1.0f);
  return side > 0.0f ? front : rear;
}

}  // namespace tarvane
