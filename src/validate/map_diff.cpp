/*
 * Compares two maps and lists what was added, removed or changed, with a position for table items
 * and a path for roads. compareMaps writes both networks to JSON, matches table entries by id and
 * explains differences through describeJson and the label tables. Later passes rename junctions
 * and mark roads whose end nodes moved, so they must follow the table loop. Scenarios are matched
 * by name, while terrain, water and settings only set flags. MapDiff::summary condenses the result
 * into one line, and small wrappers at the end offer the JSON helpers for single items given as
 * text.
 */
#include "validate/map_diff.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "files/map_file.h"
#include "files/scenario_json.h"

namespace tarvane {

namespace {

using Json = nlohmann::json;

// member is the array's key in the map JSON and what is the word reported in a change. Code below
// compares both as strings ("roads", "nodes", "road", "junction"), so a rename here has to be made
// there too.
struct DiffTable {
  const char* member;
  const char* what;
};

constexpr DiffTable kDiffTables[] = {
    {"nodes", "junction"}, {"roads", "road"},     {"signs", "sign"},
    {"decals", "marking"}, {"piers", "pier"},     {"barriers", "barrier"},
    {"areas", "area"},     {"tunnels", "tunnel"}, {"props", "prop"},
};

struct KeyLabel {
  const char* key;
  const char* label;
};

// Several keys share a label on purpose: describeJson collects labels in a set, so a road with new
// ctrl and offA reports "shape" once.
constexpr KeyLabel kRoadLabels[] = {
    {"a", "connections"},
    {"b", "connections"},
    {"ctrl", "shape"},
    {"offA", "shape"},
    {"offB", "shape"},
    {"profile", "lanes"},
    {"lightsLeft", "street lights"},
    {"lightsRight", "street lights"},
    {"lightSpacing", "street lights"},
    {"lightModel", "street lights"},
    {"treesLeft", "trees"},
    {"treesRight", "trees"},
    {"treeSpacing", "trees"},
    {"treeModel", "trees"},
    {"crosswalkA", "crossings"},
    {"crosswalkB", "crossings"},
    {"stopLineA", "stop lines"},
    {"stopLineB", "stop lines"},
    {"arrows", "arrows"},
    {"bankMode", "banking"},
    {"bank", "banking"},
    {"bankMax", "banking"},
};

constexpr KeyLabel kNodeLabels[] = {
    {"pos", "moved"},
    {"control", "control"},
    {"phases", "signals"},
    {"program", "signals"},
    {"signalOffset", "signals"},
    {"banned", "allowed movements"},
    {"manualLinks", "lane connections"},
    {"links", "lane connections"},
    {"rules", "who gives way"},
    {"cornerRadius", "corners"},
    {"roundaboutRadius", "roundabout"},
    {"islandRadius", "roundabout"},
};

template <size_t N>
std::string labelFrom(const KeyLabel (&table)[N], const std::string& key) {
  for (const KeyLabel& row : table)
    if (key == row.key) return row.label;
  // A key without a row is reported under its raw name, so a new field still shows up in the diff
  // before it gets a label.
  return key;
}

std::string keyLabel(const std::string& what, const std::string& key) {
  if (what == "road") return labelFrom(kRoadLabels, key);
  // compareMaps passes "junction" for every node, because it renames some to "point" only after
  // the details are built; describeItemChange may pass either word.
  if (what == "junction" || what == "point") return labelFrom(kNodeLabels, key);
  static const char* const kMoves[] = {"pos", "s", "lateral", "s0", "s1", "pts"};
  for (const char* k : kMoves)
    if (key == k) return "moved";
  return key;
}

const Json& memberOr(const Json& object, const char* key) {
  // The static null gives a missing member something to refer to after the return. Callers can
  // then compare or type-check the result directly, and a missing member equals an explicit null.
  static const Json kNull;
  if (!object.is_object()) return kNull;
  auto it = object.find(key);
  return it == object.end() ? kNull : *it;
}

// Takes the union of both key sets, so a key present on one side only counts as a difference. The
// labels come out sorted and without repeats: a road whose ctrl, offA and bank differ gives
// "banking, shape". A value that is not an object contributes no keys.
std::string describeJson(const std::string& what, const Json& base, const Json& current) {
  std::set<std::string> keys;
  if (base.is_object())
    for (auto it = base.begin(); it != base.end(); ++it) keys.insert(it.key());
  if (current.is_object())
    for (auto it = current.begin(); it != current.end(); ++it) keys.insert(it.key());
  std::set<std::string> labels;
  for (const std::string& key : keys) {
    bool inBase = base.is_object() && base.contains(key);
    bool inCurrent = current.is_object() && current.contains(key);
    if (inBase && inCurrent && base.at(key) == current.at(key)) continue;
    labels.insert(keyLabel(what, key));
  }
  std::string out;
  for (const std::string& label : labels) {
    if (!out.empty()) out += ", ";
    out += label;
  }
  return out;
}

// Returns the zero vector unless pos is an array of exactly three numbers, so callers cannot tell
// a missing position from one at the origin.
vec3 posOf(const Json& object) {
  const Json& pos = memberOr(object, "pos");
  if (!pos.is_array() || pos.size() != 3) return vec3(0.0f);
  for (const Json& v : pos)
    if (!v.is_number()) return vec3(0.0f);
  return vec3(pos[0].get<float>(), pos[1].get<float>(), pos[2].get<float>());
}

vec3 pointOnRoad(const Network& net, const Road& road, double s, bool middle) {
  RoadCurve curve = net.buildRoadCurve(road);
  float at = middle ? 0.5f * curve.length : float(s);
  return curve.frameAt(at).pos;
}

// A road is placed at its middle. An item that names an existing road is placed at its s along
// that road, or at the road's middle when s is not a number. Everything else, including items
// whose road is not found, falls back to its own pos.
vec3 positionOf(const Network& net, const std::string& table, uint32_t id, const Json& item) {
  if (table == "roads") {
    if (const Road* road = net.findRoad(id)) return pointOnRoad(net, *road, 0.0, true);
  }
  const Json& roadId = memberOr(item, "road");
  if (roadId.is_number_integer() || roadId.is_number_unsigned()) {
    const Road* road = net.findRoad(roadId.get<uint32_t>());
    const Json& s = memberOr(item, "s");
    if (road && s.is_number()) return pointOnRoad(net, *road, s.get<double>(), false);
    if (road) return pointOnRoad(net, *road, 0.0, true);
  }
  return posOf(item);
}

// The pointers refer into document, which must outlive the map and stay unmodified. Entries
// without an integer id are left out, and for a repeated id the last one wins.
std::map<uint32_t, const Json*> indexById(const Json& document, const char* member) {
  std::map<uint32_t, const Json*> out;
  const Json& table = memberOr(document, member);
  if (!table.is_array()) return out;
  for (const Json& item : table) {
    const Json& id = memberOr(item, "id");
    if (id.is_number_integer() || id.is_number_unsigned()) out[id.get<uint32_t>()] = &item;
  }
  return out;
}

bool sameSamples(const SharedSamples& a, const SharedSamples& b) {
  if (a.data() == b.data()) return true;  // one shared array, or both absent
  if (a.empty() || b.empty() || a.size() != b.size()) return false;
  // This compares bytes, not values: 0.0 and -0.0 count as different, while NaNs with the same
  // bits count as equal.
  return std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Keyed by name, so a renamed scenario shows up as one removed and one added.
std::map<std::string, std::string> scenarioTexts(const Network& net) {
  std::map<std::string, std::string> out;
  for (const Scenario& s : net.scenarios) out[s.name] = scenarioToJsonText(s);
  return out;
}

MapChange scenarioChange(int32_t kind, const std::string& name) {
  MapChange c;
  c.kind = kind;
  c.what = "scenario";
  c.detail = name;
  return c;
}

}  // namespace

MapDiff compareMaps(const Network& base, const Network& current) {
  MapDiff diff;
  // Both documents stay alive to the end of the function because the indexes below point into
  // them.
  const Json baseDoc = Json::parse(mapToJsonText(base, -1, false));
  const Json currentDoc = Json::parse(mapToJsonText(current, -1, false));

  std::set<uint32_t> movedNodes;
  for (const DiffTable& table : kDiffTables) {
    const bool roads = std::strcmp(table.member, "roads") == 0;
    const bool nodes = std::strcmp(table.member, "nodes") == 0;
    auto baseItems = indexById(baseDoc, table.member);
    auto currentItems = indexById(currentDoc, table.member);
    for (const auto& [id, item] : currentItems) {
      auto found = baseItems.find(id);
      MapChange c;
      c.what = table.what;
      c.id = id;
      if (found == baseItems.end()) {
        c.kind = 0;
      } else if (*found->second == *item) {
        continue;
      } else {
        c.kind = 2;
        c.detail = describeJson(table.what, *found->second, *item);
        // Only nodes present in both maps can count as moved. The road pass further down uses this
        // set to find roads that were bent by a node.
        if (nodes && memberOr(*found->second, "pos") != memberOr(*item, "pos"))
          movedNodes.insert(id);
      }
      c.position = positionOf(current, table.member, id, *item);
      if (roads) c.path = roadPath(current, id);
      diff.changes.push_back(std::move(c));
    }
    for (const auto& [id, item] : baseItems) {
      if (currentItems.count(id)) continue;
      MapChange c;
      c.kind = 1;
      c.what = table.what;
      c.id = id;
      // A removed item is looked up in base, since current no longer holds it or its path.
      c.position = positionOf(base, table.member, id, *item);
      if (roads) c.path = roadPath(base, id);
      diff.changes.push_back(std::move(c));
    }
  }

  // A node that is no junction is a point; a removed one is looked up where it was.
  for (MapChange& c : diff.changes) {
    if (c.what != "junction") continue;
    const Network& net = c.kind == 1 ? base : current;
    if (const Node* node = net.findNode(c.id); node && !node->isJunction(net)) c.what = "point";
  }

  // A road whose end moved changed its shape, even when its own record did not.
  for (const Road& road : current.roads) {
    if (!movedNodes.count(road.a) && !movedNodes.count(road.b)) continue;
    auto it = std::find_if(diff.changes.begin(), diff.changes.end(),
                           [&](const MapChange& c) { return c.what == "road" && c.id == road.id; });
    if (it != diff.changes.end()) {
      // Only a changed road gets the extra label, and only once: "lanes" becomes "lanes, shape".
      // An added road is new as a whole and stays as it is.
      if (it->kind == 2 && it->detail.find("shape") == std::string::npos)
        it->detail += it->detail.empty() ? "shape" : ", shape";
      continue;
    }
    if (!base.findRoad(road.id)) continue;
    MapChange c;
    c.what = "road";
    c.id = road.id;
    c.detail = "shape";
    c.path = roadPath(current, road.id);
    // Takes the middle sample of the path, which is near the halfway point but not exactly on it:
    // for a length of 10 the samples lie at 0, 4, 8 and 10, and index 2 gives 8.
    if (!c.path.empty()) c.position = c.path[c.path.size() / 2];
    diff.changes.push_back(std::move(c));
  }

  auto baseScenarios = scenarioTexts(base);
  auto currentScenarios = scenarioTexts(current);
  for (const auto& [name, text] : currentScenarios) {
    auto found = baseScenarios.find(name);
    if (found == baseScenarios.end())
      diff.changes.push_back(scenarioChange(0, name));
    else if (found->second != text)
      diff.changes.push_back(scenarioChange(2, name));
  }
  for (const auto& [name, text] : baseScenarios)
    if (!currentScenarios.count(name)) diff.changes.push_back(scenarioChange(1, name));

  const Terrain& bt = base.terrain;
  const Terrain& ct = current.terrain;
  // The resolution is compared separately because sameSamples sees only a flat array: grids of 4
  // by 2 and 2 by 4 have equal sample counts.
  diff.terrainDiffers =
      bt.resX != ct.resX || bt.resZ != ct.resZ || !sameSamples(bt.heights, ct.heights);
  diff.waterDiffers = !sameSamples(bt.water, ct.water);
  for (const char* member : {"geoOrigin", "library", "attribution"})
    if (memberOr(baseDoc, member) != memberOr(currentDoc, member)) diff.settingsDiffer = true;
  return diff;
}

// Groups the changes by word and kind, largest group first, and names at most three. Three changed
// roads and one added sign with differing terrain give "3 roads changed, 1 sign added, terrain".
std::string MapDiff::summary() const {
  if (changes.empty() && !terrainDiffers && !waterDiffers && !settingsDiffer) return "no change";
  struct Group {
    std::string what;
    int32_t kind = 0;
    int32_t count = 0;
  };
  // Kinds ordered added, removed, changed: the kind values themselves.
  std::map<std::pair<std::string, int32_t>, int32_t> counts;
  // The clamp keeps the kind a valid index into kKindWords below.
  for (const MapChange& c : changes) ++counts[{c.what, std::clamp(c.kind, 0, 2)}];
  std::vector<Group> groups;
  for (const auto& [key, count] : counts) groups.push_back({key.first, key.second, count});
  // Stability matters for ties: groups of equal size keep the map's order, by word and then by
  // kind, so the text is the same each time.
  std::stable_sort(groups.begin(), groups.end(),
                   [](const Group& a, const Group& b) { return a.count > b.count; });
  static const char* const kKindWords[] = {"added", "removed", "changed"};
  std::string out;
  for (size_t i = 0; i < groups.size() && i < 3; ++i) {
    const Group& g = groups[i];
    if (!out.empty()) out += ", ";
    std::string word = g.what;
    if (g.count != 1) word += !word.empty() && word.back() == 's' ? "es" : "s";
    out += std::to_string(g.count) + " " + word + " " + kKindWords[g.kind];
  }
  // The flags below are still appended after the dots, however many groups were cut.
  if (groups.size() > 3) out += ", ...";
  for (auto [flag, text] : {std::pair{terrainDiffers, "terrain"}, std::pair{waterDiffers, "water"},
                            std::pair{settingsDiffer, "map settings"}}) {
    if (!flag) continue;
    if (!out.empty()) out += ", ";
    out += text;
  }
  return out;
}

std::string describeItemChange(const std::string& what, const std::string& baseJson,
                               const std::string& currentJson) {
  // Parsing with exceptions off turns malformed text into a discarded value, which is not an
  // object. If only one side is malformed, every key of the other object is reported as different;
  // if both are, the result is empty.
  return describeJson(what, Json::parse(baseJson, nullptr, false),
                      Json::parse(currentJson, nullptr, false));
}

// For a road found in net the JSON text does not affect the result; for other items it supplies
// the road and s, or the pos.
vec3 itemPosition(const Network& net, const std::string& table, uint32_t id,
                  const std::string& itemJson) {
  return positionOf(net, table, id, Json::parse(itemJson, nullptr, false));
}

// Samples the curve every 4 units and ends on its exact length: 10 gives points at 0, 4, 8 and 10.
// An unknown road gives an empty path.
std::vector<vec3> roadPath(const Network& net, uint32_t roadId) {
  std::vector<vec3> out;
  const Road* road = net.findRoad(roadId);
  if (!road) return out;
  RoadCurve curve = net.buildRoadCurve(*road);
  // A NaN, infinite or negative length becomes 0, which yields a single point at the start.
  const float length = std::isfinite(curve.length) ? std::max(curve.length, 0.0f) : 0.0f;
  // The step limit bounds the number of points, so a road longer than 4 * kMaxRoadSteps is cut off
  // before its end.
  for (int32_t step = 0; step <= kMaxRoadSteps; ++step) {
    float s = std::min(4.0f * float(step), length);
    out.push_back(curve.frameAt(s).pos);
    if (s >= length) break;
  }
  return out;
}

vec3 jsonPos(const std::string& objectJson) {
  return posOf(Json::parse(objectJson, nullptr, false));
}

}  // namespace tarvane
