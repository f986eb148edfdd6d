/*
 * Turns the program's numbers, places and parameters into the text a scenario file holds. Free
 * functions format numbers, headings and names, while XoscWriter adds what needs the map and the
 * export's road table. A value bound to a parameter becomes a reference or expression through
 * valueText; an unbound one becomes a plain number. Lane places go from the map's curve length to
 * plan length by way of planS and planRate, which share the plan lengths cached by planOf.
 */
#include <algorithm>
#include <cmath>
#include <set>

#include "export/text_number.h"
#include "export/xml_text.h"
#include "openscenario/osc_options.h"
#include "openscenario/xosc_writer.h"
#include "scenario/signal_plan.h"

namespace tarvane {

namespace {

constexpr double kZeroBelow = 1e-9;  // what numberText prints as 0
// A scale this close to 1 with an addend this close to 0 leaves a plain reference.
constexpr double kUnitScale = 1e-9;
constexpr double kEndMargin = 0.5;     // metres a lane place keeps from either road end
constexpr float kAcrossBeyond = 1.0f;  // metres beyond the road's far edge
// Plan metres per curve metre this close to 1 count as 1 (a grade below 0.14 %).
constexpr double kPlanRateUnit = 1e-6;
constexpr double kShortestSpan = 0.01;  // metres: a shorter span takes its rate over a metre

bool identifierByte(char c, bool first) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
         (!first && c >= '0' && c <= '9');
}

}  // namespace

void appendNumberText(std::string& out, double value) {
  // Tiny values, negative zero among them, become plain 0, so negated coordinates do not print as
  // "-0".
  appendGeneral(out, std::fabs(value) < kZeroBelow ? 0.0 : value, 6);
}

std::string numberText(double value) {
  std::string out;
  appendNumberText(out, value);
  return out;
}

// The map's z axis points south, hence the minus: direction (0, -1) is north and gives a quarter
// turn.
float headingOf(float x, float z) { return std::atan2(-z, x); }

// The map has y up and z south, while the file has y north and z up, so the two swap and one
// changes sign.
void worldPosition(XmlOut& xml, vec3 point, float heading) {
  xml.open("WorldPosition")
      .attrVerbatim("x", numberText(double(point.x)))
      .attrVerbatim("y", numberText(-double(point.z)))
      .attrVerbatim("z", numberText(double(point.y)))
      .attrVerbatim("h", numberText(double(heading)))
      .attr("p", "0")
      .attr("r", "0")
      .close();
}

void writeFileHeader(XmlOut& xml, std::string_view description) {
  xml.declaration();
  xml.open("OpenSCENARIO");
  xml.open("FileHeader")
      .attr("revMajor", 1)
      .attr("revMinor", currentOscOptions().oscMinor)
      .attr("date", "2026-01-01T00:00:00")
      .attr("description", description)
      .attr("author", "Tarvane")
      .close();
}

// Gives one legal, distinct name per parameter, in the order of params, so that a parameter's
// index also finds its name. "my speed" becomes "my_speed" and "2nd" becomes "_2nd".
std::vector<std::string> parameterIdentifiers(const std::vector<ScenarioParameter>& params) {
  std::vector<std::string> names;
  std::set<std::string> taken;
  for (const ScenarioParameter& p : params) {
    std::string base;
    for (const char c : p.name) base += identifierByte(c, false) ? c : '_';
    if (base.empty() || !identifierByte(base[0], true)) base.insert(base.begin(), '_');
    std::string name = base;
    // Tries suffixes until one is free: a second "my_speed" becomes "my_speed_2", or "my_speed_3"
    // if that is already taken.
    for (int32_t k = 2; taken.count(name); ++k) name = base + "_" + std::to_string(k);
    taken.insert(name);
    names.push_back(name);
  }
  return names;
}

void writeLanePlace(XmlOut& xml, const XoscLanePlace& place) {
  xml.open("LanePosition")
      .attr("roadId", place.road)
      .attr("laneId", place.lane)
      .attr("offset", place.offset)
      .attr("s", place.s)
      .oneLine();
  // A half turn relative to the lane's own direction.
  if (place.reversed)
    xml.open("Orientation")
        .attr("type", "relative")
        .attr("h", "3.14159265")
        .attr("p", "0")
        .attr("r", "0")
        .close();
  else
    xml.body();
  xml.close();
}

XoscWriter::XoscWriter(const Network& network, const GeoCache& cache, const Scenario& scenario,
                       const OdrStats& stats)
    : network_(network),
      cache_(cache),
      scenario_(scenario),
      stats_(stats),
      names_(parameterIdentifiers(scenario.params)) {}

// An index outside the parameter list counts as unbound, so callers can use any result of 0 or
// more directly.
int32_t XoscWriter::boundParameter(const std::string& path) const {
  const int32_t p = scenario_.boundParameter(path);
  return p >= 0 && p < int32_t(scenario_.params.size()) ? p : -1;
}

// Gives the text of value * scale + add. With scale 3.6 and add -2, a value of 10 bound to nothing
// gives "34", and one bound to speed gives "${$speed * 3.6 - 2}".
std::string XoscWriter::valueText(const std::string& path, float value, double scale,
                                  double add) const {
  const int32_t p = boundParameter(path);
  if (p < 0) return numberText(double(value) * scale + add);
  const std::string ref = "$" + parameterName(p);
  const bool scaled = std::fabs(scale - 1.0) >= kUnitScale;
  if (!scaled && std::fabs(add) < kUnitScale) return ref;
  std::string text = "${" + ref;
  if (scaled) text += " * " + numberText(scale);
  // The sign is written as the operator and the size after it, which avoids "+ -2".
  if (add < -kUnitScale)
    text += " - " + numberText(-add);
  else if (add > kUnitScale)
    text += " + " + numberText(add);
  return text + "}";
}

// Builds a road's plan length on first request and keeps it. A road without geometry gets a
// default PlanLength, which is kept too.
const PlanLength& XoscWriter::planOf(uint32_t road) const {
  auto it = plans_.find(road);
  if (it != plans_.end()) return it->second;
  const RoadGeo* geo = cache_.findRoad(road);
  return plans_.emplace(road, geo ? PlanLength(geo->curve) : PlanLength()).first->second;
}

// Measures from where the exported road starts, not from the start of the map's curve: on a flat
// road with an offset of 20, s 50 becomes 30.
double XoscWriter::planS(uint32_t road, double s) const {
  auto it = stats_.roadMap.find(road);
  const double start = it == stats_.roadMap.end() ? 0.0 : it->second.sOffset;
  const PlanLength& plan = planOf(road);
  return plan.toPlan(s) - plan.toPlan(start);
}

// Average plan metres per curve metre between two places. A steady 10 % grade gives about 0.995. A
// span running backwards works too, as both differences change sign.
double XoscWriter::planRate(uint32_t road, double from, double to) const {
  double span = to - from;
  // Dividing by a tiny span would magnify rounding, so the rate is taken over the next metre; the
  // negated test sends NaN here as well.
  if (!(std::fabs(span) >= kShortestSpan)) {
    to = from + 1.0;
    span = 1.0;
  }
  const double rate = (planS(road, to) - planS(road, from)) / span;
  // Returning exactly 1 for a near match lets valueText leave the factor out.
  return std::isfinite(rate) && std::fabs(rate - 1.0) >= kPlanRateUnit ? rate : 1.0;
}

// Resolves a map lane to the exported road and lane id. Both refusals come before the first write,
// so out is untouched when this returns false.
bool XoscWriter::lanePlace(uint32_t road, int32_t lane, float s, float lateral, bool reversed,
                           const std::string& sPath, const std::string& lateralPath,
                           XoscLanePlace& out) const {
  auto it = stats_.roadMap.find(road);
  if (it == stats_.roadMap.end()) return false;
  const OdrRoadRef& ref = it->second;
  if (lane < 0 || lane >= int32_t(ref.laneIds.size())) return false;
  out.road = ref.road;
  out.lane = ref.laneIds[size_t(lane)];
  // The offset's sign is opposite to the map's lateral, in the number and in the parameter
  // expression alike.
  out.offset = lateralPath.empty() ? numberText(-double(lateral))
                                   : valueText(lateralPath, lateral, -1.0, 0.0);
  if (!sPath.empty() && boundParameter(sPath) >= 0) {
    // The parameter is a distance along the map's curve: it goes into plan
    // length at the grade between the road's start and the place.
    const double rate = planRate(road, ref.sOffset, double(s));
    // Subtracts the start offset at the same rate: with rate 1 and offset 20 the text is "${$start
    // - 20}". The end margins are not applied, as the parameter's value may change.
    out.s = valueText(sPath, s, rate, -rate * ref.sOffset);
  } else {
    // On a 100 metre road s stays within 0.5 and 99.5. On one shorter than a metre the outer max
    // keeps the upper limit from falling below the lower one.
    const double last = std::max(ref.length - kEndMargin, kEndMargin);
    out.s = numberText(std::max(kEndMargin, std::min(planS(road, double(s)), last)));
  }
  out.reversed = reversed;
  return true;
}

// Writes nothing to the XML when the place cannot be resolved.
bool XoscWriter::lanePosition(XmlOut& xml, uint32_t road, int32_t lane, float s, float lateral,
                              bool reversed, const std::string& sPath,
                              const std::string& lateralPath) const {
  XoscLanePlace place;
  if (!lanePlace(road, lane, s, lateral, reversed, sPath, lateralPath, place)) return false;
  writeLanePlace(xml, place);
  return true;
}

// An empty prefix means no parameter is looked up. A negative lane is taken as lane 0.
bool XoscWriter::lanePlaceOf(const LanePos& pos, const std::string& prefix,
                             XoscLanePlace& out) const {
  const std::string sPath = prefix.empty() ? std::string() : prefix + ".s";
  const std::string lateralPath = prefix.empty() ? std::string() : prefix + ".lateral";
  return lanePlace(pos.road, std::max(pos.lane, 0), pos.s, pos.lateral, false, sPath, lateralPath,
                   out);
}

// Gives the actor's own place and a point beyond the opposite side of the road, both at the height
// of the profile there.
bool XoscWriter::actorPoint(const ScenarioActor& actor, vec3& point, vec3& across) const {
  const Road* road = network_.findRoad(actor.road);
  const RoadGeo* geo = cache_.findRoad(actor.road);
  if (!road || !geo) return false;
  const Profile& profile = road->profile;
  const int32_t lanes = int32_t(profile.lanes.size());
  if (actor.lane < 0 || actor.lane >= lanes) return false;
  const float s = std::clamp(actor.s, 0.0f, std::max(geo->curve.length, 0.0f));
  const CurveFrame frame = geo->curve.frameAt(s);
  const float t = profile.laneCenterOffset(actor.lane, s) + actor.lateral;
  point = frame.pos + frame.lateral * t + vec3(0.0f, profile.laneHeightAt(s, t), 0.0f);
  // Picks the edge on the other side of the curve: with boundaries at -7 and 7, an actor at 3.5
  // gets -8, and one at -3.5 or exactly 0 gets 8.
  const float u = t > 0.0f ? profile.boundaryAt(0, s) - kAcrossBeyond
                           : profile.boundaryAt(lanes, s) + kAcrossBeyond;
  across = frame.pos + frame.lateral * u + vec3(0.0f, profile.laneHeightAt(s, u), 0.0f);
  return true;
}

// Falls back to 0 when no actor is marked, even for an empty list, so the index still needs a
// range check such as actorName makes.
int32_t XoscWriter::egoIndex() const {
  for (size_t i = 0; i < scenario_.actors.size(); ++i)
    if (scenario_.actors[i].ego) return int32_t(i);
  return 0;
}

std::string XoscWriter::stepName(uint32_t node, int32_t step) const {
  const std::vector<SignalPlanStep> plan = junctionSignalPlan(network_, cache_, node);
  return step >= 0 && step < int32_t(plan.size()) ? plan[size_t(step)].name : std::string();
}

// Returns 0 when the junction has no signal for that road.
int32_t XoscWriter::signalIdFor(uint32_t node, uint32_t road) const {
  for (const OdrController& c : stats_.controllers) {
    if (c.node != node) continue;
    for (const auto& [approach, signal] : c.approaches)
      if (approach == road) return signal;
  }
  return 0;
}

// Keeps the first message, since later ones may only follow from it, and returns false so that a
// caller can return the call itself.
bool XoscWriter::fail(const std::string& message) {
  if (error_.empty()) error_ = message;
  return false;
}

const std::string& XoscWriter::actorName(int32_t i) const {
  // Static, so the returned reference stays valid after the call.
  static const std::string none;
  return i >= 0 && i < int32_t(scenario_.actors.size()) ? scenario_.actors[size_t(i)].name : none;
}

}  // namespace tarvane
