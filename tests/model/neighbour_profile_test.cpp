/*
 * Tests how a road takes over the profile of a road it meets. The call looks at both ends of the
 * subject, scores the roads there by how straight they run on, and copies the best one's profile,
 * turned round when that road runs the opposite way. Small maps along the x axis make the
 * alignment easy to read off, and an uneven profile on the neighbour shows whether the copy was
 * turned.
 */
#include <gtest/gtest.h>

#include <vector>

#include "model/enums.h"
#include "model/network.h"
#include "support/profile_fixtures.h"

using namespace tarvane;

namespace {

// Asymmetric, so a turned-round copy is told apart.
Profile marked() {
  Profile p;
  p.name = "Neighbour";
  p.lanes = {lane(LaneDriving, 3.0f, -1), lane(LaneDriving, 3.5f, 1), lane(LaneSidewalk, 2.0f, 0)};
  // Marks sit on lane edges, so three lanes take four of them.
  p.marks = {MarkSolidWhite, MarkDoubleYellow, MarkDashedWhite, MarkNone};
  p.fitToLanes();
  return p;
}

// Turning this one round gives the same lanes again: the order and the directions both flip. It
// differs from marked() in lane count, two against three, which tells the tests whose profile they
// hold.
Profile plain() {
  Profile p;
  p.lanes = {lane(LaneDriving, 3.5f, -1), lane(LaneDriving, 3.5f, 1)};
  p.fitToLanes();
  return p;
}

struct Fixture {
  Network net;
  uint32_t n0, n1, n2;
  uint32_t subject;

  // subject runs from (0,0) to (50,0); n2 lies straight ahead at (100,0).
  Fixture() {
    n0 = net.addNode({0, 0, 0});
    n1 = net.addNode({50, 0, 0});
    n2 = net.addNode({100, 0, 0});
    subject = net.addRoad(n0, n1, plain());
  }
};

}  // namespace

TEST(NeighbourProfile, TakesTheRoadRunningOn) {
  Fixture f;
  Profile other = marked();
  // Four lists, one per lane edge as with the marks. They hold positions along the neighbour, and
  // the copy must come back with all of them empty.
  other.shape.resize(4);
  other.spans.resize(4);
  other.shape[1] = {{10.0f, 0.5f, 0}};
  other.spans[2] = {{0.0f, 5.0f, MarkSolidWhite}};
  const uint32_t ahead = f.net.addRoad(f.n1, f.n2, other);
  Profile out;
  uint32_t neighbour = 0;
  ASSERT_TRUE(f.net.neighbourProfile(f.subject, out, &neighbour));
  EXPECT_EQ(neighbour, ahead);
  EXPECT_EQ(out.name, "Neighbour");
  EXPECT_EQ(out.lanes[0].width, 3.0f);  // same way: not turned round
  EXPECT_EQ(out.marks, other.marks);
  for (const auto& pts : out.shape) EXPECT_TRUE(pts.empty());
  for (const auto& spans : out.spans) EXPECT_TRUE(spans.empty());
  EXPECT_TRUE(f.net.neighbourProfile(f.subject, out));  // the id is optional
}

// Turning reverses the lane order and negates the directions: widths 3.0, 3.5, 2.0 with directions
// -1, 1, 0 become 2.0, 3.5, 3.0 with 0, -1, 1. So lane 0 shows the order and lane 1 the direction.
// The copy is turned when like ends meet, start to start or end to end.
TEST(NeighbourProfile, TurnsRoundARoadRunningTheOtherWay) {
  const struct {
    const char* what;
    bool subjectReversed, otherReversed, turned;
  } cases[] = {
      {"end meets start", false, false, false},
      {"end meets end", false, true, true},
      {"start meets start", true, false, true},
      {"start meets end", true, true, false},
  };
  for (const auto& c : cases) {
    Network net;
    const uint32_t n0 = net.addNode({0, 0, 0});
    const uint32_t n1 = net.addNode({50, 0, 0});
    const uint32_t n2 = net.addNode({100, 0, 0});
    const uint32_t subject =
        c.subjectReversed ? net.addRoad(n1, n0, plain()) : net.addRoad(n0, n1, plain());
    if (c.otherReversed)
      net.addRoad(n2, n1, marked());
    else
      net.addRoad(n1, n2, marked());
    Profile out;
    ASSERT_TRUE(net.neighbourProfile(subject, out)) << c.what;
    EXPECT_EQ(out.lanes[0].width, c.turned ? 2.0f : 3.0f) << c.what;
    EXPECT_EQ(out.lanes[1].dir, c.turned ? -1 : 1) << c.what;
  }
}

TEST(NeighbourProfile, RightAnglesOnlyAtAPlainJoint) {
  {
    Fixture f;  // two road ends: a right angle scores 0 + 1
    const uint32_t side = f.net.addRoad(f.n1, f.net.addNode({50, 0, 40}), marked());
    uint32_t neighbour = 0;
    Profile out;
    EXPECT_TRUE(f.net.neighbourProfile(f.subject, out, &neighbour));
    EXPECT_EQ(neighbour, side);
  }
  {
    Fixture f;  // a T junction with both arms at right angles scores 0
    f.net.addRoad(f.n1, f.net.addNode({50, 0, 40}), marked());
    f.net.addRoad(f.n1, f.net.addNode({50, 0, -40}), marked());
    // Name and id hold recognisable values, so a refusal that still writes to its outputs is
    // caught.
    Profile out = plain();
    out.name = "untouched";
    uint32_t neighbour = 77;
    EXPECT_FALSE(f.net.neighbourProfile(f.subject, out, &neighbour));
    EXPECT_EQ(out.name, "untouched");
    EXPECT_EQ(neighbour, 77u);
  }
}

TEST(NeighbourProfile, BestAlignedAtAJunctionAndTiesKeepTheFirst) {
  Fixture f;
  // This arm leaves at 45 degrees, a cosine of about 0.71 against 1 for the straight one. It is
  // added first, so taking the first road found would give the wrong answer.
  f.net.addRoad(f.n1, f.net.addNode({80, 0, 30}), marked());  // bends off
  Profile straight = marked();
  straight.name = "straight";
  const uint32_t on = f.net.addRoad(f.n1, f.n2, straight);
  uint32_t neighbour = 0;
  Profile out;
  ASSERT_TRUE(f.net.neighbourProfile(f.subject, out, &neighbour));
  EXPECT_EQ(neighbour, on);

  // The same alignment at both ends: the start end is looked at first.
  Network net;
  const uint32_t a = net.addNode({0, 0, 0}), b = net.addNode({50, 0, 0});
  const uint32_t subject = net.addRoad(a, b, plain());
  const uint32_t before = net.addRoad(net.addNode({-50, 0, 0}), a, marked());
  net.addRoad(b, net.addNode({100, 0, 0}), marked());
  ASSERT_TRUE(net.neighbourProfile(subject, out, &neighbour));
  EXPECT_EQ(neighbour, before);
}

TEST(NeighbourProfile, RefusesMissingAndTinyRoads) {
  Fixture f;
  f.net.addRoad(f.n1, f.n2, marked());
  // Two lanes here against three in marked(), so the lane count at the end shows that no refused
  // call wrote to out.
  Profile out = plain();
  EXPECT_FALSE(f.net.neighbourProfile(999, out));
  EXPECT_FALSE(f.net.neighbourProfile(0, out));

  // A road whose nodes coincide has no direction to continue.
  const uint32_t tiny = f.net.addRoad(f.n2, f.net.addNode({100, 0, 0}), plain());
  // Another road does end at n2, so the refusal comes from the missing direction and not from a
  // lack of neighbours.
  EXPECT_FALSE(f.net.neighbourProfile(tiny, out));
  EXPECT_EQ(out.lanes.size(), 2u);

  // A lone road has nobody to copy.
  Network lone;
  const uint32_t id = lone.addRoad(lone.addNode({0, 0, 0}), lone.addNode({50, 0, 0}), plain());
  EXPECT_FALSE(lone.neighbourProfile(id, out));
}
