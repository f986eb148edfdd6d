#include "export/sumo_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <concepts>
#include <cstring>
#include <span>
#include <string_view>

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
constexpr size_t kFileBuffer = size_t(48) << 10;  // bytes passed to a file at a time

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

// Text gathered in a buffer and passed on a buffer at a time: the writer
// prints hundreds of thousands of numbers, and each append to the file's
// text costs a call and a check. It takes only ids, names and numbers of
// the writer's own making, which need no escaping.
class TextRun {
 public:
  explicit TextRun(std::string& out) : out_(out) {}
  ~TextRun() { flush(); }
  TextRun(const TextRun&) = delete;
  TextRun& operator=(const TextRun&) = delete;

  TextRun& operator<<(std::string_view text) {
    if (text.size() > sizeof buffer_ / 2) {
      flush();
      out_ += text;
      return *this;
    }
    room(text.size());
    std::memcpy(at_, text.data(), text.size());
    at_ += text.size();
    return *this;
  }
  // Literals, the most of the text, copy without measuring.
  template <size_t N>
  TextRun& operator<<(const char (&text)[N]) {
    room(N - 1);
    std::memcpy(at_, text, N - 1);
    at_ += N - 1;
    return *this;
  }
  TextRun& operator<<(char c) {
    room(1);
    *at_++ = c;
    return *this;
  }
  TextRun& operator<<(std::integral auto value) {
    room(24);
    at_ = std::to_chars(at_, at_ + 24, int64_t(value)).ptr;
    return *this;
  }
  TextRun& operator<<(Fixed number) {
    room(kFixedChars);
    at_ = writeFixed(at_, number.value, number.decimals);
    return *this;
  }
  void flush() {
    out_.append(buffer_, at_);
    at_ = buffer_;
  }

 private:
  void room(size_t n) {
    if (size_t(buffer_ + sizeof buffer_ - at_) < n) flush();
  }

  std::string& out_;
  char buffer_[8192];
  char* at_ = buffer_;
};

// sumoNodeId, printed in place.
void printNodeId(TextRun& t, uint32_t road, uint32_t startNode, uint32_t endNode, int32_t k,
                 int32_t cuts) {
  t << 'n';
  if (k <= 0)
    t << startNode;
  else if (k >= cuts)
    t << endNode;
  else
    t << road << '_' << k;
}

void printNodeId(TextRun& t, const Road& road, int32_t k, int32_t cuts) {
  printNodeId(t, road.id, road.a, road.b, k, cuts);
}

// "e" along s or "-e" against it, the road id, and "." and the section
// when the road has several.
void printEdgeId(TextRun& t, int32_t way, uint32_t road, int32_t k, int32_t sections) {
  if (way != 0) t << '-';
  t << 'e' << road;
  if (sections > 1) t << '.' << k;
}

void printPlace(TextRun& t, vec3 p, const char* type) {
  t << "\" x=\"" << Fixed{p.x, 2} << "\" y=\"" << Fixed{-p.z, 2} << "\" z=\"" << Fixed{p.y, 2}
    << "\" type=\"" << type << "\"/>\n";
}

void printShapePoint(TextRun& t, vec3 p) {
  t << Fixed{p.x, 2} << ',' << Fixed{-p.z, 2} << ',' << Fixed{p.y, 2};
}

// The profile lanes of the edge of one section in one direction, in SUMO
// order, into `lanes`; none when no lane runs that way there. b and d get
// the lowest and highest lane that does.
void edgeLanes(const Profile& profile, int32_t way, const std::vector<float>& bounds,
               std::vector<int32_t>& lanes, int32_t& b, int32_t& d) {
  auto widthAt = [&](size_t i) { return bounds[i + 1] - bounds[i]; };
  b = -1;
  d = -1;
  lanes.clear();
  for (size_t i = 0; i < profile.lanes.size(); ++i) {
    const ProfileLane& lane = profile.lanes[i];
    if (!isLaneletLane(lane.type, true) || !runsThisWay(lane, way) || widthAt(i) < kMinLaneWidth)
      continue;
    if (b < 0) b = int32_t(i);
    d = int32_t(i);
  }
  if (b < 0) return;
  for (int32_t i = b; i <= d; ++i)
    if (widthAt(size_t(i)) >= kMinLaneWidth) lanes.push_back(i);
  // SUMO counts lanes from the right of the direction of travel.
  if (way == 0) std::reverse(lanes.begin(), lanes.end());
}

// Scratch room reused from road to road.
struct RoadScratch {
  std::vector<float> bounds;
  std::vector<float> at;
  std::array<std::vector<int32_t>, 2> lanes;
  std::array<std::vector<vec3>, 2> points;
  std::string against;  // a road's edges against s, which follow those along it
};

// The edge of one section in one direction, its lanes and shape gathered.
void printEdge(TextRun& t, const Road& road, int32_t way, int32_t k, int32_t sections,
               const std::vector<int32_t>& lanes, const std::vector<float>& bounds,
               const std::vector<vec3>& points, int32_t& openLanes) {
  const Profile& profile = road.profile;
  float speed = 0.0f;
  for (int32_t i : lanes) {
    const ProfileLane& lane = profile.lanes[size_t(i)];
    if (usableType(lane.type)) speed = std::max(speed, lane.speed);
  }
  if (!(speed > 0.0f)) speed = std::min(50.0f, road.designSpeed());

  t << "  <edge id=\"";
  printEdgeId(t, way, road.id, k, sections);
  t << "\" from=\"";
  printNodeId(t, road, way == 0 ? k : k + 1, sections);
  t << "\" to=\"";
  printNodeId(t, road, way == 0 ? k + 1 : k, sections);
  t << "\" numLanes=\"" << lanes.size() << "\" speed=\"" << Fixed{double(speed) / 3.6, 2}
    << "\" spreadType=\"right\" shape=\"";
  // Against s the shape runs from the section's end.
  for (size_t j = 0; j < points.size(); ++j) {
    if (j > 0) t << ' ';
    printShapePoint(t, points[way == 0 ? j : points.size() - 1 - j]);
  }
  t << "\">\n";
  for (size_t q = 0; q < lanes.size(); ++q) {
    const size_t i = size_t(lanes[q]);
    const ProfileLane& lane = profile.lanes[i];
    const bool open = usableType(lane.type) && runsThisWay(lane, way);
    t << "    <lane index=\"" << q << "\" width=\""
      << Fixed{std::max(kMinLaneWidth, bounds[i + 1] - bounds[i]), 2} << '"';
    if (open && lane.speed > 0.0f) t << " speed=\"" << Fixed{double(lane.speed) / 3.6, 2} << '"';
    const char* allow = open ? allowedClasses(lane.type) : nullptr;
    if (!open)
      t << " disallow=\"all\"";
    else if (allow)
      t << " allow=\"" << allow << '"';
    t << "/>\n";
    if (open && k == 0) ++openLanes;
  }
  t << "  </edge>\n";
}

// The edges of section k both ways: along s printed to `along`, against s
// to `against`. Both share the section's boundaries and the curve's frames
// at the shape points; each takes the left edge of its lanes for its
// direction of travel, at most kShapeStep apart.
void printSection(TextRun& along, TextRun& against, const Road& road, const RoadCurve& curve,
                  const std::vector<double>& cuts, int32_t k, RoadScratch& scratch,
                  SumoRoadEnds& edges, std::vector<int32_t>& laneList, int32_t& openLanes) {
  const Profile& profile = road.profile;
  const int32_t sections = int32_t(cuts.size()) - 1;
  const double c0 = cuts[size_t(k)];
  const double c1 = cuts[size_t(k) + 1];
  profile.boundariesAt(float((c0 + c1) / 2.0), scratch.bounds);
  int32_t boundary[2] = {-1, -1};  // the shape's, per direction
  for (int32_t way = 0; way < 2; ++way) {
    int32_t b = -1;
    int32_t d = -1;
    edgeLanes(profile, way, scratch.bounds, scratch.lanes[size_t(way)], b, d);
    boundary[way] = way == 0 ? b : d + 1;
    for (int32_t last = 0; last < 2; ++last) {
      if (k != (last ? sections - 1 : 0)) continue;
      SumoEdgeEnd& end = edges.ends[size_t(way)][size_t(last)];
      if (b < 0) continue;
      end.section = k;
      end.lanes = uint32_t(laneList.size());
      end.laneCount = uint32_t(scratch.lanes[size_t(way)].size());
      laneList.insert(laneList.end(), scratch.lanes[size_t(way)].begin(),
                      scratch.lanes[size_t(way)].end());
    }
    scratch.points[size_t(way)].clear();
  }
  if (scratch.lanes[0].empty() && scratch.lanes[1].empty()) return;

  const double length = c1 - c0;
  const int64_t n = std::clamp<int64_t>(int64_t(std::ceil(length / kShapeStep)), 1, kMaxRoadSteps);
  // Without eases or shapes every s has the same boundaries.
  const bool varies = profile.varies();
  std::vector<float>& at = scratch.at;
  for (int64_t j = 0; j <= n; ++j) {
    const float s = float(c0 + length * double(j) / double(n));
    const CurveFrame frame = curve.frameAt(s);
    if (varies || j == 0) profile.boundariesAt(s, at);
    for (size_t way = 0; way < 2; ++way)
      if (!scratch.lanes[way].empty())
        scratch.points[way].push_back(frame.pos + frame.lateral * at[size_t(boundary[way])]);
  }
  for (int32_t way = 0; way < 2; ++way)
    if (!scratch.lanes[size_t(way)].empty())
      printEdge(way == 0 ? along : against, road, way, k, sections, scratch.lanes[size_t(way)],
                scratch.bounds, scratch.points[size_t(way)], openLanes);
}

// The nodes that end roads, in map order.
void writeEndNodes(std::string& text, const Network& network, ExportReport& counts) {
  TextRun t(text);
  for (const Node& node : network.nodes) {
    if (network.nodeDegree(node.id) <= 0) continue;
    t << "  <node id=\"n" << node.id;
    printPlace(t, node.pos, nodeType(network, node));
    ++counts.nodeCount;
  }
}

// Each road's inner cut nodes and its edges, both ways; fills `roads`, one
// entry per road of the map, and `laneList` with their end edges' lanes.
void writeRoads(const Network& network, const GeoCache& cache, std::vector<SumoRoadEnds>& roads,
                std::vector<int32_t>& laneList, ExportReport& counts, ReplacingFile& nodesFile,
                ReplacingFile& edgesFile) {
  RoadScratch scratch;
  roads.resize(network.roads.size());
  for (size_t slot = 0; slot < network.roads.size(); ++slot) {
    const Road& road = network.roads[slot];
    const RoadGeo* geo = cache.findRoad(road.id);
    if (!geo) continue;
    SumoRoadEnds& edges = roads[slot];
    const float s0 = geo->startSetback;
    const float s1 = geo->curve.length - geo->endSetback;
    if (!(s1 - s0 >= kMinRoadLength)) continue;
    const std::vector<double> cuts = sumoSectionCuts(road.profile, s0, s1);
    const int32_t sections = int32_t(cuts.size()) - 1;
    edges.sections = sections;
    {
      TextRun nodes(nodesFile.text());
      for (int32_t k = 1; k < sections; ++k) {
        nodes << "  <node id=\"";
        printNodeId(nodes, road, k, sections);
        printPlace(nodes, geo->curve.frameAt(float(cuts[size_t(k)])).pos, "priority");
      }
    }
    {
      TextRun along(edgesFile.text());
      TextRun against(scratch.against);
      for (int32_t k = 0; k < sections; ++k)
        printSection(along, against, road, geo->curve, cuts, k, scratch, edges, laneList,
                     counts.laneCount);
    }
    edgesFile.text() += scratch.against;
    scratch.against.clear();
    nodesFile.flush();
    edgesFile.flush();
  }
}

// The junction movements whose lanes are on edges, junction by junction,
// printed as they are found; returns how many.
int32_t printConnections(std::string& text, const Network& network, const GeoCache& cache,
                         const std::vector<SumoRoadEnds>& roads,
                         const std::vector<int32_t>& laneList, ReplacingFile& file) {
  int32_t count = 0;
  int32_t fromLane = 0, toLane = 0;
  std::vector<JunctionArm> arms;  // their lane lists keep their room from node to node
  // A road's entry: its arms were made from it, so findRoad has it.
  auto roadEnds = [&](uint32_t id) -> const SumoRoadEnds& {
    return roads[size_t(network.findRoad(id) - network.roads.data())];
  };
  for (const Node& node : network.nodes) {
    if (!node.isJunction(network)) continue;
    const size_t armCount = fillJunctionArms(network, cache, node.id, arms);
    TextRun t(text);
    for (const LaneConnection& c : laneConnections(
             network, cache, node, std::span(arms.data(), armCount), false, false, false)) {
      // Leaving at the road's end is travel along s, from its last section;
      // entering at the road's start is travel along s, into its first.
      const SumoRoadEnds& fromRoad = roadEnds(c.fromRoad);
      const SumoEdgeEnd* from = findSumoLane(fromRoad, laneList, c.fromLane, c.fromAtEnd ? 1 : -1,
                                             c.fromAtEnd != 0, fromLane);
      if (!from) continue;
      const SumoRoadEnds& toRoad = roadEnds(c.toRoad);
      const SumoEdgeEnd* to =
          findSumoLane(toRoad, laneList, c.toLane, c.toAtEnd ? -1 : 1, c.toAtEnd != 0, toLane);
      if (!to) continue;
      t << "  <connection from=\"";
      printEdgeId(t, c.fromAtEnd ? 0 : 1, c.fromRoad, from->section, fromRoad.sections);
      t << "\" to=\"";
      printEdgeId(t, c.toAtEnd ? 1 : 0, c.toRoad, to->section, toRoad.sections);
      t << "\" fromLane=\"" << fromLane << "\" toLane=\"" << toLane << "\"/>\n";
      ++count;
    }
    t.flush();
    file.flush();
  }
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
  std::vector<double> cuts;
  cuts.reserve(2);
  cuts.push_back(double(s0));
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
  std::string id;
  TextRun t(id);
  printNodeId(t, road, startNode, endNode, k, cuts);
  t.flush();
  return id;
}

void sumoShapePoint(std::string& out, vec3 p) {
  TextRun t(out);
  printShapePoint(t, p);
}

const SumoEdgeEnd* findSumoLane(const SumoRoadEnds& road, const std::vector<int32_t>& laneList,
                                int32_t lane, int32_t direction, bool last, int32_t& index) {
  if (road.sections == 0) return nullptr;
  const SumoEdgeEnd& end = road.ends[direction < 0 ? 1 : 0][last ? 1 : 0];
  if (end.section < 0) return nullptr;
  const auto first = laneList.begin() + end.lanes;
  const auto at = std::find(first, first + end.laneCount, lane);
  if (at == first + end.laneCount) return nullptr;
  index = int32_t(at - first);
  return &end;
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
  // Pieces come a road or a junction at a time; a small buffer keeps the
  // memory each export touches afresh small.
  for (ReplacingFile* file : {&nodes, &edges, &connections}) file->reserveBuffer(kFileBuffer);
  std::vector<SumoRoadEnds> roads;
  std::vector<int32_t> laneList;
  {
    XmlOut nodesXml(nodes.text());
    XmlOut edgesXml(edges.text());
    nodesXml.declaration().open("nodes").attr("version", "1.16").body();
    edgesXml.declaration().open("edges").attr("version", "1.16").body();
    writeEndNodes(nodes.text(), network, counts);
    nodes.flush();
    writeRoads(network, cache, roads, laneList, counts, nodes, edges);
  }
  {
    XmlOut xml(connections.text());
    xml.declaration().open("connections").attr("version", "1.16").body();
    counts.junctionLaneCount =
        printConnections(connections.text(), network, cache, roads, laneList, connections);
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
