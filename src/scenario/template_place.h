#pragma once

// The place quantities and helpers the per-template builders share.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "geometry/geo_cache.h"
#include "geometry/junction_topology.h"
#include "model/network.h"
#include "model/scenario.h"
#include "scenario/scenario_templates.h"

namespace tarvane {

// What a search over every lane of the map asks again at each try, kept for
// the search: a node's arms and lane connections, and a road's boundaries
// at a distance. Each costs a pass over all the lanes of a wide road.
struct PlaceSearchMemo {
  struct Junction {
    std::vector<JunctionArm> arms;
    std::vector<LaneConnection> connections;
    bool connected = false;
    // The connections' positions by arriving road and lane, and the first of
    // a road's with a turn: a search meets the node from every lane.
    std::map<std::pair<uint32_t, int32_t>, std::vector<uint32_t>> byLane;
    std::map<std::pair<uint32_t, uint8_t>, const LaneConnection*> firstOfRoad;
    bool indexed = false;
  };
  std::map<uint32_t, Junction> junctions;
  std::map<std::pair<uint32_t, uint32_t>, std::vector<float>> bounds;  // by road and s bits
  // The most lane a failed try asked for ahead of the ego and behind it.
  float wantAhead = 0.0f;
  float wantBehind = 0.0f;
};

// The s range of a road where an actor may stand: between its junctions'
// setbacks, less the stretch a split's connection takes, as the road is
// written out. False when the road has no geometry.
bool usableRange(const Network& net, const GeoCache& cache, const Road& road, float& start,
                 float& end);

// Metres of lane `lane` of the road from s, driving `way` (+1 along the road,
// -1 against it), that stay at least `width` wide; where the lane reaches the
// road's usable end that wide, the lanes leading on from the node there count
// too. Counted up to `need`; 0 when s lies outside the usable range.
float laneRun(const Network& net, const GeoCache& cache, uint32_t road, int32_t lane, float s,
              int32_t way, float width, float need);

// The narrowest lane a car takes, m: a car's width.
float carLaneWidth();

// Whether lane `lane` of the profile is at least `width` wide at s: the one
// rule by which templates keep their vehicles to lanes they fit in. A
// profile that varies is read at s, from `boundsAtS` when the caller has
// them; a plain one by its lanes' own widths.
bool laneTakes(const Profile& profile, int32_t lane, float s, float width,
               const std::vector<float>* boundsAtS = nullptr);

// An ego place on a drivable lane, with what the builders measure from it.
struct TemplatePlace {
  const Network* net = nullptr;
  const GeoCache* cache = nullptr;
  const Road* road = nullptr;
  const RoadGeo* geo = nullptr;
  uint32_t R = 0;
  int32_t L = 0;
  float s = 0.0f;
  int32_t dir = 1;     // the lane's direction sign, 0 counted as +1
  float start = 0.0f;  // usable s range between the junction setbacks
  float end = 0.0f;
  float length = 0.0f;
  float ahead = 0.0f;  // usable lane ahead of the ego
  float behind = 0.0f;
  float toNode = 0.0f;  // to the node the lane leads to
  uint32_t nodeAhead = 0;
  float side = 1.0f;                // times a lateral offset: to the driver's right
  PlaceSearchMemo* memo = nullptr;  // set by a search over many places

  float at(float d) const { return s + float(dir) * d; }
  int32_t laneSign(int32_t lane) const;
  // A lane of a type vehicles drive on, a car wide at the ego's s.
  bool drivable(int32_t lane) const;
  // A drivable lane of the same direction on the driver's left (L - dir) or
  // right (L + dir); -1 when neither fits.
  int32_t neighbourLane(int32_t lane, bool preferLeft) const;
  // The nearest drivable lane of the other direction (lower index on a tie); -1 none.
  int32_t oppositeLane(int32_t lane) const;
};

// The first sidewalk across from a lane, or 1 m beyond the outermost lane.
struct SidewalkPlace {
  int32_t lane = 0;
  float lateral = 0.0f;
};
SidewalkPlace sidewalkBeside(const TemplatePlace& p, int32_t lane, bool toRight);

// The scenario being built and its failure text.
struct TemplateBuild {
  const TemplatePlace& place;
  const ScenarioTemplate& tpl;
  Scenario& out;
  std::string* error;
  // A vehicle starts slower than the template's speed: the place allows no more.
  bool slowed = false;

  bool fail(const std::string& message) const;
  bool needsAhead(float metres) const;  // false (with the message) when less lies ahead
  // Tells a search how much lane the template asks for at this place.
  void wantsRoom(float ahead, float behind) const;
  void addEgo(float speed, int32_t lane = -1);
  int32_t addActor(const std::string& name, int32_t kind, int32_t lane, float s, float speed,
                   uint32_t road = 0);
  // One event with one condition about its own actor.
  ScenarioEvent& addEvent(int32_t actor, int32_t trigger, float value, int32_t other = 0);
};

// Speeds given in km/h, converted in single precision.
inline float kmh(float v) { return v / 3.6f; }

// Every vehicle of the built scenario stands where the road is written and
// has, on each lane it drives or changes into, room a car wide for its speed
// over the whole duration and a margin; false with the message otherwise.
bool runsFit(const TemplateBuild& b);

// Starts each vehicle no faster than its place allows (startSpeedAllowed),
// a parameter that sets the speed with it; false when one had to start
// slower than the template's speed.
bool fitStartSpeeds(const Network& net, const GeoCache& cache, Scenario& sc, PlaceSearchMemo* memo);

using TemplateBuilder = bool (*)(TemplateBuild&);
// A template and the builder that lays it out.
struct TemplateRow {
  ScenarioTemplate info;
  TemplateBuilder build;
};
// Every template, in index order.
std::span<const TemplateRow> templateRows();

}  // namespace tarvane
