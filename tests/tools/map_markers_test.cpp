/*
 * Tests the rules behind the map markers: where a card stands, which badge a click hits, which
 * tool a hover suggests, and the points of dashes and outlines. Each test passes in pixel
 * positions, times or a small network and checks the result without drawing. MarkerState carries
 * the pinned and hovered keys from one call to the next, so the click and hover checks only hold
 * in the order written.
 */
#include "tools/map_markers.h"

#include <gtest/gtest.h>

#include "model/network.h"
#include "support/builders.h"

namespace tarvane {
namespace {

TEST(CardPlacement, StandsAlongItsDirection) {
  struct Case {
    const char* what;
    vec2 dir;
    bool badge;
    vec2 pos, pivot;
  };
  // The card stands 16 px from the marker, or 26 px for a badge, along the direction scaled to
  // length 1: (-5, 0) gives 100 - 16 = 84. Screen y grows downwards, so the fallback direction
  // (0.7, -0.7) is up and right. The pivot is the point of the card placed there; (1, 0.5) is the
  // middle of its right edge.
  const Case cases[] = {
      {"no direction: up and right", {0, 0}, false, {100 + 16 * 0.7f, 100 - 16 * 0.7f}, {0, 1}},
      {"badge reaches further", {0, 0}, true, {100 + 26 * 0.7f, 100 - 26 * 0.7f}, {0, 1}},
      {"left, any length", {-5, 0}, false, {84, 100}, {1, 0.5f}},
      {"straight down", {0, 2}, false, {100, 116}, {0.5f, 0}},
  };
  for (const Case& c : cases) {
    MapMarker m;
    m.screen = vec2(100, 100);
    m.dir = c.dir;
    m.junctionBadge = c.badge;
    const CardPlacement p = cardPlacement(m, false, nullptr);
    EXPECT_NEAR(p.pos.x, c.pos.x, 1e-4f) << c.what;
    EXPECT_NEAR(p.pos.y, c.pos.y, 1e-4f) << c.what;
    EXPECT_EQ(p.pivot, c.pivot) << c.what;
  }
  MapMarker m;
  const vec2 corner(300, 40);
  // A given corner overrides the marker's position and direction, and the card hangs from its top
  // left.
  const CardPlacement grown = cardPlacement(m, true, &corner);
  EXPECT_EQ(grown.pos, corner);
  EXPECT_EQ(grown.pivot, vec2(0.0f));
}

TEST(MarkerOnScreen, FiftyPixelsOfSlack) {
  const vec2 display(800, 600);
  EXPECT_TRUE(markerOnScreen({-49, 300}, display));
  EXPECT_FALSE(markerOnScreen({-51, 300}, display));
  // Exactly 50 px outside on both axes still counts as on screen.
  EXPECT_TRUE(markerOnScreen({850, 650}, display));
  EXPECT_FALSE(markerOnScreen({400, 651}, display));
}

TEST(ClickBadge, PinsThenUnpinsAndAClickBesideUnpins) {
  MarkerState state;
  state.badgeHits = {{"a", 100, 100}, {"b", 130, 100}};
  EXPECT_TRUE(clickBadge(state, {104, 100}));
  EXPECT_EQ(state.pinnedMarker, "a");
  // A second click on the pinned badge unpins it but still returns true, since the click hit a
  // badge.
  EXPECT_TRUE(clickBadge(state, {100, 104}));
  EXPECT_EQ(state.pinnedMarker, "");
  EXPECT_TRUE(clickBadge(state, {126, 100}));
  EXPECT_EQ(state.pinnedMarker, "b");
  EXPECT_FALSE(clickBadge(state, {141, 100}));  // 11 px off
  EXPECT_EQ(state.pinnedMarker, "");
  // Equal distances: the first.
  EXPECT_EQ(badgeHitAt(state.badgeHits, {115, 100}), -1);
  // In the old list both badges are 15 px from x = 115 and out of reach. Moving b to 110 puts both
  // 5 px from the pointer, and the lower index wins.
  state.badgeHits = {{"a", 100, 100}, {"b", 110, 100}};
  EXPECT_EQ(badgeHitAt(state.badgeHits, {105, 100}), 0);
}

TEST(JunctionFixOffered, OnlyAJunctionEditorFixForThatJunction) {
  MapMarker conflict;
  conflict.actions.push_back(FixAction{});
  conflict.actions.back().kind = 0;
  conflict.actions.back().id = 7;
  EXPECT_TRUE(junctionFixOffered({conflict}, 7));
  EXPECT_FALSE(junctionFixOffered({conflict}, 8));
  // Each refused case differs from the accepted one in a single value, which is why the flag is
  // put back before the kind changes.
  conflict.junctionBadge = true;
  EXPECT_FALSE(junctionFixOffered({conflict}, 7));
  conflict.junctionBadge = false;
  conflict.actions.back().kind = 2;
  EXPECT_FALSE(junctionFixOffered({conflict}, 7));
}

TEST(SettleHoveredMarker, KeptForAThirdOfASecond) {
  MarkerState state;
  settleHoveredMarker(state, "k", 10.0);
  // 0.25 s after the hover the key is kept. This empty call must not restart the hold, or the next
  // one at 10.35 would be only 0.1 s later and keep the key too.
  settleHoveredMarker(state, "", 10.25);
  EXPECT_EQ(state.hoveredMarker, "k");
  settleHoveredMarker(state, "", 10.35);
  EXPECT_EQ(state.hoveredMarker, "");
}

TEST(JunctionOfInterest, SelectedJunctionThenRecentHover) {
  Network net;
  const uint32_t centre = net.addNode(vec3(0));
  for (const vec3 p : {vec3(50, 0, 0), vec3(-50, 0, 0), vec3(0, 0, 50)})
    net.addRoad(centre, net.addNode(p), driving(1));
  // The far end of the first road has one arm, so selecting it does not make a junction of
  // interest.
  const uint32_t plain = net.roads[0].b;
  MarkerState state;
  state.hoverJunction = 99;
  state.hoverJunctionTime = 5.0;
  // The selected junction wins, however old the hover is. Otherwise the hovered one holds for a
  // short time: 0.8 s later it is returned, 0.95 s later the answer is 0.
  EXPECT_EQ(junctionOfInterest(net, {ItemNode, centre, -1}, state, 100.0), centre);
  EXPECT_EQ(junctionOfInterest(net, {ItemNode, plain, -1}, state, 5.8), 99u);
  EXPECT_EQ(junctionOfInterest(net, {ItemNode, plain, -1}, state, 5.95), 0u);
}

TEST(HoverHintTool, SuggestsTheToolThatEditsTheItem) {
  // Tools as on the rail: 0 Select, 2 Lanes, 3 Piers, 4 Barriers, 6 Traffic.
  struct Case {
    int32_t tool;
    int32_t kind;
    bool junction;
    bool laneHovered;
    int32_t suggested;
  };
  // -1 means no hint. The Select tool gives none, nor does an item the current tool already edits.
  // A node counts only when it is a junction, and a hovered lane keeps the Lanes tool from
  // pointing elsewhere.
  const Case cases[] = {
      {3, ItemPier, false, false, -1}, {3, ItemBarrier, false, false, 4},
      {3, ItemRoad, false, false, -1}, {3, ItemNode, false, false, -1},
      {3, ItemNode, true, false, 6},   {0, ItemBarrier, false, false, -1},
      {2, ItemProp, false, false, 8},  {2, ItemProp, false, true, -1},
      {6, ItemSign, false, false, 1},  {6, ItemNode, true, false, -1},
      {4, ItemArea, false, false, 2},  {5, ItemNone, false, false, -1},
  };
  for (const Case& c : cases) {
    PickHit hit;
    hit.kind = c.kind;
    EXPECT_EQ(hoverHintTool(c.tool, hit, c.junction, c.laneHovered), c.suggested)
        << "tool " << c.tool << " kind " << c.kind;
  }
}

TEST(DashSegments, PatternRunsOnAcrossCorners) {
  // Two 5 px segments at a right angle: a 7 px dash across the corner, then
  // 3 px of gap.
  const auto dashes = dashSegments({{0, 0}, {5, 0}, {5, 5}}, 7.0f, 6.0f);
  // One dash bent round the corner comes out as two straight pieces, 5 px and 2 px, that meet at
  // (5, 0).
  ASSERT_EQ(dashes.size(), 2u);
  EXPECT_EQ(dashes[0].first, vec2(0, 0));
  EXPECT_EQ(dashes[0].second, vec2(5, 0));
  EXPECT_EQ(dashes[1].first, vec2(5, 0));
  EXPECT_EQ(dashes[1].second, vec2(5, 2));
  // The next dash starts after the 6 px gap.
  const auto longer = dashSegments({{0, 0}, {5, 0}, {5, 20}}, 7.0f, 6.0f);
  // Measured along the line the second dash runs from 13 to 20 px, which is y = 8 to 15 after the
  // 5 px first leg. The last 5 px fall in the gap.
  ASSERT_EQ(longer.size(), 3u);
  EXPECT_EQ(longer[2].first, vec2(5, 8));
  EXPECT_EQ(longer[2].second, vec2(5, 15));
  EXPECT_TRUE(dashSegments({{1, 1}}, 7.0f, 6.0f).empty());
  EXPECT_TRUE(dashSegments({{0, 0}, {5, 0}}, 0.0f, 6.0f).empty());
}

TEST(OutlinePoints, EveryTwoMetresBetweenTheSetbacks) {
  RoadCurve curve;
  curve.frames = {{vec3(0), vec3(1, 0, 0)}, {vec3(9, 0, 0), vec3(1, 0, 0)}};
  // The braces fill only position and direction, so the distance along the curve is set by hand
  // and has to agree with the length.
  curve.frames[1].s = 9.0f;
  curve.length = 9.0f;
  // The far setback leaves 9 - 1.5 = 7.5 m as the end. Steps of 2 m from 1 m reach 7, and the end
  // is added so that the line does not stop short.
  const std::vector<vec3> points = roadOutlinePoints(curve, 1.0f, 1.5f);
  ASSERT_EQ(points.size(), 5u);  // 1, 3, 5, 7, 7.5
  EXPECT_NEAR(points[0].x, 1.0f, 1e-5f);
  EXPECT_NEAR(points.back().x, 7.5f, 1e-5f);
  EXPECT_FLOAT_EQ(points.back().y, 0.3f);
  EXPECT_EQ(outlineCircle({0, 0}, 15.0f).size(), 41u);
}

}  // namespace
}  // namespace tarvane
