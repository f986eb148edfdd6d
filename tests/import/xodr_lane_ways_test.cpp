// Every written lane runs the way its map lane does, as a reader of the file
// works it out: the lane's side of lane 0, the road's rule and the lane's
// direction (1.8), read here straight from the XML; and the file read back
// gives the same ways.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <vector>

#include "import/odr_import.h"
#include "import/xodr_map.h"
#include "opendrive/odr_fixtures.h"
#include "xodr_fixtures.h"

using namespace tarvane;

namespace {

bool directed(const ProfileLane& lane) {
  return (lane.type == LaneDriving || lane.type == LaneBus) && lane.dir != 0;
}

// Lanes of a road as written, left to right: ids and the way each runs
// against the reference line, from its side, the rule and its direction.
struct WrittenRoad {
  std::vector<int32_t> ids;
  std::vector<int32_t> ways;
  double heading = 0.0;
};

std::map<uint32_t, WrittenRoad> writtenRoads(const std::string& text) {
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_string(text.c_str()));
  std::map<uint32_t, WrittenRoad> out;
  for (const pugi::xml_node road : doc.child("OpenDRIVE").children("road")) {
    const std::string name = road.attribute("name").value();
    if (name.rfind("road ", 0) != 0) continue;  // connecting roads and ring pieces
    const bool leftHand = std::string(road.attribute("rule").value()) == "LHT";
    WrittenRoad w;
    w.heading = road.child("planView").child("geometry").attribute("hdg").as_double();
    const pugi::xml_node section = road.child("lanes").child("laneSection");
    std::map<int32_t, bool, std::greater<>> reversedById;  // left to right
    for (const char* side : {"left", "right"})
      for (const pugi::xml_node lane : section.child(side).children("lane"))
        reversedById[lane.attribute("id").as_int()] =
            std::string(lane.attribute("direction").value()) == "reversed";
    for (const auto& [id, reversed] : reversedById) {
      w.ids.push_back(id);
      const int32_t way = (id < 0) != leftHand ? 1 : -1;
      w.ways.push_back(reversed ? -way : way);
    }
    out[uint32_t(std::stoul(name.substr(5)))] = w;
  }
  return out;
}

// Checks every map road's written lanes against its profile; the number of
// directed lanes checked.
int32_t checkWrittenWays(const Network& net, const std::string& text) {
  int32_t checked = 0;
  const std::map<uint32_t, WrittenRoad> written = writtenRoads(text);
  for (const Road& road : net.roads) {
    const auto it = written.find(road.id);
    if (it == written.end()) continue;
    SCOPED_TRACE(testing::Message() << "road " << road.id);
    const WrittenRoad& w = it->second;
    // The written line runs the map road's way (OpenDRIVE y is minus z).
    const RoadCurve curve = net.buildRoadCurve(road);
    const vec3 t = curve.frames.front().tangent;
    EXPECT_GT(std::cos(w.heading) * t.x - std::sin(w.heading) * t.z, 0.0);
    const std::vector<ProfileLane>& lanes = road.profile.lanes;
    EXPECT_EQ(w.ids.size(), lanes.size());
    if (w.ids.size() != lanes.size()) continue;
    for (size_t i = 0; i < lanes.size(); ++i) {
      if (!directed(lanes[i])) continue;
      EXPECT_EQ(w.ways[i], lanes[i].dir) << "written lane " << w.ids[i];
      ++checked;
    }
  }
  return checked;
}

// Directed lanes along and against a road's way, over the whole map,
// counted road by road: a two-way road that comes back one-way shows.
std::multiset<std::pair<int32_t, int32_t>> waysByRoad(const Network& net) {
  std::multiset<std::pair<int32_t, int32_t>> out;
  for (const Road& road : net.roads) {
    int32_t along = 0, against = 0;
    for (const ProfileLane& lane : road.profile.lanes)
      if (directed(lane)) (lane.dir > 0 ? along : against) += 1;
    out.insert({std::min(along, against), std::max(along, against)});
  }
  return out;
}

void checkRoundTrip(const Network& net, const std::string& name) {
  GeoCache cache = windowlessCache();
  cache.update(net);
  for (const int32_t rev : {6, 7, 8}) {
    SCOPED_TRACE(testing::Message() << name << " 1." << rev);
    OdrStats stats;
    OdrOptions options;
    options.revMinor = rev;
    const std::string text = openDriveText(net, cache, stats, options);
    EXPECT_GT(checkWrittenWays(net, text), 0);
    Network back;
    std::string error;
    ASSERT_TRUE(importOpenDrive(back, readXodrText(text), name, &error)) << error;
    EXPECT_EQ(waysByRoad(back), waysByRoad(net));
  }
}

}  // namespace

// Two-way roads with a wide strip on one side, where the strip's edge lies
// nearer the road's line than the middle of the traffic; on the right and
// on the left side of the road.
TEST(XodrLaneWays, TwoWayRoadsBesideAWideStrip) {
  struct Case {
    const char* name;
    std::vector<ProfileLane> lanes;
  };
  const Case cases[] = {
      {"a walk on the left",
       {laneOf(LaneSidewalk, 10.0f, 0.15f, 0), laneOf(LaneDriving, 3.5f, 0.0f, -1),
        laneOf(LaneDriving, 3.5f)}},
      {"parking on the right",
       {laneOf(LaneDriving, 3.5f, 0.0f, -1), laneOf(LaneDriving, 3.5f, 0.0f, -1),
        laneOf(LaneDriving, 3.5f), laneOf(LaneParking, 12.0f)}},
      {"driven on the left",
       {laneOf(LaneDriving, 3.5f), laneOf(LaneBus, 3.5f, 0.0f, -1),
        laneOf(LaneVerge, 9.0f, 0.0f, 0)}},
  };
  for (const Case& c : cases) {
    Profile profile = profileOf(c.lanes);
    profile.offset = 0.0f;
    Network net;
    net.addRoad(net.addNode({0, 0, 0}), net.addNode({120, 0, 0}), profile);
    checkRoundTrip(net, c.name);
  }
}

// The public networks where a strip beside two-way traffic drew lane 0
// between the strip and the traffic.
TEST(XodrLaneWays, CorpusNetworksKeepEveryLanesWay) {
  const std::filesystem::path corpus = sharedCorpus("opendrive");
  if (corpus.empty()) GTEST_SKIP() << "../shared/corpus/opendrive is not beside the checkout";
  for (const char* name :
       {"crest-curve", "tunnels", "parking_demo", "e6mini-lht", "fabriksgatan"}) {
    Network net;
    std::string error;
    ASSERT_TRUE(importOpenDrive(net, (corpus / (std::string(name) + ".xodr")).string(), &error))
        << error;
    checkRoundTrip(net, name);
  }
}

// Every map lane type comes back from its own file as it went out, but a
// barrier, which the file calls a border like a verge. A file's "stop"
// lanes, the hard shoulders, are shoulders of the map and written so.
TEST(XodrLaneTypes, EveryMapLaneTypeComesBack) {
  std::vector<ProfileLane> lanes = {laneOf(LaneDriving, 3.5f, 0.0f, -1), laneOf(LaneDriving, 3.5f)};
  for (int32_t type = 1; type < kLaneTypeCount; ++type)
    lanes.push_back(laneOf(type, 2.0f, 0.0f, type == LaneBus || type == LaneBike ? 1 : 0));
  Profile profile = profileOf(lanes);
  profile.offset = profile.totalWidth() / 2.0f - 3.5f;  // lane 0 between the two ways
  Network net;
  net.addRoad(net.addNode({0, 0, 0}), net.addNode({80, 0, 0}), profile);
  for (const int32_t rev : {6, 7, 8}) {
    SCOPED_TRACE(testing::Message() << "1." << rev);
    Network back;
    std::string error;
    ASSERT_TRUE(importOpenDrive(back, readXodrText(exportToText(net, rev).text), "types", &error))
        << error;
    ASSERT_EQ(back.roads.size(), 1u);
    const std::vector<ProfileLane>& got = back.roads[0].profile.lanes;
    ASSERT_EQ(got.size(), lanes.size());
    for (size_t i = 0; i < lanes.size(); ++i)
      EXPECT_EQ(got[i].type, lanes[i].type == LaneBarrier ? LaneVerge : lanes[i].type)
          << laneType(lanes[i].type)->name;
  }

  const std::string stop = xodrDocument(
      "<road id=\"1\" length=\"50\" junction=\"-1\"><planView>" + xodrLine(0, 0, 0, 0, 50) +
      "</planView><lanes><laneSection s=\"0\"><center><lane id=\"0\" type=\"none\"/></center>"
      "<right><lane id=\"-1\" type=\"driving\"><width sOffset=\"0\" a=\"3.5\" b=\"0\" c=\"0\" "
      "d=\"0\"/></lane><lane id=\"-2\" type=\"stop\"><width sOffset=\"0\" a=\"2.5\" b=\"0\" "
      "c=\"0\" d=\"0\"/></lane></right></laneSection></lanes></road>");
  Network read;
  std::string error;
  ASSERT_TRUE(importOpenDrive(read, readXodrText(stop), "stop", &error)) << error;
  ASSERT_EQ(read.roads.size(), 1u);
  ASSERT_EQ(read.roads[0].profile.lanes.size(), 2u);
  EXPECT_EQ(read.roads[0].profile.lanes[1].type, LaneShoulder);
  EXPECT_NE(exportToText(read).text.find("type=\"shoulder\""), std::string::npos);
}
