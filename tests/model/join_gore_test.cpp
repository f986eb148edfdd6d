#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/enums.h"
#include "model/join_fit.h"
#include "model/map_compare.h"
#include "model/network.h"
#include "support/builders.h"
#include "support/split_map.h"

using namespace tarvane;

namespace {

// Two driving lanes with an edge lane of this width on the right (or left) side.
Profile withEdge(float width, bool right, int32_t type = LaneShoulder) {
  Profile p = driving(2);
  if (width > 0.0f) p.insertLane(right ? 2 : 0, laneOfType(type, width, 0), MarkNone);
  return p;
}

// The split with each branch's driving lanes continuing two of the trunk's.
SplitMap goreSplitMap(const Profile& leftProfile, const Profile& rightProfile) {
  // Where each branch's first driving lane starts.
  auto firstDriving = [](const Profile& p) {
    int32_t i = 0;
    while (p.lanes[size_t(i)].type != LaneDriving) ++i;
    return p.boundary(i);
  };
  return branchSplitMap(leftProfile, -7.0f - firstDriving(leftProfile), rightProfile,
                        0.0f - firstDriving(rightProfile));
}

// The edge lane of a profile: the one that is not Driving.
int32_t edgeLane(const Profile& p) {
  for (size_t i = 0; i < p.lanes.size(); ++i)
    if (p.lanes[i].type != LaneDriving) return int32_t(i);
  return -1;
}

}  // namespace

// ---- Filling -----------------------------------------------------------------------------

TEST(FillGore, EdgesGrowFromNothingAtTheSplitToFullWidth) {
  SplitMap m = goreSplitMap(withEdge(1.0f, true), withEdge(1.5f, false));
  std::string error;
  ASSERT_TRUE(m.net.fillGore(m.node, true, &error)) << error;
  EXPECT_NEAR(goreGap(m.net, m.node), 0.0f, 1e-4f);

  for (uint32_t id : {m.left, m.right}) {
    const Profile& p = m.net.findRoad(id)->profile;
    const int32_t e = edgeLane(p);
    const float L = lengthOf(m.net, id);
    const float G = p.easeA.gore;
    EXPECT_GT(G, 0.0f) << id;
    EXPECT_LE(G, 0.6f * L + 1e-3f) << id;
    EXPECT_NEAR(p.laneWidthAt(e, 0.0f), 0.0f, 0.05f) << id;
    EXPECT_NEAR(p.laneWidthAt(e, G), p.lanes[size_t(e)].width, 1e-3f) << id;
    EXPECT_NEAR(p.laneWidthAt(e, L - 1.0f), p.lanes[size_t(e)].width, 1e-3f) << id;
    for (float s = 0.0f; s <= G; s += 1.0f)
      EXPECT_LE(p.laneWidthAt(e, s), p.lanes[size_t(e)].width + 1e-3f) << id << " at " << s;
    // The carriageway stays where it was.
    const Profile before = id == m.left ? withEdge(1.0f, true) : withEdge(1.5f, false);
    for (int32_t k = 0; k < 3; ++k) {
      const int32_t b = e == 0 ? k + 1 : k;
      EXPECT_NEAR(p.boundaryAt(b, 5.0f), before.boundaryAt(b, 5.0f), 1e-3f) << id;
    }
  }
  // The fill does not cross the other branch: the gap grows as they part.
  bool one = true;
  bool fits = false;
  EXPECT_NEAR(goreGap(m.net, m.node, &one, &fits), 0.0f, 1e-4f);
  EXPECT_FALSE(one);
  EXPECT_TRUE(fits);
}

TEST(FillGore, EachSideTakesItsShareOfTheGap) {
  // With edges of 1 m and 3 m the left fills a quarter of the gap, the
  // right three quarters, so both reach full width at about the same place.
  SplitMap m = goreSplitMap(withEdge(1.0f, true), withEdge(3.0f, false));
  ASSERT_TRUE(m.net.fillGore(m.node, false));
  const Profile& l = m.net.findRoad(m.left)->profile;
  const Profile& r = m.net.findRoad(m.right)->profile;
  const float s = 0.5f * std::min(l.easeA.gore, r.easeA.gore);
  const float fl = l.laneWidthAt(2, s) / 1.0f;
  const float fr = r.laneWidthAt(0, s) / 3.0f;
  EXPECT_GT(fl, 0.05f);
  EXPECT_NEAR(fl, fr, 0.1f);
  EXPECT_NEAR(l.easeA.gore, r.easeA.gore, 4.0f);
}

TEST(FillGore, OneEdgeFillsAloneUnlessTheOtherGetsACopy) {
  {
    SplitMap m = goreSplitMap(withEdge(1.0f, true), driving(2));
    ASSERT_TRUE(m.net.fillGore(m.node, false));
    EXPECT_EQ(m.net.findRoad(m.right)->profile.lanes.size(), 2u);
    bool one = false;
    EXPECT_NEAR(goreGap(m.net, m.node, &one), 0.0f, 1e-4f);
    EXPECT_TRUE(one);
    // Alone its share is 1: it reaches full width where the carriageways are 1 m apart.
    const Profile& l = m.net.findRoad(m.left)->profile;
    EXPECT_GT(l.easeA.gore, 0.0f);
  }
  {
    Profile right = driving(2);
    right.pin = 0;
    right.marks[0] = MarkSolidYellow;
    SplitMap m = goreSplitMap(withEdge(1.0f, true, LaneSidewalk), right);
    m.net.findRoad(m.left)->profile.lanes[2].lightsRight = true;
    ASSERT_TRUE(m.net.fillGore(m.node, true));
    const Profile& r = m.net.findRoad(m.right)->profile;
    ASSERT_EQ(r.lanes.size(), 3u);
    EXPECT_EQ(r.lanes[0].type, LaneSidewalk);
    EXPECT_FALSE(r.lanes[0].lightsRight);
    EXPECT_EQ(r.lanes[0].dir, 0);
    EXPECT_EQ(r.marks[0], MarkNone);
    EXPECT_EQ(r.marks[1], MarkSolidYellow);  // the old facing edge's mark on the seam
    EXPECT_EQ(r.pin, 1);                     // the pin stays on the carriageway's edge
    EXPECT_GT(r.easeA.gore, 0.0f);
    EXPECT_NEAR(r.laneWidthAt(0, 0.0f), 0.0f, 0.05f);
    // The driving lanes did not move.
    EXPECT_NEAR(r.boundaryAt(1, 50.0f), driving(2).boundaryAt(0, 50.0f), 1e-3f);
    EXPECT_NEAR(goreGap(m.net, m.node), 0.0f, 1e-4f);
  }
}

TEST(FillGore, NoFacingEdgeIsRefused) {
  // The right branch's shoulder is on its far side.
  SplitMap m = goreSplitMap(driving(2), withEdge(1.0f, true));
  const Network before = m.net;
  std::string error;
  EXPECT_FALSE(m.net.fillGore(m.node, true, &error));
  EXPECT_EQ(
      error,
      "Neither road has an edge (sidewalk, shoulder, verge...) on the side facing the other.");
  EXPECT_TRUE(sameMap(before, m.net));
  bool fits = true;
  EXPECT_FLOAT_EQ(goreGap(m.net, m.node, nullptr, &fits), 0.0f);
  EXPECT_FALSE(fits);
  EXPECT_FALSE(m.net.fillGore(m.trunk + 100, true, &error));
  EXPECT_EQ(error, "Not a lane split.");
}

TEST(FillGore, StopsAtSixtyPercentOfTheBranch) {
  // Parallel branches never part: the fill runs to 60 % of each branch and ends there whole.
  SplitMap m = goreSplitMap(withEdge(1.0f, true), withEdge(1.0f, false));
  m.net.findNode(m.rightEnd - 1)->pos = {200, 0, -3.0f};
  m.net.findNode(m.rightEnd)->pos = {200, 0, 3.0f};
  ASSERT_TRUE(m.net.fillGore(m.node, false));
  for (uint32_t id : {m.left, m.right}) {
    const Profile& p = m.net.findRoad(id)->profile;
    const float L = lengthOf(m.net, id);
    EXPECT_FLOAT_EQ(p.easeA.gore, 0.6f * L) << id;
    const int32_t e = edgeLane(p);
    EXPECT_NEAR(p.laneWidthAt(e, 0.6f * L - 2.5f), 0.0f, 0.05f);
    EXPECT_NEAR(p.laneWidthAt(e, 0.6f * L), 1.0f, 1e-3f);
  }
}

TEST(FillGore, AHairlineEdgeFillsNothing) {
  SplitMap m = goreSplitMap(withEdge(0.04f, true), driving(2));
  ASSERT_TRUE(m.net.fillGore(m.node, false));
  const Profile& p = m.net.findRoad(m.left)->profile;
  EXPECT_FLOAT_EQ(p.easeA.gore, 0.0f);
  for (const std::vector<WidthPoint>& points : p.shape) EXPECT_TRUE(points.empty());
}

TEST(FillGore, AFarEndBranchFillsFromItsEnd) {
  SplitMap m = goreSplitMap(withEdge(1.0f, true), withEdge(1.5f, false));
  // The left branch runs towards the split.
  Road& left = *m.net.findRoad(m.left);
  std::swap(left.a, left.b);
  std::swap(left.offA, left.offB);
  left.profile.reverse();
  ASSERT_TRUE(m.net.fillGore(m.node, false));
  const Profile& p = m.net.findRoad(m.left)->profile;
  const float L = lengthOf(m.net, m.left);
  EXPECT_FLOAT_EQ(p.easeA.gore, 0.0f);
  EXPECT_GT(p.easeB.gore, 0.0f);
  ASSERT_EQ(p.lanes[0].type, LaneShoulder);
  EXPECT_NEAR(p.laneWidthAt(0, L), 0.0f, 0.05f);
  EXPECT_NEAR(p.laneWidthAt(0, L - p.easeB.gore), 1.0f, 1e-3f);
  EXPECT_NEAR(goreGap(m.net, m.node), 0.0f, 1e-4f);
}

TEST(EdgeMismatch, LaneCountsMustAgree) {
  GoreSide g;
  EXPECT_FLOAT_EQ(edgeMismatch(g, driving(2), driving(3)), 1000.0f);
  EXPECT_FLOAT_EQ(edgeMismatch(g, driving(2), driving(2)), 0.0f);
}

// ---- Refitting ----------------------------------------------------------------------------

TEST(RefitEases, AReshapedBranchIsRefilledOnce) {
  SplitMap m = goreSplitMap(withEdge(1.0f, true), withEdge(1.5f, false));
  ASSERT_TRUE(m.net.fillGore(m.node, false));
  // The first refit moves the eased edges with the new fill; then all is settled.
  m.net.refitEases();
  EXPECT_TRUE(m.net.refitEases().empty());
  EXPECT_NEAR(goreGap(m.net, m.node), 0.0f, 1e-4f);

  m.net.findNode(m.rightEnd)->pos = {200, 0, 60};  // the right branch turns away sooner
  EXPECT_GT(goreGap(m.net, m.node), 0.05f);
  const std::vector<uint32_t> changed = m.net.refitEases();
  ASSERT_FALSE(changed.empty());
  EXPECT_TRUE(std::is_sorted(changed.begin(), changed.end()));
  EXPECT_NE(std::find(changed.begin(), changed.end(), m.right), changed.end());
  EXPECT_NEAR(goreGap(m.net, m.node), 0.0f, 1e-4f);
  EXPECT_TRUE(m.net.refitEases().empty());
}

TEST(RefitEases, EasesFollowTheRoadAcross) {
  Network net;
  const uint32_t a = net.addNode({0, 0, 0});
  const uint32_t b = net.addNode({100, 0, 0});
  const uint32_t c = net.addNode({200, 0, 0});
  const uint32_t first = net.addRoad(a, b, driving(2));
  Profile shifted = driving(2);
  shifted.offset = 1.0f;
  const uint32_t second = net.addRoad(b, c, shifted);
  ASSERT_TRUE(net.easeIntoLine(b, first, 0.0f));
  EXPECT_TRUE(net.refitEases().empty());

  net.findRoad(second)->profile.offset = 2.0f;
  EXPECT_EQ(net.refitEases(), std::vector<uint32_t>{first});
  const Profile& p = net.findRoad(first)->profile;
  for (float d : p.easeB.d) EXPECT_NEAR(d, 2.0f, 1e-3f);
  EXPECT_FLOAT_EQ(p.easeB.len, 12.0f);  // its length is kept
  EXPECT_TRUE(net.refitEases().empty());

  // With nothing across any more the ease stays as it is.
  const Profile kept = net.findRoad(first)->profile;
  net.removeRoad(second, true);
  EXPECT_TRUE(net.refitEases().empty());
  EXPECT_TRUE(sameRecord(kept, net.findRoad(first)->profile));
}

TEST(BuildEase, AFilledGoreMovesWithItsCarriagewayEdge) {
  // The right branch sits 0.5 m off the trunk's lanes, so it needs an ease.
  SplitMap m = goreSplitMap(withEdge(1.0f, true), withEdge(1.5f, false));
  m.net.findRoad(m.right)->offA += 0.5f;
  ASSERT_TRUE(m.net.fillGore(m.node, false));
  m.net.refitEases();
  const Profile& r = m.net.findRoad(m.right)->profile;
  ASSERT_GT(r.easeA.gore, 0.0f);
  ASSERT_EQ(r.easeA.d.size(), 4u);
  EXPECT_NEAR(r.easeA.d[1], -0.5f, 1e-3f);
  EXPECT_FLOAT_EQ(r.easeA.d[0], r.easeA.d[1]);  // the shoulder's outer edge moves along
  EXPECT_TRUE(m.net.refitEases().empty());
  EXPECT_NEAR(goreGap(m.net, m.node), 0.0f, 1e-4f);
}

TEST(CopyEdges, CopiesGoOutwardWithTheSeamMarkAndPin) {
  Profile mine = driving(2);
  mine.insertLane(2, laneOfType(LaneShoulder, 1.0f, 0), MarkNone);
  mine.insertLane(3, laneOfType(LaneBike, 1.5f, 1), MarkNone);
  GoreSide me;
  me.side = 1;
  me.collectEdges(mine);
  EXPECT_TRUE(me.edges.empty());  // the bike lane outside it is no edge lane
  mine.lanes[3].type = LaneVerge;
  me.collectEdges(mine);
  ASSERT_EQ(me.edges, (std::vector<int32_t>{2, 3}));

  Profile theirs = driving(2);
  theirs.marks = {MarkSolidYellow, MarkDashedWhite, MarkSolidWhite};
  theirs.pin = 2;
  GoreSide other;
  other.side = 1;
  me.copyEdgesTo(mine, other, theirs);
  ASSERT_EQ(theirs.lanes.size(), 4u);
  EXPECT_EQ(theirs.lanes[2].type, LaneShoulder);
  EXPECT_EQ(theirs.lanes[3].type, LaneVerge);
  EXPECT_EQ(theirs.marks, (std::vector<int32_t>{MarkSolidYellow, MarkDashedWhite, MarkSolidWhite,
                                                MarkNone, MarkNone}));
  EXPECT_EQ(theirs.pin, 2);
  EXPECT_NEAR(theirs.boundary(0), driving(2).boundary(0), 1e-5f);
  EXPECT_EQ(other.edges, (std::vector<int32_t>{2, 3}));
  EXPECT_FLOAT_EQ(other.edgeWidth, 2.5f);

  Profile leftOnes = driving(2);
  leftOnes.marks = {MarkSolidWhite, MarkDashedWhite, MarkSolidYellow};
  leftOnes.pin = 0;
  other = GoreSide{};
  other.side = -1;
  me.copyEdgesTo(mine, other, leftOnes);
  ASSERT_EQ(leftOnes.lanes.size(), 4u);
  EXPECT_EQ(leftOnes.lanes[0].type, LaneVerge);  // outermost first
  EXPECT_EQ(leftOnes.lanes[1].type, LaneShoulder);
  EXPECT_EQ(leftOnes.marks, (std::vector<int32_t>{MarkNone, MarkNone, MarkSolidWhite,
                                                  MarkDashedWhite, MarkSolidYellow}));
  EXPECT_EQ(leftOnes.pin, 2);
  EXPECT_NEAR(leftOnes.boundary(4), driving(2).boundary(2), 1e-5f);
  EXPECT_EQ(other.edges, (std::vector<int32_t>{1, 0}));
}
