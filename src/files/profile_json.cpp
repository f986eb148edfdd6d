/*
 * Turns lane profiles into JSON and back. On reading, the lanes come first, because their count
 * fixes how many boundaries the eases, shape and spans must describe; a list of another length is
 * dropped, and fitToLanes runs over the result. On writing, members at their default are mostly
 * left out, so the defaults of the reader and the omissions of the writer form one contract and
 * must change together.
 */
#include "files/profile_json.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "files/json_internal.h"
#include "model/enums.h"

namespace tarvane {

// Searches the type table by name; an unknown name gives LaneDriving, so a lane of an unfamiliar
// type still loads as a driving lane.
int32_t laneTypeIndex(std::string_view name) {
  for (int32_t i = 0; i < kLaneTypeCount; ++i)
    if (name == laneType(i)->name) return i;
  return LaneDriving;
}

namespace {

// The defaults for arrows to speed are what laneToJson leaves out: changing one here changes the
// meaning of stored profiles that lack the member.
ProfileLane laneFromJson(const Json& v) {
  ProfileLane lane;
  lane.type = laneTypeIndex(readString(v, "type", "Driving"));
  lane.width = readF32(v, "width", 3.5f);
  // Only the sign counts; a huge value would overflow where lanes are turned round.
  lane.dir = readClamped(v, "dir", 0, -1, 1);
  lane.height = readF32(v, "height", 0.0f);
  lane.arrows = readBool(v, "arrows", true);
  lane.stopLine = readBool(v, "stopLine", true);
  lane.crosswalk = readBool(v, "crosswalk", true);
  lane.lightsLeft = readBool(v, "lightsLeft", false);
  lane.lightsRight = readBool(v, "lightsRight", false);
  lane.treesLeft = readBool(v, "treesLeft", false);
  lane.treesRight = readBool(v, "treesRight", false);
  // Keeps the low eight bits rather than clamping: 257 becomes 1 and -1 becomes 255.
  lane.turns = static_cast<uint8_t>(readI32(v, "turns", 0) & 0xFF);
  lane.speed = readF32(v, "speed", 0.0f);
  return lane;
}

Json laneToJson(const ProfileLane& lane) {
  Json o = Json::object();
  // Stored by name, so the text does not depend on the order of the type table.
  o["type"] = laneType(lane.type)->name;
  o["width"] = f32ToJson(lane.width, 3.5f);
  o["dir"] = lane.dir;
  o["height"] = f32ToJson(lane.height);
  if (!lane.arrows) o["arrows"] = false;
  if (!lane.stopLine) o["stopLine"] = false;
  if (!lane.crosswalk) o["crosswalk"] = false;
  if (lane.lightsLeft) o["lightsLeft"] = true;
  if (lane.lightsRight) o["lightsRight"] = true;
  if (lane.treesLeft) o["treesLeft"] = true;
  if (lane.treesRight) o["treesRight"] = true;
  if (lane.turns != 0) o["turns"] = lane.turns;
  // A zero or negative speed is left out and so reads back as 0.
  if (lane.speed > 0.0f) o["speed"] = f32ToJson(lane.speed);
  return o;
}

// An ease whose offsets do not match the boundaries keeps only a and gore.
ProfileEase easeFromJson(const Json& v, size_t boundaries) {
  ProfileEase e;
  e.a = readF32(v, "a", 0.0f);
  e.len = readF32(v, "len", 0.0f);
  if (const Json* d = jsonMember(v, "d"))
    for (const Json& x : jsonArray(*d, true)) e.d.push_back(jsonF32(x, "d"));
  e.gore = readF32(v, "gore", 0.0f);
  // A missing "d" counts as zero offsets and never fits, since even a profile without lanes has
  // one boundary.
  if (e.d.size() != boundaries) {
    e.len = 0.0f;
    e.d.clear();
  }
  return e;
}

Json easeToJson(const ProfileEase& e) {
  Json d = Json::array();
  for (float x : e.d) d.push_back(f32ToJson(x));
  return Json{{"a", f32ToJson(e.a)},
              {"len", f32ToJson(e.len)},
              {"d", std::move(d)},
              {"gore", f32ToJson(e.gore)}};
}

}  // namespace

TooManyLanes::TooManyLanes()
    : std::runtime_error("a lane profile has more than " + std::to_string(kMaxProfileLanes) +
                         " lanes, the most a road may have") {}

Profile profileFromJson(const Json& v) {
  Profile p;
  p.name = readString(v, "name", "Custom");
  const Json::array_t& lanes = jsonList(v, "lanes");
  // Checked before a lane is converted; exactly kMaxProfileLanes lanes still pass.
  if (lanes.size() > kMaxProfileLanes) throw TooManyLanes();
  for (const Json& lane : lanes) p.lanes.push_back(laneFromJson(lane));
  for (const Json& m : jsonList(v, "marks"))
    p.marks.push_back(std::clamp(jsonI32(m), 0, kMarkingCount - 1));
  p.offset = readF32(v, "offset", 0.0f);
  const int32_t laneCount = static_cast<int32_t>(p.lanes.size());
  // The top value is the lane count itself, the index of the last boundary: with 3 lanes a pin of
  // 7 becomes 3. The writer leaves out -1.
  p.pin = readClamped(v, "pin", -1, -1, laneCount);

  // Boundaries include both outer edges, so 3 lanes have 4.
  const size_t boundaries = p.lanes.size() + 1;
  if (const Json* e = jsonMember(v, "easeA")) p.easeA = easeFromJson(*e, boundaries);
  if (const Json* e = jsonMember(v, "easeB")) p.easeB = easeFromJson(*e, boundaries);

  if (const Json* shape = jsonMember(v, "shape")) {
    for (const Json& boundary : jsonArray(*shape)) {
      // An empty boundary still gets its list, because the position in p.shape is what names the
      // boundary.
      std::vector<WidthPoint>& points = p.shape.emplace_back();
      for (const Json& pt : jsonArray(boundary)) {
        WidthPoint w;
        // A point is stored as [s, offset] with an optional third element for shape; at() throws
        // on a shorter one, which fails the whole profile.
        w.offset = jsonF32(pt.at(1), "shape");
        w.s = jsonF32(pt.at(0), "shape");
        if (pt.size() > 2) w.shape = static_cast<uint8_t>(std::clamp(jsonI32(pt.at(2)), 0, 3));
        points.push_back(w);
      }
      // Puts the points in ascending s. Being stable, it keeps two points at the same s in file
      // order, so which comes first is not lost.
      std::stable_sort(points.begin(), points.end(),
                       [](const WidthPoint& a, const WidthPoint& b) { return a.s < b.s; });
    }
    // With a wrong count no list can be matched to its boundary, so all are dropped rather than
    // some guessed.
    if (p.shape.size() != boundaries) p.shape.clear();
  }

  if (const Json* spans = jsonMember(v, "spans")) {
    for (const Json& boundary : jsonArray(*spans)) {
      std::vector<MarkSpan>& list = p.spans.emplace_back();
      for (const Json& sp : jsonArray(boundary)) {
        MarkSpan m;
        // A span is stored as [s0, s1, mark], and all three elements are required.
        m.mark = std::clamp(jsonI32(sp.at(2)), 0, kMarkingCount - 1);
        m.s1 = jsonF32(sp.at(1), "spans");
        m.s0 = jsonF32(sp.at(0), "spans");
        list.push_back(m);
      }
      std::stable_sort(list.begin(), list.end(),
                       [](const MarkSpan& a, const MarkSpan& b) { return a.s0 < b.s0; });
    }
    if (p.spans.size() != boundaries) p.spans.clear();
  }

  // Runs last, when lanes, marks, shape and spans are all in place.
  p.fitToLanes();
  return p;
}

Json profileToJson(const Profile& p) {
  Json o = Json::object();
  o["name"] = p.name;
  if (!p.lanes.empty()) {
    Json lanes = Json::array();
    for (const ProfileLane& lane : p.lanes) lanes.push_back(laneToJson(lane));
    o["lanes"] = std::move(lanes);
  }
  if (!p.marks.empty()) o["marks"] = p.marks;
  if (p.offset != 0.0f) o["offset"] = f32ToJson(p.offset);
  // Pin 0 is a real value and is written; only a negative pin is left out.
  if (p.pin >= 0) o["pin"] = p.pin;
  for (auto [key, ease] : {std::pair{"easeA", &p.easeA}, std::pair{"easeB", &p.easeB}})
    if (easeActive(*ease) || ease->gore > 0.0f) o[key] = easeToJson(*ease);

  bool anyPoint = false;
  for (const auto& list : p.shape) anyPoint = anyPoint || !list.empty();
  // An active ease brings the shape along even when no boundary has a point.
  if (anyPoint || easeActive(p.easeA) || easeActive(p.easeB)) {
    Json shape = Json::array();
    for (const auto& list : p.shape) {
      Json points = Json::array();
      for (const WidthPoint& w : list) {
        Json pt = Json::array({f32ToJson(w.s), f32ToJson(w.offset)});
        // The third element appears only for a nonzero shape; the reader takes its absence as the
        // default.
        if (w.shape != 0) pt.push_back(w.shape);
        points.push_back(std::move(pt));
      }
      shape.push_back(std::move(points));
    }
    o["shape"] = std::move(shape);
  }

  bool anySpan = false;
  for (const auto& list : p.spans) anySpan = anySpan || !list.empty();
  // One span is enough to write every boundary's list, empty ones too: 2 lanes with a span on the
  // middle boundary give [[], [[0, 10, 1]], []], which keeps the count the reader checks.
  if (anySpan) {
    Json spans = Json::array();
    for (const auto& list : p.spans) {
      Json items = Json::array();
      for (const MarkSpan& m : list)
        items.push_back(Json::array({f32ToJson(m.s0), f32ToJson(m.s1), m.mark}));
      spans.push_back(std::move(items));
    }
    o["spans"] = std::move(spans);
  }
  return o;
}

// Profiles that differ only in what profileToJson leaves out, such as speed 0 and speed -1, give
// the same text.
std::string profileToJsonText(const Profile& profile) {
  return dumpJson(profileToJson(profile), -1, false);
}

}  // namespace tarvane
