// What a way's tags make of its road: the class table, the one-way rule and
// the lanes and markings of the cross-section.
#include "import/osm_road.h"

#include <gtest/gtest.h>

#include "model/enums.h"

using namespace tarvane;

namespace {

// The way carries tags and nothing else, no id or node refs set here, so whatever profile comes
// out of it can only have come from the tags.
OsmWay taggedWay(const OsmTags& tags) {
  OsmWay way;
  way.tags = tags;
  return way;
}

// One lane as a short text: "S" sidewalk, "H" shoulder, "M" median, "<" and
// ">" driving lanes against and along the road, with the width after it.
std::string laneText(const ProfileLane& lane) {
  // A type outside the four below keeps the "?", so an unexpected lane shows up as a text mismatch
  // instead of vanishing. "D0" likewise exposes a driving lane without a direction.
  std::string kind = "?";
  if (lane.type == LaneSidewalk) kind = "S";
  if (lane.type == LaneShoulder) kind = "H";
  if (lane.type == LaneMedian) kind = "M";
  if (lane.type == LaneDriving) kind = lane.dir > 0 ? ">" : lane.dir < 0 ? "<" : "D0";
  char width[16];
  // %g drops trailing zeros, which is why the tables say "S2" and ">3.75", not "2.000000".
  std::snprintf(width, sizeof width, "%g", lane.width);
  return kind + width;
}

// Lanes are joined in the order the profile stores them, from the left edge to the right as seen
// along the way: sidewalk=left puts the "S2" first, sidewalk=right puts it last.
std::string lanesText(const Profile& p) {
  std::string text;
  for (const ProfileLane& lane : p.lanes) text += (text.empty() ? "" : " ") + laneText(lane);
  return text;
}

// Markings as letters: n none, s solid, d dashed, w double (all white).
std::string marksText(const Profile& p) {
  // There is one mark per lane boundary, both outer edges included, so the text is one letter
  // longer than the number of lanes: "<3 >3" goes with "ndn".
  std::string text;
  for (const int32_t m : p.marks)
    text += m == MarkNone          ? 'n'
            : m == MarkSolidWhite  ? 's'
            : m == MarkDashedWhite ? 'd'
            : m == MarkDoubleWhite ? 'w'
                                   : '?';
  return text;
}

}  // namespace

TEST(OsmRoad, ProfilesFollowTheTags) {
  // A two-way total is halved and the odd lane goes forward: 3 gives one "<" and two ">". Explicit
  // forward and backward counts beat the total, so 5 with 2 and 1 makes three lanes. Each
  // direction gets at least one lane and at most six: 1 on a two-way street still gives two, 9
  // one-way gives six, and -2 gives one. Unreadable text such as "two" falls back to the class
  // default. The centre line depends on the class too: one lane against two is dashed on a
  // tertiary road, double on a secondary one.
  const struct {
    OsmTags tags;
    std::string lanes;
    std::string marks;
  } cases[] = {
      {{{"highway", "residential"}}, "S2 <3 >3 S2", "nsdnn"},
      {{{"highway", "motorway"}, {"lanes", "3"}}, "H1 >3.75 >3.75 >3.75 H1", "nsddsn"},
      {{{"highway", "trunk"}}, "H1 <3.5 <3.5 M2 >3.5 >3.5 H1", "nsdssdsn"},
      {{{"highway", "primary"}, {"lanes", "4"}}, "S2 <3.5 <3.5 >3.5 >3.5 S2", "nsdwdnn"},
      {{{"highway", "tertiary"}, {"lanes", "3"}}, "S2 <3.25 >3.25 >3.25 S2", "nsddnn"},
      {{{"highway", "secondary"}, {"lanes", "5"}, {"lanes:forward", "2"}, {"lanes:backward", "1"}},
       "S2 <3.25 >3.25 >3.25 S2",
       "nswdnn"},
      {{{"highway", "residential"}, {"lanes", "1"}}, "S2 <3 >3 S2", "nsdnn"},
      {{{"highway", "residential"}, {"oneway", "yes"}, {"lanes", "2"}}, "S2 >3 >3 S2", "nsdnn"},
      {{{"highway", "unclassified"}}, "<3 >3", "ndn"},
      {{{"highway", "unclassified"}, {"oneway", "yes"}, {"lanes", "9"}},
       ">3 >3 >3 >3 >3 >3",
       "sdddddn"},
      {{{"highway", "unclassified"}, {"oneway", "yes"}, {"lanes", "-2"}}, ">3", "sn"},
      {{{"highway", "unclassified"}, {"lanes", " +4 lanes"}}, "<3 <3 >3 >3", "ndddn"},
      {{{"highway", "unclassified"}, {"lanes", "99999999999"}},
       "<3 <3 <3 <3 <3 <3 >3 >3 >3 >3 >3 >3",
       "ndddddddddddn"},
      {{{"highway", "unclassified"}, {"lanes", "two"}}, "<3 >3", "ndn"},
      {{{"highway", "residential"}, {"sidewalk", "no"}}, "<3 >3", "ndn"},
      {{{"highway", "residential"}, {"sidewalk", "separate"}}, "<3 >3", "ndn"},
      {{{"highway", "residential"}, {"sidewalk", "none"}}, "<3 >3", "ndn"},
      {{{"highway", "residential"}, {"sidewalk", ""}}, "S2 <3 >3 S2", "nsdnn"},
      {{{"highway", "service"}, {"sidewalk", "right"}}, "<2.75 >2.75 S2", "ndnn"},
      {{{"highway", "service"}, {"sidewalk", "left"}}, "S2 <2.75 >2.75", "nsdn"},
      {{{"highway", "service"}, {"sidewalk", "both"}}, "S2 <2.75 >2.75 S2", "nsdnn"},
      {{{"highway", "motorway_link"}, {"oneway", "no"}}, "H1 <3.75 M2 >3.75 H1", "nssssn"},
  };
  for (const auto& c : cases) {
    const OsmWay way = taggedWay(c.tags);
    const std::string& highway = osmTag(c.tags, "highway");
    SCOPED_TRACE(highway + " " + osmTag(c.tags, "lanes") + " " + osmTag(c.tags, "oneway") + " " +
                 osmTag(c.tags, "sidewalk"));
    // Minor classes are admitted because some cases are service roads. The assert guards the
    // dereference below and ends the whole test, not just this case.
    const OsmHighwayClass* cls = osmHighwayClass(highway, true);
    ASSERT_NE(cls, nullptr);
    const Profile p = osmRoadProfile(way, *cls, osmOneWay(c.tags, *cls));
    EXPECT_EQ(lanesText(p), c.lanes);
    EXPECT_EQ(marksText(p), c.marks);
    EXPECT_EQ(p.name, "OSM " + highway);
    EXPECT_EQ(p.pin, -1);
    EXPECT_EQ(p.offset, 0.0f);
    for (const ProfileLane& lane : p.lanes) {
      // Sidewalks and medians stand 0.15 above the carriageway; shoulders lie level with the
      // driving lanes.
      EXPECT_FLOAT_EQ(lane.height,
                      lane.type == LaneSidewalk || lane.type == LaneMedian ? 0.15f : 0.0f);
      EXPECT_TRUE(lane.arrows && lane.stopLine && lane.crosswalk);
      EXPECT_FALSE(lane.lightsLeft || lane.lightsRight || lane.treesLeft || lane.treesRight);
      EXPECT_EQ(lane.turns, 0);
      EXPECT_EQ(lane.speed, 0.0f);
    }
  }
}

// The lookup is an exact, case-sensitive match on the whole value: "Residential" and
// "motorway_junction" find nothing, although each resembles a known class.
TEST(OsmRoad, WhichHighwaysAreRoadsAndWhichAreOneWay) {
  const struct {
    std::string highway;
    bool withMinor;
    bool withoutMinor;
  } classes[] = {
      {"motorway", true, true},       {"trunk_link", true, true},
      {"road", true, true},           {"residential", true, true},
      {"service", true, false},       {"track", true, false},
      {"living_street", true, false}, {"footway", false, false},
      {"cycleway", false, false},     {"motorway_junction", false, false},
      {"Residential", false, false},  {"", false, false},
  };
  // The same value is looked up twice with only the flag changed. Service, track and living_street
  // are the ones that drop out without minor roads; footways are refused either way.
  for (const auto& c : classes) {
    EXPECT_EQ(osmHighwayClass(c.highway, true) != nullptr, c.withMinor) << c.highway;
    EXPECT_EQ(osmHighwayClass(c.highway, false) != nullptr, c.withoutMinor) << c.highway;
  }
  const OsmHighwayClass* track = osmHighwayClass("track", true);
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(track->rank, 0);
  EXPECT_FLOAT_EQ(track->laneWidth, 2.5f);

  // A motorway stays one-way even against oneway=no, while a motorway_link is one-way only until
  // that tag says otherwise. "-1" counts as one-way as well; values not recognised, "Yes" and
  // "reversible" among them, leave the class default.
  const struct {
    OsmTags tags;
    bool oneWay;
  } rules[] = {
      {{{"highway", "residential"}}, false},
      {{{"highway", "residential"}, {"oneway", "yes"}}, true},
      {{{"highway", "residential"}, {"oneway", "true"}}, true},
      {{{"highway", "residential"}, {"oneway", "1"}}, true},
      {{{"highway", "residential"}, {"oneway", "-1"}}, true},
      {{{"highway", "residential"}, {"oneway", "Yes"}}, false},
      {{{"highway", "residential"}, {"oneway", "reversible"}}, false},
      {{{"highway", "motorway"}, {"oneway", "no"}}, true},
      {{{"highway", "motorway_link"}}, true},
      {{{"highway", "motorway_link"}, {"oneway", "no"}}, false},
      {{{"highway", "trunk_link"}}, false},
      {{{"highway", "primary_link"}}, false},
  };
  for (const auto& r : rules) {
    const OsmHighwayClass* cls = osmHighwayClass(osmTag(r.tags, "highway"), true);
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(osmOneWay(r.tags, *cls), r.oneWay)
        << osmTag(r.tags, "highway") << " oneway=" << osmTag(r.tags, "oneway");
  }
}

TEST(OsmRoad, LeadingNumbersOfLanesAndSpeeds) {
  // Leading blanks and a sign are accepted and reading stops at the first character that is not a
  // digit, so "2.9" gives 2. No digits give 0, and values too large for 32 bits stop at the
  // limits. The lowest one is written as a subtraction because 2147483648 does not fit an int.
  const struct {
    std::string text;
    int32_t lanes;
  } ints[] = {{"", 0},
              {"3", 3},
              {"  -2", -2},
              {"+4x", 4},
              {"x4", 0},
              {"2.9", 2},
              {"99999999999", 2147483647},
              {"-99999999999", -2147483647 - 1}};
  for (const auto& c : ints) EXPECT_EQ(osmLeadingInt(c.text), c.lanes) << "'" << c.text << "'";

  // Zero stands for no usable speed. Miles are multiplied by 1.609, so "30 mph" is 48.27, with or
  // without the space. Of "50;30" the first number counts. Unlike the lane counts, a leading blank
  // spoils the value. Exponents are read, but "1e" stops after the 1, and "1e400", beyond the
  // range of a double, gives 0.
  const struct {
    std::string text;
    double kmh;
  } speeds[] = {
      {"50", 50.0},      {"30 mph", 30 * 1.609}, {"45", 45.0},     {"50;30", 50.0},
      {"RU:urban", 0.0}, {"none", 0.0},          {"signals", 0.0}, {"walk", 0.0},
      {"", 0.0},         {" 50", 0.0},           {"7.5", 7.5},     {"1e2", 100.0},
      {"1e", 1.0},       {"2mph", 2 * 1.609},    {"1e400", 0.0},   {"0", 0.0},
  };
  for (const auto& c : speeds) EXPECT_DOUBLE_EQ(osmMaxspeed(c.text), c.kmh) << "'" << c.text << "'";
}
