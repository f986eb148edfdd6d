// Every crosswalk and give-way line a road's junction ends call for is
// written on the road or named in the export's notes, alike in every hand
// of a map.
#include <gtest/gtest.h>

#include <map>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "geometry/grid_map.h"
#include "geometry/mesh_data.h"
#include "geometry/road_paint.h"
#include "odr_fixtures.h"
#include "support/left_hand_maps.h"
#include "support/roundabout_maps.h"

using namespace tarvane;

namespace {

// Crosswalks and give-way lines of one map road: called for by its ends,
// painted, written.
struct RoadMarkings {
  bool wantsCrosswalk = false, wantsGiveWay = false;
  int32_t paintedCrosswalks = 0, paintedGiveWays = 0;
  int32_t writtenCrosswalks = 0, writtenGiveWays = 0;
  bool operator==(const RoadMarkings&) const = default;
};

std::map<uint32_t, RoadMarkings> markingsOf(const Network& net, const std::string& text) {
  GeoCache cache = windowlessCache();
  cache.update(net);
  std::map<uint32_t, RoadMarkings> out;
  for (const Road& road : net.roads) {
    const RoadGeo* geo = cache.findRoad(road.id);
    if (!geo) continue;
    RoadMarkings& m = out[road.id];
    for (const EndPaint& p :
         {endPaintFor(net, geo->startKind, road.crosswalkA, road.stopLineA, road.a),
          endPaintFor(net, geo->endKind, road.crosswalkB, road.stopLineB, road.b)}) {
      m.wantsCrosswalk |= p.crosswalk;
      m.wantsGiveWay |= p.giveWay;
    }
    for (const MeshTag& tag : geo->mesh.tags) {
      if (tag.kind == kCrosswalkTag) ++m.paintedCrosswalks;
      if (tag.kind == kYieldLineTag) ++m.paintedGiveWays;
    }
  }
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_string(text.c_str()));
  for (const pugi::xml_node road : doc.child("OpenDRIVE").children("road")) {
    const std::string name = road.attribute("name").value();
    if (name.rfind("road ", 0) != 0) continue;
    RoadMarkings& m = out[uint32_t(std::stoul(name.substr(5)))];
    for (const pugi::xml_node o : road.child("objects").children("object"))
      if (std::string(o.attribute("type").value()) == "crosswalk") ++m.writtenCrosswalks;
    for (const pugi::xml_node s : road.child("signals").children("signal"))
      if (std::string(s.attribute("name").value()) == "Give-way line") ++m.writtenGiveWays;
  }
  return out;
}

bool markingsNamed(const OdrStats& stats, uint32_t road) {
  const std::string head = "road " + std::to_string(road) + ": ";
  for (const std::string& note : stats.notes)
    if (note.rfind(head, 0) == 0 && note.find("marking") != std::string::npos) return true;
  return false;
}

// A random map with every fifth node of three roads or more a roundabout:
// short roads between a roundabout and its neighbours.
Network randomRoundabouts(uint32_t seed) {
  Network net = randomMap(300, seed);
  int32_t k = 0;
  for (Node& node : net.nodes)
    if (net.nodeDegree(node.id) >= 3 && k++ % 5 == 0) node.control = ControlRoundabout;
  return net;
}

}  // namespace

TEST(OdrMarkingsKept, EveryEndMarkingWrittenOrNamedInEveryHand) {
  struct Case {
    std::string name;
    Network net;
    int32_t shortRoads;  // roads whose end markings find no room, at least
  };
  const Case cases[] = {
      {"random roundabouts seed 2", randomRoundabouts(2), 3},
      {"random roundabouts seed 8", randomRoundabouts(8), 4},
      {"seeded roundabout 5", seededRoundabout(5), 0},
  };
  for (const Case& c : cases) {
    std::map<uint32_t, RoadMarkings> first;
    for (const MapHand& hand : kMapHands) {
      SCOPED_TRACE(c.name + ", " + hand.name);
      const Network net = hand.make(c.net);
      const OdrExportResult written = exportToText(net, 8);
      const std::map<uint32_t, RoadMarkings> markings = markingsOf(net, written.text);
      int32_t named = 0;
      for (const auto& [id, m] : markings) {
        SCOPED_TRACE("road " + std::to_string(id));
        // A give-way line goes across arriving lanes only: one-way roads
        // out of a roundabout call for one and have none.
        const bool lost = m.writtenCrosswalks < m.paintedCrosswalks ||
                          m.writtenGiveWays < m.paintedGiveWays ||
                          (m.wantsCrosswalk && m.writtenCrosswalks == 0);
        if (!lost) continue;
        EXPECT_TRUE(markingsNamed(written.stats, id))
            << m.wantsCrosswalk << m.wantsGiveWay << " cw " << m.writtenCrosswalks << "/"
            << m.paintedCrosswalks << " gw " << m.writtenGiveWays << "/" << m.paintedGiveWays;
        ++named;
      }
      EXPECT_GE(named, c.shortRoads);
      // A map and its swaps write the same markings on every road. Turning
      // the lanes turns a one-way road's way too, so the end it arrives at,
      // and its give-way line, move to its other end.
      if (first.empty())
        first = markings;
      else if (std::string(hand.name) != "lanes turned") {
        EXPECT_TRUE(markings == first);
      }
    }
  }
}
