#include "export/lanelet2_writer.h"

#include <algorithm>
#include <cmath>
#include <map>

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

void appendId(std::string& out, uint64_t id) { out += std::to_string(id); }

// The stop line and the light above it at one signal-controlled arm; false
// when the arm's road or its geometry is missing.
bool stopLinePoints(const Network& network, const GeoCache& cache, const JunctionArm& arm,
                    vec3& from, vec3& to) {
  const Road* road = network.findRoad(arm.road);
  const RoadGeo* geo = road ? cache.findRoad(arm.road) : nullptr;
  if (!geo) return false;
  const float s = arm.atEnd ? geo->curve.length - geo->endSetback : geo->startSetback;
  const CurveFrame f = geo->curve.frameAt(s);
  std::vector<float> offsets;
  road->profile.boundariesAt(s, offsets);
  const int32_t last = int32_t(offsets.size()) - 1;
  float lo = 0.0f, hi = 0.0f;
  bool first = true;
  for (const int32_t lane : arm.lanesIn) {
    const float l = offsets[size_t(std::clamp(lane, 0, last))];
    const float h = offsets[size_t(std::clamp(lane + 1, 0, last))];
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

}  // namespace

uint64_t OsmNodeWriter::node(vec3 p) {
  const OsmCell cell = {std::llround(50.0 * double(p.x)), std::llround(50.0 * double(p.z)),
                        std::llround(20.0 * double(p.y))};
  const auto [it, added] = cells.emplace(cell, 0);
  if (!added) return it->second;
  const uint64_t id = (*nextId)++;
  it->second = id;
  const GeoPair ll = projection->mapToLatLon(p);
  text += "  <node id=\"";
  appendId(text, id);
  text += "\" visible=\"true\" version=\"1\" lat=\"";
  appendFixed(text, ll.a, 9);
  text += "\" lon=\"";
  appendFixed(text, ll.b, 9);
  text += "\">\n    <tag k=\"ele\" v=\"";
  appendFixed(text, double(p.y) + height0, 3);
  text += "\"/>\n    <tag k=\"local_x\" v=\"";
  appendFixed(text, double(p.x), 3);
  text += "\"/>\n    <tag k=\"local_y\" v=\"";
  appendFixed(text, -double(p.z), 3);
  text += "\"/>\n  </node>\n";
  ++written;
  return id;
}

uint64_t writeOsmWay(OsmNodeWriter& nodes, std::string& ways, const std::vector<vec3>& points,
                     const OsmTags& tags) {
  std::vector<uint64_t> ids;
  ids.reserve(points.size() + 1);
  for (const vec3& p : points) {
    const uint64_t id = nodes.node(p);
    if (ids.empty() || ids.back() != id) ids.push_back(id);
  }
  if (ids.size() < 2 && !points.empty()) {
    const vec3& p = points.back();
    ids.push_back(nodes.node(vec3(p.x + 0.01f, p.y, p.z)));
  }
  const uint64_t id = (*nodes.nextId)++;
  ways += "  <way id=\"";
  appendId(ways, id);
  ways += "\" visible=\"true\" version=\"1\">\n";
  for (const uint64_t n : ids) {
    ways += "    <nd ref=\"";
    appendId(ways, n);
    ways += "\"/>\n";
  }
  for (const auto& [key, value] : tags) {
    ways += "    <tag k=\"";
    ways += key;
    ways += "\" v=\"";
    ways += xmlEscape(value);
    ways += "\"/>\n";
  }
  ways += "  </way>\n";
  return id;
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

  uint64_t nextId = 1;
  OsmNodeWriter nodes;
  nodes.nextId = &nextId;
  nodes.projection = &projection;
  nodes.height0 = geoMap.geoOrigin.height0;
  // The node buffer becomes the file: it starts with the header and the
  // other buffers follow it, so the text is never copied whole. Sizes are
  // guesses from the points (about 200 bytes a node, 24 a way point).
  size_t points = 0;
  for (const LaneletBoundary& b : model.boundaries) points += b.points.size();
  for (const Lanelet& l : model.lanelets)
    if (l.node != 0) points += l.left.size() + l.right.size();
  nodes.cells.reserve(points);
  nodes.text.reserve(points * 200 + 4096);
  nodes.text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\" generator=\"Tarvane\">\n";
  std::string ways;
  ways.reserve(points * 24 + model.lanelets.size() * 200);
  std::string regulatory;
  std::string relations;
  relations.reserve(model.lanelets.size() * 400);

  // Boundary ways, in the order the lanelets first use them.
  const size_t boundaryCount = model.boundaries.size();
  std::vector<uint64_t> boundaryWay(boundaryCount, 0);
  std::vector<uint8_t> writeReversed(boundaryCount, 0);
  for (const Lanelet& l : model.lanelets)
    if (l.rightBoundary >= 0 && l.rightReversed) writeReversed[size_t(l.rightBoundary)] = 1;
  auto boundaryPoints = [&](int32_t b, bool reversed) {
    const std::vector<vec3>& line = model.boundaries[size_t(b)].points;
    return reversed ? std::vector<vec3>(line.rbegin(), line.rend()) : line;
  };
  for (const Lanelet& l : model.lanelets)
    for (const int32_t b : {l.leftBoundary, l.rightBoundary}) {
      if (b < 0 || boundaryWay[size_t(b)] != 0) continue;
      boundaryWay[size_t(b)] =
          writeOsmWay(nodes, ways, boundaryPoints(b, writeReversed[size_t(b)] != 0),
                      lineStringTags(model.boundaries[size_t(b)]));
    }

  // Traffic lights: a stop line, the light above it and their element per
  // arriving arm of every signal-controlled junction.
  std::map<std::pair<uint32_t, uint32_t>, uint64_t> armElements;
  for (const Node& node : network.nodes) {
    if (node.control != ControlSignals || !node.isJunction(network)) continue;
    for (const JunctionArm& arm : junctionArms(network, cache, node.id)) {
      if (arm.lanesIn.empty()) continue;
      vec3 a, b;
      if (!stopLinePoints(network, cache, arm, a, b)) continue;
      const uint64_t stopLine = writeOsmWay(nodes, ways, {a, b}, {{"type", "stop_line"}});
      const vec3 up(0.0f, 5.0f, 0.0f);
      const uint64_t light = writeOsmWay(
          nodes, ways, {a + up, b + up},
          {{"type", "traffic_light"}, {"subtype", "red_yellow_green"}, {"height", "0.9"}});
      const uint64_t id = nextId++;
      regulatory += "  <relation id=\"";
      appendId(regulatory, id);
      regulatory += "\" visible=\"true\" version=\"1\">\n    <member type=\"way\" ref=\"";
      appendId(regulatory, light);
      regulatory += "\" role=\"refers\"/>\n    <member type=\"way\" ref=\"";
      appendId(regulatory, stopLine);
      regulatory +=
          "\" role=\"ref_line\"/>\n    <tag k=\"type\" v=\"regulatory_element\"/>\n"
          "    <tag k=\"subtype\" v=\"traffic_light\"/>\n  </relation>\n";
      armElements[{node.id, arm.road}] = id;
      ++counts.signalCount;
    }
  }

  for (const Lanelet& l : model.lanelets) {
    const bool junction = l.node != 0;
    uint64_t leftWay = 0, rightWay = 0;
    if (junction) {
      leftWay = writeOsmWay(nodes, ways, l.left, {{"type", "virtual"}});
      rightWay = writeOsmWay(nodes, ways, l.right, {{"type", "virtual"}});
    } else {
      leftWay = boundaryWay[size_t(l.leftBoundary)];
      const size_t rb = size_t(l.rightBoundary);
      if ((writeReversed[rb] != 0) == l.rightReversed)
        rightWay = boundaryWay[rb];
      else
        rightWay = writeOsmWay(nodes, ways, boundaryPoints(l.rightBoundary, l.rightReversed),
                               lineStringTags(model.boundaries[rb]));
    }
    const uint64_t id = nextId++;
    relations += "  <relation id=\"";
    appendId(relations, id);
    relations += "\" visible=\"true\" version=\"1\">\n    <member type=\"way\" ref=\"";
    appendId(relations, leftWay);
    relations += "\" role=\"left\"/>\n    <member type=\"way\" ref=\"";
    appendId(relations, rightWay);
    relations += "\" role=\"right\"/>\n";
    if (!junction)
      for (const int32_t s : l.successors) {
        const Lanelet& next = model.lanelets[size_t(s)];
        if (next.node == 0) continue;
        const auto it = armElements.find({next.node, l.road});
        if (it == armElements.end()) continue;
        relations += "    <member type=\"relation\" ref=\"";
        appendId(relations, it->second);
        relations += "\" role=\"regulatory_element\"/>\n";
        break;
      }
    relations += "    <tag k=\"type\" v=\"lanelet\"/>\n    <tag k=\"subtype\" v=\"";
    relations += laneletSubtype(l.type);
    const float v = std::max(0.0f, l.speed);
    relations += "\"/>\n    <tag k=\"location\" v=\"";
    relations += v >= 90.0f ? "nonurban" : "urban";
    relations += "\"/>\n    <tag k=\"one_way\" v=\"";
    relations += l.type == LaneSidewalk ? "no" : "yes";
    relations += "\"/>\n";
    if (v > 0.0f) {
      relations += "    <tag k=\"speed_limit\" v=\"";
      appendFixed(relations, double(v), 0);
      relations += " km/h\"/>\n";
    }
    if (l.type == LaneTram) relations += "    <tag k=\"participant:vehicle:tram\" v=\"yes\"/>\n";
    if (junction) {
      relations += "    <tag k=\"turn_direction\" v=\"";
      relations += (l.turn & TurnLeft) ? "left" : (l.turn & TurnRight) ? "right" : "straight";
      relations += "\"/>\n";
    }
    relations += "  </relation>\n";
    ++(junction ? counts.junctionLaneCount : counts.laneCount);
  }

  std::string text = std::move(nodes.text);
  text.reserve(text.size() + ways.size() + regulatory.size() + relations.size() + 16);
  for (std::string* part : {&ways, &regulatory, &relations}) {
    text += *part;
    std::string().swap(*part);  // the parts go as the file grows
  }
  text += "</osm>\n";
  std::string why;
  if (!replaceFile(path, text, &why)) {
    if (error) *error = writeFailure(path, why);
    return false;
  }

  counts.nodeCount = nodes.written;
  if (!network.nodes.empty())
    counts.notes.push_back(
        "right of way at priority junctions is not written (Lanelet2 derives it from the traffic "
        "rules); traffic lights are");
  if (report) report->takeCounts(counts);
  return true;
}

}  // namespace tarvane
