/*
 * Checks the editor's Inspector without a window: which view a selection leads to, the texts shown
 * for lanes and roads, and the edits its controls make to the network. The fixture builds a small
 * map and brings the geometry cache up to date; a test then sets the selection or calls an edit
 * directly and reads back the network, the undo step count and the cache's rebuild marks. Edits
 * that succeed are expected to add one undo step, refused ones none. Two table tests run many
 * edits over one shared map, so their cases rely on undo restoring it in between.
 */
#include "editor/inspector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "model/country.h"
#include "support/builders.h"
#include "support/one_step_edit.h"

using namespace tarvane;

namespace {

// A windowless Editor on a plain map: a straight road from `west` to
// `east` and a three-way node `hub` with three straight roads.
struct InspectorTest : testing::Test {
  Editor editor{nullptr};
  uint32_t west = 0, east = 0, road = 0;
  uint32_t hub = 0;
  std::vector<uint32_t> arms;     // roads at the hub
  std::vector<uint32_t> armEnds;  // their far nodes

  // Arms are added from the hub outwards, so the hub is the A end of each one; the marking tests
  // depend on that. The geometry cache is filled here because some tests read curves from it, and
  // `dirty` is cleared last so that a later true value can only come from the edit under test.
  void SetUp() override {
    Network& net = editor.network;
    west = net.addNode(vec3(-100.0f, 0.0f, -100.0f));
    east = net.addNode(vec3(-40.0f, 0.0f, -100.0f));
    road = net.addRoad(west, east, driving(2));
    hub = net.addNode(vec3(100.0f, 0.0f, 100.0f));
    for (vec3 d : {vec3(50, 0, 0), vec3(-50, 0, 0), vec3(0, 0, 50)}) {
      const uint32_t end = net.addNode(vec3(100.0f, 0.0f, 100.0f) + d);
      armEnds.push_back(end);
      arms.push_back(net.addRoad(hub, end, driving(2)));
    }
    editor.geoCache.update(net);
    editor.dirty = false;
  }
};

}  // namespace

// The list and the primary item are set separately. Two or more listed items give the summary
// whatever the primary is; with one or none listed, the primary decides.
TEST_F(InspectorTest, ViewFollowsTheSelection) {
  struct Case {
    const char* name;
    std::vector<ItemRef> list;
    ItemRef primary;
    int32_t view;
  };
  // A point's view depends on how many roads meet there: `west` has one and shows as a road point,
  // `hub` has three and shows as an intersection. A curve point leads to its road's view. Lane
  // numbers start at 0, so with two lanes, lane 2 is already past the end and shows nothing.
  const std::vector<Case> cases = {
      {"nothing", {}, {}, ViewMapSummary},
      {"two items with a road primary",
       {{ItemNode, west, -1}, {ItemNode, east, -1}},
       {ItemRoad, road, -1},
       ViewSelectionSummary},
      {"one item shows its own view", {{ItemNode, west, -1}}, {ItemRoad, road, -1}, ViewRoad},
      {"a road point", {}, {ItemNode, west, -1}, ViewRoadPoint},
      {"an intersection", {}, {ItemNode, hub, -1}, ViewIntersection},
      {"a curve point", {}, {ItemCurvePoint, road, 0}, ViewRoad},
      {"a missing road", {}, {ItemRoad, 9999, -1}, ViewNothing},
      {"a lane", {}, {ItemLane, road, 1}, ViewLane},
      {"a lane past the profile", {}, {ItemLane, road, 2}, ViewNothing},
  };
  for (const Case& c : cases) {
    editor.selection = c.list;
    editor.selected = c.primary;
    EXPECT_EQ(inspectorView(editor), c.view) << c.name;
  }
  // From here the state builds up from check to check. The lane list stays filled while the
  // primary is cleared and roads are chosen, and the bulk view still wins; the traffic tool then
  // overrides that although the roads remain selected.
  editor.selection.clear();
  editor.selected = ItemRef{ItemLane, road, 1};
  editor.laneSelection = {{ItemLane, road, 0}, {ItemLane, road, 1}};
  EXPECT_EQ(inspectorView(editor), ViewMultiLane);
  editor.selected = ItemRef{};
  editor.selectedRoads = {road, arms[0]};
  EXPECT_EQ(inspectorView(editor), ViewBulkRoads);
  editor.tool = ToolTraffic;
  EXPECT_EQ(inspectorView(editor), ViewTrafficInspector);
}

TEST_F(InspectorTest, LaneEndsTextAppearsPastOneCentimetre) {
  struct Case {
    float off;
    std::string text;
  };
  const std::vector<Case> cases = {{0.0f, ""},
                                   {0.01f, ""},
                                   {-0.01f, ""},
                                   {0.011f, " (A 3.51, B 3.50)"},
                                   {-0.011f, " (A 3.49, B 3.50)"}};
  for (const Case& c : cases) {
    Profile p = driving(2);
    p.easeA.a = 0.0f;
    p.easeA.len = 10.0f;
    // There is one offset per lane boundary, so two lanes need three. Lane 0 lies between
    // boundaries 0 and 1, which move by 0 and `off`, so its width changes. Lane 1 lies between two
    // boundaries that both move by `off`: it shifts sideways but keeps its width, hence its empty
    // text.
    p.easeA.d = {0.0f, c.off, c.off};  // lane 0 narrows or widens at the start
    EXPECT_EQ(laneEndsText(p, 0, 60.0f, true), c.text) << c.off;
    EXPECT_EQ(laneEndsText(p, 1, 60.0f, true), "") << c.off;
  }
}

TEST_F(InspectorTest, LaneRowDetail) {
  Profile p = driving(2);
  p.lanes[1].dir = -1;
  EXPECT_EQ(laneRowDetail(p, 0, 60.0f, true), "3.50 m  A to B");
  EXPECT_EQ(laneRowDetail(p, 1, 60.0f, false), "3.50 m  B to A");
  // A lane with dir 0 has no direction to print, yet the gaps on both sides of the direction stay,
  // which is why four spaces precede "carved" in the expected text.
  p.lanes[0].dir = 0;
  p.shape.resize(3);
  // Shape 1 belongs to the boundary between the two lanes, so one width point there marks both of
  // them as carved, even though its offset is zero and the printed width remains 3.50.
  p.shape[1] = {WidthPoint{30.0f, 0.0f, 0}};
  EXPECT_EQ(laneRowDetail(p, 0, 60.0f, true), "3.50 m    carved");
  EXPECT_EQ(laneRowDetail(p, 1, 60.0f, true), "3.50 m  B to A  carved");
}

// A speed of 0 on a lane means that no limit is set. One lane with a limit is enough to drop the
// "none set" remark, and with several the highest counts: 80 and 100 give 100. The fallback is 80
// km/h, shown as 50 mph for the US.
TEST_F(InspectorTest, DesignSpeedText) {
  Road r;
  r.profile = driving(2);
  setCurrentCountry("");
  EXPECT_EQ(designSpeedText(r),
            "Design speed 80 km/h (the lanes' highest speed limit; none set, so 80)");
  r.profile.lanes[1].speed = 80.0f;
  EXPECT_EQ(designSpeedText(r), "Design speed 80 km/h (the lanes' highest speed limit)");
  r.profile.lanes[0].speed = 100.0f;
  EXPECT_EQ(designSpeedText(r), "Design speed 100 km/h (the lanes' highest speed limit)");
  r.profile.lanes[0].speed = r.profile.lanes[1].speed = 0.0f;
  setCurrentCountry("US");
  EXPECT_EQ(designSpeedText(r),
            "Design speed 50 mph (the lanes' highest speed limit; none set, so 80)");
  // The country is kept outside the road and the editor, so it outlives this test. Leaving it at
  // US would make speed texts in later tests come out in mph.
  setCurrentCountry("");
}

// Two measures are at work: the range limit uses the distance in plan, so 24 m passes and 26 m
// fails whatever the height, while the choice between ends in range uses the 3D distance. In the
// last check the first end is nearest in plan at 10 m but 14.1 m away in 3D, so it loses to the
// two at 12 m, of which index 1 comes first.
TEST_F(InspectorTest, NearestNeighbourEndWithinPlanRange) {
  auto end = [](vec3 p) {
    EdgeRoadEnd e;
    e.position = p;
    return e;
  };
  const vec3 node(0.0f, 0.0f, 0.0f);
  // 24 m in plan and 18 m up: 30 m in 3D, still found.
  EXPECT_EQ(nearestNeighbourEnd({end(vec3(24.0f, 18.0f, 0.0f))}, node), 0);
  EXPECT_EQ(nearestNeighbourEnd({end(vec3(26.0f, 0.0f, 0.0f))}, node), -1);
  EXPECT_EQ(nearestNeighbourEnd({}, node), -1);
  // The nearest in 3D wins; on a tie the earlier one stays.
  EXPECT_EQ(nearestNeighbourEnd({end(vec3(10.0f, 10.0f, 0.0f)), end(vec3(0.0f, 0.0f, 12.0f)),
                                 end(vec3(12.0f, 0.0f, 0.0f))},
                                node),
            1);
}

// Intersections and curve points are also part of the `points` total: three road points and the
// hub make 4, and the curve point added later makes 5. A road counts through its nodes only when
// both its ends are listed, so the other two arms at the hub are left out.
TEST_F(InspectorTest, SelectionCounts) {
  editor.selection = {
      {ItemNode, west, -1}, {ItemNode, east, -1}, {ItemNode, hub, -1}, {ItemNode, armEnds[0], -1}};
  SelectionCounts c = selectionCounts(editor);
  EXPECT_EQ(c.points, 4);
  EXPECT_EQ(c.roadPoints, 3);
  EXPECT_EQ(c.intersections, 1);
  EXPECT_EQ(c.curvePoints, 0);
  EXPECT_EQ(c.roads, 2);  // both ends of `road` and of arms[0]
  // The road needs a curve point before one can be selected, so index 0 is created here directly
  // on the network, with no undo step.
  editor.network.findRoad(road)->ctrl.push_back(vec3(-70.0f, 0.0f, -90.0f));
  editor.selection.push_back({ItemCurvePoint, road, 0});
  c = selectionCounts(editor);
  EXPECT_EQ(c.curvePoints, 1);
  EXPECT_EQ(c.points, 5);
  // Range roads count once, also when both their ends are listed.
  editor.rangeRoads = {arms[1], road, 9999};
  c = selectionCounts(editor);
  EXPECT_EQ(c.roads, 3);
  EXPECT_EQ(size_t(c.roads), editor.selectedRoadIds().size());
}

// Resizing keeps the ground at its world position and grows or cuts the map evenly around the
// centre. The old map spans (513 - 1) * 2 = 1024 m, from -512 to 512; at 2048 m in x it spans
// -1024 to 1024, while z stays as it was. The cell size is unchanged, so the sample count grows
// instead.
TEST_F(InspectorTest, MapSizeRelaysAboutTheCentre) {
  Terrain& t = editor.network.terrain;
  t.resX = t.resZ = 513;
  t.cell = 2.0f;
  t.originX = t.originZ = -512.0f;
  float* h = t.mutableHeights();
  // A hill at (100, 100).
  for (int32_t j = 0; j < t.resZ; ++j)
    for (int32_t i = 0; i < t.resX; ++i) {
      const float x = t.originX + float(i) * t.cell - 100.0f;
      const float z = t.originZ + float(j) * t.cell - 100.0f;
      // A cone 20 m high that falls 1 m per metre, which makes heights easy to predict: 20 at its
      // top and 10 at a point 10 m away. If the resize shifted the samples, these values would
      // move.
      h[size_t(j) * 513 + size_t(i)] = std::max(0.0f, 20.0f - std::sqrt(x * x + z * z));
    }
  // The heights were written through a raw pointer, so the height range has to be brought up to
  // date by hand.
  t.updateHeightRange();
  const Network before = editor.network;

  resizeMap(editor, vec2(2048.0f, 1024.0f));
  const Terrain& n = editor.network.terrain;
  EXPECT_FLOAT_EQ(n.originX, -1024.0f);
  EXPECT_FLOAT_EQ(n.originZ, -512.0f);
  EXPECT_FLOAT_EQ(n.maxCorner().x, 1024.0f);
  EXPECT_FLOAT_EQ(n.maxCorner().y, 512.0f);
  EXPECT_FLOAT_EQ(n.cell, 2.0f);
  EXPECT_NEAR(n.heightAt(100.0f, 100.0f), 20.0f, 1e-4f);
  EXPECT_NEAR(n.heightAt(110.0f, 100.0f), 10.0f, 1e-4f);
  // Ground outside the old map starts at height 0, and its water level is NaN, which stands for no
  // water.
  EXPECT_FLOAT_EQ(n.heightAt(-900.0f, 0.0f), 0.0f);
  EXPECT_FLOAT_EQ(n.heightAt(900.0f, 300.0f), 0.0f);
  EXPECT_TRUE(std::isnan(n.waterAt(900.0f, 0.0f)));
  // The new layout touches the whole map, so everything is marked for rebuilding, and it is still
  // a single undo step.
  EXPECT_TRUE(editor.geoCache.allDirty);
  EXPECT_EQ(editor.undoStepCount(), 1u);

  editor.undo();
  EXPECT_FLOAT_EQ(editor.network.terrain.originX, -512.0f);
  EXPECT_EQ(editor.network.terrain.resX, 513);
  EXPECT_NEAR(editor.network.terrain.heightAt(100.0f, 100.0f), 20.0f, 1e-4f);
  (void)before;
}

// The old map is (65 - 1) * 2 = 128 m wide and flooded to its edges at 64 m. Widened to 200 m it
// reaches 100 m, so x = 90 lies in the added strip and must be dry, while the middle keeps its
// level of 1.5.
TEST_F(InspectorTest, MapSizeKeepsWaterAndClamps) {
  Terrain& t = editor.network.terrain;
  t.resX = t.resZ = 65;
  t.cell = 2.0f;
  t.originX = t.originZ = -64.0f;
  float* w = t.mutableWater();
  for (size_t i = 0; i < 65 * 65; ++i) w[i] = 1.5f;
  const Terrain wide = relaidTerrain(t, 200.0f, 128.0f);
  EXPECT_FLOAT_EQ(wide.waterAt(0.0f, 0.0f), 1.5f);
  EXPECT_TRUE(std::isnan(wide.waterAt(90.0f, 0.0f)));

  // Each side is clamped on its own to 16..8192 m. NaN compares false with everything, so a plain
  // comparison could let it through; here it has to end up at the lower limit.
  EXPECT_EQ(clampMapSize(vec2(4.0f, 9000.0f)), vec2(16.0f, 8192.0f));
  EXPECT_EQ(clampMapSize(vec2(NAN, 100.0f)), vec2(16.0f, 100.0f));
  // The lower limit also holds when the terrain is laid out directly with a size that was not
  // clamped before.
  const Terrain tiny = relaidTerrain(t, 1.0f, 1.0f);
  EXPECT_FLOAT_EQ(tiny.maxCorner().x - tiny.originX, 16.0f);
}

TEST_F(InspectorTest, RefusedActionsLeaveNoStep) {
  // A dissolve at a node that does not join two roads is refused.
  editor.selected = ItemRef{ItemNode, hub, -1};
  editor.selection = {{ItemNode, hub, -1}};
  EXPECT_FALSE(dissolvePoint(editor, hub));
  EXPECT_EQ(editor.undoStepCount(), 0u);
  // Although the dissolve is refused and leaves no undo step, it still clears both the list and
  // the primary item.
  EXPECT_EQ(editor.selected, ItemRef{});
  EXPECT_TRUE(editor.selection.empty());

  // A fold back where no split is.
  EXPECT_FALSE(foldBackIntoLanes(editor, west, road));
  EXPECT_EQ(editor.undoStepCount(), 0u);
  EXPECT_EQ(editor.statusText, "Could not fold this road back");

  // A detach where one road ends, as the context menu's: no step, and the
  // map not marked changed.
  EXPECT_FALSE(detachRoadsAt(editor, west));
  EXPECT_EQ(editor.undoStepCount(), 0u);
  EXPECT_FALSE(editor.dirty);
}

// Unlike a refused dissolve, a refused split leaves the selection alone. A split needs new ids for
// the middle node and the added road, so with none left the network must stay untouched and the
// status line must give the reason.
TEST_F(InspectorTest, SplitMiddleRefusedKeepsSelection) {
  editor.selected = ItemRef{ItemRoad, road, -1};
  editor.network.nextId = Network::kLastId + 1;  // no id left
  const size_t roads = editor.network.roads.size();
  EXPECT_FALSE(splitRoadMiddle(editor, road));
  EXPECT_EQ(editor.undoStepCount(), 0u);
  EXPECT_EQ(editor.selected, (ItemRef{ItemRoad, road, -1}));
  EXPECT_EQ(editor.network.roads.size(), roads);
  EXPECT_EQ(editor.statusText, editor.network.noIdLeftText());

  // 1000 is well above the few ids the fixture has used, so new records cannot collide with
  // existing ones.
  editor.network.nextId = 1000;
  ASSERT_TRUE(splitRoadMiddle(editor, road));
  EXPECT_EQ(editor.undoStepCount(), 1u);
  EXPECT_EQ(editor.selected.kind, ItemNode);
  const Node* middle = editor.network.findNode(editor.selected.id);
  ASSERT_NE(middle, nullptr);
  // The road runs from x = -100 to x = -40, so its middle is at -70.
  EXPECT_NEAR(middle->pos.x, -70.0f, 0.5f);
}

TEST_F(InspectorTest, RemovePiersKeepsTheOthersInOrder) {
  Network& net = editor.network;
  // The piers of `road` are interleaved with the others, so a removal that swaps in the last
  // element would upset the order checked below.
  for (uint32_t r : {road, arms[0], road, arms[1]}) net.piers.push_back(Pier{net.nextId++, r});
  removePiers(editor, road);
  ASSERT_EQ(net.piers.size(), 2u);
  EXPECT_EQ(net.piers[0].road, arms[0]);
  EXPECT_EQ(net.piers[1].road, arms[1]);
  EXPECT_EQ(editor.undoStepCount(), 1u);
}

// Conforming brings the terrain to the road's height, here 0, except where the road is in a
// tunnel. The road starts at x = -100, so the tunnel over 10..50 m covers x = -90 to -50. The
// probe at -70 lies inside and keeps its 30 m; those at -98 and -42 are 2 m from the road's ends,
// outside the tunnel, and are cut down.
TEST_F(InspectorTest, ConformLeavesTheHillOverATunnel) {
  Terrain& t = editor.network.terrain;
  t.resX = t.resZ = 129;
  t.cell = 2.0f;
  t.originX = t.originZ = -128.0f;
  float* h = t.mutableHeights();
  for (size_t i = 0; i < 129 * 129; ++i) h[i] = 30.0f;  // a plateau high above the road
  t.updateHeightRange();
  // The road from (-100, -100) to (-40, -100) runs through a tunnel over 10..50 m.
  editor.network.tunnels.push_back(Tunnel{editor.network.nextId++, road, 10.0f, 50.0f});
  // Both end nodes are listed, which is what makes the road between them count as selected.
  editor.selection = {{ItemNode, west, -1}, {ItemNode, east, -1}};
  conformSelectedRoads(editor);
  EXPECT_EQ(editor.undoStepCount(), 1u);
  EXPECT_TRUE(editor.dirty);
  EXPECT_FLOAT_EQ(t.heightAt(-70.0f, -100.0f), 30.0f);  // above the tunnel
  EXPECT_LT(t.heightAt(-98.0f, -100.0f), 1.0f);         // its mouths are cut
  EXPECT_LT(t.heightAt(-42.0f, -100.0f), 1.0f);
  // Either form of mark will do: single terrain tiles or the terrain as a whole. The check fails
  // only if neither is set.
  EXPECT_FALSE(editor.geoCache.dirtyTiles.empty() && !editor.geoCache.terrainDirty);
}

// A strip is a stretch of road that touches the ground, so a tunnel in the middle splits one strip
// into two.
TEST_F(InspectorTest, GroundStripsBreakInsideTunnels) {
  const RoadCurve& curve = editor.geoCache.findRoad(road)->curve;
  ASSERT_NEAR(curve.length, 60.0f, 0.01f);
  EXPECT_EQ(roadGroundStrips(editor.network, road, curve).size(), 1u);
  // The tunnel's two ends are given in falling order, 30 before 10, and it must still cover 10 to
  // 30 m: the first strip ends at 10 and the second runs from 30 to the road's end at 60.
  editor.network.tunnels.push_back(Tunnel{editor.network.nextId++, road, 30.0f, 10.0f});
  const std::vector<RoadCurve> strips = roadGroundStrips(editor.network, road, curve);
  ASSERT_EQ(strips.size(), 2u);
  EXPECT_FLOAT_EQ(strips[0].frames.back().s, 10.0f);  // 11 m is not more than 1 m inside
  EXPECT_FLOAT_EQ(strips[1].frames.front().s, 30.0f);
  EXPECT_FLOAT_EQ(strips[1].frames.back().s, 60.0f);
  // A tunnel over the whole road leaves the ends only, each a lone sample.
  editor.network.tunnels.back() = Tunnel{editor.network.tunnels.back().id, road, 0.0f, 60.0f};
  // A lone sample has no length and makes no strip, so nothing remains, not even at the portals.
  EXPECT_TRUE(roadGroundStrips(editor.network, road, curve).empty());
}

// A terrain edit concerns roads standing on piers and nodes close to the changed rectangle. `road`
// has a pier and runs 3 m from the first rectangle, so it is queued; arms[0] is far away. `west`
// is 25 m from that rectangle, so no node is queued yet.
TEST_F(InspectorTest, TerrainRefreshQueuesNearNodesAndRoadsOnPiers) {
  editor.network.piers.push_back(Pier{editor.network.nextId++, road, 30.0f});
  editor.geoCache.dirtyNodes.clear();
  editor.geoCache.dirtyRoads.clear();
  // A default change describes no edit at all, so the map must not be marked as changed.
  editor.refreshAfterTerrainEdit(TerrainChange{});
  EXPECT_FALSE(editor.dirty);
  editor.refreshAfterTerrainEdit(TerrainChange{true, -75.0f, -97.0f, -65.0f, -90.0f});
  EXPECT_TRUE(editor.dirty);
  EXPECT_EQ(editor.geoCache.dirtyRoads.count(road), 1u);  // within its width of the change
  EXPECT_EQ(editor.geoCache.dirtyRoads.count(arms[0]), 0u);
  EXPECT_TRUE(editor.geoCache.dirtyNodes.empty());
  // The rectangle's nearest corner is 3.5 m from `west` along both x and z. The next one moves it
  // to 4 m along both, and that is where the node drops out.
  editor.refreshAfterTerrainEdit(TerrainChange{true, -96.5f, -96.5f, -90.0f, -90.0f});
  EXPECT_EQ(editor.geoCache.dirtyNodes.count(west), 1u);  // 3.5 m away
  editor.geoCache.dirtyNodes.clear();
  editor.refreshAfterTerrainEdit(TerrainChange{true, -96.0f, -96.0f, -90.0f, -90.0f});
  EXPECT_EQ(editor.geoCache.dirtyNodes.count(west), 0u);  // 4 m is not within
}

// The road and point edits of the Inspector: each one undo step with its
// change and its rebuild marks; a slider's drag adds no step of its own.
TEST_F(InspectorTest, RoadAndPointEditsAreOneStepEach) {
  Network& net = editor.network;
  const uint32_t arm = arms[0];
  struct Case {
    const char* name;
    std::function<void()> edit;
    // Reads the one value the edit must change and undo must bring back. It looks the record up by
    // id on each call instead of holding a pointer across the edit and the undo.
    std::function<float()> probe;
    uint32_t markedRoad;  // 0: the point `west` is marked instead
  };
  // These three lines give the edits something to change: a curve point to straighten away or
  // move, a node raised off the ground to snap down, and a three-lane draw profile to paste over
  // the road's two lanes.
  net.findRoad(road)->ctrl.push_back(vec3(-70.0f, 0.0f, -90.0f));
  net.findNode(west)->pos.y = 5.0f;
  editor.drawProfile() = driving(3);
  // For edits on arms[0] the mark is looked for on another arm. Roads that meet at the hub share
  // its junction, so changing the banking of one must rebuild its neighbours too.
  const Case cases[] = {
      {"straighten", [&] { straightenRoad(editor, road); },
       [&] { return float(net.findRoad(road)->ctrl.size()); }, road},
      {"paste profile", [&] { pasteRoadProfile(editor, road); },
       [&] { return float(net.findRoad(road)->profile.lanes.size()); }, road},
      {"snap", [&] { snapPointToTerrain(editor, west); }, [&] { return net.findNode(west)->pos.y; },
       0},
      {"bank mode", [&] { setRoadBankMode(editor, arm, BankFixed); },
       [&] { return float(net.findRoad(arm)->bankMode); }, arms[1]},
      {"steepest", [&] { setRoadBankMax(editor, arm, 9.5f, false); },
       [&] { return net.findRoad(arm)->bankMax; }, arms[2]},
      {"cross slope", [&] { setRoadBank(editor, arm, -3.0f, false); },
       [&] { return net.findRoad(arm)->bank; }, arms[1]},
      {"curve point", [&] { setCurvePoint(editor, road, 0, vec3(-60.0f, 1.0f, -90.0f), false); },
       [&] { return net.findRoad(road)->ctrl[0].x; }, road},
      {"point position",
       [&] { setPointPosition(editor, west, vec3(-100.0f, 2.0f, -100.0f), false); },
       [&] { return net.findNode(west)->pos.y; }, 0},
      {"intersection position",
       [&] { setJunctionPosition(editor, hub, vec3(101.0f, 0.0f, 100.0f), false); },
       [&] { return net.findNode(hub)->pos.x; }, arms[2]},
      {"corner radius", [&] { setJunctionRadius(editor, hub, RadiusCorner, 12.5f, false); },
       [&] { return net.findNode(hub)->cornerRadius; }, arms[0]},
      {"tree spacing", [&] { setRoadSpacing(editor, road, true, 33.0f, false); },
       [&] { return net.findRoad(road)->treeSpacing; }, road},
      {"pin shift", [&] { shiftRoadPin(editor, road, 1.5f, false); },
       [&] { return net.findRoad(road)->profile.pinnedOffset(); }, road},
      {"lights on the left",
       [&] { editRoadFurniture(editor, road, [](Road& r) { r.lightsLeft = !r.lightsLeft; }); },
       [&] { return float(net.findRoad(road)->lightsLeft); }, road},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const float before = c.probe();
    const size_t steps = editor.undoStepCount();
    // Cleared for each case, since marks left by the previous edit or its undo could otherwise
    // satisfy the check below.
    editor.geoCache.dirtyRoads.clear();
    editor.geoCache.dirtyNodes.clear();
    c.edit();
    EXPECT_EQ(editor.undoStepCount(), steps + 1);
    EXPECT_NE(c.probe(), before);
    if (c.markedRoad != 0)
      EXPECT_EQ(editor.geoCache.dirtyRoads.count(c.markedRoad), 1u);
    else
      EXPECT_EQ(editor.geoCache.dirtyNodes.count(west), 1u);
    editor.undo();
    EXPECT_EQ(c.probe(), before);
  }
  EXPECT_EQ(editor.selected.kind, ItemRoad);  // straighten selects its road

  const size_t steps = editor.undoStepCount();
  // Drag calls write the value at once, so the last one wins: 2.0 and then 2.5 leaves 2.5, with
  // the step count where it was.
  setRoadBank(editor, arm, 2.0f, true);
  setRoadBank(editor, arm, 2.5f, true);
  setSignalOffset(editor, hub, 12.0f, true);
  EXPECT_EQ(editor.undoStepCount(), steps);
  EXPECT_EQ(net.findNode(hub)->signalOffset, 12.0f);
  EXPECT_FLOAT_EQ(net.findRoad(arm)->bank, 2.5f);
  straightenRoad(editor, 9999);  // gone: no step
  // The road has a single curve point, so index 5 does not exist and the call must do nothing.
  setCurvePoint(editor, road, 5, vec3(0.0f), false);
  setPointPosition(editor, 9999, vec3(0.0f), false);
  setJunctionPosition(editor, 9999, vec3(0.0f), false);
  setJunctionRadius(editor, 9999, RadiusRing, 20.0f, false);
  setRoadSpacing(editor, 9999, false, 20.0f, false);
  editRoadFurniture(editor, 9999, [](Road& r) { r.lightsLeft = true; });
  setDecalFields(editor, 9999, Decal{}, false);
  setPropFields(editor, 9999, Prop{}, false);
  setSignFields(editor, 9999, Sign{}, false);
  setPhaseTime(editor, hub, 0, &SignalPhase::green, 30.0f, false);  // no phase 0
  shiftRoadPin(editor, 9999, 1.0f, false);
  setSignalOffset(editor, 9999, 1.0f, false);
  EXPECT_EQ(editor.undoStepCount(), steps);
}

// The Inspector's one-action edits (buttons, checkboxes, list entries): each
// takes one undo step, changes its record and marks what rebuilds; undo puts
// the record back.
TEST_F(InspectorTest, OneActionEditsAreOneStepEach) {
  Network& net = editor.network;
  // `east` joins `road` and `onward`: a 2-way point.
  const uint32_t far = net.addNode(vec3(20.0f, 0.0f, -100.0f));
  const uint32_t onward = net.addRoad(east, far, driving(2));
  net.findRoad(road)->ctrl.push_back(vec3(-70.0f, 0.0f, -90.0f));
  // The following lines prepare something for each case to change: a raised hub to snap, a bound
  // node to unbind, and a decal and a sign to alter. Decal and sign are remembered by id, which
  // stays valid when undo restores the lists.
  net.findNode(hub)->pos.y = 5.0f;
  net.findNode(armEnds[0])->bindWorld = "north.json";
  net.findNode(armEnds[0])->bindNode = 3;
  net.decals.push_back(Decal{net.nextId++, 0});
  const uint32_t decal = net.decals.back().id;
  net.signs.push_back(Sign{net.nextId++, onward, 10.0f});
  const uint32_t sign = net.signs.back().id;
  NeighbourEnd end;
  // The neighbour end lies 1 m from `west` and carries four lanes, so matching its profile visibly
  // changes the two-lane road.
  end.position = vec3(-101.0f, 0.0f, -100.0f);
  end.file = "west.json";
  end.end.node = 17;
  end.end.profile = driving(4);
  editor.neighbourEnds = {end};
  editor.drawProfile() = driving(3);
  editor.geoCache.update(net);

  GeoCache& cache = editor.geoCache;
  auto roadMarked = [&](uint32_t id) { return cache.dirtyRoads.count(id) == 1; };
  auto nodeMarked = [&](uint32_t id) { return cache.dirtyNodes.count(id) == 1; };
  auto lanes = [&](uint32_t id) { return std::to_string(net.findRoad(id)->profile.lanes.size()); };
  struct Case {
    const char* name;
    std::function<void()> edit;
    std::function<std::string()> probe;
    std::function<bool()> marked;
  };
  // The cases share one map, so each needs the one before it undone. Deleting `far`, for example,
  // takes `onward` with it, and the dissolve that follows needs `east` to join two roads again.
  const Case cases[] = {
      {"snap an intersection", [&] { snapJunctionToTerrain(editor, hub); },
       [&] { return std::to_string(net.findNode(hub)->pos.y); },
       [&] { return nodeMarked(hub) && roadMarked(arms[1]); }},
      {"detach roads", [&] { detachRoadsAt(editor, east); },
       [&] { return std::to_string(net.nodeDegree(east)); }, [&] { return nodeMarked(east); }},
      {"no crosswalks", [&] { setApproachMarking(editor, hub, 0, false); },
       [&] { return std::to_string(net.findRoad(arms[2])->crosswalkA); },
       [&] { return roadMarked(arms[2]); }},
      {"control of the selected",
       [&] {
         // An id in the list that no longer exists is passed over and must not stop the rest or
         // add a step; the draw profile case below checks the same.
         setJunctionsControl(editor, {9999, hub}, ControlSignals);
       },
       [&] { return std::to_string(net.findNode(hub)->control); },
       [&] { return nodeMarked(hub) && roadMarked(arms[0]); }},
      {"apply the draw profile",
       [&] {
         applyDrawProfile(editor, {road, 9999, onward});
       },
       [&] { return lanes(road) + lanes(onward); },
       [&] { return roadMarked(road) && roadMarked(onward); }},
      {"remove curves", [&] { removeRoadCurves(editor, {road}); },
       [&] { return std::to_string(net.findRoad(road)->ctrl.size()); },
       [&] { return roadMarked(road); }},
      {"lights on",
       [&] {
         setRoadsLights(editor, {road, onward}, true);
       },
       [&] {
         // Both sides are read into one text, so a change on either side shows.
         const Road* r = net.findRoad(onward);
         return std::to_string(r->lightsLeft) + std::to_string(r->lightsRight);
       },
       [&] { return roadMarked(road) && roadMarked(onward); }},
      {"delete points",
       [&] {
         editor.selection = {{ItemNode, far, -1}};
         deleteSelectedPoints(editor);
       },
       [&] { return std::to_string(net.roads.size()); }, [&] { return nodeMarked(east); }},
      {"dissolve points",
       [&] {
         // `west` is listed but not dissolved, and yet the whole selection is emptied, not just
         // the dissolved point.
         editor.selection = {{ItemNode, east, -1}, {ItemNode, west, -1}};
         dissolvePoints(editor, {east});
         EXPECT_TRUE(editor.selection.empty());
         EXPECT_EQ(editor.selected, ItemRef{});
       },
       [&] { return std::to_string(net.roads.size()); }, [&] { return !cache.dirtyRoads.empty(); }},
      {"bind to the neighbour end", [&] { bindToNeighbourEnd(editor, west, 0); },
       [&] { return net.findNode(west)->bindWorld; }, [&] { return nodeMarked(west); }},
      {"match its profile", [&] { matchNeighbourEndProfile(editor, west, 0); },
       [&] { return lanes(road); }, [&] { return roadMarked(road); }},
      // The binding itself changes no geometry: nothing is marked.
      {"unbind", [&] { unbindPoint(editor, armEnds[0]); },
       [&] { return net.findNode(armEnds[0])->bindWorld; }, [] { return true; }},
      {"decal kind", [&] { setDecalKind(editor, decal, 3); },
       [&] { return std::to_string(net.decals.back().kind); }, [&] { return cache.decalsDirty; }},
      {"sign type", [&] { setSignKind(editor, sign, 2); },
       [&] { return std::to_string(net.findSign(sign)->kind); },
       [&] { return roadMarked(onward); }},
      {"sign facing", [&] { setSignFacing(editor, sign, -1); },
       [&] { return std::to_string(net.findSign(sign)->facing); },
       [&] { return roadMarked(onward); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectOneStepEdit(editor, c.edit, c.probe, c.marked);
  }
}

// Edits of a record that is gone, and an unbind of a point bound to
// nothing, take no step.
TEST_F(InspectorTest, OneActionEditsOfNothingTakeNoStep) {
  // With a single neighbour end in the list, index 0 is the only valid one. The calls below try 1,
  // which is past the end, and -1, and also index 0 with a node that does not exist.
  editor.neighbourEnds = {NeighbourEnd{}};
  snapJunctionToTerrain(editor, 9999);
  unbindPoint(editor, west);
  unbindPoint(editor, 9999);
  bindToNeighbourEnd(editor, west, 1);
  bindToNeighbourEnd(editor, 9999, 0);
  matchNeighbourEndProfile(editor, west, -1);
  setDecalKind(editor, 9999, 2);
  setSignKind(editor, 9999, 2);
  setSignFacing(editor, 9999, -1);
  EXPECT_EQ(editor.undoStepCount(), 0u);
  EXPECT_TRUE(editor.network.findNode(west)->bindWorld.empty());
}
