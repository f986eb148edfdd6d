/*
 * Builds small road networks by hand and checks three things: which two roads may be joined at a
 * node, how the fix actions are numbered and worded, and how a split lists its branches and
 * describes its flow. Labels and flow texts are compared as whole strings, so rewording one in the
 * editor fails here.
 */
#include "editor/join_sections.h"

#include <gtest/gtest.h>

#include "support/builders.h"

using namespace tarvane;

TEST(JoinSectionsTest, TwoDifferentRoadsOnly) {
  Network net;
  const uint32_t a = net.addNode(vec3(0.0f)), m = net.addNode(vec3(50.0f, 0.0f, 0.0f));
  const uint32_t c = net.addNode(vec3(100.0f, 0.0f, 0.0f));
  const uint32_t r1 = net.addRoad(a, m, driving(2));
  const uint32_t r2 = net.addRoad(m, c, driving(2));
  uint32_t first = 0, second = 0;
  // Both ids come back through the reference arguments, here with the road that ends at m before
  // the one that starts there.
  ASSERT_TRUE(joinRoads(net, m, first, second));
  EXPECT_EQ(first, r1);
  EXPECT_EQ(second, r2);
  EXPECT_FALSE(joinRoads(net, a, first, second));  // a dead end

  // A loop: both ends at one node belong to one road.
  const uint32_t p = net.addNode(vec3(0.0f, 0.0f, 200.0f));
  const uint32_t loop = net.addRoad(p, p, driving(1));
  net.findRoad(loop)->ctrl.push_back(vec3(30.0f, 0.0f, 230.0f));
  net.findRoad(loop)->ctrl.push_back(vec3(30.0f, 0.0f, 170.0f));
  // Counting road ends alone would find two at p and accept the node, so the two ends must also
  // belong to different roads.
  EXPECT_FALSE(joinRoads(net, p, first, second));
}

TEST(JoinSectionsTest, FixLabelsAndActions) {
  const FixAction join = easeFix(5, 7, 3);
  EXPECT_EQ(join.label, "Ease road 7 into road 3");
  EXPECT_EQ(join.kind, 22);
  EXPECT_EQ(join.id, 5);
  EXPECT_EQ(join.id2, 7);
  // A third argument of 0 names no target road, and the label then ends in "into line".
  EXPECT_EQ(easeFix(5, 7, 0).label, "Ease road 7 into line");
  const FixAction fill = goreFix(5, false), edge = goreFix(5, true);
  EXPECT_EQ(fill.kind, 23);
  // The bool passed to goreFix travels in value, as 0 for false and 1 for true.
  EXPECT_EQ(fill.value, 0.0f);
  EXPECT_EQ(fill.label, "Fill the gore (and ease both roads into line)");
  EXPECT_EQ(edge.value, 1.0f);
  EXPECT_EQ(edge.label, "Give the road without one an edge there too, and fill the gore");
}

TEST(JoinSectionsTest, SplitReadsWhichWayTheRoadsFlow) {
  Network net;
  const uint32_t n0 = net.addNode(vec3(0.0f));
  const uint32_t node = net.addNode(vec3(100.0f, 0.0f, 0.0f));
  const uint32_t nl = net.addNode(vec3(200.0f, 0.0f, -30.0f));
  const uint32_t nr = net.addNode(vec3(200.0f, 0.0f, 30.0f));
  const uint32_t trunk = net.addRoad(n0, node, driving(4));
  const uint32_t left = net.addRoad(node, nl, driving(2));
  const uint32_t right = net.addRoad(node, nr, driving(2));
  Node* split = net.findNode(node);
  split->split = true;
  split->trunk = trunk;
  EXPECT_EQ(splitBranches(net, *split), (std::vector<uint32_t>{left, right}));
  EXPECT_EQ(splitFlowText(net, *split), "Road " + std::to_string(trunk) + " divides into roads " +
                                            std::to_string(left) + " and " + std::to_string(right));
  // Only the trunk is turned round. Both branches still start at the node, yet the wording changes
  // from "divides into" to "join into", so the text follows the trunk's direction.
  net.reverseRoad(trunk);  // now the trunk leaves the split
  EXPECT_EQ(splitFlowText(net, *net.findNode(node)),
            "Roads " + std::to_string(left) + " and " + std::to_string(right) + " join into road " +
                std::to_string(trunk));
}
