// The Traffic tool's Directions mode without the interface: what the mouse
// is on and what a click changes, on a four-arm junction of two-lane
// streets (roads 6 west, 7 east, 8 north, 9 south) seen from above.
#include <gtest/gtest.h>

#include <string>

#include "editor/editor.h"
#include "model/enums.h"
#include "support/traffic_editor.h"

using namespace tarvane;

namespace {

// The lane of the road that arrives at the junction, and the one leaving it.
int32_t arrivingLane(const TrafficEditor& t, uint32_t road) { return t.arm(road).lanesIn.at(0); }

}  // namespace

TEST(DirectionTool, WorkingJunctionsFollowTheToolAndTheSelection) {
  TrafficEditor t;
  Editor& e = *t.editor;
  e.traffic.nodes = {t.node, 2};
  EXPECT_EQ(e.workingJunctions(), (std::vector<uint32_t>{t.node, 2}));
  e.tool = ToolSelect;
  EXPECT_TRUE(e.workingJunctions().empty());
  e.selected = ItemRef{ItemNode, t.node, -1};
  EXPECT_EQ(e.workingJunctions(), (std::vector<uint32_t>{t.node}));
  e.selected = ItemRef{ItemNode, 999, -1};
  EXPECT_TRUE(e.workingJunctions().empty());
  e.selected = ItemRef{ItemRoad, 6, -1};
  EXPECT_TRUE(e.workingJunctions().empty());
  // In View mode the Traffic tool's selection does not count.
  e.tool = ToolTraffic;
  e.mode = ModeView;
  e.selected = ItemRef{ItemNode, t.node, -1};
  EXPECT_EQ(e.workingJunctions(), (std::vector<uint32_t>{t.node}));
  e.mode = ModeProject;
  EXPECT_TRUE(e.workingJunctions().empty());
}

TEST(DirectionTool, TheArrowWinsOverAMovementUnderTheMouse) {
  TrafficEditor t;
  Editor& e = *t.editor;
  const int32_t lane = arrivingLane(t, 6);
  const LaneConnection straight = t.movement(6, 7, lane);
  // Just inside the junction, on the movement and nearer to it than to the
  // arrow, yet within reach of both.
  const std::vector<vec2> curve = e.projectPoints(straight.curve);
  const vec2 arrowEnd = t.arrowPixel(6, lane, 1.0f);
  const vec2 mouse = arrowEnd + glm::normalize(curve[2] - arrowEnd) * 4.0f;
  const float toArrow = distanceToPolyline(e.projectPoints(e.laneArrowPath(t.arm(6), lane)), mouse);
  ASSERT_LT(distanceToPolyline(curve, mouse), toArrow);
  ASSERT_LT(toArrow, kArrowHoverPixels);
  e.flowStale = false;
  EXPECT_TRUE(t.at(mouse));
  const DirectionHover& h = e.traffic.directionHover;
  EXPECT_EQ(h.kind, 1);
  EXPECT_EQ(h.road, 6u);
  EXPECT_EQ(h.lane, lane);
  EXPECT_EQ(h.arriving, 1);
  // The click turns the lane round instead of touching the movement.
  EXPECT_TRUE(t.at(mouse, true));
  EXPECT_EQ(e.network.findRoad(6)->profile.lanes[size_t(lane)].dir, -1);
  EXPECT_TRUE(e.network.findNode(t.node)->banned.empty());
  EXPECT_EQ(e.statusText, "Lane " + std::to_string(lane + 1) +
                              " now leaves here, up to the road's nearest point");
  EXPECT_TRUE(e.dirty && e.flowStale);
  EXPECT_EQ(e.undoStepCount(), 1u);
}

TEST(DirectionTool, AnArrivingLaneOnACurvedRoadTurnsRoundUpToItsNearestPoint) {
  CrossroadsMap map = plainCrossroads();
  map.net.findRoad(6)->ctrl = {vec3(-25.0f, 0.0f, 2.0f)};
  TrafficEditor t(map);
  Editor& e = *t.editor;
  const int32_t lane = arrivingLane(t, 6);
  const size_t roads = e.network.roads.size();
  ASSERT_TRUE(t.at(t.arrowPixel(6, lane), true));
  ASSERT_EQ(e.network.roads.size(), roads + 1);
  // Road 6 keeps its far part, which still arrives; the new piece next to
  // the junction runs the other way.
  const Road& far = *e.network.findRoad(6);
  EXPECT_EQ(far.profile.lanes[size_t(lane)].dir, 1);
  EXPECT_NEAR(glm::length(e.network.findNode(far.b)->pos - vec3(-25.0f, 0.0f, 2.0f)), 0.0f, 1e-3f);
  const Road& piece = e.network.roads.back();
  EXPECT_EQ(piece.a, far.b);
  EXPECT_EQ(piece.b, t.node);
  EXPECT_EQ(piece.profile.lanes[size_t(lane)].dir, -1);
  EXPECT_TRUE(piece.ctrl.empty() && far.ctrl.empty());
  EXPECT_EQ(piece.profile.marks[size_t(lane)], MarkDashedWhite);
  EXPECT_EQ(e.statusText, "Lane " + std::to_string(lane + 1) +
                              " now leaves here, up to the road's nearest point");
  EXPECT_FLOAT_EQ(e.statusSeconds, 3.0f);
  // Both pieces and the junction are queued for rebuilding.
  for (const uint32_t id : {far.id, piece.id}) EXPECT_TRUE(e.geoCache.dirtyRoads.count(id)) << id;
  EXPECT_TRUE(e.geoCache.dirtyNodes.count(t.node));
}

TEST(DirectionTool, ALanesOnlyTurnIsRefusedAndAltBansItForTheRoad) {
  CrossroadsMap map = plainCrossroads();
  map.net.findRoad(6)->profile.lanes[2].turns = TurnStraight;
  TrafficEditor t(map);
  Editor& e = *t.editor;
  ASSERT_EQ(arrivingLane(t, 6), 2);
  e.flowStale = false;
  const LaneConnection straight = t.movement(6, 7, 2);
  ASSERT_EQ(straight.turn, TurnStraight);
  const vec2 at = t.movementPixel(straight);
  ASSERT_TRUE(t.at(at, true));
  EXPECT_EQ(e.traffic.directionHover.kind, 2);
  EXPECT_EQ(e.statusText,
            "A lane has to be able to go somewhere: Alt+click bans the movement for the whole road "
            "instead");
  EXPECT_FLOAT_EQ(e.statusSeconds, 4.0f);
  EXPECT_EQ(e.undoStepCount(), 0u);
  EXPECT_EQ(e.network.findRoad(6)->profile.lanes[2].turns, TurnStraight);
  EXPECT_FALSE(e.dirty || e.flowStale);
  // Alt+click bans the pair instead.
  ASSERT_TRUE(t.at(at, true, true));
  EXPECT_EQ(e.network.findNode(t.node)->banned,
            (std::vector<std::pair<uint32_t, uint32_t>>{{6, 7}}));
  EXPECT_EQ(e.statusText, "Not allowed from road #6 to road #7");
  EXPECT_EQ(e.undoStepCount(), 1u);
  EXPECT_TRUE(e.dirty && e.flowStale);
}

TEST(DirectionTool, AltClickBansAMovementAndAnyClickAllowsItAgain) {
  for (const bool alt : {false, true}) {
    TrafficEditor t;
    Editor& e = *t.editor;
    const vec2 at = t.movementPixel(t.movement(6, 8));
    ASSERT_TRUE(t.at(at, true, true));
    EXPECT_EQ(e.statusText, "Not allowed from road #6 to road #8");
    ASSERT_EQ(e.network.findNode(t.node)->banned.size(), 1u);
    // The banned movement is still there to click in the Traffic tool.
    t.rebuild();
    ASSERT_TRUE(t.at(at));
    EXPECT_EQ(e.traffic.directionHover.allowed, 0);
    ASSERT_TRUE(t.at(at, true, alt));
    EXPECT_EQ(e.statusText, "Allowed from road #6 to road #8") << alt;
    EXPECT_TRUE(e.network.findNode(t.node)->banned.empty()) << alt;
    EXPECT_EQ(e.undoStepCount(), 2u);
  }
}

// The Editor's lane graph is asked right after a click, before any frame
// has rebuilt the junction: it must already leave the banned movement out.
TEST(DirectionTool, TheLaneGraphSeesABanAtOnce) {
  TrafficEditor t;
  Editor& e = *t.editor;
  const auto movesSixToEight = [&e, &t] {
    for (const LaneConnection& c : e.laneGraph().nodeConnections(t.node))
      if (c.fromRoad == 6 && c.toRoad == 8) return true;
    return false;
  };
  ASSERT_TRUE(movesSixToEight());
  ASSERT_TRUE(t.at(t.movementPixel(t.movement(6, 8)), true, true));
  EXPECT_FALSE(movesSixToEight());
}

TEST(DirectionTool, AClickOnAMovementChangesItsLanesOwnTurns) {
  TrafficEditor t;
  Editor& e = *t.editor;
  const int32_t lane = arrivingLane(t, 6);
  const uint8_t automatic = laneTurnMask(e.network, e.geoCache, t.node, 6, lane);
  const LaneConnection right = t.movement(6, 9, lane);
  ASSERT_TRUE(automatic & right.turn);
  ASSERT_NE(automatic, right.turn);
  const vec2 at = t.movementPixel(right);
  ASSERT_TRUE(t.at(at, true));
  // The automatic set becomes explicit, without this turn.
  EXPECT_EQ(e.network.findRoad(6)->profile.lanes[size_t(lane)].turns, automatic ^ right.turn);
  EXPECT_EQ(e.statusText, "Lane " + std::to_string(lane + 1) + " no longer makes this turn");
  t.rebuild();
  ASSERT_TRUE(t.at(at));
  EXPECT_EQ(e.traffic.directionHover.active, 0);
  ASSERT_TRUE(t.at(at, true));
  EXPECT_EQ(e.network.findRoad(6)->profile.lanes[size_t(lane)].turns, automatic);
  EXPECT_EQ(e.statusText, "Lane " + std::to_string(lane + 1) + " may now make this turn");
  EXPECT_EQ(e.undoStepCount(), 2u);
}

TEST(DirectionTool, NothingIsHoveredOverThePanelsOrAwayFromTheJunction) {
  TrafficEditor t;
  Editor& e = *t.editor;
  const vec2 arrow = t.arrowPixel(6, arrivingLane(t, 6));
  ASSERT_TRUE(t.at(arrow));
  e.uiHasMouse = true;
  EXPECT_FALSE(t.at(arrow, true));
  EXPECT_EQ(e.traffic.directionHover.kind, 0);
  e.uiHasMouse = false;
  // Far from every arrow and movement; and a node that is gone.
  EXPECT_FALSE(t.at(arrow + vec2(0.0f, 200.0f), true));
  e.traffic.nodes = {999};
  EXPECT_FALSE(t.at(arrow, true));
  EXPECT_EQ(e.undoStepCount(), 0u);
  EXPECT_FALSE(e.dirty);
}
