/*
 * Tests three edits of a road network: merging a free road end into another road, removing such a
 * branch, and fusing two nodes. The merge cuts the target road at a new split node and widens one
 * part, the trunk, by the merging road's lane; removing the branch joins the two parts into one
 * road again. Edits delete roads and nodes, so the tests keep ids and look them up afresh
 * afterwards. Where an edit must do nothing, the map is compared with a copy taken before it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/enums.h"
#include "model/map_compare.h"
#include "model/network.h"
#include "support/builders.h"

using namespace tarvane;

namespace {

// A straight two-lane target along +x from 0 to 100 and a one-lane road
// whose end `free` is free, running from `from` to `to`.
struct MergeMap {
  Network net;
  // These are ids within net, so they can name a road or node that a later edit has removed.
  uint32_t target = 0;
  uint32_t road = 0;
  uint32_t freeNode = 0;
};

MergeMap mergeMap(vec3 from, vec3 to, int32_t freeEnd) {
  MergeMap m;
  const uint32_t a = m.net.addNode({0, 0, 0});
  const uint32_t b = m.net.addNode({100, 0, 0});
  m.target = m.net.addRoad(a, b, driving(2));
  const uint32_t ra = m.net.addNode(from);
  const uint32_t rb = m.net.addNode(to);
  // The bus type makes this lane easy to find among the trunk's other lanes after the merge.
  Profile slip = driving(1, 3.5f, LaneBus);
  slip.marks = {MarkSolidYellow, MarkDashedYellow};
  m.road = m.net.addRoad(ra, rb, slip);
  // End 0 is the road's node a and end 1 its node b, here and in mergeRoadEnd.
  m.freeNode = freeEnd == 0 ? ra : rb;
  return m;
}

}  // namespace

// ---- Merging a road end --------------------------------------------------------------

TEST(MergeRoadEnd, RefusalsNameTheReasonAndChangeNothing) {
  struct Case {
    const char* name;
    float s;  // negative: from the target's end
    int32_t end;
    bool sameRoad, busyEnd;
    const char* message;
  };
  const char* kEnds = "Merge further from the road's ends (at least 2 m).";
  const Case cases[] = {
      {"1.9 m from the start", 1.9f, 1, false, false, kEnds},
      {"1.9 m before the end", -1.9f, 1, false, false, kEnds},
      {"beyond the end", 120, 1, false, false, kEnds},
      {"into itself", 50, 1, true, false, "Pick a road end and a different road to merge into."},
      {"no such end", 50, 2, false, false, "Pick a road end and a different road to merge into."},
      {"an end with another road", 50, 1, false, true,
       "Only a free road end can merge into another road."},
  };
  for (const Case& c : cases) {
    MergeMap m = mergeMap({20, 0, 10}, {50, 0, 3}, 1);
    // A second road at the node means the end is no longer free. It is added before the copy is
    // taken, so it does not count as a change.
    if (c.busyEnd) m.net.addRoad(m.freeNode, m.net.addNode({60, 0, 20}), driving(1));
    const float L = lengthOf(m.net, m.target);
    const Network before = m.net;
    std::string error;
    const uint32_t target = c.sameRoad ? m.road : m.target;
    // A negative s counts back from the end: -1.9 on the 100 m target is 98.1.
    EXPECT_EQ(m.net.mergeRoadEnd(m.road, c.end, target, c.s < 0 ? L + c.s : c.s, &error), 0u)
        << c.name;
    EXPECT_EQ(error, c.message) << c.name;
    EXPECT_TRUE(sameMap(before, m.net)) << c.name;
    // Without a text to write to, the refusal is the same.
    EXPECT_EQ(m.net.mergeRoadEnd(m.road, c.end, target, c.s < 0 ? L + c.s : c.s), 0u) << c.name;
  }
  MergeMap m = mergeMap({20, 0, 10}, {50, 0, 3}, 1);
  std::string error;
  EXPECT_EQ(m.net.mergeRoadEnd(999, 1, m.target, 50, &error), 0u);
  EXPECT_EQ(error, "Pick a road end and a different road to merge into.");
}

TEST(MergeRoadEnd, ExactlyTwoMetresFromEitherEndProceeds) {
  for (bool fromEnd : {false, true}) {
    MergeMap m = mergeMap({20, 0, 10}, {50, 0, 3}, 1);
    // The limit itself is allowed, so it is worked out from the measured length; a fixed 98 could
    // land on the wrong side through rounding.
    const float L = lengthOf(m.net, m.target);
    std::string error;
    EXPECT_NE(m.net.mergeRoadEnd(m.road, 1, m.target, fromEnd ? L - 2.0f : 2.0f, &error), 0u);
    EXPECT_EQ(error, "");
  }
}

TEST(MergeRoadEnd, LanesJoinTheTrunkOnTheirSide) {
  struct Case {
    const char* name;
    vec3 from, to;
    int32_t end;
    bool trunkIsSecond;  // the road merges in (its lanes continue downstream)
    int32_t newLane;     // index of Q's lane in the trunk
    float offsetChange;  // of the trunk's profile
    float endZ;          // where the merging road's end now lies across the target
  };
  // Seen along +x, positive z is on the right. In the first case the road comes from x = 20 to the
  // split at 50, so its lane continues on the second part, which becomes the trunk. In the second
  // it goes off to x = 80, and the first part is the trunk. The last two cases draw the road the
  // other way round: where it lies decides, not its direction.
  const Case cases[] = {
      {"merges in from the right", {20, 0, 10}, {50, 0, 3}, 1, true, 2, 1.75f, 5.25f},
      {"leaves to the left", {50, 0, -3}, {80, 0, -10}, 0, false, 0, -1.75f, -5.25f},
      {"merges in from the left, drawn backwards",
       {50, 0, -3},
       {20, 0, -10},
       0,
       true,
       0,
       -1.75f,
       -5.25f},
      {"leaves to the right, drawn backwards", {80, 0, 10}, {50, 0, 3}, 1, false, 2, 1.75f, 5.25f},
  };
  for (const Case& c : cases) {
    MergeMap m = mergeMap(c.from, c.to, c.end);
    Network& net = m.net;
    // Read before the merge, because the new node takes this id and the second part the one after
    // it, while the first part keeps the target's id.
    const uint32_t next = net.nextId;
    std::string error;
    const uint32_t N = net.mergeRoadEnd(m.road, c.end, m.target, 50, &error);
    ASSERT_EQ(N, next) << c.name << ": " << error;
    const uint32_t second = next + 1;
    const uint32_t trunk = c.trunkIsSecond ? second : m.target;
    const uint32_t other = c.trunkIsSecond ? m.target : second;
    const Node& node = *net.findNode(N);
    EXPECT_TRUE(node.split) << c.name;
    EXPECT_EQ(node.trunk, trunk) << c.name;
    EXPECT_EQ(net.findNode(m.freeNode), nullptr) << c.name;
    const Road& merging = *net.findRoad(m.road);
    EXPECT_EQ(c.end == 0 ? merging.a : merging.b, N) << c.name;

    const Profile& p = net.findRoad(trunk)->profile;
    ASSERT_EQ(p.lanes.size(), 3u) << c.name;
    EXPECT_EQ(p.lanes[size_t(c.newLane)].type, LaneBus) << c.name;
    // The two old lanes must stay at -3.5 to 3.5. A third lane of 3.5 m would move them by half
    // its width, so the profile shifts by 1.75, and the new lane's centre lies at 3.5 + 1.75 =
    // 5.25. On the left the signs turn.
    EXPECT_EQ(p.offset, c.offsetChange) << c.name;
    EXPECT_EQ(net.findRoad(other)->profile.lanes.size(), 2u) << c.name;

    // The ends at the split line up: the other part's lanes on the trunk's
    // own lanes, the merging road's lane on the new one.
    const std::vector<vec3> mp = net.controlPolygon(merging);
    // The polygon runs from end a to end b, so its front or back is the end at the split.
    EXPECT_NEAR((c.end == 0 ? mp.front() : mp.back()).z, c.endZ, 1e-4f) << c.name;
    const std::vector<vec3> op = net.controlPolygon(*net.findRoad(other));
    EXPECT_NEAR((c.trunkIsSecond ? op.back() : op.front()).z, 0.0f, 1e-4f) << c.name;
    EXPECT_EQ(net.findRoad(trunk)->offA + net.findRoad(trunk)->offB, 0.0f) << c.name;

    // The split paints no crosswalk or stop line inside the road.
    const Road& first = *net.findRoad(m.target);
    const Road& secondRoad = *net.findRoad(second);
    // Just the two ends that meet at the split lose their markings: b of the first part and a of
    // the second.
    EXPECT_FALSE(first.crosswalkB || first.stopLineB || secondRoad.crosswalkA ||
                 secondRoad.stopLineA)
        << c.name;
    EXPECT_TRUE(first.crosswalkA && secondRoad.crosswalkB) << c.name;
  }
}

// ---- Removing a split's branch -------------------------------------------------------

TEST(RemoveSplitBranch, FoldsTheBranchBackIntoLanes) {
  MergeMap m = mergeMap({20, 0, 10}, {50, 0, 3}, 1);
  Network& net = m.net;
  const uint32_t farNode = net.findRoad(m.road)->a;
  const uint32_t N = net.mergeRoadEnd(m.road, 1, m.target, 50);
  ASSERT_NE(N, 0u);
  const uint32_t trunk = net.findNode(N)->trunk;
  // A copy, because the removal below changes the roads that findRoad points to.
  const Profile trunkProfile = net.findRoad(trunk)->profile;
  const uint32_t next = net.nextId;

  // This is not the reverse of the merge: the joined road has a new id and three lanes over its
  // full length, where the target had two. The branch's far node goes too, as no road is left at
  // it, so the two outer nodes remain.
  const uint32_t J = net.removeSplitBranch(N, m.road);
  EXPECT_EQ(J, next);
  ASSERT_EQ(net.roads.size(), 1u);
  const Road& j = net.roads[0];
  EXPECT_EQ(j.id, J);
  EXPECT_EQ(net.findNode(N), nullptr);
  EXPECT_EQ(net.findNode(farNode), nullptr);
  EXPECT_EQ(net.nodes.size(), 2u);
  EXPECT_EQ(j.offA, 0.0f);
  EXPECT_EQ(j.offB, 0.0f);
  // The trunk's lanes run the whole way, under the first part's name.
  ASSERT_EQ(j.profile.lanes.size(), 3u);
  EXPECT_EQ(j.profile.lanes[2].type, LaneBus);
  EXPECT_EQ(j.profile.offset, trunkProfile.offset);
  EXPECT_EQ(j.profile.name, "Custom");
}

TEST(RemoveSplitBranch, RefusalsChangeNothing) {
  MergeMap m = mergeMap({20, 0, 10}, {50, 0, 3}, 1);
  Network& net = m.net;
  const uint32_t N = net.mergeRoadEnd(m.road, 1, m.target, 50);
  ASSERT_NE(N, 0u);
  const uint32_t trunk = net.findNode(N)->trunk;
  const uint32_t plainNode = net.findRoad(m.target)->a;
  const Network before = net;
  EXPECT_EQ(net.removeSplitBranch(N, trunk), 0u);             // the trunk is no branch
  EXPECT_EQ(net.removeSplitBranch(N, 999), 0u);               // no road at the node
  EXPECT_EQ(net.removeSplitBranch(999, m.road), 0u);          // no node
  EXPECT_EQ(net.removeSplitBranch(plainNode, m.target), 0u);  // not a split
  net.findNode(N)->trunk = 999;                               // a trunk that is gone
  // The copy holds the bad trunk id, so the check below also shows that a refusal does not repair
  // it.
  const Network broken = net;
  EXPECT_EQ(net.removeSplitBranch(N, m.road), 0u);
  EXPECT_TRUE(sameMap(broken, net));
  net.findNode(N)->trunk = trunk;
  // With the trunk put back, this also covers the four refusals above.
  EXPECT_TRUE(sameMap(before, net));
}

TEST(RemoveSplitBranch, ARefusedJoinStillRemovesTheBranch) {
  // Trunk and other road both run between N and X: joining them would close a loop.
  Network net;
  const uint32_t X = net.addNode({0, 0, 0});
  const uint32_t N = net.addNode({100, 0, 0});
  const uint32_t Y = net.addNode({150, 0, 10});
  const uint32_t trunk = net.addRoad(X, N, driving(2));
  const uint32_t other = net.addRoad(N, X, driving(1));
  net.findRoad(other)->ctrl = {{50, 0, 40}};
  // The offset at N is offA for this road, which starts there, and offB for the trunk, which ends
  // there. Both must return to 0 once the split is gone.
  net.findRoad(other)->offA = 1.0f;
  net.findRoad(other)->profile.name = "Ramp";
  const uint32_t branch = net.addRoad(N, Y, driving(1));
  net.findNode(N)->split = true;
  net.findNode(N)->trunk = trunk;
  net.findRoad(trunk)->offB = 0.5f;

  // The result is the id of a road that was already there: non-zero means the branch is gone, not
  // that the parts were joined.
  EXPECT_EQ(net.removeSplitBranch(N, branch), other);
  EXPECT_EQ(net.findRoad(branch), nullptr);
  EXPECT_EQ(net.findNode(Y), nullptr);
  const Node& node = *net.findNode(N);
  EXPECT_FALSE(node.split);
  EXPECT_EQ(node.trunk, 0u);
  EXPECT_EQ(net.nodeDegree(N), 2);
  const Road& o = *net.findRoad(other);
  EXPECT_EQ(o.offA, 0.0f);
  EXPECT_EQ(net.findRoad(trunk)->offB, 0.0f);
  // The trunk's profile, turned to run as the other road runs, under its own name.
  Profile want = net.findRoad(trunk)->profile.sliceAt(lengthOf(net, trunk));
  want.name = "Ramp";
  EXPECT_TRUE(sameRecord(o.profile, want));
}

// ---- Merging nodes -------------------------------------------------------------------

TEST(MergeNodes, ANodeIntoItselfDoesNothing) {
  Network net;
  const uint32_t a = net.addNode({0, 0, 0});
  net.addRoad(a, net.addNode({50, 0, 0}), driving(2));
  const Network before = net;
  net.mergeNodes(a, a);
  net.mergeNodes(999, a);  // never onto a node that does not exist
  EXPECT_TRUE(sameMap(before, net));
}

TEST(MergeNodes, TheRoadBetweenTheTwoNodesGoes) {
  Network net;
  const uint32_t a = net.addNode({0, 0, 0});
  const uint32_t b = net.addNode({1, 0, 0});
  const uint32_t c = net.addNode({50, 0, 0});
  const uint32_t between = net.addRoad(a, b, driving(2));
  const uint32_t onward = net.addRoad(b, c, driving(2));
  // Differs from the 4 that node a has, so a radius carried over would show.
  net.findNode(b)->cornerRadius = 9;
  net.mergeNodes(a, b);
  EXPECT_EQ(net.findRoad(between), nullptr);
  EXPECT_EQ(net.findNode(b), nullptr);
  EXPECT_EQ(net.findNode(a)->cornerRadius, 4.0f);  // nothing of gone passes to keep
  // Roads at the lost node keep their id and are attached to the kept one.
  EXPECT_EQ(net.findRoad(onward)->a, a);

  // With nothing else at either node, keep goes too.
  Network lone;
  const uint32_t p = lone.addNode({0, 0, 0});
  const uint32_t q = lone.addNode({10, 0, 0});
  lone.addRoad(p, q, driving(2));
  // The only road here links the two nodes. When it goes, p has no road left and is removed as
  // well, so a caller cannot count on the kept node after the call.
  lone.mergeNodes(p, q);
  EXPECT_TRUE(lone.roads.empty());
  EXPECT_TRUE(lone.nodes.empty());
}

TEST(MergeNodes, StraightRoadsThatNowDoubleEachOtherKeepTheFirst) {
  for (bool curved : {false, true}) {
    Network net;
    const uint32_t keep = net.addNode({0, 0, 0});
    const uint32_t gone = net.addNode({0, 0, 1});
    const uint32_t x = net.addNode({50, 0, 0});
    const uint32_t r1 = net.addRoad(keep, x, driving(2));
    // Drawn from x, so after the merge it joins the same two nodes as r1 in the opposite
    // direction. That still counts as a double while both are straight; a control point gives r2 a
    // path of its own, and it stays.
    const uint32_t r2 = net.addRoad(x, gone, driving(2));
    if (curved) net.findRoad(r2)->ctrl = {{25, 0, 10}};
    net.mergeNodes(keep, gone);
    EXPECT_NE(net.findRoad(r1), nullptr);
    EXPECT_EQ(net.findRoad(r2) != nullptr, curved);
    EXPECT_EQ(net.findNode(gone), nullptr);
  }
}

// Two roads that already doubled each other elsewhere are none of this
// merge's business: only roads that now join the merged node twice go.
TEST(MergeNodes, DoublesElsewhereInTheMapStay) {
  Network net;
  const uint32_t keep = net.addNode({0, 0, 0});
  const uint32_t gone = net.addNode({0, 0, 1});
  const uint32_t x = net.addNode({50, 0, 0});
  net.addRoad(keep, x, driving(2));
  const uint32_t doubled = net.addRoad(x, gone, driving(2));
  const uint32_t p = net.addNode({0, 0, 200});
  const uint32_t q = net.addNode({60, 0, 200});
  const uint32_t first = net.addRoad(p, q, driving(2));
  const uint32_t second = net.addRoad(p, q, driving(2));
  // Runs against the first two, so doubles in the same and in opposite directions both lie away
  // from the merge and must survive it.
  const uint32_t turned = net.addRoad(q, p, driving(2));
  net.mergeNodes(keep, gone);
  EXPECT_EQ(net.findRoad(doubled), nullptr);
  EXPECT_NE(net.findRoad(first), nullptr);
  EXPECT_NE(net.findRoad(second), nullptr);
  EXPECT_NE(net.findRoad(turned), nullptr);
}

TEST(MergeNodes, LoopRoadsOfTheirOwnStay) {
  Network net;
  const uint32_t keep = net.addNode({0, 0, 0});
  const uint32_t gone = net.addNode({5, 0, 0});
  const uint32_t far = net.addNode({100, 0, 0});
  net.addRoad(keep, far, driving(2));
  const uint32_t ring = net.addRoad(far, far, driving(2));
  net.findRoad(ring)->ctrl = {{130, 0, 30}, {130, 0, -30}};
  // After the merge this loop has both ends at keep, just as a road between keep and gone would.
  // The two must be told apart by their ends before the merge: a loop at one node stays, a road
  // linking both goes.
  const uint32_t ringAtGone = net.addRoad(gone, gone, driving(2));
  net.findRoad(ringAtGone)->ctrl = {{-30, 0, 30}, {-30, 0, -30}};
  net.mergeNodes(keep, gone);
  EXPECT_NE(net.findRoad(ring), nullptr);
  ASSERT_NE(net.findRoad(ringAtGone), nullptr);
  EXPECT_EQ(net.findRoad(ringAtGone)->a, keep);
  EXPECT_EQ(net.findRoad(ringAtGone)->b, keep);
}
