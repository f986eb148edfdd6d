/*
 * Checks the table of countries, the speed conversions and unit texts that follow the current
 * country, and the rewriting of a road profile to a country's lane width, driving side and centre
 * line colour. The current country is state shared by the whole process, so the tests that set it
 * use a fixture that restores the default. The conversions that take a row, and the profile tests,
 * are handed their country and need no such reset. The last test reads the shared state from
 * several threads while the main thread keeps switching it.
 */
#include "model/country.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "model/enums.h"
#include "model/lane_presets.h"
#include "support/profile_fixtures.h"

using namespace tarvane;

namespace {

// fitToLanes runs after both lists are in place, so it works on the final lanes. A caller may pass
// no marks at all, as the lane width test does.
Profile make(std::vector<ProfileLane> lanes, std::vector<int32_t> marks) {
  Profile p;
  p.lanes = std::move(lanes);
  p.marks = std::move(marks);
  p.fitToLanes();
  return p;
}

// Two lanes have three marks, one per boundary from left to right. The left lane runs against the
// road (-1), which is right-hand traffic.
Profile twoLaneStreet() {
  return make({lane(LaneDriving, 3.5f, -1), lane(LaneDriving, 3.5f, 1)},
              {MarkSolidWhite, MarkDashedWhite, MarkSolidWhite});
}

// Every test starts and ends with the default country, as a fresh process has it.
class CurrentCountry : public ::testing::Test {
 protected:
  void SetUp() override { setCurrentCountry(""); }
  void TearDown() override { setCurrentCountry(""); }
};

}  // namespace

// The order is part of the contract: other tests here take rows by index, with row 0 as the
// default and the fallback.
TEST(CountryTable, RowsInOrder) {
  const std::vector<Country>& t = countryTable();
  ASSERT_EQ(t.size(), 4u);
  struct Row {
    const char* code;
    const char* name;
    bool left, mph;
    float width;
    bool yellow;
  };
  const Row want[] = {
      {"", "Germany / Austria", false, false, 3.25f, false},
      {"US", "United States (MUTCD)", false, true, 3.65f, true},
      {"GB", "United Kingdom", true, true, 3.65f, false},
      {"JP", "Japan", true, false, 3.25f, false},
  };
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(t[i].code, want[i].code);
    EXPECT_EQ(t[i].name, want[i].name);
    EXPECT_EQ(t[i].drivesLeft, want[i].left);
    EXPECT_EQ(t[i].usesMph, want[i].mph);
    EXPECT_EQ(t[i].laneWidth, want[i].width);
    EXPECT_EQ(t[i].yellowCentre, want[i].yellow);
  }
  // Rows are compared by address in the tests below, which works only while every call returns the
  // same table.
  EXPECT_EQ(&countryTable(), &t);  // built once
}

// A lookup does not fail: another case, a trailing space or an unknown code gives row 0. The
// result refers to the table's own row, hence the comparison of addresses.
TEST(CountryTable, FindIsByteForByte) {
  const std::vector<Country>& t = countryTable();
  const struct {
    const char* code;
    const Country* row;
  } cases[] = {
      {"", &t[0]},   {"US", &t[1]}, {"GB", &t[2]},  {"JP", &t[3]},
      {"us", &t[0]}, {"gb", &t[0]}, {"US ", &t[0]}, {"DE", &t[0]},
  };
  for (const auto& c : cases) EXPECT_EQ(&findCountry(c.code), c.row) << '"' << c.code << '"';
  EXPECT_EQ(findCountry("GB").name, "United Kingdom");
  // The explicit length keeps the zero byte, making a code of three characters that must not match
  // "US". Built from the plain literal, the string would end at the zero and find that row.
  EXPECT_EQ(findCountry(std::string("US\0", 3)).name, "Germany / Austria");
}

TEST_F(CurrentCountry, DefaultIsFirstRowInKmh) {
  EXPECT_EQ(&currentCountry(), &countryTable()[0]);
  EXPECT_FLOAT_EQ(kmhToDisplay(100.0f), 100.0f);
  EXPECT_FLOAT_EQ(displayToKmh(62.0f), 62.0f);
  // 10 m/s x 3.6 = 36 km/h, the factor checked on the next line.
  EXPECT_FLOAT_EQ(msToDisplay(10.0f), 36.0f);
  EXPECT_FLOAT_EQ(msToDisplayFactor(), 3.6f);
  EXPECT_EQ(withSpeedUnit("%.0f km/h"), "%.0f km/h");
  EXPECT_STREQ(speedUnitName(currentCountry()), "km/h");
}

TEST_F(CurrentCountry, FollowsTheCodeCaseSensitively) {
  setCurrentCountry("GB");
  EXPECT_EQ(currentCountry().name, "United Kingdom");
  // An unknown code does not leave the previous country standing: after GB this gives the default
  // row.
  setCurrentCountry("us");
  EXPECT_EQ(currentCountry().name, "Germany / Austria");
  setCurrentCountry("JP");
  EXPECT_EQ(currentCountry().name, "Japan");
  EXPECT_FLOAT_EQ(kmhToDisplay(100.0f), 100.0f);  // left-hand but metric
  setCurrentCountry("nowhere");
  EXPECT_EQ(&currentCountry(), &countryTable()[0]);
}

TEST_F(CurrentCountry, MilesPerHour) {
  setCurrentCountry("US");
  // 100 / 1.609344 = 62.137.
  EXPECT_NEAR(kmhToDisplay(100.0f), 62.137f, 0.0005f);
  EXPECT_NEAR(displayToKmh(kmhToDisplay(88.0f)), 88.0f, 1e-4f);
  EXPECT_FLOAT_EQ(displayToKmh(50.0f), 80.4672f);
  // 10 m/s are 36 km/h, and 36 / 1.609344 = 22.369363.
  EXPECT_FLOAT_EQ(msToDisplay(10.0f), 22.369363f);
  EXPECT_FLOAT_EQ(msToDisplayFactor(), 2.2369363f);
  EXPECT_STREQ(speedUnitName(currentCountry()), "mph");
  setCurrentCountry("GB");
  EXPECT_NEAR(kmhToDisplay(100.0f), 62.137f, 0.0005f);
}

// No fixture is needed, as the row is passed in and the current country is never set here.
TEST(SpeedUnit, ForAGivenRowIgnoresTheCurrentCountry) {
  const Country& us = findCountry("US");
  const Country& de = findCountry("");
  EXPECT_NEAR(kmhToDisplayFor(100.0f, us), 62.137f, 0.0005f);
  EXPECT_FLOAT_EQ(displayToKmhFor(10.0f, us), 16.09344f);
  EXPECT_FLOAT_EQ(kmhToDisplayFor(100.0f, de), 100.0f);
  EXPECT_FLOAT_EQ(displayToKmhFor(10.0f, de), 10.0f);
  EXPECT_STREQ(speedUnitName(us), "mph");
  EXPECT_STREQ(speedUnitName(findCountry("JP")), "km/h");
}

TEST_F(CurrentCountry, WithSpeedUnitReplacesEveryKmh) {
  setCurrentCountry("US");
  // The exact text is replaced wherever it occurs, also back to back. In "kkm/hh" only the four
  // characters in the middle go, which leaves k + mph + h. Cut-off or upper-case forms stay as
  // they are.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"%.0f km/h", "%.0f mph"},
      {"from %.0f km/h to %.0f km/h", "from %.0f mph to %.0f mph"},
      {"km/hkm/h", "mphmph"},
      {"km/h", "mph"},
      {"km/", "km/"},
      {"KM/H", "KM/H"},
      {"", ""},
      {"no unit", "no unit"},
      {"kkm/hh", "kmphh"},
  };
  for (const auto& c : cases) EXPECT_EQ(withSpeedUnit(c.in), c.out) << c.in;
}

TEST(AdaptProfile, UnitedStatesWidensAndPaintsTheCentreYellow) {
  const Profile p = adaptProfileToCountry(twoLaneStreet(), findCountry("US"));
  ASSERT_EQ(p.lanes.size(), 2u);
  EXPECT_EQ(p.lanes[0].width, 3.65f);
  EXPECT_EQ(p.lanes[1].width, 3.65f);
  // The US row drives on the right, so the lanes keep their order.
  EXPECT_EQ(p.lanes[0].dir, -1);
  EXPECT_EQ(p.marks, (std::vector<int32_t>{MarkSolidWhite, MarkDashedYellow, MarkSolidWhite}));
}

TEST(AdaptProfile, BritainMirrorsWithWhiteLines) {
  Profile src = twoLaneStreet();
  // Lights on one side only make the mirroring visible: lane 0 with lights on its left becomes
  // lane 1 with lights on its right.
  src.lanes[0].lightsLeft = true;
  src.marks[0] = MarkDashedWhite;  // tells the edges apart
  const Profile p = adaptProfileToCountry(src, findCountry("GB"));
  ASSERT_EQ(p.lanes.size(), 2u);
  EXPECT_EQ(p.lanes[0].dir, 1);  // traffic along the road keeps left
  EXPECT_EQ(p.lanes[1].dir, -1);
  EXPECT_EQ(p.lanes[0].width, 3.65f);
  EXPECT_EQ(p.lanes[1].width, 3.65f);
  EXPECT_TRUE(p.lanes[1].lightsRight);  // the mirrored lane's lights
  // The marks come back in reverse order: dashed, dashed, solid turns into solid, dashed, dashed.
  EXPECT_EQ(p.marks, (std::vector<int32_t>{MarkSolidWhite, MarkDashedWhite, MarkDashedWhite}));
}

TEST(AdaptProfile, PresetStreetForEachCountry) {
  const Profile street = builtinLanePresets()[0];  // walk, -1, +1, walk; double yellow centre
  const Profile de = adaptProfileToCountry(street, findCountry(""));
  EXPECT_EQ(de.lanes[1].width, 3.25f);
  EXPECT_EQ(de.lanes[0].width, street.lanes[0].width);  // sidewalks keep theirs
  EXPECT_EQ(de.marks, street.marks);
  const Profile jp = adaptProfileToCountry(street, findCountry("JP"));
  // Mirroring turns -1, +1 into +1, -1. Mark 2 is the middle one of five, so it keeps its index.
  EXPECT_EQ(jp.lanes[1].dir, 1);
  EXPECT_EQ(jp.lanes[2].dir, -1);
  EXPECT_EQ(jp.marks[2], MarkDoubleYellow);  // yellow is kept, never whitened
}

TEST(AdaptProfile, OnlyStandardDrivingLanesTakeTheWidth) {
  const Profile src =
      make({lane(LaneDriving, 2.5f, 1), lane(LaneDriving, 2.75f, 1), lane(LaneDriving, 4.0f, 1),
            lane(LaneDriving, 4.01f, 1), lane(LaneBus, 3.5f, 1), lane(LaneParking, 3.0f, 1)},
           {});
  const Profile p = adaptProfileToCountry(src, findCountry("US"));
  // Both 2.75 and 4.0 still take the country's width, while 2.5 and 4.01 lie outside the range and
  // stay. Bus and parking lanes keep theirs whatever their width.
  const float want[] = {2.5f, 3.65f, 3.65f, 4.01f, 3.5f, 3.0f};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(p.lanes[i].width, want[i]) << "lane " << i;
}

TEST(AdaptProfile, YellowOnlyBetweenOpposingDrivableLanes) {
  struct Case {
    const char* what;
    ProfileLane left, right;
    int32_t mark, want;
  };
  // A mark turns yellow when the lanes on both sides are drivable and run in opposite directions,
  // in either order. It keeps its pattern, except that the short dash becomes the ordinary dashed
  // yellow.
  const Case cases[] = {
      {"solid", lane(LaneDriving, 3.5f, -1), lane(LaneDriving, 3.5f, 1), MarkSolidWhite,
       MarkSolidYellow},
      {"short dash", lane(LaneDriving, 3.5f, -1), lane(LaneDriving, 3.5f, 1), MarkShortDashWhite,
       MarkDashedYellow},
      {"double", lane(LaneDriving, 3.5f, 1), lane(LaneDriving, 3.5f, -1), MarkDoubleWhite,
       MarkDoubleYellow},
      {"solid|dashed", lane(LaneBus, 3.5f, -1), lane(LaneDriving, 3.5f, 1), MarkSolidDashedWhite,
       MarkSolidDashedYellow},
      {"dashed|solid", lane(LaneDriving, 3.5f, -1), lane(LaneBus, 3.5f, 1), MarkDashedSolidWhite,
       MarkDashedSolidYellow},
      {"already yellow", lane(LaneDriving, 3.5f, -1), lane(LaneDriving, 3.5f, 1), MarkSolidYellow,
       MarkSolidYellow},
      {"none", lane(LaneDriving, 3.5f, -1), lane(LaneDriving, 3.5f, 1), MarkNone, MarkNone},
      {"same direction", lane(LaneDriving, 3.5f, 1), lane(LaneDriving, 3.5f, 1), MarkDashedWhite,
       MarkDashedWhite},
      {"no direction", lane(LaneDriving, 3.5f, 0), lane(LaneDriving, 3.5f, 1), MarkSolidWhite,
       MarkSolidWhite},
      {"centre turn lane", lane(LaneCentreTurn, 3.5f, -1), lane(LaneDriving, 3.5f, 1),
       MarkSolidWhite, MarkSolidWhite},
      {"bike lane", lane(LaneDriving, 3.5f, -1), lane(LaneBike, 1.5f, 1), MarkSolidWhite,
       MarkSolidWhite},
  };
  for (const Case& c : cases) {
    const Profile src = make({c.left, c.right}, {MarkSolidWhite, c.mark, MarkSolidWhite});
    const Profile p = adaptProfileToCountry(src, findCountry("US"));
    EXPECT_EQ(p.marks[1], c.want) << c.what;
    EXPECT_EQ(p.marks[0], MarkSolidWhite) << c.what;  // outer edges never change
    EXPECT_EQ(p.marks[2], MarkSolidWhite) << c.what;
  }
}

// The editor sets the country every frame while an export or autosave
// converts speeds on its own thread.
TEST_F(CurrentCountry, ReadersOnOtherThreadsSeeWholeRows) {
  constexpr int kRounds = 20000;
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      // The country may change between the three calls of one pass, so each result is checked on
      // its own and not against the others.
      while (!done.load()) {
        const Country& c = currentCountry();
        if (&c != &countryTable()[0] && &c != &countryTable()[1]) ++bad;
        const float v = kmhToDisplay(100.0f);
        if (v != 100.0f && v != 100.0f / 1.609344f) ++bad;
        const std::string text = withSpeedUnit("%.0f km/h");
        if (text != "%.0f km/h" && text != "%.0f mph") ++bad;
      }
    });
  }
  // i / 4 switches the code every four rounds. The last round is 19999, and 19999 / 4 = 4999 is
  // odd, so the loop ends on US, the row expected after the join.
  for (int i = 0; i < kRounds; ++i) {
    // The same code several frames in a row, as the editor sets it.
    const char* code = (i / 4) % 2 ? "US" : "";
    setCurrentCountry(code);
  }
  // Must come before the joins, as the readers loop until they see it. They hold references to
  // locals, so they have to be joined before the test returns.
  done = true;
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(&currentCountry(), &countryTable()[1]);
}
