/*
 * Runs the barrier, pier, tunnel and traffic tools through infrastructureToolFrame() with chosen
 * mouse pixels, then checks the map, the selection, the status text and the undo steps. The
 * fixture builds the road geometry and turns a position along and across a road into a pixel, so
 * the geometry cache has to be updated whenever a test moves a road. A two-click tool keeps its
 * first click in pendingSpan from one frame to the next, which is why the order of the frames
 * matters. The later tests call the panel and Inspector functions directly, without any mouse
 * input.
 */
#include "tools/infrastructure_tool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "editor/editor.h"
#include "editor/infrastructure_tool.h"
#include "model/enums.h"
#include "support/builders.h"
#include "support/one_step_edit.h"

using namespace tarvane;

namespace {

// A windowless Editor over a straight 300 m road along +x with sidewalks and
// a second road beside it at z 40, seen from above at an angle.
struct InfraToolTest : testing::Test {
  Editor editor{nullptr};
  uint32_t road = 0;
  uint32_t other = 0;

  void SetUp() override {
    Profile p;
    p.lanes = {laneOfType(LaneSidewalk, 2.0f, 0), laneOfType(LaneDriving, 3.5f, 1),
               laneOfType(LaneDriving, 3.5f, 1), laneOfType(LaneSidewalk, 2.0f, 0)};
    p.fitToLanes();
    Network& net = editor.network;
    road = net.addRoad(net.addNode(vec3(0.0f)), net.addNode(vec3(300.0f, 0.0f, 0.0f)), p);
    other = net.addRoad(net.addNode(vec3(0.0f, 0.0f, 40.0f)),
                        net.addNode(vec3(300.0f, 0.0f, 40.0f)), p);
    // There is no window and so nothing to upload to. This has to be set before the first update()
    // below.
    editor.geoCache.gpuUpload = false;
    editor.geoCache.update(net);
    // The target lies between the two roads, at z 0 and z 40, so that the tests can click on both
    // without moving the camera.
    editor.camera.target = vec3(50.0f, 0.0f, 10.0f);
    editor.camera.yaw = 0.0f;
    editor.camera.pitch = glm::radians(70.0f);
    editor.camera.distance = 90.0f;
    editor.viewportSize = vec2(1280.0f, 720.0f);
  }
  // Call this after markRoadDirty(), before asking at() for a pixel on a road that changed,
  // because at() reads the curve from the cache.
  void rebuild() { editor.geoCache.update(editor.network); }
  // The pixel of (s, t) on a road's surface.
  vec2 at(float s, float t, uint32_t id = 0) {
    // An id of 0 stands for the fixture's first road.
    id = id ? id : road;
    const RoadGeo* geo = editor.geoCache.findRoad(id);
    const Profile& p = editor.network.findRoad(id)->profile;
    vec2 out(0.0f);
    // The height comes from the profile at that very spot, so a point on a raised sidewalk
    // projects onto its surface.
    EXPECT_TRUE(editor.worldToScreen(geo->curve.pointAt(s, t, p.laneHeightAt(s, t)), out));
    return out;
  }
  // Halfway between the curb edges. The barrier tests click here, so the side a barrier lands on
  // comes from the placement setting and not from the pointer.
  float middleT() {
    float left = 0.0f, right = 0.0f;
    editor.network.findRoad(road)->profile.curbEdges(left, right);
    return 0.5f * (left + right);
  }
  // One frame of the tool. The input is built anew each time, so a click lasts for one frame,
  // while the pending span and the selection stay in the editor.
  void frame(vec2 pixel, bool click = false, bool mods = false) {
    editor.mousePos = pixel;
    Editor::InfraToolInput in;
    in.leftClicked = click;
    in.mods = mods;
    infrastructureToolFrame(editor, in);
  }
  // The mouse stays where the last frame left it; only the key is new.
  void escape() {
    Editor::InfraToolInput in;
    in.escape = true;
    infrastructureToolFrame(editor, in);
  }
};

}  // namespace

TEST_F(InfraToolTest, BothEdgesOnTheWholeRoadAddsTwoLeftFirst) {
  editor.tool = ToolBarriers;
  editor.infrastructure.barrierPlacement = PlaceBothEdges;
  frame(at(40.0f, middleT()));
  EXPECT_TRUE(editor.previewVisible);
  // Counted after the hover frame, so the one step checked below belongs to the click alone,
  // although that click adds two barriers.
  const size_t steps = editor.undoStepCount();
  frame(at(40.0f, middleT()), true);
  const std::vector<Barrier>& made = editor.network.barriers;
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0].line, LineLeftEdge);
  EXPECT_EQ(made[1].line, LineRightEdge);
  EXPECT_FLOAT_EQ(made[0].s0, 0.0f);
  EXPECT_NEAR(made[0].s1, editor.geoCache.findRoad(road)->curve.length, 1e-3f);
  EXPECT_NE(made[0].id, made[1].id);
  // The first of the pair, the left one, ends up selected.
  EXPECT_EQ(editor.selected, (ItemRef{ItemBarrier, made[0].id, -1}));
  EXPECT_EQ(editor.undoStepCount(), steps + 1);
  EXPECT_TRUE(editor.dirty);
}

TEST_F(InfraToolTest, TwoClickStretchNeedsAMetreAndCanBeDropped) {
  editor.tool = ToolBarriers;
  // With this off, the first click only marks a start and the second one ends the barrier.
  editor.infrastructure.barrierWholeRoad = false;
  editor.infrastructure.barrierPlacement = PlaceRightEdge;
  frame(at(40.0f, middleT()));
  EXPECT_FALSE(editor.previewVisible);
  frame(at(40.0f, middleT()), true);
  ASSERT_TRUE(editor.pendingSpan.active);
  EXPECT_EQ(editor.statusText, "Now click where the barrier ends (Esc cancels)");
  EXPECT_FLOAT_EQ(editor.statusSeconds, 3.0f);
  // Taken from the stored span rather than assumed to be 40, because the first click went through
  // a pixel and back. The half metre below is measured from the real start.
  const float s = editor.pendingSpan.s;

  // Under a metre: no preview, and the click places nothing.
  const vec2 near = at(s + 0.5f, middleT());
  frame(near);
  EXPECT_FALSE(editor.previewVisible);
  frame(near, true);
  EXPECT_TRUE(editor.network.barriers.empty());
  EXPECT_TRUE(editor.pendingSpan.active);

  // Another road neither previews nor places.
  frame(at(70.0f, middleT(), other), true);
  EXPECT_TRUE(editor.network.barriers.empty());

  escape();
  EXPECT_FALSE(editor.pendingSpan.active);
  frame(at(40.0f, middleT()), true);
  ASSERT_TRUE(editor.pendingSpan.active);
  editor.contextMenu.contextMenuRequest = true;
  // This frame carries a menu request and also a click that would complete a 30 m barrier. The
  // cancel wins, so the span ends and nothing is placed.
  frame(at(70.0f, middleT()), true);
  // Reset by hand so that the frames below are not taken for cancels too.
  editor.contextMenu.contextMenuRequest = false;
  EXPECT_FALSE(editor.pendingSpan.active);
  EXPECT_TRUE(editor.network.barriers.empty());

  frame(at(40.0f, middleT()), true);
  frame(at(70.0f, middleT()));
  EXPECT_TRUE(editor.previewVisible);
  frame(at(70.0f, middleT()), true);
  ASSERT_EQ(editor.network.barriers.size(), 1u);
  // The ends come back from pixels, hence the half metre of tolerance.
  EXPECT_NEAR(editor.network.barriers[0].s0, 40.0f, 0.5f);
  EXPECT_NEAR(editor.network.barriers[0].s1, 70.0f, 0.5f);
  EXPECT_FALSE(editor.pendingSpan.active);
}

TEST_F(InfraToolTest, TunnelsByTwoClicksInEitherOrder) {
  editor.tool = ToolTunnels;
  frame(at(80.0f, 0.0f), true);
  ASSERT_TRUE(editor.pendingSpan.active);
  EXPECT_EQ(editor.statusText, "Now click where the tunnel ends (Esc cancels)");

  struct Refusal {
    vec2 pixel;
    const char* text;
  };
  // The span started at 80 m, so a click at 77 m would make a tunnel of 3 m, under the limit of 4.
  // The second click is on the other road. Each refusal keeps the first click, so the user can try
  // again.
  const Refusal refusals[] = {
      {at(77.0f, 0.0f), "A tunnel is at least 4 m long"},
      {at(20.0f, 0.0f, other), "End the tunnel on the same road"},
  };
  for (const Refusal& r : refusals) {
    frame(r.pixel, true);
    EXPECT_EQ(editor.statusText, r.text);
    EXPECT_FLOAT_EQ(editor.statusSeconds, 2.0f);
    EXPECT_TRUE(editor.pendingSpan.active);
    EXPECT_TRUE(editor.network.tunnels.empty());
  }

  // The end is clicked before the start along the road: 80 m first, then 20 m. The tunnel still
  // runs from the smaller to the larger distance.
  frame(at(20.0f, 0.0f), true);
  ASSERT_EQ(editor.network.tunnels.size(), 1u);
  const Tunnel& t = editor.network.tunnels[0];
  EXPECT_NEAR(t.s0, 20.0f, 0.5f);
  EXPECT_NEAR(t.s1, 80.0f, 0.5f);
  EXPECT_FALSE(t.autoPlaced);
  EXPECT_EQ(editor.selected, (ItemRef{ItemTunnel, t.id, -1}));
  EXPECT_FALSE(editor.pendingSpan.active);
}

TEST_F(InfraToolTest, FillingAFlatRoadPlacesNothingAndKeepsTheStep) {
  editor.tool = ToolPiers;
  editor.infrastructure.pierFill = true;
  const size_t steps = editor.undoStepCount();
  frame(at(40.0f, 0.0f), true);
  EXPECT_TRUE(editor.network.piers.empty());
  EXPECT_EQ(editor.statusText, "This road has no elevated parts to stand on piers");
  // The step is taken even though the road is flat and no pier comes of it. Code that counts steps
  // has to allow for that.
  EXPECT_EQ(editor.undoStepCount(), steps + 1);
  EXPECT_EQ(editor.selected, (ItemRef{ItemRoad, road, -1}));

  editor.infrastructure.pierFill = false;
  editor.infrastructure.pierAtPointer = true;
  frame(at(40.0f, 5.0f), true);
  ASSERT_EQ(editor.network.piers.size(), 1u);
  // With pierAtPointer on, the pier stands at the pointer's distance across the road, here 5 m,
  // instead of at a fixed place.
  EXPECT_NEAR(editor.network.piers[0].lateral, 5.0f, 0.3f);
  EXPECT_EQ(editor.selected, (ItemRef{ItemPier, editor.network.piers[0].id, -1}));
}

TEST_F(InfraToolTest, NoIdLeftRefusesWithTheMapAsItWas) {
  // The road rises to 12 m so that filling it would place piers.
  editor.network.findNode(editor.network.findRoad(road)->b)->pos.y = 12.0f;
  editor.markRoadDirty(road);
  rebuild();
  // One past the last id means that no new item can be numbered.
  editor.network.nextId = Network::kLastId + 1;
  struct Case {
    int32_t tool;
    bool fill;
  };
  const Case cases[] = {
      {ToolBarriers, false}, {ToolPiers, false}, {ToolPiers, true}, {ToolTunnels, false}};
  for (const Case& c : cases) {
    editor.tool = c.tool;
    editor.infrastructure.pierFill = c.fill;
    // Cleared so that each case has to write the message itself and cannot pass on the text of the
    // case before.
    editor.statusText.clear();
    // A tunnel needs a first click before the next one could place anything. The steps are counted
    // after it, so only the refused click is measured.
    if (c.tool == ToolTunnels) frame(at(150.0f, 0.0f), true);
    const size_t steps = editor.undoStepCount();
    frame(at(200.0f, 0.0f), true);
    EXPECT_TRUE(editor.network.barriers.empty()) << c.tool;
    EXPECT_TRUE(editor.network.piers.empty()) << c.tool;
    EXPECT_TRUE(editor.network.tunnels.empty()) << c.tool;
    EXPECT_EQ(editor.undoStepCount(), steps) << c.tool;
    EXPECT_EQ(editor.statusText, editor.network.noIdLeftText()) << c.tool << " " << c.fill;
    // A refusal must not move the counter either.
    EXPECT_EQ(editor.network.nextId, Network::kLastId + 1);
  }
}

TEST_F(InfraToolTest, TrafficClicksPickRoadsAndNodes) {
  editor.tool = ToolTraffic;
  // A stale node, put there to show that a plain click replaces the whole traffic selection, nodes
  // included.
  editor.traffic.nodes = {99};
  frame(at(40.0f, 0.0f), true);
  EXPECT_TRUE(editor.traffic.nodes.empty());
  EXPECT_EQ(editor.traffic.roads, (std::vector<uint32_t>{road}));
  EXPECT_EQ(editor.selected, ItemRef{});
  // With the modifier held, a click toggles: the second road joins the first, and the same two
  // clicks again take both out.
  frame(at(40.0f, 0.0f, other), true, true);
  EXPECT_EQ(editor.traffic.roads, (std::vector<uint32_t>{road, other}));
  frame(at(40.0f, 0.0f), true, true);
  frame(at(40.0f, 0.0f, other), true, true);
  EXPECT_TRUE(editor.traffic.roads.empty());

  // A node handle on the road's end wins over the road under it.
  const uint32_t end = editor.network.findRoad(road)->a;
  vec2 pixel(0.0f);
  ASSERT_TRUE(editor.worldToScreen(editor.network.findNode(end)->pos, pixel));
  frame(pixel, true);
  EXPECT_EQ(editor.traffic.nodes, (std::vector<uint32_t>{end}));
  EXPECT_TRUE(editor.traffic.roads.empty());
}

TEST_F(InfraToolTest, UndergroundScanTunnelsOnceWhereTheGroundCoversTheRoad) {
  size_t steps = editor.undoStepCount();
  tunnelUndergroundRoads(editor);
  // A scan that finds nothing still leaves an undo step, as it does once more at the end of this
  // test.
  EXPECT_EQ(editor.statusText, "No road runs under the ground");
  EXPECT_EQ(editor.undoStepCount(), steps + 1);

  // A ridge 20 m high over the first road from x 100 to 110 (samples every 2 m).
  Terrain& terrain = editor.network.terrain;
  float* h = terrain.mutableHeights();
  for (int32_t j = 0; j < terrain.resZ; ++j)
    for (int32_t i = 0; i < terrain.resX; ++i) {
      const float x = terrain.originX + float(i) * terrain.cell;
      const float z = terrain.originZ + float(j) * terrain.cell;
      // The limit of 10 m in z keeps the ridge away from the second road at z 40, so only the
      // first road can get a tunnel.
      if (x >= 100.0f && x <= 110.0f && std::fabs(z) <= 10.0f)
        h[size_t(j) * size_t(terrain.resX) + size_t(i)] = 20.0f;
    }
  terrain.updateHeightRange();
  tunnelUndergroundRoads(editor);
  ASSERT_EQ(editor.network.tunnels.size(), 1u);
  const Tunnel& t = editor.network.tunnels[0];
  EXPECT_EQ(t.road, road);
  // The samples at x 98 and 112 are still at 0 and those at 100 and 110 are at 20. The ground
  // therefore slopes up from 98 and is back down at 112, which gives a tunnel 2 m longer at each
  // end than the ridge's top.
  EXPECT_NEAR(t.s0, 98.0f, 0.05f);
  EXPECT_NEAR(t.s1, 112.0f, 0.05f);
  EXPECT_FLOAT_EQ(t.diameter, 0.0f);
  EXPECT_FALSE(t.autoPlaced);
  EXPECT_EQ(editor.statusText, "1 tunnels placed");

  steps = editor.undoStepCount();
  // The road is still under the ridge, but the tunnel from the first scan already covers that
  // stretch, so none is added.
  tunnelUndergroundRoads(editor);
  EXPECT_EQ(editor.network.tunnels.size(), 1u);
  EXPECT_EQ(editor.statusText, "No road runs under the ground");
  EXPECT_EQ(editor.undoStepCount(), steps + 1);
}

TEST_F(InfraToolTest, PanelSwitchesAndRemovals) {
  editor.pendingSpan = PendingSpan{true, road, 10.0f, 0.0f};
  // Only a real change of the switch drops the pending first click.
  setBarrierWholeRoad(editor, true);  // already so: nothing changes
  EXPECT_TRUE(editor.pendingSpan.active);
  setBarrierWholeRoad(editor, false);
  EXPECT_FALSE(editor.pendingSpan.active);

  editor.traffic.roads = {road};
  editor.traffic.nodes = {1};
  // Changing the mode empties both lists, since a choice made in one mode must not carry over to
  // the other.
  setRoutesMode(editor, true);
  EXPECT_TRUE(editor.traffic.roads.empty());
  EXPECT_TRUE(editor.traffic.nodes.empty());

  editor.network.piers.push_back(Pier{editor.network.nextId++, road, 20.0f, 0.0f, 0.0f});
  editor.network.piers.push_back(Pier{editor.network.nextId++, other, 20.0f, 0.0f, 0.0f});
  const size_t steps = editor.undoStepCount();
  // With nothing selected, or only a node, there is no road to work on: the id is 0, both piers
  // stay and no step is taken.
  for (const ItemRef& none : {ItemRef{}, ItemRef{ItemNode, editor.network.findRoad(road)->a, -1}}) {
    editor.selected = none;
    EXPECT_EQ(selectedRoadId(editor), 0u);
    removeSelectedRoadPiers(editor);
  }
  EXPECT_EQ(editor.network.piers.size(), 2u);
  EXPECT_EQ(editor.undoStepCount(), steps);
  // A selected curve point carries the id of its road, so the command works on that road and
  // leaves the other road's pier alone.
  editor.selected = ItemRef{ItemCurvePoint, road, 0};
  removeSelectedRoadPiers(editor);
  ASSERT_EQ(editor.network.piers.size(), 1u);
  EXPECT_EQ(editor.network.piers[0].road, other);
}

TEST_F(InfraToolTest, FillingEveryRoadWithoutIdsKeepsTheMap) {
  // Raises the far end of both roads to 12 m. Node heights are changed in place, so the loop over
  // the same list stays valid.
  for (const Node& n : editor.network.nodes)
    if (n.pos.x > 1.0f) editor.network.findNode(n.id)->pos.y = 12.0f;
  for (const Road& r : editor.network.roads) editor.markRoadDirty(r.id);
  rebuild();
  fillEveryElevatedRoad(editor);
  const size_t placed = editor.network.piers.size();
  ASSERT_GT(placed, 2u);
  EXPECT_EQ(editor.statusText, std::to_string(placed) + " piers placed");

  // Room for the first road's piers but not the second's.
  editor.network.nextId = Network::kLastId + 1 - uint32_t(placed / 2);
  const std::vector<Pier> before = editor.network.piers;
  const size_t steps = editor.undoStepCount();
  const uint32_t next = editor.network.nextId;
  fillEveryElevatedRoad(editor);
  EXPECT_EQ(editor.network.nextId, next);
  EXPECT_EQ(editor.network.piers.size(), before.size());
  // An equal count could also come from new piers put in place of the old ones, so the first id is
  // compared as well. The failed run must leave piers, counter and undo steps as they were.
  EXPECT_EQ(editor.network.piers[0].id, before[0].id);
  EXPECT_EQ(editor.undoStepCount(), steps);
  EXPECT_EQ(editor.statusText, editor.network.noIdLeftText());
}

// The Inspector's barrier, tunnel and area edits: one step each, the item
// changed, its road marked (a tunnel's end points too) and the map changed;
// undo puts the item back.
TEST_F(InfraToolTest, InspectorEditsAreOneStepEach) {
  Network& net = editor.network;
  const uint32_t barrier = net.nextId++;
  net.barriers.push_back(Barrier{barrier, road, 0, 20.0f, 60.0f, 1, 0.0f});
  const uint32_t tunnel = net.nextId++;
  net.tunnels.push_back(Tunnel{tunnel, other, 10.0f, 50.0f});
  const uint32_t area = net.nextId++;
  net.areas.push_back(Area{area, road, AreaPainted, {vec2(5.0f, 0.0f), vec2(9.0f, 1.0f)}});
  rebuild();
  GeoCache& cache = editor.geoCache;
  const uint32_t tunnelStart = net.findRoad(other)->a, tunnelEnd = net.findRoad(other)->b;
  // One Inspector edit: the call, a reading of the value it changes, and the road that must be
  // marked. The probes look the item up by id each time, because a pointer kept across an undo
  // could dangle.
  struct Case {
    const char* name;
    std::function<void()> edit;
    std::function<std::string()> probe;
    uint32_t road;
  };
  const Case cases[] = {
      {"barrier type", [&] { setBarrierKind(editor, barrier, 2); },
       [&] { return std::to_string(net.findBarrier(barrier)->kind); }, road},
      {"barrier line", [&] { setBarrierLine(editor, barrier, 0); },
       [&] { return std::to_string(net.findBarrier(barrier)->line); }, road},
      {"barrier along the whole road", [&] { barrierAlongWholeRoad(editor, barrier); },
       [&] {
         const Barrier* b = net.findBarrier(barrier);
         return std::to_string(b->s0) + " " + std::to_string(b->s1);
       },
       road},
      {"tunnel over the whole road", [&] { tunnelOverWholeRoad(editor, tunnel); },
       [&] {
         const Tunnel* t = net.findTunnel(tunnel);
         return std::to_string(t->s0) + " " + std::to_string(t->s1);
       },
       other},
      {"area kind", [&] { setAreaKind(editor, area, AreaRaisedIsland); },
       [&] { return std::to_string(net.findArea(area)->kind); }, road},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectOneStepEdit(editor, c.edit, c.probe,
                      [&] { return cache.dirtyRoads.count(c.road) == 1 && editor.dirty; });
  }
  // The helper has undone the edit, so the tunnel ends at 50 m again. The edit is then made once
  // more to check its result.
  EXPECT_FLOAT_EQ(net.findTunnel(tunnel)->s1, 50.0f);
  tunnelOverWholeRoad(editor, tunnel);
  EXPECT_NEAR(net.findTunnel(tunnel)->s1, 300.0f, 0.01f);
  // Each count is 0 or 1, so a sum of 2 means that both end nodes were marked.
  EXPECT_EQ(cache.dirtyNodes.count(tunnelStart) + cache.dirtyNodes.count(tunnelEnd), 2u);

  // Gone, or a road without geometry: no step.
  const size_t steps = editor.undoStepCount();
  setBarrierKind(editor, 9999, 1);
  setAreaKind(editor, 9999, AreaPainted);
  tunnelOverWholeRoad(editor, 9999);
  // The barrier exists but now names a road that does not, so there is no length to stretch it
  // along.
  net.findBarrier(barrier)->road = 9999;
  barrierAlongWholeRoad(editor, barrier);
  EXPECT_EQ(editor.undoStepCount(), steps);
}
