/*
 * Checks how the lane edges of a road are brought into line with those across a node. joinPartners
 * finds the roads across, analyseJoin turns their lanes into strips in the road's own coordinates,
 * match pairs lanes with strips and joinTargets derives where each boundary should lie.
 * easeIntoLine stores the needed shifts in the profile, after which joinStep is near 0. The
 * matching tests fill a JoinAnalysis by hand, while the others build small networks. The last
 * tests cover the two branches of a split and the edges with which they face each other.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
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

// Two straight roads along +x meeting at x = L1: `first` from 0 to L1, `second` on to L1 + L2.
struct JoinMap {
  Network net;
  uint32_t first = 0;
  uint32_t second = 0;
  uint32_t node = 0;
};

// Both roads run along +x, so the first ends at the shared node and the second starts there.
// Easing the first therefore fills easeB, and easing the second fills easeA.
JoinMap joinMap(const Profile& a, const Profile& b, float L1 = 100.0f, float L2 = 100.0f) {
  JoinMap m;
  const uint32_t n0 = m.net.addNode({0, 0, 0});
  m.node = m.net.addNode({L1, 0, 0});
  const uint32_t n2 = m.net.addNode({L1 + L2, 0, 0});
  m.first = m.net.addRoad(n0, m.node, a);
  m.second = m.net.addRoad(m.node, n2, b);
  return m;
}

// The split with each branch's lanes continuing two of the trunk's.
SplitMap splitMap(const Profile& leftProfile, const Profile& rightProfile) {
  // The profile's own offset is taken off the end offset, so that the two together put the middle
  // of the lanes 3.5 m to one side of the split's axis. Two lanes of 3.5 m then cover the 7 m from
  // the axis outwards.
  return branchSplitMap(leftProfile, -3.5f - leftProfile.offset, rightProfile,
                        3.5f - rightProfile.offset);
}

}  // namespace

// ---- Partners and analysis ---------------------------------------------------------

TEST(JoinPartners, RefusalsName) {
  // Node b goes through its states in turn: a dead end, a plain join of two roads, an intersection
  // of three, and a split with four. The order of the addRoad calls is therefore part of the test.
  Network net;
  const uint32_t a = net.addNode({0, 0, 0});
  const uint32_t b = net.addNode({50, 0, 0});
  const uint32_t c = net.addNode({100, 0, 0});
  const uint32_t d = net.addNode({50, 0, 50});
  const uint32_t e = net.addNode({50, 0, -50});
  const uint32_t lone = net.addRoad(a, b, driving(2));
  const uint32_t loopNode = net.addNode({0, 0, 100});
  const uint32_t loop = net.addRoad(loopNode, loopNode, driving(1));
  std::vector<uint32_t> across;
  uint32_t other = 0;
  std::string error;
  struct Case {
    const char* name;
    uint32_t node, road;
    const char* message;
  };
  const Case cases[] = {
      {"no such road", b, 999, "That road does not end at this point."},
      {"not ending there", c, lone, "That road does not end at this point."},
      {"a loop", loopNode, loop, "The road loops back to this point."},
      {"a dead end", b, lone, "Nothing meets this road here."},
  };
  for (const Case& k : cases) {
    // Cleared for each case, so that a message left by the previous one cannot satisfy the check.
    error.clear();
    EXPECT_FALSE(net.joinPartners(k.node, k.road, across, other, &error)) << k.name;
    EXPECT_EQ(error, k.message) << k.name;
  }
  net.addRoad(b, c, driving(2));
  EXPECT_TRUE(net.joinPartners(b, lone, across, other, &error));
  ASSERT_EQ(across.size(), 1u);
  // Only a branch of a split has a second branch to report. At a plain join this is 0.
  EXPECT_EQ(other, 0u);
  net.addRoad(b, d, driving(2));
  EXPECT_FALSE(net.joinPartners(b, lone, across, other, &error));
  EXPECT_EQ(error, "An intersection: its surface joins the roads.");
  // The fourth road is what breaks the split: it needs exactly three road ends, and b now has
  // four.
  net.addRoad(b, e, driving(2));
  net.findNode(b)->split = true;
  net.findNode(b)->trunk = lone;
  EXPECT_FALSE(net.joinPartners(b, lone, across, other, &error));
  EXPECT_EQ(error, "This split does not have its three roads.");
}

TEST(JoinPartners, SplitTrunkSeesBothBranchesAndABranchTheTrunk) {
  SplitMap m = splitMap(driving(2), driving(2));
  std::vector<uint32_t> across;
  uint32_t other = 0;
  ASSERT_TRUE(m.net.joinPartners(m.node, m.trunk, across, other));
  // The trunk gets both branches, the left one first, while a branch gets the trunk alone and its
  // sister in the separate output.
  EXPECT_EQ(across, (std::vector<uint32_t>{m.left, m.right}));
  EXPECT_EQ(other, 0u);
  ASSERT_TRUE(m.net.joinPartners(m.node, m.left, across, other));
  EXPECT_EQ(across, std::vector<uint32_t>{m.trunk});
  EXPECT_EQ(other, m.right);
}

// A split whose trunk is missing or ends elsewhere still has its three road
// ends: the branch finds nothing across to line up with.
TEST(AnalyseJoin, ASplitWithoutItsTrunkHasNothingAcross) {
  for (const bool missing : {true, false}) {
    SCOPED_TRACE(missing ? "trunk missing" : "trunk ends elsewhere");
    SplitMap m = splitMap(driving(2), driving(2));
    const uint32_t far = m.net.addNode({0, 0, 50});
    const uint32_t elsewhere = m.net.addRoad(far, m.net.addNode({50, 0, 50}), driving(2));
    // 999 is the id of no road. The other value is a real road that does not touch the split.
    m.net.findNode(m.node)->trunk = missing ? 999u : elsewhere;
    std::vector<uint32_t> across;
    uint32_t other = 0;
    std::string error;
    // joinPartners still succeeds, since it passes on the trunk's id as the node holds it. The
    // refusal comes from analyseJoin, which gets no strips from that road.
    ASSERT_TRUE(m.net.joinPartners(m.node, m.left, across, other, &error));
    EXPECT_EQ(across, std::vector<uint32_t>{missing ? 999u : elsewhere});
    JoinAnalysis a;
    EXPECT_FALSE(m.net.analyseJoin(m.node, m.left, a, &error, false));
    EXPECT_EQ(error, "Nothing across the point to line up with.");
  }
}

TEST(AnalyseJoin, ABranchMeetsOnlyTheTrunkLanesThatRunIntoIt) {
  SplitMap m = splitMap(driving(2), driving(2));
  JoinAnalysis an;
  ASSERT_TRUE(m.net.analyseJoin(m.node, m.left, an, nullptr, false));
  ASSERT_EQ(an.strips.size(), 2u);
  // Strips are measured in the branch's own coordinates. Its lanes run from -3.5 to 3.5 about its
  // middle, although they lie to the left of the split's axis.
  EXPECT_NEAR(an.strips[0].t0, -3.5f, 1e-3f);
  EXPECT_NEAR(an.strips[1].t1, 3.5f, 1e-3f);
  an.match();
  EXPECT_EQ(an.matches.size(), 2u);
  EXPECT_TRUE(an.unmatched.empty());
  EXPECT_NEAR(joinStep(m.net, m.node, m.left), 0.0f, 1e-3f);
  EXPECT_NEAR(joinStep(m.net, m.node, m.right), 0.0f, 1e-3f);
}

TEST(AnalyseJoin, ARoadRunningTheOtherWaySeesItsLanesTurnedRound) {
  Profile p = driving(2);
  p.lanes[0].dir = -1;
  p.lanes.push_back(laneOfType(LaneSidewalk, 2.0f, 0));
  p.fitToLanes();
  p.offset = 0.5f;
  Profile turned = p;
  turned.reverse();
  JoinMap m = joinMap(p, p);
  // Run the second road from its far end back to the join.
  Road& second = *m.net.findRoad(m.second);
  // Swapping the ends and reversing the profile belong together: the road looks the same on the
  // ground and only its stored direction turns. Doing just one of the two would mirror its lanes.
  std::swap(second.a, second.b);
  second.profile = turned;
  JoinAnalysis an;
  ASSERT_TRUE(m.net.analyseJoin(m.node, m.first, an, nullptr, false));
  ASSERT_EQ(an.strips.size(), 3u);
  // The strips come in the order and directions seen from the first road, so the reversal must not
  // show.
  EXPECT_EQ(an.strips[0].lane.dir, -1);
  EXPECT_EQ(an.strips[1].lane.dir, 1);
  EXPECT_EQ(an.strips[2].lane.type, LaneSidewalk);
  // Turning a road round exchanges the two edges of a lane, yet t0 must remain the smaller one.
  EXPECT_LT(an.strips[0].t0, an.strips[0].t1);
  EXPECT_NEAR(joinStep(m.net, m.node, m.first), 0.0f, 1e-3f);
}

// ---- Matching and targets ------------------------------------------------------------

TEST(JoinMatch, LaneKindsThatMayMeet) {
  struct Case {
    int32_t own, across;
    bool matches;
  };
  // Driving, bus, tram and centre turn lanes may meet one another. Other kinds match only their
  // own.
  const Case cases[] = {
      {LaneDriving, LaneDriving, true},   {LaneDriving, LaneBus, true},
      {LaneBus, LaneTram, true},          {LaneCentreTurn, LaneDriving, true},
      {LaneParking, LaneParking, true},   {LaneParking, LaneDriving, false},
      {LaneDriving, LaneShoulder, false}, {LaneSidewalk, LaneVerge, false},
  };
  for (const Case& c : cases) {
    JoinAnalysis an;
    // A lane of 3 m centred on 0 covers -1.5 .. 1.5, just like the strip. Distance costs nothing,
    // so the kinds alone decide.
    an.profile.lanes = {laneOfType(c.own, 3.0f, 0)};
    an.profile.fitToLanes();
    LaneStrip strip;
    strip.t0 = -1.5f;
    strip.t1 = 1.5f;
    strip.lane = laneOfType(c.across, 3.0f, 0);
    an.strips = {strip};
    an.match();
    EXPECT_EQ(an.matches.size(), c.matches ? 1u : 0u)
        << laneType(c.own)->name << " / " << laneType(c.across)->name;
    EXPECT_EQ(an.unmatched.size(), c.matches ? 0u : 1u);
  }
}

TEST(JoinMatch, FarLanesDoNotMatchAndOrderIsKept) {
  // Own lanes at -3.5..0 and 0..3.5; strips at 0..3.5 and 40..43.5.
  JoinAnalysis an;
  an.profile = driving(2);
  LaneStrip near;
  near.t0 = 0.0f;
  near.t1 = 3.5f;
  near.lane = laneOfType(LaneDriving, 3.5f, 1);
  LaneStrip far = near;
  far.t0 = 40.0f;
  far.t1 = 43.5f;
  an.strips = {near, far};
  // By the scoring in matchWholeTable a pair earns at most 12 and loses 0.4 per metre between the
  // middles. Lane 1 and the far strip are 40 m apart, and 12 - 16 is below zero, so they cannot
  // pair. The near strip goes to lane 1, which lies right on it, since lane 0 is 3.5 m away and
  // would lose 1.4.
  an.match();
  ASSERT_EQ(an.matches.size(), 1u);
  // A match is a pair of own lane and strip index, while unmatched lists strips only.
  EXPECT_EQ(an.matches[0], (std::pair<int32_t, int32_t>{1, 0}));
  EXPECT_EQ(an.unmatched, std::vector<int32_t>{1});
  // Lane 0 gets lane 1's left edge: nothing to its left matched.
  const std::vector<float> t = joinTargets(an);
  ASSERT_EQ(t.size(), 3u);
  EXPECT_FLOAT_EQ(t[0], 0.0f);
  EXPECT_FLOAT_EQ(t[1], 0.0f);
  EXPECT_FLOAT_EQ(t[2], 3.5f);
}

namespace {

// The alignment as a whole table of own lanes by strips: what match() must
// answer on every input, however it keeps its table.
void matchWholeTable(JoinAnalysis& an) {
  an.matches.clear();
  an.unmatched.clear();
  std::vector<float> b;
  // Boundaries are taken at the road's end at the join, as the widths there may differ from those
  // further along.
  an.profile.boundariesAt(an.end.s, b);
  std::vector<int32_t> own;
  // Lanes with next to no width at the join are left out. The list keeps the profile's indexes, so
  // that matches can still name the lanes by them.
  for (size_t i = 0; i < an.profile.lanes.size(); ++i)
    if (b[i + 1] - b[i] > kMinStripWidth) own.push_back(int32_t(i));
  const size_t n = own.size(), m = an.strips.size();
  auto carriageway = [](int32_t t) {
    return t == LaneDriving || t == LaneBus || t == LaneCentreTurn || t == LaneTram;
  };
  // Rates own lane j against strip l, both counted from 1 like the table. The same type gives 10
  // and two different carriageway types give 5. The same direction adds 2, and each metre between
  // the middles costs 0.4. A driving lane and a bus strip in the same direction, 3 m apart, get 5
  // + 2 - 1.2 = 5.8.
  auto score = [&](size_t j, size_t l) {
    const int32_t i = own[j - 1];
    const ProfileLane& lane = an.profile.lanes[size_t(i)];
    const LaneStrip& strip = an.strips[l - 1];
    // Types outside the known range count as the nearest known one.
    const int32_t ta = std::clamp(lane.type, 0, kLaneTypeCount - 1);
    const int32_t tb = std::clamp(strip.lane.type, 0, kLaneTypeCount - 1);
    float v = 0.0f;
    if (ta == tb)
      v = 10.0f;
    else if (carriageway(ta) && carriageway(tb))
      v = 5.0f;
    else
      return 0.0f;
    if (lane.dir == strip.lane.dir) v += 2.0f;
    const float c = (b[size_t(i)] + b[size_t(i) + 1]) / 2.0f;
    v -= 0.4f * std::fabs(c - (strip.t0 + strip.t1) / 2.0f);
    // 0 means the two may not pair. Even with the same type and direction that happens from 30 m
    // on, as 30 x 0.4 = 12.
    return v > 0.0f ? v : 0.0f;
  };
  // T[j][l] is the best total for the first j own lanes and the first l strips, and row and column
  // 0 stay 0 for an empty side. A pair always builds on the cell diagonally before it, so matches
  // never cross and no lane or strip is used twice.
  std::vector<std::vector<float>> T(n + 1, std::vector<float>(m + 1, 0.0f));
  for (size_t j = 1; j <= n; ++j)
    for (size_t l = 1; l <= m; ++l) {
      float best = std::max(T[j][l - 1], T[j - 1][l]);
      const float v = score(j, l);
      if (v > 0.0f) best = std::max(best, T[j - 1][l - 1] + v);
      T[j][l] = best;
    }
  std::vector<bool> used(m, false);
  size_t j = n, l = m;
  // Walks back from the full corner to find which choices led to the best total. With equal totals
  // a pair goes first, then leaving out the own lane, then leaving out the strip. match() has to
  // settle ties the same way to give the same lists.
  while (j > 0 && l > 0) {
    const float v = score(j, l);
    // The totals are sums of floats, so they are compared within a small tolerance.
    if (v > 0.0f && std::fabs(T[j][l] - (v + T[j - 1][l - 1])) < 1e-4f) {
      an.matches.emplace_back(own[j - 1], int32_t(l - 1));
      used[l - 1] = true;
      --j;
      --l;
    } else if (std::fabs(T[j][l] - T[j - 1][l]) < 1e-4f) {
      --j;
    } else {
      --l;
    }
  }
  // The walk finds the pairs from right to left, while the result lists them from left to right.
  std::reverse(an.matches.begin(), an.matches.end());
  for (size_t k = 0; k < m; ++k)
    if (!used[k]) an.unmatched.push_back(int32_t(k));
}

// The strips a road of these lanes makes, shifted by `shift`.
std::vector<LaneStrip> stripsOf(const std::vector<ProfileLane>& lanes, float shift) {
  Profile p;
  p.lanes = lanes;
  p.fitToLanes();
  std::vector<float> b;
  p.boundariesAt(0.0f, b);
  std::vector<LaneStrip> out;
  for (size_t i = 0; i < lanes.size(); ++i) {
    LaneStrip s;
    s.lane = lanes[i];
    // n lanes have n + 1 boundaries, so strip i lies between boundaries i and i + 1.
    s.t0 = b[i] + shift;
    s.t1 = b[i + 1] + shift;
    out.push_back(s);
  }
  return out;
}

}  // namespace

TEST(JoinMatch, AnswersAsTheWholeTableDoes) {
  const ProfileLane drive = laneOfType(LaneDriving, 3.5f, 1);
  const ProfileLane back = laneOfType(LaneDriving, 3.5f, -1);
  const ProfileLane bus = laneOfType(LaneBus, 3.2f, 1);
  const ProfileLane median = laneOfType(LaneMedian, 2.0f, 0);
  const ProfileLane walk = laneOfType(LaneSidewalk, 2.0f, 0);
  const ProfileLane park = laneOfType(LaneParking, 2.5f, 1);
  using Lanes = std::vector<ProfileLane>;
  struct Case {
    std::string name;
    Lanes own, across;
    float shift;
  };
  // The shift lines up the lanes both roads share. Two lanes start at -3.5 and three at -5.25, so
  // with a lane added on the right 1.75 brings the left edges together.
  std::vector<Case> cases = {
      {"the same lanes",
       {walk, back, back, drive, drive, walk},
       {walk, back, back, drive, drive, walk},
       0.0f},
      {"a lane added on the right", {back, drive}, {back, drive, drive}, 1.75f},
      {"a lane dropped on the left", {back, back, drive}, {back, drive}, 1.75f},
      {"a median across only",
       {back, back, drive, drive},
       {back, back, median, drive, drive},
       0.0f},
      {"a median here only", {back, median, drive}, {back, drive}, 0.0f},
      {"directions mixed",
       {back, drive, back, drive, back},
       {drive, back, drive, back, drive},
       0.5f},
      {"bus and parking", {park, bus, drive, back, park}, {park, drive, drive, back, walk}, -1.0f},
      {"far apart", {drive, drive}, {drive, drive}, 40.0f},
      {"nothing across", {drive, back}, {}, 0.0f},
      {"no lanes here", {}, {drive, back}, 0.0f},
  };
  // Seeded roads of every kind: lanes added, dropped, narrowed to nothing,
  // shifted up to a road's width, some of many lanes.
  std::mt19937 rng(20261217u);
  const ProfileLane kinds[] = {drive,
                               back,
                               bus,
                               median,
                               walk,
                               park,
                               laneOfType(LaneShoulder, 1.0f, 0),
                               laneOfType(LaneBike, 1.5f, 1)};
  // Takes the remainder instead of a standard distribution, whose results may differ between
  // libraries. The generator's own output is fixed, so the seed gives the same roads everywhere. n
  // must be above 0.
  auto pick = [&](int32_t n) { return int32_t(rng() % uint32_t(n)); };
  for (int32_t k = 0; k < 300; ++k) {
    Lanes own;
    // Every tenth road has 200 to 399 lanes. The others have 0 to 23, so roads without lanes occur
    // too.
    const int32_t count = k % 10 == 0 ? 200 + pick(200) : pick(24);
    for (int32_t i = 0; i < count; ++i) {
      ProfileLane lane = kinds[pick(8)];
      // About one lane in twelve is 5 mm wide. The rest range from 0.5 to 4.25 m in steps of 0.25.
      lane.width = pick(12) == 0 ? 0.005f : 0.5f + 0.25f * float(pick(16));
      own.push_back(lane);
    }
    Lanes across;
    for (const ProfileLane& lane : own) {
      // Of ten equally likely values, 0 drops the lane, 1 puts another in front of it, 2 replaces
      // it and the remaining seven keep it.
      const int32_t change = pick(10);
      if (change == 0) continue;                          // dropped
      if (change == 1) across.push_back(kinds[pick(8)]);  // added
      across.push_back(change == 2 ? kinds[pick(8)] : lane);
    }
    // pick(81) - 40 runs from -40 to 40, so the shift is between -20 and 20 m in half metres.
    cases.push_back({"seeded road " + std::to_string(k), own, across, float(pick(81) - 40) * 0.5f});
  }
  for (const Case& c : cases) {
    JoinAnalysis an;
    an.profile.lanes = c.own;
    an.profile.fitToLanes();
    an.strips = stripsOf(c.across, c.shift);
    // Copied before match() runs, so that both methods start from the same lanes and strips.
    JoinAnalysis whole = an;
    an.match();
    matchWholeTable(whole);
    EXPECT_EQ(an.matches, whole.matches) << c.name;
    EXPECT_EQ(an.unmatched, whole.unmatched) << c.name;
  }
  // Strips of two roads overlapping (a branch and the trunk), out of order.
  JoinAnalysis an;
  an.profile.lanes = {back, drive, drive, drive};
  an.profile.fitToLanes();
  an.strips = stripsOf({back, drive, drive}, 0.0f);
  // The first road's strips end at 5.25, and the next one in the list starts at -1.5. The
  // alignment goes by the order of the list and not by position, and both methods must treat this
  // alike.
  for (const LaneStrip& s : stripsOf({drive, drive}, 2.0f)) an.strips.push_back(s);
  JoinAnalysis whole = an;
  an.match();
  matchWholeTable(whole);
  EXPECT_EQ(an.matches, whole.matches);
  EXPECT_EQ(an.unmatched, whole.unmatched);
}

TEST(JoinTargets, NeverDecreaseAndMeanSharedEdges) {
  JoinAnalysis an;
  an.profile = driving(3);
  LaneStrip s;
  s.lane = laneOfType(LaneDriving, 3.5f, 1);
  s.t0 = -5.0f;
  s.t1 = 1.0f;
  an.strips.push_back(s);
  s.t0 = -3.0f;  // overlaps the first
  s.t1 = 0.0f;
  an.strips.push_back(s);
  // The pairs are set by hand, so only the targets are under test. Lane 2 is left without a
  // partner.
  an.matches = {{0, 0}, {1, 1}};
  const std::vector<float> t = joinTargets(an);
  ASSERT_EQ(t.size(), 4u);
  // An outer edge has a single matched lane and takes that strip's edge unchanged. Boundary 1 lies
  // between two matched lanes and gets (1 - 3) / 2 = -1.
  EXPECT_FLOAT_EQ(t[0], -5.0f);
  EXPECT_FLOAT_EQ(t[1], -1.0f);  // mean of 1 and -3
  EXPECT_FLOAT_EQ(t[2], 0.0f);
  EXPECT_FLOAT_EQ(t[3], 0.0f);  // nothing matched: the value before
  for (size_t i = 1; i < t.size(); ++i) EXPECT_GE(t[i], t[i - 1]);
  an.matches.clear();
  // Without a single match there is no position to start from, so the list is empty rather than
  // filled with zeros.
  EXPECT_TRUE(joinTargets(an).empty());
}

// ---- Eases -------------------------------------------------------------------------

TEST(EaseIntoLine, IdenticalRoadsAlreadyLineUp) {
  JoinMap m = joinMap(driving(4), driving(4));
  EXPECT_NEAR(joinStep(m.net, m.node, m.first), 0.0f, 1e-4f);
  // A copy for comparison: a refused ease has to leave the whole map as it was.
  const Network before = m.net;
  std::string error;
  EXPECT_FALSE(m.net.easeIntoLine(m.node, m.first, 0.0f, &error));
  EXPECT_EQ(error, "The edges already line up here.");
  EXPECT_TRUE(sameMap(before, m.net));
}

TEST(EaseIntoLine, ShiftedLanesEaseOverTwelveMetresAtMostAShareOfTheRoad) {
  struct Case {
    float length, ease;
  };
  // A step of 1 m asks for 8 x 1 = 8 m, which is raised to the minimum of 12. On a road of 20 m
  // the ease is held to 9 m, 0.45 of its length.
  const Case cases[] = {{100.0f, 12.0f}, {20.0f, 9.0f}};
  for (const Case& c : cases) {
    Profile shifted = driving(4);
    shifted.offset = 1.0f;
    JoinMap m = joinMap(driving(4), shifted, c.length);
    EXPECT_NEAR(joinStep(m.net, m.node, m.first), 1.0f, 1e-3f);
    ASSERT_TRUE(m.net.easeIntoLine(m.node, m.first, 0.0f));
    const Profile& p = m.net.findRoad(m.first)->profile;
    const float D = lengthOf(m.net, m.first);
    EXPECT_NEAR(p.easeB.len, c.ease, 1e-3f) << c.length;
    // The ease starts its own length before the end of the road, so that it finishes exactly at
    // the join.
    EXPECT_NEAR(p.easeB.a, D - c.ease, 1e-3f);
    // Four lanes have five boundaries, and each has its own shift. Here all are 1 m, as the whole
    // road across is moved sideways.
    ASSERT_EQ(p.easeB.d.size(), 5u);
    for (float d : p.easeB.d) EXPECT_NEAR(d, 1.0f, 1e-3f);
    // Only the end at the join is eased, so the other end keeps its shape.
    EXPECT_FALSE(p.easeA.len > 0.0f);
    // The edges meet the shifted lanes at the join and are their own before the ease.
    for (int32_t i = 0; i <= 4; ++i) {
      EXPECT_NEAR(p.boundaryAt(i, D), shifted.boundaryAt(i, 0.0f), 1e-3f);
      EXPECT_NEAR(p.boundaryAt(i, D - c.ease), p.boundary(i), 1e-3f);
    }
    EXPECT_NEAR(joinStep(m.net, m.node, m.first), 0.0f, 1e-3f);
    // Done twice, nothing changes.
    std::string error;
    EXPECT_FALSE(m.net.easeIntoLine(m.node, m.first, 0.0f, &error));
    EXPECT_EQ(error, "The edges already line up here.");
  }
}

TEST(EaseIntoLine, AGivenLengthAndTheStartEnd) {
  Profile shifted = driving(2);
  shifted.offset = -2.0f;
  JoinMap m = joinMap(shifted, driving(2));
  // A length above 0 is used as given, where 0 leaves the choice to the function.
  ASSERT_TRUE(m.net.easeIntoLine(m.node, m.second, 30.0f));
  const Profile& p = m.net.findRoad(m.second)->profile;
  EXPECT_FLOAT_EQ(p.easeA.a, 0.0f);
  EXPECT_FLOAT_EQ(p.easeA.len, 30.0f);
  for (float d : p.easeA.d) EXPECT_NEAR(d, -2.0f, 1e-3f);
  // The left edge of two lanes is at -3.5. The shift of -2 puts it at -5.5 at the join, and 30 m
  // on it is back.
  EXPECT_NEAR(p.boundaryAt(0, 0.0f), -5.5f, 1e-3f);
  EXPECT_NEAR(p.boundaryAt(0, 30.0f), -3.5f, 1e-3f);
}

TEST(BuildEase, RefusalsChangeNothing) {
  struct Case {
    const char* name;
    float firstLength;
    Profile across;
    const char* message;
    bool addLanesHelps;  // easeIntoLine adds the missing lane and goes ahead
  };
  Profile bikes;
  bikes.lanes = {laneOfType(LaneBike, 2.0f, 1)};
  bikes.fitToLanes();
  Profile empty;
  empty.fitToLanes();
  const Case cases[] = {
      {"4.9 m", 4.9f, driving(2), "The road is too short to ease into line.", false},
      {"no lane in common", 100.0f, bikes, "None of its lanes match the lanes across the point.",
       true},
      {"nothing across", 100.0f, empty, "Nothing across the point to line up with.", false},
  };
  for (const Case& c : cases) {
    JoinMap m = joinMap(driving(2), c.across, c.firstLength);
    const Network before = m.net;
    std::string error;
    Profile out;
    // buildEase only fills the profile it is handed, so the map must be unchanged whether it
    // succeeds or not. easeIntoLine is the one that stores the result in the road.
    EXPECT_FALSE(m.net.buildEase(m.node, m.first, 0.0f, false, out, &error)) << c.name;
    EXPECT_EQ(error, c.message) << c.name;
    EXPECT_TRUE(sameMap(before, m.net));
    error.clear();
    EXPECT_EQ(m.net.easeIntoLine(m.node, m.first, 0.0f, &error), c.addLanesHelps) << c.name;
    if (c.addLanesHelps) {
      // The two driving lanes stay and the bike lane from across the point is added to them.
      EXPECT_EQ(m.net.findRoad(m.first)->profile.lanes.size(), 3u);
    } else {
      EXPECT_EQ(error, c.message) << c.name;
      EXPECT_TRUE(sameMap(before, m.net));
    }
  }
  // 5 m is just long enough, where 4.9 m was refused. buildEase also accepts roads that already
  // line up, which easeIntoLine turns down.
  JoinMap m = joinMap(driving(2), driving(2), 5.0f);
  Profile out;
  EXPECT_TRUE(m.net.buildEase(m.node, m.first, 0.0f, false, out));
}

TEST(EaseIntoLine, ALaneOnlyTheRoadAcrossHasIsAddedAndNarrowsAway) {
  struct Case {
    const char* name;
    bool left;
    bool atStart;
  };
  const Case cases[] = {
      {"right, at the end", false, false},
      {"left, at the end", true, false},
      {"right, at the start", false, true},
  };
  for (const Case& c : cases) {
    Profile walk = driving(2);
    const ProfileLane sidewalk = laneOfType(LaneSidewalk, 2.0f, 0);
    if (c.left) {
      walk.insertLane(0, sidewalk, MarkNone);
      // With the sidewalk the profile is 9 m wide and starts at -4.5. The offset moves that to
      // -5.5, so the driving lanes begin at -3.5 as on the plain road.
      walk.offset = -1.0f;  // the driving lanes stay where the plain road has them
    } else {
      walk.insertLane(2, sidewalk, MarkNone);
      walk.offset = 1.0f;
    }
    walk.marks.back() = MarkNone;
    walk.marks.front() = MarkNone;
    JoinMap m = c.atStart ? joinMap(walk, driving(2)) : joinMap(driving(2), walk);
    // The road to be fitted is the one without the sidewalk. It is the second road when the join
    // is at its start.
    const uint32_t fitted = c.atStart ? m.second : m.first;
    // A lane missing on one side counts with its full width, although the driving lanes line up.
    EXPECT_NEAR(joinStep(m.net, m.node, fitted), 2.0f, 1e-3f) << c.name;
    ASSERT_TRUE(m.net.easeIntoLine(m.node, fitted, 0.0f)) << c.name;
    const Profile& p = m.net.findRoad(fitted)->profile;
    ASSERT_EQ(p.lanes.size(), 3u) << c.name;
    // A lane added on the left takes index 0 and pushes the driving lanes up by one.
    const int32_t added = c.left ? 0 : 2;
    EXPECT_EQ(p.lanes[size_t(added)].type, LaneSidewalk);
    EXPECT_FALSE(p.lanes[size_t(added)].lightsLeft);
    const float D = lengthOf(m.net, fitted);
    const float at = c.atStart ? 0.0f : D;
    const float away = c.atStart ? 16.0f : D - 16.0f;  // 8 x 2 m, raised to 12 .. 60
    // The added lane has its full width at the join and none where the ease begins, so the rest of
    // the road looks as before.
    EXPECT_NEAR(p.laneWidthAt(added, at), 2.0f, 1e-3f) << c.name;
    EXPECT_NEAR(p.laneWidthAt(added, away), 0.0f, 1e-3f) << c.name;
    // The driving lanes stay where they were.
    const int32_t firstDriving = c.left ? 1 : 0;
    // Adding a lane widens the profile, which would move its middle. The driving lanes must stay
    // put along the whole ease.
    EXPECT_NEAR(p.boundaryAt(firstDriving, away), -3.5f, 1e-3f) << c.name;
    EXPECT_NEAR(p.boundaryAt(firstDriving, at), -3.5f, 1e-3f) << c.name;
    EXPECT_NEAR(joinStep(m.net, m.node, fitted), 0.0f, 1e-3f) << c.name;
  }
}

TEST(EaseDifference, ComparesActiveEases) {
  ProfileEase a;
  a.len = 12.0f;
  a.a = 88.0f;
  a.d = {1.0f, 1.0f, 1.0f};
  ProfileEase b = a;
  EXPECT_FLOAT_EQ(easeDifference(a, b), 0.0f);
  b.d[1] = 1.5f;
  // A single edge that differs by 0.5 gives just that.
  EXPECT_FLOAT_EQ(easeDifference(a, b), 0.5f);
  b = a;
  b.len = 14.0f;
  b.a = 87.0f;
  // The length differs by 2 and the start by 1, and the two add up to 3.
  EXPECT_FLOAT_EQ(easeDifference(a, b), 3.0f);
  b = a;
  b.d.push_back(0.0f);
  // Eases with different numbers of edges cannot be compared edge by edge and get a large fixed
  // value instead.
  EXPECT_FLOAT_EQ(easeDifference(a, b), 1000.0f);
  b = a;
  b.len = 0.0f;
  // A length of 0 makes an ease inactive. One active and one inactive ease count as wholly
  // different, two inactive ones as equal.
  EXPECT_FLOAT_EQ(easeDifference(a, b), 1000.0f);
  EXPECT_FLOAT_EQ(easeDifference(ProfileEase{}, ProfileEase{}), 0.0f);
}

// ---- Split sides -----------------------------------------------------------------------

TEST(SplitSides, OrderedAcrossTheSplitWithTheirFacingEdges) {
  Profile withShoulders = driving(2);
  withShoulders.insertLane(2, laneOfType(LaneShoulder, 1.0f, 0), MarkNone);
  withShoulders.insertLane(0, laneOfType(LaneVerge, 1.5f, 0), MarkNone);
  withShoulders.offset = 0.25f;  // the driving lanes stay centred
  SplitMap m = splitMap(withShoulders, withShoulders);
  // The right branch runs back towards the split.
  Road& right = *m.net.findRoad(m.right);
  // Ends, end offsets and profile are all turned together, so that the branch keeps its place on
  // the ground while its stored direction reverses.
  std::swap(right.a, right.b);
  std::swap(right.offA, right.offB);
  right.profile.reverse();  // its end offset is along the split's axis and stays

  GoreSide l;
  GoreSide r;
  std::string error;
  // The first output is the left branch and the second the right one. The arguments are passed the
  // other way round here, so from now on r holds the left branch and l the right.
  ASSERT_TRUE(m.net.splitSides(m.node, r, l, &error)) << error;  // outputs are overwritten
  EXPECT_EQ(r.road, m.left);
  EXPECT_EQ(l.road, m.right);
  EXPECT_EQ(r.side, 1);  // the left branch faces the other with its right edge
  EXPECT_EQ(l.side, 1);  // reversed, the right branch's right edge faces it too
  EXPECT_FALSE(l.end.atStart);
  r.collectEdges(m.net.findRoad(m.left)->profile);
  // The lanes are verge, driving, driving, shoulder. Seen from the right, the shoulder is the only
  // edge lane, so lane 3 is collected and boundary 3 is where the driving lanes end.
  EXPECT_EQ(r.edgeBoundary, 3);
  EXPECT_EQ(r.edges, std::vector<int32_t>{3});
  EXPECT_FLOAT_EQ(r.edgeWidth, 1.0f);
  l.collectEdges(m.net.findRoad(m.right)->profile);  // reversed: shoulder first, verge last
  EXPECT_EQ(l.edgeBoundary, 3);
  EXPECT_EQ(l.edges, std::vector<int32_t>{3});
  EXPECT_FLOAT_EQ(l.edgeWidth, 1.5f);
  // The other side of the same reversed profile starts with the shoulder, lane 0, and its driving
  // lanes begin at boundary 1. The results of the previous call are replaced, not added to.
  l.side = -1;
  l.collectEdges(m.net.findRoad(m.right)->profile);
  EXPECT_EQ(l.edgeBoundary, 1);
  EXPECT_EQ(l.edges, std::vector<int32_t>{0});
}

TEST(SplitSides, EdgeLanesOnlyHaveNoFacingEdge) {
  // With nothing but edge lanes there is no carriageway for them to border, so neither side
  // collects any.
  Profile footpath;
  footpath.lanes = {laneOfType(LaneSidewalk, 3.0f, 0)};
  footpath.fitToLanes();
  GoreSide g;
  g.side = 1;
  g.collectEdges(footpath);
  EXPECT_TRUE(g.edges.empty());
  EXPECT_FLOAT_EQ(g.edgeWidth, 0.0f);
  g.side = -1;
  g.collectEdges(footpath);
  EXPECT_TRUE(g.edges.empty());
  Profile two = footpath;
  two.lanes.push_back(laneOfType(LaneVerge, 1.0f, 0));
  two.lanes.insert(two.lanes.begin(), laneOfType(LaneDriving, 3.0f, 1));
  two.fitToLanes();
  g.side = 1;
  g.collectEdges(two);
  // Collecting goes on inwards until the driving lane, so both outer lanes are taken, 3 + 1 = 4 m.
  // They are listed by rising index.
  EXPECT_EQ(g.edges, (std::vector<int32_t>{1, 2}));
  EXPECT_FLOAT_EQ(g.edgeWidth, 4.0f);
}

TEST(SplitSides, Refusals) {
  std::string error;
  GoreSide l;
  GoreSide r;
  {
    JoinMap m = joinMap(driving(2), driving(2));
    EXPECT_FALSE(m.net.splitSides(m.node, l, r, &error));
    EXPECT_EQ(error, "Not a lane split.");
    EXPECT_FALSE(m.net.splitSides(999, l, r, &error));
    EXPECT_EQ(error, "Not a lane split.");
    // The mark alone does not make a split: with only two roads at the node the next check refuses
    // it.
    m.net.findNode(m.node)->split = true;
    m.net.findNode(m.node)->trunk = m.first;
    EXPECT_FALSE(m.net.splitSides(m.node, l, r, &error));
    EXPECT_EQ(error, "This split does not have its three roads.");
  }
  {
    SplitMap m = splitMap(driving(2), driving(2));
    // The trunk's far node on the split itself: no direction.
    Network net = m.net;
    // The split's direction comes from its trunk, and a trunk whose two ends coincide gives none.
    net.nodes[0].pos = net.findNode(m.node)->pos;
    EXPECT_FALSE(net.splitSides(m.node, l, r, &error));
    EXPECT_EQ(error, "The split has no direction.");
    // A loop road in place of the two branches.
    net = m.net;
    // Works on a fresh copy, so the moved node of the case before has no effect here.
    net.removeRoad(m.right, true);
    Road& left = *net.findRoad(m.left);
    // With both ends at the split the loop counts twice. Together with the trunk that makes three
    // road ends, which passes the first count, but only one road is left on the far side.
    left.b = m.node;
    // The control points give the loop a shape, as its two ends now lie on the same node.
    left.ctrl = {{200, 0, -30}, {200, 0, 30}};
    EXPECT_FALSE(net.splitSides(m.node, l, r, &error));
    EXPECT_EQ(error, "This split does not have two roads on its far side.");
  }
}
