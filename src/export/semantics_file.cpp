/*
 * Writes a JSON document that labels the network's roads, markings, signs, objects and signals
 * with semantic classes and sensor materials. writeDocument produces the whole of it;
 * semanticsText collects the text in a string, while streamSemantics and exportSemantics pass it
 * to a file piece by piece. Long lists go through ElementBatches, which writes elements on several
 * threads and joins them in order. The label and class tables are filled before those threads
 * start and are only read afterwards. writeObjectEntity uses the same object writer for a single
 * entry.
 */
#include "export/semantics_file.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

#include "export/json_out.h"
#include "export/marking_entities.h"
#include "export/sensor_tables.h"
#include "files/replace_file.h"
#include "geometry/geo_cache.h"
#include "geometry/parallel.h"
#include "geometry/prop_placement.h"
#include "import/geo_projection.h"
#include "model/catalog.h"
#include "model/enums.h"
#include "model/network.h"
#include "render/asset_catalog.h"

namespace tarvane {

namespace {

using Json = nlohmann::json;

// kSignalShape is compared with a sign kind's shape; the other constants are ids in the semantic
// class and sensor material tables.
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
double f(float v) { return double(v); }

// [a, b] of single-precision values.
void pair(JsonOut& j, float a, float b) {
  const double v[] = {f(a), f(b)};
  j.numbers(v, 2);
}

// [x, y, z] rounded to the millimetre, as vec3Json.
float mm(float v) { return std::round(v * 1000.0f) / 1000.0f; }
void point(JsonOut& j, vec3 p) {
  // Rounding happens in single precision and the result is widened afterwards, as in vec3Json;
  // doing it in double would give other digits. 1.23456 becomes 1235 / 1000 as a float.
  const double v[] = {double(mm(p.x)), double(mm(p.y)), double(mm(p.z))};
  j.numbers(v, 3);
}

void pointList(JsonOut& j, const std::vector<vec3>& points) {
  j.array();
  for (const vec3& p : points) point(j, p);
  j.close();
}

// The label tables' entries, made once per document: most entries name one.
struct LabelJson {
  std::vector<Json> semantic;
  std::vector<Json> material;

  // An entry's position is its id, which semanticOf and the direct lookups in material rely on.
  LabelJson() {
    for (int32_t i = 0; i < kSemanticClassCount; ++i) semantic.push_back(semanticJson(i));
    for (int32_t i = 0; i < kSensorMaterialCount; ++i) material.push_back(sensorMaterialJson(i));
  }
  // Ids outside the table are clamped to it, as the table's functions do.
  const Json& semanticOf(int32_t id) const {
    return semantic[size_t(std::clamp(id, 0, kSemanticClassCount - 1))];
  }
};

// Members are written in ascending key order here and in the other entries, the order in which
// nlohmann::json keeps an object's keys by default. A new member belongs at its place in that
// order.
void georeference(JsonOut& j, const Network& net) {
  const GeoOrigin& g = net.geoOrigin;
  const GeoProjection proj(net);
  j.object();
  j.member("crs", proj.describe());
  j.member("epsg", proj.epsg());
  j.member("height0", g.height0);
  j.member("mapNorthDeg", g.north);
  // Latitude comes first here, while the projected pair below has easting first.
  j.key("originLatLon").array().value(g.lat).value(g.lon).close();
  j.key("originProjected").array().value(proj.originEasting).value(proj.originNorthing).close();
  j.member("proj", proj.projString());
  j.member("scale", g.scale);
  j.member("verticalDatum", verticalDatumName(g.vdatum));
  j.close();
}

void roadEntry(JsonOut& j, const LabelJson& labels, const Road& road, const RoadGeo& geo) {
  j.object();
  j.member("from", road.a);
  j.member("id", road.id);
  const Profile& profile = road.profile;
  if (!profile.lanes.empty()) {
    // The middle of the stretch between the setbacks, where lane widths are sampled. With length
    // 110, start setback 10 and end setback 20 it is (110 - 20 + 10) / 2 = 50, halfway between 10
    // and 90.
    const float mid = (geo.curve.length - geo.endSetback + geo.startSetback) / 2.0f;
    std::vector<float> bounds;
    profile.boundariesAt(mid, bounds);
    j.key("lanes").array();
    for (size_t i = 0; i < profile.lanes.size(); ++i) {
      const ProfileLane& lane = profile.lanes[i];
      const int32_t index = int32_t(i);
      j.object();
      // Only the sign of dir is passed on, so the value is 1, -1 or 0.
      j.member("direction", lane.dir > 0 ? 1 : lane.dir < 0 ? -1 : 0);
      j.member("index", index);
      j.member("material", sensorMaterial(laneSensorMaterial(lane.type)).name);
      j.member("semantic", labels.semanticOf(laneSemanticClass(lane.type)));
      j.member("turns", uint32_t(lane.turns));
      j.member("type", laneType(lane.type)->name);
      // Lane i lies between bounds i and i + 1, so boundariesAt has to give one value more than
      // there are lanes.
      j.member("width", f(bounds[i + 1] - bounds[i]));
      j.close();
    }
    j.close();
  }
  // The length left between the setbacks, not that of the curve: 110 - 10 - 20 = 80.
  j.member("length", f(geo.curve.length - geo.startSetback - geo.endSetback));
  j.member("to", road.b);
  j.close();
}

void markingEntry(JsonOut& j, const LabelJson& labels, const MarkingEntity& m) {
  j.object();
  // The lane field goes out under one of two keys: "boundary" for a marking with a line, "lane"
  // for one without. A negative value leaves out both.
  if (m.lane >= 0 && !m.line.empty()) j.member("boundary", m.lane);
  j.key("bounds").array();
  point(j, m.boundsMin);
  point(j, m.boundsMax);
  j.close();
  j.member("color", m.yellow ? "yellow" : "white");
  // The gap is written only together with a positive dash; otherwise the member is absent.
  if (m.dash > 0.0f) pair(j.key("dash"), m.dash, m.gap);
  if (isSymbolMarking(m.kind)) j.member("heading", f(m.heading));
  j.member("id", m.id);
  j.member("kind", markingKindName(m.kind));
  if (m.lane >= 0 && m.line.empty()) j.member("lane", m.lane);
  if (!m.line.empty()) pointList(j.key("line"), m.line);
  j.member("material", m.yellow ? "road_paint_yellow" : "road_paint_white");
  // Id 0 means no node, and below likewise no road. The s range is written only with a road, as it
  // is a stretch along it.
  if (m.node != 0) j.member("node", m.node);
  if (!m.outline.empty()) pointList(j.key("outline"), m.outline);
  if (m.pattern != 0) j.member("pattern", markingName(m.pattern));
  if (m.road != 0) {
    j.member("road", m.road);
    pair(j.key("s"), m.s0, m.s1);
  }
  j.member("semantic", labels.semanticOf(kRoadLineClass));
  if (m.kind == 6) {
    static const char* const kTurnNames[] = {"left", "straight", "right", "u_turn"};
    j.key("turns").array();
    // Each set bit adds its name: turns = 5 has bits 0 and 2 and gives "left" and "right".
    for (int32_t bit = 0; bit < 4; ++bit)
      if (m.turns & (1u << bit)) j.value(kTurnNames[bit]);
    j.close();
  }
  if (m.width > 0.0f) j.member("width", f(m.width));
  j.close();
}

// Nothing when the sign is left out.
void signEntry(JsonOut& j, const LabelJson& labels, const Network& net, const GeoCache& cache,
               const Sign& sign) {
  const Road* road = net.findRoad(sign.road);
  const RoadGeo* geo = cache.findRoad(sign.road);
  const std::vector<SignKind>& kinds = signKinds();
  // All reasons to leave a sign out are tested before the object is opened, so a skipped sign adds
  // no text. They are a missing road, missing road geometry and a kind outside the table.
  if (!road || !geo || sign.kind < 0 || size_t(sign.kind) >= kinds.size()) return;
  const SignKind& kind = kinds[size_t(sign.kind)];
  // Decides both the material and the semantic class, so the two cannot disagree.
  const bool signal = kind.shape == kSignalShape;
  const CurveFrame frame = geo->curve.frameAt(sign.s);
  // The curve point is moved sideways by the sign's offset, then raised by the profile's height at
  // the same station and offset.
  vec3 p = frame.pos + sign.lateral * frame.lateral;
  p.y += road->profile.laneHeightAt(sign.s, sign.lateral);
  j.object();
  j.member("facing", sign.facing);
  j.member("id", sign.id);
  j.member("material", signal ? "signal_housing" : "retroreflective_sheeting");
  j.member("name", kind.name);
  j.key("odr").object();
  j.member("country", "DE");
  j.member("subtype", kind.odrSubtype);
  j.member("type", kind.odrType);
  j.close();
  point(j.key("position"), p);
  j.member("semantic", labels.semanticOf(signal ? kTrafficLightClass : kTrafficSignClass));
  j.member("type", kind.key);
  if (kind.hasValue) j.member("value", f(sign.value));
  j.close();
}

void trafficLightEntry(JsonOut& j, const LabelJson& labels, const Node& node) {
  const SignalProgram& program = node.program;
  // A node whose program is off still gets lamp, node, position and semantic; cycle, detectors,
  // groups, offset and stages are left out.
  const bool on = program.enabled;
  j.object();
  if (on) j.member("cycle", f(program.cycleLength()));
  if (on && !program.detectors.empty()) {
    j.key("detectors").array();
    for (const SignalDetector& d : program.detectors) {
      j.object();
      j.member("button", d.button);
      j.member("distance", f(d.distance));
      j.member("lane", d.lane);
      j.member("length", f(d.length));
      j.member("name", d.name);
      j.member("road", d.road);
      j.close();
    }
    j.close();
  }
  if (on && !program.groups.empty()) {
    j.key("groups").array();
    for (const SignalGroup& g : program.groups) {
      j.object();
      // Any kind other than 0 and 1 is written as "bicycle".
      j.member("kind", g.kind == 0 ? "vehicle" : g.kind == 1 ? "pedestrian" : "bicycle");
      j.member("name", g.name);
      j.key("roads").array();
      for (uint32_t road : g.roads) j.value(road);
      j.close();
      j.member("turns", uint32_t(g.turns));
      j.close();
    }
    j.close();
  }
  // The material list is indexed without a clamp, so the constant must stay below
  // kSensorMaterialCount.
  j.member("lamp", labels.material[size_t(kSignalLampMaterial)]);
  j.member("node", node.id);
  if (on) j.member("offset", f(program.offset));
  point(j.key("position"), node.pos);
  j.member("semantic", labels.semanticOf(kTrafficLightClass));
  if (on && !program.stages.empty()) {
    j.key("stages").array();
    for (const SignalStage& st : program.stages) {
      j.object();
      // Only actuated stages have this member, so its presence tells them from fixed ones; the
      // duration is written for both.
      if (st.actuated) {
        j.key("actuated").object();
        j.key("detectors").array();
        for (int32_t d : st.detectors) j.value(d);
        j.close();
        j.member("gap", f(st.gap));
        j.member("max", f(st.maxGreen));
        j.member("min", f(st.minGreen));
        j.close();
      }
      j.member("duration", f(st.duration));
      j.member("name", st.name);
      if (!st.states.empty()) {
        j.key("states").array();
        for (int32_t s : st.states) j.value(signalStateName(s));
        j.close();
      }
      j.close();
    }
    j.close();
  }
  j.close();
}

void barrierEntry(JsonOut& j, const LabelJson& labels, const Barrier& b) {
  // Steel kinds are listed by number, and any other kind is written as concrete. A new steel
  // barrier therefore has to be added here.
  const bool steel = b.kind == 0 || b.kind == 1 || b.kind == 4 || b.kind == 6 || b.kind == 7;
  const BarrierType* type = barrierType(b.kind);
  j.object();
  j.member("height", f(type->height));
  j.member("id", b.id);
  j.member("kind", type->name);
  j.member("material", steel ? "galvanized_steel" : "concrete_barrier");
  j.member("road", b.road);
  pair(j.key("s"), b.s0, b.s1);
  j.member("semantic", labels.semanticOf(barrierSemanticClass(b.kind)));
  j.close();
}

// The semantic class of each catalogue model, found once a document:
// finding it reads the model's names. Found before writers on several
// threads read them.
class PropClasses {
 public:
  // Finds the class of a model of the catalogue unless found already.
  void find(int32_t catalogueIndex) {
    // objectEntry makes the same test before it calls of(), so an index ignored here is not looked
    // up later.
    if (catalogueIndex < 0 || size_t(catalogueIndex) >= AssetCatalog::entries().size()) return;
    // The list grows to the highest index asked for, and models in between stay at -1 until they
    // are looked up.
    if (size_t(catalogueIndex) >= classes_.size()) classes_.resize(size_t(catalogueIndex) + 1, -1);
    int32_t& c = classes_[size_t(catalogueIndex)];
    if (c < 0) c = propSemanticClass(catalogueIndex);
  }
  // The class of a model found before.
  int32_t of(int32_t catalogueIndex) const { return classes_[size_t(catalogueIndex)]; }

 private:
  std::vector<int32_t> classes_;  // -1 not yet found
};

// One object entry; nothing for an index outside the catalogue. Its class
// is found already.
void objectEntry(JsonOut& j, const PropClasses& classes, const LabelJson* labels,
                 int32_t catalogueIndex, const glm::mat4& placement, const char* source) {
  const std::vector<AssetEntry>& entries = AssetCatalog::entries();
  if (catalogueIndex < 0 || size_t(catalogueIndex) >= entries.size()) return;
  const int32_t semantic = classes.of(catalogueIndex);
  // The first column is the model's x axis in the world: its direction gives the heading and its
  // length the scale.
  const vec3 x(placement[0]);
  j.object();
  // z points south, so it is negated to make the heading counter-clockwise. An x axis of (0, 0,
  // -1) gives atan2(1, 0), a quarter turn, which is north.
  j.member("heading", f(std::atan2(-x.z, x.x) * kHeadingDegreesPerRadian));
  j.member("material", sensorMaterial(propClassSensorMaterial(semantic)).name);
  j.member("model", entries[size_t(catalogueIndex)].id);
  point(j.key("position"), vec3(placement[3]));
  // Only the x axis is measured, so the value describes the whole model only when the placement
  // scales all axes alike.
  j.member("scale", f(std::sqrt(x.x * x.x + x.y * x.y + x.z * x.z)));
  // Without a label table, as in writeObjectEntity, the one label needed is made on the spot
  // instead of building them all.
  if (labels)
    j.member("semantic", labels->semanticOf(semantic));
  else
    j.member("semantic", semanticJson(semantic));
  j.member("source", source);
  j.close();
}

template <typename Map>
std::vector<uint32_t> sortedIds(const Map& map) {
  // Sorting makes the order independent of how the map iterates; in writeDocument it fixes the
  // order of the furniture.
  std::vector<uint32_t> ids;
  ids.reserve(map.size());
  for (const auto& entry : map) ids.push_back(entry.first);
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Writes the elements of long arrays on the cache's threads: a batch at a
// time, each element into a text of its own, joined in order on a thread
// of its own while the next batch is made. piece() runs after each element
// joined, so that a streamed document holds about two batches. Number
// tables are handed from element to element.
class ElementBatches {
 public:
  // Inside a topology scope everything stays on the calling thread, as other threads would not see
  // that scope. Otherwise the spare threads are left to the caller: a count of 8 with 2 spare uses
  // 6, and at least 1 remains.
  ElementBatches(const GeoCache& cache, int32_t spareThreads, const std::function<void()>& piece)
      // The calling thread's topology scope is its own (see GeoCache::threads).
      : threads_(currentTopologyIndex() ? 1
                                        : std::max(1, threadCount(cache.threads) - spareThreads)),
        piece_(piece) {}

  // Elements of j's innermost open array: element(writer, i) writes the
  // i-th (or nothing) for each i below count.
  template <typename Element>
  void write(JsonOut& j, size_t count, const Element& element) {
    // The pieces take the array's place from here: the join changes j.
    std::string unused;
    const JsonOut at(unused, j);
    // A future from std::async waits in its destructor. Should an element throw, leaving this
    // function still waits for the running join, which uses j.
    std::future<void> joining;
    // 600 elements make batches of 256, 256 and 88. The batch number's parity picks the set of
    // texts, so one set can be joined while the other is filled.
    for (size_t from = 0, batch = 0; from < count; from += kBatch, ++batch) {
      const size_t n = std::min(kBatch, count - from);
      std::vector<std::string>& texts = texts_[batch % 2];
      // The set only grows, so the strings keep their capacity from batch to batch. After a short
      // batch, old texts remain beyond n, but the join stops at n.
      texts.resize(std::max(texts.size(), n));
      // element runs on several threads at once and in no fixed order, so it may only read shared
      // data and must write through its own writer.
      forEachIndex(n, threads_, [&](size_t k) {
        std::unique_ptr<NumberTexts> numbers = takeNumbers();
        texts[k].clear();
        JsonOut writer(texts[k], at, numbers.get());
        element(writer, from + k);
        giveNumbers(std::move(numbers));
      });
      // The previous join has to end before the next starts: this keeps the elements in order,
      // leaves j to one thread at a time and frees the other text set for the next round. get()
      // also rethrows what the join threw.
      if (joining.valid()) joining.get();
      // n is copied because it ends with this pass of the loop, while the join may run on into the
      // next. texts refers to a member array, which lives on.
      auto join = [this, &j, &texts, n] {
        for (size_t k = 0; k < n; ++k) {
          j.elements(texts[k]);
          piece_();
        }
      };
      // With one thread the join runs here at once, and no extra thread is started.
      if (threads_ == 1)
        join();
      else
        joining = std::async(std::launch::async, join);
    }
    // The last join is still running here, and the caller goes on writing to j as soon as this
    // returns.
    if (joining.valid()) joining.get();
  }

 private:
  static constexpr size_t kBatch = 256;

  std::unique_ptr<NumberTexts> takeNumbers() {
    std::lock_guard lock(mutex_);
    // A table is made only when none is free, so there are as many as elements were ever written
    // at once. They are kept for later batches and lists.
    if (freeNumbers_.empty()) return std::make_unique<NumberTexts>();
    std::unique_ptr<NumberTexts> numbers = std::move(freeNumbers_.back());
    freeNumbers_.pop_back();
    return numbers;
  }
  void giveNumbers(std::unique_ptr<NumberTexts> numbers) {
    std::lock_guard lock(mutex_);
    freeNumbers_.push_back(std::move(numbers));
  }

  const int32_t threads_;
  // Held by reference, so the function passed in must outlive this object.
  const std::function<void()>& piece_;
  std::vector<std::string> texts_[2];  // made, joined
  std::mutex mutex_;
  std::vector<std::unique_ptr<NumberTexts>> freeNumbers_;  // none in use
};

// The document, written piece by piece; `piece` runs after each entry of
// the long lists, where a writer may pass the text on.
void writeDocument(JsonOut& j, const Network& net, const GeoCache& cache, int32_t spareThreads,
                   const std::function<void()>& piece) {
  const LabelJson labels;
  // Filled further down, before the objects are written; the element writers get it as const.
  PropClasses classes;
  ElementBatches batches(cache, spareThreads, piece);
  j.object();
  if (!net.barriers.empty()) {
    j.key("barriers").array();
    for (const Barrier& b : net.barriers) {
      barrierEntry(j, labels, b);
      piece();
    }
    j.close();
  }
  j.key("classes").array();
  for (int32_t i = 0; i < kSemanticClassCount; ++i) {
    const SemanticClass& c = semanticClass(i);
    j.object();
    j.key("color").array().value(c.colour[0]).value(c.colour[1]).value(c.colour[2]).close();
    j.member("name", c.name);
    j.member("tag", c.id);
    j.close();
  }
  j.close();
  j.member("format", "tarvane-semantics");
  j.member("frame",
           "Local metres: x east, y up, z south (map up = -z). Headings in degrees "
           "counter-clockwise from +x.");
  j.member("generator", "Tarvane");
  // Without a valid origin the member is left out.
  if (net.geoOrigin.valid) georeference(j.key("georeference"), net);

  j.key("markings").array();
  // One element per source, not per marking: a source may yield several entities or none, and all
  // of them go into that element's text.
  const std::vector<MarkingSource> sources = markingSources(cache);
  batches.write(j, sources.size(), [&](JsonOut& w, size_t i) {
    forEachMarkingEntity(net, cache, sources[i],
                         [&](const MarkingEntity& m) { markingEntry(w, labels, m); });
  });
  j.close();

  j.key("materials").array();
  for (const Json& m : labels.material) j.value(m);
  j.close();

  // The furniture of roads in ascending id, then of junctions in ascending
  // node id, then the props.
  const std::vector<uint32_t> roadIds = sortedIds(cache.roads);
  const std::vector<uint32_t> nodeIds = sortedIds(cache.junctions);
  const size_t furnished = roadIds.size() + nodeIds.size();
  // One index runs over roads, then junctions: with 3 roads and 2 junctions, index 4 is
  // nodeIds[1]. The lookups are not tested for null because the ids come from the cache's own
  // maps.
  auto furnitureOf = [&](size_t i) -> const MeshData& {
    return i < roadIds.size() ? cache.findRoad(roadIds[i])->mesh
                              : cache.findJunction(nodeIds[i - roadIds.size()])->mesh;
  };
  std::vector<int32_t> propModels;
  propModels.reserve(net.props.size());
  // One entry per prop in the order of net.props, so position p means the same prop in both lists.
  for (const Prop& prop : net.props) propModels.push_back(AssetCatalog::find(prop.model));
  // This must stay ahead of the write below: find() changes the table, while the writers read it
  // without a lock.
  for (size_t i = 0; i < furnished; ++i)
    for (const ModelInstance& m : furnitureOf(i).instances) classes.find(m.model);
  for (const int32_t model : propModels) classes.find(model);
  j.key("objects").array();
  batches.write(j, furnished + propModels.size(), [&](JsonOut& w, size_t i) {
    // One element holds all the furniture of a road or junction, but a single prop. Indices from
    // furnished on belong to the props.
    if (i < furnished) {
      for (const ModelInstance& m : furnitureOf(i).instances)
        objectEntry(w, classes, &labels, m.model, m.transform, "furniture");
      return;
    }
    const size_t p = i - furnished;
    objectEntry(w, classes, &labels, propModels[p], propMatrix(net.props[p]), "prop");
  });
  j.close();

  j.key("roads").array();
  batches.write(j, net.roads.size(), [&](JsonOut& w, size_t i) {
    const Road& road = net.roads[i];
    // A road without geometry in the cache writes nothing, and its neighbours join without a gap.
    if (const RoadGeo* geo = cache.findRoad(road.id)) roadEntry(w, labels, road, *geo);
  });
  j.close();

  j.key("signs").array();
  // Signs, like barriers and traffic lights, are written straight into j on the calling thread;
  // piece() runs after each, even when the sign was left out.
  for (const Sign& sign : net.signs) {
    signEntry(j, labels, net, cache, sign);
    piece();
  }
  j.close();

  const Terrain& t = net.terrain;
  j.key("terrain").object();
  j.member("material", labels.material[size_t(kGrassMaterial)]);
  pair(j.key("origin"), t.originX, t.originZ);
  j.member("semantic", labels.semanticOf(kTerrainClass));
  // A grid of n samples spans n - 1 cells: 101 samples with a cell of 2 m cover 200 m.
  pair(j.key("size"), float(t.resX - 1) * t.cell, float(t.resZ - 1) * t.cell);
  j.close();

  j.key("trafficLights").array();
  for (const Node& node : net.nodes)
    if (node.control == ControlSignals) {
      trafficLightEntry(j, labels, node);
      piece();
    }
  j.close();

  j.member("version", 1);
  j.key("water").object();
  j.member("material", labels.material[size_t(kWaterMaterial)]);
  j.member("present", !t.water.empty());
  j.member("semantic", labels.semanticOf(kWaterClass));
  j.close();
  j.close();
}

}  // namespace

Json vec3Json(vec3 p) {
  // Must round exactly as point() does, so that both ways of writing a position give the same
  // digits.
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
  std::string text;
  JsonOut j(text);
  PropClasses classes;
  // Has to come before objectEntry, which expects the class to be known.
  classes.find(catalogueIndex);
  objectEntry(j, classes, nullptr, catalogueIndex, placement, source);
  // The shortest forms read back as the same doubles.
  if (!text.empty()) objects.push_back(Json::parse(text));
}

std::string semanticsText(const Network& net, const GeoCache& cache) {
  std::string text;
  JsonOut j(text);
  // No thread is held back and the piece function does nothing, so the whole document stays in
  // memory. A JSON exception passes through to the caller, unlike in streamSemantics.
  writeDocument(j, net, cache, 0, [] {});
  text.push_back('\n');
  return text;
}

// Leaves the commit to the caller, to be made only after true is returned. On a JSON exception the
// output is abandoned and the error text set, if a place for it was given.
bool streamSemantics(const Network& network, const GeoCache& cache, ReplacingFile& out,
                     std::string* error, int32_t spareThreads) {
  try {
    out.reserveBuffer();
    JsonOut j(out.text());
    // With several threads this runs on the joining thread for the batched lists. That works
    // because the join is then the only one touching the writer and the output.
    writeDocument(j, network, cache, spareThreads, [&out] { out.flush(); });
    out.text().push_back('\n');
  } catch (const nlohmann::json::exception& e) {
    // Text from folder names or the map need not be UTF-8.
    out.abandon();
    if (error) *error = e.what();
    return false;
  }
  return true;
}

bool exportSemantics(const Network& network, const GeoCache& cache, const std::string& path,
                     std::string* error) {
  ReplacingFile out(path);
  // On failure the output is already abandoned and the error filled in, so nothing is left to do
  // here.
  if (!streamSemantics(network, cache, out, error)) return false;
  std::string why;
  // The reason goes into a string of its own first, so that the message can be built with the
  // path.
  if (!out.commit(&why)) {
    if (error) *error = writeFailure(path, why);
    return false;
  }
  return true;
}

}  // namespace tarvane
