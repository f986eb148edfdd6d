/*
 * Checks the decisions of the lanes tool (snapping, change codes, picking, painting, dragging,
 * mode changes) and then the points its overlays draw. Most rules take plain values or a Profile;
 * those that need a road in a network use LaneRoadMap, which adds the road and then builds its
 * geometry. That road runs straight along +x from the origin, so a distance s along it reads as x
 * and an offset t across it as z. Offsets grow to the right, and side -1 means the left edge of a
 * lane, 1 the right one.
 */
#include "tools/lanes_tool.h"

#include <gtest/gtest.h>

#include "support/builders.h"
#include "tools/lane_overlays.h"

using namespace tarvane;

namespace {

// A two-way road: sidewalk, one lane each way, sidewalk.
Profile twoWayWithSidewalks() {
  Profile p;
  p.lanes = {laneOfType(LaneSidewalk, 2.0f, 0), laneOfType(LaneDriving, 3.5f, -1),
             laneOfType(LaneDriving, 3.5f, 1), laneOfType(LaneSidewalk, 2.0f, 0)};
  p.fitToLanes();
  return p;
}

// One 200 m road with its geometry built, ready for the overlay and preview calls. Id 0 stands for
// no road until the constructor has added one.
struct LaneRoadMap {
  Network net;
  GeoCache cache;
  uint32_t road = 0;
  explicit LaneRoadMap(const Profile& profile) {
    // Has to be set before update, which is where the geometry is built.
    cache.gpuUpload = false;
    // C++ leaves the order of the two addNode calls open, so the node ids are not fixed. The road
    // still runs from x = 0 to x = 200, because each id lands in its own argument.
    road = net.addRoad(net.addNode(vec3(0.0f)), net.addNode(vec3(200.0f, 0.0f, 0.0f)), profile);
    cache.update(net);
  }
};

}  // namespace

TEST(LanesToolRules, SnapToStepRoundsHalvesAwayFromZero) {
  // The value is divided by the step, rounded and multiplied back: 12.5 / 5 = 2.5 goes to 3, so
  // 15, and -12.5 goes to -15. A step of zero or less returns the value untouched, which also
  // avoids the division.
  struct Case {
    float value, step, expected;
  } cases[] = {
      {12.4f, 5.0f, 10.0f}, {12.5f, 5.0f, 15.0f},  {-12.5f, 5.0f, -15.0f}, {7.5f, 5.0f, 10.0f},
      {12.4f, 0.0f, 12.4f}, {12.4f, -1.0f, 12.4f}, {0.2f, 0.5f, 0.0f},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(snapToStep(c.value, c.step), c.expected) << c.value << " / " << c.step;
}

TEST(LanesToolRules, ChangeCodesFollowTheDirectionOfTravel) {
  // Here dir is the lane's direction: 1 with the road, -1 against it, 0 none, which counts as with
  // the road. The codes are written along the road, so for a lane against it an end becomes a
  // beginning, and a gentle start becomes a gentle end.
  struct Case {
    int32_t kind, dir, code, side;
    uint8_t shape, passedShape;
  } cases[] = {
      {ChangeLaneEnds, 1, LaneEnds, 1, TaperSmooth, TaperSmooth},
      {ChangeLaneEnds, -1, LaneBegins, 1, TaperSmooth, TaperSmooth},
      {ChangeLaneBegins, 1, LaneBegins, 1, TaperGentleStart, TaperGentleStart},
      {ChangeLaneBegins, -1, LaneEnds, 1, TaperGentleStart, TaperGentleEnd},
      {ChangeAddLane, 0, NewLaneBegins, 1, TaperGentleEnd, TaperGentleEnd},
      {ChangeAddLane, -1, NewLaneEnds, 1, TaperGentleEnd, TaperGentleStart},
      {ChangeTurnPocket, 1, NewLaneBegins, -1, TaperStraight, TaperStraight},
      {ChangeTurnPocket, -1, NewLaneEnds, -1, TaperStraight, TaperStraight},
  };
  for (const Case& c : cases) {
    // Side 1 is asked for in every row. A turn pocket still comes back with side -1, so it ignores
    // the side it is given.
    const LaneChangeCall call = laneChangeCall(c.kind, c.dir, 1, c.shape);
    EXPECT_EQ(call.code, c.code) << c.kind << " " << c.dir;
    EXPECT_EQ(call.side, c.side) << c.kind << " " << c.dir;
    EXPECT_EQ(call.shape, c.passedShape) << c.kind << " " << c.dir;
  }
  // The selection moves up only when a lane went in before the clicked one.
  EXPECT_EQ(laneAfterChange(ChangeAddLane, 2, -1), 3);
  // On side 1 the new lane goes in after lane 2, which keeps its index. The pocket below goes in
  // before it whatever side is passed, so 2 becomes 3. Ending a lane inserts nothing.
  EXPECT_EQ(laneAfterChange(ChangeAddLane, 2, 1), 2);
  EXPECT_EQ(laneAfterChange(ChangeTurnPocket, 2, 1), 3);
  EXPECT_EQ(laneAfterChange(ChangeLaneEnds, 2, -1), 2);
}

TEST(LanesToolRules, SidewalksRefuseAndPointAtTheNearestTrafficLane) {
  LaneRoadMap m(twoWayWithSidewalks());
  LanesState state;
  Profile out;
  std::string message, note;
  EXPECT_FALSE(previewLaneChange(m.net, m.cache, state, m.road, 0, 50.0f, out, message, note));
  EXPECT_EQ(message, "Lane changes are for traffic lanes, not a Sidewalk lane.");
  // Emptied so that the next check proves a missing road is refused without any text.
  message.clear();
  EXPECT_FALSE(previewLaneChange(m.net, m.cache, state, 999, 1, 50.0f, out, message, note));
  EXPECT_TRUE(message.empty());

  // The search goes outwards from the given lane: sidewalk 0 finds lane 1 and sidewalk 3 finds
  // lane 2. A traffic lane is its own answer; an index off the profile or a missing road gives -1.
  EXPECT_EQ(nearestTrafficLane(m.net, m.road, 0, 50.0f), 1);
  EXPECT_EQ(nearestTrafficLane(m.net, m.road, 3, 50.0f), 2);
  EXPECT_EQ(nearestTrafficLane(m.net, m.road, 2, 50.0f), 2);
  EXPECT_EQ(nearestTrafficLane(m.net, m.road, 4, 50.0f), -1);
  EXPECT_EQ(nearestTrafficLane(m.net, m.road, -1, 50.0f), -1);
  EXPECT_EQ(nearestTrafficLane(m.net, 999, 0, 50.0f), -1);
}

TEST(LanesToolRules, NearestTrafficLaneTakesTheLowerIndexAndWideLanesOnly) {
  // Driving, sidewalk, driving: a tie from the middle goes to lane 0.
  Profile p;
  p.lanes = {laneOfType(LaneDriving, 3.5f, 1), laneOfType(LaneSidewalk, 2.0f, 0),
             laneOfType(LaneDriving, 3.5f, 1)};
  p.fitToLanes();
  LaneRoadMap tie(p);
  EXPECT_EQ(nearestTrafficLane(tie.net, tie.road, 1, 50.0f), 0);
  // Lane 0 only 0.5 m wide does not count.
  p.lanes[0].width = 0.5f;
  LaneRoadMap narrow(p);
  EXPECT_EQ(nearestTrafficLane(narrow.net, narrow.road, 1, 50.0f), 2);
}

TEST(LanesToolRules, EdgeSideAndDraggedEdgeStopShortOfTheOtherEdge) {
  const Profile p = driving(2);  // boundaries -3.5, 0, 3.5
  // Lane 0 spans -3.5 to 0 with its middle at -1.75. An offset of -1.0 is nearer the right edge,
  // and the exact middle counts as left.
  EXPECT_EQ(laneEdgeSide(p, 0, 10.0f, -1.0f), 1);
  EXPECT_EQ(laneEdgeSide(p, 0, 10.0f, -1.75f), -1);
  EXPECT_EQ(laneEdgeSide(p, 0, 10.0f, -3.0f), -1);
  // The dragged edge stops 0.1 m before the lane's other edge, so the lane cannot turn inside out:
  // the left edge stops at 0 - 0.1 and the right edge at -3.5 + 0.1. Widening to 1.0, into the
  // neighbour, is not held back here.
  EXPECT_FLOAT_EQ(clampDraggedEdge(p, 0, -1, 10.0f, 5.0f), -0.1f);
  EXPECT_FLOAT_EQ(clampDraggedEdge(p, 0, 1, 10.0f, -9.0f), -3.4f);
  EXPECT_FLOAT_EQ(clampDraggedEdge(p, 0, 1, 10.0f, 1.0f), 1.0f);
}

TEST(LanesToolRules, DraggedOffsetUndoesABankedAxis) {
  CurveFrame f;
  f.pos = vec3(0.0f, 2.0f, 0.0f);
  f.lateral = glm::normalize(vec3(0.0f, 0.2f, 1.0f));
  // A point 3 m across on the banked axis, seen in plan.
  const vec3 across = f.pos + f.lateral * 3.0f;
  // The lateral vector had length 1.02 before it was normalised, so 3 m along it covers only 3 /
  // 1.02 = 2.94 m in plan. The result has to be the distance along the banked axis, not the plan
  // distance.
  EXPECT_NEAR(draggedOffset(f, vec3(across.x, 2.0f, across.z)), 3.0f, 1e-4f);
}

TEST(LanesToolRules, PointsUnderThePointerWithin12Pixels) {
  const std::vector<vec2> pixels = {vec2(100, 100), vec2(108, 100), vec2(200, 200)};
  // The pointer is 7 px from the first point and 1 px from the second; the nearest wins, not the
  // first in reach.
  EXPECT_EQ(nearestPixel(pixels, vec2(107, 100), kWidthPointGrab), 1);
  EXPECT_EQ(nearestPixel(pixels, vec2(211.9f, 200), kWidthPointGrab), 2);
  EXPECT_EQ(nearestPixel(pixels, vec2(212.1f, 200), kWidthPointGrab), -1);
}

TEST(LanesToolRules, PaintClicksRestyleTheBoundaryAndDragsPaintAStretch) {
  Profile p = driving(2);
  p.setMarkSpan(1, 10.0f, 20.0f, MarkSolidYellow);
  // Without a stretch to begin with, the hasSpans checks below would pass for nothing.
  ASSERT_TRUE(p.hasSpans());
  // A click with the road's own line: only the stretches go.
  Profile own = p;
  // With the fourth argument's style the own line would turn solid; the flag before it makes the
  // call ignore that style and keep the dashed mark. The stroke is 0.5 m long and lies outside the
  // 10 to 20 m stretch, yet the stretch goes, since a click acts on the whole boundary.
  EXPECT_EQ(applyPaintStroke(own, PaintStroke{true, 1, 1, 30.0f, 30.5f}, true, MarkSolidWhite),
            "The line is the road's own again");
  EXPECT_EQ(own.marks[1], MarkDashedWhite);
  EXPECT_FALSE(own.hasSpans());
  // A click with a marking: the whole boundary takes it.
  Profile click = p;
  // A move of 0.9 m still counts as a click, so a slightly unsteady pointer does not paint a tiny
  // stretch.
  EXPECT_EQ(applyPaintStroke(click, PaintStroke{true, 1, 1, 30.0f, 30.9f}, false, MarkSolidWhite),
            "Solid white the whole way along");
  EXPECT_EQ(click.marks[1], MarkSolidWhite);
  EXPECT_FALSE(click.hasSpans());
  // A drag backwards names the smaller end first.
  Profile drag = driving(2);
  EXPECT_EQ(applyPaintStroke(drag, PaintStroke{true, 1, 1, 60.0f, 40.0f}, false, MarkSolidWhite),
            "Solid white from 40 to 60 m");
  EXPECT_EQ(drag.markAt(1, 50.0f), MarkSolidWhite);
  EXPECT_EQ(drag.markAt(1, 70.0f), MarkDashedWhite);
}

TEST(LanesToolRules, PickClicksBuildAListOfTwoOrMore) {
  const ItemRef a{ItemLane, 1, 0}, b{ItemLane, 1, 1}, c{ItemLane, 2, 0};
  ItemRef selected;
  std::vector<ItemRef> list;
  // The last argument tells whether the modifier is held. A plain click replaces the selection and
  // leaves the list empty, because a single lane is never kept as a list.
  pickLaneClick(selected, list, a, false);
  EXPECT_EQ(selected, a);
  EXPECT_TRUE(list.empty());
  // The list starts with the lane that was selected before, then takes the clicked one, giving a,
  // b.
  pickLaneClick(selected, list, b, true);
  EXPECT_EQ(selected, b);
  EXPECT_EQ(list, (std::vector<ItemRef>{a, b}));
  pickLaneClick(selected, list, c, true);
  EXPECT_EQ(list.size(), 3u);
  pickLaneClick(selected, list, c, true);  // removed: the last one left is primary
  EXPECT_EQ(selected, b);
  pickLaneClick(selected, list, b, true);  // one left: no list
  EXPECT_EQ(selected, a);
  EXPECT_TRUE(list.empty());
  pickLaneClick(selected, list, a, true);  // the only lane: nothing
  EXPECT_EQ(selected, ItemRef{});
  EXPECT_TRUE(list.empty());
  // Off the lanes: with mods nothing, without them the selection goes.
  pickLaneClick(selected, list, a, false);
  // A modified click on empty ground keeps the selection, so a near miss does not lose a list
  // being built.
  pickLaneClick(selected, list, ItemRef{}, true);
  EXPECT_EQ(selected, a);
  pickLaneClick(selected, list, ItemRef{}, false);
  EXPECT_EQ(selected, ItemRef{});
}

TEST(LanesToolRules, AModeChangeClearsEveryInBetweenRecord) {
  LanesState state;
  // Every record starts away from its reset value, or a missed reset would not show. This flag
  // runs the other way: the mode change has to raise it.
  state.rampStale = false;
  state.joinSource = JoinSource{4, false};
  state.lanePreview.valid = true;
  state.lanePreview.road = 4;
  state.widthEdit.dragging = true;
  state.widthEdit.road = 4;
  state.paintStroke = PaintStroke{true, 4, 1, 2.0f, 3.0f};
  state.areaDraft.road = 4;
  state.areaDraft.points = {vec2(1.0f)};
  // Returns early when the mode does not change; otherwise choosing the current mode again would
  // drop work in progress.
  setLanesMode(state, LanesPick);  // already current: nothing
  EXPECT_EQ(state.joinSource.road, 4u);
  setLanesMode(state, LanesPaint);
  EXPECT_EQ(state.lanesMode, LanesPaint);
  EXPECT_EQ(state.joinSource.road, 0u);
  // The reset value is true, not false, so the whole record has to go back to its defaults.
  EXPECT_TRUE(state.joinSource.atEnd);
  EXPECT_FALSE(state.lanePreview.valid);
  EXPECT_EQ(state.lanePreview.road, 0u);
  EXPECT_FALSE(state.widthEdit.dragging);
  EXPECT_EQ(state.widthEdit.lane, -1);
  EXPECT_FALSE(state.paintStroke.active);
  EXPECT_EQ(state.paintStroke.boundary, -1);
  EXPECT_TRUE(state.areaDraft.empty());
  EXPECT_EQ(state.areaDraft.road, 0u);
  EXPECT_TRUE(state.rampStale);
}

TEST(LanesToolRules, OutlinePointsStayOnTheRoad) {
  const Profile p = driving(2);
  // The first component is the distance along the road and stays as given; only the offset is held
  // between the edges at -3.5 and 3.5.
  EXPECT_EQ(clampToRoad(p, 5.0f, 9.0f), vec2(5.0f, 3.5f));
  EXPECT_EQ(clampToRoad(p, 5.0f, -9.0f), vec2(5.0f, -3.5f));
  EXPECT_EQ(clampToRoad(p, 5.0f, 1.0f), vec2(5.0f, 1.0f));
  AreaDraft draft;
  // Two points enclose no area; the third makes the outline ready to finish.
  draft.points = {vec2(0.0f), vec2(1.0f)};
  EXPECT_FALSE(outlineCanFinish(draft));
  draft.points.push_back(vec2(2.0f));
  EXPECT_TRUE(outlineCanFinish(draft));
}

TEST(LaneOverlays, PreviewWindowAndChevronSpacing) {
  // A length of 100 m gets one and a half times that, 150 m. For 20 m that would be only 30, so
  // the 60 m minimum applies, while a length of 0 gets 90 m.
  EXPECT_FLOAT_EQ(changePreviewWindow(100.0f), 150.0f);
  EXPECT_FLOAT_EQ(changePreviewWindow(0.0f), 90.0f);
  EXPECT_FLOAT_EQ(changePreviewWindow(20.0f), 60.0f);
  EXPECT_FLOAT_EQ(chevronSpacing(90.0f), 6.0f);
  EXPECT_FLOAT_EQ(chevronSpacing(400.0f), 20.0f);
}

TEST(LaneOverlays, ChevronsAlongTheLaneInItsDirection) {
  Profile p = driving(2);
  p.lanes[1].dir = 0;
  LaneRoadMap m(p);
  const RoadGeo& geo = *m.cache.findRoad(m.road);
  // The huge range is cut down to the road's own length. The last argument is the value that sets
  // the spacing, 90 for 6 m and 400 for 20 m.
  const std::vector<Chevron> near = laneChevrons(geo, p, 0, 1, -1e9f, 1e9f, 90.0f);
  ASSERT_GE(near.size(), 2u);
  EXPECT_NEAR(near[0].centre.x, 4.5f, 1e-3f);  // 0.75 of 6 m in
  EXPECT_NEAR(near[1].centre.x - near[0].centre.x, 6.0f, 1e-3f);
  EXPECT_GT(near[0].tip.x, near[0].centre.x);
  EXPECT_NEAR(near[0].centre.y, 0.12f, 1e-3f);
  const std::vector<Chevron> far = laneChevrons(geo, p, 0, 1, -1e9f, 1e9f, 400.0f);
  ASSERT_GE(far.size(), 2u);
  EXPECT_NEAR(far[1].centre.x - far[0].centre.x, 20.0f, 1e-3f);
  // Odd lanes start a quarter in; a lane without direction gets dots.
  const std::vector<Chevron> dots = laneChevrons(geo, p, 1, 0, 0.0f, 30.0f, 90.0f);
  // A quarter of the 6 m spacing gives 1.5 m, against 4.5 m in lane 0, so neighbouring lanes do
  // not show their marks side by side.
  ASSERT_FALSE(dots.empty());
  EXPECT_NEAR(dots[0].centre.x, 1.5f, 1e-3f);
  EXPECT_TRUE(dots[0].dot);
  EXPECT_LT(dots.back().centre.x, 30.0f);
  // A lane narrower than 0.625 m (wing under 0.2 m) gets none.
  p.lanes[0].width = 0.6f;
  // The wing is 0.32 of the lane width, here 0.19 m. The geometry is not rebuilt, so the width has
  // to come from the profile passed in.
  EXPECT_TRUE(laneChevrons(geo, p, 0, 1, -1e9f, 1e9f, 90.0f).empty());
}

TEST(LaneOverlays, LinesSampleEveryMetreAndEndExactly) {
  LaneRoadMap m(driving(2));
  const RoadGeo& geo = *m.cache.findRoad(m.road);
  const Profile& p = m.net.findRoad(m.road)->profile;
  // The start of -5 is raised to 0, and the odd half metre at the end gets its own point, so the
  // line stops exactly where asked.
  const std::vector<vec3> line = boundaryLinePoints(geo.curve, p, -5.0f, 10.5f, 0);
  ASSERT_EQ(line.size(), 12u);  // 0..10 and 10.5
  EXPECT_NEAR(line.back().x, 10.5f, 1e-3f);
  EXPECT_NEAR(line.front().z, -3.5f, 1e-3f);
  EXPECT_NEAR(line.front().y, 0.05f, 1e-3f);
  // An outline edge of 2.5 m in (s, t) takes three steps.
  const std::vector<vec3> outline =
      areaOutlinePoints(geo.curve, p, {vec2(10.0f, 0.0f), vec2(12.5f, 0.0f)}, false);
  EXPECT_EQ(outline.size(), 4u);
  EXPECT_NEAR(outline.back().y, 0.08f, 1e-3f);
  // Closing runs one more edge back to the start, so the last point repeats the first.
  const std::vector<vec3> closed = areaOutlinePoints(
      geo.curve, p, {vec2(10.0f, 0.0f), vec2(11.0f, 0.0f), vec2(11.0f, 1.0f)}, true);
  EXPECT_NEAR(closed.back().x, closed.front().x, 1e-4f);
  EXPECT_NEAR(closed.back().z, closed.front().z, 1e-4f);
}
