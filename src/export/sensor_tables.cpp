/*
 * Sorts lanes, barriers, surfaces and catalogue models into rows of two constant tables and writes
 * such rows as JSON. The picking functions return bare row numbers, and semanticClass and
 * sensorMaterial turn these into rows, so the tables' row order and the literals in the switches
 * have to change together. A catalogue model gets its class by a keyword search over its name and
 * pack, and its material then follows from that class alone.
 */
#include "export/sensor_tables.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "model/enums.h"
#include "render/asset_catalog.h"

namespace tarvane {

namespace {

// Lookup goes by position while semanticJson writes the id field, so a row inserted in the middle
// would shift the later classes away from their ids and from the numbers in the switches below.
const SemanticClass kClasses[kSemanticClassCount] = {
    {"unlabeled", 0, {0, 0, 0}},
    {"road", 1, {128, 64, 128}},
    {"sidewalk", 2, {244, 35, 232}},
    {"building", 3, {70, 70, 70}},
    {"wall", 4, {102, 102, 156}},
    {"fence", 5, {190, 153, 153}},
    {"pole", 6, {153, 153, 153}},
    {"traffic_light", 7, {250, 170, 30}},
    {"traffic_sign", 8, {220, 220, 0}},
    {"vegetation", 9, {107, 142, 35}},
    {"terrain", 10, {152, 251, 152}},
    {"sky", 11, {70, 130, 180}},
    {"pedestrian", 12, {220, 20, 60}},
    {"rider", 13, {255, 0, 0}},
    {"car", 14, {0, 0, 142}},
    {"truck", 15, {0, 0, 70}},
    {"bus", 16, {0, 60, 100}},
    {"train", 17, {0, 80, 100}},
    {"motorcycle", 18, {0, 0, 230}},
    {"bicycle", 19, {119, 11, 32}},
    {"static", 20, {110, 190, 160}},
    {"dynamic", 21, {170, 120, 50}},
    {"other", 22, {55, 90, 80}},
    {"water", 23, {45, 60, 150}},
    {"road_line", 24, {157, 234, 50}},
    {"ground", 25, {81, 0, 81}},
    {"bridge", 26, {150, 100, 100}},
    {"rail_track", 27, {230, 150, 140}},
    {"guard_rail", 28, {180, 165, 180}},
};

// Rows carry no id: position is the only key. The functions below return 0, 1, 2, 6, 7, 9, 11, 13,
// 15 and 16 as literals, so new rows belong at the end, with kSensorMaterialCount raised.
const SensorMaterial kMaterials[kSensorMaterialCount] = {
    {"asphalt", {0.09f, 0.09f, 0.09f}, 0.9f, 0.0f, 0.1f, 0.0f, "", -22.0f, "low", 0.8f, 0.0f},
    {"concrete", {0.36f, 0.35f, 0.33f}, 0.85f, 0.0f, 0.3f, 0.0f, "", -16.0f, "low", 0.75f, 0.0f},
    {"grass", {0.1f, 0.2f, 0.06f}, 0.95f, 0.0f, 0.45f, 0.0f, "", -14.0f, "low", 0.35f, 0.0f},
    {"soil", {0.2f, 0.16f, 0.12f}, 0.95f, 0.0f, 0.25f, 0.0f, "", -15.0f, "low", 0.5f, 0.0f},
    {"road_paint_white",
     {0.75f, 0.75f, 0.73f},
     0.6f,
     0.0f,
     0.6f,
     300.0f,
     "RL mcd/m2/lx",
     -20.0f,
     "low",
     0.55f,
     0.0f},
    {"road_paint_yellow",
     {0.7f, 0.52f, 0.08f},
     0.6f,
     0.0f,
     0.5f,
     200.0f,
     "RL mcd/m2/lx",
     -20.0f,
     "low",
     0.55f,
     0.0f},
    {"retroreflective_sheeting",
     {0.8f, 0.8f, 0.8f},
     0.3f,
     0.0f,
     0.9f,
     250.0f,
     "RA cd/lx/m2",
     10.0f,
     "high",
     0.0f,
     0.0f},
    {"galvanized_steel",
     {0.55f, 0.56f, 0.57f},
     0.4f,
     1.0f,
     0.35f,
     0.0f,
     "",
     5.0f,
     "high",
     0.0f,
     0.0f},
    {"concrete_barrier",
     {0.42f, 0.41f, 0.39f},
     0.85f,
     0.0f,
     0.32f,
     0.0f,
     "",
     -10.0f,
     "medium",
     0.0f,
     0.0f},
    {"signal_housing",
     {0.04f, 0.04f, 0.04f},
     0.5f,
     0.0f,
     0.05f,
     0.0f,
     "",
     0.0f,
     "medium",
     0.0f,
     0.0f},
    {"signal_lamp", {0.3f, 0.3f, 0.3f}, 0.1f, 0.0f, 0.1f, 0.0f, "", -5.0f, "medium", 0.0f, 400.0f},
    {"foliage", {0.08f, 0.16f, 0.05f}, 0.9f, 0.0f, 0.5f, 0.0f, "", -12.0f, "low", 0.0f, 0.0f},
    {"water", {0.02f, 0.03f, 0.04f}, 0.05f, 0.0f, 0.02f, 0.0f, "", -30.0f, "specular", 0.0f, 0.0f},
    {"masonry", {0.3f, 0.27f, 0.24f}, 0.9f, 0.0f, 0.3f, 0.0f, "", -8.0f, "medium", 0.0f, 0.0f},
    {"glass", {0.05f, 0.06f, 0.07f}, 0.05f, 0.0f, 0.05f, 0.0f, "", -5.0f, "specular", 0.0f, 0.0f},
    {"vehicle_paint", {0.3f, 0.3f, 0.32f}, 0.3f, 0.5f, 0.4f, 0.0f, "", 10.0f, "high", 0.0f, 0.0f},
    {"generic", {0.3f, 0.3f, 0.3f}, 0.8f, 0.0f, 0.3f, 0.0f, "", -12.0f, "medium", 0.0f, 0.0f},
};

// Thirteen names, indices 0 to 12; the 12 in markingKindName is the last index and has to follow
// when the list grows.
const char* const kMarkingKinds[] = {
    "centre_line", "edge_line",       "lane_separator", "stop_line", "yield_line",
    "crosswalk",   "arrow",           "bicycle_symbol", "text",      "hatching",
    "parking_bay", "roundabout_line", "symbol",
};

// Keyword groups for catalogue models, tried in order; the first hit wins.
struct KeywordGroup {
  // Lower case only, because propSemanticClass lowers the model's text but not these words.
  std::initializer_list<const char*> words;
  int32_t classId;
};
// Order settles overlaps: "bush" holds "bus", so vegetation must come before the bus group, and
// "traffic light pole" becomes 7 rather than 6 because its group precedes the poles.
const KeywordGroup kPropGroups[] = {
    {{"traffic_light", "trafficlight", "traffic light", "semaphore"}, 7},
    {{"sign"}, 8},
    {{"tree", "bush", "plant", "hedge", "shrub", "flower", "palm", "grass", "foliage"}, 9},
    {{"lamp", "streetlight", "street_light", "light_pole", "pole", "post"}, 6},
    {{"truck", "lorry"}, 15},
    {{"bus"}, 16},
    {{"bike", "bicycle"}, 19},
    {{"motorcycle", "scooter"}, 18},
    {{"car", "van", "taxi", "vehicle", "sedan", "suv"}, 14},
    {{"fence"}, 5},
    {{"wall"}, 4},
    {{"rail"}, 28},
    {{"building", "house", "shop", "tower", "office", "apartment", "store", "skyscraper"}, 3},
    {{"person", "human", "character", "pedestrian"}, 12},
};

// Longer words that hold a keyword without meaning it: every "street ..."
// model and the "Street Props" pack would otherwise be vegetation.
const struct {
  const char* keyword;
  const char* within;
  size_t offset;  // where the keyword starts inside the longer word
} kNotKeywords[] = {{"tree", "street", 1}};

// A substring test that skips the listed longer words.
bool hasKeyword(const std::string& text, const std::string& word) {
  // A skipped hit doesn't end the search: in "street tree" the hit at 1 lies inside "street", and
  // the one at 7 still counts.
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    bool inside = false;
    // The test at >= offset must come before the compare: for a text starting with "tree", 0 - 1
    // would wrap around and compare would throw out_of_range.
    for (const auto& n : kNotKeywords)
      inside = inside || (word == n.keyword && at >= n.offset &&
                          text.compare(at - n.offset, std::strlen(n.within), n.within) == 0);
    if (!inside) return true;
  }
  return false;
}

}  // namespace

// A negative index gives "unlabeled", one past the end "guard_rail".
const SemanticClass& semanticClass(int32_t index) {
  return kClasses[std::clamp(index, 0, kSemanticClassCount - 1)];
}

const SensorMaterial& sensorMaterial(int32_t index) {
  return kMaterials[std::clamp(index, 0, kSensorMaterialCount - 1)];
}

const char* markingKindName(uint8_t kind) { return kMarkingKinds[kind > 12 ? 12 : kind]; }

int32_t laneSemanticClass(int32_t type) {
  switch (type) {
    case LaneMedian:
      // The median follows its row in the lane type table: surface 2 is terrain, other surfaces
      // count as sidewalk.
      return laneType(LaneMedian)->surface == 2 ? 10 : 2;
    case LaneSidewalk:
      return 2;
    case LaneVerge:
      return 10;
    case LaneBarrier:
      return 28;
    case LaneTram:
      return 27;
    // Lane types not listed, including numbers outside the table, count as road.
    default:
      return 1;
  }
}

int32_t laneSensorMaterial(int32_t type) {
  const uint32_t surface = laneType(type)->surface;
  // Surface kinds 0 and 1 equal their material rows; higher ones all become grass (2), never soil
  // (3). surfaceSensorMaterial keeps the same mapping.
  return surface == 0 ? 0 : surface == 1 ? 1 : 2;
}

int32_t barrierSemanticClass(int32_t type) {
  switch (type) {
    case 0:
    case 1:
    case 2:
    case 4:
      return 28;
    case 6:
      return 5;
    case 7:
      return 20;
    // Types 3 and 5 and unknown numbers end up as wall.
    default:
      return 4;
  }
}

int32_t surfaceSemanticClass(int32_t surface) { return surface == 0 ? 1 : surface == 1 ? 2 : 10; }

int32_t surfaceSensorMaterial(int32_t surface) { return surface == 0 ? 0 : surface == 1 ? 1 : 2; }

int32_t propSemanticClass(int32_t index) {
  const std::vector<AssetEntry>& entries = AssetCatalog::entries();
  if (index < 0 || size_t(index) >= entries.size()) return 20;
  const AssetEntry& e = entries[size_t(index)];
  // Pack words weigh as much as the name, so the group order decides between them: a "bench" in a
  // pack labelled "Trees" becomes vegetation.
  std::string text = e.name + " " + e.packFolder + " " + e.packLabel;
  // The cast keeps bytes above 127, as in UTF-8 names, from reaching tolower as negative values,
  // which is undefined.
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  for (const KeywordGroup& group : kPropGroups)
    for (const char* word : group.words)
      if (hasKeyword(text, word)) return group.classId;
  return 20;
}

// Repeats the whole keyword search; a caller that already has the class can pass it to
// propClassSensorMaterial instead.
int32_t propSensorMaterial(int32_t index) {
  return propClassSensorMaterial(propSemanticClass(index));
}

int32_t propClassSensorMaterial(int32_t classId) {
  // Cases are class ids, results are material rows, and the same number differs between them:
  // class 7 is traffic_light, row 7 is galvanized_steel.
  switch (classId) {
    case 3:
    case 4:
      return 13;
    case 5:
    case 6:
    case 28:
      return 7;
    case 7:
      return 9;
    case 8:
      return 6;
    case 9:
      return 11;
    case 14:
    case 15:
    case 16:
    case 18:
    case 19:
      return 15;
    default:
      return 16;
  }
}

nlohmann::json semanticJson(int32_t classId) {
  // Name and tag both come from the clamped row, so they agree even for a bad id: 99 gives
  // "guard_rail" with tag 28.
  const SemanticClass& row = semanticClass(classId);
  return {{"class", row.name}, {"tag", row.id}};
}

nlohmann::json sensorMaterialJson(int32_t index) {
  const SensorMaterial& m = sensorMaterial(index);
  // The library makes an object of a list whose elements are all pairs starting with a string; the
  // three albedo numbers therefore become an array. A roughness of 0.9f is written as
  // 0.8999999761581421.
  nlohmann::json j = {
      {"name", m.name},
      {"albedo", {double(m.albedo[0]), double(m.albedo[1]), double(m.albedo[2])}},
      {"roughness", double(m.roughness)},
      {"metallic", double(m.metallic)},
      {"nir905", double(m.nir905)},
      {"radarSigma0_dB", double(m.radarSigma0_dB)},
      {"radarClass", m.radarClass},
  };
  // The unit travels with the value because rows differ in it: 300 for white paint is an RL
  // figure, 250 for sheeting an RA figure.
  if (m.retroreflectivity > 0.0f)
    j["retroreflectivity"] = {{"value", double(m.retroreflectivity)}, {"unit", m.retroUnit}};
  if (m.friction > 0.0f) j["friction"] = double(m.friction);
  if (m.luminousIntensity_cd > 0.0f) j["luminousIntensity_cd"] = double(m.luminousIntensity_cd);
  return j;
}

}  // namespace tarvane
