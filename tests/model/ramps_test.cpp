/*
 * Tests how ramps and branches are placed on a road and cut into the network. rampSite picks the
 * lane and the sideways position, rampCurvePoints lays out the curve, and rampCurve joins the two
 * as a preview that starts or ends at the lane's edge. branchRoad and addRamp then edit the
 * network: they split the road at a node, the gore, and the tests follow the ids from there to the
 * trunk, the ramp and the road beyond. Expected positions come from a separate formula and from
 * lane widths added up by hand, and refusals are checked against a copy of the map taken
 * beforehand.
 */
#include "model/ramps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <glm/geometric.hpp>
#include <string>
#include <vector>

#include "model/enums.h"
#include "model/join_fit.h"
#include "model/lane_presets.h"
#include "model/map_compare.h"
#include "model/network.h"

using namespace tarvane;

namespace {

Profile preset(const std::string& name) {
  for (const Profile& p : builtinLanePresets())
    if (p.name == name) return p;
  // ADD_FAILURE marks the test as failed but lets it run on, so an empty profile is returned for
  // an unknown name.
  ADD_FAILURE() << "no preset " << name;
  return {};
}

// A straight road along +x from (0,0,0) to (length,0,0).
struct RoadMap {
  Network net;
  // Ids are kept instead of pointers because the tests edit the network afterwards. When the road
  // is cut, this id stays with the piece that runs from its first node to the cut.
  uint32_t road = 0;
  uint32_t start = 0;
  uint32_t end = 0;
};

RoadMap straight(const Profile& profile, float length = 600.0f) {
  RoadMap m;
  m.start = m.net.addNode({0, 0, 0});
  m.end = m.net.addNode({length, 0, 0});
  m.road = m.net.addRoad(m.start, m.end, profile);
  return m;
}

// Highway 3+3 with its right carriageway's lanes at the given width.
Profile highway(float width) {
  Profile p = preset("Highway 3+3");
  // Lanes 7 to 9 are the three driving lanes of the right carriageway. Their number does not
  // change, so the per-boundary lists still fit.
  for (int32_t i = 7; i <= 9; ++i) p.lanes[size_t(i)].width = width;
  return p;
}

Profile oneWay(int n, float width = 3.5f) {
  Profile p;
  for (int i = 0; i < n; ++i) {
    ProfileLane lane;
    lane.width = width;
    lane.dir = 1;
    p.lanes.push_back(lane);
  }
  p.fitToLanes();
  return p;
}

// The roads at a split other than the trunk and the one given.
uint32_t thirdRoad(const Network& net, uint32_t node, uint32_t not1) {
  const Node* n = net.findNode(node);
  // A split joins three roads, so leaving out the trunk and one other yields the remaining one.
  // The result is 0 when there is none, which callers test before they look the road up.
  for (uint32_t id : net.roadsAtNode(node))
    if (id != not1 && id != n->trunk) return id;
  return 0;
}

// Where rampCurvePoints puts the point d along a ramp of radius R turning theta degrees.
vec2 alongAndAside(float d, float R, float thetaDeg) {
  const float theta = thetaDeg * kPi / 180.0f;
  // With the default ramp, 30 degrees at a radius of 150 m give an arc of about 78.5 m. The point
  // at 160 m lies on the straight after it: 75 + 81.5 cos 30 = 145.5 m along and 20.1 + 81.5 sin
  // 30 = 60.8 m aside. Later tests use these two distances.
  const float arc = theta * R;
  if (d <= arc) return {R * std::sin(d / R), R * (1.0f - std::cos(d / R))};
  return {R * std::sin(theta) + (d - arc) * std::cos(theta),
          R * (1.0f - std::cos(theta)) + (d - arc) * std::sin(theta)};
}

}  // namespace

// ---- The ramp site ---------------------------------------------------------------------------

TEST(RampSite, ExitsMoveOutToTheOutermostLaneOfTheirDirection) {
  const Profile hw = preset("Highway 3+3");
  RampOptions o;
  RampSite site;
  // Lane 7 is picked, but the ramp belongs to lane 9, the last driving lane before the shoulder.
  // The taper is eight lane widths, 8 * 3.7 = 29.6 m.
  ASSERT_TRUE(hw.rampSite(7, 100.0f, o, site));
  EXPECT_EQ(site.lane, 9);
  EXPECT_EQ(site.side, 1);
  EXPECT_EQ(site.dir, 1);
  EXPECT_EQ(site.outer, std::vector<int32_t>{10});
  EXPECT_FLOAT_EQ(site.width, 3.7f);
  EXPECT_FLOAT_EQ(site.taper, 29.6f);
  // The outer edge of lane 9 plus half of 3.7 + 2.5.
  EXPECT_NEAR(site.t, hw.boundary(10) + 3.1f, 1e-4f);

  ASSERT_TRUE(hw.rampSite(3, 100.0f, o, site));  // the left carriageway runs the other way
  EXPECT_EQ(site.lane, 1);
  EXPECT_EQ(site.side, -1);
  EXPECT_EQ(site.dir, -1);
  EXPECT_EQ(site.outer, std::vector<int32_t>{0});
  EXPECT_NEAR(site.t, hw.boundary(1) - 3.1f, 1e-4f);

  o.kind = LaneSplit;
  // Lanes 7 to 9 and the shoulder leave together, 3 * 3.7 + 2.5 = 13.6 m wide, so the centre lies
  // 6.8 m outside the inner edge of lane 7.
  ASSERT_TRUE(hw.rampSite(7, 100.0f, o, site));
  EXPECT_EQ(site.lane, 7);  // a lane split keeps the lane picked
  EXPECT_EQ(site.outer, (std::vector<int32_t>{8, 9, 10}));
  EXPECT_NEAR(site.t, hw.boundary(7) + (3 * 3.7f + 2.5f) / 2.0f, 1e-4f);

  o.kind = Exit;
  // Seven lanes are held to three, which puts the ramp's centre half of 2.5 + 11.1 m beyond the
  // outer edge of lane 9.
  o.lanes = 7;
  ASSERT_TRUE(hw.rampSite(7, 100.0f, o, site));
  EXPECT_EQ(site.lanes, 3);
  EXPECT_NEAR(site.t, hw.boundary(10) + (2.5f + 3 * 3.7f) / 2.0f, 1e-4f);
}

TEST(RampSite, TheWalkStopsAtANarrowedLane) {
  // Lane 8 is narrowed to 80 % around s = 100 (below the 90 % the walk needs).
  Profile hw = preset("Highway 3+3");
  // Boundaries 9 to 11 move in together by 0.74 m, so lane 8 shrinks from 3.7 to 2.96 m while
  // lanes 9 and 10 keep their widths. The second call moves them back out from 110 on, which is
  // why the walk gets through again at 200.
  hw.shiftBoundaries(9, 11, 90.0f, 1.0f, 0.0f, -0.74f, TaperStraight);
  hw.shiftBoundaries(9, 11, 110.0f, 1.0f, 0.0f, 0.74f, TaperStraight);
  RampOptions o;
  RampSite site;
  ASSERT_TRUE(hw.rampSite(7, 100.0f, o, site));
  EXPECT_EQ(site.lane, 7);
  EXPECT_EQ(site.outer, (std::vector<int32_t>{8, 9, 10}));
  ASSERT_TRUE(hw.rampSite(7, 200.0f, o, site));
  EXPECT_EQ(site.lane, 9);
}

TEST(RampSite, Refusals) {
  const Profile hw = preset("Highway 3+3");
  RampOptions o;
  RampSite site;
  std::string error;
  EXPECT_FALSE(hw.rampSite(11, 10.0f, o, site, &error));
  EXPECT_EQ(error, "No such lane.");
  EXPECT_FALSE(hw.rampSite(-1, 10.0f, o, site, &error));
  EXPECT_EQ(error, "No such lane.");
  EXPECT_FALSE(hw.rampSite(0, 10.0f, o, site, &error));
  EXPECT_EQ(error, "Pick a driving lane: ramps leave from and join the traffic.");
  // The direction matters as well as the lane type: a ramp needs traffic that runs one way to
  // leave or join.
  const Profile alley = preset("Alley");  // a driving lane without direction
  EXPECT_FALSE(alley.rampSite(0, 10.0f, o, site, &error));
  EXPECT_EQ(error, "Pick a driving lane: ramps leave from and join the traffic.");
  EXPECT_EQ(site.lane, -1);  // untouched by a refusal
}

// ---- The ramp curve --------------------------------------------------------------------------

TEST(RampCurvePoints, ArcThenStraightEveryTwentyMetres) {
  RampOptions o;
  o.rise = 6.0f;
  const vec3 P(10.0f, 1.0f, 5.0f);
  // The start P is not among the points returned, so the first one lies 20 m along. The two
  // vectors give the directions along the road and to its side.
  const std::vector<vec3> pts = rampCurvePoints(P, {1, 0, 0}, {0, 0, 1}, 1, o);
  ASSERT_EQ(pts.size(), 8u);  // 20, 40, ..., 140 and 160
  for (size_t i = 0; i < pts.size(); ++i) {
    const float d = i + 1 == pts.size() ? 160.0f : 20.0f * float(i + 1);
    const vec2 kq = alongAndAside(d, 150.0f, 30.0f);
    EXPECT_NEAR(pts[i].x, P.x + kq.x, 1e-3f) << d;
    EXPECT_NEAR(pts[i].z, P.z + kq.y, 1e-3f) << d;
  }
  EXPECT_NEAR(pts.back().y, 7.0f, 1e-4f);            // the whole rise at the far end
  // Point 3 is 80 m along the 160 m ramp. The rise follows the distance travelled and not the arc,
  // so half of the 6 m is reached there.
  EXPECT_NEAR(pts[3].y, 1.0f + 6.0f * 0.5f, 1e-4f);  // halfway: smoothstep 0.5

  // Left side, entrance: upstream, far end first.
  o.kind = Entrance;
  // An entrance is the same curve run backwards from P, and the order of the points is turned
  // round so that they follow the traffic. Side -1 mirrors it to negative z.
  const std::vector<vec3> in = rampCurvePoints(P, {1, 0, 0}, {0, 0, 1}, -1, o);
  ASSERT_EQ(in.size(), 8u);
  const vec2 far = alongAndAside(160.0f, 150.0f, 30.0f);
  EXPECT_NEAR(in.front().x, P.x - far.x, 1e-3f);
  EXPECT_NEAR(in.front().z, P.z - far.y, 1e-3f);
  EXPECT_NEAR(in.back().x, P.x - alongAndAside(20.0f, 150.0f, 30.0f).x, 1e-3f);
}

TEST(RampCurvePoints, LimitsOfTheOptions) {
  struct Case {
    const char* name;
    float length, radius, angle;
    size_t count;
  };
  // Samples come every 20 m, followed by the far end. At 24 m the sample at 20 would lie just 4 m
  // before the end and is dropped, while at 26 m the gap is 6 m and it stays. Values that are no
  // number must still give finite points.
  const Case cases[] = {
      {"20 m: the far end only", 20.0f, 150.0f, 30.0f, 1},
      {"below 20 m counts as 20", 5.0f, 150.0f, 30.0f, 1},
      {"24 m: no sample within 5 m of the end", 24.0f, 150.0f, 30.0f, 1},
      {"26 m", 26.0f, 150.0f, 30.0f, 2},
      {"no number", std::nanf(""), std::nanf(""), std::nanf(""), 1},
  };
  for (const Case& c : cases) {
    RampOptions o;
    o.rampLength = c.length;
    o.radius = c.radius;
    o.angle = c.angle;
    const std::vector<vec3> pts = rampCurvePoints(vec3(0.0f), {1, 0, 0}, {0, 0, 1}, 1, o);
    EXPECT_EQ(pts.size(), c.count) << c.name;
    for (const vec3& p : pts) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.z)) << c.name;
  }
  // Angle 0: straight on, parallel to the road.
  RampOptions o;
  o.angle = 0.0f;
  for (const vec3& p : rampCurvePoints(vec3(0, 0, 3), {1, 0, 0}, {0, 0, 1}, 1, o))
    EXPECT_FLOAT_EQ(p.z, 3.0f);
  // Angles beyond 120 degrees are held there; a small radius is raised to 20 m.
  o.angle = 170.0f;
  o.radius = 1.0f;
  o.rampLength = 600.0f;
  // The limits give an arc of 120 degrees at 20 m, about 41.9 m long, and the rest of the 600 m is
  // straight. Without them the end would lie elsewhere.
  const vec3 end = rampCurvePoints(vec3(0.0f), {1, 0, 0}, {0, 0, 1}, 1, o).back();
  const vec2 kq = alongAndAside(600.0f, 20.0f, 120.0f);
  EXPECT_NEAR(end.x, kq.x, 1e-2f);
  EXPECT_NEAR(end.z, kq.y, 1e-2f);
}

TEST(RampCurve, ThePreviewReachesTheLaneEdge) {
  RoadMap m = straight(preset("Highway 3+3"));
  const Profile& hw = m.net.findRoad(m.road)->profile;
  RampOptions o;
  std::vector<vec3> pts;
  ASSERT_TRUE(m.net.rampCurve(m.road, 8, 300.0f, o, pts));
  // The preview adds the lane's edge point to the eight curve points: in front for an exit, at the
  // back for an entrance.
  ASSERT_EQ(pts.size(), 9u);
  const vec3 P(300.0f, 0.0f, hw.boundary(10) + 3.1f);
  EXPECT_NEAR(glm::length(pts.front() - P), 0.0f, 1e-3f);
  EXPECT_GT(pts.back().x, P.x + 100.0f);
  EXPECT_GT(pts.back().z, P.z + 50.0f);

  o.kind = Entrance;
  ASSERT_TRUE(m.net.rampCurve(m.road, 8, 300.0f, o, pts));
  EXPECT_NEAR(glm::length(pts.back() - P), 0.0f, 1e-3f);
  EXPECT_LT(pts.front().x, P.x - 100.0f);

  // A lane that runs against the road: drawn in the lane's own direction, to its side.
  o.kind = Exit;
  // Lane 2 runs towards -x and its right-hand side is -z, so the curve must go down in both x and
  // z from lane 1's outer edge.
  ASSERT_TRUE(m.net.rampCurve(m.road, 2, 300.0f, o, pts));
  const vec3 Q(300.0f, 0.0f, hw.boundary(1) - 3.1f);
  EXPECT_NEAR(glm::length(pts.front() - Q), 0.0f, 1e-3f);
  EXPECT_LT(pts.back().x, Q.x - 100.0f);
  EXPECT_LT(pts.back().z, Q.z - 50.0f);

  o.rampLength = 20.0f;
  ASSERT_TRUE(m.net.rampCurve(m.road, 8, 300.0f, o, pts));
  EXPECT_EQ(pts.size(), 2u);  // the edge point and the far end

  std::string error;
  // An unknown road fails without a message, whereas a lane that cannot carry a ramp gives a
  // reason.
  EXPECT_FALSE(m.net.rampCurve(m.road + 100, 8, 300.0f, o, pts, &error));
  EXPECT_TRUE(error.empty());
  EXPECT_FALSE(m.net.rampCurve(m.road, 0, 300.0f, o, pts, &error));
  EXPECT_EQ(error, "Pick a driving lane: ramps leave from and join the traffic.");
}

// ---- Branches --------------------------------------------------------------------------------

TEST(BranchRoad, TakesTheLanesTowardsTheDrawnEnd) {
  RoadMap m = straight(oneWay(3), 200.0f);
  const std::vector<vec3> drawn = {{110, 0, 8}, {150, 0, 30}};
  std::string error;
  // The curve is drawn to the right of the road, so lane 1 and the lane to its right leave and
  // lane 0 goes straight on. The last drawn point becomes the branch's end node and the one before
  // it a control point.
  const uint32_t id = m.net.branchRoad(m.road, 1, 80.0f, drawn, &error);
  ASSERT_NE(id, 0u) << error;
  const Road& branch = *m.net.findRoad(id);
  const Road& first = *m.net.findRoad(m.road);
  const Node& split = *m.net.findNode(branch.a);
  EXPECT_TRUE(split.split);
  EXPECT_EQ(split.trunk, m.road);
  EXPECT_EQ(first.b, branch.a);
  EXPECT_EQ(branch.profile.name, "Branch");
  EXPECT_EQ(branch.profile.lanes.size(), 2u);
  // The pin has the number of the boundary that faces the road left behind: 0 for a branch to the
  // right, and 1 for the one-lane branch to the left in the next test.
  EXPECT_EQ(branch.profile.pin, 0);
  // The split is no crossing, so the road ends that meet there carry neither stop lines nor
  // crosswalks.
  EXPECT_FALSE(branch.stopLineA || branch.crosswalkA);
  EXPECT_FALSE(first.stopLineB || first.crosswalkB);
  EXPECT_EQ(branch.ctrl, std::vector<vec3>{drawn[0]});
  EXPECT_EQ(m.net.findNode(branch.b)->pos, drawn[1]);
  const uint32_t rest = thirdRoad(m.net, branch.a, id);
  ASSERT_NE(rest, 0u);
  EXPECT_EQ(m.net.findRoad(rest)->profile.lanes.size(), 1u);
  EXPECT_FALSE(m.net.findRoad(rest)->stopLineA);
  // Lanes stay where they were at the split: the branch's left edge on the road's boundary 1.
  const RoadCurve bc = m.net.buildRoadCurve(branch);
  const CurveFrame f0 = bc.frameAt(0.0f);
  // Three lanes of 3.5 m centred on the axis have their boundaries at -5.25, -1.75, 1.75 and 5.25.
  // The node's position alone says little, since a road can lie aside of its node, so curve and
  // profile are added up.
  EXPECT_NEAR(f0.pos.z + branch.profile.boundaryAt(0, 0.0f), -1.75f, 1e-3f);
  const RoadCurve rc = m.net.buildRoadCurve(*m.net.findRoad(rest));
  EXPECT_NEAR(rc.frameAt(0.0f).pos.z + m.net.findRoad(rest)->profile.boundaryAt(0, 0.0f), -5.25f,
              1e-3f);
}

TEST(BranchRoad, ADrawnCurveTooNearTheStartGoesFortyMetresAhead) {
  struct Case {
    const char* name;
    int32_t lane;
    float side;  // of the drawn point
    float endZ;
    int32_t pin;
  };
  const Case cases[] = {
      {"right", 2, 1.0f, 14.0f, 0},
      {"left", 0, -1.0f, -14.0f, 1},
  };
  for (const Case& c : cases) {
    RoadMap m = straight(oneWay(3), 200.0f);
    const vec3 near(101.0f, 0.0f, c.side * 5.5f);  // within 3 m of the branch's start
    // The one drawn point is too close to steer by and is dropped. The end then goes to x = 100 +
    // 40 and z = 14, which is 10.5 m outside the centre of lane 2 at 3.5. The left case mirrors
    // this.
    const uint32_t id = m.net.branchRoad(m.road, c.lane, 100.0f, {near});
    ASSERT_NE(id, 0u) << c.name;
    const Road& branch = *m.net.findRoad(id);
    EXPECT_TRUE(branch.ctrl.empty()) << c.name;
    const vec3 end = m.net.findNode(branch.b)->pos;
    EXPECT_NEAR(end.x, 140.0f, 1e-3f) << c.name;
    EXPECT_NEAR(end.z, c.endZ, 1e-3f) << c.name;
    EXPECT_EQ(branch.profile.lanes.size(), 1u) << c.name;
    EXPECT_EQ(branch.profile.pin, c.pin) << c.name;
  }
}

TEST(BranchRoad, RefusalsChangeNothing) {
  struct Case {
    const char* name;
    bool single;
    int32_t lane;
    float s;
    std::vector<vec3> drawn;
    const char* message;
  };
  const std::vector<vec3> right = {{150, 0, 30}};
  const std::vector<vec3> left = {{150, 0, -30}};
  // The road is 200 m long, so 1.9 and 198.1 both lie within 2 m of an end. A branch to the right
  // takes the picked lane and those to its right, so lane 0 would leave no road behind, and the
  // same goes for lane 2 to the left.
  const Case cases[] = {
      {"one lane", true, 0, 100.0f, right, "A road needs at least two lanes to branch one off."},
      {"no such lane", false, 3, 100.0f, right, "No such lane."},
      {"1.9 m", false, 1, 1.9f, right, "Branch further from the road's ends (at least 2 m)."},
      {"1.9 m before the end", false, 1, 198.1f, right,
       "Branch further from the road's ends (at least 2 m)."},
      {"no number", false, 1, std::nanf(""), right,
       "Branch further from the road's ends (at least 2 m)."},
      {"nothing drawn", false, 1, 100.0f, {}, "Draw where the new road goes."},
      {"lane 0 to the right", false, 0, 100.0f, right,
       "That would branch off every lane; pick a lane nearer the edge."},
      {"last lane to the left", false, 2, 100.0f, left,
       "That would branch off every lane; pick a lane nearer the edge."},
  };
  for (const Case& c : cases) {
    RoadMap m = straight(oneWay(c.single ? 1 : 3), 200.0f);
    // The copy is taken before the call so that a refusal can be shown to leave the map as it was.
    const Network before = m.net;
    std::string error;
    EXPECT_EQ(m.net.branchRoad(m.road, c.lane, c.s, c.drawn, &error), 0u) << c.name;
    EXPECT_EQ(error, c.message) << c.name;
    EXPECT_TRUE(sameMap(before, m.net)) << c.name;
  }
  RoadMap m = straight(oneWay(3), 200.0f);
  std::string error;
  EXPECT_EQ(m.net.branchRoad(m.road + 50, 1, 100.0f, right, &error), 0u);
  EXPECT_EQ(error, "No such road.");
  EXPECT_NE(m.net.branchRoad(m.road, 1, 2.0f, right), 0u);  // exactly 2 m goes ahead
}

// ---- Exits -----------------------------------------------------------------------------------

TEST(AddRamp, DefaultExitFromAnInnerLane) {
  struct Case {
    float width;  // of the right carriageway's lanes
    float taper;
  };
  // The taper is again eight lane widths, 28 m or 29.6 m. Two widths are run so that a taper or
  // offset fixed to one lane width would show up.
  const Case cases[] = {{3.5f, 28.0f}, {3.7f, 29.6f}};
  for (const Case& c : cases) {
    RoadMap m = straight(highway(c.width));
    RampOptions o;
    std::string error;
    std::string note;
    const uint32_t id = m.net.addRamp(m.road, 7, 400.0f, o, &error, &note);
    ASSERT_NE(id, 0u) << error;
    EXPECT_EQ(note, "2.5 m taken from the Shoulder");
    const Road& ramp = *m.net.findRoad(id);
    EXPECT_EQ(ramp.profile.name, "Exit ramp");
    const Node& gore = *m.net.findNode(ramp.a);
    EXPECT_TRUE(gore.split);
    EXPECT_EQ(gore.trunk, m.road);
    EXPECT_EQ(m.net.findRoad(m.road)->b, gore.id);
    EXPECT_NEAR(gore.pos.x, 400.0f, 1e-3f);

    // The deceleration lane on the road before the gore.
    const Profile& p = m.net.findRoad(m.road)->profile;
    ASSERT_EQ(p.lanes.size(), 12u);
    // The lane needs 120 m at full width before the gore and its taper before that, so it begins
    // to open at 252 m for 3.5 m lanes and at 250.4 m for 3.7 m lanes.
    const float P0 = 400.0f - 120.0f - c.taper;
    EXPECT_NEAR(p.laneWidthAt(10, P0 - 10.0f), 0.0f, 1e-4f) << c.width;
    EXPECT_NEAR(p.laneWidthAt(10, P0), 0.0f, 1e-4f) << c.width;
    EXPECT_NEAR(p.laneWidthAt(10, P0 + c.taper / 2.0f), c.width / 2.0f, 1e-3f) << c.width;
    EXPECT_NEAR(p.laneWidthAt(10, P0 + c.taper), c.width, 1e-3f) << c.width;
    EXPECT_TRUE(p.laneAtFullWidth(10, 280.0f, 400.0f)) << c.width;
    // The shoulder gave its width: the road's outer edge stays put until the lane is wider.
    EXPECT_NEAR(p.laneWidthAt(11, 300.0f), 0.0f, 1e-3f);
    // The new lane has index 10, which pushes the shoulder to 11 and the outer edge to boundary
    // 12. The shoulder's 2.5 m cover most of the new lane, so the edge moves out by 1.0 m or 1.2
    // m. At 200 the taper has not begun.
    EXPECT_NEAR(p.boundaryAt(12, 300.0f) - p.boundaryAt(12, 200.0f), c.width - 2.5f, 1e-3f);

    // The ramp curve: 160 m long, its far end 30 degrees off after the 150 m arc.
    const RoadCurve rc = m.net.buildRoadCurve(ramp);
    EXPECT_NEAR(rc.length, 160.0f, 0.05f);
    // The widths are added from the left edge: shoulder, three lanes, the middle strip and three
    // lanes, then half of the ramp lane and its shoulder. The unchanged profile is used because
    // the road's own one has been widened by now.
    const float t = highway(c.width).boundary(0) + 2.5f + 3 * 3.7f + 2.6f + 3 * c.width +
                    (c.width + 2.5f) / 2.0f;
    const vec2 kq = alongAndAside(160.0f, 150.0f, 30.0f);
    const vec3 far = m.net.findNode(ramp.b)->pos;
    EXPECT_NEAR(far.x, 400.0f + kq.x, 1e-3f);
    EXPECT_NEAR(far.z, t + kq.y, 1e-3f);
    const vec3 endDir = rc.frameAt(rc.length).tangent;
    EXPECT_NEAR(std::atan2(endDir.z, endDir.x) * 180.0f / kPi, 30.0f, 0.5f);
    // The gore node stays on the road's axis, and offA carries the ramp's start out to t.
    EXPECT_NEAR(ramp.offA, t, 1e-3f);
    EXPECT_NEAR(rc.frameAt(0.0f).pos.z, t, 1e-3f);

    // The road beyond the gore gets its shoulder back, growing from nothing
    // at the gore (the gore fill shapes it there).
    const uint32_t q = thirdRoad(m.net, gore.id, id);
    const Profile& qp = m.net.findRoad(q)->profile;
    ASSERT_EQ(qp.lanes.size(), 11u);
    EXPECT_EQ(qp.lanes[10].type, LaneShoulder);
    EXPECT_EQ(qp.marks[10], MarkSolidWhite);
    EXPECT_NEAR(qp.laneWidthAt(10, 0.0f), 0.0f, 0.05f);
    EXPECT_NEAR(qp.laneWidthAt(10, 100.0f), 2.5f, 1e-3f);

    // The gore is filled and everything is fitted.
    EXPECT_GT(ramp.profile.easeA.gore, 0.0f);
    EXPECT_NEAR(goreGap(m.net, gore.id), 0.0f, 1e-4f);
    // addRamp has to leave the eases fitted, so another refit finds no road to change.
    EXPECT_TRUE(m.net.refitEases().empty());
  }
}

TEST(AddRamp, ShortGoreShortensTheDecelerationLane) {
  RampOptions o;
  o.takeRoom = false;
  {
    RoadMap m = straight(preset("Highway 3+3"));
    std::string note;
    std::string error;
    // A gore at 10 m leaves 10 - 2 = 8 m. The taper would be 0.4 * 8 = 3.2 m but is at least 5 m,
    // which leaves 3 m for the lane: it opens from 2 m to 7 m and is full up to the gore.
    const uint32_t id = m.net.addRamp(m.road, 9, 10.0f, o, &error, &note);
    ASSERT_NE(id, 0u) << error;
    EXPECT_EQ(note, "Deceleration lane shortened to 3 m (+ 5 m taper) to fit");
    const Profile& p = m.net.findRoad(m.road)->profile;
    EXPECT_NEAR(p.laneWidthAt(10, 2.0f), 0.0f, 1e-4f);
    EXPECT_NEAR(p.laneWidthAt(10, 7.0f), 3.7f, 1e-3f);
  }
  {
    RoadMap m = straight(preset("Highway 3+3"));
    const Network before = m.net;
    std::string note = "untouched";
    std::string error;
    // At 9.99 m the room is just under 8 m, the least that holds a 5 m taper and 3 m of lane. The
    // refusal comes before anything is written, so note and map keep their content.
    EXPECT_EQ(m.net.addRamp(m.road, 9, 9.99f, o, &error, &note), 0u);
    EXPECT_EQ(error,
              "There is no room for a deceleration lane before this gore: move it along the road.");
    EXPECT_EQ(note, "untouched");
    EXPECT_TRUE(sameMap(before, m.net));
  }
  {
    // With the room taken from the shoulder both adjustments are described.
    o.takeRoom = true;
    RoadMap m = straight(preset("Highway 3+3"));
    std::string note;
    ASSERT_NE(m.net.addRamp(m.road, 9, 10.0f, o, nullptr, &note), 0u);
    EXPECT_EQ(note,
              "Deceleration lane shortened to 3 m (+ 5 m taper) to fit; 2.5 m taken from the "
              "Shoulder");
  }
}

TEST(AddRamp, ARampStartsWhereTheLaneIsFullyThere) {
  // Lane 9 only opens at 300 m (a lane change): the exit lane starts after it.
  Profile hw = preset("Highway 3+3");
  // Room is counted from where lane 9 is nearly at full width, not from the road's start. Of the
  // 100 m left, 40 % would be 40 m of taper, which the 29.6 m limit cuts down, and the note rounds
  // both lengths to whole metres.
  hw.taperLanes(9, 9, 1, 290.0f, 10.0f, true, TaperSmooth);
  RoadMap m = straight(hw);
  RampOptions o;
  o.takeRoom = false;
  std::string note;
  ASSERT_NE(m.net.addRamp(m.road, 9, 400.0f, o, nullptr, &note), 0u);
  // At 298 the lane is below 97 %: O = 300, D = 100, so the taper is 29.6 and the lane 70.4.
  EXPECT_EQ(note, "Deceleration lane shortened to 70 m (+ 30 m taper) to fit");
}

TEST(AddRamp, ALaneAgainstTheRoadTurnsTheRoadRound) {
  RoadMap m = straight(preset("Highway 3+3"));
  RampOptions o;
  std::string error;
  const uint32_t id = m.net.addRamp(m.road, 2, 200.0f, o, &error);
  ASSERT_NE(id, 0u) << error;
  const Road& road = *m.net.findRoad(m.road);
  // Turning the road first lets the ramp be built in the lane's direction. The piece that keeps
  // the id then runs from x = 600 down to the gore at 200.
  EXPECT_EQ(road.a, m.end);  // reversed, then cut at the gore
  const Node& gore = *m.net.findNode(road.b);
  EXPECT_NEAR(gore.pos.x, 200.0f, 1e-3f);
  EXPECT_EQ(m.net.findRoad(id)->a, gore.id);
  // The ramp leaves to the lane's right, which is the road's left (-z).
  EXPECT_LT(m.net.findNode(m.net.findRoad(id)->b)->pos.z, -60.0f);
  // The ramp reaches about 145.5 m along its direction, here towards -x, so its end lies near
  // 54.5.
  EXPECT_LT(m.net.findNode(m.net.findRoad(id)->b)->pos.x, 100.0f);
}

TEST(AddRamp, ALeftHandExitGivesTheSidewalkBackOnTheLeft) {
  // One-way street: the left lane's ramp leaves on the left.
  RoadMap m = straight(preset("One-way 2-lane"), 300.0f);
  RampOptions o;
  std::string error;
  // Lane 1 is the left one of two driving lanes that run with the road. The ramp still leaves on
  // the left, because the side follows the lane's place in its carriageway and not the direction
  // of travel alone.
  const uint32_t id = m.net.addRamp(m.road, 1, 200.0f, o, &error);
  ASSERT_NE(id, 0u) << error;
  const Road& ramp = *m.net.findRoad(id);
  EXPECT_LT(m.net.findNode(ramp.b)->pos.z, -50.0f);
  const uint32_t q = thirdRoad(m.net, ramp.a, id);
  const Profile& qp = m.net.findRoad(q)->profile;
  ASSERT_EQ(qp.lanes.size(), 4u);
  EXPECT_EQ(qp.lanes[0].type, LaneSidewalk);
  EXPECT_EQ(qp.lanes[1].type, LaneDriving);
  EXPECT_NEAR(qp.laneWidthAt(0, 0.0f), 0.0f, 1e-3f);
  EXPECT_NEAR(qp.laneWidthAt(0, 50.0f), 2.5f, 1e-3f);
  // The driving lanes beyond the gore lie where they were.
  const RoadCurve qc = m.net.buildRoadCurve(*m.net.findRoad(q));
  // The sidewalk returns on the left by moving boundary 0 out. Boundary 1 must stay at -3.5, the
  // left edge of two centred 3.5 m lanes, or the traffic would shift sideways.
  EXPECT_NEAR(qc.frameAt(30.0f).pos.z + qp.boundaryAt(1, 30.0f), -3.5f, 1e-3f);
  EXPECT_NEAR(goreGap(m.net, ramp.a), 0.0f, 1e-4f);
}

TEST(AddRamp, EntranceJoinsAtTheGoreAndTapersAway) {
  RoadMap m = straight(preset("Highway 3+3"));
  RampOptions o;
  o.kind = Entrance;
  std::string error;
  std::string note;
  const uint32_t id = m.net.addRamp(m.road, 8, 200.0f, o, &error, &note);
  ASSERT_NE(id, 0u) << error;
  EXPECT_EQ(note, "2.5 m taken from the Shoulder");
  const Road& ramp = *m.net.findRoad(id);
  EXPECT_EQ(ramp.profile.name, "Entrance ramp");
  EXPECT_FALSE(ramp.lightsLeft || ramp.lightsRight || ramp.stopLineA || ramp.stopLineB ||
               ramp.crosswalkA || ramp.crosswalkB);
  const Node& gore = *m.net.findNode(ramp.b);
  EXPECT_TRUE(gore.split);
  EXPECT_EQ(m.net.findRoad(m.road)->b, gore.id);
  // At an entrance the trunk is the road after the gore, since that is where the ramp's lane
  // joins. The road before it keeps the old id, and so the trunk is a new road.
  const uint32_t p2 = gore.trunk;
  EXPECT_NE(p2, m.road);
  EXPECT_EQ(m.net.findRoad(p2)->a, gore.id);

  // The acceleration lane: full width for 120 m from the gore, then a 29.6 m taper.
  const Profile& after = m.net.findRoad(p2)->profile;
  ASSERT_EQ(after.lanes.size(), 12u);
  EXPECT_TRUE(after.laneAtFullWidth(10, 0.0f, 120.0f));
  // Halfway through the 29.6 m taper the lane has half its width, 3.7 / 2 = 1.85 m. It is gone at
  // 149.6 m, just before the next check.
  EXPECT_NEAR(after.laneWidthAt(10, 120.0f + 14.8f), 1.85f, 1e-3f);
  EXPECT_NEAR(after.laneWidthAt(10, 150.0f), 0.0f, 1e-4f);
  // The shoulder before the gore closes over its 20 m.
  const Profile& before = m.net.findRoad(m.road)->profile;
  // At 150 m the shoulder is still whole, as its closing does not begin until 180.
  EXPECT_NEAR(before.laneWidthAt(10, 150.0f), 2.5f, 1e-3f);

  // The ramp arrives at the acceleration lane's inner edge: its far start lies upstream.
  const RoadCurve rc = m.net.buildRoadCurve(ramp);
  EXPECT_NEAR(rc.length, 160.0f, 0.05f);
  const vec2 kq = alongAndAside(160.0f, 150.0f, 30.0f);
  const float Y = after.boundaryAt(10, 0.0f) + (3.7f + 2.5f) / 2.0f;
  const vec3 start = m.net.findNode(ramp.a)->pos;
  EXPECT_NEAR(start.x, 200.0f - kq.x, 1e-3f);
  EXPECT_NEAR(start.z, Y + kq.y, 1e-3f);
  // The offset at end b has the opposite sign: -Y puts the ramp's end at z = +Y, whereas the exit
  // test has offA = t for a start at z = +t.
  EXPECT_FLOAT_EQ(ramp.offB, -Y);
  EXPECT_NEAR(rc.frameAt(rc.length).pos.z, Y, 1e-3f);
  EXPECT_NEAR(goreGap(m.net, gore.id), 0.0f, 1e-4f);
  EXPECT_TRUE(m.net.refitEases().empty());
}

TEST(AddRamp, LaneSplitMakesABranch) {
  RoadMap m = straight(preset("Highway 3+3"));
  RampOptions o;
  o.kind = LaneSplit;
  std::string error;
  // A lane split succeeds with nothing to report, so the old text must be cleared, unlike after a
  // refusal.
  std::string note = "x";
  const uint32_t id = m.net.addRamp(m.road, 8, 300.0f, o, &error, &note);
  ASSERT_NE(id, 0u) << error;
  EXPECT_TRUE(note.empty());
  const Road& branch = *m.net.findRoad(id);
  EXPECT_EQ(branch.profile.name, "Branch");
  EXPECT_EQ(m.net.findNode(branch.a)->trunk, m.road);
  // Lanes 8, 9 and the shoulder leave; the copied edge lanes face the road left behind.
  int32_t driving = 0;
  // The driving lanes are counted by type because the branch also carries edge lanes, which would
  // blur a check of its size. Lanes 0 to 7 stay behind, hence eight on the other road.
  for (const ProfileLane& lane : branch.profile.lanes) driving += lane.type == LaneDriving;
  EXPECT_EQ(driving, 2);
  EXPECT_EQ(m.net.findRoad(thirdRoad(m.net, branch.a, id))->profile.lanes.size(), 8u);
  EXPECT_NEAR(goreGap(m.net, branch.a), 0.0f, 1e-4f);
}

TEST(AddRamp, AReshapedRampIsRefitted) {
  RoadMap m = straight(preset("Highway 3+3"));
  RampOptions o;
  const uint32_t id = m.net.addRamp(m.road, 9, 400.0f, o);
  ASSERT_NE(id, 0u);
  const Road& ramp = *m.net.findRoad(id);
  // Moving the end node and dropping the control points changes the curve behind the network's
  // back, and the gore opens until refitEases is called. The refit reports the roads it changed,
  // and a second one must find none.
  m.net.findNode(ramp.b)->pos += vec3(0.0f, 0.0f, 60.0f);
  m.net.findRoad(id)->ctrl.clear();
  EXPECT_GT(goreGap(m.net, ramp.a), 0.01f);
  const std::vector<uint32_t> changed = m.net.refitEases();
  EXPECT_NE(std::find(changed.begin(), changed.end(), id), changed.end());
  EXPECT_TRUE(m.net.refitEases().empty());
  EXPECT_NEAR(goreGap(m.net, ramp.a), 0.0f, 1e-4f);
}

// The same edit on equal maps must give the same ids and the same content, so nothing in addRamp
// may depend on chance or on state outside the network.
TEST(AddRamp, SameEditSameIds) {
  RoadMap a = straight(preset("Highway 3+3"));
  RoadMap b = straight(preset("Highway 3+3"));
  RampOptions o;
  o.kind = Entrance;
  EXPECT_EQ(a.net.addRamp(a.road, 9, 300.0f, o), b.net.addRamp(b.road, 9, 300.0f, o));
  EXPECT_TRUE(sameMap(a.net, b.net));
}

// ---- What the panel shows ----------------------------------------------------------------------

TEST(RampKinds, LabelsAndHelpTexts) {
  struct Case {
    int32_t kind;
    const char* label;
    const char* help;
  };
  const Case cases[] = {
      {Exit, "Exit",
       "A deceleration lane opens beside the outer lane; at the gore (where you click) the ramp "
       "leaves on a curve."},
      {Entrance, "Entrance",
       "The ramp joins at the gore (where you click) as an acceleration lane, which then tapers "
       "away."},
      {LaneSplit, "Lane split",
       "The lane you click and those beyond it leave as their own road: a motorway fork."},
      {-1, "Exit", nullptr},  // clamped into the table
      {7, "Lane split", nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(rampKindLabel(c.kind), c.label) << c.kind;
    // Cases without a help text check how kinds outside the table are held to its ends: -1 reads
    // as the first and 7 as the last.
    if (c.help) {
      EXPECT_STREQ(rampKindHelp(c.kind), c.help) << c.kind;
    }
  }
}

TEST(RampKinds, OptionsStartAtThePanelsDefaults) {
  // Other tests rely on these values without setting them, such as the 120 m of lane and the 160 m
  // curve with its 30 degree turn. Changing a default also changes the numbers they expect.
  const RampOptions o;
  EXPECT_EQ(o.kind, Exit);
  EXPECT_EQ(o.lanes, 1);
  EXPECT_EQ(o.laneLength, 120.0f);
  EXPECT_EQ(o.rampLength, 160.0f);
  EXPECT_EQ(o.radius, 150.0f);
  EXPECT_EQ(o.angle, 30.0f);
  EXPECT_EQ(o.rise, 0.0f);
  EXPECT_TRUE(o.takeRoom);
  EXPECT_TRUE(o.innerEdge);
}

TEST(AddRamp, ALateGoreShortensTheAccelerationLane) {
  // Highway 3+3, 600 m: the entrance joins the outer lane (3.7 m, taper 29.6 m).
  // room = 600 - 2 - s; taper = min(max(0.4 room, 5), 29.6), lane = room - taper.
  struct Case {
    float s;
    bool takeRoom;
    const char* note;
  };
  // At 560 the room is 38 m: 0.4 * 38 = 15.2 m of taper and 22.8 m of lane, printed as 15 and 23.
  // At 590 it is 8 m, giving 5 and 3. At 400 the 198 m hold the full 120 + 29.6 m, so the note is
  // emptied.
  const Case cases[] = {
      {560.0f, false, "Acceleration lane shortened to 23 m (+ 15 m taper) to fit"},
      {590.0f, false, "Acceleration lane shortened to 3 m (+ 5 m taper) to fit"},
      {590.0f, true,
       "Acceleration lane shortened to 3 m (+ 5 m taper) to fit; 2.5 m taken from the Shoulder"},
      {400.0f, false, ""},  // room enough: nothing to say
  };
  for (const Case& c : cases) {
    RoadMap m = straight(preset("Highway 3+3"));
    RampOptions o;
    o.kind = Entrance;
    o.takeRoom = c.takeRoom;
    std::string error;
    std::string note = "untouched";
    ASSERT_NE(m.net.addRamp(m.road, 8, c.s, o, &error, &note), 0u) << c.s << ": " << error;
    EXPECT_EQ(note, c.note) << c.s;
  }
  // Just under 8 m of room is refused and leaves the note alone.
  RoadMap m = straight(preset("Highway 3+3"));
  RampOptions o;
  o.kind = Entrance;
  const Network before = m.net;
  std::string error;
  std::string note = "untouched";
  EXPECT_EQ(m.net.addRamp(m.road, 8, 590.01f, o, &error, &note), 0u);
  EXPECT_EQ(error,
            "There is no room for an acceleration lane after this gore: move it back along the "
            "road.");
  EXPECT_EQ(note, "untouched");
  EXPECT_TRUE(sameMap(before, m.net));
}
