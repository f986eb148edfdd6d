/*
 * Checks how a neighbouring map is brought into the open map's frame, first turned by quarter
 * turns and then shifted. The ground mesh, road lines and road ends all go through that move, and
 * the mesh and lines are also cut to a band around the map. The neighbours built here start at
 * their own origin, which keeps the expected points easy to work out. The last tests cover outline
 * points, picking on screen and binding a node to a neighbour's road end.
 */
#include "editor/neighbour_maps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "editor/editor.h"
#include "editor/status_selection_modes.h"
#include "model/network.h"

using namespace tarvane;

namespace {

// A neighbour whose terrain spans width x depth metres from its origin.
ProjectNeighbour neighbourOf(float width, float depth, int32_t rotation = 0,
                             vec2 offset = vec2(0.0f), float cell = 2.0f) {
  ProjectNeighbour n;
  n.file = "n.json";
  n.name = "North";
  n.network = std::make_shared<Network>();
  Terrain& t = n.network->terrain;
  t.cell = cell;
  t.originX = 0.0f;
  t.originZ = 0.0f;
  // Samples stand on both edges, hence the extra one: 20 m at a 2 m cell gives 11. Rounding keeps
  // a quotient just under a whole number from losing a cell.
  t.resX = int32_t(std::lround(width / cell)) + 1;
  t.resZ = int32_t(std::lround(depth / cell)) + 1;
  n.rotation = rotation;
  n.offset = offset;
  return n;
}

void expectNear(vec3 a, vec3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-5f);
  EXPECT_NEAR(a.y, b.y, 1e-5f);
  EXPECT_NEAR(a.z, b.z, 1e-5f);
}

TEST(NeighbourMaps, QuarterTurnsMovePointsAndKeepHeights) {
  const struct {
    int32_t turns;
    vec2 expected;
  } cases[] = {{0, {10, 0}},  {1, {0, 10}}, {2, {-10, 0}},
               {3, {0, -10}}, {5, {0, 10}}, {-1, {0, -10}}};
  // One turn takes (x, z) to (-z, x), and counts wrap, so 5 acts as 1 and -1 as 3. The turn comes
  // before the offset: (10, 0) becomes (0, 10) and then (100, -40).
  for (const auto& c : cases) {
    EXPECT_EQ(rotateQuarterTurns(vec2(10.0f, 0.0f), c.turns), c.expected) << c.turns;
    ProjectNeighbour n;
    n.rotation = c.turns;
    n.offset = vec2(100.0f, -50.0f);
    expectNear(n.toMapFrame(vec3(10.0f, 3.0f, 0.0f)),
               vec3(c.expected.x + 100.0f, 3.0f, c.expected.y - 50.0f));
  }
}

TEST(NeighbourMaps, ATurnedNeighbourTurnsItsGroundNormals) {
  // Ground rising towards -x: the normal leans to +x.
  ProjectNeighbour n = neighbourOf(20, 20, 1, vec2(300.0f, 0.0f));
  Terrain& t = n.network->terrain;
  float* h = t.mutableHeights();
  for (int32_t row = 0; row < t.resZ; ++row)
    for (int32_t col = 0; col < t.resX; ++col) h[row * t.resX + col] = -float(col) * t.cell;
  t.updateHeightRange();
  const vec3 own = t.normalAt(8.0f, 8.0f);
  ASSERT_GT(own.x, 0.5f);
  std::vector<MeshVertex> vertices;
  std::vector<uint32_t> indices;
  neighbourTerrainMesh(n, PlanRect{0, 0, 100, 100}, vertices, indices);
  // Every second sample: 6 x 6 of the 11 x 11 grid.
  ASSERT_EQ(vertices.size(), 36u);
  EXPECT_EQ(indices.size(), 5u * 5u * 6u);
  // Sample (2, 2) is the grid point (8, 8); a quarter turn takes x to z.
  const MeshVertex& v = vertices[2 * 6 + 2];
  // The point (8, 8) turns to (-8, 8) and shifts by 300 to x 292. The normal is turned but not
  // shifted, so its lean to x becomes a lean to z.
  expectNear(v.pos, vec3(300.0f - 8.0f, -8.0f - kNeighbourLowering, 8.0f));
  expectNear(v.normal, vec3(0.0f, own.y, own.x));
  EXPECT_EQ(v.material, 2.0f);
}

TEST(NeighbourMaps, GroundShowsOnlyOutsideTheMapAndWithinTheBand) {
  // Overlaps the map's east half and reaches 600 m beyond it.
  const PlanRect map{0, 0, 100, 100};
  ProjectNeighbour n = neighbourOf(700, 100, 0, vec2(50.0f, 0.0f), 10.0f);
  std::vector<MeshVertex> vertices;
  std::vector<uint32_t> indices;
  neighbourTerrainMesh(n, map, vertices, indices);
  ASSERT_FALSE(indices.empty());
  float furthest = 0.0f;
  for (const MeshVertex& v : vertices) furthest = std::max(furthest, v.pos.x);
  // At a 10 m cell the mesh steps 20 m, so the last square may cross the margin by up to one step.
  // Map and neighbour span the same z, which leaves x alone to decide.
  EXPECT_LE(furthest, 100.0f + kNeighbourMargin + 2.0f * 10.0f);
  EXPECT_GT(furthest, 100.0f + kNeighbourMargin);
  // Every triangle reaches the map's edge or lies beyond it.
  for (size_t i = 0; i < indices.size(); i += 3) {
    float maxX = 0.0f;
    for (size_t k = i; k < i + 3; ++k) maxX = std::max(maxX, vertices[indices[k]].pos.x);
    EXPECT_GE(maxX, 100.0f);
  }
}

TEST(NeighbourMaps, DeepWaterRaisesTheGroundToItsLevel) {
  // Of three samples a side every second is used, which leaves 2 x 2 vertices. Vertex 0 has 2 m of
  // water over ground at 0 and stands at 2.0 without the lowering; vertex 1 is dry and lowered.
  ProjectNeighbour n = neighbourOf(4, 4);
  float* water = n.network->terrain.mutableWater();
  water[0] = 2.0f;
  std::vector<MeshVertex> vertices;
  std::vector<uint32_t> indices;
  neighbourTerrainMesh(n, PlanRect{-10, -10, -5, -5}, vertices, indices);
  ASSERT_EQ(vertices.size(), 4u);
  EXPECT_EQ(vertices[0].pos.y, 2.0f);
  EXPECT_EQ(vertices[0].normal, vec3(0.0f, 1.0f, 0.0f));
  EXPECT_EQ(vertices[0].tint, vec3(0.3f, 0.4f, 0.5f));
  EXPECT_EQ(vertices[1].pos.y, -kNeighbourLowering);
  EXPECT_EQ(vertices[1].tint, vec3(0.4f, 0.44f, 0.38f));
}

TEST(NeighbourMaps, ARoadLeavingTheBandAndComingBackGivesTwoLines) {
  ProjectNeighbour n = neighbourOf(1000, 100, 0, vec2(100.0f, 0.0f));
  Network& net = *n.network;
  const uint32_t a = net.addNode(vec3(0.0f, 0.0f, 20.0f));
  const uint32_t b = net.addNode(vec3(0.0f, 0.0f, 80.0f));
  const uint32_t road = net.addRoad(a, b, Profile{});
  // The control points pull the road far out between two ends on the neighbour's low x edge, so
  // the band cuts it into a piece that keeps the start at z 20 and one that keeps the end at z 80.
  net.findRoad(road)->ctrl = {vec3(600.0f, 0.0f, 20.0f), vec3(600.0f, 0.0f, 80.0f)};
  net.addRoad(net.addNode(vec3(800.0f, 0.0f, 50.0f)), net.addNode(vec3(900.0f, 0.0f, 50.0f)),
              Profile{});  // wholly outside
  std::vector<NeighbourLine> lines;
  appendNeighbourLines(n, PlanRect{0, 0, 100, 100}, lines);
  ASSERT_EQ(lines.size(), 2u);
  for (const NeighbourLine& line : lines) {
    EXPECT_EQ(line.name, "North");
    EXPECT_GE(line.points.size(), 2u);
    for (const vec3& p : line.points) EXPECT_LE(p.x, 100.0f + kNeighbourMargin);
  }
  EXPECT_NEAR(lines[0].points.front().z, 20.0f, 1e-3f);
  EXPECT_NEAR(lines[1].points.back().z, 80.0f, 1e-3f);
}

TEST(NeighbourMaps, RoadEndsAtTheEdgeComeIntoTheMapFrame) {
  ProjectNeighbour n = neighbourOf(100, 100, 2, vec2(0.0f, 0.0f));
  Network& net = *n.network;
  // Only the node at x 0 lies on the terrain's edge; the one at 30 m is inside and gives no end.
  // Half a turn takes (0, 40) to (0, -40), while end.position keeps the neighbour's own frame.
  net.addRoad(net.addNode(vec3(0.0f, 1.5f, 40.0f)), net.addNode(vec3(30.0f, 1.5f, 40.0f)),
              Profile{});
  std::vector<NeighbourEnd> ends;
  appendNeighbourEnds(n, ends);
  ASSERT_EQ(ends.size(), 1u);
  expectNear(ends[0].position, vec3(0.0f, 1.5f, -40.0f));
  EXPECT_EQ(ends[0].side, vec2(1.0f, 0.0f));  // low x turned half round
  EXPECT_EQ(ends[0].file, "n.json");
  EXPECT_EQ(ends[0].end.position, vec3(0.0f, 1.5f, 40.0f));
}

TEST(NeighbourMaps, AnOwnEndIsBoundWithinHalfAMetre) {
  NeighbourEnd near;
  near.position = vec3(10.0f, 5.0f, 0.0f);
  const std::vector<NeighbourEnd> ends{near};
  // The 5 m difference in height does not count, as the distance is taken in plan.
  EXPECT_TRUE(endIsBound(vec3(10.4f, 0.0f, 0.0f), ends));
  EXPECT_FALSE(endIsBound(vec3(10.6f, 0.0f, 0.0f), ends));
  EXPECT_FALSE(endIsBound(vec3(10.0f, 0.0f, 0.0f), {}));
}

TEST(NeighbourMaps, OutlineEdgesTakeAPointAboutEveryFourMetres) {
  const struct {
    float length;
    int32_t points;
  } cases[] = {{0, 3}, {10, 3}, {11.9f, 3}, {12, 4}, {20, 6}, {100, 26}};
  // The rows fit one point per full 4 m plus one, but at least 3: 11.9 m gives 2 + 1 = 3 and 12 m
  // gives 3 + 1 = 4.
  for (const auto& c : cases) EXPECT_EQ(outlinePointCount(c.length), c.points) << c.length;
}

TEST(NeighbourMaps, PickingKeepsTheEarlierOfEquallyNearPoints) {
  const std::vector<vec2> points{{0, 0}, {20, 0}, {10, 10}, {10, -10}, {10, 1}};
  // Points 0 to 3 are each 10 px from the cursor and point 4 is 1 px away. With 4 switched off the
  // first of the tie wins, with 0 off as well it is 1, and a reach of 0.5 px finds nothing.
  EXPECT_EQ(nearestScreenPoint(points, {true, true, true, true, false}, {10, 0}, 14.0f), 0);
  EXPECT_EQ(nearestScreenPoint(points, {true, true, true, true, true}, {10, 0}, 14.0f), 4);
  EXPECT_EQ(nearestScreenPoint(points, {false, true, true, true, false}, {10, 0}, 14.0f), 1);
  EXPECT_EQ(nearestScreenPoint(points, {true, true, true, true, true}, {10, 0}, 0.5f), -1);
}

TEST(NeighbourMaps, BindingMovesTheNodeExactlyOntoTheEnd) {
  Editor editor(nullptr);
  const uint32_t node = editor.network.addNode(vec3(1.0f, 0.0f, 2.0f));
  NeighbourEnd end;
  end.position = vec3(1.3f, 4.25f, 2.2f);
  end.file = "east.json";
  end.name = "East";
  end.end.node = 17;
  editor.neighbourEnds = {NeighbourEnd{}, end};
  editor.bindNodeToNeighbour(node, 1);
  const Node* n = editor.network.findNode(node);
  EXPECT_EQ(n->pos, end.position);
  EXPECT_EQ(n->bindWorld, "east.json");
  EXPECT_EQ(n->bindNode, 17u);
  EXPECT_EQ(editor.statusText, "Bound to East (road end #17)");

  // A missing node or end changes nothing.
  setStatus(editor, "", 0.0f);
  // Index 2 is one past the two ends. The status was emptied first, so a message from these calls
  // would show.
  editor.bindNodeToNeighbour(node, 2);
  editor.bindNodeToNeighbour(node + 100, 1);
  editor.bindNodeToNeighbour(node, -1);
  EXPECT_EQ(editor.statusText, "");
}

}  // namespace
