// The deep check's reading of its own OpenDRIVE export: hand-written files
// for what the writer never produces, and the writer's maps end to end.
#include "validate/odr_read_back.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "import/xodr_map.h"
#include "opendrive/odr_fixtures.h"
#include "support/left_hand_maps.h"
#include "support/roundabout_maps.h"
#include "support/sample_maps.h"
#include "support/temp_folder.h"
#include "support/town_maps.h"
#include "validate/validator.h"

using namespace tarvane;

namespace {

std::string readBackDoc(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<OpenDRIVE>\n<header revMajor=\"1\" "
         "revMinor=\"6\" name=\"check\"/>\n" +
         body + "</OpenDRIVE>\n";
}

std::string widthOf(const std::string& sOffset, const std::string& abcd) {
  return "<width sOffset=\"" + sOffset + "\" " + abcd + "/>";
}

// One section at s with a left lane 1 and a right lane -1 of the given widths
// (width elements), the centre lane between them.
std::string sectionOf(const std::string& s, const std::string& left, const std::string& right) {
  return "<laneSection s=\"" + s + "\"><left><lane id=\"1\" type=\"driving\">" + left +
         "</lane></left><center><lane id=\"0\" type=\"none\"/></center><right><lane id=\"-1\" "
         "type=\"driving\">" +
         right + "</lane></right></laneSection>";
}

const std::string kWide = widthOf("0", "a=\"3.5\" b=\"0\" c=\"0\" d=\"0\"");
const std::string kPlainLanes = "<lanes>" + sectionOf("0", kWide, kWide) + "</lanes>";

// A straight road from (x, y) along hdg; numbers are written as given.
std::string roadOf(const std::string& id, const std::string& name, const std::string& x,
                   const std::string& y, const std::string& hdg, const std::string& length,
                   const std::string& link = "", const std::string& lanes = kPlainLanes,
                   const std::string& junction = "-1") {
  return "<road id=\"" + id + "\" name=\"" + name + "\" length=\"" + length + "\" junction=\"" +
         junction + "\">" + (link.empty() ? "" : "<link>" + link + "</link>") +
         "<planView><geometry s=\"0\" x=\"" + x + "\" y=\"" + y + "\" hdg=\"" + hdg +
         "\" length=\"" + length + "\"><line/></geometry></planView>" + lanes + "</road>\n";
}

std::string linkTo(const char* which, const std::string& type, const std::string& id,
                   const std::string& contact) {
  return std::string("<") + which + " elementType=\"" + type + "\" elementId=\"" + id + "\"" +
         (contact.empty() ? "" : " contactPoint=\"" + contact + "\"") + "/>";
}

std::vector<Finding> checkText(const std::string& doc) {
  std::vector<Finding> findings;
  checkReadBackOpenDrive(readXodrText(doc), findings);
  return findings;
}

std::vector<std::string> messagesOf(const std::vector<Finding>& findings) {
  std::vector<std::string> out;
  for (const Finding& f : findings) out.push_back(f.code + " " + f.message);
  return out;
}

// The sample T junction with lanes of the given types and ways put into its
// road 5 between the sidewalks: ways no one line parts.
Network tJunctionWithMiddle(const std::vector<std::pair<int32_t, int32_t>>& typeAndDir) {
  Network net;
  std::string error;
  EXPECT_TRUE(loadSampleMap("t-junction", net, &error)) << error;
  Road* road = net.findRoad(5);
  if (!road) return net;
  Profile& p = road->profile;
  while (p.lanes.size() > 2) p.removeLane(1);
  for (const auto& [type, dir] : typeAndDir) {
    ProfileLane lane;
    lane.type = type;
    lane.dir = dir;
    p.insertLane(int32_t(p.lanes.size()) - 1, lane, MarkDashedWhite);
  }
  return net;
}

// A roundabout wide enough for two ring lanes whose first arm has road 5's
// lanes of tJunctionWithMiddle.
Network roundaboutWithMiddle(const std::vector<std::pair<int32_t, int32_t>>& typeAndDir) {
  const Network t = tJunctionWithMiddle(typeAndDir);
  uint32_t centre = 0;
  Network net = roundaboutOfArms({t.findRoad(5)->profile, streetOfLanes(1)}, &centre);
  net.findNode(centre)->roundaboutRadius = 20.0f;
  return net;
}

const std::vector<std::pair<int32_t, int32_t>> kContraflowBus = {
    {LaneBus, 1}, {LaneDriving, -1}, {LaneDriving, 1}};
const std::vector<std::pair<int32_t, int32_t>> kAlternating = {
    {LaneDriving, -1}, {LaneDriving, 1}, {LaneDriving, -1}, {LaneDriving, 1}};

}  // namespace

TEST(OdrReadBack, LinkedRoadsThatDoNotMeet) {
  // Road 3 ends at (0, 10); road 5 continues it from the given start.
  struct Case {
    const char* name;
    std::string road5;
    std::string link;  // road 3's successor
    const char* message;
  };
  const std::string to5 = linkTo("successor", "road", "5", "start");
  const Case cases[] = {
      {"3 cm", roadOf("5", "road 9", "0.03", "10", "0", "50"), to5,
       "OpenDRIVE: road 3 and road 5 are linked but 3 cm apart where they meet."},
      {"2 cm", roadOf("5", "road 9", "0.02", "10", "0", "50"), to5, nullptr},
      {"meeting", roadOf("5", "road 9", "0", "10", "0", "50"), to5, nullptr},
      // Road 5 runs back towards road 3: its end is the linked one.
      {"3 cm at the other's end", roadOf("5", "road 9", "50.03", "10", "3.14159265358979", "50"),
       linkTo("successor", "road", "5", "end"),
       "OpenDRIVE: road 3 and road 5 are linked but 3 cm apart where they meet."},
      {"42 cm", roadOf("5", "road 9", "0.3", "10.3", "0", "50"), to5,
       "OpenDRIVE: road 3 and road 5 are linked but 42 cm apart where they meet."},
      {"a junction link", roadOf("5", "road 9", "0.5", "10", "0", "50"),
       linkTo("successor", "junction", "5", ""), nullptr},
      {"a missing road", roadOf("5", "road 9", "0.5", "10", "0", "50"),
       linkTo("successor", "road", "8", "start"), nullptr},
  };
  for (const Case& c : cases) {
    const std::vector<Finding> f =
        checkText(readBackDoc(roadOf("3", "road 7", "-100", "10", "0", "100", c.link) + c.road5));
    if (!c.message) {
      EXPECT_TRUE(f.empty()) << c.name << ": " << f.front().message;
      continue;
    }
    ASSERT_EQ(f.size(), 1u) << c.name;
    EXPECT_EQ(f[0].code, "odr-gap") << c.name;
    EXPECT_EQ(f[0].severity, 0);
    EXPECT_EQ(f[0].message, c.message) << c.name;
    EXPECT_EQ(f[0].elementKind, 1);
    EXPECT_EQ(f[0].elementId, 7);
    EXPECT_EQ(f[0].lane, -1);
    EXPECT_EQ(f[0].s, -1.0f);
    // Road 3's end, in the editor's axes.
    EXPECT_NEAR(f[0].position.x, 0.0f, 1e-5f) << c.name;
    EXPECT_NEAR(f[0].position.y, 0.0f, 1e-5f);
    EXPECT_NEAR(f[0].position.z, -10.0f, 1e-5f);
  }
}

// Lanes linked across a road link meet where their borders meet, lane
// offset and widths included, wherever the reference lines lie.
TEST(OdrReadBack, LinkedLanesMeetAtTheirBorders) {
  // Lanes 1 and -1 of 3.5 m, lane 0 offset by `offset`, each lane linked to
  // the given lane of the next road (0: no link).
  auto lanes = [](const std::string& offset, int32_t left, int32_t right) {
    auto link = [](int32_t to) {
      return to == 0 ? std::string()
                     : "<link><successor id=\"" + std::to_string(to) + "\"/></link>";
    };
    return "<lanes><laneOffset s=\"0\" a=\"" + offset +
           "\" b=\"0\" c=\"0\" d=\"0\"/><laneSection s=\"0\"><left><lane id=\"1\" "
           "type=\"driving\">" +
           link(left) + kWide +
           "</lane></left><center><lane id=\"0\" type=\"none\"/></center><right><lane "
           "id=\"-1\" type=\"driving\">" +
           link(right) + kWide + "</lane></right></laneSection></lanes>";
  };
  struct Case {
    const char* name;
    std::string road3Lanes;
    std::string road5;    // the next road
    std::string contact;  // of road 3's successor link
    const char* message;
  };
  const std::string pi = "3.14159265358979";
  const std::string oneWay =
      "<lanes><laneSection s=\"0\"><center><lane id=\"0\" type=\"none\"/></center><right><lane "
      "id=\"-1\" type=\"driving\">" +
      kWide + "</lane></right></laneSection></lanes>";
  const Case cases[] = {
      // Reference lines a metre apart, lanes meeting through the offset.
      {"lines apart, lanes meeting", lanes("0", 1, -1),
       roadOf("5", "road 9", "0", "11", "0", "50", "", lanes("-1", 0, 0)), "start", nullptr},
      // Reference lines meeting, every lane 3 m aside.
      {"lines meeting, lanes apart", lanes("0", 1, -1),
       roadOf("5", "road 9", "0", "10", "0", "50", "", lanes("3", 0, 0)), "start",
       "OpenDRIVE: road 3 and road 5 are linked but 300 cm apart where they meet."},
      // Head on: road 5 runs back, its left lane continues road 3's right one.
      {"head on", lanes("0", -1, 1),
       roadOf("5", "road 9", "50", "10", pi, "50", "", lanes("0", 0, 0)), "end", nullptr},
      // Linked to the lanes across, each lane lies a lane's width aside, its
      // traffic's left border on the right one's place.
      {"head on, linked to the lanes across", lanes("0", 1, -1),
       roadOf("5", "road 9", "50", "10", pi, "50", "", lanes("0", 0, 0)), "end",
       "OpenDRIVE: road 3 and road 5 are linked but 350 cm apart where they meet."},
      // A lane written against its side's way carried on into a lane on the
      // other side of lane 0 that covers it: they meet.
      {"a lane changing sides end to start", lanes("-3.5", -1, 0),
       roadOf("5", "road 9", "0", "10", "0", "50", "", lanes("0", 0, 0)), "start", nullptr},
      // Lopsided roads head on, lane 0 on the reference line of each.
      {"head on, lopsided", lanes("1.5", -1, 1),
       roadOf("5", "road 9", "50", "10", pi, "50", "", lanes("1.5", 0, 0)), "end",
       "OpenDRIVE: road 3 and road 5 are linked but 300 cm apart where they meet."},
      // No lane linked: the centre lanes' lines.
      {"no lane linked", lanes("0", 0, 0),
       roadOf("5", "road 9", "0", "10", "0", "50", "", lanes("0.5", 0, 0)), "start",
       "OpenDRIVE: road 3 and road 5 are linked but 50 cm apart where they meet."},
      {"no lane linked, meeting", lanes("0", 0, 0),
       roadOf("5", "road 9", "0", "10.5", "0", "50", "", lanes("-0.5", 0, 0)), "start", nullptr},
      // Two one-way roads end to end, their lanes 0 on the two edges of the
      // one strip: with no lane linked, the strips' edges meet.
      {"one-way roads back to back", oneWay,
       roadOf("5", "road 9", "50", "6.5", pi, "50", "", oneWay), "end", nullptr},
      {"one-way roads back to back, apart", oneWay,
       roadOf("5", "road 9", "50", "6", pi, "50", "", oneWay), "end",
       "OpenDRIVE: road 3 and road 5 are linked but 50 cm apart where they meet."},
      // A link to a lane the next road lacks says nothing of the gap.
      {"a link to a missing lane", lanes("0", 2, -1),
       roadOf("5", "road 9", "0", "10", "0", "50", "", lanes("0", 0, 0)), "start", nullptr},
  };
  for (const Case& c : cases) {
    const std::vector<Finding> f =
        checkText(readBackDoc(roadOf("3", "road 7", "-100", "10", "0", "100",
                                     linkTo("successor", "road", "5", c.contact), c.road3Lanes) +
                              c.road5));
    if (!c.message) {
      EXPECT_TRUE(f.empty()) << c.name << ": " << ::testing::PrintToString(messagesOf(f));
      continue;
    }
    ASSERT_EQ(f.size(), 1u) << c.name << ": " << ::testing::PrintToString(messagesOf(f));
    EXPECT_EQ(f[0].code, "odr-gap") << c.name;
    EXPECT_EQ(f[0].message, c.message) << c.name;
    EXPECT_EQ(f[0].elementId, 7) << c.name;
    // At road 3's end, on a border of its lanes.
    EXPECT_NEAR(f[0].position.x, 0.0f, 1e-4f) << c.name;
  }
}

TEST(OdrReadBack, GapsAtRoadStartsAndHeights) {
  // Road 5 starts where road 3 ends in plan, but 4 cm lower; road 6 starts
  // 5 cm past road 5's end. The predecessor is checked first.
  std::string road3 = roadOf("3", "road 7", "-100", "0", "0", "100");
  road3.insert(road3.find("</planView>") + 11,
               "<elevationProfile><elevation s=\"0\" a=\"0.04\" b=\"0\" c=\"0\" d=\"0\"/>"
               "</elevationProfile>");
  const std::string road5 =
      roadOf("5", "ring 2", "0", "0", "0", "50",
             linkTo("predecessor", "road", "3", "end") + linkTo("successor", "road", "6", "start"));
  const std::vector<Finding> f =
      checkText(readBackDoc(road3 + road5 + roadOf("6", "road 8", "50.05", "0", "0", "50")));
  EXPECT_EQ(messagesOf(f),
            (std::vector<std::string>{
                "odr-gap OpenDRIVE: road 5 and road 3 are linked but 4 cm apart where they meet.",
                "odr-gap OpenDRIVE: road 5 and road 6 are linked but 5 cm apart where they "
                "meet."}));
  ASSERT_EQ(f.size(), 2u);
  // "ring 2" names no map road.
  EXPECT_EQ(f[0].elementKind, 0);
  EXPECT_EQ(f[0].elementId, 0);
  EXPECT_NEAR(f[0].position.x, 0.0f, 1e-5f);
  EXPECT_NEAR(f[1].position.x, 50.0f, 1e-5f);
}

TEST(OdrReadBack, OnlyTheFirstTwentyGapsAreReported) {
  // 26 roads of 10 m in a row, 5 cm apart, each linked to the next.
  std::string body;
  for (int i = 0; i < 26; ++i) {
    const std::string link =
        i < 25 ? linkTo("successor", "road", std::to_string(11 + i), "start") : "";
    body += roadOf(std::to_string(10 + i), "road " + std::to_string(100 + i),
                   std::to_string(i * 10.05), "0", "0", "10", link);
  }
  const std::vector<Finding> f = checkText(readBackDoc(body));
  ASSERT_EQ(f.size(), 20u);
  for (const Finding& x : f) EXPECT_EQ(x.code, "odr-gap");
  EXPECT_EQ(f.front().message,
            "OpenDRIVE: road 10 and road 11 are linked but 5 cm apart where they meet.");
  EXPECT_EQ(f.back().message,
            "OpenDRIVE: road 29 and road 30 are linked but 5 cm apart where they meet.");
  EXPECT_EQ(f.back().elementId, 119);
}

TEST(OdrReadBack, NegativeLaneWidthsAtSamples) {
  // Roads along x from the origin, so a finding's x is the sampled s.
  struct Case {
    const char* name;
    std::string length;
    std::string sections;                          // inside <lanes>
    std::vector<std::pair<int32_t, float>> found;  // lane id, s
  };
  const std::string dip = widthOf("0", "a=\"4\" b=\"-5\" c=\"1\" d=\"0\"");  // < 0 for 1 < s < 4
  const std::string below = widthOf("0", "a=\"-0.5\" b=\"0\" c=\"0\" d=\"0\"");
  const Case cases[] = {
      // Every 5 m over 100 m: the dip lies between 0 and 5.
      {"negative between samples", "100", sectionOf("0", kWide, dip), {}},
      // Under 20 m every metre: s = 2 is inside the dip.
      {"a short section every metre", "10", sectionOf("0", kWide, dip), {{-1, 2.0f}}},
      {"one finding per lane and section",
       "130",
       sectionOf("0", below, below) + sectionOf("30", kWide, below),
       {{-1, 0.0f}, {1, 0.0f}, {-1, 30.0f}}},
      // 100 m sampled every 5 m: the end is on the step.
      {"the end on the step",
       "100",
       sectionOf("0", kWide, widthOf("0", "a=\"99.9\" b=\"-1\" c=\"0\" d=\"0\"")),
       {{-1, 100.0f}}},
      // 10.5 m every metre: the last sample is 10, the end is not sampled.
      {"the end off the step",
       "10.5",
       sectionOf("0", kWide, widthOf("0", "a=\"10.2\" b=\"-1\" c=\"0\" d=\"0\"")),
       {}},
      // 30 m sampled every 1.5 m: the lane is below from s = 28.4.
      {"a 30 m section every 1.5 m",
       "30",
       sectionOf("0", kWide, widthOf("0", "a=\"28.4\" b=\"-1\" c=\"0\" d=\"0\"")),
       {{-1, 28.5f}}},
      {"one centimetre below is allowed",
       "20",
       sectionOf("0", widthOf("0", "a=\"-0.01\" b=\"0\" c=\"0\" d=\"0\""), kWide),
       {}},
      {"two centimetres below",
       "20",
       sectionOf("0", widthOf("0", "a=\"-0.02\" b=\"0\" c=\"0\" d=\"0\""), kWide),
       {{1, 0.0f}}},
      // A later width record in the section starts at its own offset.
      {"a width record at an offset",
       "40",
       sectionOf("0", kWide + widthOf("20", "a=\"3\" b=\"-1\" c=\"0\" d=\"0\""), kWide),
       {{1, 24.0f}}},
  };
  for (const Case& c : cases) {
    const std::vector<Finding> f = checkText(readBackDoc(
        roadOf("4", "road 12", "0", "0", "0", c.length, "", "<lanes>" + c.sections + "</lanes>")));
    ASSERT_EQ(f.size(), c.found.size())
        << c.name << ": " << ::testing::PrintToString(messagesOf(f));
    for (size_t i = 0; i < f.size(); ++i) {
      EXPECT_EQ(f[i].code, "odr-negative-width");
      EXPECT_EQ(f[i].message, "OpenDRIVE: lane " + std::to_string(c.found[i].first) +
                                  " of road 4 has a negative width.")
          << c.name;
      EXPECT_NEAR(f[i].position.x, c.found[i].second, 1e-4f) << c.name;
      EXPECT_EQ(f[i].elementKind, 1);
      EXPECT_EQ(f[i].elementId, 12);
      EXPECT_EQ(f[i].lane, -1);
      EXPECT_EQ(f[i].s, -1.0f);
    }
  }
}

TEST(OdrReadBack, SignalsAndObjectsBeyondTheirRoad) {
  // A player places these on the road's lanes and refuses a map with one
  // beyond either end. The road is 10 m long.
  struct Case {
    const char* name;
    std::string items;
    const char* message;
  };
  const auto signal = [](const char* s) {
    return std::string("<signals><signal id=\"7\" s=\"") + s + "\" t=\"-4\"/></signals>";
  };
  const auto object = [](const char* s, const char* repeat) {
    return std::string("<objects><object id=\"3-crosswalk-0\" s=\"") + s + "\" t=\"0\">" + repeat +
           "</object></objects>";
  };
  const Case cases[] = {
      {"a signal at each end",
       "<signals><signal id=\"7\" s=\"0\" t=\"-4\"/><signal id=\"8\" s=\"10\" "
       "t=\"4\"/></signals>",
       nullptr},
      {"a signal 1 m beyond the end", signal("11"),
       "OpenDRIVE: signal 7 of road 3 lies at s 11.00, beyond the road's 10.00 m."},
      {"a signal before the start", signal("-0.5"),
       "OpenDRIVE: signal 7 of road 3 lies at s -0.50, beyond the road's 10.00 m."},
      {"an object inside", object("9.5", ""), nullptr},
      {"an object beyond the end", object("10.2", ""),
       "OpenDRIVE: object 3-crosswalk-0 of road 3 lies at s 10.20, beyond the road's 10.00 m."},
      {"a repeat running past the end", object("2", "<repeat s=\"2\" length=\"9\"/>"),
       "OpenDRIVE: object 3-crosswalk-0 of road 3 lies at s 11.00, beyond the road's 10.00 m."},
      {"a repeat up to the end", object("2", "<repeat s=\"2\" length=\"8\"/>"), nullptr},
  };
  for (const Case& c : cases) {
    const std::vector<Finding> f = checkText(
        readBackDoc(roadOf("3", "road 12", "0", "0", "0", "10", "", kPlainLanes + c.items)));
    if (!c.message) {
      EXPECT_TRUE(f.empty()) << c.name << ": " << ::testing::PrintToString(messagesOf(f));
      continue;
    }
    ASSERT_EQ(f.size(), 1u) << c.name << ": " << ::testing::PrintToString(messagesOf(f));
    EXPECT_EQ(f[0].code, "odr-off-road") << c.name;
    EXPECT_EQ(f[0].severity, 0);
    EXPECT_EQ(f[0].message, c.message) << c.name;
    EXPECT_EQ(f[0].elementKind, 1);
    EXPECT_EQ(f[0].elementId, 12);
  }
}

TEST(OdrReadBack, RoadElementFromTheName) {
  struct Case {
    const char* name;
    int32_t kind;
    int32_t id;
  };
  const Case cases[] = {
      {"road 7", 1, 7}, {"road 0", 0, 0}, {"Road 7", 0, 0},
      {"ring 7", 0, 0}, {"", 0, 0},       {"road", 0, 0},
  };
  const std::string below = widthOf("0", "a=\"-1\" b=\"0\" c=\"0\" d=\"0\"");
  for (const Case& c : cases) {
    const std::vector<Finding> f =
        checkText(readBackDoc(roadOf("2", c.name, "0", "0", "0", "10", "",
                                     "<lanes>" + sectionOf("0", kWide, below) + "</lanes>")));
    ASSERT_EQ(f.size(), 1u) << c.name;
    EXPECT_EQ(f[0].elementKind, c.kind) << c.name;
    EXPECT_EQ(f[0].elementId, c.id) << c.name;
  }
}

TEST(OdrReadBack, JunctionConnectionsAndLaneLinks) {
  // Road 1 gains a lane -2 at s = 50; connecting road 100 leaves its end,
  // 101 its start.
  const std::string lanes1 =
      "<lanes>" + sectionOf("0", kWide, kWide) +
      "<laneSection s=\"50\"><center><lane id=\"0\" type=\"none\"/></center><right>"
      "<lane id=\"-1\" type=\"driving\">" +
      kWide + "</lane><lane id=\"-2\" type=\"driving\">" + kWide +
      "</lane></right></laneSection></lanes>";
  auto connection = [](const std::string& id, const std::string& incoming,
                       const std::string& connecting, const std::string& links) {
    return "<connection id=\"" + id + "\" incomingRoad=\"" + incoming + "\" connectingRoad=\"" +
           connecting + "\" contactPoint=\"start\">" + links + "</connection>";
  };
  auto laneLink = [](int from, int to) {
    return "<laneLink from=\"" + std::to_string(from) + "\" to=\"" + std::to_string(to) + "\"/>";
  };
  const std::string doc = readBackDoc(
      roadOf("1", "road 5", "0", "0", "0", "100", "", lanes1) +
      roadOf("100", "", "100", "0", "0", "10", linkTo("predecessor", "road", "1", "end"),
             kPlainLanes, "4") +
      roadOf("101", "", "0", "0", "3.14159265358979", "10",
             linkTo("predecessor", "road", "1", "start"), kPlainLanes, "4") +
      // Connections in file order; checked by id text: 10, 2, 3.
      "<junction id=\"4\" name=\"j\">" +
      connection("3", "1", "101", laneLink(-2, -1) + laneLink(-1, -1)) +
      connection("2", "77", "100", laneLink(-1, -1)) +
      connection("10", "1", "100", laneLink(-1, -4) + laneLink(-2, -1) + laneLink(-3, -1)) +
      "</junction>\n" + "<junction id=\"12\" name=\"k\">" +
      connection("1", "1", "404", laneLink(-1, -1)) + "</junction>\n");
  const std::vector<Finding> f = checkText(doc);
  EXPECT_EQ(messagesOf(f),
            (std::vector<std::string>{
                "odr-bad-connection OpenDRIVE: junction 12 has a connection to a road that does "
                "not exist.",
                "odr-bad-lane-link OpenDRIVE: junction 4 links lane -3 to a lane that does not "
                "exist.",
                "odr-bad-lane-link OpenDRIVE: junction 4 links lane -1 to a lane that does not "
                "exist.",
                "odr-bad-connection OpenDRIVE: junction 4 has a connection to a road that does "
                "not exist.",
                "odr-bad-lane-link OpenDRIVE: junction 4 links lane -2 to a lane that does not "
                "exist.",
            }));
  ASSERT_EQ(f.size(), 5u);
  for (const Finding& x : f) {
    EXPECT_EQ(x.severity, 0);
    EXPECT_EQ(x.elementKind, 0);
    EXPECT_EQ(x.elementId, 0);
    EXPECT_EQ(x.lane, -1);
  }
  EXPECT_EQ(f[0].position, vec3(0.0f));
  // Lane links point at the connecting road's start.
  EXPECT_NEAR(f[1].position.x, 100.0f, 1e-4f);
  EXPECT_NEAR(f[4].position.x, 0.0f, 1e-4f);
}

TEST(OdrReadBack, TheFileIsReadThenRemoved) {
  const std::string good = readBackDoc(
      roadOf("3", "road 7", "-100", "10", "0", "100", linkTo("successor", "road", "5", "start")) +
      roadOf("5", "road 9", "0.03", "10", "0", "50"));
  struct Case {
    const char* name;
    std::string text;
    const char* code;
  };
  const Case cases[] = {
      {"whole", good, "odr-gap"},
      {"cut short", good.substr(0, good.size() / 2), "odr-read"},
      {"not OpenDRIVE", "<?xml version=\"1.0\"?><map/>", "odr-read"},
  };
  TempFolder t;
  for (const Case& c : cases) {
    const std::string path = t.file("tarvane_validate_check.xodr", c.text);
    std::vector<Finding> f;
    readBackOpenDrive(path, f);
    EXPECT_FALSE(std::filesystem::exists(path)) << c.name;
    ASSERT_EQ(f.size(), 1u) << c.name;
    EXPECT_EQ(f[0].code, c.code) << c.name;
    if (std::string(c.code) != "odr-read") continue;
    EXPECT_EQ(f[0].severity, 0);
    EXPECT_EQ(f[0].message.rfind("OpenDRIVE: the exported file cannot be read: ", 0), 0u)
        << f[0].message;
    EXPECT_GT(f[0].message.size(),
              std::string("OpenDRIVE: the exported file cannot be read: ").size());
    EXPECT_EQ(f[0].elementKind, 0);
    EXPECT_EQ(f[0].position, vec3(0.0f));
  }
  EXPECT_TRUE(std::filesystem::is_empty(t.path));
}

// The deep check follows the file's links from every arriving lane of a
// junction and reports the lane connections of the map it cannot follow.
TEST(OdrReadBack, LaneConnectionsTheFileLoses) {
  const TJunction t(streetAt50());
  const OdrExportResult written = exportToText(t.net);
  GeoCache cache = windowlessCache();
  cache.update(t.net);
  auto cut = [](std::string text, const std::string& from, const std::string& to) {
    const size_t a = text.find(from);
    const size_t b = text.find(to, a);
    if (a == std::string::npos || b == std::string::npos) return std::string();
    return text.erase(a, b + to.size() - a);
  };
  auto linkLine = [&](const std::string& text) {
    const size_t a = text.find("<laneLink");
    return a == std::string::npos ? std::string() : text.substr(a, text.find('>', a) + 1 - a);
  };
  const struct {
    const char* name;
    std::string text;
    const char* message;
  } cases[] = {
      {"as written", written.text, nullptr},
      {"without its junction", cut(written.text, "<junction ", "</junction>"),
       "OpenDRIVE: the file loses 6 of the 6 lane connections of junction 1."},
      {"one lane link less", cut(written.text, linkLine(written.text), ">"),
       "OpenDRIVE: the file loses 1 of the 6 lane connections of junction 1."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.text.empty());
    std::vector<Finding> f;
    checkOdrMovements(t.net, cache, written.stats, readXodrText(c.text), f);
    if (!c.message) {
      EXPECT_TRUE(f.empty()) << ::testing::PrintToString(messagesOf(f));
      continue;
    }
    ASSERT_EQ(f.size(), 1u) << ::testing::PrintToString(messagesOf(f));
    EXPECT_EQ(f[0].code, "odr-lost-connection");
    EXPECT_EQ(f[0].severity, 0);
    EXPECT_EQ(f[0].message, c.message);
    EXPECT_EQ(f[0].elementKind, 2);
    EXPECT_EQ(f[0].elementId, int32_t(t.centre));
  }
}

namespace {

struct WrittenMap {
  const char* name;
  Network (*make)();
  int32_t gaps;
  int32_t turnedRoads = 0;  // roads with lanes against their side, which 1.6 reads turned
};

// The deep check of each map finds no fault of its OpenDRIVE export but the
// gaps and turned roads expected, and leaves no file behind.
void expectReadBackClean(const std::vector<WrittenMap>& maps) {
  TempFolder t;
  const std::string tmp = t.folder("tmp");
  ScopedEnv env{"TMPDIR", tmp};
  for (const WrittenMap& m : maps) {
    const Network net = m.make();
    GeoCache cache = windowlessCache();
    cache.update(net);
    const ValidationReport r = validateMap(net, cache, true, "");
    int32_t gaps = 0, turned = 0;
    for (const Finding& f : r.findings) {
      if (f.code == "odr-gap") {
        ++gaps;
        continue;
      }
      if (f.code == "odr-lane-way") {
        ++turned;
        continue;
      }
      EXPECT_NE(f.code.rfind("odr-", 0), 0u) << m.name << ": " << f.code << " " << f.message;
    }
    EXPECT_EQ(gaps, m.gaps) << m.name;
    EXPECT_EQ(turned, m.turnedRoads) << m.name;
    EXPECT_TRUE(std::filesystem::is_empty(tmp)) << m.name;
  }
}

}  // namespace

// Every linked lane meets its lane. A lane-split connection starts on the
// branch's lane-0 line, apart from the trunk's reference line by the trunk's
// lane offset and the branch's distance: its lanes meet all the same.
TEST(OdrReadBack, TheWritersMapsShowNothing) {
  expectReadBackClean({
      {"empty", [] { return Network{}; }, 0},
      {"curved banked road", curvedBankedRoad, 0},
      {"t junction", [] { return TJunction(streetAt50()).net; }, 0},
      {"priority", [] { return fourArms(ControlPriority).net; }, 0},
      {"signals", [] { return fourArms(ControlSignals).net; }, 0},
      {"roundabout", [] { return fourArms(ControlRoundabout).net; }, 0},
      {"lane split", [] { return laneSplitHighway(); }, 0},
      {"lane split aside", laneSplitAside, 0},
      {"in line", streetsInLine, 0},
      {"lopsided in line", lopsidedStreetsInLine, 0},
      {"one ways then crossing", oneWaysThenCrossing, 0},
      {"program", [] { return programJunction(); }, 0},
      {"head-on", headOnRoads, 0},
  });
}

TEST(OdrReadBack, TheWritersLeftHandAndRoundaboutArmMapsShowNothing) {
  expectReadBackClean({
      {"left-hand t junction", [] { return mirroredToLeftHand(TJunction(streetAt50()).net); }, 0},
      {"left-hand roundabout", [] { return mirroredToLeftHand(fourArms(ControlRoundabout).net); },
       0},
      {"roundabout with a 2 + 2 arm",
       [] {
         return roundaboutOfArms({streetOfLanes(2), streetOfLanes(1)});
       },
       0},
      {"roundabout with a 3 + 3 arm",
       [] {
         return roundaboutOfArms({streetOfLanes(3), streetOfLanes(1)});
       },
       0},
      {"roundabout with a median arm",
       [] {
         return roundaboutOfArms({streetOfLanes(1, 2.0f), streetOfLanes(1)});
       },
       0},
      {"left-hand roundabout with a 3 + 3 arm",
       [] {
         return mirroredToLeftHand(roundaboutOfArms({streetOfLanes(3), streetOfLanes(1)}));
       },
       0},
      {"mirrored roundabout with a median arm",
       [] {
         return mirrorImageToLeftHand(roundaboutOfArms({streetOfLanes(1, 2.0f), streetOfLanes(1)}));
       },
       0},
  });
}

// Every lane keeps its connections where no line parts the ways; at 1.6 only
// the road with lanes against their side is read back turned.
TEST(OdrReadBack, TheWritersMapsWithLanesAgainstTheirSideShowOnlyTheTurn) {
  expectReadBackClean({
      {"contraflow bus lane at the kerb",
       [] {
         return tJunctionWithMiddle({{LaneBus, 1}, {LaneDriving, -1}, {LaneDriving, 1}});
       },
       0, 1},
      {"alternating ways",
       [] {
         return tJunctionWithMiddle(
             {{LaneDriving, -1}, {LaneDriving, 1}, {LaneDriving, -1}, {LaneDriving, 1}});
       },
       0, 1},
      {"left-hand contraflow bus lane",
       [] {
         return mirroredToLeftHand(
             tJunctionWithMiddle({{LaneBus, 1}, {LaneDriving, -1}, {LaneDriving, 1}}));
       },
       0, 1},
      // Each run of lanes side by side leaves the ring by a road of its own.
      {"roundabout with a contraflow bus lane arm",
       [] { return roundaboutWithMiddle(kContraflowBus); }, 0, 1},
      {"roundabout with an alternating arm", [] { return roundaboutWithMiddle(kAlternating); }, 0,
       1},
      {"left-hand roundabout with an alternating arm",
       [] { return mirroredToLeftHand(roundaboutWithMiddle(kAlternating)); }, 0, 1},
  });
}

// Lanes against their side's way: before 1.8 the export names them and the
// file reads them back turned; 1.8 writes and reads back every lane's way.
TEST(OdrReadBack, LanesAgainstTheirSideAtEveryVersion) {
  struct Case {
    const char* name;
    Network net;
    const char* note;     // the export's note at 1.6 (1.7 says 1.7)
    const char* message;  // the finding at 1.6
  };
  const Case cases[] = {
      {"t junction, contraflow bus lane", tJunctionWithMiddle(kContraflowBus),
       "road 5: lanes 1 and -1 run against the way their side has under the road's rule; "
       "OpenDRIVE 1.6 cannot say so and readers take them the other way: 1.8 writes each lane's "
       "way",
       "Road 5: lanes 2 and 3 read back from OpenDRIVE 1.6 running the other way: before 1.8 a "
       "lane runs the way its side does under its road's rule (1.8 writes each lane's way)."},
      {"t junction, alternating", tJunctionWithMiddle(kAlternating), "road 5: lanes ",
       "Road 5: lanes 3 and 4 read back from OpenDRIVE 1.6 running the other way: "},
      {"roundabout, contraflow bus lane", roundaboutWithMiddle(kContraflowBus), "road 3: lanes ",
       "Road 3: lanes 2 and 3 read back from OpenDRIVE 1.6 running the other way: "},
      {"roundabout, alternating", roundaboutWithMiddle(kAlternating), "road 3: lanes ",
       "Road 3: lanes 3 and 4 read back from OpenDRIVE 1.6 running the other way: "},
      {"left-hand roundabout, alternating", mirroredToLeftHand(roundaboutWithMiddle(kAlternating)),
       "road 3: lanes ", "Road 3: lanes "},
  };
  for (const Case& c : cases)
    for (const int32_t rev : {6, 7, 8}) {
      SCOPED_TRACE(testing::Message() << c.name << " 1." << rev);
      const OdrExportResult written = exportToText(c.net, rev);
      std::vector<std::string> named;
      for (const std::string& note : written.stats.notes)
        if (note.find("1.8 writes each lane's way") != std::string::npos) named.push_back(note);
      std::vector<Finding> f;
      checkOdrLaneWays(c.net, written.stats, readXodrText(written.text), rev, f);
      if (rev == 8) {
        EXPECT_TRUE(named.empty()) << named.front();
        EXPECT_TRUE(f.empty()) << messagesOf(f).front();
        continue;
      }
      const std::string version = "1." + std::to_string(rev);
      ASSERT_EQ(named.size(), 1u);
      ASSERT_EQ(f.size(), 1u);
      std::string note = c.note, message = c.message;
      for (std::string* text : {&note, &message})
        if (const size_t at = text->find("1.6"); at != std::string::npos)
          text->replace(at, 3, version);
      EXPECT_EQ(named[0].rfind(note, 0), 0u) << named[0];
      EXPECT_EQ(f[0].message.rfind(message, 0), 0u) << f[0].message;
      EXPECT_EQ(f[0].code, "odr-lane-way");
      EXPECT_EQ(f[0].severity, 1);
      EXPECT_EQ(f[0].elementKind, 1);
    }
}

// Seeded towns of many junctions in every form: every signal and object
// the file writes lies on its road, on roads of well under a metre between
// two junctions too.
TEST(OdrReadBack, TownsWriteEverySignalAndObjectOnTheirRoads) {
  int32_t signals = 0, onShortRoads = 0;
  for (const uint32_t seed : {1u, 2u, 3u}) {
    for (const TownForm& form : townForms(seed)) {
      GeoCache cache = windowlessCache();
      cache.update(form.net);
      OdrStats stats;
      const XodrMap map = readXodrText(openDriveText(form.net, cache, stats));
      for (const auto& [id, road] : map.roads) {
        signals += int32_t(road.signals.size());
        if (!road.inJunction() && road.length < 1.0) onShortRoads += int32_t(road.signals.size());
      }
      std::vector<Finding> findings;
      checkReadBackOpenDrive(map, findings);
      for (const Finding& f : findings)
        EXPECT_NE(f.code, "odr-off-road") << form.name << ": " << f.message;
    }
  }
  EXPECT_GT(signals, 100);
  EXPECT_GT(onShortRoads, 0);
}

// A connecting road's lane borders followed along it: a line that turns on
// the spot (an arc of radius 1 m under a 3.5 m lane) sends the lane's outer
// border backwards, and the finding says how the road turns and in which
// junction (by the name too, where that names a node); the same turn
// on a radius of 6 m, or an ordinary road turning as tightly, gives none.
TEST(OdrReadBack, ConnectingLanesThatRunBackwards) {
  // The writer names a junction for its node; the finding gives both.
  const std::string kJunction14 = "<junction id=\"2\" name=\"junction 14\"/>\n";
  auto arcRoad = [](const std::string& radius, const std::string& junction) {
    const std::string k = std::to_string(-1.0 / std::stod(radius));
    const std::string length = std::to_string(std::stod(radius) * 3.14159265358979 / 2.0);
    return "<road id=\"4\" name=\"connection\" length=\"" + length + "\" junction=\"" + junction +
           "\"><planView><geometry s=\"0\" x=\"0\" y=\"0\" hdg=\"0\" length=\"" + length +
           "\"><arc curvature=\"" + k + "\"/></geometry></planView><lanes>" +
           sectionOf("0", kWide, kWide) + "</lanes></road>\n";
  };
  const struct {
    const char* name;
    std::string road;
    bool backwards;
  } cases[] = {
      {"radius 1 m", arcRoad("1", "2"), true},
      {"radius 6 m", arcRoad("6", "2"), false},
      {"not in a junction", arcRoad("1", "-1"), false},
      {"in a junction named for its node", arcRoad("1", "2") + kJunction14, true},
  };
  for (const auto& c : cases) {
    const std::vector<Finding> f = checkText(readBackDoc(c.road));
    if (!c.backwards) {
      EXPECT_TRUE(f.empty()) << c.name << ": " << f.front().message;
      continue;
    }
    ASSERT_EQ(f.size(), 1u) << c.name;
    EXPECT_EQ(f[0].code, "odr-backwards");
    EXPECT_EQ(f[0].severity, 0);
    // A right turn: the right lane's outer border runs back along the whole
    // inner quarter circle of radius 2.5 m, less the sampling.
    EXPECT_EQ(f[0].message.find("OpenDRIVE: lane -1 of road 4 runs "), 0u) << f[0].message;
    // Its junction, the turn and why it cannot turn forward: the inner edge,
    // 3.5 m right of the line, ends 2.5 m left of where it starts.
    const std::string junction =
        c.road.find(kJunction14) != std::string::npos ? "2 (\"junction 14\")" : "2";
    EXPECT_NE(f[0].message.find(" cm backwards in junction " + junction +
                                ": it turns 90\xC2\xB0 right, its lanes' "
                                "inner edge ending 2.5 m outside the line it starts on; the turn "
                                "is too sharp"),
              std::string::npos)
        << f[0].message;
    EXPECT_EQ(f[0].elementKind, 0);
  }
}

namespace {

// The furthest any lane border of the road runs against it, followed over
// the samples the lane-run check takes (one every 5 cm, 20 to 400), with
// the lane it belongs to: what that check reports, worked out apart from it.
double sampledBackwardRun(const XodrRoad& road, int32_t& lane) {
  const int32_t n = std::clamp(int32_t(road.length / 0.05), 20, 400);
  struct Run {
    double x = 0.0, y = 0.0, run = 0.0;
    bool fresh = true;
  };
  std::map<std::pair<int32_t, int32_t>, Run> runs;
  double worst = 0.0;
  for (int32_t k = 0; k <= n; ++k) {
    const double s = road.length * k / n;
    const XodrPose pose = referencePose(road, s);
    const double c = std::cos(pose.hdg), sn = std::sin(pose.hdg);
    for (const XodrLaneBorder& b : laneBorders(road, s)) {
      if (b.id == 0) continue;
      for (int32_t side = 0; side < 2; ++side) {
        const double t = side == 0 ? b.inner : b.outer;
        const double x = pose.x - t * sn, y = pose.y + t * c;
        Run& r = runs[{b.id, side}];
        if (!r.fresh) {
          const double dx = x - r.x, dy = y - r.y;
          r.run = dx * c + dy * sn < 0.0 ? r.run + std::hypot(dx, dy) : 0.0;
          if (r.run > worst) {
            worst = r.run;
            lane = b.id;
          }
        }
        r.fresh = false;
        r.x = x;
        r.y = y;
      }
    }
  }
  return worst;
}

// A connecting road of road id 4 in junction 2 with the given plan view and
// lanes.
std::string connectingRoad(const std::string& length, const std::string& planView,
                           const std::string& lanes) {
  return "<road id=\"4\" name=\"connection\" length=\"" + length + "\" junction=\"2\"><planView>" +
         planView + "</planView>" + lanes + "</road>\n";
}

std::string arcOf(double radius, double turn) {
  return "<geometry s=\"0\" x=\"0\" y=\"0\" hdg=\"0\" length=\"" +
         std::to_string(std::fabs(radius * turn)) + "\"><arc curvature=\"" +
         std::to_string((turn < 0.0 ? -1.0 : 1.0) / radius) + "\"/></geometry>";
}

// A quarter turn to the left as one normalised paramPoly3 ending at (r, r),
// its end tangents `pull` long.
std::string quarterCurveOf(double r, double pull) {
  auto text = [](double v) { return std::to_string(v); };
  return "<geometry s=\"0\" x=\"10\" y=\"-5\" hdg=\"0.3\" length=\"" +
         text(r * 3.14159265358979 / 2.0) + "\"><paramPoly3 aU=\"0\" bU=\"" + text(pull) +
         "\" cU=\"" + text(3.0 * r - 2.0 * pull) + "\" dU=\"" + text(pull - 2.0 * r) +
         "\" aV=\"0\" bV=\"0\" cV=\"" + text(3.0 * r - pull) + "\" dV=\"" + text(pull - 2.0 * r) +
         "\" pRange=\"normalized\"/></geometry>";
}

std::string laneOffsetOf(double a) {
  return "<laneOffset s=\"0\" a=\"" + std::to_string(a) + "\" b=\"0\" c=\"0\" d=\"0\"/>";
}

}  // namespace

// Turns on either side of where a lane's border starts to run backwards (a
// border 3.5 m off the line on an arc of radius 3.5 m stands still), on
// arcs, curves and pieces in a row, with lane offsets and sections: the
// check reports a lane exactly where following its borders over the samples
// finds a run past 1 cm, with that figure, and nothing elsewhere.
TEST(OdrReadBack, LaneRunsAsTheirSamplesFindThem) {
  const std::string kNarrow = widthOf("0", "a=\"1.5\" b=\"0\" c=\"0\" d=\"0\"");
  const std::string kGrowing = widthOf("0", "a=\"2\" b=\"0.4\" c=\"0\" d=\"0\"");
  auto lanes = [&](const std::string& offset, const std::string& sections) {
    return "<lanes>" + offset + sections + "</lanes>";
  };
  const std::string plain = lanes("", sectionOf("0", kWide, kWide));
  struct Case {
    std::string name;
    std::string road;
  };
  std::vector<Case> cases;
  for (const double radius : {2.0, 3.0, 3.4, 3.49, 3.5, 3.51, 3.6, 4.0, 8.0, 50.0})
    for (const double turn : {1.5707963267949, -1.5707963267949, 0.3})
      cases.push_back(
          {"arc of radius " + std::to_string(radius) + " turning " + std::to_string(turn),
           connectingRoad(std::to_string(std::fabs(radius * turn)), arcOf(radius, turn), plain)});
  for (const double offset : {-1.0, 0.5, 2.2})
    for (const double radius : {3.0, 4.4, 4.6, 6.0})
      cases.push_back(
          {"arc of radius " + std::to_string(radius) + ", lane offset " + std::to_string(offset),
           connectingRoad(std::to_string(radius * 1.5707963267949), arcOf(radius, -1.5707963267949),
                          lanes(laneOffsetOf(offset), sectionOf("0", kWide, kWide)))});
  for (const double r : {2.0, 3.0, 4.0, 5.0, 8.0, 30.0})
    for (const double pull : {0.5, 1.0, 1.5})
      cases.push_back({"curve to " + std::to_string(r) + " pulled " + std::to_string(pull),
                       connectingRoad(std::to_string(r * 3.14159265358979 / 2.0),
                                      quarterCurveOf(r, pull * r), plain)});
  // A line, an arc and a line; lanes that change at a second section.
  auto threePieces = [](const std::string& radius, const std::string& x, const std::string& y,
                        const std::string& arc) {
    return "<geometry s=\"0\" x=\"0\" y=\"0\" hdg=\"0\" length=\"2\"><line/></geometry>"
           "<geometry s=\"2\" x=\"2\" y=\"0\" hdg=\"0\" length=\"" +
           arc + "\"><arc curvature=\"-" + radius + "\"/></geometry><geometry s=\"" +
           std::to_string(2.0 + std::stod(arc)) + "\" x=\"" + x + "\" y=\"" + y +
           "\" hdg=\"-1.5707963267949\" length=\"2\"><line/></geometry>";
  };
  for (const std::string& sections :
       {sectionOf("0", kWide, kWide), sectionOf("0", kWide, kNarrow),
        sectionOf("0", kWide, kWide) + sectionOf("4", kNarrow, kGrowing),
        sectionOf("0", kNarrow, kNarrow) + sectionOf("4", kNarrow, kWide)}) {
    cases.push_back(
        {"three pieces turning on 3 m, lanes " + sections,
         connectingRoad("8.71238898", threePieces("0.333333333", "5", "-3", "4.71238898"),
                        lanes("", sections))});
    cases.push_back(
        {"three pieces turning on 12 m, lanes " + sections,
         connectingRoad("22.8495559", threePieces("0.0833333333", "14", "-12", "18.8495559"),
                        lanes("", sections))});
  }

  int32_t reported = 0, clear = 0;
  for (const Case& c : cases) {
    const std::string doc = readBackDoc(c.road);
    const XodrMap map = readXodrText(doc);
    ASSERT_EQ(map.roads.size(), 1u) << c.name;
    int32_t lane = 0;
    const double run = sampledBackwardRun(map.roads.begin()->second, lane);
    // No case sits where rounding could tip the finding or its figure.
    ASSERT_GT(std::fabs(run - 0.01), 1e-6) << c.name;
    ASSERT_GT(std::fabs(std::fmod(run * 100.0, 1.0) - 0.5), 1e-6) << c.name;
    const std::vector<Finding> f = checkText(doc);
    if (!(run > 0.01)) {
      EXPECT_TRUE(f.empty()) << c.name << ": " << f.front().message;
      ++clear;
      continue;
    }
    ++reported;
    ASSERT_EQ(f.size(), 1u) << c.name;
    EXPECT_EQ(f[0].code, "odr-backwards") << c.name;
    char expected[96];
    std::snprintf(expected, sizeof expected, "OpenDRIVE: lane %d of road 4 runs %.0f cm backwards",
                  lane, run * 100.0);
    EXPECT_EQ(f[0].message.find(expected), 0u) << c.name << ": " << f[0].message;
  }
  // Both outcomes are well represented.
  EXPECT_GE(reported, 10);
  EXPECT_GE(clear, 10);
}
