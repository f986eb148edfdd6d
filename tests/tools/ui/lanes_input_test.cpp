/*
 * Checks the Lanes tool without a window: made-up mouse and key states go in, and the map, the
 * selection, the status text and the undo count are read back. `LanesToolTest` turns a place on
 * the road, s along and t across, into a pixel and runs `laneToolFrame` once for each simulated
 * frame, so a drag is a press, held frames and a release in that order. `LaneEditTest` leaves the
 * pointer out and calls the edit functions directly. Both build the network first and the geometry
 * cache after it; a test that writes to a profile by hand has to rebuild the cache before it aims
 * at the changed place.
 */
#include "tools/ui/lanes_input.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "editor/editor.h"
#include "support/builders.h"
#include "tools/lane_sections.h"
#include "tools/lanes_tool.h"

using namespace tarvane;

namespace {

// A windowless Editor over one straight 300 m road along +x with a
// sidewalk, two driving lanes and a sidewalk, seen from above at an angle.
struct LanesToolTest : testing::Test {
  Editor editor{nullptr};
  uint32_t road = 0;

  void SetUp() override {
    Profile p;
    p.lanes = {laneOfType(LaneSidewalk, 2.0f, 0), laneOfType(LaneDriving, 3.5f, 1),
               laneOfType(LaneDriving, 3.5f, 1), laneOfType(LaneSidewalk, 2.0f, 0)};
    // `fitToLanes` runs before the marks are written, because the loop and index 2 need the list
    // to fit the lanes already. Four lanes have boundaries 0 to 4; boundary 2, between the driving
    // lanes, is the one dashed line.
    p.fitToLanes();
    for (int32_t& m : p.marks) m = MarkSolidWhite;
    p.marks[2] = MarkDashedWhite;
    Network& net = editor.network;
    road = net.addRoad(net.addNode(vec3(0.0f)), net.addNode(vec3(300.0f, 0.0f, 0.0f)), p);
    editor.geoCache.gpuUpload = false;
    editor.geoCache.update(net);
    editor.camera.target = vec3(50.0f, 0.0f, 0.0f);
    editor.camera.yaw = 0.0f;
    editor.camera.pitch = glm::radians(70.0f);
    editor.camera.distance = 60.0f;
    editor.viewportSize = vec2(1280.0f, 720.0f);
    editor.tool = ToolLanes;
  }
  // Writing to a profile directly does not tell the cache, so the roads are marked by hand before
  // the update. Without this the tool would go on working with the old surface.
  void rebuild() {
    for (const Road& r : editor.network.roads) editor.markRoadDirty(r.id);
    editor.geoCache.update(editor.network);
  }
  Profile& profile() { return editor.network.findRoad(road)->profile; }
  // The pixel of (s, t) on the road's surface.
  vec2 at(float s, float t) {
    // The curve comes from the cache and the height from the live profile, so the pixel lies on
    // the raised sidewalk and not on the ground below it. The cache must already know the road,
    // and a place the camera cannot project fails the check.
    const RoadGeo* geo = editor.geoCache.findRoad(road);
    vec2 out(0.0f);
    EXPECT_TRUE(editor.worldToScreen(geo->curve.pointAt(s, t, profile().laneHeightAt(s, t)), out));
    return out;
  }
  vec2 inLane(int32_t lane, float s) { return at(s, profile().laneCenterOffset(lane, s)); }
  // A click counts as a held button too. `down` alone is a drag going on, and neither of them is a
  // hover or, after a press, the release. The input is built afresh, so what lasts from one frame
  // to the next lives in the editor.
  void frame(vec2 pixel, bool click = false, bool down = false, bool mods = false,
             bool alt = false) {
    editor.mousePos = pixel;
    LaneToolInput in;
    in.leftClicked = click;
    in.leftDown = down || click;
    in.mods = mods;
    in.alt = alt;
    laneToolFrame(laneToolContext(editor), in);
  }
  // Keys leave `mousePos` where the last pointer frame put it.
  void keys(bool escape, bool backspace, bool enter) {
    LaneToolInput in;
    in.escape = escape;
    in.backspace = backspace;
    in.enter = enter;
    laneToolFrame(laneToolContext(editor), in);
  }
};

}  // namespace

TEST_F(LanesToolTest, PickLanesBuildsAndEmptiesTheList) {
  frame(inLane(1, 40.0f), true);
  EXPECT_EQ(editor.selected, (ItemRef{ItemLane, road, 1}));
  frame(inLane(2, 40.0f), true, false, true);
  // The plain click before chose lane 1, and the list has to take it in along with lane 2: two
  // entries, not one.
  EXPECT_EQ(editor.laneSelection.size(), 2u);
  EXPECT_TRUE(isLaneSelected(editor.selected, editor.laneSelection, road, 1));
  EXPECT_TRUE(isLaneSelected(editor.selected, editor.laneSelection, road, 2));
  EXPECT_FALSE(isLaneSelected(editor.selected, editor.laneSelection, road, 0));
  // The same click on a listed lane takes it out again. When the last one goes, `selected` is
  // cleared as well, not just the list.
  frame(inLane(2, 40.0f), true, false, true);
  frame(inLane(1, 40.0f), true, false, true);
  EXPECT_EQ(editor.selected, ItemRef{});
  EXPECT_TRUE(editor.laneSelection.empty());
}

TEST_F(LanesToolTest, ChangeLanesAddsALaneAtTheSnappedSpot) {
  setLanesMode(editor.lanes, LanesChange);
  editor.lanes.laneChangeKind = ChangeAddLane;
  const size_t lanesBefore = profile().lanes.size();
  // The pointer is at 52.4 m and the preview must stand at 50 m, so a preview that used the raw
  // position would fail.
  frame(inLane(1, 52.4f));
  EXPECT_TRUE(editor.lanes.lanePreview.valid) << editor.lanes.lanePreview.message;
  EXPECT_FLOAT_EQ(editor.lanes.lanePreview.s, 50.0f);
  EXPECT_EQ(profile().lanes.size(), lanesBefore);  // a hover changes nothing
  frame(inLane(1, 52.4f), true);
  EXPECT_EQ(profile().lanes.size(), lanesBefore + 1);
  EXPECT_EQ(editor.undoStepCount(), 1u);
  EXPECT_TRUE(editor.dirty);
  // `rfind` with position 0 tests only how the text begins; what follows it may change freely.
  EXPECT_EQ(editor.statusText.rfind("A lane is added here", 0), 0u) << editor.statusText;
  EXPECT_FLOAT_EQ(editor.statusSeconds, 3.0f);
  // Lane 1 lies on the left half: the new lane went in before it.
  EXPECT_EQ(editor.selected, (ItemRef{ItemLane, road, 2}));
}

TEST_F(LanesToolTest, ChangeLanesOnASidewalkWorksOnTheNearestTrafficLane) {
  setLanesMode(editor.lanes, LanesChange);
  // A snap of 0 means no snapping, so the preview keeps the pointer's own 40 m. The 0.3 m of
  // tolerance is for the way to the pixel and back.
  editor.lanes.alongSnap = 0.0f;
  frame(inLane(0, 40.0f));
  // Lane 0 is the left sidewalk, and the closest lane that carries traffic is its neighbour, lane
  // 1.
  EXPECT_EQ(editor.lanes.lanePreview.lane, 1);
  EXPECT_NEAR(editor.lanes.lanePreview.s, 40.0f, 0.3f);
}

TEST_F(LanesToolTest, ARefusedChangeShowsWhyAndChangesNothing) {
  // With sidewalks throughout, there is no traffic lane to fall back on as in the test above, so
  // the click must be refused.
  for (ProfileLane& lane : profile().lanes) lane.type = LaneSidewalk;
  setLanesMode(editor.lanes, LanesChange);
  const Profile before = profile();
  frame(inLane(1, 40.0f), true);
  EXPECT_EQ(editor.statusText, "Lane changes are for traffic lanes, not a Sidewalk lane.");
  // A refusal stays on screen for 4 seconds, one longer than the 3 of a change that worked.
  EXPECT_FLOAT_EQ(editor.statusSeconds, 4.0f);
  EXPECT_EQ(editor.undoStepCount(), 0u);
  EXPECT_FALSE(editor.dirty);
  EXPECT_TRUE(profile().sameLanes(before));
}

TEST_F(LanesToolTest, AdjustWidthDragsOneStepAndStopsShortOfTheOtherEdge) {
  setLanesMode(editor.lanes, LanesWidth);
  // Both edges are read before the drag, which moves the left one. The later pixels and widths are
  // measured from these fixed values.
  const float left = profile().boundaryAt(1, 40.0f);
  const float right = profile().boundaryAt(2, 40.0f);
  // On lane 1's left edge, between points: a click adds one and drags it.
  frame(at(40.0f, left + 0.3f), true);
  ASSERT_TRUE(editor.lanes.widthEdit.dragging);
  // Side -1 is the lane's left edge.
  EXPECT_EQ(editor.lanes.widthEdit.side, -1);
  EXPECT_EQ(editor.selected, (ItemRef{ItemLane, road, 1}));
  // The edge goes to the pointer itself, and the 0.3 m between the press and the edge is not kept.
  // Lane 1 is 3.5 m wide, so at left + 1.0 about 2.5 m remain; keeping the offset would leave 2.8
  // m.
  frame(at(40.0f, left + 1.0f), false, true);
  rebuild();
  // The drag plane lies at the edge's height, here the kerb's: a few cm off.
  EXPECT_NEAR(profile().laneWidthAt(1, 40.0f), right - left - 1.0f, 0.1f);
  char expected[64];
  // The text counts lanes from one, so index 1 reads "Lane 2". The width is taken from the profile
  // because the drag is exact only to a few centimetres.
  std::snprintf(expected, sizeof expected, "Lane 2: %.2f m wide at 40 m",
                double(profile().laneWidthAt(1, 40.0f)));
  EXPECT_EQ(editor.statusText, expected);
  // Far past the right edge: it stops 0.1 m short.
  frame(at(40.0f, right + 5.0f), false, true);
  EXPECT_NEAR(profile().laneWidthAt(1, 40.0f), 0.1f, 1e-3f);
  // The button is up here, which ends the drag. The press, both moves and the point added on the
  // way make up one undo step.
  frame(at(40.0f, right + 5.0f), false, false);
  EXPECT_FALSE(editor.lanes.widthEdit.dragging);
  EXPECT_EQ(editor.undoStepCount(), 1u);
}

TEST_F(LanesToolTest, AltClickRemovesAWidthPoint) {
  setLanesMode(editor.lanes, LanesWidth);
  // The point goes straight into the profile and takes no undo step, so the one step counted below
  // is the removal alone.
  profile().addWidthPoint(1, -1, 40.0f, 0.5f, 0);
  rebuild();
  const float left = profile().boundaryAt(1, 40.0f);
  // A hover 0.2 m from the edge already counts as being on the point. The Alt click that follows
  // uses the same pixel.
  frame(at(40.0f, left + 0.2f));
  ASSERT_TRUE(editor.lanes.widthEdit.onPoint);
  frame(at(40.0f, left + 0.2f), true, false, false, true);
  EXPECT_EQ(editor.statusText, "Width point removed");
  EXPECT_FALSE(profile().varies());
  EXPECT_EQ(editor.undoStepCount(), 1u);
  // A right click on a point does the same and opens no menu.
  profile().addWidthPoint(1, -1, 40.0f, 0.5f, 0);
  rebuild();
  // The right click arrives as a pending menu request, not as a button. The tool has to clear the
  // request when it removes the point, or the menu would still open.
  editor.contextMenu.contextMenuRequest = true;
  frame(at(40.0f, profile().boundaryAt(1, 40.0f) + 0.2f));
  EXPECT_FALSE(profile().varies());
  EXPECT_FALSE(editor.contextMenu.contextMenuRequest);
}

TEST_F(LanesToolTest, PaintDragAndClick) {
  setLanesMode(editor.lanes, LanesPaint);
  const float middle = profile().boundaryAt(2, 40.0f);
  frame(at(40.0f, middle - 0.4f), true);  // lane 1's right edge: boundary 2
  ASSERT_TRUE(editor.lanes.paintStroke.active);
  EXPECT_EQ(editor.lanes.paintStroke.boundary, 2);
  // The pointer stops at 61 m, which snaps to 60 m, the end named in the status text.
  frame(at(61.0f, middle - 0.4f), false, true);
  EXPECT_EQ(editor.undoStepCount(), 0u);  // recorded when the stroke ends
  frame(at(61.0f, middle - 0.4f), false, false);
  EXPECT_EQ(editor.statusText, "Solid white from 40 to 60 m");
  // One place inside the stretch and one beyond it: 50 m is painted, 70 m keeps the road's dashed
  // line.
  EXPECT_EQ(profile().markAt(2, 50.0f), MarkSolidWhite);
  EXPECT_EQ(profile().markAt(2, 70.0f), MarkDashedWhite);
  EXPECT_FALSE(editor.lanes.paintStroke.active);
  // Painting the own line back with a click drops the stretches only.
  editor.lanes.paintRoadLine = true;
  // The click lands at 80 m, outside the 40 to 60 m stretch, and still drops it: a press and
  // release on one spot works on the whole boundary.
  frame(at(80.0f, middle - 0.4f), true);
  frame(at(80.0f, middle - 0.4f), false, false);
  EXPECT_EQ(editor.statusText, "The line is the road's own again");
  EXPECT_FALSE(profile().hasSpans());
  // The road's own style for the boundary is left alone; only the stretches on top of it go.
  EXPECT_EQ(profile().marks[2], MarkDashedWhite);
  EXPECT_EQ(editor.undoStepCount(), 2u);
}

TEST_F(LanesToolTest, RampsAreTriedOnceAPlaceAndBuiltOnTheClick) {
  setLanesMode(editor.lanes, LanesRamps);
  const size_t roads = editor.network.roads.size();
  frame(inLane(2, 150.0f));
  // A second hover on the same spot must reuse the first result, so the count stays at 1. A trial
  // also leaves no road behind in the network.
  frame(inLane(2, 150.0f));
  EXPECT_EQ(editor.lanes.rampTrials, 1);
  EXPECT_EQ(editor.network.roads.size(), roads);
  // A reference to the tool's live preview, so it is read here, before later frames write a new
  // result into it.
  const LanePreview& pv = editor.lanes.lanePreview;
  ASSERT_TRUE(pv.valid) << pv.message;
  EXPECT_FALSE(pv.curve.empty());
  editor.lanes.ramp.angle = 40.0f;
  // The pointer does not move this time. The stale flag alone has to bring about the second trial,
  // or the preview would go on showing the ramp with the old angle.
  editor.lanes.rampStale = true;  // a setting changed
  frame(inLane(2, 150.0f));
  EXPECT_EQ(editor.lanes.rampTrials, 2);
  frame(inLane(2, 150.0f), true);
  // Only growth is asked for, not how many roads a ramp adds. The selection then has to name a
  // road that exists and is not the main one.
  ASSERT_GT(editor.network.roads.size(), roads);
  EXPECT_EQ(editor.statusText.rfind("Exit ramp added", 0), 0u) << editor.statusText;
  EXPECT_NE(editor.statusText.find(": reshape it with the Select tool"), std::string::npos);
  EXPECT_EQ(editor.selected.kind, ItemRoad);
  EXPECT_NE(editor.selected.id, road);
  EXPECT_TRUE(editor.network.findRoad(editor.selected.id));
  EXPECT_EQ(editor.undoStepCount(), 1u);
}

TEST_F(LanesToolTest, JoinTakesAFreeEndIntoAnotherRoad) {
  Network& net = editor.network;
  // A side road whose end b is free, another pair meeting at one node.
  const uint32_t far = net.addNode(vec3(30.0f, 0.0f, 40.0f));
  const uint32_t free = net.addNode(vec3(60.0f, 0.0f, 12.0f));
  // The road is added from `far` to `free`, so the free node is its end and `atEnd` must be true.
  const uint32_t side = net.addRoad(far, free, driving(1));
  rebuild();
  setLanesMode(editor.lanes, LanesJoin);
  vec2 px;
  ASSERT_TRUE(editor.worldToScreen(net.findNode(free)->pos, px));
  // The first click on the free end chooses the source; a later click on another road names the
  // target.
  frame(px, true);
  ASSERT_EQ(editor.lanes.joinSource.road, side);
  EXPECT_TRUE(editor.lanes.joinSource.atEnd);
  // The source road itself cannot be the target: nothing happens.
  ASSERT_TRUE(editor.worldToScreen(vec3(45.0f, 0.0f, 26.0f), px));
  frame(px, true);
  EXPECT_EQ(editor.undoStepCount(), 0u);
  EXPECT_EQ(editor.lanes.joinSource.road, side);
  // Into the main road.
  frame(inLane(2, 80.0f), true);
  // Road id 0 means that no source is chosen, so the tool is ready for the next join.
  EXPECT_EQ(editor.lanes.joinSource.road, 0u);
  EXPECT_EQ(editor.statusText, "The road now joins as lanes");
  EXPECT_EQ(editor.undoStepCount(), 1u);
  EXPECT_TRUE(editor.dirty);
}

TEST_F(LanesToolTest, ARefusedJoinLeavesNoStep) {
  Network& net = editor.network;
  const uint32_t free = net.addNode(vec3(3.0f, 0.0f, 12.0f));
  net.addRoad(net.addNode(vec3(3.0f, 0.0f, 60.0f)), free, driving(1));
  rebuild();
  setLanesMode(editor.lanes, LanesJoin);
  vec2 px;
  ASSERT_TRUE(editor.worldToScreen(net.findNode(free)->pos, px));
  frame(px, true);
  ASSERT_NE(editor.lanes.joinSource.road, 0u);
  const size_t roads = net.roads.size();
  // The target is 1 m along the road, short of the 2 m the message asks for.
  frame(inLane(2, 1.0f), true);  // at the very start of the road
  EXPECT_EQ(editor.statusText, "Merge further from the road's ends (at least 2 m).");
  EXPECT_EQ(editor.undoStepCount(), 0u);
  EXPECT_FALSE(editor.dirty);
  EXPECT_EQ(net.roads.size(), roads);
  // A refused join drops the source, unlike a click on the source road in the test above, which
  // keeps it.
  EXPECT_EQ(editor.lanes.joinSource.road, 0u);
}

TEST_F(LanesToolTest, JoinIgnoresEndsSharedByTwoRoads) {
  Network& net = editor.network;
  // Two roads use this node, so neither has a free end there. The click must not choose a source,
  // and nothing lights up under the pointer.
  const uint32_t shared = net.addNode(vec3(60.0f, 0.0f, 20.0f));
  net.addRoad(net.addNode(vec3(30.0f, 0.0f, 40.0f)), shared, driving(1));
  net.addRoad(shared, net.addNode(vec3(90.0f, 0.0f, 40.0f)), driving(1));
  rebuild();
  setLanesMode(editor.lanes, LanesJoin);
  vec2 px;
  ASSERT_TRUE(editor.worldToScreen(net.findNode(shared)->pos, px));
  frame(px, true);
  EXPECT_EQ(editor.lanes.joinSource.road, 0u);
  EXPECT_EQ(editor.hover.kind, ItemNone);
}

TEST_F(LanesToolTest, AreasNeedThreePointsAndFinishOnTheFirst) {
  setLanesMode(editor.lanes, LanesAreas);
  const size_t areas = editor.network.areas.size();
  frame(at(40.0f, -1.0f), true);
  frame(at(50.0f, -1.0f), true);
  keys(false, false, true);  // Enter with two points: nothing
  EXPECT_EQ(editor.network.areas.size(), areas);
  EXPECT_EQ(editor.lanes.areaDraft.points.size(), 2u);
  frame(at(50.0f, 2.0f), true);
  // The fourth click closes the outline and adds no point, so the area has three.
  frame(at(40.0f, -1.0f), true);  // on the first point
  ASSERT_EQ(editor.network.areas.size(), areas + 1);
  // This reference points into the network's list and stays good because no further area is added
  // below.
  const Area& area = editor.network.areas.back();
  EXPECT_EQ(area.pts.size(), 3u);
  EXPECT_FLOAT_EQ(area.height, 0.15f);
  EXPECT_EQ(area.road, road);
  EXPECT_EQ(editor.statusText, "Painted area added");
  EXPECT_EQ(editor.selected, (ItemRef{ItemArea, area.id, -1}));
  EXPECT_TRUE(editor.lanes.areaDraft.empty());
  // A click inside it with no outline going selects it.
  editor.selected = ItemRef{};
  // Inside the triangle: at 47 m its long edge from (40, -1) to (50, 2) lies at -1 + 3 * 0.7 =
  // 1.1, so 0 falls between -1 and 1.1. The selection was emptied first so that only this click
  // can explain the result.
  frame(at(47.0f, 0.0f), true);
  EXPECT_EQ(editor.selected, (ItemRef{ItemArea, area.id, -1}));
}

TEST_F(LanesToolTest, AreaPointsStayOnTheRoadAndBackspaceTakesThemBack) {
  setLanesMode(editor.lanes, LanesAreas);
  frame(at(40.0f, 5.5f), true);  // on the right sidewalk's outer part
  ASSERT_EQ(editor.lanes.areaDraft.points.size(), 1u);
  // Points hold s in x and t in y. The lanes add up to 11 m, so boundary 4 lies at 5.5 m, right
  // where the click is aimed, and the way through the pixel must not leave the point beyond it.
  EXPECT_LE(editor.lanes.areaDraft.points[0].y, profile().boundaryAt(4, 40.0f) + 1e-4f);
  keys(false, true, false);
  EXPECT_TRUE(editor.lanes.areaDraft.points.empty());
  // Taking back the last point also lets go of the road, so the next outline can start on another
  // one.
  EXPECT_EQ(editor.lanes.areaDraft.road, 0u);
  frame(at(40.0f, 0.0f), true);
  keys(true, false, false);
  EXPECT_TRUE(editor.lanes.areaDraft.empty());
}

TEST_F(LanesToolTest, FinishingAnAreaWithoutIdsKeepsTheMapAndTheOutline) {
  setLanesMode(editor.lanes, LanesAreas);
  editor.lanes.areaDraft.road = road;
  editor.lanes.areaDraft.points = {vec2(40, -1), vec2(50, -1), vec2(50, 2)};
  // The counter is set past the last id it can give out. `finishArea` must then add nothing, leave
  // the counter as it is and keep the outline, so that the drawn points are not lost.
  editor.network.nextId = Network::kLastId + 1;
  const size_t areas = editor.network.areas.size();
  finishArea(laneToolContext(editor));
  EXPECT_EQ(editor.network.areas.size(), areas);
  EXPECT_EQ(editor.network.nextId, Network::kLastId + 1);
  EXPECT_EQ(editor.undoStepCount(), 0u);
  EXPECT_EQ(editor.statusText, editor.network.noIdLeftText());
  EXPECT_EQ(editor.lanes.areaDraft.points.size(), 3u);
}

TEST_F(LanesToolTest, EditLaneSelectsTheLaneInPickMode) {
  editor.tool = ToolSelect;
  // The mode and the node selection are set to something else first, so the checks below show that
  // `editLane` itself changes them.
  setLanesMode(editor.lanes, LanesPaint);
  editor.selection = {ItemRef{ItemNode, 1, -1}};
  editor.editLane(road, 2);
  EXPECT_EQ(editor.tool, ToolLanes);
  EXPECT_EQ(editor.mode, ModeEdit);
  EXPECT_EQ(editor.lanes.lanesMode, LanesPick);
  EXPECT_EQ(editor.selected, (ItemRef{ItemLane, road, 2}));
  EXPECT_TRUE(editor.selection.empty());
}

namespace {

// A windowless Editor with two straight two-lane roads; the first has a lane
// change and a line stretch on its middle boundary.
struct LaneEditTest : testing::Test {
  Editor editor{nullptr};
  uint32_t first = 0, second = 0;

  void SetUp() override {
    Network& net = editor.network;
    const uint32_t a = net.addNode(vec3(0.0f, 0.0f, 0.0f));
    const uint32_t b = net.addNode(vec3(60.0f, 0.0f, 0.0f));
    const uint32_t c = net.addNode(vec3(60.0f, 0.0f, 60.0f));
    // The moved middle line and the unmarked stretch give the "lane changes" and "line stretch"
    // cases something to remove.
    Profile shaped = movedMiddle(20.0f, 40.0f, -1.0f);
    shaped.fitToLanes();
    shaped.setMarkSpan(1, 10.0f, 30.0f, MarkNone);
    first = net.addRoad(a, b, shaped);
    second = net.addRoad(b, c, driving(2));
    editor.geoCache.update(net);
    // Building the roads may itself leave marks. They are cleared so that what is found later
    // comes from an edit.
    editor.geoCache.dirtyRoads.clear();
    editor.dirty = false;
  }
  const Profile& profile(uint32_t road) { return editor.network.findRoad(road)->profile; }
};

}  // namespace

// Every lane edit is one undo step that changes the lane and marks its road
// for rebuilding; undo puts the lane back.
TEST_F(LaneEditTest, EachEditIsOneStepMarkingTheRoad) {
  // The "type" case is probed through the lane's height, so the new type needs a height other than
  // lane 0's, or the change would not show.
  int32_t otherType = 0;
  while (laneType(otherType)->height == profile(first).lanes[0].height) ++otherType;
  // A mark that differs from the present one, since setting the same one again would leave the
  // probe unchanged.
  const int32_t otherMark = profile(first).marks[1] == MarkNone ? MarkNone + 1 : MarkNone;
  using Edit = std::function<void(Editor&, const std::vector<ItemRef>&)>;
  // The probe turns the field an edit should change into a number, so one loop can compare any
  // case before, after and once undone.
  struct Case {
    const char* name;
    Edit edit;
    std::function<float(const Profile&)> probe;
  };
  // The cases share one editor and rely on the undo at the end of the loop: adding a lane makes
  // three of two, and the undo brings back two before "delete" runs. The final `false` of the
  // width, height and speed edits says that no field drag is going on, so the edit takes its own
  // step.
  const Case cases[] = {
      {"type", [&](Editor& e, auto& l) { setLanesType(laneToolContext(e), l, otherType); },
       [](const Profile& p) { return p.lanes[0].height; }},
      {"width", [](Editor& e, auto& l) { setLanesWidth(laneToolContext(e), l, 4.25f, false); },
       [](const Profile& p) { return p.lanes[0].width; }},
      {"height", [](Editor& e, auto& l) { setLanesHeight(laneToolContext(e), l, 0.3f, false); },
       [](const Profile& p) { return p.lanes[0].height; }},
      {"speed", [](Editor& e, auto& l) { setLanesSpeed(laneToolContext(e), l, 70.0f, false); },
       [](const Profile& p) { return p.lanes[0].speed; }},
      {"mark", [&](Editor& e, auto& l) { setLanesMark(laneToolContext(e), l, 1, otherMark); },
       [](const Profile& p) { return float(p.marks[1]); }},
      {"control",
       [](Editor& e, auto& l) {
         // Sets the crosswalk to the opposite of what it is, so the edit is a change whatever the
         // lane began with.
         setLanesControl(laneToolContext(e), l, 2, !listedLane(e.network, l[0])->crosswalk);
       },
       [](const Profile& p) { return float(p.lanes[0].crosswalk); }},
      {"turns", [](Editor& e, auto& l) { setLanesTurns(laneToolContext(e), l, TurnLeft | TurnU); },
       [](const Profile& p) { return float(p.lanes[0].turns); }},
      {"line stretch",
       [](Editor& e, auto& l) { removeLineStretch(laneToolContext(e), l[0].id, 1, 10.0f, 30.0f); },
       [](const Profile& p) { return float(p.spans[1].size()); }},
      {"lane changes", [](Editor& e, auto& l) { clearLaneChanges(laneToolContext(e), l[0].id); },
       [](const Profile& p) { return float(p.varies()); }},
      {"add", [](Editor& e, auto& l) { addLaneNextTo(laneToolContext(e), l[0].id, 0, true); },
       [](const Profile& p) { return float(p.lanes.size()); }},
      {"delete", [](Editor& e, auto& l) { deleteLaneOf(laneToolContext(e), l[0].id, 1); },
       [](const Profile& p) { return float(p.lanes.size()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const float before = c.probe(profile(first));
    const size_t steps = editor.undoStepCount();
    // The edits and undos of earlier cases may have marked roads. Without this the count for
    // `first` could pass on an old mark.
    editor.geoCache.dirtyRoads.clear();
    editor.dirty = false;
    c.edit(editor, {ItemRef{ItemLane, first, 0}});
    EXPECT_EQ(editor.undoStepCount(), steps + 1);
    EXPECT_NE(c.probe(profile(first)), before);
    EXPECT_EQ(editor.geoCache.dirtyRoads.count(first), 1u);
    // The second road shares a node with the first but is not edited, so it must stay unmarked.
    EXPECT_EQ(editor.geoCache.dirtyRoads.count(second), 0u);
    EXPECT_TRUE(editor.dirty);
    editor.undo();
    EXPECT_EQ(c.probe(profile(first)), before);
  }
}

TEST_F(LaneEditTest, ListedLanesAndFieldSteps) {
  editor.selected = ItemRef{ItemLane, first, 0};
  addLaneNextTo(laneToolContext(editor), first, 0, true);
  EXPECT_EQ(editor.selected.index, 1);  // the new lane is selected
  // The road has three lanes now. The deleted one lies after the selected one, so the index stays
  // at 1.
  deleteLaneOf(laneToolContext(editor), first, 2);
  EXPECT_EQ(editor.selected.index, 1);

  // One edit over lanes of both roads marks both; entries off the map are
  // skipped.
  const std::vector<ItemRef> lanes = {
      {ItemLane, first, 1}, {ItemLane, second, 0}, {ItemLane, second, 7}, {ItemLane, 999, 0}};
  editor.geoCache.dirtyRoads.clear();
  const size_t steps = editor.undoStepCount();
  setLanesSpeed(laneToolContext(editor), lanes, 30.0f, false);
  EXPECT_EQ(editor.undoStepCount(), steps + 1);
  EXPECT_EQ(profile(first).lanes[1].speed, 30.0f);
  EXPECT_EQ(profile(second).lanes[0].speed, 30.0f);
  // Two of the four entries are real. Index 7 is past the end of a two-lane road and no road has
  // the id 999, so exactly two roads are marked.
  EXPECT_EQ(editor.geoCache.dirtyRoads.size(), 2u);

  // A field's drag took its step when it began: its edits take none.
  setLanesWidth(laneToolContext(editor), lanes, 3.0f, true);
  setLanesWidth(laneToolContext(editor), lanes, 3.1f, true);
  // Still the one step of the speed edit. The `true` passed with both widths tells the edit that
  // its step is already taken; the second width replaced the first.
  EXPECT_EQ(editor.undoStepCount(), steps + 1);
  EXPECT_FLOAT_EQ(profile(second).lanes[0].width, 3.1f);

  // A road that is gone takes no step.
  removeLineStretch(laneToolContext(editor), 999, 1, 0.0f, 10.0f);
  clearLaneChanges(laneToolContext(editor), 999);
  EXPECT_EQ(editor.undoStepCount(), steps + 1);
}
