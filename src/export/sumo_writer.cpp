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

// The vehicle classes an open lane of the type admits; null for all.
const char* allowedClasses(int32_t type) {
  switch (typeRow(type)) {
    case LaneBus:
      return "bus coach";
    case LaneBike:
      return "bicycle";
    case LaneSidewalk:
      return "pedestrian";
    case LaneTram:
      return "tram";
    default:
      return nullptr;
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

void printNode(XmlOut& xml, const std::string& id, vec3 p, const char* type) {
  xml.open("node")
      .attr("id", id)
      .attr("x", Fixed{p.x, 2})
      .attr("y", Fixed{-p.z, 2})
      .attr("z", Fixed{p.y, 2})
      .attr("type", type)
      .close();
}

struct SumoLane {
  float width = 0.0f;
  float speed = 0.0f;  // km/h; 0 writes none
  bool open = false;
  const char* allow = nullptr;  // for an open lane; null admits all
};

// What one edge element says. Kept across edges so that its strings and
// vectors keep their room.
struct SumoEdge {
  std::string from;
  std::string to;
  float speed = 0.0f;  // km/h
  std::string shape;
  std::vector<SumoLane> lanes;
};

// The profile lanes of the edge of one section in one direction, in SUMO
// order; none when no lane runs that way there.
std::vector<int32_t> edgeLanes(const Profile& profile, int32_t way,
                               const std::vector<float>& bounds, int32_t& b, int32_t& d) {
  auto widthAt = [&](size_t i) { return bounds[i + 1] - bounds[i]; };
  b = -1;
  d = -1;
  for (size_t i = 0; i < profile.lanes.size(); ++i) {
    const ProfileLane& lane = profile.lanes[i];
    if (!isLaneletLane(lane.type, true) || !runsThisWay(lane, way) || widthAt(i) < kMinLaneWidth)
      continue;
    if (b < 0) b = int32_t(i);
    d = int32_t(i);
  }
  std::vector<int32_t> lanes;
  if (b < 0) return lanes;
  for (int32_t i = b; i <= d; ++i)
    if (widthAt(size_t(i)) >= kMinLaneWidth) lanes.push_back(i);
  // SUMO counts lanes from the right of the direction of travel.
  if (way == 0) std::reverse(lanes.begin(), lanes.end());
  return lanes;
}

// The edge's shape: the left edge of its lanes for the direction of
// travel, at most kShapeStep apart.
void gatherShape(std::string& shape, const Profile& profile, const RoadCurve& curve, double c0,
                 double c1, int32_t way, int32_t edgeBoundary, std::vector<vec3>& points,
                 std::vector<float>& at) {
  const double length = c1 - c0;
  const int64_t n = std::clamp<int64_t>(int64_t(std::ceil(length / kShapeStep)), 1, kMaxRoadSteps);
  // Without eases or shapes every s has the same boundaries.
  const bool varies = profile.varies();
  points.clear();
  points.reserve(size_t(n + 1));
  for (int64_t j = 0; j <= n; ++j) {
    const float s = float(c0 + length * double(j) / double(n));
    const CurveFrame frame = curve.frameAt(s);
    if (varies || j == 0) profile.boundariesAt(s, at);
    points.push_back(frame.pos + frame.lateral * at[size_t(edgeBoundary)]);
  }
  if (way == 1) std::reverse(points.begin(), points.end());
  shape.clear();
  for (size_t j = 0; j < points.size(); ++j) {
    if (j > 0) shape += ' ';
    sumoShapePoint(shape, points[j]);
  }
}

// Scratch room reused from edge to edge.
struct EdgeScratch {
  std::vector<float> bounds;
  std::vector<float> at;
  std::vector<vec3> points;
  SumoEdge edge;
};

// Gathers the edge of one section in one direction (way 0 along s, 1
// against) into scratch.edge and returns its record, whose id is empty when
// there is no edge; open lanes of the first section count into openLanes.
SumoEdgeRecord gatherEdge(const Road& road, const RoadCurve& curve, const std::vector<double>& cuts,
                          size_t k, int32_t way, EdgeScratch& scratch, int32_t& openLanes) {
  SumoEdgeRecord record;
  const Profile& profile = road.profile;
  const double c0 = cuts[k];
  const double c1 = cuts[k + 1];
  std::vector<float>& bounds = scratch.bounds;
  profile.boundariesAt(float((c0 + c1) / 2.0), bounds);
  int32_t b = -1;
  int32_t d = -1;
  record.lanes = edgeLanes(profile, way, bounds, b, d);
  if (record.lanes.empty()) return record;

  record.id = way == 0 ? "e" : "-e";
  appendInteger(record.id, road.id);
  if (cuts.size() > 2) {
    record.id += '.';
    appendInteger(record.id, int64_t(k));
  }

  SumoEdge& edge = scratch.edge;
  edge.lanes.clear();
  float speed = 0.0f;
  for (int32_t i : record.lanes) {
    const ProfileLane& lane = profile.lanes[size_t(i)];
    if (usableType(lane.type)) speed = std::max(speed, lane.speed);
    SumoLane out;
    out.width = std::max(kMinLaneWidth, bounds[size_t(i) + 1] - bounds[size_t(i)]);
    out.open = usableType(lane.type) && runsThisWay(lane, way);
    if (out.open) {
      out.speed = lane.speed > 0.0f ? lane.speed : 0.0f;
      out.allow = allowedClasses(lane.type);
      if (k == 0) ++openLanes;
    }
    edge.lanes.push_back(out);
  }
  edge.speed = speed > 0.0f ? speed : std::min(50.0f, road.designSpeed());

  const int32_t sections = int32_t(cuts.size()) - 1;
  edge.from = sumoNodeId(road.id, road.a, road.b, int32_t(k), sections);
  edge.to = sumoNodeId(road.id, road.a, road.b, int32_t(k) + 1, sections);
  if (way == 1) std::swap(edge.from, edge.to);
  gatherShape(edge.shape, profile, curve, c0, c1, way, way == 0 ? b : d + 1, scratch.points,
              scratch.at);
  return record;
}

void printEdge(XmlOut& xml, const std::string& id, const SumoEdge& edge) {
  xml.open("edge")
      .attr("id", id)
      .attr("from", edge.from)
      .attr("to", edge.to)
      .attr("numLanes", edge.lanes.size())
      .attr("speed", Fixed{double(edge.speed) / 3.6, 2})
      .attr("spreadType", "right")
      .attrVerbatim("shape", edge.shape);  // digits, signs, points, commas and blanks
  for (size_t q = 0; q < edge.lanes.size(); ++q) {
    const SumoLane& lane = edge.lanes[q];
    xml.open("lane").attr("index", q).attr("width", Fixed{lane.width, 2});
    if (lane.speed > 0.0f) xml.attr("speed", Fixed{double(lane.speed) / 3.6, 2});
    if (!lane.open)
      xml.attr("disallow", "all");
    else if (lane.allow)
      xml.attr("allow", lane.allow);
    xml.close();
  }
  xml.close();
}

// The nodes that end roads, in map order.
void writeEndNodes(XmlOut& xml, const Network& network, ExportReport& counts) {
  std::string id;
  for (const Node& node : network.nodes) {
    if (network.nodeDegree(node.id) <= 0) continue;
    id = "n";
    appendInteger(id, node.id);
    printNode(xml, id, node.pos, nodeType(network, node));
    ++counts.nodeCount;
  }
}

// Each road's inner cut nodes and its edges, both ways; fills the table.
void writeRoads(XmlOut& nodes, XmlOut& edges, const Network& network, const GeoCache& cache,
                SumoEdgeTable& table, ExportReport& counts, ReplacingFile& nodesFile,
                ReplacingFile& edgesFile) {
  EdgeScratch scratch;
  for (const Road& road : network.roads) {
    const RoadGeo* geo = cache.findRoad(road.id);
    if (!geo) continue;
    const float s0 = geo->startSetback;
    const float s1 = geo->curve.length - geo->endSetback;
    if (!(s1 - s0 >= kMinRoadLength)) continue;
    const std::vector<double> cuts = sumoSectionCuts(road.profile, s0, s1);
    const int32_t sections = int32_t(cuts.size()) - 1;
    for (int32_t k = 1; k < sections; ++k)
      printNode(nodes, sumoNodeId(road.id, road.a, road.b, k, sections),
                geo->curve.frameAt(float(cuts[size_t(k)])).pos, "priority");
    std::array<std::vector<SumoEdgeRecord>, 2>& records = table[road.id];
    for (int32_t way = 0; way < 2; ++way)
      for (size_t k = 0; k + 1 < cuts.size(); ++k) {
        SumoEdgeRecord record =
            gatherEdge(road, geo->curve, cuts, k, way, scratch, counts.laneCount);
        if (!record.id.empty()) printEdge(edges, record.id, scratch.edge);
        records[size_t(way)].push_back(std::move(record));
      }
    nodesFile.flush();
    edgesFile.flush();
  }
}

// findSumoLane without copying the edge's id: the record, or null.
const SumoEdgeRecord* sumoLaneEdge(const SumoEdgeTable& table, uint32_t road, int32_t lane,
                                   int32_t direction, bool last, int32_t& index) {
  const auto found = table.find(road);
  if (found == table.end()) return nullptr;
  const std::vector<SumoEdgeRecord>& sections = found->second[direction < 0 ? 1 : 0];
  if (sections.empty()) return nullptr;
  const SumoEdgeRecord& record = last ? sections.back() : sections.front();
  if (record.id.empty()) return nullptr;
  const auto at = std::find(record.lanes.begin(), record.lanes.end(), lane);
  if (at == record.lanes.end()) return nullptr;
  index = int32_t(at - record.lanes.begin());
  return &record;
}

// The junction movements whose lanes are on edges, junction by junction,
// printed as they are found; returns how many.
int32_t printConnections(XmlOut& xml, const Network& network, const GeoCache& cache,
                         const SumoEdgeTable& table, ReplacingFile& file) {
  int32_t count = 0;
  int32_t fromLane = 0, toLane = 0;
  xml.open("connections").attr("version", "1.16").body();
  for (const Node& node : network.nodes) {
    if (!node.isJunction(network)) continue;
    for (const LaneConnection& c : laneConnections(network, cache, node.id, false, false, false)) {
      // Leaving at the road's end is travel along s, from its last section;
      // entering at the road's start is travel along s, into its first.
      const SumoEdgeRecord* from = sumoLaneEdge(table, c.fromRoad, c.fromLane, c.fromAtEnd ? 1 : -1,
                                                c.fromAtEnd != 0, fromLane);
      const SumoEdgeRecord* to =
          from ? sumoLaneEdge(table, c.toRoad, c.toLane, c.toAtEnd ? -1 : 1, c.toAtEnd != 0, toLane)
               : nullptr;
      if (!to) continue;
      xml.open("connection")
          .attr("from", from->id)
          .attr("to", to->id)
          .attr("fromLane", fromLane)
          .attr("toLane", toLane)
          .close();
      ++count;
    }
    file.flush();
  }
  xml.close();
  return count;
}

void printConfig(XmlOut& xml, const SumoFileNames& names) {
  // File names from the user go into attributes and a comment.
  xml.comment("netconvert -c " + names.name + " writes " + names.network);
  xml.open("configuration");
  xml.open("input");
  xml.open("node-files").attr("value", names.nodes).close();
  xml.open("edge-files").attr("value", names.edges).close();
  xml.open("connection-files").attr("value", names.connections).close();
  xml.close();
  xml.open("output");
  xml.open("output-file").attr("value", names.network).close();
  xml.close();
  xml.open("processing");
  xml.open("offset.disable-normalization").attr("value", true).close();
  xml.open("no-turnarounds").attr("value", true).close();
  xml.close();
  xml.open("junctions");
  xml.open("no-internal-links").attr("value", false).close();
  xml.close();
  xml.close();
}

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
  const SumoEdgeRecord* record = sumoLaneEdge(table, road, lane, direction, last, index);
  if (!record) return false;
  edge = record->id;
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
  const std::vector<std::string> paths = sumoWrittenFiles(names);
  const TopologyScope scope(network);
  ExportReport counts;

  // Each file goes to its temporary file a buffer at a time; all four are
  // put in place together.
  ReplacingFile nodes(paths[0]);
  ReplacingFile edges(paths[1]);
  ReplacingFile connections(paths[2]);
  ReplacingFile config(paths[3]);
  for (ReplacingFile* file : {&nodes, &edges, &connections}) file->reserveBuffer();
  SumoEdgeTable table;
  table.reserve(network.roads.size());
  {
    XmlOut nodesXml(nodes.text());
    XmlOut edgesXml(edges.text());
    nodesXml.declaration().open("nodes").attr("version", "1.16").body();
    edgesXml.declaration().open("edges").attr("version", "1.16").body();
    writeEndNodes(nodesXml, network, counts);
    nodes.flush();
    writeRoads(nodesXml, edgesXml, network, cache, table, counts, nodes, edges);
  }
  {
    XmlOut xml(connections.text());
    counts.junctionLaneCount =
        printConnections(xml.declaration(), network, cache, table, connections);
  }
  {
    XmlOut xml(config.text());
    printConfig(xml.declaration(), names);
  }

  std::string why;
  if (!commitFiles({&nodes, &edges, &connections, &config}, &why)) {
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
