/*
 * Turns the tags of an OpenStreetMap way into what a road needs: a class row, a one-way flag, a
 * lane profile and a speed. The class row comes first, because osmOneWay and osmRoadProfile both
 * take it, and the one-way flag then decides how the profile shares out its lanes. Tags are free
 * text, so each reader falls back to the class row, to zero or to a bounded number when a value is
 * missing or makes no sense. The only state is two constant function-local statics, so results
 * depend on the arguments alone.
 */
#include "import/osm_road.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "model/enums.h"

namespace tarvane {

namespace {

// A function-local static: built once, thread-safe, on first use.
const std::map<std::string, OsmHighwayClass>& osmClassTable() {
  // Columns follow OsmHighwayClass: lanes each way, lane width, sidewalks, shoulders, rank. Rank
  // also drives choices below: 8 and up puts a median on a two-way road, under 6 makes its centre
  // line dashed. Each row has at least one lane, which osmRoadProfile relies on.
  static const std::map<std::string, OsmHighwayClass> table = {
      {"motorway", {2, 3.75f, false, true, 9}},
      {"motorway_link", {1, 3.75f, false, true, 8}},
      {"trunk", {2, 3.5f, false, true, 8}},
      {"trunk_link", {1, 3.5f, false, true, 7}},
      {"primary", {1, 3.5f, true, false, 7}},
      {"primary_link", {1, 3.5f, true, false, 6}},
      {"secondary", {1, 3.25f, true, false, 6}},
      {"secondary_link", {1, 3.25f, true, false, 5}},
      {"tertiary", {1, 3.25f, true, false, 5}},
      {"tertiary_link", {1, 3.25f, true, false, 4}},
      {"unclassified", {1, 3.0f, false, false, 3}},
      {"residential", {1, 3.0f, true, false, 3}},
      {"living_street", {1, 2.75f, false, false, 2}},
      {"service", {1, 2.75f, false, false, 1}},
      {"road", {1, 3.0f, false, false, 2}},
      {"track", {1, 2.5f, false, false, 0}},
  };
  return table;
}

bool osmIsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

const std::string& osmTag(const OsmTags& tags, const std::string& key) {
  // Static because a reference to it is returned; a found value is a reference into the caller's
  // map and lasts only as long as that entry.
  static const std::string empty;
  const auto it = tags.find(key);
  return it == tags.end() ? empty : it->second;
}

const OsmHighwayClass* osmHighwayClass(const std::string& value, bool minorAllowed) {
  if (!minorAllowed && (value == "service" || value == "track" || value == "living_street"))
    return nullptr;
  const auto& table = osmClassTable();
  const auto it = table.find(value);
  return it == table.end() ? nullptr : &it->second;
}

bool osmOneWay(const OsmTags& tags, const OsmHighwayClass& cls) {
  const std::string& oneway = osmTag(tags, "oneway");
  if (oneway == "yes" || oneway == "true" || oneway == "1" || oneway == "-1") return true;
  const std::string& highway = osmTag(tags, "highway");
  if (highway == "motorway") return true;
  // An untagged link is one-way only from rank 8: motorway_link (8) is, trunk_link (7) needs its
  // own "oneway" value.
  return highway.find("_link") != std::string::npos && oneway.empty() && cls.rank >= 8;
}

int32_t osmLeadingInt(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' ||
                             text[i] == '\r' || text[i] == '\v' || text[i] == '\f'))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  // Capping at 2^32 on each digit keeps the next multiplication far inside 64 bits, however long
  // the digit string is. "2;3" gives 2, since reading stops at the first other character.
  for (; i < text.size() && osmIsDigit(text[i]); ++i)
    value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t(1) << 32);
  if (negative) value = -value;
  return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int32_t>::max()));
}

void osmAddLane(Profile& profile, int32_t type, float width, int32_t dir, float height) {
  ProfileLane lane;
  lane.type = type;
  lane.width = width;
  lane.dir = dir;
  lane.height = height;
  lane.arrows = true;
  lane.stopLine = true;
  lane.crosswalk = true;
  lane.lightsLeft = lane.lightsRight = false;
  lane.treesLeft = lane.treesRight = false;
  lane.turns = 0;
  lane.speed = 0.0f;
  profile.lanes.push_back(lane);
}

Profile osmRoadProfile(const OsmWay& way, const OsmHighwayClass& cls, bool oneWay) {
  const int32_t lanes = osmLeadingInt(osmTag(way.tags, "lanes"));
  const int32_t lanesForward = osmLeadingInt(osmTag(way.tags, "lanes:forward"));
  const int32_t lanesBackward = osmLeadingInt(osmTag(way.tags, "lanes:backward"));
  // The class's count stands when the lane tags give nothing usable, as for a two-way road tagged
  // lanes=1.
  int32_t forward = cls.lanes, backward = cls.lanes;
  if (oneWay) {
    forward = lanes > 0 ? lanes : cls.lanes;
    backward = 0;
  } else if (lanesForward >= 1 && lanesBackward >= 1) {
    forward = lanesForward;
    backward = lanesBackward;
  } else if (lanes >= 2) {
    // An odd lane goes forward: lanes=3 gives 2 forward and 1 backward. The sum is widened because
    // a saturated count plus one would overflow 32 bits.
    forward = int32_t((int64_t(lanes) + 1) / 2);
    backward = lanes / 2;
  }
  forward = std::clamp(forward, 0, 6);
  backward = std::clamp(backward, 0, 6);

  const std::string& sidewalk = osmTag(way.tags, "sidewalk");
  // Only an absent or empty tag uses the class's default; a value such as "no" matches neither
  // side and gives no sidewalk.
  const bool left = sidewalk.empty() ? cls.sidewalks : sidewalk == "both" || sidewalk == "left";
  const bool right = sidewalk.empty() ? cls.sidewalks : sidewalk == "both" || sidewalk == "right";
  const bool median = backward >= 1 && forward >= 1 && cls.rank >= 8;

  // Lanes are added from left to right, backward ones before forward ones. An untagged two-way
  // residential road gets sidewalk, backward, forward, sidewalk with the marks none, solid,
  // dashed, none and the closing none: four lanes, five marks.
  Profile p;
  p.name = "OSM " + osmTag(way.tags, "highway");
  // Each lane brings the marking of its left edge; one more closes the right.
  if (left) {
    osmAddLane(p, LaneSidewalk, 2.0f, 0, 0.15f);
    p.marks.push_back(MarkNone);
  }
  if (cls.shoulders) {
    osmAddLane(p, LaneShoulder, 1.0f, 0, 0.0f);
    p.marks.push_back(MarkNone);
  }
  for (int32_t i = 0; i < backward; ++i) {
    osmAddLane(p, LaneDriving, cls.laneWidth, -1, 0.0f);
    if (i > 0)
      p.marks.push_back(MarkDashedWhite);
    else
      p.marks.push_back(cls.shoulders || left ? MarkSolidWhite : MarkNone);
  }
  if (median) {
    osmAddLane(p, LaneMedian, 2.0f, 0, 0.15f);
    p.marks.push_back(MarkSolidWhite);
  }
  // The first forward lane's left mark is the road's centre line, or its left edge line when
  // nothing runs backward.
  for (int32_t i = 0; i < forward; ++i) {
    osmAddLane(p, LaneDriving, cls.laneWidth, 1, 0.0f);
    if (i > 0)
      p.marks.push_back(MarkDashedWhite);
    else if (backward == 0 || median)
      p.marks.push_back(MarkSolidWhite);
    else
      p.marks.push_back(cls.rank < 6 ? MarkDashedWhite : MarkDoubleWhite);
  }
  if (cls.shoulders) {
    osmAddLane(p, LaneShoulder, 1.0f, 0, 0.0f);
    p.marks.push_back(MarkSolidWhite);
  }
  if (right) {
    osmAddLane(p, LaneSidewalk, 2.0f, 0, 0.15f);
    p.marks.push_back(MarkNone);
  }
  p.marks.push_back(MarkNone);
  p.fitToLanes();
  return p;
}

double osmMaxspeed(const std::string& value) {
  if (value.empty() || !osmIsDigit(value[0])) return 0.0;
  size_t i = 0;
  while (i < value.size() && osmIsDigit(value[i])) ++i;
  if (i < value.size() && value[i] == '.') {
    ++i;
    while (i < value.size() && osmIsDigit(value[i])) ++i;
  }
  // An exponent counts only when digits follow it; otherwise the number ends before the "e".
  if (i < value.size() && (value[i] == 'e' || value[i] == 'E')) {
    size_t j = i + 1;
    if (j < value.size() && (value[j] == '+' || value[j] == '-')) ++j;
    if (j < value.size() && osmIsDigit(value[j])) {
      while (j < value.size() && osmIsDigit(value[j])) ++j;
      i = j;
    }
  }
  double v = 0.0;
  const std::from_chars_result read = std::from_chars(value.data(), value.data() + i, v);
  // An exponent past the range gives no speed rather than an infinite one.
  if (read.ec != std::errc() || !std::isfinite(v)) return 0.0;
  // "30 mph" gives 48.27. The product is tested again below because it can overflow to infinity.
  if (value.size() >= 3 && value.find("mph") != std::string::npos) v *= 1.609;
  return std::isfinite(v) ? v : 0.0;
}

}  // namespace tarvane
