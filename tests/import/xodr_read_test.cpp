// Reading: ids, duplicates, links, speeds, ignored records, errors and
// hostile files.
#include <gtest/gtest.h>

#include <cmath>

#include "import/xodr_map.h"
#include "support/temp_folder.h"
#include "xodr_fixtures.h"

using namespace tarvane;

namespace {

// Plan view shared by the tests whose subject is not geometry. It holds a single geometry record,
// so a road built from it reads back with exactly one entry in its geometries.
std::string line10() { return xodrLine(0, 0, 0, 0, 10); }

// Gives the message of the XodrError that reading the text raises, or an empty string when the
// text is read without one. An exception of another type is not caught here and fails the calling
// test.
std::string errorOf(const std::string& text) {
  try {
    readXodrText(text);
  } catch (const XodrError& e) {
    // The message is copied into the returned string here, because the pointer from what() is not
    // valid once the exception object is gone.
    return e.what();
  }
  return "";
}

}  // namespace

// Ids are ordered as strings, not as numbers, so "10" comes before "2". Roads and junctions are
// given out of order to show that the map sorts them rather than keeping the order of the text.
TEST(XodrRead, RoadsAndJunctionsInByteOrderOfTheirIds) {
  std::string body;
  for (const char* id : {"2", "10", "1a", "-1", "z", "\xc3\xa9", "B"})
    body += xodrRoad(id, 10, line10());
  for (const char* id : {"7", "12", "-3"}) body += "<junction id=\"" + std::string(id) + "\"/>";
  const XodrMap map = readXodrText(xodrDocument(body));
  std::vector<std::string> roads, junctions;
  for (const auto& [id, road] : map.roads) roads.push_back(id);
  for (const auto& [id, j] : map.junctions) junctions.push_back(id);
  // Byte values decide: '-' is 0x2d, the digits start at 0x30, 'B' is 0x42 and 'z' is 0x7a. "10"
  // precedes "1a" because '0' is below 'a'. The two-byte UTF-8 id comes last since std::string
  // compares its bytes as unsigned, even where char is signed.
  EXPECT_EQ(roads, (std::vector<std::string>{"-1", "10", "1a", "2", "B", "z", "\xc3\xa9"}));
  EXPECT_EQ(junctions, (std::vector<std::string>{"-3", "12", "7"}));
  ASSERT_NE(map.road("1a"), nullptr);
  EXPECT_EQ(map.road("1a")->id, "1a");
  // Looking up an id that is not in the map gives a null pointer, for roads and junctions alike,
  // so callers test the result before using it.
  EXPECT_EQ(map.road("3"), nullptr);
  EXPECT_EQ(map.junction("8"), nullptr);
}

TEST(XodrRead, ADuplicateIdKeepsTheFirst) {
  // The two roads differ in both name and length, so the checks can tell which of them was kept
  // and that nothing of the second was merged into it.
  const std::string body = xodrRoad("5", 10, line10(), kTwoLanes, "", " name=\"first\"") +
                           xodrRoad("5", 20, line10(), kTwoLanes, "", " name=\"second\"") +
                           "<junction id=\"1\" name=\"a\"/><junction id=\"1\" name=\"b\"/>";
  const XodrMap map = readXodrText(xodrDocument(body));
  // An ASSERT, because the next lines dereference the road found by its id and must not run when
  // there is none.
  ASSERT_EQ(map.roads.size(), 1u);
  EXPECT_EQ(map.road("5")->name, "first");
  EXPECT_EQ(map.road("5")->length, 10.0);
  EXPECT_EQ(map.junction("1")->name, "a");
  ASSERT_EQ(map.notes.size(), 2u);
  // Notes appear in the order the duplicates are met: the road first, then the junction.
  EXPECT_EQ(map.notes[0], "a second road 5 is ignored");
  EXPECT_EQ(map.notes[1], "a second junction 1 is ignored");
  // A duplicate is only noted. It does not count as a skipped road, which is one that could not be
  // taken into the map.
  EXPECT_EQ(map.skippedRoads, 0);
}

TEST(XodrRead, LinksConnectionsAndLaneLinks) {
  // This text goes into the road element as it stands. The predecessor has no contactPoint while
  // the successor has one, so both outcomes are covered.
  const std::string links =
      "<link><predecessor elementType=\"junction\" elementId=\"9\"/>"
      "<successor elementType=\"road\" elementId=\"4\" contactPoint=\"end\"/></link>";
  // Roads 4, 11 and 12 are named by links and connections but are not in the document. Reading
  // keeps such ids as text and does not need them to resolve. The last lane link starts at
  // 2147483648, one more than a 32-bit int can hold.
  const std::string body =
      xodrRoad("3", 10, line10(), kTwoLanes, links, " rule=\"LHT\"") +
      "<junction id=\"9\" name=\"x\"><connection id=\"0\" incomingRoad=\"3\" "
      "connectingRoad=\"11\" contactPoint=\"start\">"
      "<laneLink from=\"-1\" to=\"-1\"/><laneLink from=\"-2\" to=\"-1\"/>"
      "<laneLink from=\"-1\" to=\"-2\"/><laneLink from=\"2147483648\" to=\"1\"/></connection>"
      "<connection id=\"1\" incomingRoad=\"3\" connectingRoad=\"12\" contactPoint=\"middle\"/>"
      "</junction>"
      "<junction id=\"10\" type=\"direct\"><connection id=\"0\" incomingRoad=\"3\" "
      "linkedRoad=\"4\" contactPoint=\"end\"/></junction>";
  const XodrMap map = readXodrText(xodrDocument(body));
  const XodrRoad& r = *map.road("3");
  EXPECT_TRUE(r.leftHandTraffic);
  EXPECT_EQ(r.predecessor.type, XodrLinkType::Junction);
  EXPECT_EQ(r.predecessor.id, "9");
  // An absent contactPoint reads as None, the same value that the unknown word "middle" gives
  // further down.
  EXPECT_EQ(r.predecessor.contact, XodrContact::None);
  EXPECT_EQ(r.successor.type, XodrLinkType::Road);
  EXPECT_EQ(r.successor.id, "4");
  EXPECT_EQ(r.successor.contact, XodrContact::End);
  const XodrJunction& j = *map.junction("9");
  ASSERT_EQ(j.connections.size(), 2u);
  EXPECT_EQ(j.connections[0].incomingRoad, "3");
  EXPECT_EQ(j.connections[0].connectingRoad, "11");
  EXPECT_EQ(j.connections[0].contact, XodrContact::Start);
  // Lane links come out sorted by their from lane and then by their to lane: the text has (-1,-1),
  // (-2,-1), (-1,-2). Two links from the same lane are both kept, and the one whose id does not
  // fit an int is dropped without losing the connection.
  EXPECT_EQ(j.connections[0].laneLinks, (std::vector<XodrLaneLink>{{-2, -1}, {-1, -2}, {-1, -1}}));
  EXPECT_EQ(j.connections[1].contact, XodrContact::None);  // only start and end are read
  // Junction 9 has no type attribute, so this is the value filled in for it.
  EXPECT_EQ(j.type, "default");
  const XodrJunction& direct = *map.junction("10");
  EXPECT_EQ(direct.type, "direct");
  ASSERT_EQ(direct.connections.size(), 1u);
  EXPECT_EQ(direct.connections[0].linkedRoad, "4");
  // A direct junction names its other road by linkedRoad. The attribute that is not given stays an
  // empty string, so the two kinds of connection can be told apart.
  EXPECT_EQ(direct.connections[0].connectingRoad, "");
  EXPECT_EQ(direct.connections[0].contact, XodrContact::End);
}

TEST(XodrRead, SpeedRecordsWithTheirUnits) {
  struct Case {
    const char* speed;
    double kmh;
  };
  // Expected values are in km/h: 13.89 m/s times 3.6 is 50.004, and 50 mph times 1.609344 is
  // 80.4672. A missing unit and an empty one both count as m/s.
  const Case cases[] = {
      {"<speed max=\"13.89\"/>", 50.004},  // the format's default unit is m/s
      {"<speed max=\"13.89\" unit=\"\"/>", 50.004},
      {"<speed max=\"13.89\" unit=\"m/s\"/>", 50.004},
      {"<speed max=\"50\" unit=\"mph\"/>", 80.4672},
      {"<speed max=\"50\" unit=\"km/h\"/>", 50.0},
      {"<speed max=\"no limit\" unit=\"km/h\"/>", NAN},
  };
  for (const Case& c : cases) {
    const std::string type = std::string("<type s=\"0\" type=\"town\">") + c.speed + "</type>";
    const XodrMap map = readXodrText(xodrDocument(xodrRoad("1", 10, line10(), kTwoLanes, type)));
    const XodrRoad& r = *map.road("1");
    ASSERT_EQ(r.types.size(), 1u);
    EXPECT_EQ(r.types[0].type, "town");
    // "no limit" still yields a speed record, whose conversion gives NaN. A missing record would
    // mean something else, and the dereference below needs one to be there.
    ASSERT_TRUE(r.types[0].speed) << c.speed;
    const double kmh = xodrSpeedKmh(*r.types[0].speed);
    // NaN compares unequal to everything, itself included, so EXPECT_NEAR could not pass for it
    // and the case needs its own check.
    if (std::isnan(c.kmh))
      EXPECT_TRUE(std::isnan(kmh)) << c.speed;
    else
      EXPECT_NEAR(kmh, c.kmh, 1e-9) << c.speed;
  }
}

TEST(XodrRead, LanesWithTheirRecordsInOrder) {
  // Sections, widths, heights and road marks are all written with the later position first, and
  // the centre lane stands before the right lanes. The checks below can therefore pass only if the
  // reader sorts each of these lists.
  const std::string lanes =
      "<lanes><laneOffset s=\"0\" a=\"0.25\" b=\"0\" c=\"0\" d=\"0\"/>"
      "<laneSection s=\"5\"><center><lane id=\"0\" type=\"none\">"
      "<roadMark sOffset=\"0\" type=\"broken\" color=\"standard\" width=\"0.12\"/></lane></center>"
      "<right><lane id=\"-2\" type=\"sidewalk\" level=\"true\">"
      "<width sOffset=\"0\" a=\"2\" b=\"0\" c=\"0\" d=\"0\"/>"
      "<height sOffset=\"3\" inner=\"0.1\" outer=\"0.2\"/><height sOffset=\"0\" inner=\"0\" "
      "outer=\"0\"/></lane>"
      "<lane id=\"-1\" type=\"driving\"><link><predecessor id=\"-3\"/><successor id=\"-1\"/></link>"
      "<width sOffset=\"4\" a=\"3\" b=\"0\" c=\"0\" d=\"0\"/>"
      "<width sOffset=\"0\" a=\"3.5\" b=\"0\" c=\"0\" d=\"0\"/>"
      "<border sOffset=\"0\" a=\"3\" b=\"0\" c=\"0\" d=\"0\"/>"
      "<roadMark sOffset=\"6\" type=\"solid\" color=\"yellow\"/>"
      "<roadMark sOffset=\"0\" type=\"broken\" color=\"white\"/></lane></right>"
      "</laneSection><laneSection s=\"0\"><center><lane id=\"0\"/></center></laneSection></lanes>";
  const XodrMap map = readXodrText(xodrDocument(xodrRoad("1", 10, line10(), lanes)));
  ASSERT_NE(map.road("1"), nullptr);
  const XodrRoad& r = *map.road("1");
  ASSERT_EQ(r.sections.size(), 2u);
  EXPECT_EQ(r.sections[0].s, 0.0);
  // The section at s=5 is first in the text but second after sorting by s.
  const XodrLaneSection& sec = r.sections[1];
  ASSERT_EQ(sec.lanes.size(), 3u);
  // Lanes are in ascending order of id, from right to left across the road, with the centre lane 0
  // last here because there are no left lanes.
  EXPECT_EQ(sec.lanes[0].id, -2);
  EXPECT_EQ(sec.lanes[1].id, -1);
  EXPECT_EQ(sec.lanes[2].id, 0);
  ASSERT_NE(sec.lane(-1), nullptr);
  const XodrLane& driving = *sec.lane(-1);
  EXPECT_EQ(driving.type, "driving");
  EXPECT_EQ(driving.predecessor, -3);
  EXPECT_EQ(driving.successor, -1);
  ASSERT_EQ(driving.widths.size(), 2u);  // the border record is left out
  // Index 0 is the record with sOffset 0, a=3.5, although the one at sOffset 4 is written before
  // it.
  EXPECT_EQ(driving.widths[0].a, 3.5);
  ASSERT_EQ(driving.roadMarks.size(), 2u);
  EXPECT_EQ(driving.roadMarks[0].type, "broken");
  // The yellow mark lies at sOffset 6 and moves behind the white one at 0.
  EXPECT_EQ(driving.roadMarks[1].color, "yellow");
  ASSERT_NE(sec.lane(-2), nullptr);
  EXPECT_TRUE(sec.lane(-2)->level);
  ASSERT_EQ(sec.lane(-2)->heights.size(), 2u);
  // The record at sOffset 3 was written first and is now second.
  EXPECT_EQ(sec.lane(-2)->heights[1].inner, 0.1);
  ASSERT_NE(sec.lane(0), nullptr);
  ASSERT_EQ(sec.lane(0)->roadMarks.size(), 1u);
  EXPECT_EQ(sec.lane(0)->roadMarks[0].width, 0.12);
  EXPECT_EQ(sec.lane(1), nullptr);
  ASSERT_EQ(r.laneOffset.size(), 1u);
  EXPECT_EQ(r.laneOffset[0].a, 0.25);
  // Exactly one note: the left-out border is reported, and putting records in order is not.
  ASSERT_EQ(map.notes.size(), 1u);
  EXPECT_NE(map.notes[0].find("<border>"), std::string::npos) << map.notes[0];
}

// Each value of a lane's direction, and a note for any the format does not
// know, the empty one among them.
TEST(XodrRead, LaneDirectionsAndTheValuesReadAsStandard) {
  // A null note means that reading must leave no note at all. Matching is case-sensitive, so
  // "REVERSED" is an unknown value, and an empty attribute is treated differently from an absent
  // one, which gives no note.
  const struct {
    const char* attribute;
    XodrLaneDirection direction;
    const char* note;
  } cases[] = {
      {"", XodrLaneDirection::Standard, nullptr},
      {" direction=\"standard\"", XodrLaneDirection::Standard, nullptr},
      {" direction=\"reversed\"", XodrLaneDirection::Reversed, nullptr},
      {" direction=\"both\"", XodrLaneDirection::Both, nullptr},
      {" direction=\"REVERSED\"", XodrLaneDirection::Standard,
       "road 1, lane -1: direction \"REVERSED\" is read as standard"},
      {" direction=\"\"", XodrLaneDirection::Standard,
       "road 1, lane -1: direction \"\" is read as standard"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attribute);
    // The attribute is spliced into the open lane tag, which is why each non-empty case starts
    // with a space of its own.
    const std::string lanes =
        std::string(
            "<lanes><laneSection s=\"0\"><center><lane id=\"0\"/></center><right>"
            "<lane id=\"-1\" type=\"driving\"") +
        c.attribute +
        "><width sOffset=\"0\" a=\"3\" b=\"0\" c=\"0\" d=\"0\"/></lane></right>"
        "</laneSection></lanes>";
    const XodrMap map = readXodrText(xodrDocument(xodrRoad("1", 10, line10(), lanes)));
    ASSERT_NE(map.road("1"), nullptr);
    ASSERT_EQ(map.road("1")->sections.size(), 1u);
    ASSERT_NE(map.road("1")->sections[0].lane(-1), nullptr);
    EXPECT_EQ(map.road("1")->sections[0].lane(-1)->direction, c.direction);
    // The whole list is compared, so an unexpected extra note fails the case as well as a missing
    // one.
    EXPECT_EQ(map.notes, c.note ? std::vector<std::string>{c.note} : std::vector<std::string>{});
  }
}

// A road of more lane sections than the bound is skipped with the bound in
// its note, read record by record (its tree never built) as when the file
// is parsed whole; sections inside a comment do not count.
TEST(XodrRead, ARoadOfTooManyLaneSectionsIsSkipped) {
  // Road 2 follows the road under test, so the checks can show that reading carries on after a
  // skipped road. The comment text sits inside the lanes element, where a plain search for section
  // tags would count it.
  auto document = [](size_t sections, bool whole, const std::string& comment) {
    std::string lanes = "<lanes>" + comment;
    // Sections start a thousandth apart, which the six decimals of std::to_string keep distinct.
    // With 10000 of them the last starts at 9.999, still inside the road of length 10.
    for (size_t i = 0; i < sections; ++i)
      lanes += "<laneSection s=\"" + std::to_string(double(i) * 1e-3) +
               "\"><center><lane id=\"0\"/></center></laneSection>";
    lanes += "</lanes>";
    std::string text =
        xodrDocument(xodrRoad("1", 10, line10(), lanes) + xodrRoad("2", 10, line10()));
    // A declaration of another encoding sends the file to the whole parse.
    if (whole) text.replace(text.find("UTF-8"), 5, "ISO-8859-1");
    return text;
  };
  // One more opening tag than the bound, so the comment alone would get the road skipped if its
  // contents were counted. The tags need no closing ones inside a comment.
  std::string commented = "<!--";
  for (size_t i = 0; i <= kMaxXodrLaneSections; ++i) commented += "<laneSection s=\"0\">";
  commented += "-->";
  const struct {
    const char* name;
    size_t sections;
    std::string comment;
    bool read;
  } cases[] = {
      {"at the bound", kMaxXodrLaneSections, "", true},
      {"one past it", kMaxXodrLaneSections + 1, "", false},
      {"at the bound, more in a comment", kMaxXodrLaneSections, commented, true},
  };
  for (const auto& c : cases) {
    // Both ways of reading must give the same result and the same note, so each case runs through
    // both.
    for (const bool whole : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (whole ? ", parsed whole" : ", record by record"));
      const XodrMap map = readXodrText(document(c.sections, whole, c.comment));
      ASSERT_NE(map.road("2"), nullptr);
      if (c.read) {
        ASSERT_NE(map.road("1"), nullptr);
        EXPECT_EQ(map.road("1")->sections.size(), c.sections);
        EXPECT_EQ(map.skippedRoads, 0);
        // The checks below are for the skipped road only.
        continue;
      }
      EXPECT_EQ(map.road("1"), nullptr);
      EXPECT_EQ(map.skippedRoads, 1);
      ASSERT_EQ(map.notes, std::vector<std::string>{"road 1 is skipped: more than 10000 lane "
                                                    "sections"});
      // The map also keeps the reason for a skip by the bound in a field of its own, with the same
      // text as the note.
      EXPECT_EQ(map.boundSkip, map.notes[0]);
    }
  }
}

// Numbers read as the exact conversion reads them, whichever way they go:
// short decimals by a division, anything else by from_chars; a geometry's
// in any order of its attributes, the first of a name counting.
TEST(XodrRead, NumbersReadAsTheExactConversion) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"0.1", 0.1},
      {"-0", -0.0},
      {"-0.000", -0.0},
      {"12.5", 12.5},
      {"007.50", 7.5},
      {" +3.25 ", 3.25},
      {"-123456.789012345", -123456.789012345},
      {"123456789012345", 123456789012345.0},
      {"9007199254740993", 9007199254740993.0},  // 16 digits: rounds to even
      {"0.30000000000000004441", 0.30000000000000004441},
      {"0.000012345", 0.000012345},
      {"1.5e-05", 1.5e-05},
      {".5", 0.5},
      {"5.", 5.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The attributes are out of their usual order and x is given twice. The first x is the number
    // under test, so a reader that took the last one would return 4 in every case.
    const std::string geometry = std::string("<geometry hdg=\"0\" y=\"2\" x=\"") + c.text +
                                 "\" x=\"4\" s=\"0\" length=\"10\"><line/></geometry>";
    const XodrMap map = readXodrText(xodrDocument(xodrRoad("1", 10, geometry)));
    ASSERT_NE(map.road("1"), nullptr);
    ASSERT_EQ(map.road("1")->geometries.size(), 1u);
    const XodrGeometry& g = map.road("1")->geometries[0];
    // Exact equality is intended: a result that is off by the last bit counts as a failure, so no
    // tolerance is used.
    EXPECT_EQ(g.x, c.value);
    // -0.0 == 0.0 holds, so the check above cannot see a lost minus sign. The sign bit can.
    EXPECT_EQ(std::signbit(g.x), std::signbit(c.value));
    EXPECT_EQ(g.y, 2.0);
    EXPECT_EQ(g.length, 10.0);
  }
  // Several of these begin with a valid number, such as 1.2 in "1.2.3" or 0 in "0x10". They are
  // refused because the whole attribute has to be a number, not just its start.
  for (const char* bad : {"1.2.3", "-", "--1", "1-", "0x10", "1,5"}) {
    SCOPED_TRACE(bad);
    const std::string geometry = std::string("<geometry s=\"0\" x=\"0\" y=\"") + bad +
                                 "\" hdg=\"0\" length=\"10\"><line/></geometry>";
    const XodrMap map = readXodrText(xodrDocument(xodrRoad("1", 10, geometry)));
    // A bad number in a geometry costs the road but does not stop the reading. The note names the
    // element, the attribute and the text as written.
    EXPECT_EQ(map.road("1"), nullptr);
    ASSERT_FALSE(map.notes.empty());
    EXPECT_NE(map.notes[0].find(std::string("<geometry> y=\"") + bad + "\" is not a finite number"),
              std::string::npos)
        << map.notes[0];
  }
}

TEST(XodrRead, HeaderSignalsAndObjects) {
  const std::string body =
      "<road id=\"1\" length=\"10\" junction=\"-1\"><planView>" + line10() + "</planView>" +
      kTwoLanes +
      "<objects><object id=\"o1\" type=\"pole\" s=\"2\" t=\"-4\" zOffset=\"0\" "
      "height=\"3\"/></objects>"
      "<signals><signal id=\"s1\" s=\"8\" t=\"-3\" orientation=\"-\" type=\"274\" "
      "subtype=\"50\" value=\"50\" unit=\"km/h\" dynamic=\"no\"/>"
      "<signal id=\"s2\" s=\"9\" t=\"3\" orientation=\"+\" type=\"206\" subtype=\"-1\"/>"
      "</signals></road>";
  // The document is put together by hand because the test needs a header with its own version and
  // geoReference.
  const std::string doc =
      "<OpenDRIVE><header revMajor=\"1\" revMinor=\"8\" vendor=\"v\">"
      "<geoReference><![CDATA[+proj=tmerc +lat_0=48.1 +lon_0=11.5]]></geoReference></header>" +
      body + "</OpenDRIVE>";
  const XodrMap map = readXodrText(doc);
  EXPECT_EQ(map.header.revMinor, 8);
  // The CDATA wrapper is gone and the text inside it is kept as it was, spaces included.
  EXPECT_EQ(map.header.geoReference, "+proj=tmerc +lat_0=48.1 +lon_0=11.5");
  const XodrRoad& r = *map.road("1");
  ASSERT_EQ(r.signals.size(), 2u);
  EXPECT_EQ(r.signals[0].id, "s1");
  EXPECT_EQ(r.signals[0].orientation, "-");
  EXPECT_EQ(r.signals[0].type, "274");
  EXPECT_EQ(r.signals[0].subtype, "50");
  EXPECT_EQ(r.signals[0].value, 50.0);
  EXPECT_EQ(r.signals[0].s, 8.0);
  // A signal without a value attribute has an empty value, which differs from a value of 0.
  EXPECT_FALSE(r.signals[1].value);
  ASSERT_EQ(r.objects.size(), 1u);
  EXPECT_EQ(r.objects[0].type, "pole");
  EXPECT_EQ(r.objects[0].t, -4.0);
  EXPECT_EQ(r.objects[0].height, 3.0);
}

TEST(XodrRead, ObjectRepeatsAndJunctionControllers) {
  const std::string body =
      "<road id=\"1\" length=\"10\" junction=\"-1\"><planView>" + line10() + "</planView>" +
      kTwoLanes +
      "<objects><object id=\"o1\" type=\"barrier\" s=\"2\" t=\"3\">"
      "<repeat s=\"2\" length=\"20\" distance=\"0\"/><repeat s=\"30\" length=\"x\"/>"
      "</object><object id=\"o2\" s=\"1\" t=\"0\"/></objects></road>"
      "<junction id=\"9\" name=\"j\"><controller id=\"c2\" type=\"0\"/>"
      "<controller id=\"c1\"/></junction>";
  const XodrMap map = readXodrText(xodrDocument(body));
  const XodrRoad& r = *map.road("1");
  ASSERT_EQ(r.objects.size(), 2u);
  // The repeat whose length is "x" is kept with length 0. Unlike a bad number in a geometry, it
  // does not cause the road to be skipped.
  ASSERT_EQ(r.objects[0].repeats.size(), 2u);
  EXPECT_EQ(r.objects[0].repeats[0].s, 2.0);
  EXPECT_EQ(r.objects[0].repeats[0].length, 20.0);
  EXPECT_EQ(r.objects[0].repeats[1].length, 0.0);  // not a number: no length
  EXPECT_TRUE(r.objects[1].repeats.empty());
  // Controllers keep the order of the document, c2 before c1. They are not sorted as lane links
  // are.
  EXPECT_EQ(map.junction("9")->controllers, (std::vector<std::string>{"c2", "c1"}));
}

TEST(XodrRead, RefusalsSayWhy) {
  struct Case {
    const char* name;
    std::string text;
    std::string message;
  };
  // Each message is compared as a prefix, so "cut short" can leave out the offset at its end. A
  // lane section without a centre lane is an error for the whole document, not a reason to skip
  // one road.
  const Case cases[] = {
      {"not xml", "hello", "No document element found at offset 5"},
      {"cut short", "<OpenDRIVE><road id=\"1\">", "Start-end tags mismatch at offset"},
      {"empty", "", "No document element found at offset 0"},
      {"other root", "<osm version=\"0.6\"/>", "the root element is <osm>, not <OpenDRIVE>"},
      {"no centre lane",
       xodrDocument(xodrRoad("7", 10, line10(),
                             "<lanes><laneSection s=\"2.5\"><right><lane id=\"-1\"/></right>"
                             "</laneSection></lanes>")),
       "road 7: the lane section at s=2.5 has no centre lane (id 0)"},
  };
  for (const Case& c : cases) {
    // If nothing is thrown, e is empty and cannot equal any of these messages, so a text that is
    // wrongly accepted fails here too.
    const std::string e = errorOf(c.text);
    EXPECT_EQ(e.substr(0, c.message.size()), c.message) << c.name << ": " << e;
  }
  TempFolder t;
  const std::string missing = t / "none.xodr";
  try {
    readXodrFile(missing);
    // Reached only when the read returns normally, since the exception jumps past it.
    ADD_FAILURE() << "read a missing file";
  } catch (const XodrError& e) {
    // The tail is the system's own text for a file that does not exist, so the reason given by the
    // operating system has to reach the message.
    EXPECT_EQ(std::string(e.what()), "cannot open " + missing + ": No such file or directory");
  }
}

// A document with the right root and no roads is valid and gives an empty map. Callers that need a
// road have to check for it themselves.
TEST(XodrRead, NoRoadsIsNoError) {
  const XodrMap map = readXodrText("<OpenDRIVE><header/></OpenDRIVE>");
  EXPECT_TRUE(map.roads.empty());
  EXPECT_EQ(map.skippedRoads, 0);
}

// Reading from a path must give what reading the same text from memory gives.
TEST(XodrRead, FromAFileAsFromMemory) {
  TempFolder t;
  const std::string text = xodrDocument(xodrRoad("1", 10, line10()));
  const XodrMap map = readXodrFile(t.file("a.xodr", text));
  ASSERT_NE(map.road("1"), nullptr);
  EXPECT_EQ(map.road("1")->geometries.size(), 1u);
}

// Hostile files give an error or skipped roads, never a crash or a hang.
TEST(XodrRead, HostileFiles) {
  // Each entity refers ten times to the one before it: a is 10 characters, a1 would be 100, and a9
  // would expand to 10 to the power of 10. The case can finish only if references are left alone.
  std::string entities = "<!DOCTYPE OpenDRIVE [<!ENTITY a \"aaaaaaaaaa\">";
  for (int i = 1; i < 10; ++i) {
    entities += "<!ENTITY a" + std::to_string(i) + " \"";
    // The first level has no number, so a1 refers to &a; and a2 to &a1; and so on.
    for (int k = 0; k < 10; ++k) entities += "&a" + (i > 1 ? std::to_string(i - 1) : "") + ";";
    entities += "\">";
  }
  entities += "]>";
  // 200000 nested elements would exhaust the stack of a reader that recursed once per level. They
  // are well formed and contain no road, so the expected result is an empty map and not an error.
  std::string deep = "<OpenDRIVE>";
  for (int i = 0; i < 200000; ++i) deep += "<a>";
  for (int i = 0; i < 200000; ++i) deep += "</a>";
  deep += "</OpenDRIVE>";
  // All coefficients and the length are zero, so the curve is a single point without a direction
  // of its own, and scaling a position by the length would divide zero by zero.
  const std::string zeroParam =
      "<geometry s=\"0\" x=\"1\" y=\"2\" hdg=\"0.5\" length=\"0\"><paramPoly3 aU=\"0\" bU=\"0\" "
      "cU=\"0\" dU=\"0\" aV=\"0\" bV=\"0\" cV=\"0\" dV=\"0\" pRange=\"normalized\"/></geometry>";
  // The change of curvature is -2e308, beyond the largest double of about 1.8e308, so a plain
  // difference of the two ends becomes infinite.
  const std::string hugeSpiral =
      "<geometry s=\"0\" x=\"0\" y=\"0\" hdg=\"0\" length=\"1e308\"><spiral curvStart=\"1e308\" "
      "curvEnd=\"-1e308\"/></geometry>";
  // Each input is finite, but squaring a position of 1e300 already overflows.
  const std::string hugePoly3 =
      "<geometry s=\"0\" x=\"0\" y=\"0\" hdg=\"0\" length=\"1e300\"><poly3 a=\"0\" b=\"1e300\" "
      "c=\"1e300\" d=\"1e300\"/></geometry>";
  // -2147483648 is the lowest 32-bit int and 2147483648 is one above the highest. Only the second
  // does not fit, and it costs the whole road, whereas a lane link out of range is merely dropped.
  const std::string bigLane =
      "<lanes><laneSection s=\"0\"><center><lane id=\"0\"/></center><right>"
      "<lane id=\"-2147483648\"/><lane id=\"2147483648\"/></right></laneSection></lanes>";
  // The counts of roads and skipped roads are compared only when the text is read without an
  // error, so they have no effect in a case that is expected to throw.
  struct Case {
    const char* name;
    std::string text;
    bool throws;
    int32_t roads;
    int32_t skipped;
  };
  const Case cases[] = {
      {"not xml", "\x01\x02PK\x03\x04", true, 0, 0},
      {"nested entities",
       "<?xml version=\"1.0\"?>" + entities +
           "<OpenDRIVE><road id=\"&a9;\" length=\"10\"><planView>" + line10() + "</planView>" +
           kTwoLanes + "</road></OpenDRIVE>",
       false, 1, 0},
      {"lane id 2147483648", xodrDocument(xodrRoad("1", 10, line10(), bigLane)), false, 0, 1},
      {"nan",
       xodrDocument(xodrRoad(
           "1", 10,
           "<geometry s=\"0\" x=\"NaN\" y=\"0\" hdg=\"0\" length=\"10\"><line/></geometry>")),
       false, 0, 1},
      {"nan length", xodrDocument(xodrRoad("1", NAN, line10())), false, 0, 1},
      {"inf width",
       xodrDocument(xodrRoad("1", 10, line10(),
                             "<lanes><laneSection s=\"0\"><center><lane id=\"0\"/></center>"
                             "<right><lane id=\"-1\"><width sOffset=\"0\" a=\"inf\"/></lane>"
                             "</right></laneSection></lanes>")),
       false, 0, 1},
      {"1e308", xodrDocument(xodrRoad("1", 1e308, hugeSpiral)), false, 1, 0},
      {"1e300 poly3", xodrDocument(xodrRoad("1", 1e300, hugePoly3)), false, 1, 0},
      {"zero-length paramPoly3", xodrDocument(xodrRoad("1", 0, zeroParam)), false, 1, 0},
      {"deep nesting", deep, false, 0, 0},
  };
  for (const Case& c : cases) {
    try {
      const XodrMap map = readXodrText(c.text);
      // Execution gets here only if nothing was thrown, and the matching check for an unexpected
      // error is in the handler.
      EXPECT_FALSE(c.throws) << c.name;
      EXPECT_EQ(int32_t(map.roads.size()), c.roads) << c.name;
      EXPECT_EQ(map.skippedRoads, c.skipped) << c.name;
      // Whatever was read evaluates without trouble.
      for (const auto& [id, road] : map.roads) {
        // The start, the middle and the end of the road are evaluated. The results are not
        // compared, because for lengths such as 1e308 the point is only that the calls return.
        for (double s : {0.0, road.length * 0.5, road.length}) {
          referencePose(road, s);
          surfacePoint(road, s, 1.0);
          laneBorders(road, s);
        }
      }
    } catch (const XodrError& e) {
      EXPECT_TRUE(c.throws) << c.name << ": " << e.what();
    }
  }
  // Entities are not expanded: the id stays as written.
  const XodrMap map = readXodrText("<?xml version=\"1.0\"?>" + entities +
                                   "<OpenDRIVE><road id=\"&a9;\" length=\"10\"><planView>" +
                                   line10() + "</planView>" + kTwoLanes + "</road></OpenDRIVE>");
  EXPECT_NE(map.road("&a9;"), nullptr);
}
