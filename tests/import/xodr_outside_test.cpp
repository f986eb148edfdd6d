// The reader against outside tools: xmlstarlet's counts of an OpenDRIVE file
// SUMO's netconvert wrote from OpenStreetMap data, and netconvert's own
// evaluation of reference lines (its plain edge shapes) against ours.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <pugixml.hpp>
#include <set>
#include <sstream>
#include <tuple>

#include "import/odr_import.h"
#include "import/xodr_map.h"
#include "opendrive/odr_fixtures.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"
#include "support/west_oakland.h"
#include "xodr_fixtures.h"

using namespace tarvane;

namespace {

const char* const kSumoHome = "SUMO_HOME=/usr/share/sumo";
// Geometry joins and netconvert's points agree with ours to this, in metres.
constexpr double kOutsideTolerance = 1e-3;

int64_t xmlstarletCount(const std::string& path, const std::string& xpath) {
  const ToolRun run = runTool({"xmlstarlet", "sel", "-t", "-v", "count(" + xpath + ")", path});
  EXPECT_EQ(run.code, 0) << run.err;
  return std::atoll(run.out.c_str());
}

struct Shape {
  std::string edge;
  std::string road;
  std::vector<std::pair<double, double>> points;
};

// netconvert's plain edges of an OpenDRIVE file: edge ids are the road id,
// "-" before it for the left side and "#<section>" after it.
std::vector<Shape> plainShapes(const TempFolder& t, const std::string& xodr) {
  const std::string prefix = t / "plain";
  const ToolRun run = runTool(
      {"netconvert", "--opendrive-files", xodr, "--plain-output-prefix", prefix,
       "--offset.disable-normalization", "--precision", "6", "--opendrive.curve-resolution", "1"},
      {kSumoHome});
  EXPECT_EQ(run.code, 0) << run.err;
  pugi::xml_document nodes, edges;
  EXPECT_TRUE(nodes.load_file((prefix + ".nod.xml").c_str()));
  EXPECT_TRUE(edges.load_file((prefix + ".edg.xml").c_str()));
  std::map<std::string, std::pair<double, double>> nodeAt;
  for (pugi::xml_node n : nodes.child("nodes").children("node"))
    nodeAt[n.attribute("id").value()] = {n.attribute("x").as_double(),
                                         n.attribute("y").as_double()};
  std::vector<Shape> out;
  for (pugi::xml_node e : edges.child("edges").children("edge")) {
    Shape s;
    s.edge = e.attribute("id").value();
    s.road = s.edge.substr(s.edge[0] == '-' ? 1 : 0);
    s.road = s.road.substr(0, s.road.find('#'));
    std::istringstream shape(e.attribute("shape").value());
    for (std::string pair; shape >> pair;) {
      double x = 0.0, y = 0.0;
      if (std::sscanf(pair.c_str(), "%lf,%lf", &x, &y) == 2) s.points.push_back({x, y});
    }
    if (s.points.empty()) {
      s.points.push_back(nodeAt[e.attribute("from").value()]);
      s.points.push_back(nodeAt[e.attribute("to").value()]);
    }
    out.push_back(std::move(s));
  }
  return out;
}

// Plan distance from (x, y) to the road's reference line moved sideways by
// its lane offset: sampled, then narrowed down around the nearest sample.
double distanceToOffsetLine(const XodrRoad& road, double x, double y) {
  auto distanceAt = [&](double s) {
    const XodrPose p = referencePose(road, s);
    const double o = polyAt(road.laneOffset, s);
    return std::hypot(p.x - o * std::sin(p.hdg) - x, p.y + o * std::cos(p.hdg) - y);
  };
  const double step = 0.25;
  const int n = std::max(1, int(std::ceil(road.length / step)));
  int best = 0;
  double bestD = 1e300;
  for (int i = 0; i <= n; ++i) {
    const double d = distanceAt(road.length * i / n);
    if (d < bestD) bestD = d, best = i;
  }
  double lo = road.length * std::max(0, best - 1) / n, hi = road.length * std::min(n, best + 1) / n;
  for (int i = 0; i < 100; ++i) {
    const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
    if (distanceAt(m1) < distanceAt(m2))
      hi = m2;
    else
      lo = m1;
  }
  return std::min(bestD, distanceAt(0.5 * (lo + hi)));
}

// Every point of every plain edge lies on our line; returns the count.
int64_t checkShapes(const XodrMap& map, const std::vector<Shape>& shapes, const char* name) {
  int64_t points = 0;
  double worst = 0.0;
  for (const Shape& shape : shapes) {
    const XodrRoad* road = map.road(shape.road);
    EXPECT_NE(road, nullptr) << name << " edge " << shape.edge;
    if (!road) continue;
    for (const auto& [x, y] : shape.points) {
      const double d = distanceToOffsetLine(*road, x, y);
      EXPECT_LE(d, kOutsideTolerance) << name << " edge " << shape.edge << " at " << x << "," << y;
      worst = std::max(worst, d);
      ++points;
    }
  }
  std::printf("%s: %lld points of netconvert, at most %.3g mm off ours\n", name,
              static_cast<long long>(points), worst * 1000.0);
  return points;
}

}  // namespace

TEST(XodrOutside, WestOaklandCountsAsXmlstarletCountsThem) {
  TempFolder t;
  std::string why;
  const std::string xodr = westOaklandXodr(t, why);
  if (xodr.empty()) GTEST_SKIP() << why;
  if (findTool("xmlstarlet").empty()) GTEST_SKIP() << "xmlstarlet is not installed";
  const XodrMap map = readXodrFile(xodr);
  int64_t inJunction = 0, laneLinks = 0, signals = 0, paramPoly3 = 0, lines = 0;
  for (const auto& [id, road] : map.roads) {
    inJunction += road.inJunction();
    signals += int64_t(road.signals.size());
    for (const XodrGeometry& g : road.geometries) {
      paramPoly3 += g.kind == XodrGeometryKind::ParamPoly3;
      lines += g.kind == XodrGeometryKind::Line;
    }
    for (size_t i = 0; i + 1 < road.geometries.size(); ++i) {
      const XodrGeometry& g = road.geometries[i];
      const XodrPose end = geometryPose(g, g.length);
      EXPECT_LE(std::hypot(end.x - road.geometries[i + 1].x, end.y - road.geometries[i + 1].y),
                kOutsideTolerance)
          << "road " << id << " geometry " << i;
    }
  }
  for (const auto& [id, j] : map.junctions)
    for (const XodrConnection& c : j.connections) laneLinks += int64_t(c.laneLinks.size());
  EXPECT_EQ(map.skippedRoads, 0);
  EXPECT_EQ(int64_t(map.roads.size()), xmlstarletCount(xodr, "//road"));
  EXPECT_EQ(inJunction, xmlstarletCount(xodr, "//road[@junction!='-1']"));
  EXPECT_EQ(int64_t(map.junctions.size()), xmlstarletCount(xodr, "//junction"));
  EXPECT_EQ(laneLinks, xmlstarletCount(xodr, "//junction/connection/laneLink"));
  EXPECT_EQ(signals, xmlstarletCount(xodr, "//road/signals/signal"));
  EXPECT_EQ(paramPoly3, xmlstarletCount(xodr, "//planView/geometry/paramPoly3"));
  EXPECT_EQ(lines, xmlstarletCount(xodr, "//planView/geometry/line"));
  EXPECT_GT(map.roads.size(), 100u);
}

TEST(XodrOutside, NetconvertsEdgeShapesLieOnOurReferenceLines) {
  if (findTool("netconvert").empty()) GTEST_SKIP() << "netconvert is not installed (sumo)";
  TempFolder t;
  // Spirals, arcs of both signs, poly3, an arcLength paramPoly3, two
  // sections and a lane offset: none of which netconvert writes itself. Its
  // edges start and end on straight pieces: netconvert shifts an edge's end
  // point along its first or last 1 m chord, which on a curve puts a point
  // 0.2 m aside a few millimetres off.
  const std::string kinds = std::string(TARVANE_TEST_DATA) + "/xodr/reference_line_kinds.xodr";
  EXPECT_GT(checkShapes(readXodrFile(kinds), plainShapes(t, kinds), "kinds"), 300);
  std::string why;
  const std::string xodr = westOaklandXodr(t, why);
  if (xodr.empty()) GTEST_SKIP() << why;
  EXPECT_GT(checkShapes(readXodrFile(xodr), plainShapes(t, xodr), "West Oakland"), 2000);
}

// The corpus's networks imported and written again at 1.6, 1.7 and 1.8:
// xmllint finds every file well-formed and netconvert builds a network of
// each (the structure and the deep check are the windowless round trip's).
TEST(XodrOutside, CorpusNetworksWrittenAgainPassXmllintAndNetconvert) {
  const std::filesystem::path corpus = sharedCorpus("opendrive");
  if (corpus.empty()) GTEST_SKIP() << "../shared/corpus/opendrive is not beside the checkout";
  if (findTool("xmllint").empty() || findTool("netconvert").empty())
    GTEST_SKIP() << "xmllint or netconvert not installed";
  TempFolder t;
  int32_t written = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    if (entry.path().extension() != ".xodr") continue;
    const std::string name = entry.path().stem().string();
    SCOPED_TRACE(name);
    Network net;
    std::string error;
    ASSERT_TRUE(importOpenDrive(net, entry.path().string(), &error)) << error;
    GeoCache cache = windowlessCache();
    cache.update(net);
    for (const int32_t rev : {6, 7, 8}) {
      const std::string path = t / (name + "_1" + std::to_string(rev) + ".xodr");
      OdrOptions options;
      options.revMinor = rev;
      ASSERT_TRUE(exportOpenDrive(net, cache, path, &error, nullptr, options)) << error;
      const ToolRun lint = runTool({"xmllint", "--noout", path});
      EXPECT_EQ(lint.code, 0) << lint.err;
      const ToolRun sumo = runTool(
          {"netconvert", "--opendrive-files", path, "--no-turnarounds", "-o", t / "net.xml"},
          {kSumoHome});
      EXPECT_EQ(sumo.code, 0) << "1." << rev << ": " << sumo.err;
      ++written;
    }
  }
  EXPECT_EQ(written, 60);
}

// netconvert's connections between the roads of a written file, each with
// its state. netconvert names a road's right side "-" and its id, and counts
// the lanes from the outermost: lane -k of n lanes is its lane n - k.
namespace {

using Join = std::tuple<std::string, int32_t, std::string, int32_t>;
std::map<Join, std::string> netconvertJoins(const TempFolder& t, const std::string& written) {
  std::map<Join, std::string> out;
  const ToolRun sumo =
      runTool({"netconvert", "--opendrive-files", written, "--no-turnarounds", "-o", t / "net.xml"},
              {kSumoHome});
  EXPECT_EQ(sumo.code, 0) << sumo.err;
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_file((t / "net.xml").c_str()));
  for (pugi::xml_node c : doc.child("net").children("connection")) {
    const std::string from = c.attribute("from").value();
    if (from.empty() || from[0] == ':') continue;
    out[{from, c.attribute("fromLane").as_int(), c.attribute("to").value(),
         c.attribute("toLane").as_int()}] = c.attribute("state").value();
  }
  return out;
}

}  // namespace

// Motorway entries and exits written as direct junctions, imported and
// written again: netconvert joins the through lanes on, only the file's ramp
// lanes to and from the ramp, and gives every movement the right of way
// (no road is minor to another at a lane split).
TEST(XodrOutside, DirectJunctionsWrittenAgainJoinTheFilesLanesInNetconvert) {
  if (findTool("netconvert").empty()) GTEST_SKIP() << "netconvert is not installed (sumo)";
  TempFolder t;
  for (const char* name :
       {"direct_exit", "direct_junction", "direct_entry_exit", "direct_four_ends"}) {
    SCOPED_TRACE(name);
    const std::string file = std::string(TARVANE_TEST_DATA) + "/xodr/" + name + ".xodr";
    const XodrMap map = readXodrFile(file);
    Network net;
    std::string error;
    ASSERT_TRUE(importOpenDrive(net, map, file, &error)) << error;
    GeoCache cache = windowlessCache();
    cache.update(net);
    const std::string written = t / (std::string(name) + ".xodr");
    OdrStats stats;
    ASSERT_TRUE(exportOpenDrive(net, cache, written, &error, &stats)) << error;
    const std::map<Join, std::string> sumo = netconvertJoins(t, written);

    std::map<std::string, std::pair<std::string, int32_t>> edgeOf;  // file road id
    size_t k = 0;
    for (const auto& [id, road] : map.roads) {
      const int32_t lanes = int32_t(road.sections.front().lanes.size()) - 1;
      edgeOf[id] = {"-" + std::to_string(stats.roadMap.at(net.roads[k++].id).road), lanes};
    }
    std::set<Join> expected;
    for (const auto& [id, junction] : map.junctions)
      for (const XodrConnection& c : junction.connections)
        for (const XodrLaneLink& l : c.laneLinks) {
          const auto& [from, fromLanes] = edgeOf.at(c.incomingRoad);
          const auto& [to, toLanes] = edgeOf.at(c.linkedRoad);
          expected.insert({from, fromLanes + l.from, to, toLanes + l.to});
        }
    std::set<Join> joined;
    for (const auto& [join, state] : sumo) {
      EXPECT_EQ(state, "M") << std::get<0>(join) << " to " << std::get<2>(join);
      joined.insert(join);
    }
    EXPECT_EQ(joined, expected);
  }
}

// Two one-way roads merging into one through an ordinary junction, imported
// and written again: netconvert joins each lane to the lane of the road on
// the file links it to.
TEST(XodrOutside, AMergeWrittenAgainJoinsTheFilesLanesInNetconvert) {
  if (findTool("netconvert").empty()) GTEST_SKIP() << "netconvert is not installed (sumo)";
  TempFolder t;
  const std::string file = std::string(TARVANE_TEST_DATA) + "/xodr/merge_beside.xodr";
  Network net;
  std::string error;
  ASSERT_TRUE(importOpenDrive(net, file, &error)) << error;
  GeoCache cache = windowlessCache();
  cache.update(net);
  const std::string written = t / "merge.xodr";
  OdrStats stats;
  ASSERT_TRUE(exportOpenDrive(net, cache, written, &error, &stats)) << error;
  // The map's roads by their lanes: two and one in, three on.
  std::map<size_t, std::string> edgeByLanes;
  for (const Road& r : net.roads)
    edgeByLanes[r.profile.lanes.size()] = "-" + std::to_string(stats.roadMap.at(r.id).road);
  ASSERT_EQ(edgeByLanes.size(), 3u);
  const std::string& two = edgeByLanes[2];
  const std::string& one = edgeByLanes[1];
  const std::string& on = edgeByLanes[3];
  std::set<Join> joined;
  for (const auto& [join, state] : netconvertJoins(t, written)) joined.insert(join);
  // The file's -1 and -2 of road 1 to -1 and -2 of road 3, -1 of road 2 to -3.
  EXPECT_EQ(joined, (std::set<Join>{{two, 1, on, 2}, {two, 0, on, 1}, {one, 0, on, 0}}));
}
