// Traffic-signal nodes and speed-limit signs of the OpenStreetMap import.
#include <gtest/gtest.h>

#include <functional>

#include "import/osm_fixtures.h"
#include "model/catalog.h"
#include "model/enums.h"

using namespace tarvane;

namespace {

const std::map<std::string, std::string> kSignal = {{"highway", "traffic_signals"}};
// No maxspeed tag here, so the side streets that use this map in the speed-sign test add roads but
// no signs.
const std::map<std::string, std::string> kStreet = {{"highway", "residential"}};

// A crossing of four 100 m arms at (0, 0): nodes 1 (west), 2 (centre),
// 3 (east), 4 (north), 5 (south); the west arm passes node 6 at x = west.
OsmFixture signalCrossing(double west, const std::map<std::string, std::string>& westTags) {
  // West must lie between -100 and 0, because way 10 lists node 6 between nodes 1 and 2. Y grows
  // southwards: the north arm ends at y = -100. The fixture is returned by value, so a case can
  // add nodes and ways to its own copy.
  OsmFixture f;
  f.box(-500, -500, 500, 500);
  f.node(1, -100, 0).node(2, 0, 0).node(3, 100, 0).node(4, 0, -100).node(5, 0, 100);
  f.node(6, west, 0, westTags);
  f.way(10, {1, 6, 2, 3}, kStreet).way(11, {4, 2, 5}, kStreet);
  return f;
}

}  // namespace

TEST(OsmSignals, SignalNodesControlTheirJunction) {
  const struct {
    std::string name;
    std::function<OsmFixture()> build;
    int32_t signalised;
    int32_t junctions;
    int32_t centreControl;  // of the map node at (0, 0)
  } cases[] = {
      {"a signal node 20 m before a crossing", [] { return signalCrossing(-20.0, kSignal); }, 1, 1,
       ControlSignals},
      {"29.9 m before", [] { return signalCrossing(-29.9, kSignal); }, 1, 1, ControlSignals},
      {"31 m before", [] { return signalCrossing(-31.0, kSignal); }, 0, 1, ControlPriority},
      {"no signal", [] { return signalCrossing(-20.0, {}); }, 0, 1, ControlPriority},
      {"signals on two approaches count once",
       [] {
         // Two signal nodes, each 20 m from the centre. Node 7 lies on the line of the east arm,
         // but way 10 does not list it: it belongs to way 12, which shares no node with the
         // crossing. The junction count therefore stays at 1.
         OsmFixture f = signalCrossing(-20.0, kSignal);
         f.node(7, 20, 0, kSignal).node(8, 60, 0).node(9, 80, 0);
         f.way(12, {8, 7, 9}, {{"highway", "service"}});
         return f;
       },
       1, 1, ControlSignals},
      {"a lone signal node off the roads",
       [] {
         // Node 6 is untagged here, so node 7 is the only signal. No way lists it; it stands about
         // 21.2 m from the centre (15 m along each axis) and still sets the control.
         OsmFixture f = signalCrossing(-50.0, {});
         f.node(7, 15, 15, kSignal);
         return f;
       },
       1, 1, ControlSignals},
      {"a signal node where three ways end",
       [] {
         // The signal sits on the shared end node itself, and three arms are enough to make that
         // node a junction.
         OsmFixture f;
         f.box(-500, -500, 500, 500);
         f.node(1, -100, 0).node(2, 0, 0, kSignal).node(3, 100, 0).node(4, 0, 100);
         f.way(10, {1, 2}, kStreet).way(11, {2, 3}, kStreet).way(12, {4, 2}, kStreet);
         return f;
       },
       1, 1, ControlSignals},
      {"a signal node where two ways join",
       [] {
         // The same signal node with only two arms makes no junction, so there is nothing to
         // signalise and the control stays at priority.
         OsmFixture f;
         f.box(-500, -500, 500, 500);
         f.node(1, -100, 0).node(2, 0, 0, kSignal).node(3, 100, 0);
         f.way(10, {1, 2}, kStreet).way(11, {2, 3}, kStreet);
         return f;
       },
       0, 0, ControlPriority},
      {"a signal node near a roundabout",
       [] {
         // The ring closes by naming node 2 twice. The signal on the west approach is 10 m from
         // the ring and 20 m from its centre, within the distance that signalises a plain
         // crossing, yet the roundabout keeps its own control.
         OsmFixture f;
         f.box(-500, -500, 500, 500);
         f.node(1, -100, 0).node(2, -10, 0).node(3, 0, -10).node(4, 10, 0).node(5, 0, 10);
         f.node(6, 100, 0).node(7, -20, 0, kSignal).node(8, 0, 100);
         f.way(10, {2, 3, 4, 5, 2}, {{"highway", "tertiary"}, {"junction", "roundabout"}});
         f.way(11, {1, 7, 2}, kStreet).way(12, {4, 6}, kStreet).way(13, {5, 8}, kStreet);
         return f;
       },
       0, 0, ControlRoundabout},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const OsmImportRun r = importOsmText(c.build().text());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.stats.signalised, c.signalised);
    EXPECT_EQ(r.stats.junctions, c.junctions);
    const Node* centre = osmNodeNear(r.net, 0, 0);
    ASSERT_NE(centre, nullptr);
    EXPECT_EQ(centre->control, c.centreControl);
  }
}

TEST(OsmSignals, SpeedSignsAtTheEndsOfTheWay) {
  // A two-way street of 300 m cut into three roads by two side streets, and
  // a one-way street; both with maxspeed 50.
  OsmFixture f;
  f.box(-500, -500, 500, 500);
  f.node(1, -150, 0).node(2, -50, 0).node(3, 50, 0).node(4, 150, 0);
  f.node(5, -50, 100).node(6, 50, 100).node(7, -150, -200).node(8, 150, -200);
  f.way(10, {1, 2, 3, 4}, {{"highway", "residential"}, {"maxspeed", "50"}});
  f.way(11, {5, 2}, kStreet).way(12, {6, 3}, kStreet);
  f.way(13, {7, 8}, {{"highway", "residential"}, {"maxspeed", "50"}, {"oneway", "yes"}});
  const OsmImportRun r = importOsmText(f.text());
  ASSERT_TRUE(r.ok) << r.error;
  const int32_t kind = signKindIndex("speed_limit");
  ASSERT_GE(kind, 0);
  // Way 10 gives three roads, the side streets two and the one-way street one. The indices 0, 2
  // and 5 below depend on the roads keeping the order of the ways.
  ASSERT_EQ(r.net.roads.size(), 6u);
  ASSERT_EQ(r.net.signs.size(), 3u);
  EXPECT_EQ(r.stats.speedSigns, 3);

  const Road& first = r.net.roads[0];
  const Road& third = r.net.roads[2];
  const Road& oneWay = r.net.roads[5];
  // Signs stand 0.6 m outside the road's edge, so the expected lateral is half the width plus 0.6,
  // negative for the sign that faces the other direction.
  const float h = first.profile.totalWidth() / 2.0f;
  const struct {
    const Sign& sign;
    const Road& road;
    float s;
    float lateral;
    int32_t facing;
  } expected[] = {
      {r.net.signs[0], first, 12.0f, h + 0.6f, 1},
      {r.net.signs[1], third, r.net.buildRoadCurve(third).length - 12.0f, -(h + 0.6f), -1},
      {r.net.signs[2], oneWay, 12.0f, oneWay.profile.totalWidth() / 2.0f + 0.6f, 1},
  };
  // Starts as the highest id of any node or road. The loop below raises it by one for each sign,
  // so the order of the expected rows matters, and the nextId check holds only after the loop.
  uint32_t highest = 0;
  for (const Node& n : r.net.nodes) highest = std::max(highest, n.id);
  for (const Road& road : r.net.roads) highest = std::max(highest, road.id);
  for (const auto& e : expected) {
    EXPECT_EQ(e.sign.road, e.road.id);
    EXPECT_NEAR(e.sign.s, e.s, 1e-3f);
    EXPECT_FLOAT_EQ(e.sign.lateral, e.lateral);
    EXPECT_EQ(e.sign.facing, e.facing);
    EXPECT_EQ(e.sign.kind, kind);
    EXPECT_EQ(e.sign.value, 50.0f);
    // Sign ids continue the counter after the nodes and roads.
    EXPECT_EQ(e.sign.id, ++highest);
  }
  EXPECT_EQ(r.net.nextId, highest + 1);

  // The same text with the option off shows that the signs come from this switch and not from the
  // input.
  OsmImportOptions options;
  options.speedSigns = false;
  const OsmImportRun without = importOsmText(f.text(), options);
  ASSERT_TRUE(without.ok) << without.error;
  EXPECT_TRUE(without.net.signs.empty());
  EXPECT_EQ(without.stats.speedSigns, 0);
}

TEST(OsmSignals, SpeedValuesAndShortRoads) {
  const struct {
    std::string maxspeed;
    double length;
    // Values are rounded to the nearest ten in km/h: 30 mph is 48.3 and gives 50, 45 gives 50, 44
    // gives 40. A list counts by its first entry, and 1e400 is beyond a double.
    float value;  // 0: no sign
  } cases[] = {
      {"50", 100.0, 50.0f},   {"30 mph", 100.0, 50.0f}, {"45", 100.0, 50.0f},
      {"44", 100.0, 40.0f},   {"50;30", 100.0, 50.0f},  {"RU:urban", 100.0, 0.0f},
      {"none", 100.0, 0.0f},  {"signals", 100.0, 0.0f}, {"walk", 100.0, 0.0f},
      {"1e400", 100.0, 0.0f}, {"120", 100.0, 120.0f},   {"50", 24.0, 0.0f},
      {"50", 26.0, 50.0f},
  };
  for (const auto& c : cases) {
    // The length is part of the trace because "50" appears with three different lengths.
    SCOPED_TRACE(c.maxspeed + " on " + std::to_string(c.length) + " m");
    OsmFixture f;
    f.node(1, -c.length / 2.0, 0).node(2, c.length / 2.0, 0);
    f.way(10, {1, 2}, {{"highway", "residential"}, {"maxspeed", c.maxspeed}});
    const OsmImportRun r = importOsmText(f.text());
    ASSERT_TRUE(r.ok) << r.error;
    // A two-way street has one sign for each direction, 12 m from either end. That needs more than
    // 24 m: the 24 m street has none, the 26 m street has both.
    ASSERT_EQ(r.net.signs.size(), c.value > 0.0f ? 2u : 0u);
    for (const Sign& s : r.net.signs) EXPECT_EQ(s.value, c.value);
  }
}
