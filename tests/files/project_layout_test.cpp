#include "files/project_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "files/map_file.h"
#include "files/project.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

// A loaded map whose terrain grid spans width x depth metres from the origin.
ProjectMap mapOf(float width, float depth, vec2 offset = vec2(0.0f), int32_t rotation = 0,
                 vec2 origin = vec2(0.0f), float cell = 2.0f) {
  ProjectMap m;
  m.network = std::make_shared<Network>();
  Terrain& t = m.network->terrain;
  t.cell = cell;
  t.originX = origin.x;
  t.originZ = origin.y;
  t.resX = static_cast<int32_t>(std::lround(width / cell)) + 1;
  t.resZ = static_cast<int32_t>(std::lround(depth / cell)) + 1;
  m.offset = offset;
  m.rotation = rotation;
  return m;
}

void fillHeights(Terrain& t, const std::function<float(float, float)>& height) {
  float* h = t.mutableHeights();
  for (int32_t row = 0; row < t.resZ; ++row)
    for (int32_t col = 0; col < t.resX; ++col)
      h[size_t(row) * size_t(t.resX) + size_t(col)] =
          height(t.originX + float(col) * t.cell, t.originZ + float(row) * t.cell);
  t.updateHeightRange();
}

float sampleAt(const Terrain& t, int32_t col, int32_t row) {
  return t.heights.empty() ? 0.0f : t.heights[size_t(row) * size_t(t.resX) + size_t(col)];
}

void expectRect(const PlanRect& r, float minX, float minZ, float maxX, float maxZ) {
  EXPECT_FLOAT_EQ(r.minX, minX);
  EXPECT_FLOAT_EQ(r.minZ, minZ);
  EXPECT_FLOAT_EQ(r.maxX, maxX);
  EXPECT_FLOAT_EQ(r.maxZ, maxZ);
}

// R^q(p) with R(x, z) = (-z, x), written out independently.
vec2 turn(vec2 p, int q) {
  for (int i = 0; i < ((q % 4) + 4) % 4; ++i) p = vec2(-p.y, p.x);
  return p;
}

TEST(ProjectLayout, BoundsTurnAboutTheLocalOrigin) {
  struct Case {
    int32_t rotation;
    float minX, minZ, maxX, maxZ;
  };
  const Case cases[] = {
      {0, 100, 0, 1100, 500},  {1, -400, 0, 100, 1000}, {2, -900, -500, 100, 0},
      {3, 100, -1000, 600, 0}, {5, -400, 0, 100, 1000}, {-1, 100, -1000, 600, 0},
  };
  const ProjectMap m = mapOf(1000, 500);
  expectRect(m.localBounds(), 0, 0, 1000, 500);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotation);
    expectRect(m.boundsAt({100, 0}, c.rotation), c.minX, c.minZ, c.maxX, c.maxZ);
  }
  ProjectMap unloaded;
  expectRect(unloaded.localBounds(), 0, 0, 0, 0);
  expectRect(unloaded.boundsAt({3, 4}, 1), 3, 4, 3, 4);
  EXPECT_FLOAT_EQ(rectDistance({0, 0, 10, 10}, {5, 5}), 0.0f);
  EXPECT_FLOAT_EQ(rectDistance({0, 0, 10, 10}, {13, 14}), 5.0f);
  EXPECT_FLOAT_EQ(rectDistance({0, 0, 10, 10}, {-2, 5}), 2.0f);
}

TEST(ProjectLayout, ProjectBoundsHoldEveryMapAtItsPlace) {
  Project p;
  expectRect(p.bounds(), 0, 0, 0, 0);
  // One map alone; then a turned one to its lower left and an unloaded one
  // (a point) beyond both on the right.
  p.maps = {mapOf(1000, 500, {100, 0})};
  expectRect(p.bounds(), 100, 0, 1100, 500);
  p.maps.push_back(mapOf(200, 100, {-50, -20}, 1));
  ProjectMap unloaded;
  unloaded.offset = {1500, 40};
  p.maps.push_back(unloaded);
  expectRect(p.bounds(), -150, -20, 1500, 500);
}

TEST(ProjectLayout, TurningKeepsTheCentreAndFourTurnsRestore) {
  Project p;
  p.maps = {mapOf(1000, 500, {100, 0}, 0, {-30, 20})};
  const ProjectMap start = p.maps[0];
  const PlanRect b0 = start.boundsAt(start.offset, start.rotation);
  p.turnMap(0, true);
  EXPECT_EQ(p.maps[0].rotation, 1);
  const PlanRect b1 = p.maps[0].boundsAt(p.maps[0].offset, 1);
  EXPECT_FLOAT_EQ((b1.minX + b1.maxX) / 2, (b0.minX + b0.maxX) / 2);
  EXPECT_FLOAT_EQ((b1.minZ + b1.maxZ) / 2, (b0.minZ + b0.maxZ) / 2);
  EXPECT_FLOAT_EQ(b1.maxX - b1.minX, 500.0f);
  for (int i = 0; i < 3; ++i) p.turnMap(0, true);
  EXPECT_EQ(p.maps[0].rotation, 0);
  EXPECT_NEAR(p.maps[0].offset.x, start.offset.x, 1e-3);
  EXPECT_NEAR(p.maps[0].offset.y, start.offset.y, 1e-3);
  p.turnMap(0, false);
  EXPECT_EQ(p.maps[0].rotation, 3);
  p.turnMap(0, true);
  EXPECT_EQ(p.maps[0].rotation, 0);
  p.turnMap(1, true);  // no such map
  p.turnMap(-1, true);
  EXPECT_EQ(p.maps.size(), 1u);
}

TEST(ProjectLayout, OverlapNeedsMoreThanACentimetreBothWays) {
  struct Case {
    float x;  // second map's offset; the first covers 0..100 x 0..100
    bool overlaps;
  };
  const Case cases[] = {{100.0f, false}, {99.995f, false}, {99.98f, true}, {150.0f, false}};
  for (const Case& c : cases) {
    Project p;
    p.maps = {mapOf(100, 100), mapOf(100, 100, {c.x, 50})};
    EXPECT_EQ(p.overlapsOther(0), c.overlaps) << c.x;
    EXPECT_EQ(p.overlapsOther(1), c.overlaps) << c.x;
  }
  Project p;
  p.maps = {mapOf(100, 100), ProjectMap{}};
  p.maps[1].offset = {50, 50};  // not loaded: the point at its offset
  EXPECT_TRUE(p.overlapsOther(0));
  p.maps[1].offset = {100, 50};
  EXPECT_FALSE(p.overlapsOther(0));
  EXPECT_FALSE(p.overlapsOther(2));
}

TEST(ProjectLayout, FreeAreaShrinksToTheGapAroundThePoint) {
  Project p;
  expectRect(p.freeArea({10, 20}, {100, 50}), -40, -5, 60, 45);
  p.maps = {mapOf(100, 100), mapOf(100, 100, {150, 0})};
  expectRect(p.freeArea({50, 50}, {10, 10}), 0, 0, 0, 0);   // inside a map
  expectRect(p.freeArea({100, 50}, {10, 10}), 0, 0, 0, 0);  // on its edge
  expectRect(p.freeArea({125, 50}, {200, 200}), 100, -50, 150, 150);
  expectRect(p.freeArea({125, 200}, {40, 40}), 105, 180, 145, 220);  // clear of both
  // Just beyond both maps in z: cut to the gap's mouth between them.
  expectRect(p.freeArea({125, 110}, {80, 40}), 100, 90, 150, 130);
}

TEST(ProjectLayout, NextMapBeginsBeyondTheFurthestMap) {
  Project p;
  EXPECT_EQ(p.nextMapOffset({200, 100}), vec2(-100, -50));
  p.maps = {mapOf(100, 100, {0, -40}), mapOf(50, 300, {300, 10})};
  EXPECT_EQ(p.nextMapOffset({200, 100}), vec2(350, -40));
}

TEST(ProjectLayout, SnappingMovesToTheNearestEdgeWithinTheDistance) {
  Project p;
  p.maps = {mapOf(100, 100), mapOf(100, 100, {200, 0})};
  // Dragged to 3 m right of the first map's edge: moves those 3 m.
  EXPECT_EQ(p.snapOffset(1, {103, 20}, 5), vec2(100, 20));
  // 6 m away: too far.
  EXPECT_EQ(p.snapOffset(1, {106, 20}, 5), vec2(106, 20));
  // Alongside in x but more than the snap distance away in z: no snap.
  EXPECT_EQ(p.snapOffset(1, {103, 106}, 5), vec2(103, 106));
  // Within the distance on both axes: both move.
  EXPECT_EQ(p.snapOffset(1, {102, 104}, 5), vec2(100, 100));
  // Aligning the top edges while touching on the side.
  EXPECT_EQ(p.snapOffset(1, {100, -2}, 5), vec2(100, 0));
  EXPECT_EQ(p.snapOffset(7, {1, 2}, 5), vec2(1, 2));
}

TEST(ProjectLayout, NeighboursMapPointsIntoTheirOwnFrame) {
  Project p;
  p.maps = {mapOf(100, 100, {10, 20}, 1, {-50, -50}), mapOf(80, 60, {-20, 120}, 3, {-10, 0}),
            mapOf(100, 100, {1000, 1000}), ProjectMap{}};
  p.maps[1].name = "North";
  p.maps[3].offset = {10, 20};  // not loaded: never a neighbour
  const std::vector<ProjectNeighbour> near = p.neighbours(0, 5);
  ASSERT_EQ(near.size(), 1u);
  EXPECT_EQ(near[0].name, "North");
  EXPECT_EQ(near[0].network, p.maps[1].network);
  EXPECT_EQ(near[0].rotation, 2);
  // The same world point, reached through the neighbour record.
  for (vec2 local : {vec2(0, 0), vec2(30, -45), vec2(-12.5f, 7)}) {
    const vec2 world = turn(local, 1) + vec2(10, 20);
    const vec2 direct = turn(world - vec2(-20, 120), -3);
    const vec2 viaRecord = turn(local - near[0].offset, -near[0].rotation);
    EXPECT_NEAR(viaRecord.x, direct.x, 1e-3);
    EXPECT_NEAR(viaRecord.y, direct.y, 1e-3);
  }
  EXPECT_TRUE(p.neighbours(2, 5).empty());
  EXPECT_EQ(p.neighbours(2, 1000).size(), 2u);  // a wide margin reaches the others
  EXPECT_TRUE(p.neighbours(4, 5).empty());
}

TEST(ProjectLayout, RoadEndsAtTheTerrainEdge) {
  Network net;
  net.terrain.resX = 51;  // 0..100 x 0..100
  net.terrain.resZ = 51;
  net.terrain.originX = 0;
  net.terrain.originZ = 0;
  Profile twoLanes;
  twoLanes.lanes.resize(2);
  twoLanes.fitToLanes();
  const uint32_t west = net.addNode({0.5f, 3, 50});
  const uint32_t inner = net.addNode({50, 0, 50});
  const uint32_t corner = net.addNode({100, 0, 0});    // equally near high x and low z
  const uint32_t outside = net.addNode({50, 0, 101});  // 1 m beyond high z
  const uint32_t farOut = net.addNode({50, 0, 103});
  const uint32_t twoEnds = net.addNode({0, 0, 80});
  const uint32_t lowCorner = net.addNode({0, 0, 0});  // equally near low x and low z
  net.findNode(west)->bindWorld = "next.json";
  net.findNode(west)->bindNode = 17;
  const uint32_t r1 = net.addRoad(west, inner, twoLanes);
  const uint32_t r2 = net.addRoad(inner, corner, twoLanes);
  const uint32_t r3 = net.addRoad(inner, outside, twoLanes);
  net.addRoad(inner, farOut, twoLanes);
  net.addRoad(inner, twoEnds, twoLanes);
  net.addRoad(twoEnds, inner, twoLanes);
  const uint32_t r7 = net.addRoad(lowCorner, inner, twoLanes);

  const std::vector<EdgeRoadEnd> ends = edgeRoadEnds(net, 2.0f);
  ASSERT_EQ(ends.size(), 4u);
  EXPECT_EQ(ends[0].node, west);
  EXPECT_EQ(ends[0].road, r1);
  EXPECT_EQ(ends[0].atStart, 1);
  EXPECT_EQ(ends[0].side, vec2(-1, 0));
  EXPECT_EQ(ends[0].position, vec3(0.5f, 3, 50));
  EXPECT_EQ(ends[0].bindWorld, "next.json");
  EXPECT_EQ(ends[0].bindNode, 17u);
  EXPECT_EQ(ends[0].profile.lanes.size(), 2u);
  EXPECT_EQ(ends[1].road, r2);
  EXPECT_EQ(ends[1].atStart, 0);
  EXPECT_EQ(ends[1].side, vec2(1, 0));
  EXPECT_EQ(ends[2].road, r3);
  EXPECT_EQ(ends[2].side, vec2(0, 1));
  EXPECT_EQ(ends[3].road, r7);
  EXPECT_EQ(ends[3].side, vec2(-1, 0));
  EXPECT_EQ(edgeRoadEnds(net, 0.1f).size(), 2u);  // the two corners lie on the edge
}

TEST(ProjectLayout, BoundEndProfileTurnsRoundForOppositeRoads) {
  EdgeRoadEnd end;
  end.profile.lanes.resize(2);
  end.profile.lanes[0].width = 3.0f;
  end.profile.lanes[1].width = 5.0f;
  end.profile.fitToLanes();
  for (uint8_t atStart : {0, 1})
    for (bool startsHere : {false, true}) {
      end.atStart = atStart;
      const Profile p = boundEndProfile(end, startsHere);
      const bool reversed = startsHere == (atStart != 0);
      EXPECT_EQ(p.lanes[0].width, reversed ? 5.0f : 3.0f) << int(atStart) << startsHere;
    }
}

// Map A covers 0..100 in its own frame; its neighbour B lies beyond A's
// high-x edge, turned a quarter, with heights that vary along the edge.
struct SideBySide {
  Project p;
  SideBySide() {
    p.maps = {mapOf(100, 100), mapOf(100, 100, {200, 0}, 1)};
    fillHeights(p.maps[1].network->terrain,
                [](float x, float z) { return 10.0f + 0.37f * x + 0.01f * z; });
  }
  Terrain& a() { return p.maps[0].network->terrain; }
};

TEST(ProjectLayout, BlendReachesTheNeighbourHeightExactlyOnTheEdge) {
  SideBySide s;
  fillHeights(s.a(), [](float, float z) { return 0.3f + 0.001f * z; });
  const std::vector<ProjectNeighbour> near = s.p.neighbours(0, 20);
  ASSERT_EQ(near.size(), 1u);
  const Terrain before = s.a();  // shares the heights until the blend writes
  const TerrainChange change = blendTerrainEdges(s.a(), near, 20);
  ASSERT_TRUE(change.changed);
  EXPECT_FLOAT_EQ(change.x0, 82.0f);  // at the full width the weight is 0
  EXPECT_FLOAT_EQ(change.x1, 100.0f);
  EXPECT_FLOAT_EQ(change.z0, 0.0f);
  EXPECT_FLOAT_EQ(change.z1, 100.0f);

  // A's edge x = 100 is B's edge z = 100, A's z running along B's x.
  const Terrain& b = s.p.maps[1].network->terrain;
  const Terrain& a = s.a();
  for (int32_t row = 0; row <= 50; ++row) {
    const float z = float(row) * 2.0f;
    // Corners too: the high-x edge is the first of their two nearest.
    EXPECT_EQ(sampleAt(a, 50, row), b.heightAt(z, 100.0f)) << row;
    EXPECT_EQ(sampleAt(a, 40, row), sampleAt(before, 40, row)) << row;
    // The low-x edge has no neighbour within 0.25 m: untouched.
    EXPECT_EQ(sampleAt(a, 0, row), sampleAt(before, 0, row)) << row;
  }
  for (int32_t row = 5; row <= 45; ++row) {  // eased between edge and width
    const float mid = sampleAt(a, 45, row);
    EXPECT_GT(mid, sampleAt(before, 45, row));
    EXPECT_LT(mid, b.heightAt(float(row) * 2.0f, 100.0f));
  }
  // The weight follows smoothstep of the share of the width left, not a
  // straight line: 0.784 at 6 m from the edge, 0.216 at 14 m.
  for (const auto& [col, weight] : {std::pair{47, 0.784f}, std::pair{43, 0.216f}})
    for (int32_t row = 10; row <= 40; row += 10) {
      const float h = sampleAt(before, col, row);
      const float hN = b.heightAt(float(row) * 2.0f, 100.0f);
      EXPECT_NEAR(sampleAt(a, col, row), h + weight * (hN - h), 1e-4f) << col << " " << row;
    }
  // Near the corner the low-z edge is nearer; its edge point lies outside B.
  EXPECT_EQ(sampleAt(a, 45, 2), sampleAt(before, 45, 2));
  EXPECT_NE(before.heights.data(), a.heights.data());  // the copy kept its values
  EXPECT_EQ(a.maxHeight, b.heightAt(100.0f, 100.0f));
  EXPECT_EQ(a.minHeight, 0.0f);
}

TEST(ProjectLayout, BlendChangesNothingWithoutWidthNeighbourOrDifference) {
  SideBySide s;
  const std::vector<ProjectNeighbour> near = s.p.neighbours(0, 20);
  for (float width : {0.0f, -5.0f, std::nanf("")}) {
    EXPECT_FALSE(blendTerrainEdges(s.a(), near, width).changed) << width;
    EXPECT_TRUE(s.a().heights.empty());
  }
  EXPECT_FALSE(blendTerrainEdges(s.a(), {}, 20).changed);

  // A neighbour more than 0.25 m away from the edge gives nothing.
  s.p.maps[1].offset.x += 0.3f;
  EXPECT_FALSE(blendTerrainEdges(s.a(), s.p.neighbours(0, 20), 20).changed);
  s.p.maps[1].offset.x -= 0.1f;  // 0.2 m away: read at its clamped edge
  EXPECT_TRUE(blendTerrainEdges(s.a(), s.p.neighbours(0, 20), 20).changed);

  // Level ground next to level ground: no change, no array made.
  Project flat;
  flat.maps = {mapOf(100, 100), mapOf(100, 100, {100, 0})};
  EXPECT_FALSE(
      blendTerrainEdges(flat.maps[0].network->terrain, flat.neighbours(0, 10), 10).changed);
  EXPECT_TRUE(flat.maps[0].network->terrain.heights.empty());
}

TEST(ProjectLayout, BlendMapEdgesSavesBeforeReplacing) {
  TempFolder tmp;
  SideBySide s;
  s.p.folder = tmp.str();
  s.p.maps[0].file = "a.json";
  s.p.maps[1].file = "b.json";
  const auto old = s.p.maps[0].network;

  std::string error;
  EXPECT_FALSE(s.p.blendMapEdges(0, 0.0f, &error));
  EXPECT_FALSE(s.p.blendMapEdges(2, 20.0f, &error));
  s.p.maps[1].offset.x += 50;  // beyond the width: no neighbour
  EXPECT_FALSE(s.p.blendMapEdges(0, 20.0f, &error));
  s.p.maps[1].offset.x -= 50;

  // A save that fails leaves the loaded map as it was.
  s.p.folder = tmp / "missing";
  EXPECT_FALSE(s.p.blendMapEdges(0, 20.0f, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(s.p.maps[0].network, old);
  EXPECT_TRUE(old->terrain.heights.empty());

  s.p.folder = tmp.str();
  ASSERT_TRUE(s.p.blendMapEdges(0, 20.0f, &error)) << error;
  EXPECT_NE(s.p.maps[0].network, old);
  EXPECT_TRUE(old->terrain.heights.empty());
  Network saved;
  ASSERT_TRUE(loadMapFile(saved, tmp / "a.json"));
  EXPECT_EQ(sampleAt(saved.terrain, 50, 10), sampleAt(s.p.maps[0].network->terrain, 50, 10));
  EXPECT_NE(sampleAt(saved.terrain, 50, 10), 0.0f);
}

TEST(ProjectLayout, NewMapCoversItsAreaFromItsCentre) {
  TempFolder tmp;
  ASSERT_TRUE(createProject(tmp.str(), "P"));
  Project p;
  ASSERT_TRUE(p.load(tmp.str()));
  std::string error;

  const int32_t i = p.addNewMap("Hills", {100, 200, 400, 300}, &error, 3, 7, false, 0);
  ASSERT_EQ(i, 0) << error;
  const ProjectMap& m = p.maps[0];
  EXPECT_EQ(m.file, "Hills.json");
  EXPECT_EQ(m.name, "Hills");
  const Terrain& t = m.network->terrain;
  EXPECT_EQ(t.resX, 151);
  EXPECT_EQ(t.resZ, 51);
  EXPECT_EQ(t.originX, -150.0f);
  EXPECT_EQ(t.originZ, -50.0f);
  EXPECT_FALSE(t.heights.empty());
  expectRect(m.boundsAt(m.offset, m.rotation), 100, 200, 400, 300);

  // Written and listed: the project loads it back with the same terrain.
  Project back;
  ASSERT_TRUE(back.load(tmp.str(), &error)) << error;
  ASSERT_EQ(back.maps.size(), 1u);
  EXPECT_EQ(back.maps[0].offset, m.offset);
  EXPECT_EQ(sampleAt(back.maps[0].network->terrain, 30, 20), sampleAt(t, 30, 20));

  // Smaller than four cells: widened to 8 m, centred on the local origin.
  ASSERT_EQ(p.addNewMap("Tiny", {0, 500, 3, 501}, &error, 0, 1, false, 0), 1) << error;
  const Terrain& tiny = p.maps[1].network->terrain;
  EXPECT_EQ(tiny.resX, 5);
  EXPECT_EQ(tiny.resZ, 5);
  EXPECT_EQ(tiny.originX, -4.0f);
  EXPECT_EQ(p.maps[1].offset, vec2(4, 504));

  // Same name again: a file of its own.
  ASSERT_EQ(p.addNewMap("Hills", {1000, 0, 1100, 100}, &error, 0, 1, false, 0), 2);
  EXPECT_EQ(p.maps[2].file, "Hills_2.json");
}

TEST(ProjectLayout, NewMapOverAHugeAreaStaysReadable) {
  TempFolder tmp;
  Project p;
  p.folder = tmp.str();
  std::string error;
  ASSERT_EQ(p.addNewMap("Long", {0, 0, 40000, 10}, &error, 0, 1, false, 0), 0) << error;
  const ProjectMap& m = p.maps[0];
  const Terrain& t = m.network->terrain;
  EXPECT_EQ(t.resX, kMaxTerrainSamples);
  EXPECT_EQ(t.originX, -float(kMaxTerrainSamples - 1));  // centred on the origin
  const PlanRect b = m.boundsAt(m.offset, 0);
  EXPECT_EQ(b.minX, 0.0f);  // from the area's corner
  EXPECT_EQ(b.maxX, float(2 * (kMaxTerrainSamples - 1)));

  Network back;
  ASSERT_TRUE(loadMapFile(back, p.mapPath(m), &error)) << error;
  EXPECT_EQ(back.terrain.resX, kMaxTerrainSamples);

  const float nan = std::nanf("");
  EXPECT_EQ(p.addNewMap("Bad", {0, 0, nan, 10}, &error, 0, 1, false, 0), -1);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(p.maps.size(), 1u);
}

TEST(ProjectLayout, NewMapBlendsIntoItsNeighbourAndFailsCleanly) {
  TempFolder tmp;
  Project p;
  p.folder = tmp.str();
  p.maps = {mapOf(100, 100)};
  fillHeights(p.maps[0].network->terrain, [](float, float) { return 12.5f; });
  std::string error;
  const int32_t i = p.addNewMap("East", {100, 0, 200, 100}, &error, 0, 1, true, 20);
  ASSERT_EQ(i, 1) << error;
  const Terrain& t = p.maps[1].network->terrain;
  EXPECT_EQ(sampleAt(t, 0, 25), 12.5f);  // on the shared edge
  EXPECT_EQ(sampleAt(t, 10, 25), 0.0f);  // at the blend width
  EXPECT_EQ(sampleAt(t, 50, 25), 0.0f);
  Network saved;
  ASSERT_TRUE(loadMapFile(saved, tmp / "East.json"));
  EXPECT_EQ(sampleAt(saved.terrain, 0, 25), 12.5f);

  p.folder = tmp / "missing";
  EXPECT_EQ(p.addNewMap("West", {-100, 0, 0, 100}, &error, 0, 1, true, 20), -1);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(p.maps.size(), 2u);
}

}  // namespace
