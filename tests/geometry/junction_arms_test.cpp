#include "geometry/junction_arms.h"

#include <gtest/gtest.h>

#include <cmath>

#include "geo_fixtures.h"

using namespace tarvane;

namespace {

// Two roads meeting in line at a node at the origin: west ends there, east starts there.
struct InLine {
  Network net;
  uint32_t node = 0;
  uint32_t west = 0;
  uint32_t east = 0;
  InLine(const Profile& a, const Profile& b, float lengthA = 50.0f, float lengthB = 50.0f) {
    node = net.addNode(vec3(0.0f));
    west = net.addRoad(net.addNode(vec3(-lengthA, 0.0f, 0.0f)), node, a);
    east = net.addRoad(node, net.addNode(vec3(lengthB, 0.0f, 0.0f)), b);
  }
};

Profile drivingOf(float width) { return profileOf({laneOf(LaneDriving, width)}); }

}  // namespace

TEST(JunctionArms, TJunctionCornersAddTheRadiusBeyondTheKerbLines) {
  struct Case {
    float radius;
    float setback;
  };
  // Kerb lines of the 2-lane street meet 3.5 m out; its outer edges (6 m)
  // + 0.25 win without a corner radius.
  const Case cases[] = {{4.0f, 7.5f}, {0.0f, 6.25f}, {-3.0f, 6.25f}, {10.0f, 13.5f}};
  for (const Case& c : cases) {
    TJunction t;
    t.net.findNode(t.centre)->cornerRadius = c.radius;
    GeoCache cache = windowlessCache();
    cache.update(t.net);
    EXPECT_NEAR(cache.findRoad(t.east)->startSetback, c.setback, 1e-4f) << c.radius;
    EXPECT_NEAR(cache.findRoad(t.south)->endSetback, c.setback, 1e-4f) << c.radius;
    EXPECT_NEAR(cache.findRoad(t.west)->startSetback, c.setback, 1e-4f) << c.radius;
    EXPECT_EQ(cache.findRoad(t.east)->startKind, EndJunction);
    EXPECT_EQ(cache.findRoad(t.south)->endKind, EndJunction);
    EXPECT_EQ(cache.findRoad(t.west)->startKind, EndJunction);
    // The far ends are open.
    EXPECT_EQ(cache.findRoad(t.east)->endKind, EndOpen);
    EXPECT_EQ(cache.findRoad(t.south)->startSetback, 0.0f);
    EXPECT_GE(cache.findJunction(t.centre)->outline.size(), 3u);
    EXPECT_EQ(cache.findJunction(t.centre)->ringRadius, 0.0f);
  }
}

TEST(JunctionArms, NearlyStraightCornerAddsNothing) {
  // East and west are 179.5 degrees apart: that corner is skipped rather
  // than pushing both arms far out along almost parallel kerbs.
  Star star({0.0f, 90.0f, 180.5f}, 50.0f, presetNamed("2-lane street"));
  GeoCache cache = windowlessCache();
  cache.update(star.net);
  EXPECT_NEAR(cache.findRoad(star.roads[0])->startSetback, 7.5f, 0.05f);
  EXPECT_LT(cache.findRoad(star.roads[2])->startSetback, 8.0f);
}

// A road shares its length with the junction at its far end (0.45 of it
// each); one whose far end trims nothing (a dead end, or a node where it
// runs on into a road of the same lanes) gives its junction all but 1 m.
TEST(JunctionArms, SetbacksAreCappedByTheRoadLength) {
  enum Far { DeadEnd, Junction, Through, Transition };
  struct Case {
    float length;
    Far far;
    float setback;
  };
  const Case cases[] = {{10.0f, DeadEnd, 7.5f},  {6.0f, DeadEnd, 5.0f},    {2.0f, DeadEnd, 1.0f},
                        {1.5f, DeadEnd, 0.675f}, {100.0f, DeadEnd, 7.5f},  {10.0f, Junction, 4.5f},
                        {2.0f, Junction, 0.9f},  {100.0f, Junction, 7.5f}, {6.0f, Through, 5.0f},
                        {6.0f, Transition, 2.7f}};
  const char* names[] = {"a dead end", "a junction", "a road it runs on into", "a wider road"};
  for (const Case& c : cases) {
    TJunction t;
    t.net.findNode(t.eastNode)->pos.x = c.length;
    const Profile street = presetNamed("2-lane street");
    auto beyond = [&](vec3 at, const Profile& p) {
      t.net.addRoad(t.eastNode, t.net.addNode(at), p);
    };
    if (c.far == Junction) {
      beyond(vec3(c.length, 0.0f, 50.0f), street);
      beyond(vec3(c.length, 0.0f, -50.0f), street);
    } else if (c.far == Through) {
      beyond(vec3(c.length + 50.0f, 0.0f, 0.0f), street);
    } else if (c.far == Transition) {
      beyond(vec3(c.length + 50.0f, 0.0f, 0.0f), presetNamed("Avenue 4-lane divided"));
    }
    GeoCache cache = windowlessCache();
    cache.update(t.net);
    EXPECT_NEAR(cache.findRoad(t.east)->startSetback, c.setback, 1e-4f)
        << c.length << " m to " << names[c.far];
    EXPECT_NEAR(cache.findRoad(t.west)->startSetback, 7.5f, 1e-4f);
  }
}

// A road added at, or removed from, a short road's far end changes the
// room its junction may take: the incremental update sees it as a full one.
TEST(JunctionArms, TheCapFollowsTheFarEndInAnUpdate) {
  TJunction t;
  t.net.findNode(t.eastNode)->pos.x = 10.0f;
  GeoCache cache = windowlessCache();
  cache.update(t.net);
  EXPECT_NEAR(cache.findRoad(t.east)->startSetback, 7.5f, 1e-4f);
  const uint32_t side = t.net.addRoad(t.eastNode, t.net.addNode(vec3(10.0f, 0.0f, 50.0f)),
                                      presetNamed("2-lane street"));
  const uint32_t other = t.net.addRoad(t.eastNode, t.net.addNode(vec3(10.0f, 0.0f, -50.0f)),
                                       presetNamed("2-lane street"));
  markRoadDirty(cache, t.net, side);
  markRoadDirty(cache, t.net, other);
  cache.update(t.net);
  EXPECT_NEAR(cache.findRoad(t.east)->startSetback, 4.5f, 1e-4f);
  // As the editor's delete does: their nodes are marked, then they go.
  markRoadDirty(cache, t.net, side);
  markRoadDirty(cache, t.net, other);
  t.net.removeRoad(side, false);
  t.net.removeRoad(other, false);
  cache.update(t.net);
  EXPECT_NEAR(cache.findRoad(t.east)->startSetback, 7.5f, 1e-4f);
}

TEST(JunctionArms, TwoArmsLineUpOrMeetInATransition) {
  {
    InLine same(presetNamed("2-lane street"), presetNamed("2-lane street"));
    GeoCache cache = windowlessCache();
    cache.update(same.net);
    EXPECT_EQ(cache.findRoad(same.west)->endKind, EndThrough);
    EXPECT_EQ(cache.findRoad(same.east)->startKind, EndThrough);
    EXPECT_EQ(cache.findRoad(same.west)->endSetback, 0.0f);
    EXPECT_EQ(cache.findRoad(same.east)->startSetback, 0.0f);
    const JunctionMesh& j = *cache.findJunction(same.node);
    EXPECT_TRUE(j.mesh.solid.vertices.empty());
    EXPECT_TRUE(j.outline.empty());
  }
  struct Case {
    float w0, w1, length;
    float setback;
  };
  const Case cases[] = {{12.0f, 13.0f, 50.0f, 3.0f},
                        {12.0f, 16.0f, 50.0f, 6.0f},
                        {16.0f, 12.0f, 50.0f, 6.0f},
                        {4.0f, 12.0f, 10.0f, 9.0f},
                        {4.0f, 12.0f, 8.0f, 7.0f}};
  for (const Case& c : cases) {
    InLine pair(drivingOf(c.w0), drivingOf(c.w1), c.length, c.length);
    GeoCache cache = windowlessCache();
    cache.update(pair.net);
    const RoadGeo& west = *cache.findRoad(pair.west);
    const RoadGeo& east = *cache.findRoad(pair.east);
    EXPECT_EQ(west.endKind, EndTransition);
    EXPECT_EQ(east.startKind, EndTransition);
    EXPECT_NEAR(west.endSetback, c.setback, 1e-5f) << c.w0 << " " << c.w1;
    EXPECT_NEAR(east.startSetback, c.setback, 1e-5f) << c.w0 << " " << c.w1;
    EXPECT_FALSE(cache.findJunction(pair.node)->mesh.solid.vertices.empty());
    EXPECT_EQ(cache.findJunction(pair.node)->outline.size(), 4u);
  }
}

TEST(JunctionArms, ShiftedStripsDoNotLineUp) {
  Profile shifted = presetNamed("2-lane street");
  shifted.offset = 0.5f;
  InLine pair(presetNamed("2-lane street"), shifted);
  GeoCache cache = windowlessCache();
  cache.update(pair.net);
  EXPECT_EQ(cache.findRoad(pair.east)->startKind, EndTransition);
  EXPECT_NEAR(cache.findRoad(pair.east)->startSetback, 3.0f, 1e-6f);
}

TEST(JunctionArms, ReversedRoadStillLinesUp) {
  // The second road runs towards the node: its lanes are seen from the other end.
  Network net;
  Profile oneWay = profileOf({laneOf(LaneDriving, 3.5f), laneOf(LaneSidewalk, 2.0f, 0.15f)});
  Profile mirrored = oneWay;
  mirrored.reverse();
  const uint32_t node = net.addNode(vec3(0.0f));
  const uint32_t west = net.addRoad(net.addNode(vec3(-40.0f, 0.0f, 0.0f)), node, oneWay);
  const uint32_t east = net.addRoad(net.addNode(vec3(40.0f, 0.0f, 0.0f)), node, mirrored);
  GeoCache cache = windowlessCache();
  cache.update(net);
  EXPECT_EQ(cache.findRoad(west)->endKind, EndThrough);
  EXPECT_EQ(cache.findRoad(east)->endKind, EndThrough);
}

TEST(JunctionArms, RoundaboutRingRadius) {
  struct Case {
    float roundabout, island;
    float R;
  };
  // 2-lane street: arms 12 m wide (76 / 1.8 pi = 13.44), carriageway half 3.5 m.
  const Case cases[] = {{16.0f, 7.0f, 16.0f},
                        {0.0f, 0.0f, 76.0f / 5.6548667f},
                        {0.0f, 7.0f, 14.0f},
                        {0.0f, 12.0f, 19.0f},
                        {25.0f, 7.0f, 25.0f}};
  for (const Case& c : cases) {
    Star star({0.0f, 90.0f, 180.0f, 270.0f}, 80.0f, presetNamed("2-lane street"));
    Node& n = *star.net.findNode(star.centre);
    n.control = ControlRoundabout;
    n.roundaboutRadius = c.roundabout;
    n.islandRadius = c.island;
    GeoCache cache = windowlessCache();
    cache.update(star.net);
    const JunctionMesh& j = *cache.findJunction(star.centre);
    EXPECT_NEAR(j.ringRadius, c.R, 1e-4f) << c.roundabout << " " << c.island;
    EXPECT_TRUE(j.cappedRoads.empty());
    // The mouth's middle point is the last to clear R + 1 on a straight arm;
    // the surface begins 1.5 m further out.
    const float first = 0.5f + 0.25f * std::ceil((c.R + 1.0f - 0.5f) / 0.25f);
    for (uint32_t road : star.roads) {
      const RoadGeo& geo = *cache.findRoad(road);
      EXPECT_EQ(geo.startKind, EndJunction);
      EXPECT_NEAR(geo.startSetback, first + 1.5f, 1e-4f) << c.R;
    }
  }
}

TEST(JunctionArms, ShortRoundaboutArmIsCapped) {
  Star star({0.0f, 90.0f, 180.0f, 270.0f}, 80.0f, presetNamed("2-lane street"));
  star.net.findNode(star.ends[1])->pos = vec3(0.0f, 0.0f, 10.0f);
  star.net.findNode(star.centre)->control = ControlRoundabout;
  GeoCache cache = windowlessCache();
  cache.update(star.net);
  const JunctionMesh& j = *cache.findJunction(star.centre);
  EXPECT_EQ(j.cappedRoads, std::vector<uint32_t>{star.roads[1]});
  EXPECT_NEAR(cache.findRoad(star.roads[1])->startSetback, 8.0f, 1e-4f);
  EXPECT_EQ(cache.findRoad(star.roads[1])->startKind, EndJunction);
}

// A roundabout and a junction that ask more of the road between them than
// it has meet halfway between what they ask, 0.2 m of road left there, so
// that the ways through the two run on from one to the next; a junction
// held back names the road as short. An update after an edit at either
// end, or beyond, gives what a fresh build gives.
TEST(JunctionArms, TwoJunctionsAskingMoreThanTheRoadMeetHalfway) {
  struct Case {
    float length;  // of the road between them
    float corner;  // the junction's corner radius
    bool shared;
  };
  // The ring asks 24.5 m, the junction 13.5 m with a 10 m corner, 6.25 m without.
  const Case cases[] = {{34.0f, 10.0f, true}, {30.0f, 0.0f, true}, {45.0f, 10.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    Star star({0.0f, 90.0f, 180.0f, 270.0f}, 80.0f, presetNamed("2-lane street"));
    Node& ring = *star.net.findNode(star.centre);
    ring.control = ControlRoundabout;
    ring.roundaboutRadius = 22.0f;
    const uint32_t t = star.ends[0];
    star.net.findNode(t)->pos = vec3(c.length, 0.0f, 0.0f);
    star.net.findNode(t)->cornerRadius = c.corner;
    const uint32_t far = star.net.addNode(vec3(c.length, 0.0f, 60.0f));
    star.net.addRoad(t, far, presetNamed("2-lane street"));
    star.net.addRoad(t, star.net.addNode(vec3(c.length, 0.0f, -60.0f)),
                     presetNamed("2-lane street"));
    const uint32_t road = star.roads[0];
    const auto sameAsFresh = [&](const GeoCache& cache) {
      GeoCache fresh = windowlessCache();
      fresh.update(star.net);
      for (const Road& r : star.net.roads) {
        EXPECT_NEAR(cache.findRoad(r.id)->startSetback, fresh.findRoad(r.id)->startSetback, 1e-4f);
        EXPECT_NEAR(cache.findRoad(r.id)->endSetback, fresh.findRoad(r.id)->endSetback, 1e-4f);
      }
    };
    GeoCache cache = windowlessCache();
    cache.update(star.net);
    const RoadGeo& geo = *cache.findRoad(road);
    // The ring's ask is capped at 0.8 of the road.
    EXPECT_NEAR(geo.startAsked, std::min(24.5f, 0.8f * geo.curve.length), 1e-4f);
    EXPECT_NEAR(geo.endAsked, c.corner > 0.0f ? 13.5f : 6.25f, 1e-4f);
    const float left = geo.curve.length - geo.startSetback - geo.endSetback;
    const bool shortArm = !cache.findJunction(t)->shortArms.empty();
    if (c.shared) {
      EXPECT_NEAR(left, 0.2f, 1e-3f);
      // Each gives up half of what they overlap by.
      EXPECT_NEAR(geo.startAsked - geo.startSetback, geo.endAsked - geo.endSetback, 1e-3f);
      EXPECT_GT(geo.startAsked, geo.startSetback + 0.1f);
      EXPECT_TRUE(shortArm);
    } else {
      EXPECT_EQ(geo.startSetback, geo.startAsked);
      EXPECT_EQ(geo.endSetback, geo.endAsked);
      EXPECT_FALSE(shortArm);
    }
    // The ring end moves out; the junction, then a road beyond it.
    star.net.findNode(star.centre)->pos.x = -2.0f;
    cache.dirtyNodes.insert(star.centre);
    cache.update(star.net);
    sameAsFresh(cache);
    star.net.findNode(t)->pos.x = c.length - 1.0f;
    cache.dirtyNodes.insert(t);
    cache.update(star.net);
    sameAsFresh(cache);
    star.net.findNode(far)->pos.x = c.length + 5.0f;
    cache.dirtyNodes.insert(far);
    cache.update(star.net);
    sameAsFresh(cache);
  }
}

TEST(JunctionArms, TwoArmRoundaboutIsATwoArmNode) {
  InLine pair(presetNamed("2-lane street"), presetNamed("2-lane street"));
  pair.net.findNode(pair.node)->control = ControlRoundabout;
  GeoCache cache = windowlessCache();
  cache.update(pair.net);
  EXPECT_EQ(cache.findRoad(pair.east)->startKind, EndThrough);
  EXPECT_EQ(cache.findJunction(pair.node)->ringRadius, 0.0f);
  EXPECT_TRUE(cache.findJunction(pair.node)->mesh.solid.vertices.empty());

  // A node that was a roundabout junction keeps no ring once an arm goes.
  TJunction t;
  t.net.findNode(t.centre)->control = ControlRoundabout;
  GeoCache c2 = windowlessCache();
  c2.update(t.net);
  ASSERT_GT(c2.findJunction(t.centre)->ringRadius, 0.0f);
  std::erase_if(t.net.roads, [&](const Road& r) { return r.id == t.east; });
  c2.dirtyRoads.insert(t.east);
  c2.update(t.net);
  EXPECT_EQ(c2.findJunction(t.centre)->ringRadius, 0.0f);
}

TEST(JunctionArms, SplitNodeJoinsEveryArmThrough) {
  TJunction t;
  t.net.findNode(t.centre)->split = true;
  GeoCache cache = windowlessCache();
  cache.update(t.net);
  EXPECT_EQ(cache.findRoad(t.east)->startKind, EndThrough);
  EXPECT_EQ(cache.findRoad(t.south)->endKind, EndThrough);
  EXPECT_EQ(cache.findRoad(t.west)->startKind, EndThrough);
  EXPECT_EQ(cache.findRoad(t.east)->startSetback, 0.0f);
  EXPECT_TRUE(cache.findJunction(t.centre)->mesh.solid.vertices.empty());
}

TEST(JunctionArms, LoneRoadEndAtTheTerrainEdgeContinues) {
  struct Case {
    float x, z;
    int32_t kind;
  };
  // The default grid spans -512 .. 512 in both directions.
  const Case cases[] = {{-512.0f, 0.0f, EndThrough}, {-511.2f, 30.0f, EndThrough},
                        {-513.0f, 0.0f, EndThrough}, {-513.5f, 0.0f, EndOpen},
                        {0.0f, 511.0f, EndThrough},  {512.0f, 512.0f, EndThrough},
                        {0.0f, 0.0f, EndOpen},       {-505.0f, 0.0f, EndOpen}};
  for (const Case& c : cases) {
    Network net;
    const uint32_t edge = net.addNode(vec3(c.x, 0.0f, c.z));
    const uint32_t inner = net.addNode(vec3(c.x * 0.5f + 3.0f, 0.0f, c.z * 0.5f + 3.0f));
    const uint32_t road = net.addRoad(edge, inner, presetNamed("2-lane street"));
    GeoCache cache = windowlessCache();
    cache.update(net);
    EXPECT_EQ(cache.findRoad(road)->startKind, c.kind) << c.x << "," << c.z;
    EXPECT_TRUE(cache.findJunction(edge)->mesh.solid.vertices.empty());
  }
}

TEST(JunctionArms, LoopRoadGivesNoArm) {
  Network net;
  const uint32_t n = net.addNode(vec3(0.0f));
  Road loop;
  loop.id = net.nextId++;
  loop.a = loop.b = n;
  loop.ctrl = {vec3(20.0f, 0.0f, 0.0f), vec3(20.0f, 0.0f, 20.0f)};
  loop.profile = presetNamed("2-lane street");
  net.roads.push_back(loop);
  GeoCache cache = windowlessCache();
  cache.update(net);
  EXPECT_TRUE(cache.findJunction(n)->mesh.solid.vertices.empty());
  EXPECT_EQ(cache.findRoad(loop.id)->startSetback, 0.0f);
  EXPECT_EQ(collectArms(cache, net, *net.findNode(n)).size(), 0u);
}

TEST(JunctionArms, ArmFramesPointAwayFromTheNode) {
  TJunction t;
  GeoCache cache = windowlessCache();
  cache.update(t.net);
  const std::vector<SurfaceArm> arms = collectArms(cache, t.net, *t.net.findNode(t.centre));
  ASSERT_EQ(arms.size(), 3u);
  for (const SurfaceArm& arm : arms) {
    const CurveFrame f = armFrame(arm, 5.0f);
    EXPECT_NEAR(glm::length(vec2(f.pos.x, f.pos.z)), 5.0f, 1e-3f);
    EXPECT_NEAR(f.tangent.x, arm.dir.x, 1e-4f);
    EXPECT_NEAR(f.tangent.z, arm.dir.y, 1e-4f);
    // Lateral is perp(dir): edges e0 < e1 lie on either side whatever the road's direction.
    EXPECT_NEAR(f.lateral.x, -arm.dir.y, 1e-4f);
    EXPECT_NEAR(f.lateral.z, arm.dir.x, 1e-4f);
    EXPECT_NEAR(arm.e0, -3.5f, 1e-5f);
    EXPECT_NEAR(arm.e1, 3.5f, 1e-5f);
    EXPECT_NEAR(arm.b0, -6.0f, 1e-5f);
    EXPECT_NEAR(arm.b1, 6.0f, 1e-5f);
    EXPECT_NEAR(arm.h0, 0.15f, 1e-6f);
    EXPECT_NEAR(arm.h1, 0.15f, 1e-6f);
    EXPECT_EQ(arm.kind1, 1);
    const Profile leaving = leavingProfile(arm);
    EXPECT_NEAR(leaving.boundary(0), arm.b0, 1e-5f);
  }
  EXPECT_FALSE(arms[1].atStart);  // the south road ends at the centre
  EXPECT_NEAR(arms[1].angle, kPi / 2.0f, 1e-5f);
}

TEST(JunctionArms, LineIntersections) {
  struct Case {
    vec2 p1, d1, p2, d2;
    bool meet;
    float t1, t2;
  };
  const Case cases[] = {
      {{0, 3.5f}, {1, 0}, {3.5f, 0}, {0, 1}, true, 3.5f, 3.5f},
      {{0, 0}, {1, 0}, {0, 1}, {1, 0}, false, 0, 0},
      {{0, 0}, {1, 0}, {0, 1}, {1, 0.0009f}, false, 0, 0},
      {{0, 0}, {1, 0}, {5, -2}, {0, 1}, true, 5.0f, 2.0f},
      {{1, 1}, {0.6f, 0.8f}, {1, 1}, {-1, 0}, true, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    float t1 = -1.0f;
    float t2 = -1.0f;
    ASSERT_EQ(intersectLines2(c.p1, c.d1, c.p2, c.d2, t1, t2), c.meet);
    if (!c.meet) continue;
    EXPECT_NEAR(t1, c.t1, 1e-5f);
    EXPECT_NEAR(t2, c.t2, 1e-5f);
  }
}
