#include "export/semantics_file.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

#include "export/marking_entities.h"
#include "export/sensor_tables.h"
#include "files/replace_file.h"
#include "geometry/geo_cache.h"
#include "geometry/prop_placement.h"
#include "import/geo_projection.h"
#include "model/catalog.h"
#include "model/enums.h"
#include "model/network.h"
#include "render/asset_catalog.h"

namespace tarvane {

namespace {

using Json = nlohmann::json;

constexpr int32_t kTrafficLightClass = 7;
constexpr int32_t kTrafficSignClass = 8;
constexpr int32_t kTerrainClass = 10;
constexpr int32_t kWaterClass = 23;
constexpr int32_t kRoadLineClass = 24;
constexpr int32_t kGrassMaterial = 2;
constexpr int32_t kSignalLampMaterial = 10;
constexpr int32_t kWaterMaterial = 12;
constexpr int32_t kSignalShape = 7;

// Single-precision map values keep the digits of their double value.
Json f(float v) { return double(v); }
Json pair(float a, float b) { return Json::array({double(a), double(b)}); }

Json georeference(const Network& net) {
  const GeoOrigin& g = net.geoOrigin;
  const GeoProjection proj(net);
  return {
      {"crs", proj.describe()},
      {"epsg", proj.epsg()},
      {"height0", g.height0},
      {"mapNorthDeg", g.north},
      {"originLatLon", {g.lat, g.lon}},
      {"originProjected", {proj.originEasting, proj.originNorthing}},
      {"proj", proj.projString()},
      {"scale", g.scale},
      {"verticalDatum", verticalDatumName(g.vdatum)},
  };
}

Json roadEntry(const Road& road, const RoadGeo& geo) {
  Json e = {
      {"from", road.a},
      {"id", road.id},
      {"length", f(geo.curve.length - geo.startSetback - geo.endSetback)},
      {"to", road.b},
  };
  const Profile& profile = road.profile;
  if (profile.lanes.empty()) return e;
  const float mid = (geo.curve.length - geo.endSetback + geo.startSetback) / 2.0f;
  Json lanes = Json::array();
  for (size_t i = 0; i < profile.lanes.size(); ++i) {
    const ProfileLane& lane = profile.lanes[i];
    const int32_t index = int32_t(i);
    lanes.push_back({
        {"direction", lane.dir > 0   ? 1
                      : lane.dir < 0 ? -1
                                     : 0},
        {"index", index},
        {"material", sensorMaterial(laneSensorMaterial(lane.type)).name},
        {"semantic", semanticJson(laneSemanticClass(lane.type))},
        {"turns", uint32_t(lane.turns)},
        {"type", laneType(lane.type)->name},
        {"width", f(profile.boundaryAt(index + 1, mid) - profile.boundaryAt(index, mid))},
    });
  }
  e["lanes"] = std::move(lanes);
  return e;
}

Json pointList(const std::vector<vec3>& points) {
  Json::array_t list;
  list.reserve(points.size());
  for (const vec3& p : points) list.emplace_back(vec3Json(p));
  return Json(std::move(list));
}

Json markingEntry(const MarkingEntity& m) {
  Json e = {
      {"bounds", {vec3Json(m.boundsMin), vec3Json(m.boundsMax)}},
      {"color", m.yellow ? "yellow" : "white"},
      {"id", m.id},
      {"kind", markingKindName(m.kind)},
      {"material", m.yellow ? "road_paint_yellow" : "road_paint_white"},
      {"semantic", semanticJson(kRoadLineClass)},
  };
  if (m.lane >= 0) e[m.line.empty() ? "lane" : "boundary"] = m.lane;
  if (m.dash > 0.0f) e["dash"] = pair(m.dash, m.gap);
  if (isSymbolMarking(m.kind)) e["heading"] = f(m.heading);
  if (!m.line.empty()) e["line"] = pointList(m.line);
  if (m.node != 0) e["node"] = m.node;
  if (!m.outline.empty()) e["outline"] = pointList(m.outline);
  if (m.pattern != 0) e["pattern"] = markingName(m.pattern);
  if (m.road != 0) {
    e["road"] = m.road;
    e["s"] = pair(m.s0, m.s1);
  }
  if (m.kind == 6) {
    static const char* const kTurnNames[] = {"left", "straight", "right", "u_turn"};
    Json turns = Json::array();
    for (int32_t bit = 0; bit < 4; ++bit)
      if (m.turns & (1u << bit)) turns.push_back(kTurnNames[bit]);
    e["turns"] = std::move(turns);
  }
  if (m.width > 0.0f) e["width"] = f(m.width);
  return e;
}

// Null when the sign is left out.
Json signEntry(const Network& net, const GeoCache& cache, const Sign& sign) {
  const Road* road = net.findRoad(sign.road);
  const RoadGeo* geo = cache.findRoad(sign.road);
  const std::vector<SignKind>& kinds = signKinds();
  if (!road || !geo || sign.kind < 0 || size_t(sign.kind) >= kinds.size()) return nullptr;
  const SignKind& kind = kinds[size_t(sign.kind)];
  const bool signal = kind.shape == kSignalShape;
  const CurveFrame frame = geo->curve.frameAt(sign.s);
  vec3 p = frame.pos + sign.lateral * frame.lateral;
  p.y += road->profile.laneHeightAt(sign.s, sign.lateral);
  Json e = {
      {"facing", sign.facing},
      {"id", sign.id},
      {"material", signal ? "signal_housing" : "retroreflective_sheeting"},
      {"name", kind.name},
      {"odr", {{"country", "DE"}, {"subtype", kind.odrSubtype}, {"type", kind.odrType}}},
      {"position", vec3Json(p)},
      {"semantic", semanticJson(signal ? kTrafficLightClass : kTrafficSignClass)},
      {"type", kind.key},
  };
  if (kind.hasValue) e["value"] = f(sign.value);
  return e;
}

Json trafficLightEntry(const Node& node) {
  Json e = {
      {"lamp", sensorMaterialJson(kSignalLampMaterial)},
      {"node", node.id},
      {"position", vec3Json(node.pos)},
      {"semantic", semanticJson(kTrafficLightClass)},
  };
  const SignalProgram& program = node.program;
  if (!program.enabled) return e;
  e["cycle"] = f(program.cycleLength());
  e["offset"] = f(program.offset);
  if (!program.detectors.empty()) {
    Json list = Json::array();
    for (const SignalDetector& d : program.detectors)
      list.push_back({{"button", d.button},
                      {"distance", f(d.distance)},
                      {"lane", d.lane},
                      {"length", f(d.length)},
                      {"name", d.name},
                      {"road", d.road}});
    e["detectors"] = std::move(list);
  }
  if (!program.groups.empty()) {
    Json list = Json::array();
    for (const SignalGroup& g : program.groups)
      list.push_back({{"kind", g.kind == 0   ? "vehicle"
                               : g.kind == 1 ? "pedestrian"
                                             : "bicycle"},
                      {"name", g.name},
                      {"roads", g.roads},
                      {"turns", uint32_t(g.turns)}});
    e["groups"] = std::move(list);
  }
  if (!program.stages.empty()) {
    Json list = Json::array();
    for (const SignalStage& st : program.stages) {
      Json stage = {{"duration", f(st.duration)}, {"name", st.name}};
      if (st.actuated)
        stage["actuated"] = {{"detectors", st.detectors},
                             {"gap", f(st.gap)},
                             {"max", f(st.maxGreen)},
                             {"min", f(st.minGreen)}};
      if (!st.states.empty()) {
        Json states = Json::array();
        for (int32_t s : st.states) states.push_back(signalStateName(s));
        stage["states"] = std::move(states);
      }
      list.push_back(std::move(stage));
    }
    e["stages"] = std::move(list);
  }
  return e;
}

Json barrierEntry(const Barrier& b) {
  const bool steel = b.kind == 0 || b.kind == 1 || b.kind == 4 || b.kind == 6 || b.kind == 7;
  const BarrierType* type = barrierType(b.kind);
  return {
      {"height", f(type->height)},
      {"id", b.id},
      {"kind", type->name},
      {"material", steel ? "galvanized_steel" : "concrete_barrier"},
      {"road", b.road},
      {"s", pair(b.s0, b.s1)},
      {"semantic", semanticJson(barrierSemanticClass(b.kind))},
  };
}

template <typename Map>
std::vector<uint32_t> sortedIds(const Map& map) {
  std::vector<uint32_t> ids;
  ids.reserve(map.size());
  for (const auto& entry : map) ids.push_back(entry.first);
  std::sort(ids.begin(), ids.end());
  return ids;
}

Json objects(const Network& net, const GeoCache& cache) {
  Json list = Json::array();
  for (uint32_t id : sortedIds(cache.roads))
    for (const ModelInstance& m : cache.findRoad(id)->mesh.instances)
      writeObjectEntity(list, m.model, m.transform, "furniture");
  for (uint32_t id : sortedIds(cache.junctions))
    for (const ModelInstance& m : cache.findJunction(id)->mesh.instances)
      writeObjectEntity(list, m.model, m.transform, "furniture");
  for (const Prop& prop : net.props)
    writeObjectEntity(list, AssetCatalog::find(prop.model), propMatrix(prop), "prop");
  return list;
}

}  // namespace

Json vec3Json(vec3 p) {
  auto mm = [](float v) { return double(std::round(v * 1000.0f) / 1000.0f); };
  Json::array_t xyz;
  xyz.reserve(3);
  xyz.emplace_back(mm(p.x));
  xyz.emplace_back(mm(p.y));
  xyz.emplace_back(mm(p.z));
  return Json(std::move(xyz));
}

void writeObjectEntity(Json& objects, int32_t catalogueIndex, const glm::mat4& placement,
                       const char* source) {
  const std::vector<AssetEntry>& entries = AssetCatalog::entries();
  if (catalogueIndex < 0 || size_t(catalogueIndex) >= entries.size()) return;
  const vec3 x(placement[0]);
  objects.push_back({
      {"heading", f(std::atan2(-x.z, x.x) * kHeadingDegreesPerRadian)},
      {"material", sensorMaterial(propSensorMaterial(catalogueIndex)).name},
      {"model", entries[size_t(catalogueIndex)].id},
      {"position", vec3Json(vec3(placement[3]))},
      {"scale", f(std::sqrt(x.x * x.x + x.y * x.y + x.z * x.z))},
      {"semantic", semanticJson(propSemanticClass(catalogueIndex))},
      {"source", source},
  });
}

std::string semanticsText(const Network& net, const GeoCache& cache) {
  Json doc = {
      {"format", "tarvane-semantics"},
      {"version", 1},
      {"generator", "Tarvane"},
      {"frame",
       "Local metres: x east, y up, z south (map up = -z). Headings in degrees "
       "counter-clockwise from +x."},
  };
  if (net.geoOrigin.valid) doc["georeference"] = georeference(net);

  Json classes = Json::array();
  for (int32_t i = 0; i < kSemanticClassCount; ++i) {
    const SemanticClass& c = semanticClass(i);
    classes.push_back(
        {{"color", {c.colour[0], c.colour[1], c.colour[2]}}, {"name", c.name}, {"tag", c.id}});
  }
  doc["classes"] = std::move(classes);
  Json materials = Json::array();
  for (int32_t i = 0; i < kSensorMaterialCount; ++i) materials.push_back(sensorMaterialJson(i));
  doc["materials"] = std::move(materials);

  Json roads = Json::array();
  for (const Road& road : net.roads)
    if (const RoadGeo* geo = cache.findRoad(road.id)) roads.push_back(roadEntry(road, *geo));
  doc["roads"] = std::move(roads);

  const std::vector<MarkingEntity> entities = collectMarkingEntities(net, cache);
  Json::array_t markings;
  markings.reserve(entities.size());
  for (const MarkingEntity& m : entities) markings.emplace_back(markingEntry(m));
  doc["markings"] = std::move(markings);

  Json signs = Json::array();
  for (const Sign& sign : net.signs) {
    Json e = signEntry(net, cache, sign);
    if (!e.is_null()) signs.push_back(std::move(e));
  }
  doc["signs"] = std::move(signs);

  Json lights = Json::array();
  for (const Node& node : net.nodes)
    if (node.control == ControlSignals) lights.push_back(trafficLightEntry(node));
  doc["trafficLights"] = std::move(lights);

  for (const Barrier& b : net.barriers) doc["barriers"].push_back(barrierEntry(b));
  doc["objects"] = objects(net, cache);

  const Terrain& t = net.terrain;
  doc["terrain"] = {
      {"material", sensorMaterialJson(kGrassMaterial)},
      {"origin", pair(t.originX, t.originZ)},
      {"semantic", semanticJson(kTerrainClass)},
      {"size", pair(float(t.resX - 1) * t.cell, float(t.resZ - 1) * t.cell)},
  };
  doc["water"] = {
      {"material", sensorMaterialJson(kWaterMaterial)},
      {"present", !t.water.empty()},
      {"semantic", semanticJson(kWaterClass)},
  };
  std::string text = doc.dump(1);
  text.push_back('\n');
  return text;
}

bool exportSemantics(const Network& network, const GeoCache& cache, const std::string& path,
                     std::string* error) {
  std::string text;
  try {
    text = semanticsText(network, cache);
  } catch (const nlohmann::json::exception& e) {
    // Text from folder names or the map need not be UTF-8.
    if (error) *error = e.what();
    return false;
  }
  std::string why;
  if (!replaceFile(path, text, &why)) {
    if (error) *error = writeFailure(path, why);
    return false;
  }
  return true;
}

}  // namespace tarvane
