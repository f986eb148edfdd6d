#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <stdexcept>
#include <string>

#include "diag/log.h"
#include "files/base64.h"
#include "files/json_internal.h"
#include "files/json_scan.h"
#include "files/json_tape.h"
#include "files/profile_json.h"
#include "files/quick_records.h"
#include "model/catalog.h"
#include "model/enums.h"
#include "model/refusal.h"

namespace tarvane {

int32_t junctionControlFromLabel(std::string_view label) {
  for (int32_t i = 0; i <= ControlRoundabout; ++i)
    if (label == junctionControlName(i)) return i;
  return ControlPriority;
}

namespace {

static_assert(std::endian::native == std::endian::little,
              "terrain arrays are stored as little-endian floats");

constexpr float kLegacyPierSpacing = 24.0f;
// How many legacy piers a file may stand. A pier's geometry takes some
// 45 us to build: one pier for every 512 bytes of text keeps them under a
// second per 10 MB, however long the roads that ask for them.
constexpr size_t kLegacyPierFloor = 4096;
constexpr size_t kBytesPerLegacyPier = 512;

// Maps older than version 2 had a per-road "pillars" switch (on unless set
// off) that stood piers under raised roads; such roads get them once after
// reading, up to the file's budget; the log names what was left out. A map
// whose ids are used up to the last one has none left for them and is
// refused rather than given ids that wrap round.
void placeLegacyPiers(Network& net, const std::vector<uint32_t>& roads, size_t inputBytes) {
  const size_t budget = std::max(kLegacyPierFloor, inputBytes / kBytesPerLegacyPier);
  size_t placed = 0;
  size_t cut = 0;      // piers dropped from the road that used up the budget
  size_t skipped = 0;  // roads after it, left without piers
  std::vector<const Road*> raised;
  for (uint32_t road : roads)
    if (const Road* r = net.findRoad(road)) raised.push_back(r);
  // Piers change no road: the roads at each node are looked at once.
  const NodeReachTable reach = net.reachTable(raised);
  for (uint32_t road : roads) {
    if (placed == budget) {
      ++skipped;
      continue;
    }
    const int32_t n = net.autoPiers(road, kLegacyPierSpacing, &reach);
    if (n < 0) throw std::runtime_error(net.noIdLeftText());
    const size_t keep = std::min(size_t(n), budget - placed);
    // The new piers are the last ones, with the last ids.
    const size_t drop = size_t(n) - keep;
    net.piers.resize(net.piers.size() - drop);
    net.nextId -= uint32_t(drop);
    cut += drop;
    placed += keep;
  }
  if (cut > 0 || skipped > 0)
    logMessage(
        "older map: %zu piers placed under raised roads, %zu more left out and %zu road(s) "
        "left without piers (at most %zu for a file of %zu bytes)",
        placed, cut, skipped, budget, inputBytes);
}

// ---- Nodes -------------------------------------------------------------------

std::vector<uint32_t> readIds(const Json& obj, const char* key) {
  std::vector<uint32_t> out;
  for (const Json& v : jsonList(obj, key)) out.push_back(jsonU32(v));
  return out;
}

std::vector<int32_t> readInts(const Json& obj, const char* key) {
  std::vector<int32_t> out;
  for (const Json& v : jsonList(obj, key)) out.push_back(jsonI32(v));
  return out;
}

SignalPhase phaseFromJson(const Json& v) {
  SignalPhase p;
  p.allRed = readF32(v, "allRed", 2.0f);
  p.green = readF32(v, "green", 25.0f);
  p.roads = readIds(v, "roads");
  p.yellow = readF32(v, "yellow", 3.0f);
  return p;
}

SignalProgram programFromJson(const Json& v) {
  SignalProgram p;
  p.enabled = readBool(v, "enabled", false);
  p.offset = readF32(v, "offset", 0.0f);
  for (const Json& g : jsonList(v, "groups")) {
    SignalGroup group;
    group.kind = readClamped(g, "kind", 0, 0, 2);
    group.name = readString(g, "name", "");
    group.roads = readIds(g, "roads");
    group.turns = static_cast<uint8_t>(readI32(g, "turns", 0) & 0xFF);
    p.groups.push_back(std::move(group));
  }
  for (const Json& d : jsonList(v, "detectors")) {
    SignalDetector det;
    det.button = readBool(d, "button", false);
    det.distance = readF32(d, "distance", 30.0f);
    det.lane = readI32(d, "lane", -1);
    det.length = readF32(d, "length", 2.0f);
    det.name = readString(d, "name", "");
    det.road = readU32(d, "road", 0);
    p.detectors.push_back(std::move(det));
  }
  for (const Json& s : jsonList(v, "stages")) {
    SignalStage stage;
    stage.actuated = readBool(s, "actuated", false);
    stage.detectors = readInts(s, "detectors");
    stage.duration = readF32(s, "duration", 20.0f);
    stage.gap = readF32(s, "gap", 3.0f);
    stage.maxGreen = readF32(s, "maxGreen", 40.0f);
    stage.minGreen = readF32(s, "minGreen", 5.0f);
    stage.name = readString(s, "name", "");
    for (const Json& st : jsonList(s, "states"))
      stage.states.push_back(std::clamp(jsonI32(st), 0, static_cast<int32_t>(SignalOff)));
    // One state per group; a group without one stays red.
    stage.states.resize(p.groups.size(), SignalRed);
    p.stages.push_back(std::move(stage));
  }
  return p;
}

Node nodeFromJson(const Json& v) {
  Node n;
  n.id = jsonU32(jsonRequired(v, "id"));
  n.pos = vec3FromJson(jsonRequired(v, "pos"), "pos");
  n.bindNode = readU32(v, "bindNode", 0);
  n.bindWorld = readString(v, "bindWorld", "");
  const std::string control = readString(v, "control", "");
  if (!control.empty())
    n.control = junctionControlFromLabel(control);
  else if (readBool(v, "trafficLights", false))
    n.control = ControlSignals;  // maps from before the control list
  n.cornerRadius = readF32(v, "cornerRadius", 4.0f);
  n.islandRadius = readF32(v, "islandRadius", 7.0f);
  n.roundaboutRadius = readF32(v, "roundaboutRadius", 16.0f);
  n.signalOffset = readF32(v, "signalOffset", 0.0f);
  n.split = readBool(v, "split", false);
  n.trunk = readU32(v, "trunk", 0);
  for (const Json& b : jsonList(v, "banned")) {
    const uint32_t to = jsonU32(b.at(1));
    n.banned.emplace_back(jsonU32(b.at(0)), to);
  }
  for (const Json& p : jsonList(v, "phases")) n.phases.push_back(phaseFromJson(p));
  if (const Json* program = jsonMember(v, "program")) n.program = programFromJson(*program);
  n.manualLinks = readBool(v, "manualLinks", false);
  for (const Json& l : jsonList(v, "links")) {
    LaneLink link;
    link.toLane = jsonI32(l.at(3));
    link.toRoad = jsonU32(l.at(2));
    link.fromLane = jsonI32(l.at(1));
    link.fromRoad = jsonU32(l.at(0));
    n.links.push_back(link);
  }
  for (const Json& r : jsonList(v, "rules")) {
    ApproachRule rule;
    rule.rule = std::clamp(jsonI32(r.at(1)), 0, 3);
    rule.road = jsonU32(r.at(0));
    n.rules.push_back(rule);
  }
  return n;
}

// ---- Roads and what stands on them -----------------------------------------

Road roadFromJson(const Json& v) {
  Road r;
  r.id = jsonU32(jsonRequired(v, "id"));
  r.a = jsonU32(jsonRequired(v, "a"));
  r.b = jsonU32(jsonRequired(v, "b"));
  r.profile = profileFromJson(jsonRequired(v, "profile"));
  for (const Json& p : jsonList(v, "ctrl")) r.ctrl.push_back(vec3FromJson(p, "ctrl"));
  r.arrows = readBool(v, "arrows", true);
  r.bank = readF32(v, "bank", 0.0f);
  r.bankMax = readF32(v, "bankMax", 7.0f);
  r.bankMode = readClamped(v, "bankMode", 0, 0, BankFixed);
  r.crosswalkA = readBool(v, "crosswalkA", true);
  r.crosswalkB = readBool(v, "crosswalkB", true);
  r.lightModel = readI32(v, "lightModel", 0);
  r.lightSpacing = readF32(v, "lightSpacing", 24.0f);
  r.lightsLeft = readBool(v, "lightsLeft", false);
  r.lightsRight = readBool(v, "lightsRight", true);
  r.offA = readF32(v, "offA", 0.0f);
  r.offB = readF32(v, "offB", 0.0f);
  r.stopLineA = readBool(v, "stopLineA", true);
  r.stopLineB = readBool(v, "stopLineB", true);
  r.treeModel = readI32(v, "treeModel", 0);
  r.treeSpacing = readF32(v, "treeSpacing", 12.0f);
  r.treesLeft = readBool(v, "treesLeft", false);
  r.treesRight = readBool(v, "treesRight", false);
  return r;
}

Decal decalFromJson(const Json& v) {
  Decal d;
  d.id = jsonU32(jsonRequired(v, "id"));
  d.kind = readClamped(v, "kind", 0, 0, kDecalKindCount - 1);
  d.length = readF32(v, "length", 5.0f);
  d.pos = vec3FromJson(jsonRequired(v, "pos"), "pos");
  d.road = readU32(v, "road", 0);
  d.rot = readF32(v, "rot", 0.0f);
  d.s = readF32(v, "s", 0.0f);
  d.t = readF32(v, "t", 0.0f);
  return d;
}

// False for a sign whose kind is in no catalogue row: such signs are left out.
bool signFromJson(const Json& v, Sign& s) {
  s.id = jsonU32(jsonRequired(v, "id"));
  s.facing = readI32(v, "facing", 1) < 0 ? -1 : 1;
  const int32_t kind = signKindIndex(readString(v, "kind", "stop"));
  s.lateral = readF32(v, "lateral", 0.0f);
  s.road = readU32(v, "road", 0);
  s.s = readF32(v, "s", 0.0f);
  s.value = readF32(v, "value", 50.0f);
  s.kind = kind;
  return kind >= 0;
}

Pier pierFromJson(const Json& v) {
  Pier p;
  p.id = jsonU32(jsonRequired(v, "id"));
  p.lateral = readF32(v, "lateral", 0.0f);
  p.road = readU32(v, "road", 0);
  p.s = readF32(v, "s", 0.0f);
  p.width = readF32(v, "width", 0.0f);
  return p;
}

Route routeFromJson(const Json& v) {
  Route r;
  r.name = readString(v, "name", "Route");
  for (const Json& p : jsonList(v, "points")) r.points.push_back(lanePosFromJson(p));
  return r;
}

Barrier barrierFromJson(const Json& v) {
  Barrier b;
  b.id = jsonU32(jsonRequired(v, "id"));
  b.kind = readClamped(v, "kind", 0, 0, kBarrierTypeCount - 1);
  b.line = readClamped(v, "line", LineRightEdge, 0, LineOffset);
  b.road = readU32(v, "road", 0);
  b.s0 = readF32(v, "s0", 0.0f);
  b.s1 = readF32(v, "s1", 0.0f);
  b.shift = readF32(v, "shift", 0.0f);
  return b;
}

Area areaFromJson(const Json& v) {
  Area a;
  a.height = readF32(v, "height", 0.15f);
  a.id = jsonU32(jsonRequired(v, "id"));
  a.kind = readClamped(v, "kind", 0, 0, AreaRaisedIsland);
  for (const Json& p : jsonList(v, "pts")) {
    const float z = jsonF32(p.at(1), "pts");
    a.pts.emplace_back(jsonF32(p.at(0), "pts"), z);
  }
  a.road = readU32(v, "road", 0);
  return a;
}

Tunnel tunnelFromJson(const Json& v) {
  Tunnel t;
  t.autoPlaced = readBool(v, "auto", false);
  t.diameter = readF32(v, "diameter", 0.0f);
  t.id = jsonU32(jsonRequired(v, "id"));
  t.road = readU32(v, "road", 0);
  t.s0 = readF32(v, "s0", 0.0f);
  t.s1 = readF32(v, "s1", 0.0f);
  return t;
}

Prop propFromJson(const Json& v) {
  Prop p;
  p.id = jsonU32(jsonRequired(v, "id"));
  p.model = readString(v, "model", "");
  p.pos = vec3FromJson(jsonRequired(v, "pos"), "pos");
  p.scale = readF32(v, "scale", 1.0f);
  p.yaw = readF32(v, "yaw", 0.0f);
  return p;
}

// ---- Map-wide objects --------------------------------------------------------

Underlay underlayFromJson(const Json& v) {
  Underlay u;
  if (const Json* affine = jsonMember(v, "affine");
      affine && affine->is_array() && affine->size() == 6) {
    for (size_t i = 0; i < 6; ++i) u.affine[i] = jsonF64((*affine)[i], "affine", u.affine[i]);
  }
  u.colourBy = readI32(v, "colourBy", 0);
  u.heightOffset = readF32(v, "heightOffset", 0.0f);
  u.kind = readClamped(v, "kind", 0, 0, 2);
  u.name = readString(v, "name", "");
  u.opacity = readF32(v, "opacity", 0.7f);
  u.path = readString(v, "path", "");
  u.pointSize = readF32(v, "pointSize", 2.0f);
  u.visible = readBool(v, "visible", true);
  return u;
}

GeoOrigin geoOriginFromJson(const Json& v) {
  GeoOrigin g;
  g.valid = true;
  g.crs = readClamped(v, "crs", 0, 0, 2);
  g.height0 = readF64(v, "height0", 0.0);
  g.lat = readF64(v, "lat", 0.0);
  g.lon = readF64(v, "lon", 0.0);
  g.north = readF64(v, "north", 0.0);
  g.scale = readF64(v, "scale", 1.0);
  if (!(g.scale >= 1e-6)) g.scale = 1e-6;  // also catches NaN
  g.utmSouth = readBool(v, "utmSouth", false);
  g.utmZone = readClamped(v, "utmZone", 0, 0, 60);
  g.vdatum = readClamped(v, "vdatum", 0, 0, 2);
  return g;
}

// The samples of a Base64 array, or none when it does not hold exactly `count`.
SharedSamples samplesFromJson(const Json& v, size_t count) {
  if (!v.is_string()) jsonString(v);  // fails with the library's message
  const std::vector<uint8_t> bytes = base64Decode(v.get_ref<const std::string&>());
  if (bytes.size() != count * sizeof(float)) return {};
  SharedSamples samples = SharedSamples::make(count, 0.0f);
  if (count > 0) std::memcpy(samples.mutableData(), bytes.data(), bytes.size());
  return samples;
}

void readTerrain(const Json& v, Terrain& t) {
  const int32_t res = readI32(v, "res", 513);  // before separate x and z counts
  t.resX = std::clamp(readI32(v, "resX", res), 2, kMaxTerrainSamples);
  t.resZ = std::clamp(readI32(v, "resZ", res), 2, kMaxTerrainSamples);
  // Every grid position divides by the cell: one that is not a positive size
  // would make the terrain unusable, so it falls back to the default.
  const Json* cell = jsonMember(v, "cell");
  t.cell = cell ? jsonToFloat(*cell, kDefaultCell) : kDefaultCell;
  if (!(t.cell > 0.0f) || !std::isfinite(t.cell)) t.cell = kDefaultCell;
  if (const Json* origin = jsonMember(v, "origin")) {
    t.originZ = jsonF32(origin->at(1), "origin", kDefaultOrigin);
    t.originX = jsonF32(origin->at(0), "origin", kDefaultOrigin);
  }
  const size_t count = static_cast<size_t>(t.resX) * static_cast<size_t>(t.resZ);
  if (const Json* heights = jsonMember(v, "heights")) {
    t.heights = samplesFromJson(*heights, count);
    if (!t.heights.empty()) t.updateHeightRange();
  }
  if (const Json* water = jsonMember(v, "water")) t.water = samplesFromJson(*water, count);
}

template <typename T>
uint64_t largestId(const std::vector<T>& table) {
  uint64_t id = 0;
  for (const T& rec : table) id = std::max<uint64_t>(id, rec.id);
  return id;
}

// Nodes, roads and piers read while the text was parsed (see ListReader).
struct ReadLists {
  std::vector<Node> nodes;
  std::vector<Road> roads;
  std::vector<Pier> piers;
  std::vector<bool> pillars;  // each road's old "pillars" switch
  bool oddPillars = false;    // a switch that is not a boolean: left to the full read
};

// The list under a key that a ListReader emptied: it must be the array it
// emptied, anything else is left to the full read.
void checkEmptied(const Json& doc, const char* key) {
  const Json* v = jsonMember(doc, key);
  if (v && !(v->is_array() && v->empty())) throw std::runtime_error("list left to the full read");
}

void readMap(const Json& doc, Network& net, ReadLists* lists, size_t inputBytes) {
  net.nextId = readU32(doc, "nextId", 1);
  if (lists) {
    checkEmptied(doc, "nodes");
    net.nodes = std::move(lists->nodes);
  } else {
    const Json::array_t& nodes = jsonList(doc, "nodes");
    net.nodes.reserve(nodes.size());
    for (const Json& v : nodes) net.nodes.push_back(nodeFromJson(v));
  }

  const int32_t version = readI32(doc, "version", 1);
  std::vector<uint32_t> legacyPierRoads;
  if (lists) {
    checkEmptied(doc, "roads");
    if (version < 2 && lists->oddPillars) throw std::runtime_error("left to the full read");
    net.roads = std::move(lists->roads);
    for (size_t i = 0; i < net.roads.size(); ++i)
      if (version < 2 && lists->pillars[i]) legacyPierRoads.push_back(net.roads[i].id);
  } else {
    const Json::array_t& roads = jsonList(doc, "roads");
    net.roads.reserve(roads.size());
    for (const Json& v : roads) {
      net.roads.push_back(roadFromJson(v));
      if (version < 2 && readBool(v, "pillars", true))
        legacyPierRoads.push_back(net.roads.back().id);
    }
  }

  for (const Json& v : jsonList(doc, "decals")) net.decals.push_back(decalFromJson(v));
  for (const Json& v : jsonList(doc, "signs")) {
    Sign s;
    if (signFromJson(v, s)) net.signs.push_back(s);
  }
  if (lists) {
    checkEmptied(doc, "piers");
    net.piers = std::move(lists->piers);
  } else {
    for (const Json& v : jsonList(doc, "piers")) net.piers.push_back(pierFromJson(v));
  }
  for (const Json& v : jsonList(doc, "scenarios")) net.scenarios.push_back(scenarioFromJson(v));
  for (const Json& v : jsonList(doc, "routes")) net.routes.push_back(routeFromJson(v));
  for (const Json& v : jsonList(doc, "barriers")) net.barriers.push_back(barrierFromJson(v));
  for (const Json& v : jsonList(doc, "areas")) {
    Area a = areaFromJson(v);
    if (a.pts.size() >= 3) net.areas.push_back(std::move(a));
  }
  for (const Json& v : jsonList(doc, "tunnels")) net.tunnels.push_back(tunnelFromJson(v));
  for (const Json& v : jsonList(doc, "props")) net.props.push_back(propFromJson(v));
  for (const Json& v : jsonList(doc, "library")) net.library.push_back(profileFromJson(v));
  for (const Json& v : jsonList(doc, "underlays")) net.underlays.push_back(underlayFromJson(v));
  net.attribution = readString(doc, "attribution", "");
  net.country = readString(doc, "country", "");
  if (const Json* geo = jsonMember(doc, "geoOrigin")) net.geoOrigin = geoOriginFromJson(*geo);
  if (const Json* terrain = jsonMember(doc, "terrain")) readTerrain(*terrain, net.terrain);

  // Repair a counter that lags behind the ids in the file. In 32 bits the
  // largest possible id would wrap it to 0 and new records would reuse ids.
  const uint64_t largest =
      std::max({largestId(net.nodes), largestId(net.roads), largestId(net.decals),
                largestId(net.signs), largestId(net.props), largestId(net.piers),
                largestId(net.tunnels), largestId(net.barriers), largestId(net.areas)});
  if (largest > Network::kLastId)
    throw std::runtime_error("no id left after id " + std::to_string(largest));
  net.nextId = std::max(net.nextId, static_cast<uint32_t>(largest + 1));

  TopologyScope topology(net);
  placeLegacyPiers(net, legacyPierRoads, inputBytes);
  net.tidySplits();
}

// The defaults of every key a node or road may leave out, as the full
// reader gives them.
const QuickDefaults& quickDefaults() {
  static const QuickDefaults defaults = [] {
    QuickDefaults d;
    d.node = nodeFromJson(Json{{"id", 0}, {"pos", Json::array({0, 0, 0})}});
    d.road = roadFromJson(Json{{"id", 0}, {"a", 0}, {"b", 0}, {"profile", Json::object()}});
    d.lane = profileFromJson(Json{{"lanes", Json::array({Json::object()})}}).lanes.at(0);
    return d;
  }();
  return defaults;
}

// The text of the least road: {"id":0,"a":0,"b":0,"profile":{}}.
constexpr size_t kLeastRoadBytes = 34;

// Builds the document as the library's own parser does, except that each
// object of the top-level "nodes", "roads" and "piers" arrays becomes a
// record as soon as it is complete: a large map never holds the whole
// document, which takes several times the memory of its text. The object's
// events are recorded and read straight into the record; one in a form the
// quick reader does not take is built as a value and read from that, as
// before.
class ListReader {
 public:
  ListReader(ReadLists& lists, size_t inputBytes)
      : lists_(lists), defaults_(quickDefaults()), inputBytes_(inputBytes) {}

  Json& document() { return root_; }

  bool null() { return recording() ? tape_.null() : add(Json(nullptr)); }
  bool boolean(bool v) { return recording() ? tape_.boolean(v) : add(Json(v)); }
  bool number_integer(Json::number_integer_t v) {
    return recording() ? tape_.number_integer(v) : add(Json(v));
  }
  bool number_unsigned(Json::number_unsigned_t v) {
    return recording() ? tape_.number_unsigned(v) : add(Json(v));
  }
  bool number_float(Json::number_float_t v, const std::string& text) {
    return recording() ? tape_.number_float(v, text) : add(Json(v));
  }
  bool string(std::string& v) { return recording() ? tape_.string(v) : add(Json(std::move(v))); }
  bool binary(Json::binary_t& v) {
    // Never in JSON text; the tape has no place for it.
    if (recording()) throw std::runtime_error("binary value in a list");
    return add(Json(std::move(v)));
  }

  bool start_object(std::size_t) {
    if (recording() || startsElement()) return tape_.start_object();
    stack_.push_back(place(Json(Json::value_t::object)));
    return true;
  }

  bool key(std::string& k) {
    if (recording()) return tape_.key(k);
    if (stack_.size() == 1) {
      // A repeated key replaces the earlier value, as in the library.
      list_ = k == "nodes"   ? List::Nodes
              : k == "roads" ? List::Roads
              : k == "piers" ? List::Piers
                             : List::None;
      if (list_ == List::Nodes) lists_.nodes.clear();
      if (list_ == List::Piers) lists_.piers.clear();
      if (list_ == List::Roads) {
        lists_.roads.clear();
        lists_.pillars.clear();
        lists_.oddPillars = false;
        // Maps hold two or three roads a node: room for them at once spares
        // moving every road a dozen times as the list grows.
        lists_.roads.reserve(std::min(3 * lists_.nodes.size(), inputBytes_ / kLeastRoadBytes));
      }
    }
    member_ = &stack_.back()->get_ref<Json::object_t&>()[std::move(k)];
    return true;
  }

  bool end_object() {
    if (recording()) {
      tape_.end_object();
      // A road's lanes are counted as they come: a profile of too many is
      // refused before the rest of it is recorded.
      if (lanesDepth_ != 0 && tape_.depth() == lanesDepth_ && ++lanes_ > kMaxProfileLanes)
        throw TooManyLanes();
      if (tape_.complete()) finishElement();
      return true;
    }
    stack_.pop_back();
    if (stack_.size() == 2 && list_ != List::None && stack_.back()->is_array()) {
      Json::array_t& list = stack_.back()->get_ref<Json::array_t&>();
      take(list.back());
      list.pop_back();
    }
    return true;
  }

  bool start_array(std::size_t) {
    if (recording()) {
      // The "lanes" of a road's profile: road and profile are open.
      if (list_ == List::Roads && tape_.depth() == 2 && tape_.lastIsKey("lanes")) {
        lanesDepth_ = 3;
        lanes_ = 0;
      }
      return tape_.start_array();
    }
    stack_.push_back(place(Json(Json::value_t::array)));
    return true;
  }

  bool end_array() {
    if (recording()) {
      if (tape_.depth() == lanesDepth_) lanesDepth_ = 0;
      return tape_.end_array();
    }
    stack_.pop_back();
    return true;
  }

  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& ex) {
    throw ex;
  }

 private:
  enum class List { None, Nodes, Roads, Piers };

  bool recording() const { return !replaying_ && !tape_.empty(); }

  // An object that is an element of the top-level "nodes", "roads" or "piers".
  bool startsElement() const {
    return !replaying_ && stack_.size() == 2 && list_ != List::None && stack_.back()->is_array();
  }

  void finishElement() {
    if (list_ == List::Nodes) {
      if (quickNode(tape_, defaults_, lists_.nodes.emplace_back())) {
        tape_.clear();
        return;
      }
      lists_.nodes.pop_back();
    } else if (list_ == List::Piers) {
      if (quickPier(tape_, lists_.piers.emplace_back())) {
        tape_.clear();
        return;
      }
      lists_.piers.pop_back();
    } else {
      bool pillars = true;
      if (quickRoad(tape_, defaults_, lists_.roads.emplace_back(), pillars)) {
        lists_.pillars.push_back(pillars);
        tape_.clear();
        return;
      }
      lists_.roads.pop_back();
    }
    // Built as a value and read from that, which also names what is wrong.
    replaying_ = true;
    tape_.replay(*this);
    replaying_ = false;
    tape_.clear();
  }

  bool add(Json&& v) {
    place(std::move(v));
    return true;
  }

  Json* place(Json&& v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Json& parent = *stack_.back();
    if (parent.is_array()) {
      Json::array_t& list = parent.get_ref<Json::array_t&>();
      list.push_back(std::move(v));
      return &list.back();
    }
    *member_ = std::move(v);
    return member_;
  }

  void take(const Json& v) {
    if (list_ == List::Nodes) {
      lists_.nodes.push_back(nodeFromJson(v));
      return;
    }
    if (list_ == List::Piers) {
      lists_.piers.push_back(pierFromJson(v));
      return;
    }
    lists_.roads.push_back(roadFromJson(v));
    const Json* pillars = jsonMember(v, "pillars");
    if (pillars && !pillars->is_boolean()) lists_.oddPillars = true;
    lists_.pillars.push_back(!pillars || !pillars->is_boolean() || pillars->get<bool>());
  }

  ReadLists& lists_;
  const QuickDefaults& defaults_;
  size_t inputBytes_;  // the length of the text
  Json root_;
  std::vector<Json*> stack_;
  Json* member_ = nullptr;
  List list_ = List::None;
  JsonTape tape_;           // the element being read
  bool replaying_ = false;  // its events go to the document
  size_t lanesDepth_ = 0;   // the tape's depth inside a road's lanes; 0 outside
  size_t lanes_ = 0;        // the lanes met there
};

}  // namespace

bool mapFromJson(Network& target, const Json& doc, std::string* error, size_t inputBytes) {
  try {
    Network net;
    readMap(doc, net, nullptr, inputBytes);
    target = std::move(net);
    return true;
  } catch (const std::exception& e) {
    setError(error, e.what());
    return false;
  }
}

bool mapFromJsonChars(Network& target, const char* text, size_t size, std::string* error) {
  // The quick scanner first; the library's parser reads what it gives up on.
  for (const bool quick : {true, false}) {
    try {
      ReadLists lists;
      ListReader reader(lists, size);
      if (!quick)
        Json::sax_parse(text, text + size, &reader);
      else if (!scanPlainJson(text, size, reader))
        continue;
      Network net;
      readMap(reader.document(), net, &lists, size);
      target = std::move(net);
      return true;
    } catch (const TooManyLanes& e) {
      setError(error, e.what());
      return false;
    } catch (const std::exception&) {
      // Which of several faults is named depends on the order of the reads:
      // a text that fails here is read again as one whole document.
      break;
    }
  }
  Json doc;
  try {
    doc = Json::parse(text, text + size);
  } catch (const std::exception& e) {
    setError(error, e.what());
    return false;
  }
  return mapFromJson(target, doc, error, size);
}

}  // namespace tarvane
