/*
 * Turns a road network into one Lanelet2 map in OSM XML. exportLanelet2 builds the lanelet model
 * and gathers nodes, ways, lights and lanelets into an in-memory Lanelet2File; after that printing
 * starts, into a replacing file that is committed last. One counter numbers nodes, ways and
 * relations alike, so the order of the gathering steps decides the ids. Boundary ways and traffic
 * lights must be gathered before the lanelets, which look up their ids. OsmNodes merges points
 * that fall in one grid cell, and so lanelets that meet end up sharing nodes.
 */
#include "export/lanelet2_writer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <span>

#include "export/text_number.h"
#include "export/xml_text.h"
#include "files/replace_file.h"
#include "geometry/geo_cache.h"
#include "geometry/junction_topology.h"
#include "import/geo_projection.h"
#include "model/enums.h"
#include "model/network.h"

namespace tarvane {

namespace {

// The stop line and the light above it at one signal-controlled arm; false
// when the arm's road or its geometry is missing.
bool stopLinePoints(const Network& network, const GeoCache& cache, const JunctionArm& arm,
                    vec3& from, vec3& to) {
  const Road* road = network.findRoad(arm.road);
  const RoadGeo* geo = road ? cache.findRoad(arm.road) : nullptr;
  if (!geo) return false;
  // The line lies where the road's trimmed surface ends, measured along its curve: with length 100
  // and an end setback of 8, an arm at the end gets s = 92, while an arm at the start gets the
  // start setback itself.
  const float s = arm.atEnd ? geo->curve.length - geo->endSetback : geo->startSetback;
  const CurveFrame f = geo->curve.frameAt(s);
  std::vector<float> offsets;
  road->profile.boundariesAt(s, offsets);
  const int32_t last = int32_t(offsets.size()) - 1;
  float lo = 0.0f, hi = 0.0f;
  bool first = true;
  for (const int32_t lane : arm.lanesIn) {
    // Lane i lies between boundaries i and i + 1, so arriving lanes 2 and 3 span boundaries 2 to
    // 4. The clamp keeps a lane number beyond the profile at this s on its outermost boundary.
    const float l = offsets[size_t(std::clamp(lane, 0, last))];
    const float h = offsets[size_t(std::clamp(lane + 1, 0, last))];
    // The first lane replaces the zeros instead of being compared with them; otherwise lanes
    // reaching from 3.5 to 7 would give a line from 0 to 7.
    lo = first ? l : std::min(lo, l);
    hi = first ? h : std::max(hi, h);
    first = false;
  }
  const vec3 a = f.pos + f.lateral * lo;
  const vec3 b = f.pos + f.lateral * hi;
  // Left to right for the arriving traffic.
  from = arm.atEnd ? a : b;
  to = arm.atEnd ? b : a;
  return true;
}

// Driving, tram and centre turn lanes all come out as "road"; a tram lane is told apart by a tag
// of its own, from the record's tram flag. The results are literals, so records may keep the bare
// pointers.
const char* laneletSubtype(int32_t type) {
  switch (type) {
    case LaneSidewalk:
      return "walkway";
    case LaneBike:
      return "bicycle_lane";
    case LaneBus:
      return "bus_lane";
    default:
      return "road";
  }
}

void osmTag(XmlOut& xml, std::string_view key, std::string_view value) {
  xml.open("tag").attr("k", key).attr("v", value).close();
}

void osmTag(XmlOut& xml, std::string_view key, Fixed value) {
  xml.open("tag").attr("k", key).attr("v", value).close();
}

void osmMember(XmlOut& xml, const char* type, uint64_t ref, const char* role) {
  xml.open("member").attr("type", type).attr("ref", ref).attr("role", role).close();
}

// First slot to probe for a cell. The mask must be a power of two less one, and since it keeps
// just the low bits, the high bits of the hash are mixed down into them first.
size_t osmSlotOf(const OsmCell& cell, size_t mask) {
  uint64_t h = OsmCellHash{}(cell);
  h = (h ^ (h >> 33)) * 0xff51afd7ed558ccdull;
  return size_t(h ^ (h >> 33)) & mask;
}

// A traffic light's regulatory element: the light and its stop line.
struct OsmSignalRecord {
  uint64_t id = 0;
  uint64_t light = 0;
  uint64_t stopLine = 0;
};

struct OsmLaneletRecord {
  uint64_t id = 0;
  uint64_t left = 0;
  uint64_t right = 0;
  uint64_t element = 0;  // the traffic light it stops at; 0 none
  const char* subtype = "road";
  const char* location = "urban";
  const char* oneWay = "yes";
  float speed = 0.0f;  // km/h; 0 unknown
  bool tram = false;
  const char* turn = nullptr;  // junction lanelets only
};

// What the file holds, its ids given in the order they are first needed:
// the nodes and ways of a lanelet's bounds before the lanelet.
struct Lanelet2File {
  // Starts at 1 because 0 means "none" elsewhere: a boundary without a way yet, a lanelet without
  // a light.
  uint64_t nextId = 1;
  OsmNodes nodes;
  OsmWays ways;
  std::vector<OsmSignalRecord> signals;
  std::vector<OsmLaneletRecord> lanelets;

  // The nodes draw ids from this object's own counter through a pointer. A copy would go on
  // counting in the object it was copied from, hence no copying.
  Lanelet2File() { nodes.nextId = &nextId; }
  Lanelet2File(const Lanelet2File&) = delete;
  Lanelet2File& operator=(const Lanelet2File&) = delete;
};

// The shared boundary ways and the direction each is written in: that of
// the lanelet on its left, or against it when a lanelet's right bound runs
// backwards along it.
struct OsmBoundaryWays {
  // Both lists are indexed like the model's boundaries; a way of 0 is one not added yet.
  std::vector<uint64_t> way;
  std::vector<uint8_t> reversed;
};

using OsmArmElements = std::map<std::pair<uint32_t, uint32_t>, uint64_t>;  // (node, road) -> id

// Boundary ways, in the order the lanelets first use them.
OsmBoundaryWays gatherOsmBoundaryWays(const LaneletModel& model, Lanelet2File& file) {
  OsmBoundaryWays bounds;
  bounds.way.assign(model.boundaries.size(), 0);
  bounds.reversed.assign(model.boundaries.size(), 0);
  // A pass of its own, because a way's direction is fixed when it is added and the lanelet that
  // needs it reversed may come after the first one to use it.
  for (const Lanelet& l : model.lanelets)
    if (l.rightBoundary >= 0 && l.rightReversed) bounds.reversed[size_t(l.rightBoundary)] = 1;
  for (const Lanelet& l : model.lanelets)
    for (const int32_t b : {l.leftBoundary, l.rightBoundary}) {
      // Skips bounds that are no shared boundary, and boundaries already added through the
      // neighbouring lane. Boundaries no lanelet uses get no way at all.
      if (b < 0 || bounds.way[size_t(b)] != 0) continue;
      const LaneletBoundary& boundary = model.boundaries[size_t(b)];
      bounds.way[size_t(b)] = addOsmWay(file.nodes, file.ways, boundary.points,
                                        lineStringTags(boundary), bounds.reversed[size_t(b)] != 0);
    }
  return bounds;
}

// Traffic lights: a stop line, the light above it and their element per
// arriving arm of every signal-controlled junction.
OsmArmElements gatherOsmTrafficLights(const Network& network, const GeoCache& cache,
                                      Lanelet2File& file) {
  OsmArmElements elements;
  for (const Node& node : network.nodes) {
    if (node.control != ControlSignals || !node.isJunction(network)) continue;
    for (const JunctionArm& arm : junctionArms(network, cache, node.id)) {
      if (arm.lanesIn.empty()) continue;
      vec3 a, b;
      // Tested before anything is added, so an arm without geometry uses up no ids.
      if (!stopLinePoints(network, cache, arm, a, b)) continue;
      OsmSignalRecord signal;
      signal.stopLine = addOsmWay(file.nodes, file.ways, {a, b}, {{"type", "stop_line"}});
      const vec3 up(0.0f, 5.0f, 0.0f);
      signal.light = addOsmWay(
          file.nodes, file.ways, {a + up, b + up},
          {{"type", "traffic_light"}, {"subtype", "red_yellow_green"}, {"height", "0.9"}});
      signal.id = file.nextId++;
      // Keyed by junction and arriving road, the pair a road lanelet can form from its successor's
      // node and its own road. All lanes of the arm thus find the same element.
      elements[{node.id, arm.road}] = signal.id;
      file.signals.push_back(signal);
    }
  }
  return elements;
}

void gatherOsmLanelets(const LaneletModel& model, const OsmBoundaryWays& bounds,
                       const OsmArmElements& elements, Lanelet2File& file) {
  const OsmTags virtualLine = {{"type", "virtual"}};
  file.lanelets.reserve(model.lanelets.size());
  for (const Lanelet& l : model.lanelets) {
    OsmLaneletRecord r;
    const bool junction = l.node != 0;
    if (junction) {
      // Junction lanelets share no boundary ways, so each gets two of its own. They still join the
      // road lanelets, because their pinned end points fall on the nodes of the road boundaries'
      // ends.
      r.left = addOsmWay(file.nodes, file.ways, l.left, virtualLine);
      r.right = addOsmWay(file.nodes, file.ways, l.right, virtualLine);
    } else {
      r.left = bounds.way[size_t(l.leftBoundary)];
      const size_t rb = size_t(l.rightBoundary);
      // The shared way serves as right bound only if it runs this lanelet's way. Take lane 0 with
      // dir 1 and lane 1 with dir -1: boundary 1 is the right bound of both. It is written
      // reversed for lane 1, so lane 0 gets a second way over the same nodes, running forwards.
      if ((bounds.reversed[rb] != 0) == l.rightReversed)
        r.right = bounds.way[rb];
      else
        r.right = addOsmWay(file.nodes, file.ways, model.boundaries[rb].points,
                            lineStringTags(model.boundaries[rb]), l.rightReversed);
    }
    r.id = file.nextId++;
    // Only a lanelet leading into a junction can stop at a light. The first successor whose
    // junction has an element for this road decides, and one is enough.
    if (!junction)
      for (const int32_t s : l.successors) {
        const Lanelet& next = model.lanelets[size_t(s)];
        if (next.node == 0) continue;
        const auto it = elements.find({next.node, l.road});
        if (it == elements.end()) continue;
        r.element = it->second;
        break;
      }
    r.subtype = laneletSubtype(l.type);
    // Negative speeds become 0, which counts as unknown: no speed limit is printed and the
    // location stays "urban". The step to "nonurban" includes 90 itself.
    r.speed = std::max(0.0f, l.speed);
    r.location = r.speed >= 90.0f ? "nonurban" : "urban";
    r.oneWay = l.type == LaneSidewalk ? "no" : "yes";
    r.tram = l.type == LaneTram;
    // Left wins if both flags are set, and neither gives "straight". The field is therefore set
    // for every junction lanelet and no other, which the lane counts of the report rely on.
    if (junction)
      r.turn = (l.turn & TurnLeft) ? "left" : (l.turn & TurnRight) ? "right" : "straight";
    file.lanelets.push_back(r);
  }
}

void printOsmSignals(XmlOut& xml, const std::vector<OsmSignalRecord>& signals, ReplacingFile& out) {
  for (const OsmSignalRecord& s : signals) {
    out.flush();
    xml.open("relation").attr("id", s.id).attr("visible", "true").attr("version", "1");
    osmMember(xml, "way", s.light, "refers");
    osmMember(xml, "way", s.stopLine, "ref_line");
    osmTag(xml, "type", "regulatory_element");
    osmTag(xml, "subtype", "traffic_light");
    xml.close();
  }
}

void printOsmLanelets(XmlOut& xml, const std::vector<OsmLaneletRecord>& lanelets,
                      ReplacingFile& out) {
  std::string speed;
  for (const OsmLaneletRecord& l : lanelets) {
    out.flush();
    xml.open("relation").attr("id", l.id).attr("visible", "true").attr("version", "1");
    osmMember(xml, "way", l.left, "left");
    osmMember(xml, "way", l.right, "right");
    if (l.element != 0) osmMember(xml, "relation", l.element, "regulatory_element");
    osmTag(xml, "type", "lanelet");
    osmTag(xml, "subtype", l.subtype);
    osmTag(xml, "location", l.location);
    osmTag(xml, "one_way", l.oneWay);
    if (l.speed > 0.0f) {
      speed.clear();
      appendFixed(speed, double(l.speed), 0);
      speed += " km/h";
      osmTag(xml, "speed_limit", speed);
    }
    if (l.tram) osmTag(xml, "participant:vehicle:tram", "yes");
    if (l.turn) osmTag(xml, "turn_direction", l.turn);
    xml.close();
  }
}

// The file through its buffer, passed on to the file a piece at a time.
void printLanelet2(const Lanelet2File& file, const GeoProjection& projection, double height0,
                   ReplacingFile& out) {
  out.reserveBuffer();
  XmlOut xml(out.text());
  xml.declaration();
  xml.open("osm").attr("version", "0.6").attr("generator", "Tarvane");
  // Nodes, ways, lights, lanelets: each element refers only to ones already printed.
  printOsmNodes(xml, file.nodes, projection, height0, &out);
  printOsmWays(xml, file.ways, &out);
  printOsmSignals(xml, file.signals, out);
  printOsmLanelets(xml, file.lanelets, out);
  xml.close();
}

}  // namespace

// Coordinates round to the nearest cell: x = 1.234 gives 61.7, so 62, and x = 1.249 gives 62 as
// well, but 1.251 gives 63. Close points can thus still fall on two nodes. The node keeps the
// exact position of the first point that made it. nextId must be set before the first call.
uint64_t OsmNodes::node(vec3 p) {
  const OsmCell cell = {std::llround(50.0 * double(p.x)), std::llround(50.0 * double(p.z)),
                        std::llround(20.0 * double(p.y))};
  // Keeps at least half the slots free, so the probing below always meets a free one and ends.
  // With 32 nodes in 64 slots, the next call doubles the table to 128.
  if ((cells_.size() + 1) * 2 > slots_.size()) grow(std::max<size_t>(64, slots_.size() * 2));
  const size_t mask = slots_.size() - 1;
  for (size_t i = osmSlotOf(cell, mask);; i = (i + 1) & mask) {
    const uint32_t slot = slots_[i];
    if (slot == 0) {
      slots_[i] = uint32_t(cells_.size() + 1);
      cells_.push_back(cell);
      points.push_back(p);
      ids.push_back((*nextId)++);
      return ids.back();
    }
    if (cells_[slot - 1] == cell) return ids[slot - 1];
  }
}

void OsmNodes::reserve(size_t count) {
  cells_.reserve(count);
  points.reserve(count);
  ids.reserve(count);
  // A power of two at least twice the count, matching the limit in node(): 100 nodes give 256
  // slots. A table already larger is left alone.
  size_t slotCount = 64;
  while (slotCount < count * 2) slotCount *= 2;
  if (slotCount > slots_.size()) grow(slotCount);
}

// Rebuilds the table from the cells; node indices and ids stay as they are. The cells are all
// different, so a free slot is all to look for. slotCount must be a power of two for the mask to
// work.
void OsmNodes::grow(size_t slotCount) {
  slots_.assign(slotCount, 0);
  const size_t mask = slotCount - 1;
  for (size_t n = 0; n < cells_.size(); ++n) {
    size_t i = osmSlotOf(cells_[n], mask);
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = uint32_t(n + 1);
  }
}

uint64_t addOsmWay(OsmNodes& nodes, OsmWays& ways, const std::vector<vec3>& points,
                   const OsmTags& tags, bool reversed) {
  const size_t first = ways.refs.size();
  auto add = [&](vec3 p) {
    const uint64_t id = nodes.node(p);
    // Compares within this way only. Without the test against first, a way starting on the node
    // where the previous way ended would lose its first node.
    if (ways.refs.size() == first || ways.refs.back() != id) ways.refs.push_back(id);
  };
  if (reversed)
    for (auto p = points.rbegin(); p != points.rend(); ++p) add(*p);
  else
    for (const vec3& p : points) add(p);
  if (ways.refs.size() - first < 2 && !points.empty()) {
    const vec3& p = reversed ? points.front() : points.back();
    ways.refs.push_back(nodes.node(vec3(p.x + 0.01f, p.y, p.z)));
  }
  // The way stores an index into tagSets, which stays good when that vector grows. Lists match
  // only with the same pairs in the same order.
  size_t t = 0;
  while (t < ways.tagSets.size() && ways.tagSets[t] != tags) ++t;
  if (t == ways.tagSets.size()) ways.tagSets.push_back(tags);
  const uint64_t id = (*nodes.nextId)++;
  ways.list.push_back({id, first, ways.refs.size() - first, t});
  return id;
}

void printOsmNodes(XmlOut& xml, const OsmNodes& nodes, const GeoProjection& projection,
                   double height0, ReplacingFile* out) {
  // Projected a block at a time: one pass of the projection's set-up, and
  // the results still in the cache when printed.
  constexpr size_t kBlock = 4096;
  // One buffer serves every block; 10000 nodes go in blocks of 4096, 4096 and 1808, and the last
  // one reads just its first 1808 entries.
  std::vector<GeoPair> latLon(std::min(kBlock, nodes.points.size()));
  for (size_t from = 0; from < nodes.points.size(); from += kBlock) {
    const size_t count = std::min(kBlock, nodes.points.size() - from);
    projection.mapToLatLon(std::span(nodes.points).subspan(from, count), latLon);
    for (size_t k = 0; k < count; ++k) {
      const vec3 p = nodes.points[from + k];
      xml.open("node").attr("id", nodes.ids[from + k]).attr("visible", "true").attr("version", "1");
      xml.attr("lat", Fixed{latLon[k].a, 9}).attr("lon", Fixed{latLon[k].b, 9});
      osmTag(xml, "ele", Fixed{double(p.y) + height0, 3});
      osmTag(xml, "local_x", Fixed{double(p.x), 3});
      // The map's height is y and its plan is x and z, so the second plan axis is z with its sign
      // turned.
      osmTag(xml, "local_y", Fixed{-double(p.z), 3});
      xml.close();
    }
    if (out) out->flush();
  }
}

void printOsmWays(XmlOut& xml, const OsmWays& ways, ReplacingFile* out) {
  for (const OsmWays::Way& w : ways.list) {
    xml.open("way").attr("id", w.id).attr("visible", "true").attr("version", "1").body();
    for (size_t r = w.firstRef; r < w.firstRef + w.refCount; ++r)
      xml.open("nd").attr("ref", ways.refs[r]).close();
    for (const auto& [key, value] : ways.tagSets[w.tags]) osmTag(xml, key, value);
    xml.close();
    if (out) out->flush();
  }
}

OsmTags lineStringTags(const LaneletBoundary& boundary) {
  // Markings outside the table clamp into it, as markingName does.
  const int32_t mark = std::clamp(boundary.mark, int32_t(MarkNone), kMarkingCount - 1);
  auto thin = [](const char* subtype) -> OsmTags {
    return {{"type", "line_thin"}, {"subtype", subtype}};
  };
  auto yellow = [&](const char* subtype) {
    OsmTags tags = thin(subtype);
    tags.emplace_back("color", "yellow");
    return tags;
  };
  switch (mark) {
    case MarkNone:
      return {{"type", boundary.roadBorder ? "road_border" : "virtual"}};
    case MarkSolidWhite:
      return thin("solid");
    case MarkDashedWhite:
    case MarkShortDashWhite:
      return thin("dashed");
    case MarkDoubleWhite:
      return thin("solid_solid");
    case MarkSolidDashedWhite:
      return thin("solid_dashed");
    case MarkDashedSolidWhite:
      return thin("dashed_solid");
    case MarkSolidYellow:
      return yellow("solid");
    case MarkDashedYellow:
      return yellow("dashed");
    case MarkDoubleYellow:
      return yellow("solid_solid");
    case MarkSolidDashedYellow:
      return yellow("solid_dashed");
    // Holds the dashed-solid yellow marking, the one value left after the clamp. A marking added
    // to the table without a case here would land on it too.
    default:
      return yellow("dashed_solid");
  }
}

bool exportLanelet2(const Network& network, const GeoCache& cache, const std::string& path,
                    std::string* error, ExportReport* report) {
  const TopologyScope scope(network);
  const LaneletModel model = buildLaneletModel(network, cache, true);
  if (model.lanelets.empty()) {
    if (error) *error = "the map has no lanes to export";
    return false;
  }
  ExportReport counts;

  // The projection reads its origin from a map, so the stand-in lives in one.
  Network geoMap;
  geoMap.geoOrigin = network.geoOrigin;
  if (!geoMap.geoOrigin.valid) {
    geoMap.geoOrigin.valid = true;
    geoMap.geoOrigin.lat = 49.0;
    geoMap.geoOrigin.lon = 8.4;
    counts.notes.push_back(
        "the map has no georeference: latitude / longitude are around a stand-in origin "
        "(49.0 N, 8.4 E); local_x / local_y are the map's metres");
  }
  const GeoProjection projection(geoMap);

  Lanelet2File file;
  // Room for every point as a node of its own; shared ones leave some over.
  size_t points = 0;
  // Road lanelets add nothing here, as their bounds are these same boundaries. Stop lines, lights
  // and second copies of right bounds are not counted; they merely make the containers grow.
  for (const LaneletBoundary& b : model.boundaries) points += b.points.size();
  for (const Lanelet& l : model.lanelets)
    if (l.node != 0) points += l.left.size() + l.right.size();
  file.nodes.reserve(points);
  file.ways.refs.reserve(points);
  const OsmBoundaryWays bounds = gatherOsmBoundaryWays(model, file);
  const OsmArmElements elements = gatherOsmTrafficLights(network, cache, file);
  gatherOsmLanelets(model, bounds, elements, file);

  ReplacingFile out(path);
  printLanelet2(file, projection, geoMap.geoOrigin.height0, out);
  std::string why;
  if (!out.commit(&why)) {
    if (error) *error = writeFailure(path, why);
    return false;
  }

  counts.nodeCount = int32_t(file.nodes.ids.size());
  counts.signalCount = int32_t(file.signals.size());
  // Picks the counter to raise by whether the lanelet has a turn, that is, lies in a junction.
  for (const OsmLaneletRecord& l : file.lanelets)
    ++(l.turn ? counts.junctionLaneCount : counts.laneCount);
  if (!network.nodes.empty())
    counts.notes.push_back(
        "right of way at priority junctions is not written (Lanelet2 derives it from the traffic "
        "rules); traffic lights are");
  if (report) report->takeCounts(counts);
  return true;
}

}  // namespace tarvane
