// The Editor's cache of lane-flow problems, the cards it hangs over a
// junction and the conflicts list's "Show".
#include <gtest/gtest.h>

#include "editor/editor.h"
#include "editor/traffic.h"
#include "support/traffic_editor.h"

using namespace tarvane;

namespace {

// A T junction where lane 3 of road 6 may go nowhere and nothing may enter
// road 7: two problems at the node.
CrossroadsMap twoProblems() {
  CrossroadsMap m = teeJunction();
  m.net.findNode(m.node)->banned = {{6, 5}, {6, 7}, {5, 7}};
  return m;
}

}  // namespace

TEST(LaneFlowCache, RebuildsOnceAfterTheMapChanged) {
  TrafficEditor t(twoProblems());
  Editor& e = *t.editor;
  ASSERT_TRUE(e.flowStale);
  EXPECT_EQ(e.laneFlowCache().size(), 2u);
  EXPECT_EQ(e.laneFlowCache().size(), 2u);
  EXPECT_EQ(e.traffic.flowRebuilds, 1);
  EXPECT_FALSE(e.flowStale);
  ASSERT_EQ(e.traffic.flowFindings.size(), 2u);
  EXPECT_EQ(e.traffic.flowFindings[0].elementKind, 3);  // the lane
  EXPECT_FALSE(e.traffic.flowFindings[0].fixes.empty());
  // An edit that rebuilds geometry marks it stale; the next reader rebuilds.
  e.network.findNode(t.node)->banned.clear();
  touchJunction(e, t.node);
  t.rebuild();
  EXPECT_TRUE(e.flowStale);
  EXPECT_TRUE(e.laneFlowCache().empty());
  EXPECT_TRUE(e.traffic.flowFindings.empty());
  EXPECT_EQ(e.traffic.flowRebuilds, 2);
  // No edit: no rebuild pass, no new cache.
  t.rebuild();
  e.laneFlowCache();
  EXPECT_EQ(e.traffic.flowRebuilds, 2);
}

TEST(LaneFlowCache, CardsHangAboveTheirJunction) {
  TrafficEditor t(twoProblems());
  Editor& e = *t.editor;
  const std::vector<MapMarker> cards = flowMarkers(e, t.node);
  ASSERT_EQ(cards.size(), 2u);
  vec2 centre(0.0f);
  ASSERT_TRUE(e.worldToScreen(e.network.findNode(t.node)->pos, centre));
  for (size_t i = 0; i < cards.size(); ++i) {
    const LaneFlowIssue& issue = e.traffic.flowIssues[i];
    const Finding& finding = e.traffic.flowFindings[i];
    const MapMarker& card = cards[i];
    EXPECT_EQ(card.key, "flag" + std::to_string(i));
    vec2 expected(0.0f);
    ASSERT_TRUE(e.worldToScreen(issue.position + vec3(0.0f, 1.2f, 0.0f), expected));
    EXPECT_NEAR(glm::length(card.screen - expected), 0.0f, 1e-3f);
    EXPECT_NEAR(glm::length(card.dir - (expected - centre)), 0.0f, 1e-3f);
    EXPECT_EQ(card.severity, finding.severity == 0 ? 0 : 1);
    EXPECT_EQ(card.text, finding.message);
    EXPECT_EQ(card.actions.size(), finding.fixes.size());
    EXPECT_FALSE(card.junctionBadge || card.pinned);
  }
  // The warning stays a warning, the error an error.
  EXPECT_EQ(cards[0].severity, 0);
  EXPECT_EQ(cards[1].severity, 1);
  // Other nodes have no cards.
  EXPECT_TRUE(flowMarkers(e, t.node + 100).empty());
}

TEST(LaneFlowCache, ShowSelectsTheJunctionAndComesNoFartherThan90Metres) {
  struct Case {
    float distance, expected;
  };
  for (const Case c : {Case{200.0f, 90.0f}, Case{50.0f, 50.0f}}) {
    TrafficEditor t(twoProblems());
    Editor& e = *t.editor;
    e.traffic.nodes = {1, 2};
    e.traffic.roads = {5};
    e.camera.target = vec3(500.0f);
    e.camera.distance = c.distance;
    const float yaw = e.camera.yaw, pitch = e.camera.pitch;
    showFlowIssue(e, 1);
    EXPECT_EQ(e.traffic.nodes, (std::vector<uint32_t>{t.node}));
    EXPECT_TRUE(e.traffic.roads.empty());
    EXPECT_EQ(e.camera.target, e.traffic.flowIssues[1].position);
    EXPECT_FLOAT_EQ(e.camera.distance, c.expected);
    EXPECT_EQ(e.camera.yaw, yaw);
    EXPECT_EQ(e.camera.pitch, pitch);
    // Beyond the list nothing moves.
    showFlowIssue(e, 2);
    EXPECT_EQ(e.camera.target, e.traffic.flowIssues[1].position);
  }
}
