/*
 * Groups a junction's arms into signal axes and names them. Arms that face each other form a pair,
 * the others stand alone, and the axis with the most arriving lanes comes first. An axis holds
 * indexes into the arms vector, not road ids, so axisName and axisRoads need the same vector, in
 * the same order, that junctionAxes was given.
 */
#include <algorithm>
#include <cmath>

#include "import/geo_projection.h"
#include "model/enums.h"
#include "scenario/signal_program.h"

// Compass names of a junction's approaches, their pairing into axes and the
// colours of signal states.

namespace tarvane {

namespace {

// Clockwise in steps of 45 degrees, so that approachName can use its rounded angle as the index.
constexpr const char* kCompass[8] = {"North", "North-east", "East", "South-east",
                                     "South", "South-west", "West", "North-west"};

// Cosine of the angle between the headings in the x-z plane; height is ignored. A zero or NaN
// length gives 0, which never passes as facing.
double planDot(vec3 a, vec3 b) {
  const double la = std::hypot(double(a.x), double(a.z));
  const double lb = std::hypot(double(b.x), double(b.z));
  if (!(la > 0.0) || !(lb > 0.0)) return 0.0;
  return (double(a.x) * double(b.x) + double(a.z) * double(b.z)) / (la * lb);
}

// Headings more than 120 degrees apart face each other.
constexpr double kFacingDot = -0.5;

}  // namespace

std::string approachName(const Network& network, const JunctionArm& arm) {
  const vec3 h = arm.heading;
  double a = std::atan2(-double(h.x), double(h.z)) * 180.0 / kPiD;
  if (network.geoOrigin.valid) a -= GeoProjection(network).northBearing(arm.position);
  // Converting NaN or infinity to an integer is undefined, so such an angle is named North.
  if (!std::isfinite(a)) a = 0.0;
  // Both terms lie within +-180 degrees; std::round takes halves away from zero.
  const int64_t k = (int64_t(std::round(a / 45.0)) % 8 + 8) % 8;
  // Adding 8 lifts negative remainders into 0 to 7: -90 degrees gives -2, then 6, which is West.
  return kCompass[k];
}

std::string axisName(const Network& network, const std::vector<JunctionArm>& arms,
                     const SignalAxis& axis) {
  std::string name;
  for (int32_t i : axis) {
    if (i < 0 || size_t(i) >= arms.size()) continue;
    if (!name.empty()) name += "/";
    name += approachName(network, arms[size_t(i)]);
  }
  return name;
}

std::vector<uint32_t> axisRoads(const std::vector<JunctionArm>& arms, const SignalAxis& axis,
                                bool arrivingOnly) {
  std::vector<uint32_t> roads;
  for (int32_t i : axis) {
    if (i < 0 || size_t(i) >= arms.size()) continue;
    const JunctionArm& arm = arms[size_t(i)];
    if (arrivingOnly && arm.lanesIn.empty()) continue;
    roads.push_back(arm.road);
  }
  return roads;
}

// Pairs greedily, most opposed first, each arm used once. A square crossroads gives two axes; a
// T-junction gives one pair and a single arm. Arms without any lanes in or out are left out.
std::vector<SignalAxis> junctionAxes(const std::vector<JunctionArm>& arms) {
  std::vector<int32_t> used;
  for (size_t i = 0; i < arms.size(); ++i)
    if (!arms[i].lanesIn.empty() || !arms[i].lanesOut.empty()) used.push_back(int32_t(i));
  struct Pair {
    int32_t first, second;
    double dot;
  };
  std::vector<Pair> pairs;
  for (size_t i = 0; i < used.size(); ++i)
    for (size_t j = i + 1; j < used.size(); ++j)
      pairs.push_back({used[i], used[j],
                       planDot(arms[size_t(used[i])].heading, arms[size_t(used[j])].heading)});
  // Stable, so equal angles keep the order of the arms and the same junction gives the same axes.
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const Pair& a, const Pair& b) { return a.dot < b.dot; });
  std::vector<bool> taken(arms.size(), false);
  std::vector<SignalAxis> axes;
  for (const Pair& p : pairs) {
    if (!(p.dot < kFacingDot) || taken[size_t(p.first)] || taken[size_t(p.second)]) continue;
    taken[size_t(p.first)] = taken[size_t(p.second)] = true;
    axes.push_back({p.first, p.second});
  }
  for (int32_t i : used)
    if (!taken[size_t(i)]) axes.push_back({i});
  auto arriving = [&](const SignalAxis& axis) {
    size_t lanes = 0;
    for (int32_t i : axis) lanes += arms[size_t(i)].lanesIn.size();
    return lanes;
  };
  std::stable_sort(axes.begin(), axes.end(), [&](const SignalAxis& a, const SignalAxis& b) {
    return arriving(a) > arriving(b);
  });
  return axes;
}

// blinkOn matters only for flashing amber; unknown states come out grey.
SignalColour signalStateColour(int32_t state, bool blinkOn) {
  switch (state) {
    case SignalRed:
      return {225, 62, 52};
    case SignalRedAmber:
      return {240, 120, 45};
    case SignalGreen:
      return {60, 200, 95};
    case SignalAmber:
      return {245, 175, 40};
    case SignalFlashingAmber:
      return blinkOn ? SignalColour{245, 175, 40} : SignalColour{90, 70, 30};
    default:
      return {70, 70, 76};
  }
}

}  // namespace tarvane
