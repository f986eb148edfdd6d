#include "export/sumo_writer.h"

#include <algorithm>
#include <cmath>

#include "export/export_report.h"
#include "export/lanelet_lanes.h"
#include "export/text_number.h"
#include "export/xml_text.h"
#include "files/replace_file.h"
#include "geometry/geo_cache.h"
#include "geometry/junction_topology.h"
#include "model/enums.h"
#include "model/network.h"

namespace tarvane {

namespace {

constexpr float kMinLaneWidth = 0.3f;      // narrower lanes are left off an edge
constexpr float kCutStep = 2.0f;           // sampling of a varying profile
constexpr float kCutWidthChange = 0.4f;    // a width change beyond this cuts
constexpr float kMinSectionLength = 6.0f;  // between two cuts
constexpr float kShapeStep = 5.0f;         // most metres between shape points
constexpr float kMinRoadLength = 0.5f;

// Rows from a file outside the table clamp into it, as laneType() does.
int32_t typeRow(int32_t type) { return std::clamp(type, 0, kLaneTypeCount - 1); }

// Lane types traffic of some kind may use; the others become closed lanes.
bool usableType(int32_t type) {
  switch (typeRow(type)) {
    case LaneDriving:
    case LaneBus:
    case LaneBike:
    case LaneSidewalk:
    case LaneCentreTurn:
    case LaneTram:
      return true;
    default:
      return false;
  }
}

// Along s (0) lanes of dir 0 count too.
bool runsThisWay(const ProfileLane& lane, int32_t way) {
  return way == 0 ? lane.dir >= 0 : lane.dir < 0;
}

const char* permission(int32_t type) {
  switch (typeRow(type)) {
    case LaneBus:
      return " allow=\"bus coach\"";
    case LaneBike:
      return " allow=\"bicycle\"";
    case LaneSidewalk:
      return " allow=\"pedestrian\"";
    case LaneTram:
      return " allow=\"tram\"";
    default:
      return "";
  }
}

const char* nodeType(const Network& network, const Node& node) {
  if (!node.isJunction(network)) return "priority";
  switch (node.control) {
    case ControlSignals:
      return "traffic_light";
    case ControlAllWayStop:
      return "allway_stop";
    case ControlUncontrolled:
      return "right_before_left";
    default:
      return "priority";
  }
}

void appendNode(std::string& out, const std::string& id, vec3 p, const char* type) {
  out += "  <node id=\"";
  out += id;
  out += "\" x=\"";
  appendFixed(out, p.x, 2);
  out += "\" y=\"";
  appendFixed(out, -p.z, 2);
  out += "\" z=\"";
  appendFixed(out, p.y, 2);
  out += "\" type=\"";
  out += type;
  out += "\"/>\n";
}

// Writes the edge of one section in one direction (way 0 along s, 1
// against) and returns its record; open lanes are counted into openLanes.
SumoEdgeRecord writeEdge(std::string& out, const Road& road, const RoadCurve& curve,
                         const std::vector<double>& cuts, size_t k, int32_t way,
                         std::vector<float>& bounds, int32_t& openLanes) {
  SumoEdgeRecord record;
  const Profile& profile = road.profile;
  const double c0 = cuts[k];
  const double c1 = cuts[k + 1];
  const float m = float((c0 + c1) / 2.0);
  profile.boundariesAt(m, bounds);
  auto widthAt = [&](size_t i) { return bounds[i + 1] - bounds[i]; };

  int32_t b = -1;
  int32_t d = -1;
  for (size_t i = 0; i < profile.lanes.size(); ++i) {
    const ProfileLane& lane = profile.lanes[i];
    if (!isLaneletLane(lane.type, true) || !runsThisWay(lane, way) || widthAt(i) < kMinLaneWidth)
      continue;
    if (b < 0) b = int32_t(i);
    d = int32_t(i);
  }
  if (b < 0) return record;

  for (int32_t i = b; i <= d; ++i)
    if (widthAt(size_t(i)) >= kMinLaneWidth) record.lanes.push_back(i);
  // SUMO counts lanes from the right of the direction of travel.
  if (way == 0) std::reverse(record.lanes.begin(), record.lanes.end());
  std::vector<float> widths;
  for (int32_t i : record.lanes) widths.push_back(std::max(kMinLaneWidth, widthAt(size_t(i))));

  record.id = way == 0 ? "e" : "-e";
  appendInteger(record.id, road.id);
  if (cuts.size() > 2) {
    record.id += '.';
    appendInteger(record.id, int64_t(k));
  }

  float speed = 0.0f;
  for (int32_t i : record.lanes) {
    const ProfileLane& lane = profile.lanes[size_t(i)];
    if (usableType(lane.type)) speed = std::max(speed, lane.speed);
  }
  if (!(speed > 0.0f)) speed = std::min(50.0f, road.designSpeed());

  const int32_t cuts0 = int32_t(cuts.size()) - 1;
  std::string from = sumoNodeId(road.id, road.a, road.b, int32_t(k), cuts0);
  std::string to = sumoNodeId(road.id, road.a, road.b, int32_t(k) + 1, cuts0);
  if (way == 1) std::swap(from, to);
  out += "  <edge id=\"";
  out += record.id;
  out += "\" from=\"";
  out += from;
  out += "\" to=\"";
  out += to;
  out += "\" numLanes=\"";
  appendInteger(out, int64_t(record.lanes.size()));
  out += "\" speed=\"";
  appendFixed(out, double(speed) / 3.6, 2);
  out += "\" spreadType=\"right\" shape=\"";

  // The left edge of the lanes for the direction of travel.
  const int32_t edgeBoundary = way == 0 ? b : d + 1;
  const double length = c1 - c0;
  const int64_t n = std::clamp<int64_t>(int64_t(std::ceil(length / kShapeStep)), 1, kMaxRoadSteps);
  std::vector<vec3> points;
  points.reserve(size_t(n + 1));
  std::vector<float> at;
  for (int64_t j = 0; j <= n; ++j) {
    const float s = float(c0 + length * double(j) / double(n));
    const CurveFrame frame = curve.frameAt(s);
    profile.boundariesAt(s, at);
    points.push_back(frame.pos + frame.lateral * at[size_t(edgeBoundary)]);
  }
  if (way == 1) std::reverse(points.begin(), points.end());
  for (size_t j = 0; j < points.size(); ++j) {
    if (j > 0) out += ' ';
    sumoShapePoint(out, points[j]);
  }
  out += "\">\n";

  for (size_t q = 0; q < record.lanes.size(); ++q) {
    const ProfileLane& lane = profile.lanes[size_t(record.lanes[q])];
    const bool open = usableType(lane.type) && runsThisWay(lane, way);
    out += "    <lane index=\"";
    appendInteger(out, int64_t(q));
    out += "\" width=\"";
    appendFixed(out, widths[q], 2);
    out += '"';
    if (open && lane.speed > 0.0f) {
      out += " speed=\"";
      appendFixed(out, double(lane.speed) / 3.6, 2);
      out += '"';
    }
    out += open ? permission(lane.type) : " disallow=\"all\"";
    out += "/>\n";
    if (open && k == 0) ++openLanes;
  }
  out += "  </edge>\n";
  return record;
}

const char* const kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

}  // namespace

SumoFileNames sumoFileNames(const std::string& path) {
  SumoFileNames names;
  names.config = path;
  const size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  names.folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  names.name = name;
  const std::string suffix = ".netccfg";
  names.base = name;
  if (name.size() > suffix.size() &&
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
    names.base = name.substr(0, name.size() - suffix.size());
  names.nodes = names.base + ".nod.xml";
  names.edges = names.base + ".edg.xml";
  names.connections = names.base + ".con.xml";
  names.network = names.base + ".net.xml";
  return names;
}

std::vector<std::string> sumoWrittenFiles(const SumoFileNames& names) {
  return {names.folder + names.nodes, names.folder + names.edges, names.folder + names.connections,
          names.config};
}

std::vector<double> sumoSectionCuts(const Profile& profile, float s0, float s1) {
  std::vector<double> cuts = {double(s0)};
  if (profile.varies()) {
    std::vector<float> bounds;
    std::vector<float> reference;
    profile.boundariesAt(s0, bounds);
    for (size_t i = 0; i + 1 < bounds.size(); ++i) reference.push_back(bounds[i + 1] - bounds[i]);
    // Whole steps from s0, so the distances between samples are exact.
    for (int32_t j = 1; j < kMaxRoadSteps; ++j) {
      const double s = double(s0) + double(kCutStep) * j;
      if (!(s < double(s1) - double(kCutStep))) break;
      profile.boundariesAt(float(s), bounds);
      bool changed = false;
      for (size_t i = 0; i < reference.size(); ++i)
        if (std::fabs(bounds[i + 1] - bounds[i] - reference[i]) > kCutWidthChange) changed = true;
      if (!changed || s - cuts.back() < double(kMinSectionLength)) continue;
      cuts.push_back(s);
      for (size_t i = 0; i < reference.size(); ++i) reference[i] = bounds[i + 1] - bounds[i];
    }
  }
  cuts.push_back(double(s1));
  return cuts;
}

std::string sumoNodeId(uint32_t road, uint32_t startNode, uint32_t endNode, int32_t k,
                       int32_t cuts) {
  std::string id = "n";
  if (k <= 0) {
    appendInteger(id, startNode);
  } else if (k >= cuts) {
    appendInteger(id, endNode);
  } else {
    appendInteger(id, road);
    id += '_';
    appendInteger(id, k);
  }
  return id;
}

void sumoShapePoint(std::string& out, vec3 p) {
  appendFixed(out, p.x, 2);
  out += ',';
  appendFixed(out, -p.z, 2);
  out += ',';
  appendFixed(out, p.y, 2);
}

bool findSumoLane(const SumoEdgeTable& table, uint32_t road, int32_t lane, int32_t direction,
                  bool last, std::string& edge, int32_t& index) {
  const auto found = table.find(road);
  if (found == table.end()) return false;
  const std::vector<SumoEdgeRecord>& sections = found->second[direction < 0 ? 1 : 0];
  if (sections.empty()) return false;
  const SumoEdgeRecord& record = last ? sections.back() : sections.front();
  if (record.id.empty()) return false;
  const auto at = std::find(record.lanes.begin(), record.lanes.end(), lane);
  if (at == record.lanes.end()) return false;
  edge = record.id;
  index = int32_t(at - record.lanes.begin());
  return true;
}

bool exportSumo(const Network& network, const GeoCache& cache, const std::string& path,
                std::string* error, ExportReport* report) {
  if (network.roads.empty()) {
    if (error) *error = "the map has no roads";
    return false;
  }
  const SumoFileNames names = sumoFileNames(path);
  // netconvert splits its file lists at commas: such a name would make it
  // look for files that are not there.
  if (names.base.find(',') != std::string::npos) {
    if (error) *error = "SUMO file names cannot hold a comma: " + names.name;
    return false;
  }
  const TopologyScope scope(network);
  ExportReport counts;

  std::string nodes = kXmlHead;
  nodes += "<nodes version=\"1.16\">\n";
  std::string id;
  for (const Node& node : network.nodes) {
    if (network.nodeDegree(node.id) <= 0) continue;
    id = "n";
    appendInteger(id, node.id);
    appendNode(nodes, id, node.pos, nodeType(network, node));
    ++counts.nodeCount;
  }

  std::string edges = kXmlHead;
  edges += "<edges version=\"1.16\">\n";
  SumoEdgeTable table;
  std::vector<float> bounds;
  for (const Road& road : network.roads) {
    const RoadGeo* geo = cache.findRoad(road.id);
    if (!geo) continue;
    const float s0 = geo->startSetback;
    const float s1 = geo->curve.length - geo->endSetback;
    if (!(s1 - s0 >= kMinRoadLength)) continue;
    const std::vector<double> cuts = sumoSectionCuts(road.profile, s0, s1);
    const int32_t sections = int32_t(cuts.size()) - 1;
    for (int32_t k = 1; k < sections; ++k)
      appendNode(nodes, sumoNodeId(road.id, road.a, road.b, k, sections),
                 geo->curve.frameAt(float(cuts[size_t(k)])).pos, "priority");
    std::array<std::vector<SumoEdgeRecord>, 2>& record = table[road.id];
    for (int32_t way = 0; way < 2; ++way)
      for (size_t k = 0; k + 1 < cuts.size(); ++k)
        record[size_t(way)].push_back(
            writeEdge(edges, road, geo->curve, cuts, k, way, bounds, counts.laneCount));
  }
  edges += "</edges>\n";
  nodes += "</nodes>\n";

  std::string connections = kXmlHead;
  connections += "<connections version=\"1.16\">\n";
  std::string fromEdge;
  std::string toEdge;
  for (const Node& node : network.nodes) {
    if (!node.isJunction(network)) continue;
    for (const LaneConnection& c : laneConnections(network, cache, node.id, false, false)) {
      int32_t fromLane = 0;
      int32_t toLane = 0;
      // Leaving at the road's end is travel along s, from its last section;
      // entering at the road's start is travel along s, into its first.
      if (!findSumoLane(table, c.fromRoad, c.fromLane, c.fromAtEnd ? 1 : -1, c.fromAtEnd != 0,
                        fromEdge, fromLane) ||
          !findSumoLane(table, c.toRoad, c.toLane, c.toAtEnd ? -1 : 1, c.toAtEnd != 0, toEdge,
                        toLane))
        continue;
      connections += "  <connection from=\"";
      connections += fromEdge;
      connections += "\" to=\"";
      connections += toEdge;
      connections += "\" fromLane=\"";
      appendInteger(connections, fromLane);
      connections += "\" toLane=\"";
      appendInteger(connections, toLane);
      connections += "\"/>\n";
      ++counts.junctionLaneCount;
    }
  }
  connections += "</connections>\n";

  // File names from the user go into attributes and a comment.
  std::string config = kXmlHead;
  config += "<!-- netconvert -c " + xmlCommentText(names.name) + " writes " +
            xmlCommentText(names.network) + " -->\n<configuration>\n";
  config += "  <input>\n    <node-files value=\"" + xmlEscape(names.nodes) +
            "\"/>\n    <edge-files value=\"" + xmlEscape(names.edges) +
            "\"/>\n    <connection-files value=\"" + xmlEscape(names.connections) +
            "\"/>\n  </input>\n  <output>\n    <output-file value=\"" + xmlEscape(names.network) +
            "\"/>\n  </output>\n  <processing>\n";
  config +=
      "    <offset.disable-normalization value=\"true\"/>\n    <no-turnarounds value=\"true\"/>\n"
      "  </processing>\n";
  config +=
      "  <junctions>\n    <no-internal-links value=\"false\"/>\n  </junctions>\n</configuration>\n";

  const std::vector<std::string> paths = sumoWrittenFiles(names);
  const std::vector<FileText> files = {{paths[0], std::move(nodes)},
                                       {paths[1], std::move(edges)},
                                       {paths[2], std::move(connections)},
                                       {paths[3], std::move(config)}};
  std::string why;
  if (!replaceFiles(files, &why)) {
    // The system's reason, such as a file-size limit, names the file it hit.
    const bool reasoned = std::any_of(paths.begin(), paths.end(), [&](const std::string& p) {
      return why.rfind("cannot write " + p + ": ", 0) == 0;
    });
    if (error) *error = reasoned ? why : "cannot write beside " + path;
    return false;
  }
  counts.notes.push_back(
      "signal programs are made by netconvert (traffic_light junctions); medians and parking "
      "lanes are closed lanes (disallow all)");
  if (report) *report = counts;
  return true;
}

}  // namespace tarvane
