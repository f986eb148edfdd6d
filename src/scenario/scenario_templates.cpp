/*
 * Builds a scenario from a numbered template, either at a given spot or at a spot found by
 * searching the map. A build turns road, lane and s into a TemplatePlace, lets the template's row
 * add actors and events through TemplateBuild, completes criteria and parameters, and only then
 * checks the runs and lowers start speeds. For road 0 the search repeats that build along the
 * roads, longest first. Its tries share one PlaceSearchMemo, where a try that lacks room leaves
 * the lengths it wanted; these steer a second pass and the final error text.
 */
#include "scenario/scenario_templates.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "model/enums.h"
#include "scenario/template_place.h"

namespace tarvane {

namespace {

// Ego offsets tried on each lane: from its beginning, then back from its end.
constexpr float kSearchOffsets[] = {15.0f, 60.0f, 120.0f, -300.0f, -150.0f};

// A direction of 0 counts as forward, so the result can serve as a loop step, as in
// sidewalkBeside, without ever standing still.
int32_t signOf(int32_t dir) { return dir < 0 ? -1 : 1; }

// How near the ego may start to either end of a road's usable range, m.
constexpr float kEndMargin = 1.0f;

// The place quantities; false when the place is no drivable lane.
bool makePlace(const Network& net, const GeoCache& cache, uint32_t road, int32_t lane, float s,
               TemplatePlace& p, PlaceSearchMemo* memo) {
  p.memo = memo;
  p.net = &net;
  p.cache = &cache;
  p.road = net.findRoad(road);
  p.geo = cache.findRoad(road);
  if (!p.road || !p.geo || lane < 0 || lane >= int32_t(p.road->profile.lanes.size()) ||
      !p.road->profile.lanes[size_t(lane)].isDrivable())
    return false;
  p.R = road;
  p.L = lane;
  p.dir = signOf(p.road->profile.lanes[size_t(lane)].dir);
  p.length = p.geo->curve.length;
  usableRange(net, cache, *p.road, p.start, p.end);
  // An s off the usable range is moved onto it instead of being refused: with a range of 5 to 95,
  // 200 becomes 94 and 0 becomes 6. Builders must therefore read place.s, not the s that was asked
  // for.
  if (s > p.end - kEndMargin)
    s = p.end - kEndMargin;
  else if (s < p.start + kEndMargin)
    s = p.start + kEndMargin;
  // A lane that has not begun or has ended here (an entrance lane before
  // its taper), or is too narrow for a car, is no place to start.
  const std::vector<float>* bounds = nullptr;
  // Boundaries depend on the road and s but not on the lane, so tries on several lanes share one
  // entry. The bit pattern of s makes the key an exact match. Without a memo, or with a constant
  // profile, bounds stays null.
  if (memo && p.road->profile.varies()) {
    auto [at, fresh] = memo->bounds.try_emplace({road, std::bit_cast<uint32_t>(s)});
    if (fresh) p.road->profile.boundariesAt(s, at->second);
    bounds = &at->second;
  }
  if (!laneTakes(p.road->profile, lane, s, carLaneWidth(), bounds)) return false;
  p.s = s;
  // Room is measured in the ego's direction of travel: at s = 20 in a range of 5 to 95, a forward
  // lane has 75 ahead and 15 behind, a backward lane the reverse.
  p.ahead = p.dir > 0 ? p.end - s : s - p.start;
  p.behind = p.dir > 0 ? s - p.start : p.end - s;
  // Unlike ahead, this runs to the end of the whole curve, not of the usable range.
  p.toNode = p.dir > 0 ? p.length - s : s;
  p.nodeAhead = p.dir > 0 ? p.road->b : p.road->a;
  p.side = p.dir > 0 ? 1.0f : -1.0f;
  return true;
}

// Every template's last steps.
void finish(const ScenarioTemplate& tpl, Scenario& out) {
  // Runs after the row's builder, so it replaces whatever control the builder gave the ego.
  if (tpl.ncap)
    for (ScenarioActor& a : out.actors)
      if (a.ego) a.control = 1;
  // A list that already opens with a no-collision criterion keeps the template's own values;
  // otherwise a default goes in front and the others move back by one.
  if (out.criteria.empty() || out.criteria.front().kind != kCriterionNoCollision) {
    ScenarioCriterion none;
    none.kind = kCriterionNoCollision;
    none.actor = -1;
    none.value = 0.0f;
    out.criteria.insert(out.criteria.begin(), none);
  }
  out.applyParameters();
}

}  // namespace

// Does not check the index: the lane must exist on the place's road.
int32_t TemplatePlace::laneSign(int32_t lane) const {
  return signOf(road->profile.lanes[size_t(lane)].dir);
}

// The answer holds at the ego's s; elsewhere on the same road the lane may be narrower or absent.
// The range test must stay ahead of the indexing.
bool TemplatePlace::drivable(int32_t lane) const {
  return lane >= 0 && lane < int32_t(road->profile.lanes.size()) &&
         road->profile.lanes[size_t(lane)].isDrivable() &&
         laneTakes(road->profile, lane, s, carLaneWidth());
}

// Lane indexes rise towards the right of a forward lane. From lane 2, left is 1 and right is 3
// when it runs forward, and the other way round when it runs backward. preferLeft sets only which
// side is tried first; -1 means neither side has a drivable lane in the same direction.
int32_t TemplatePlace::neighbourLane(int32_t lane, bool preferLeft) const {
  const int32_t d = laneSign(lane);
  const int32_t left = lane - d;
  const int32_t right = lane + d;
  const int32_t order[2] = {preferLeft ? left : right, preferLeft ? right : left};
  for (int32_t c : order)
    if (drivable(c) && laneSign(c) == d) return c;
  return -1;
}

// Takes the nearest drivable lane running the other way, the lower index on a tie: from forward
// lane 2 with opposing lanes 0 and 1 it returns 1. Returns -1 when there is none.
int32_t TemplatePlace::oppositeLane(int32_t lane) const {
  const int32_t d = laneSign(lane);
  int32_t best = -1;
  for (int32_t i = 0; i < int32_t(road->profile.lanes.size()); ++i) {
    if (!drivable(i) || laneSign(i) != -d) continue;
    if (best < 0 || std::abs(i - lane) < std::abs(best - lane)) best = i;
  }
  return best;
}

// Steps outward from the lane to the first sidewalk. When there is none, the place lies 1 m beyond
// the edge of the last lane on that side: 2.75 m from the centre of a lane 3.5 m wide. Right and
// left are the ego's, even when the lane given runs against it. The lane must be a valid index.
SidewalkPlace sidewalkBeside(const TemplatePlace& p, int32_t lane, bool toRight) {
  const std::vector<ProfileLane>& lanes = p.road->profile.lanes;
  const int32_t step = toRight ? p.dir : -p.dir;
  int32_t outer = lane;
  for (int32_t i = lane; i >= 0 && i < int32_t(lanes.size()); i += step) {
    if (lanes[size_t(i)].type == LaneSidewalk) return {i, 0.0f};
    outer = i;
  }
  const float away = toRight ? p.side : -p.side;
  return {outer, (lanes[size_t(outer)].width * 0.5f + 1.0f) * away};
}

// Returns false in every case, so that a builder can leave with the message in one statement.
bool TemplateBuild::fail(const std::string& message) const {
  if (error) *error = message;
  return false;
}

bool TemplateBuild::needsAhead(float metres) const {
  if (place.ahead >= metres) return true;
  wantsRoom(metres, 0.0f);
  return fail(tpl.title + " needs " + std::to_string(int32_t(metres)) +
              " m of lane ahead of the ego.");
}

// Each maximum is kept on its own: tries wanting 80 ahead with 10 behind and 50 ahead with 30
// behind leave 80 and 30, more than either asked for together.
void TemplateBuild::wantsRoom(float ahead, float behind) const {
  if (!place.memo) return;
  place.memo->wantAhead = std::max(place.memo->wantAhead, ahead);
  place.memo->wantBehind = std::max(place.memo->wantBehind, behind);
}

void TemplateBuild::addEgo(float speed, int32_t lane) {
  const int32_t i = addActor("Ego", 0, lane < 0 ? place.L : lane, place.s, speed);
  out.actors[size_t(i)].ego = true;
}

// Road 0 stands for the ego's road. The result is an index, which stays valid as further actors
// are added, and is what addEvent takes as its actor.
int32_t TemplateBuild::addActor(const std::string& name, int32_t kind, int32_t lane, float s,
                                float speed, uint32_t road) {
  ScenarioActor a;
  a.name = name;
  a.kind = kind;
  a.road = road ? road : place.R;
  a.lane = lane;
  a.s = s;
  a.speed = speed;
  out.actors.push_back(std::move(a));
  return int32_t(out.actors.size()) - 1;
}

// The reference is for adjusting the event at once: the next call may reallocate the vector and
// leave it dangling.
ScenarioEvent& TemplateBuild::addEvent(int32_t actor, int32_t trigger, float value, int32_t other) {
  ScenarioCondition c;
  c.kind = trigger;
  c.subject = -1;
  c.other = other;
  c.value = value;
  ScenarioEvent e;
  e.actor = actor;
  e.when.push_back(c);
  out.events.push_back(std::move(e));
  return out.events.back();
}

const ScenarioTemplate& scenarioTemplate(int32_t index) {
  return templateRows()[size_t(std::clamp(index, 0, kScenarioTemplateCount - 1))].info;
}

// Leaves index untouched when no row matches.
bool findScenarioTemplate(const std::string& id, int32_t& index) {
  for (int32_t i = 0; i < kScenarioTemplateCount; ++i)
    if (templateRows()[size_t(i)].info.id == id) {
      index = i;
      return true;
    }
  return false;
}

namespace {

// `slower` (when given) tells whether a vehicle starts slower than the
// template's speed, as the place allows no more.
bool buildAt(int32_t index, const Network& network, const GeoCache& cache, uint32_t road,
             int32_t lane, float s, Scenario& out, std::string* error, PlaceSearchMemo* memo,
             bool* slower = nullptr) {
  TemplatePlace place;
  if (!makePlace(network, cache, road, lane, s, place, memo)) {
    if (error) *error = "Start the ego on a driving lane.";
    return false;
  }
  if (index < 0 || index >= kScenarioTemplateCount) {
    if (error) *error = "Unknown scenario.";
    return false;
  }
  const TemplateRow& row = templateRows()[size_t(index)];
  const ScenarioTemplate& tpl = row.info;
  // From here on the caller's scenario is overwritten, even if the build then fails.
  out = Scenario{};
  out.name = tpl.title;
  out.kind = tpl.id;
  TemplateBuild build{place, tpl, out, error};
  if (!row.build(build)) return false;
  finish(tpl, out);
  if (!runsFit(build)) return false;
  // A place that allows less speed does not fail the build; only slower tells of it, whether the
  // speed was lowered here or by the row's builder.
  const bool fits = fitStartSpeeds(network, cache, out, memo);
  if (slower) *slower = !fits || build.slowed;
  return true;
}

}  // namespace

bool buildFromTemplate(int32_t index, const Network& network, const GeoCache& cache, uint32_t road,
                       int32_t lane, float s, Scenario& out, std::string* error) {
  return buildAt(index, network, cache, road, lane, s, out, error, nullptr);
}

namespace {

// A road without geometry gets length 0 and so sorts behind the others.
struct Candidate {
  const Road* road;
  const RoadGeo* geo;
  float length;
};

// A search's tries: what they keep between them and the first failure.
struct PlaceSearch {
  int32_t index;
  const Network& network;
  const GeoCache& cache;
  Scenario& out;
  PlaceSearchMemo memo;
  std::string first;
  bool haveFirst = false;
  int32_t failures = 0;
  std::string message;

  // The first place where a vehicle starts slower than the template's
  // speed: taken when no place allows the speed.
  Scenario slower;
  bool haveSlower = false;

  // True ends the search with the scenario in out. A slowed build counts as a failure, but the
  // first one is copied, because the next try overwrites out.
  bool tryAt(const Road& road, int32_t lane, float at) {
    message.clear();
    bool slowed = false;
    if (buildAt(index, network, cache, road.id, lane, at, out, &message, &memo, &slowed)) {
      if (!slowed) return true;
      if (!haveSlower) {
        slower = out;
        haveSlower = true;
      }
      ++failures;
      return false;
    }
    if (!haveFirst) {
      first = message;
      haveFirst = true;
    }
    ++failures;
    return false;
  }

  // A lane with the room the failed tries asked for, too short for the
  // offsets to leave it (an arm of a single junction), holds the template
  // from where that room begins.
  bool tryWhereTheRoomBegins(const std::vector<Candidate>& roads) {
    const float want = memo.wantAhead + memo.wantBehind;
    if (memo.wantAhead <= 0.0f) return false;
    for (const Candidate& c : roads) {
      float start = 0.0f, end = 0.0f;
      // The margin comes off because makePlace keeps the ego 1 m from the range's start, even when
      // no room behind is wanted.
      if (!usableRange(network, cache, *c.road, start, end) || end - start - kEndMargin < want)
        continue;
      const std::vector<ProfileLane>& lanes = c.road->profile.lanes;
      for (int32_t l = 0; l < int32_t(lanes.size()); ++l) {
        if (!lanes[size_t(l)].isDrivable()) continue;
        const bool along = signOf(lanes[size_t(l)].dir) > 0;
        // With a range of 5 to 95 and 60 wanted ahead and 20 behind, a forward lane is tried at 25
        // and a backward one at 75; both leave 70 ahead.
        if (tryAt(*c.road, l, along ? start + memo.wantBehind : end - memo.wantBehind)) return true;
      }
    }
    return false;
  }
};

}  // namespace

bool buildScenario(int32_t index, const Network& network, const GeoCache& cache, uint32_t road,
                   int32_t lane, float s, Scenario& out, std::string* error) {
  if (road != 0) return buildFromTemplate(index, network, cache, road, lane, s, out, error);

  // Junction templates ask for node degrees at every try.
  TopologyScope topology(network);
  std::vector<Candidate> roads;
  roads.reserve(network.roads.size());
  for (const Road& r : network.roads) {
    const RoadGeo* geo = cache.findRoad(r.id);
    roads.push_back({&r, geo, geo ? geo->curve.length : 0.0f});
  }
  // Equal lengths keep the map's order, so a map always gives the same place.
  std::stable_sort(roads.begin(), roads.end(),
                   [](const Candidate& x, const Candidate& y) { return x.length > y.length; });

  PlaceSearch search{index, network, cache, out};
  float longest = 0.0f;  // the most lane a place on the map can have ahead and behind
  for (const Candidate& c : roads) {
    float start = 0.0f, end = 0.0f;
    if (!usableRange(network, cache, *c.road, start, end)) continue;
    const std::vector<ProfileLane>& lanes = c.road->profile.lanes;
    for (int32_t l = 0; l < int32_t(lanes.size()); ++l) {
      if (!lanes[size_t(l)].isDrivable()) continue;
      longest = std::max(longest, end - start - kEndMargin);
      const int32_t dir = signOf(lanes[size_t(l)].dir);
      for (float a : kSearchOffsets) {
        float at;
        // Offsets follow the lane's direction: in a range of 0 to 200, 15 means 15 on a forward
        // lane and 185 on a backward one, and -150 means 50 and 150.
        if (a > 0.0f)
          at = dir > 0 ? start + a : end - a;
        else
          at = dir > 0 ? end + a : start - a;
        // Skipped before a try, since makePlace would otherwise pull the spot onto the range's end
        // and test a place the offset does not mean.
        if (at < start || at > end) continue;
        if (search.tryAt(*c.road, l, at)) return true;
        if (search.failures > kPlaceSearchPatience) break;
      }
    }
  }
  const float want = search.memo.wantAhead + search.memo.wantBehind;
  // The slowed scenario is used only after this second pass, so a place with full speed still wins
  // over it.
  if (want <= longest && search.tryWhereTheRoomBegins(roads)) return true;
  if (search.haveSlower) {
    out = std::move(search.slower);
    return true;
  }
  if (error) {
    *error = "No place on this map fits: " + scenarioTemplate(index).requirement;
    if (search.haveFirst) *error += " (" + search.first + ")";
    // Rounding the want up and the longest down keeps the two figures apart: 80.2 against 80.1
    // reads as 81 and 80.
    if (want > longest)
      *error += "; no road of this map has " + std::to_string(int32_t(std::ceil(want))) +
                " m of lane between its junctions and ends (" +
                std::to_string(int32_t(std::floor(longest))) + " m at most)";
  }
  return false;
}

}  // namespace tarvane
