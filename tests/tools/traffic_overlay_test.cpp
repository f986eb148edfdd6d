/*
 * Checks the data behind the traffic overlay without drawing: lane change marks, colours, labels,
 * arrow points, speed discs, junction summaries and the movements of one road. Each test builds a
 * small profile, summary or list of connections, calls the function and compares the returned
 * values, so nothing carries over from one test to the next.
 */
#include "tools/traffic_overlay.h"

#include <gtest/gtest.h>

#include "model/country.h"
#include "support/builders.h"

using namespace tarvane;

namespace {

// Three driving lanes; lane 2 narrows to nothing by s 50, its left edge
// moving over to its right one.
Profile narrowingMiddleLane(int32_t dir) {
  Profile p = driving(3);
  for (ProfileLane& l : p.lanes) l.dir = dir;
  p.fitToLanes();
  // Three lanes have four edges, and shape holds one entry per edge; entry 1 is the left edge of
  // the middle lane.
  p.shape.resize(p.lanes.size() + 1);
  // The edge moves by 3.5 m, the lane's full width, between s 0 and s 50.
  p.shape[1] = {WidthPoint{0.0f, 0.0f, 1}, WidthPoint{50.0f, 3.5f, 1}};
  return p;
}

}  // namespace

TEST(TrafficOverlayData, LaneBeginsAndEnds) {
  struct Case {
    int32_t dir;
    const char* text;
    bool ends;
  };
  // The same narrowing reads both ways: traffic along the road loses the lane, while traffic
  // against it comes from the narrow end and sees it begin. Labels count from 1, so index 1 is
  // "Lane 2".
  const Case cases[] = {{1, "Lane 2 ends (merges into lane 1)", true},
                        {-1, "Lane 2 begins (splits from lane 1)", false}};
  for (const Case& c : cases) {
    const Profile p = narrowingMiddleLane(c.dir);
    const std::vector<LaneChangeMark> marks = laneChangeMarks(p, 200.0f, 0.0f, 0.0f);
    ASSERT_EQ(marks.size(), 1u) << c.dir;
    EXPECT_EQ(marks[0].text, c.text);
    EXPECT_EQ(marks[0].ends, c.ends);
    EXPECT_EQ(marks[0].lane, 1);
    // The first whole metre at which the lane is no wider than half its width.
    const float s = marks[0].s;
    EXPECT_LE(p.laneWidthAt(1, s), 1.75f);
    EXPECT_GT(p.laneWidthAt(1, s - 1.0f), 1.75f);
  }
  EXPECT_TRUE(laneChangeMarks(driving(3), 200.0f, 0.0f, 0.0f).empty());
}

TEST(TrafficOverlayData, ColoursLabelsAndArrows) {
  // Red sits in the lowest byte and the alpha passed in goes to the highest.
  EXPECT_EQ(laneTypeColour(0, 55), 110u | 160u << 8 | 255u << 16 | 55u << 24);
  // 42 stands for an unknown type, which falls back to grey.
  EXPECT_EQ(laneTypeColour(42, 255), 200u | 200u << 8 | 200u << 16 | 255u << 24);
  Profile p = driving(2);
  p.lanes.push_back(laneOfType(LaneSidewalk, 2.0f, 0));
  p.fitToLanes();
  EXPECT_EQ(laneLabel(p, 1), std::string("Lane 2 ") + laneType(LaneDriving)->name);
  // A sidewalk is labelled by its type's name alone; the number is for driving lanes.
  EXPECT_EQ(laneLabel(p, 2), laneType(LaneSidewalk)->name);

  EXPECT_EQ(splitLabel(2, 2), "2 lanes split here; 2 lanes merge here");
  EXPECT_EQ(splitLabel(0, 1), "1 lanes merge here");
  // A count of zero drops its half of the text, so two zeros leave nothing to show.
  EXPECT_EQ(splitLabel(0, 0), "");

  // Heading +x: the driver's right is +z, so a right turn ends at +z.
  const std::vector<vec3> right = turnArrowPoints(vec3(0.0f), vec3(1.0f, 0.0f, 0.0f), TurnRight);
  ASSERT_EQ(right.size(), 4u);
  EXPECT_FLOAT_EQ(right.back().z, 1.5f);
  EXPECT_EQ(turnArrowPoints(vec3(0.0f), vec3(1.0f, 0.0f, 0.0f), TurnStraight).size(), 2u);
  EXPECT_EQ(turnArrowPoints(vec3(0.0f), vec3(1.0f, 0.0f, 0.0f), TurnU).size(), 5u);
}

TEST(TrafficOverlayData, SpeedDiscInTheCountrysUnit) {
  Profile p = driving(2);
  // One lane each way: lane 0 now runs against the road, and lane 1 gets the limit.
  p.lanes[0].dir = -1;
  p.lanes[1].speed = 100.0f;
  float t = 0.0f;
  int32_t v = 0;
  ASSERT_TRUE(speedDisc(p, 10.0f, 1, findCountry("US"), t, v));
  // Speeds are stored in km/h; 100 km/h is 62.1 mph, shown as the whole number 62.
  EXPECT_EQ(v, 62);
  EXPECT_FLOAT_EQ(t, p.laneCenterOffset(1, 10.0f));
  ASSERT_TRUE(speedDisc(p, 10.0f, 1, findCountry("DE"), t, v));
  EXPECT_EQ(v, 100);
  // The lane against the road has no limit: no disc that way.
  EXPECT_FALSE(speedDisc(p, 10.0f, -1, findCountry("US"), t, v));
}

TEST(TrafficOverlayData, JunctionSummaryLines) {
  JunctionSummary s;
  s.node = 7;
  s.control = ControlPriority;
  s.arms = 3;
  s.connections = 9;
  s.crossings = 2;
  s.merges = 3;
  s.diverges = 4;
  const std::string priorityNone = junctionSummaryText(s);
  EXPECT_EQ(priorityNone, std::string(junctionControlName(ControlPriority)) +
                              " junction 7\n3 approaches, 9 lane connections\n2 crossing, 3 "
                              "merging, 4 diverging conflict points\nPriority road: none; the "
                              "others give way");
  s.priorityRoads = {4, 9};
  s.linksByHand = true;
  const std::string withRoads = junctionSummaryText(s);
  EXPECT_NE(withRoads.find("9 lane connections (set by hand)"), std::string::npos);
  EXPECT_NE(withRoads.find("\nPriority road: roads 4, 9; the others give way"), std::string::npos);
  s.control = ControlSignals;
  // With no phases set, the number of arms, 3, stands in until phases is given below.
  EXPECT_NE(junctionSummaryText(s).find("\n3 signal phases"), std::string::npos);
  s.phases = 2;
  EXPECT_NE(junctionSummaryText(s).find("\n2 signal phases"), std::string::npos);
}

TEST(TrafficOverlayData, MovementsOfTheSelectedRoad) {
  auto link = [](uint32_t from, uint32_t to, bool active) {
    LaneConnection c;
    c.fromRoad = from;
    c.toRoad = to;
    c.active = active ? 1 : 0;
    // The road ids double as x coordinates, so a returned point tells which connection it came
    // from.
    c.curve = {vec3(float(from), 0.0f, 0.0f), vec3(float(to), 0.0f, 0.0f)};
    return c;
  };
  // Leaving, arriving, banned, elsewhere, and a U-turn back onto the road.
  const std::vector<LaneConnection> links = {link(5, 6, true), link(7, 5, true), link(5, 7, false),
                                             link(6, 7, true), link(5, 5, true)};
  const std::vector<RoadMovement> moves = roadMovements(links, 5);
  // The banned link and the one between two other roads drop out. The U-turn matches road 5 at
  // both ends but is listed once, as leaving, and the order of the links is kept.
  ASSERT_EQ(moves.size(), 3u);
  const bool leaving[] = {true, false, true};
  for (size_t i = 0; i < moves.size(); ++i) {
    EXPECT_EQ(moves[i].leaving, leaving[i]) << i;
    ASSERT_EQ(moves[i].points.size(), 2u);
    EXPECT_FLOAT_EQ(moves[i].points[0].y, 0.1f);  // lifted above the surface
  }
  EXPECT_FLOAT_EQ(moves[1].points[0].x, 7.0f);
  EXPECT_TRUE(roadMovements(links, 9).empty());
}
