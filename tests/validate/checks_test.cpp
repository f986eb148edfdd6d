/*
 * Builds small road maps in code and pins the findings that three checks give for them: roads that
 * cross, the shape of roads and junctions, and tunnels and barriers on roads. A test fills or
 * edits a CheckMap, hands it to one of the helpers below, which runs a single check, and compares
 * codes, message texts, places and offered fixes. Nodes and roads draw their ids from one counter,
 * so a lone road is road 3 between nodes 1 and 2, and the expected texts rest on that order of
 * creation. Many limits are pinned by tables with values on either side of them. One crossing test
 * instead fills the geometry cache by hand and calls the check directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <glm/geometric.hpp>

#include "support/left_hand_maps.h"
#include "validate_maps.h"

using namespace tarvane;

namespace {

// The tests call these three right after editing m.net, with no build of their own, and get the
// findings of one check alone.
std::vector<Finding> crossings(CheckMap& m) { return m.run(checkCrossings); }
std::vector<Finding> geometry(CheckMap& m) { return m.run(checkGeometry); }
std::vector<Finding> objects(CheckMap& m) { return m.run(checkObjects); }

}  // namespace

TEST(CrossingChecks, RoadsCrossingAtOneLevelWantAJunction) {
  CheckMap m = crossingRoads();
  const std::vector<Finding> f = crossings(m);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].code, "crossing-no-junction");
  EXPECT_EQ(f[0].severity, 0);
  EXPECT_EQ(f[0].message,
            "Road 3 and road 6 cross without a junction: join them at a node, or lift one over "
            "the other (4.5 m clearance).");
  // The kind says what elementId refers to: 1 a road here, while the tests below expect 2 for a
  // junction's node, 3 for a lane and 4 for a tunnel.
  EXPECT_EQ(f[0].elementKind, 1);
  EXPECT_EQ(f[0].elementId, 3);
  // s is measured along road 3, the road in elementId, and not along road 6.
  EXPECT_NEAR(f[0].s, 50.0f, 0.01f);
  EXPECT_NEAR(f[0].position.y, 1.0f, 1e-4f);
  ASSERT_EQ(f[0].fixes.size(), 1u);
  const FixAction& fix = f[0].fixes[0];
  EXPECT_EQ(fix.kind, 7);
  EXPECT_EQ(fix.label, "Make a junction where they cross");
  EXPECT_EQ(fix.id, 3);
  EXPECT_EQ(fix.id2, 6);
  EXPECT_NEAR(fix.point.x, 0.0f, 1e-3f);
  EXPECT_NEAR(fix.point.z, 0.0f, 1e-3f);
}

// The height of road 6 over road 3 picks the outcome: up to some limit between 1.25 m and 1.5 m
// the roads count as meeting at one level, above it as passing over each other, and with enough
// room nothing is said.
TEST(CrossingChecks, HeightDifferenceDecidesBetweenJunctionClearanceAndNothing) {
  struct Case {
    float height;
    const char* code;  // null: no finding
  };
  // Clearance is less than the height difference: 5 m gives 4.2 m in the message below, so about
  // 0.8 m goes to the upper road itself. 5.25 m therefore leaves about 4.45 m, under the 4.5 m
  // needed, and 5.375 m leaves about 4.58 m. The heights are exact in binary, so rounding cannot
  // move a row across a limit.
  const Case cases[] = {
      {1.25f, "crossing-no-junction"},
      {1.5f, "low-clearance"},
      {5.25f, "low-clearance"},
      {5.375f, nullptr},
      {8.0f, nullptr},
  };
  for (const Case& c : cases) {
    CheckMap m = crossingRoads(c.height);
    const std::vector<Finding> f = crossings(m);
    if (!c.code) {
      EXPECT_TRUE(f.empty()) << c.height;
      continue;
    }
    ASSERT_EQ(f.size(), 1u) << c.height;
    EXPECT_EQ(f[0].code, c.code) << c.height;
  }
  CheckMap m = crossingRoads(5.0f);
  const std::vector<Finding> f = crossings(m);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].message,
            "Road 6 passes 4.2 m over road 3: below the 4.5 m clearance vehicles need.");
  // Too little clearance comes without an automatic fix, unlike the crossing at one level, which
  // offers a junction.
  EXPECT_TRUE(f[0].fixes.empty());
}

// The second road starts at the first one's node a, swings to z = -40 and ends at z = 50, so it
// crosses the line z = 0 near x = 50, far from the shared node. Sharing that node is what keeps
// the pair from being reported.
TEST(CrossingChecks, RoadsSharingANodeAreNeverCompared) {
  CheckMap m;
  const uint32_t a = m.node(0.0f, 0.0f, 0.0f);
  const uint32_t b = m.node(100.0f, 0.0f, 0.0f);
  const uint32_t c = m.node(50.0f, 0.0f, -50.0f);
  const uint32_t d = m.node(50.0f, 0.0f, 50.0f);
  m.net.addRoad(a, b, street());
  const uint32_t bent = m.net.addRoad(a, d, street());
  m.net.findRoad(bent)->ctrl = {vec3(50.0f, 0.0f, -40.0f)};  // crosses the first road
  (void)c;
  EXPECT_TRUE(withCode(crossings(m), "crossing-no-junction").empty());
}

TEST(CrossingChecks, FirstCrossingAlongTheFirstRoadAmongMany) {
  // Road 3 snakes across road 6 ten times; long enough that the segments of
  // road 6 are looked up through a grid rather than tried one by one.
  CheckMap m;
  const uint32_t snake = m.road(vec3(0.0f, 0.0f, -50.0f), vec3(3000.0f, 0.0f, 50.0f));
  // The control points lie 300 m apart and alternate between z = 100 and z = -100, so the snake
  // keeps changing sides of the straight road at z = 0.
  for (int32_t k = 1; k < 10; ++k)
    m.net.findRoad(snake)->ctrl.push_back(
        vec3(300.0f * float(k), 0.0f, k % 2 == 1 ? 100.0f : -100.0f));
  m.road(vec3(-10.0f, 0.0f, 0.0f), vec3(3010.0f, 0.0f, 0.0f));
  const std::vector<Finding> f = crossings(m);
  // Two roads give one finding however often they cross, and it is the first crossing along the
  // snake. Its first leg runs from (0, -50) to (300, 100), about 335 m as a straight line, which
  // is why x must stay under 300 and s under 350.
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].elementId, int32_t(snake));
  EXPECT_GT(f[0].position.x, 0.0f);
  EXPECT_LT(f[0].position.x, 300.0f);
  EXPECT_LT(f[0].s, 350.0f);
  EXPECT_NEAR(f[0].position.z, 0.0f, 0.01f);
}

// Two costs are provoked at once: a span of 1e9 m, over which a grid of fixed cell size would be
// enormous, and two roads of 999 segments each, nearly a million pairs if all were tried.
TEST(CrossingChecks, WorkOnHugeRoadsIsBounded) {
  // Curves as a map file may give them: two roads of 1e9 m crossing at the
  // origin, and two that run to and fro over the same ground a thousand
  // times without ever crossing. Only the cache's curves are read.
  auto curve = [](const std::vector<vec3>& points) {
    // Fills in just the position and running distance of each frame and the total length; the rest
    // of the geometry keeps its defaults.
    RoadGeo geo;
    float s = 0.0f;
    for (size_t i = 0; i < points.size(); ++i) {
      if (i > 0) s += glm::length(points[i] - points[i - 1]);
      CurveFrame f;
      f.pos = points[i];
      f.s = s;
      geo.curve.frames.push_back(f);
    }
    geo.curve.length = s;
    return geo;
  };
  std::vector<vec3> fro, back;
  // One road runs along z = x and the other along z = x + 100, so they are parallel and about 71 m
  // apart. Their bounding boxes overlap widely, so comparing boxes alone cannot rule the pair out.
  for (int32_t k = 0; k < 1000; ++k) {
    fro.push_back(k % 2 == 0 ? vec3(1000.0f, 0.0f, 1000.0f) : vec3(1400.0f, 0.0f, 1400.0f));
    back.push_back(k % 2 == 0 ? vec3(1000.0f, 0.0f, 1100.0f) : vec3(1300.0f, 0.0f, 1400.0f));
  }
  GeoCache cache;
  cache.roads[1] = curve({vec3(-5e8f, 0.0f, 0.0f), vec3(5e8f, 0.0f, 0.0f)});
  cache.roads[2] = curve({vec3(0.0f, 0.0f, -5e8f), vec3(0.0f, 0.0f, 5e8f)});
  cache.roads[3] = curve(fro);
  cache.roads[4] = curve(back);
  // The network stays empty although the cache holds four roads, so there are no nodes for the
  // pairs to share.
  const Network net;
  std::vector<Finding> f;
  checkCrossings(net, cache, f);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].code, "crossing-no-junction");
  EXPECT_EQ(f[0].elementId, 1);
  // At 5e8 neighbouring float values are 32 m apart, so the distance along the road can only be
  // checked coarsely, while the position near the origin stays precise.
  EXPECT_NEAR(f[0].s, 5e8f, 4000.0f);
  EXPECT_NEAR(f[0].position.x, 0.0f, 1.0f);
}

TEST(GeometryChecks, LengthFindings) {
  struct Case {
    float length;
    const char* code;
    const char* message;
  };
  // The texts give whole metres with halves rounded up: 2.5 must read 3 m, where rounding halves
  // to even would give 2. The limit for a short road lies between 2.6 m and 3.2 m.
  const Case cases[] = {
      {0.6f, "degenerate-road", "Road 3 is shorter than 1 m."},
      {2.6f, "short-road", "Road 3 is only 3 m long."},
      {2.5f, "short-road", "Road 3 is only 3 m long."},
      {3.2f, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    CheckMap m;
    m.road(vec3(0.0f), vec3(c.length, 0.0f, 0.0f));
    const std::vector<Finding> f = geometry(m);
    // A lone two-way road also brings a dead-end finding at both ends, which would hide whether
    // the length itself was reported.
    std::vector<const Finding*> own;
    for (const Finding& x : f)
      if (x.code != "dead-end") own.push_back(&x);
    if (!c.code) {
      EXPECT_TRUE(own.empty()) << c.length;
      continue;
    }
    ASSERT_EQ(own.size(), 1u) << c.length;
    EXPECT_EQ(own[0]->code, c.code);
    EXPECT_EQ(own[0]->message, c.message);
    // These findings concern the whole road, so s is -1 rather than a distance along it.
    EXPECT_EQ(own[0]->s, -1.0f);
  }
  CheckMap m;
  m.road(vec3(0.0f), vec3(0.6f, 0.0f, 0.0f));
  const std::vector<Finding> all = geometry(m);
  ASSERT_EQ(all.size(), 3u);  // and the two dead ends
  const Finding d = withCode(all, "degenerate-road")[0];
  // The order counts as well as the kinds: joining the ends is offered before deleting the road.
  EXPECT_EQ(fixKinds(d), (std::vector<int32_t>{8, 9}));
  EXPECT_EQ(d.fixes[0].label, "Remove it (join its ends)");
  EXPECT_EQ(d.fixes[1].label, "Delete it");
}

// A road shorter than its junction's corners need is trimmed back only to
// its share of its length (all but 1 m of it before a dead end), and the
// junction names it: once, with every such road. A corner radius of nothing
// asks less room; a roundabout's short approaches have a text of their own.
TEST(GeometryChecks, RoadsTooShortForTheirJunctionsCorners) {
  struct Case {
    float south, west, radius;
    int32_t control;
    bool southToJunction;  // the south road's far end is a junction, not a dead end
    int32_t shortRoads;    // 0 none, 1 south, 2 south and west
  };
  // Before a dead end 12 m leaves 12 - 1 = 11 m, which is enough, and 8 m leaves 7 m, which is
  // not. Between two junctions even 15 m is too short, because the far junction needs its part of
  // the road too, unless the corner radius here is 0.
  const Case cases[] = {
      {50.0f, 50.0f, 4.0f, ControlPriority, false, 0},
      {12.0f, 50.0f, 4.0f, ControlPriority, false, 0},
      {8.0f, 50.0f, 4.0f, ControlPriority, false, 1},
      {8.0f, 8.0f, 4.0f, ControlPriority, false, 2},
      {12.0f, 50.0f, 4.0f, ControlPriority, true, 1},
      {15.0f, 50.0f, 4.0f, ControlPriority, true, 1},
      {15.0f, 50.0f, 0.0f, ControlPriority, true, 0},
      {12.0f, 50.0f, 4.0f, ControlRoundabout, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.south) + " m south" +
                 (c.southToJunction ? " to a junction, " : ", ") + std::to_string(c.west) +
                 " m west, " + std::to_string(c.radius) + " m corners, control " +
                 std::to_string(c.control));
    CheckMap m;
    const uint32_t centre = m.node(0.0f, 0.0f, 0.0f);
    m.net.findNode(centre)->control = c.control;
    m.net.findNode(centre)->cornerRadius = c.radius;
    m.net.addRoad(centre, m.node(50.0f, 0.0f, 0.0f), street());
    const uint32_t southEnd = m.node(0.0f, 0.0f, c.south);
    // The south road ends at the centre while the east and west roads start there, so short roads
    // are looked for at both ends of a road.
    const uint32_t south = m.net.addRoad(southEnd, centre, street());
    const uint32_t west = m.net.addRoad(centre, m.node(-c.west, 0.0f, 0.0f), street());
    // Two more roads turn the far end of the south road into a junction of three roads, and both
    // are 50 m long so that they are not short themselves.
    if (c.southToJunction) {
      m.net.addRoad(southEnd, m.node(50.0f, 0.0f, c.south), street());
      m.net.addRoad(southEnd, m.node(-50.0f, 0.0f, c.south), street());
    }
    // The junction at a short road's far end names it too.
    const std::vector<Finding> all = withCode(geometry(m), "short-arm");
    std::vector<Finding> f;
    for (const Finding& x : all)
      if (x.elementId == int32_t(centre)) f.push_back(x);
    // This holds in the row with radius 0 too: only the centre's radius was changed, so the far
    // junction keeps its default one and still finds the south road too short.
    EXPECT_EQ(all.size() - f.size(), c.southToJunction ? 1u : 0u);
    if (c.shortRoads == 0) {
      EXPECT_TRUE(f.empty()) << f.front().message;
      continue;
    }
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].severity, 1);
    EXPECT_EQ(f[0].elementKind, 2);
    EXPECT_EQ(f[0].elementId, centre);
    const std::string head = "Junction " + std::to_string(centre) + ": ";
    if (c.shortRoads == 1)
      EXPECT_EQ(f[0].message, head + "road " + std::to_string(south) +
                                  " is too short to give its corners the room they ask, so its "
                                  "turns may come out too tight for their lanes. Move its far "
                                  "end further out, or make the corner radius smaller.");
    else
      EXPECT_EQ(f[0].message, head + "roads " + std::to_string(south) + " and " +
                                  std::to_string(west) +
                                  " are too short to give its corners the room they ask, so its "
                                  "turns may come out too tight for their lanes. Move their far "
                                  "ends further out, or make the corner radius smaller.");
  }
}

// The curve scan on long straights that run into sharp bends: the tightest
// radius, the sharpest change of curvature and the steepest grade are found
// where sample by sample reading finds them, on a road stepped every 2 m and
// on one so long that its samples stand further apart.
TEST(GeometryChecks, CurveScanFindsBendsAfterLongStraights) {
  auto tight = [](const char* radius, int at) {
    return "tight-curve: Road 3 bends with a " + std::string(radius) + " m radius at " +
           std::to_string(at) + " m: tighter than vehicles can drive (about 10 m).";
  };
  auto abrupt = [](int at) {
    return "abrupt-curvature: Road 3 has an abrupt curvature change at " + std::to_string(at) +
           " m (radius jumps within a few metres): smooth the curve or add a transition.";
  };
  struct Case {
    const char* name;
    vec3 a, b;
    std::vector<vec3> ctrl;
    std::vector<std::string> messages;
    float speed = 0.0f;  // of every lane, where set
  };
  // Each kind of finding appears once per road, at its own worst place: the S-bend changes
  // curvature most sharply at 1028 m but is tightest at 1090 m. The hump has z = 0 throughout, so
  // its 1.3 m radius is a bend in height, which shows that curvature is not judged from the plan
  // alone.
  const Case cases[] = {
      {"a corner after 1 km",
       vec3(0.0f),
       vec3(2000.0f, 0.0f, 400.0f),
       {vec3(1000.0f, 0.0f, 0.0f), vec3(1005.0f, 0.0f, 5.0f), vec3(1010.0f, 0.0f, 400.0f)},
       {tight("5.5", 1004), abrupt(1004)}},
      {"an S-bend between straights",
       vec3(0.0f),
       vec3(3000.0f, 0.0f, 0.0f),
       {vec3(1000.0f, 0.0f, 0.0f), vec3(1020.0f, 0.0f, 20.0f), vec3(1040.0f, 0.0f, 0.0f),
        vec3(1060.0f, 0.0f, -20.0f), vec3(1080.0f, 0.0f, 0.0f)},
       {tight("4.6", 1090), abrupt(1028)}},
      {"a long gentle curve",
       vec3(0.0f),
       vec3(5000.0f, 0.0f, 0.0f),
       {vec3(2500.0f, 0.0f, 30.0f)},
       {}},
      {"a bend too tight for 100 km/h",
       vec3(0.0f),
       vec3(2000.0f, 0.0f, 0.0f),
       {vec3(1000.0f, 0.0f, 0.0f), vec3(1050.0f, 0.0f, 30.0f), vec3(1100.0f, 0.0f, 0.0f)},
       {"radius-for-speed: Road 3 bends with a 17 m radius at 1064 m: too tight for its 100 km/h "
        "limit (needs about 697 m)."},
       100.0f},
      // Wide enough that a skip bound loosened a thousandfold would pass
      // over it.
      {"a 140 m bend on a 130 km/h road",
       vec3(0.0f),
       vec3(2000.0f, 0.0f, 0.0f),
       {vec3(850.0f, 0.0f, 0.0f), vec3(1000.0f, 0.0f, 34.0f), vec3(1150.0f, 0.0f, 0.0f)},
       {"radius-for-speed: Road 3 bends with a 140 m radius at 1014 m: too tight for its 130 km/h "
        "limit (needs about 1470 m)."},
       130.0f},
      {"a hump over a straight",
       vec3(0.0f),
       vec3(2000.0f, 0.0f, 0.0f),
       {vec3(1000.0f, 0.0f, 0.0f), vec3(1001.0f, 30.0f, 0.0f), vec3(1002.0f, 0.0f, 0.0f)},
       {tight("1.3", 1016), abrupt(1016),
        "steep-grade: Road 3 is 4757% steep at 1052 m (more than 12%)."}},
      {"a bend in the middle of 600 km",
       vec3(0.0f),
       vec3(600000.0f, 0.0f, 50.0f),
       {vec3(300000.0f, 0.0f, 0.0f), vec3(300003.0f, 0.0f, 3.0f), vec3(300006.0f, 0.0f, 0.0f),
        vec3(300009.0f, 0.0f, 3.0f)},
       {tight("2.0", 300009), abrupt(300011)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CheckMap m;
    Road& road = *m.net.findRoad(m.road(c.a, c.b));
    road.ctrl = c.ctrl;
    if (c.speed > 0.0f)
      for (ProfileLane& lane : road.profile.lanes) lane.speed = c.speed;
    std::vector<std::string> got;
    // Keeps the findings about bends and grades and drops others such as dead ends. No row expects
    // grade-for-speed, so letting it through makes an unwanted one fail the comparison, which also
    // checks the order.
    for (const Finding& f : geometry(m))
      if (f.code == "tight-curve" || f.code == "abrupt-curvature" || f.code == "steep-grade" ||
          f.code == "radius-for-speed" || f.code == "grade-for-speed")
        got.push_back(f.code + ": " + f.message);
    EXPECT_EQ(got, c.messages);
  }
}

TEST(GeometryChecks, SteepGradeOffersTheGradeFixOnlyWithControlPoints) {
  CheckMap m;
  const uint32_t r = m.road(vec3(0.0f), vec3(100.0f, 20.0f, 0.0f));
  std::vector<Finding> f = geometry(m);
  std::vector<Finding> steep = withCode(f, "steep-grade");
  ASSERT_EQ(steep.size(), 1u);
  // Only the start and the end of the text are compared, because on a road of constant grade the
  // place named in between carries no meaning.
  EXPECT_EQ(steep[0].message.rfind("Road 3 is 20% steep at ", 0), 0u) << steep[0].message;
  EXPECT_NE(steep[0].message.find(" m (more than 12%)."), std::string::npos);
  EXPECT_TRUE(steep[0].fixes.empty());

  // The point lies exactly midway on the straight line between the ends, so the road stays at 20%
  // and the presence of a control point is all that changes.
  m.net.findRoad(r)->ctrl = {vec3(50.0f, 10.0f, 0.0f)};
  f = geometry(m);
  steep = withCode(f, "steep-grade");
  ASSERT_EQ(steep.size(), 1u);
  EXPECT_EQ(fixKinds(steep[0]), std::vector<int32_t>{11});
  EXPECT_EQ(steep[0].fixes[0].label, "Even out its grade");
}

TEST(GeometryChecks, GradeBoundary) {
  struct Case {
    float rise;  // over 100 m
    bool steep;
  };
  for (const Case& c : {Case{11.0f, false}, Case{13.0f, true}}) {
    CheckMap m;
    m.road(vec3(0.0f), vec3(100.0f, c.rise, 0.0f));
    EXPECT_EQ(withCode(geometry(m), "steep-grade").size(), c.steep ? 1u : 0u) << c.rise;
  }
}

// A grade of 30% would be reported on a street; here the one lane is a sidewalk, so the road is
// left alone.
TEST(GeometryChecks, RoadsWithoutDrivableLanesAreNotJudgedForShape) {
  Profile walk;
  ProfileLane side;
  side.type = LaneSidewalk;
  side.width = 2.0f;
  walk.lanes = {side};
  walk.fitToLanes();
  CheckMap m;
  m.road(vec3(0.0f), vec3(100.0f, 30.0f, 0.0f), walk);
  EXPECT_TRUE(withCode(geometry(m), "steep-grade").empty());
}

// A road bent tighter than the lanes on the inside of its bend reach folds
// their borders back: warned with the radius, the reach and where, from the
// road's own sides, whichever side traffic keeps to.
TEST(GeometryChecks, TightLanesWhereTheInsideOfABendIsWiderThanItsRadius) {
  struct Case {
    const char* name;
    float radius;  // 0: straight
    int32_t bend;  // +1 to the right, -1 to the left
    float offset;  // of the lanes' middle: +2 puts 5.5 m right of the line, 1.5 m left
    bool folds, foldsKeepingLeft;
  };
  // The two lanes are 7 m wide together, so an offset of +2 gives 3.5 + 2 = 5.5 m on the right and
  // 1.5 m on the left. A right bend of 6 m radius has room for 5.5 m, one of 4 m has not. The
  // lopsided rows change their result when mirrored, since the bend then turns the other way while
  // the offset still counts from the road's own right.
  const Case cases[] = {
      {"straight", 0.0f, 1, 2.0f, false, false},
      {"gentle", 50.0f, 1, 2.0f, false, false},
      {"just fits", 6.0f, 1, 2.0f, false, false},
      {"folds on the right", 4.0f, 1, 2.0f, true, false},
      {"folds on the left", 4.0f, -1, -2.0f, true, false},
      {"narrow inside, wide outside", 4.0f, 1, -2.0f, false, true},
      {"both sides wider than the bend", 2.0f, -1, 0.0f, true, true},
  };
  for (const Case& c : cases)
    for (const bool keepLeft : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (keepLeft ? ", keeping left" : ""));
      CheckMap m;
      Profile lanes = presetProfile("One-way 2-lane");
      // Keeps just two lanes of the preset, so that nothing beside them adds to the reach on
      // either side.
      lanes.lanes = {lanes.lanes[1], lanes.lanes[2]};
      lanes.fitToLanes();
      lanes.offset = c.offset;
      // Three quarter circles in a row, a control point every 10 degrees;
      // the middle one is judged, its ends shaped by the roads beyond.
      const float r = c.radius;
      // Gives the point at an angle on a circle that leaves the origin along +x, with +z to the
      // right: radius 4 and bend +1 at 90 degrees give (4, 0, 4). For the straight row degrees are
      // simply taken as metres, which makes each road 90 m long.
      auto at = [&](float degrees) {
        const float a = degrees * 0.017453293f;
        return r == 0.0f ? vec3(degrees, 0.0f, 0.0f)
                         : vec3(r * std::sin(a), 0.0f, float(c.bend) * r * (1.0f - std::cos(a)));
      };
      uint32_t id = 0, last = m.node(at(-90.0f).x, 0.0f, at(-90.0f).z);
      for (const float from : {-90.0f, 0.0f, 90.0f}) {
        const uint32_t next = m.node(at(from + 90.0f).x, 0.0f, at(from + 90.0f).z);
        const uint32_t road = m.net.addRoad(last, next, lanes);
        for (float d = 10.0f; d < 90.0f; d += 10.0f)
          m.net.findRoad(road)->ctrl.push_back(at(from + d));
        if (from == 0.0f) id = road;
        last = next;
      }
      // Mirroring comes after all three roads are in place, and the findings are still matched by
      // the id noted before it, so the mirrored map has to keep its ids.
      if (keepLeft) m.net = mirroredToLeftHand(m.net);
      std::vector<Finding> f;
      for (const Finding& x : withCode(geometry(m), "tight-lanes"))
        if (x.elementId == int32_t(id)) f.push_back(x);
      const bool folds = keepLeft ? c.foldsKeepingLeft : c.folds;
      ASSERT_EQ(f.size(), folds ? 1u : 0u) << (f.empty() ? "" : f[0].message);
      if (!folds) continue;
      EXPECT_EQ(f[0].severity, 1);
      EXPECT_EQ(f[0].elementKind, 1);
      const float reach = c.offset == 0.0f ? 3.5f : 5.5f;
      EXPECT_EQ(f[0].message.rfind(
                    "Road " + std::to_string(id) + " bends with a " + formatOneDecimal(r), 0),
                0u)
          << f[0].message;
      EXPECT_NE(f[0].message.find(" m, tighter than the " + formatOneDecimal(reach) +
                                  " m of lanes on the inside of the bend: their borders fold "
                                  "back there."),
                std::string::npos)
          << f[0].message;
      EXPECT_GT(f[0].s, 0.0f);
      // The place must lie within the judged quarter circle, whose length is the radius times half
      // of pi: about 6.28 m for a 4 m radius.
      EXPECT_LT(f[0].s, r * 1.5708f);
      EXPECT_EQ(fixKinds(f[0]), std::vector<int32_t>{10});
    }
}

TEST(LaneWidthChecks, PlausibleWidthsAreTwoAndAHalfToFiveAndAHalf) {
  struct Case {
    float width;
    float offered;  // 0: no finding
  };
  // Both limits are themselves allowed. A lane that is too narrow is offered 3 m and one that is
  // too wide 3.75 m, rather than the nearest allowed width.
  const Case cases[] = {{2.49f, 3.0f}, {2.5f, 0.0f}, {3.5f, 0.0f}, {5.5f, 0.0f}, {5.51f, 3.75f}};
  for (const Case& c : cases) {
    Profile p = street();
    p.lanes[1].width = c.width;
    p.fitToLanes();
    CheckMap m;
    m.road(vec3(0.0f), vec3(40.0f, 0.0f, 0.0f), p);
    const std::vector<Finding> f = withCode(geometry(m), "lane-width");
    if (c.offered == 0.0f) {
      EXPECT_TRUE(f.empty()) << c.width;
      continue;
    }
    ASSERT_EQ(f.size(), 1u) << c.width;
    // The lane index counts from 0, while the message checked at the end calls this same lane
    // \"Lane 2\".
    EXPECT_EQ(f[0].lane, 1);
    EXPECT_EQ(f[0].elementKind, 3);
    ASSERT_EQ(f[0].fixes.size(), 1u);
    EXPECT_EQ(f[0].fixes[0].kind, 12);
    EXPECT_EQ(f[0].fixes[0].value, c.offered);
    EXPECT_EQ(f[0].fixes[0].lane, 1);
    EXPECT_EQ(f[0].fixes[0].label, c.offered == 3.0f ? "Make it 3 m wide" : "Make it 3.75 m wide");
  }
  Profile p = street();
  p.lanes[1].width = 2.49f;
  p.fitToLanes();
  CheckMap m;
  m.road(vec3(0.0f), vec3(40.0f, 0.0f, 0.0f), p);
  EXPECT_EQ(withCode(geometry(m), "lane-width")[0].message,
            "Lane 2 of road 3 is 2.49 m wide (driving lanes are usually 2.75 - 4 m).");
}

TEST(BridgeChecks, UnsupportedLengthInWholeMetres) {
  struct Case {
    float length;
    float y;  // road surface height above level ground
    const char* message;
  };
  // The metres in the text are the length of the raised stretch and not its height: 40 m of road
  // gives the same text at 3.8 m and at 2.5 m up. The length limit lies between 18 m and 20 m, the
  // height limit between 2.3 m and 2.5 m.
  const Case cases[] = {
      {40.0f, 3.8f,
       "Road 3 stands 40 m above the ground with no piers: add them with the Piers tool."},
      {20.0f, 3.8f,
       "Road 3 stands 20 m above the ground with no piers: add them with the Piers tool."},
      {18.0f, 3.8f, nullptr},
      {40.0f, 2.3f, nullptr},
      {40.0f, 2.5f,
       "Road 3 stands 40 m above the ground with no piers: add them with the Piers tool."},
  };
  for (const Case& c : cases) {
    CheckMap m;
    m.road(vec3(0.0f, c.y, 0.0f), vec3(c.length, c.y, 0.0f));
    const std::vector<Finding> f = withCode(geometry(m), "unsupported-bridge");
    if (!c.message) {
      EXPECT_TRUE(f.empty()) << c.length << " " << c.y;
      continue;
    }
    ASSERT_EQ(f.size(), 1u) << c.length << " " << c.y;
    EXPECT_EQ(f[0].message, c.message);
    EXPECT_EQ(fixKinds(f[0]), std::vector<int32_t>{14});
  }
}

// Without either object this road, 40 m long and 5 m up, would be reported. One pier is enough
// although it leaves 30 m of road before it, and the tunnel counts although its range is given
// backwards, from 40 to 0. The pier is removed first so that the tunnel is tested alone.
TEST(BridgeChecks, APierOrATunnelExemptsTheRoad) {
  CheckMap m;
  const uint32_t r = m.road(vec3(0.0f, 5.0f, 0.0f), vec3(40.0f, 5.0f, 0.0f));
  Pier pier;
  pier.id = 99;
  pier.road = r;
  pier.s = 30.0f;
  m.net.piers.push_back(pier);
  EXPECT_TRUE(withCode(geometry(m), "unsupported-bridge").empty());
  m.net.piers.clear();
  Tunnel t;
  t.id = 98;
  t.road = r;
  t.s0 = 40.0f;
  t.s1 = 0.0f;
  m.net.tunnels.push_back(t);
  EXPECT_TRUE(withCode(geometry(m), "unsupported-bridge").empty());
}

TEST(DeadEndChecks, TwoWayRoadEndsOnly) {
  CheckMap m;
  m.road(vec3(0.0f), vec3(50.0f, 0.0f, 0.0f));
  std::vector<Finding> f = withCode(geometry(m), "dead-end");
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].message, "A road ends at node 1 (a dead end).");
  EXPECT_EQ(f[0].severity, 2);
  EXPECT_EQ(f[1].message, "A road ends at node 2 (a dead end).");

  // A node bound to another world is no longer a dead end, so just the finding for node 2 remains.
  m.net.findNode(1)->bindWorld = "next";
  EXPECT_EQ(withCode(geometry(m), "dead-end").size(), 1u);

  // With all traffic going one way neither end is reported as a dead end. Lanes with direction 0
  // are left as they are.
  CheckMap oneWay;
  Profile p = street();
  for (ProfileLane& l : p.lanes)
    if (l.dir != 0) l.dir = 1;
  oneWay.road(vec3(0.0f), vec3(50.0f, 0.0f, 0.0f), p);
  EXPECT_TRUE(withCode(geometry(oneWay), "dead-end").empty());
}

TEST(ObjectChecks, TunnelAndBarrierRanges) {
  struct Case {
    bool tunnel;
    float s0, s1;
    bool reported;
  };
  CheckMap base;
  base.road(vec3(0.0f), vec3(50.0f, 0.0f, 0.0f));
  // Building comes first because the limits below are taken from the curve length in the cache,
  // not from the nominal 50 m.
  base.build();
  const float L = base.cache.findRoad(3)->curve.length;
  // One metre past the end is tolerated: L + 1 passes and L + 1.01 is reported. A tunnel has the
  // same tolerance before the start, while a barrier may begin at -5 without a finding. The row
  // from L + 2 back to 0 shows that a tunnel given backwards is still caught.
  const Case cases[] = {
      {true, 0.0f, L + 1.0f, false},  {true, 0.0f, L + 1.01f, true}, {true, -1.0f, L, false},
      {true, -1.01f, L, true},        {true, L + 2.0f, 0.0f, true},  {false, -5.0f, L, false},
      {false, 0.0f, L + 1.01f, true},
  };
  for (const Case& c : cases) {
    // Every row starts from a fresh copy of the base map, so it holds one tunnel or one barrier
    // and nothing from the rows before.
    CheckMap m = base;
    if (c.tunnel) {
      Tunnel t;
      t.id = 50;
      t.road = 3;
      t.s0 = c.s0;
      t.s1 = c.s1;
      m.net.tunnels.push_back(t);
    } else {
      Barrier b;
      b.id = 51;
      b.road = 3;
      b.s0 = c.s0;
      b.s1 = c.s1;
      m.net.barriers.push_back(b);
    }
    const std::vector<Finding> f = objects(m);
    ASSERT_EQ(f.size(), c.reported ? 1u : 0u) << c.tunnel << " " << c.s0 << " " << c.s1;
    if (!c.reported) continue;
    EXPECT_EQ(f[0].message, c.tunnel ? "Tunnel 50 runs past the end of road 3."
                                     : "Barrier 51 runs past the end of road 3.");
    EXPECT_EQ(f[0].code, c.tunnel ? "tunnel-range" : "barrier-range");
    EXPECT_EQ(f[0].fixes[0].kind, c.tunnel ? 16 : 17);
  }
}

// Road 77 does not exist, so there is no length to compare with: the tunnel is reported as
// orphaned instead of out of range, and the barrier gives no finding here, even though it claims
// to reach 1000 m.
TEST(ObjectChecks, ObjectsOnRoadsWithoutGeometry) {
  CheckMap m;
  Tunnel t;
  t.id = 50;
  t.road = 77;
  m.net.tunnels.push_back(t);
  Barrier b;
  b.id = 51;
  b.road = 77;
  b.s1 = 1000.0f;
  m.net.barriers.push_back(b);
  const std::vector<Finding> f = objects(m);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].code, "orphan-tunnel");
  EXPECT_EQ(f[0].message, "Tunnel 50 is on a road that no longer exists.");
  EXPECT_EQ(f[0].elementKind, 4);
  EXPECT_EQ(fixKinds(f[0]), std::vector<int32_t>{15});
}
