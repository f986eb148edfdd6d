/*
 * Feeds small OpenDRIVE texts, built by string helpers, and a few fixture files through
 * importOpenDrive and compares the resulting Network, statistics and error text with worked
 * values. The helpers nest: lane, mark, link, speed and signal snippets go into a road, roads go
 * into a document, and importText turns that document into an Imported that the checks read. Later
 * tests bring their own geometry, such as circles, tight arcs and steep elevations, and measure
 * the built road curves instead of single fields. Throughout, a file point (x, y) appears in the
 * map as (x, height, -y), so expected z and lateral values carry the opposite sign of the file's y
 * and t.
 */
#include "import/odr_import.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <glm/geometric.hpp>
#include <sstream>
#include <tuple>

#include "geometry/geo_fixtures.h"
#include "model/catalog.h"
#include "model/enums.h"
#include "odr_import_fixtures.h"
#include "opendrive/odr_writer.h"
#include "support/temp_folder.h"
#include "validate/validator.h"
#include "xodr_fixtures.h"

using namespace tarvane;

namespace {

// A straight road from (x, y) along +x; numbers as text, so that a test can
// write what a hostile file writes.
struct ImportRoad {
  // Tests fill this struct with designated initializers, which must follow the order of
  // declaration: .head before .y, .y before .x. Reordering the fields stops those calls from
  // compiling. The id has no default because links and signs refer to it, and it is text because
  // the importer orders roads by text.
  std::string id;
  std::string length = "30";
  // -1 is OpenDRIVE's value for a road that belongs to no junction.
  std::string junction = "-1";
  std::string head;  // link and type records
  std::string lanes = kTwoLanes;
  std::string tail;  // signals
  std::string y = "0";
  std::string x = "0";
  // Pasted straight after the junction attribute's closing quote, so the text must bring its own
  // leading space, as in " rule=\"LHT\"".
  std::string attributes;
};

// The same length text goes into the road and its one geometry record, so the plan view covers the
// road exactly, even for a value such as 1e300. Heading 0 makes the road run from (x, y) to (x +
// length, y).
std::string importRoadXml(const ImportRoad& r) {
  return "<road id=\"" + r.id + "\" length=\"" + r.length + "\" junction=\"" + r.junction + "\"" +
         r.attributes + ">" + r.head + "<planView><geometry s=\"0\" x=\"" + r.x + "\" y=\"" + r.y +
         "\" hdg=\"0\" length=\"" + r.length + "\"><line/></geometry></planView>" + r.lanes +
         r.tail + "</road>\n";
}

// The width is constant along the lane: only the cubic's a term is set. The extra records follow
// the width inside the lane element, which is where road marks and heights belong.
std::string importLane(int id, const std::string& type, double width,
                       const std::string& records = "") {
  std::ostringstream o;
  o << "<lane id=\"" << id << "\" type=\"" << type << "\" level=\"false\"><width sOffset=\"0\" a=\""
    << width << "\" b=\"0\" c=\"0\" d=\"0\"/>" << records << "</lane>";
  return o.str();
}

// sOffset counts from the start of the lane section. The sections here start at s = 0, so it
// equals the distance along the road.
std::string importMark(double sOffset, const std::string& type, const std::string& color) {
  std::ostringstream o;
  o << "<roadMark sOffset=\"" << sOffset << "\" type=\"" << type << "\" color=\"" << color
    << "\" width=\"0.12\"/>";
  return o.str();
}

// end is the element's name, "predecessor" or "successor". Links to a junction pass no contact,
// and the attribute is then left out altogether, since a junction has no start or end to touch.
std::string importLink(const char* end, const std::string& type, const std::string& id,
                       const std::string& contact = "") {
  return std::string("<") + end + " elementType=\"" + type + "\" elementId=\"" + id + "\"" +
         (contact.empty() ? "" : " contactPoint=\"" + contact + "\"") + "/>";
}

// An empty unit omits the attribute instead of writing unit="", so that the reader's default unit
// is what gets tested.
std::string importSpeed(const std::string& max, const std::string& unit) {
  return "<type s=\"0\" type=\"town\"><speed max=\"" + max + "\"" +
         (unit.empty() ? "" : " unit=\"" + unit + "\"") + "/></type>";
}

// The country is fixed to DE, so type and subtype are read as German sign numbers. A positive t
// lies to the left of the road's reference line.
std::string importSignal(const std::string& id, double s, double t, const std::string& type,
                         const std::string& subtype, const std::string& orientation, double value) {
  std::ostringstream o;
  o << "<signal id=\"" << id << "\" s=\"" << s << "\" t=\"" << t << "\" zOffset=\"2\" "
    << "orientation=\"" << orientation << "\" dynamic=\"no\" country=\"DE\" type=\"" << type
    << "\" subtype=\"" << subtype << "\" value=\"" << value << "\"/>";
  return o.str();
}

// The projection text is wrapped in CDATA so that XML takes it literally. With no text the element
// is missing, not empty.
std::string importDocument(const std::string& roads, const std::string& geoReference = "") {
  return "<?xml version=\"1.0\"?>\n<OpenDRIVE><header revMajor=\"1\" revMinor=\"6\">" +
         (geoReference.empty() ? ""
                               : "<geoReference><![CDATA[" + geoReference + "]]></geoReference>") +
         "</header>\n" + roads + "</OpenDRIVE>\n";
}

// Roads 5 and 6 inside junction 7, their ends at (40|50, 0|10).
const std::string kJunction =
    importRoadXml({.id = "5", .length = "10", .junction = "7", .x = "40"}) +
    importRoadXml({.id = "6", .length = "10", .junction = "7", .y = "10", .x = "40"}) +
    "<junction id=\"7\" name=\"j\"><connection id=\"0\" incomingRoad=\"1\" connectingRoad=\"5\" "
    "contactPoint=\"start\"/></junction>\n";

// Takes map coordinates: height is y, and the file's y arrives as -z. A road written at y = 5 is
// therefore expected at z = -5.
void expectPoint(vec3 p, float x, float y, float z) {
  EXPECT_NEAR(p.x, x, 1e-4f);
  EXPECT_NEAR(p.y, y, 1e-4f);
  EXPECT_NEAR(p.z, z, 1e-4f);
}

// Uses EXPECT because gtest's ASSERT macros can only return from void functions. The reference
// points into r, so r must outlive it.
const Road& onlyRoad(const Imported& r) {
  EXPECT_EQ(r.net.roads.size(), 1u);
  return r.net.roads.front();
}

}  // namespace

// Each row is one document with either an error text or a check. A new edge case needs just
// another row, as the loop at the end does the importing and compares ok and error for all of
// them.
TEST(OdrImport, EdgeCases) {
  // From left to right the lanes are 2, 1, -1 and -2, with the centre lane's marks on the border
  // between 1 and -1. That gives four lanes and five borders, the order in which the profile's
  // arrays are checked below.
  const std::string lanes =
      "<lanes><laneSection s=\"0\"><left>" +
      importLane(2, "driving", 3.5, importMark(0, "broken", "white")) + importLane(1, "none", 0.1) +
      "</left><center><lane id=\"0\" type=\"none\" level=\"false\">" +
      importMark(0, "solid", "orange") + importMark(10, "broken", "yellow") +
      "</lane></center><right>" +
      importLane(-1, "HOV", 3.0,
                 importMark(0, "botts dots", "white") +
                     "<height sOffset=\"0\" inner=\"0.05\" outer=\"0.05\"/>") +
      importLane(-2, "walking", 2.0, importMark(0, "solid solid", "white")) +
      "</right></laneSection></lanes>";
  const struct Case {
    const char* name;
    std::string text;
    std::string error;  // empty: the import succeeds
    // Null for the rows that expect an error, because there is no map to look at. The loop tests
    // for it before calling.
    std::function<void(const Imported&)> check;
  } cases[] = {
      {"no roads", importDocument(""), "no roads found in t.xodr", nullptr},
      {"only junction roads", importDocument(kJunction), "no usable roads in t.xodr", nullptr},
      {"a road of 0.4 m is skipped",
       importDocument(importRoadXml({.id = "1", .length = "0.4"}) +
                      importRoadXml({.id = "2", .y = "20"})),
       "",
       [](const Imported& r) {
         EXPECT_EQ(r.stats.roads, 1);
         EXPECT_EQ(r.stats.skipped, 1);
         // z = -20 shows that the road left over is road 2, the one written at y = 20, and not the
         // short one.
         EXPECT_NEAR(onlyRoad(r).ctrl[0].z, -20.0f, 1e-4f);
       }},
      {"30 m sample every 10 m, 100 m with k = 9",
       importDocument(importRoadXml({.id = "1", .y = "5"}) +
                      importRoadXml({.id = "2", .length = "100", .y = "50"})),
       "",
       [](const Imported& r) {
         // The step is the road's length divided into the fewest equal parts of at most 12 m. 30 m
         // takes 3 parts of 10 m, and 100 m takes 9 parts of 11.11 m. A road with open ends has
         // one control point fewer than parts, hence 2 and 8.
         ASSERT_EQ(r.net.roads.size(), 2u);
         const Road& a = r.net.roads[0];
         // Open ends: the nodes stand on the end samples, the rest is ctrl.
         ASSERT_EQ(a.ctrl.size(), 2u);
         expectPoint(a.ctrl[0], 10.0f, 0.0f, -5.0f);
         expectPoint(a.ctrl[1], 20.0f, 0.0f, -5.0f);
         expectPoint(r.net.findNode(a.a)->pos, 0.0f, 0.0f, -5.0f);
         expectPoint(r.net.findNode(a.b)->pos, 30.0f, 0.0f, -5.0f);
         EXPECT_EQ(r.net.roads[1].ctrl.size(), 8u);
         EXPECT_NEAR(r.net.roads[1].ctrl[0].x, 100.0f / 9.0f, 1e-4f);
       }},
      {"linked roads share the node of the first road's end",
       importDocument(importRoadXml({.id = "1",
                                     .head = "<link>" + importLink("successor", "road", "2", "start") +
                                             "</link>"}) +
                      importRoadXml({.id = "2",
                                     .head = "<link>" +
                                             importLink("predecessor", "road", "1", "end") +
                                             "</link>",
                                     .x = "31"})),
       "",
       [](const Imported& r) {
         ASSERT_EQ(r.net.roads.size(), 2u);
         EXPECT_EQ(r.net.nodes.size(), 3u);
         EXPECT_EQ(r.net.roads[0].b, r.net.roads[1].a);
         // Road 2 starts at x = 31, a metre past road 1's end. The shared node stays at 30 instead
         // of moving to 31 or to the mean 30.5.
         expectPoint(r.net.findNode(r.net.roads[0].b)->pos, 30.0f, 0.0f, 0.0f);
       }},
      {"junction node at the mean of its roads' ends; both ends on it is skipped",
       importDocument(
           importRoadXml({.id = "1",
                          .head = "<link>" + importLink("successor", "junction", "7") + "</link>"}) +
           importRoadXml({.id = "3",
                          .head = "<link>" + importLink("predecessor", "junction", "7") +
                                  importLink("successor", "junction", "7") + "</link>",
                          .y = "-30"}) +
           kJunction),
       "",
       [](const Imported& r) {
         EXPECT_EQ(r.stats.junctions, 1);
         // Only road 3, with both ends on the junction, counts as skipped. Roads 5 and 6 lie
         // inside the junction and are neither imported as roads nor counted here.
         EXPECT_EQ(r.stats.skipped, 1);
         const Road& road = onlyRoad(r);
         // The connecting roads' ends are at x 40 and 50 and y 0 and 10, so their mean is (45, 5),
         // which is z = -5 in the map.
         expectPoint(r.net.findNode(road.b)->pos, 45.0f, 0.0f, -5.0f);
         // The road keeps its own end sample before the junction's node.
         ASSERT_EQ(road.ctrl.size(), 3u);
         // The control points are at x = 10, 20 and 30. An open end would have put the node on the
         // sample at 30, but here the node is 15 m further on, so that sample has to stay as a
         // control point.
         expectPoint(road.ctrl[2], 30.0f, 0.0f, 0.0f);
       }},
      {"lanes from the middle section: types, widths, directions, heights, markings",
       importDocument(importRoadXml({.id = "1", .lanes = lanes})),
       "",
       [](const Imported& r) {
         const Profile& p = onlyRoad(r).profile;
         EXPECT_EQ(p.name, "Imported");
         ASSERT_EQ(p.lanes.size(), 4u);
         // "none" falls to a verge, "HOV" to a bus lane and "walking" to a sidewalk.
         const int32_t types[] = {LaneDriving, LaneVerge, LaneBus, LaneSidewalk};
         // The second lane is 0.1 m wide in the file and comes out at 0.3 m, the importer's least
         // width. The others keep theirs.
         const float widths[] = {3.5f, 0.3f, 3.0f, 2.0f};
         // With right-hand traffic, lanes left of the centre run against the road (-1) and those
         // on the right along it (1). Verge and sidewalk carry no direction.
         const int32_t dirs[] = {-1, 0, 1, 0};
         // 0.05 comes from the height record of lane -1. The sidewalk has no such record and gets
         // 0.15 from its type.
         const float heights[] = {0.0f, 0.0f, 0.05f, 0.15f};
         for (size_t i = 0; i < 4; ++i) {
           SCOPED_TRACE(i);
           EXPECT_EQ(p.lanes[i].type, types[i]);
           EXPECT_NEAR(p.lanes[i].width, widths[i], 1e-6f);
           EXPECT_EQ(p.lanes[i].dir, dirs[i]);
           EXPECT_NEAR(p.lanes[i].height, heights[i], 1e-6f);
           // The road has no type record and so no speed, which the profile expresses as 0.
           EXPECT_EQ(p.lanes[i].speed, 0.0f);
         }
         // A lane's mark sits on its outer border. Lane 1 has none, "botts dots" has no
         // counterpart and becomes MarkNone, orange counts as yellow, and "solid solid" is the
         // double line.
         EXPECT_EQ(p.marks, (std::vector<int32_t>{MarkDashedWhite, MarkNone, MarkSolidYellow,
                                                  MarkNone, MarkDoubleWhite}));
         // marks holds what applies from the road's start, and spans holds the later changes, one
         // list for each border. The centre line turns to broken at sOffset 10 and stays so to the
         // road's end at 30, hence one span from 10 to 30 on border 2.
         ASSERT_EQ(p.spans.size(), 5u);
         ASSERT_EQ(p.spans[2].size(), 1u);
         EXPECT_EQ(p.spans[2][0].s0, 10.0f);
         EXPECT_EQ(p.spans[2][0].s1, 30.0f);
         EXPECT_EQ(p.spans[2][0].mark, MarkDashedYellow);
       }},
      {"left-hand traffic turns the directions round",
       importDocument(importRoadXml({.id = "1", .attributes = " rule=\"LHT\""})),
       "",
       [](const Imported& r) {
         const Profile& p = onlyRoad(r).profile;
         ASSERT_EQ(p.lanes.size(), 2u);
         // With right-hand traffic the same two lanes would read -1 and 1.
         EXPECT_EQ(p.lanes[0].dir, 1);
         EXPECT_EQ(p.lanes[1].dir, -1);
       }},
      {"speeds: mph, out of range, and m/s when the unit is left out",
       importDocument(importRoadXml({.id = "1", .head = importSpeed("50", "mph")}) +
                      importRoadXml({.id = "2", .head = importSpeed("0", "km/h"), .y = "10"}) +
                      importRoadXml({.id = "3", .head = importSpeed("400", "km/h"), .y = "20"}) +
                      importRoadXml({.id = "4", .head = importSpeed("13.89", ""), .y = "30"}) +
                      importRoadXml({.id = "5", .head = importSpeed("10", "m/s"), .y = "40"})),
       "",
       [](const Imported& r) {
         ASSERT_EQ(r.net.roads.size(), 5u);
         // Speeds end up in whole km/h: 50 mph is 80.47 and becomes 80, 13.89 m/s is 50.004 and
         // becomes 50, and 10 m/s is 36. Both 0 and 400 km/h are outside the accepted range and
         // give 0, meaning no speed.
         const float expected[] = {80.0f, 0.0f, 0.0f, 50.0f, 36.0f};
         for (size_t i = 0; i < 5; ++i)
           for (const ProfileLane& lane : r.net.roads[i].profile.lanes)
             EXPECT_EQ(lane.speed, expected[i]) << "road " << i + 1;
       }},
      {"georeference from lat_0 and lon_0",
       importDocument(importRoadXml({.id = "1"}),
                      "+proj=tmerc +lat_0=48.1 +lon_0=11.5 +k=1 +x_0=0 +y_0=0 +ellps=GRS80"),
       "",
       [](const Imported& r) {
         EXPECT_TRUE(r.net.geoOrigin.valid);
         EXPECT_DOUBLE_EQ(r.net.geoOrigin.lat, 48.1);
         EXPECT_DOUBLE_EQ(r.net.geoOrigin.lon, 11.5);
       }},
      {"no georeference without lon_0",
       importDocument(importRoadXml({.id = "1"}), "+proj=utm +zone=10 +lat_0=48.1 +ellps=WGS84"),
       "", [](const Imported& r) { EXPECT_FALSE(r.net.geoOrigin.valid); }},
      {"signals of the catalogue become signs, in order of their ids",
       importDocument(importRoadXml(
           {.id = "1",
            .tail = "<signals>" + importSignal("b", 10, -3, "206", "-1", "-", 0) +
                    importSignal("a", 5, 3, "274", "-1", "+", 30) +
                    importSignal("c", 5, 3, "999", "-1", "+", 0) +
                    importSignal("d", 100, 0, "209", "20", "none", -1) + "</signals>"})),
       "",
       [](const Imported& r) {
         // Signal "c" has a type that the catalogue does not know and is dropped. The rest come as
         // a, b, d although the file lists b first.
         ASSERT_EQ(r.net.signs.size(), 3u);
         const Sign& a = r.net.signs[0];
         const Sign& b = r.net.signs[1];
         const Sign& d = r.net.signs[2];
         EXPECT_EQ(a.kind, signKindIndex("speed_limit"));
         EXPECT_EQ(a.value, 30.0f);
         EXPECT_EQ(a.facing, 1);
         // The file's t is positive to the left and the map's lateral to the right, so t = 3
         // becomes -3.
         EXPECT_EQ(a.lateral, -3.0f);
         EXPECT_EQ(b.kind, signKindIndex("stop"));
         EXPECT_EQ(b.facing, -1);
         // The file gives this stop sign the value 0, and the sign ends up with 50 instead of 0,
         // while the speed limit keeps its own 30.
         EXPECT_EQ(b.value, 50.0f);
         EXPECT_EQ(b.lateral, 3.0f);
         EXPECT_EQ(b.s, 10.0f);
         EXPECT_EQ(d.kind, signKindIndex("turn_right"));
         // The signal stands at s = 100 on a 30 m road and is pulled back to the road's end.
         EXPECT_EQ(d.s, 30.0f);
         EXPECT_EQ(d.road, onlyRoad(r).id);
         // Roads receive their ids before signs do.
         EXPECT_LT(onlyRoad(r).id, a.id);
       }},
      {"road 10 before road 2",
       importDocument(importRoadXml({.id = "2"}) + importRoadXml({.id = "10", .y = "20"})),
       "",
       [](const Imported& r) {
         ASSERT_EQ(r.net.roads.size(), 2u);
         // Ids are compared as text, so "10" sorts before "2" and the road at y = 20 comes first.
         // Tests that index net.roads depend on this order.
         EXPECT_NEAR(r.net.roads[0].ctrl[0].z, -20.0f, 1e-4f);
       }},
      {"flat terrain 60 m beyond the roads",
       importDocument(importRoadXml({.id = "1"})),
       "",
       [](const Imported& r) {
         const Terrain& t = r.net.terrain;
         EXPECT_EQ(t.cell, 2.0f);
         // The road covers x from 0 to 30 at z = 0. With 60 m on every side the terrain starts at
         // (-60, -60) and spans 150 by 120 m.
         EXPECT_EQ(t.originX, -60.0f);
         EXPECT_EQ(t.originZ, -60.0f);
         // A grid of resX points has resX - 1 cells, which is what spans the width. The bound is a
         // metre below the 150 m worked out for it.
         EXPECT_GE(float(t.resX - 1) * t.cell, 149.0f);
         EXPECT_GE(float(t.resZ - 1) * t.cell, 119.0f);
         EXPECT_FALSE(t.heights);
       }},
      {"broken lengths and points are skipped and counted",
       importDocument(importRoadXml({.id = "1", .length = "1e300"}) +
                      importRoadXml({.id = "2", .length = "1300000"}) +
                      importRoadXml({.id = "3", .y = "1e300"}) + importRoadXml({.id = "4"})),
       "",
       [](const Imported& r) {
         EXPECT_EQ(r.stats.roads, 1);
         EXPECT_EQ(r.stats.skipped, 3);
         // A road at y = 1e300 must be dropped before the terrain's bounds are taken, or its
         // coordinate would spread into the origin.
         EXPECT_TRUE(std::isfinite(r.net.terrain.originX));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Imported r = importText(c.text);
    EXPECT_EQ(r.ok, c.error.empty()) << r.error;
    // Compared on success too, so a successful import must leave the error text empty.
    EXPECT_EQ(r.error, c.error);
    if (r.ok && c.check) c.check(r);
  }
}

namespace {

// A circle of the radius linked to itself at both ends; right lanes only, as
// a one-way ring is written.
std::string closedRoad(double radius, const std::string& signals = "") {
  const std::string lanes =
      "<lanes><laneSection s=\"0\"><center><lane id=\"0\" type=\"none\" level=\"false\"/>"
      "</center><right>" +
      importLane(-1, "driving", 3.5) + importLane(-2, "driving", 3.5) +
      "</right></laneSection></lanes>";
  // acos(-1) is pi, so the arc goes round exactly once and ends where it began.
  const double length = 2.0 * radius * std::acos(-1.0);
  std::ostringstream road;
  // 17 significant digits bring a double back unchanged. The stream's default of 6 would shorten
  // both length and curvature, and the circle would no longer close exactly.
  road.precision(17);
  road << "<road id=\"1\" length=\"" << length << "\" junction=\"-1\"><link>"
       << importLink("predecessor", "road", "1", "end")
       << importLink("successor", "road", "1", "start")
       << "</link><planView><geometry s=\"0\" x=\"0\" y=\"0\" hdg=\"0\" length=\"" << length
       << "\"><arc curvature=\"" << 1.0 / radius << "\"/></geometry></planView>" << lanes << signals
       << "</road>\n";
  return importDocument(road.str());
}

}  // namespace

TEST(OdrImport, AClosedRoadBecomesTwoRoadsThroughItsMiddle) {
  // Radius 50, one sign on each half.
  const double length = 100.0 * std::acos(-1.0);
  const Imported r = importText(
      closedRoad(50.0, "<signals>" + importSignal("a", 20, -5, "206", "-1", "+", 0) +
                           importSignal("b", 300, -5, "206", "-1", "+", 0) + "</signals>"));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.stats.roads, 2);
  EXPECT_EQ(r.stats.skipped, 0);
  ASSERT_EQ(r.net.roads.size(), 2u);
  ASSERT_EQ(r.net.nodes.size(), 2u);
  const Road& first = r.net.roads[0];
  const Road& second = r.net.roads[1];
  EXPECT_EQ(first.b, second.a);
  EXPECT_EQ(second.b, first.a);
  // Splitting the ring is what gives each half two different end nodes. Left whole, the road would
  // start and end at one node.
  EXPECT_NE(first.a, first.b);
  // The middle node lies across the circle; every lane keeps its way.
  const vec3 start = r.net.findNode(first.a)->pos, middle = r.net.findNode(first.b)->pos;
  // The reference circle is 100 m across, so more than 99 m between the nodes puts them on
  // opposite sides.
  EXPECT_GT(glm::length(middle - start), 99.0f);
  for (const Road* half : {&first, &second})
    for (const ProfileLane& lane : half->profile.lanes) EXPECT_EQ(lane.dir, 1);
  // Both nodes join exactly these two roads, so they meet smoothly.
  const RoadCurve a = r.net.buildRoadCurve(first), b = r.net.buildRoadCurve(second);
  // A dot product above 0.9999 allows a kink of at most about 0.8 degrees where the halves meet.
  EXPECT_GT(glm::dot(a.frames.back().tangent, b.frames.front().tangent), 0.9999f);
  EXPECT_GT(glm::dot(b.frames.back().tangent, a.frames.front().tangent), 0.9999f);
  // The map road runs along the middle of the lanes, 3.5 m outside the line.
  EXPECT_NEAR(a.length + b.length, length * 53.5 / 50.0, 0.5);
  // Each sign on its half, s counted from that half's start.
  ASSERT_EQ(r.net.signs.size(), 2u);
  EXPECT_EQ(r.net.signs[0].road, first.id);
  EXPECT_EQ(r.net.signs[0].s, 20.0f);
  EXPECT_EQ(r.net.signs[1].road, second.id);
  // Each half is about 157.08 m of the file's line, so the sign at 300 lies about 142.9 m into the
  // second one. The bounds are loose around that value.
  EXPECT_GT(r.net.signs[1].s, 100.0f);
  EXPECT_LT(r.net.signs[1].s, 160.0f);

  // A ring under 24 m still keeps a point between the nodes on each half,
  // so the halves do not lie on one chord.
  const Imported small = importText(closedRoad(3.0));
  ASSERT_TRUE(small.ok) << small.error;
  // Radius 3 gives a ring of 18.85 m and halves of 9.42 m, less than one 12 m step. The usual
  // division would leave them without any control point.
  ASSERT_EQ(small.net.roads.size(), 2u);
  for (const Road& half : small.net.roads) EXPECT_GE(half.ctrl.size(), 1u);
}

namespace {

// The longest stretch over which a border of the map road, read from its
// own curve and profile, runs against the curve's way.
double mapRoadBackwards(const Network& net, const Road& road) {
  const RoadCurve curve = net.buildRoadCurve(road);
  const int32_t n = std::max(400, int32_t(curve.length / 0.01f));
  double worst = 0.0;
  // Runs up to and including the lane count, because n lanes have n + 1 borders.
  for (int32_t i = 0; i <= int32_t(road.profile.lanes.size()); ++i) {
    double run = 0.0;
    vec3 last{0.0f};
    for (int32_t k = 0; k <= n; ++k) {
      const float s = curve.length * float(k) / float(n);
      const CurveFrame f = curve.frameAt(s);
      const vec3 p = f.pos + f.lateral * road.profile.boundaryAt(i, s);
      // The first point has no predecessor to form a step with. It only sets last.
      if (k > 0) {
        const vec3 d = p - last;
        // Height is left out of the product, so a slope cannot hide or fake a step backwards.
        run = d.x * f.tangent.x + d.z * f.tangent.z < 0.0f ? run + double(glm::length(d)) : 0.0;
        worst = std::max(worst, run);
      }
      last = p;
    }
  }
  return worst;
}

}  // namespace

// Arcs whose lanes on their inside come near their centre run forward in
// the file; each leaves a dead end at either end. The map's spline through
// samples 12 m apart (two of them on the U-turns) cut the bend short, and
// its lanes ran backwards; so did the lanes of a wide road on a bend that
// turns less than 30 degrees from sample to sample. A gentle bend keeps its
// samples 12 m apart.
TEST(OdrImport, TightBendsKeepTheirLanesRunningForward) {
  // Curvature 0.4 is a radius of 2.5 m, and the inner lanes take 0.3 + 2.0 = 2.3 m of it, leaving
  // 0.2 m to the centre. At radius 20 the lanes take 16 m, and the 20 m arc turns 57.3 degrees, or
  // 28.6 for each 10 m step. The gentle bend is 60 m long: five steps of 12 m, thus 4 control
  // points. Positive curvature turns left, so the lanes are on the right for the negative rows.
  const struct {
    const char* name;
    double curvature, length;
    bool left;  // the lanes on the left, the inside
    double sidewalk;
    size_t ctrl;  // 0: more than 12 m apart would give
  } cases[] = {
      {"U-turn to the right", -0.4, 7.4679, false, 2.0, 0},
      {"U-turn to the left", 0.4, 7.4679, true, 2.0, 0},
      {"bend of radius 20 with 16 m of lanes", -0.05, 20.0, false, 15.7, 0},
      {"bend of radius 50", 0.02, 60.0, true, 2.0, 4},
  };
  for (const auto& c : cases) {
    const std::string lanes = "<lanes><laneSection s=\"0\">" +
                              (c.left ? "<left>" + importLane(2, "sidewalk", c.sidewalk) +
                                            importLane(1, "border", 0.3) + "</left>"
                                      : std::string()) +
                              "<center><lane id=\"0\" type=\"none\" level=\"false\"/></center>" +
                              (c.left ? std::string()
                                      : "<right>" + importLane(-1, "border", 0.3) +
                                            importLane(-2, "sidewalk", c.sidewalk) + "</right>") +
                              "</laneSection></lanes>";
    std::ostringstream road;
    // Full precision keeps the arc's length and curvature as given in the table.
    road.precision(17);
    road << "<road id=\"7\" length=\"" << c.length
         << "\" junction=\"-1\"><planView><geometry s=\"0\" x=\"0\" y=\"0\" hdg=\"0\" "
            "length=\""
         << c.length << "\"><arc curvature=\"" << c.curvature << "\"/></geometry></planView>"
         << lanes << "</road>";
    const Imported r = importText(xodrDocument(road.str()));
    ASSERT_TRUE(r.ok) << c.name << ": " << r.error;
    const Road& map = onlyRoad(r);
    // Half a centimetre of backward run is tolerated.
    EXPECT_LE(mapRoadBackwards(r.net, map), 0.005) << c.name;
    if (c.ctrl > 0) {
      EXPECT_EQ(map.ctrl.size(), c.ctrl) << c.name;
    }
  }
}

// Uses one Network and one statistics object for every call, filled beforehand with recognisable
// contents: a node, a profile named "Mine" and a road count of 42. A failed import must leave all
// of them as they were, whether the file is cut off, missing or has no roads. The successful
// import comes last because it replaces the contents.
TEST(OdrImport, FailuresLeaveTheCallersMapAndSuccessKeepsItsProfiles) {
  TempFolder t;
  Network mine;
  mine.addNode(vec3(1.0f));
  Profile profile;
  profile.name = "Mine";
  mine.library.push_back(profile);
  OdrImportStats stats;
  stats.roads = 42;
  const std::string good = importDocument(importRoadXml({.id = "1"}));
  const struct {
    std::string path;
    std::string error;
  } failures[] = {
      {t.file("cut.xodr", good.substr(0, good.size() / 2)), "could not read the OpenDRIVE file: "},
      {t / "missing.xodr", "could not read the OpenDRIVE file: cannot open "},
      {t.file("empty.xodr", importDocument("")), "no roads found in " + t / "empty.xodr"},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.path);
    std::string error;
    EXPECT_FALSE(importOpenDrive(mine, f.path, &error, &stats));
    // rfind with position 0 can only match at the very start, so this tests for a prefix. The
    // reader's own details may follow it.
    EXPECT_EQ(error.rfind(f.error, 0), 0u) << error;
    EXPECT_EQ(mine.nodes.size(), 1u);
    EXPECT_EQ(stats.roads, 42);
  }
  std::string error;
  ASSERT_TRUE(importOpenDrive(mine, t.file("good.xodr", good), &error, &stats)) << error;
  EXPECT_EQ(stats.roads, 1);
  // The two nodes are the imported road's ends, so the caller's earlier node is gone.
  EXPECT_EQ(mine.nodes.size(), 2u);
  // The caller's library survives, and the imported road's profile is not added to it.
  ASSERT_EQ(mine.library.size(), 1u);
  EXPECT_EQ(mine.library[0].name, "Mine");
}

// A road whose elevation puts it beyond the OpenDRIVE writer's height bound
// is refused in the writer's words, so that what the import makes can be
// written again; within the bound it stands.
TEST(OdrImport, ARoadBeyondTheHeightBoundIsRefused) {
  // The height at distance s from the start is a + d·s³, as b and c are 0.
  auto elevation = [](const std::string& a, const std::string& d) {
    return "<elevationProfile><elevation s=\"0\" a=\"" + a + "\" b=\"0\" c=\"0\" d=\"" + d +
           "\"/></elevationProfile>";
  };
  // The cubic rows report the height at the first sample after the start: the 30 m road is sampled
  // every 10 m, and 1e9 · 10³ = 1e12. At s = 0 the height is still 0. The bound itself is allowed,
  // so 1000000 passes and 2e6 does not.
  const struct {
    const char* name;
    std::string head;
    bool beside;  // a flat road beside it
    std::string refusal;
  } cases[] = {
      {"a kilometre up", elevation("1000", "0"), false, ""},
      {"at the bound", elevation("1000000", "0"), false, ""},
      {"beyond it", elevation("2e6", "0"), false,
       "road 1: height 2000000 m is beyond \u00b11000000 m"},
      {"a cubic of 1e9", elevation("0", "1e9"), false,
       "road 1: height 1e+12 m is beyond \u00b11000000 m"},
      {"a cubic of 1e30", elevation("0", "1e30"), false,
       "road 1: height 1e+33 m is beyond \u00b11000000 m"},
      {"beside a flat road", elevation("0", "1e9"), true,
       "road 1: height 1e+12 m is beyond \u00b11000000 m"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string roads = importRoadXml({.id = "1", .head = c.head});
    if (c.beside) roads += importRoadXml({.id = "2", .y = "50"});
    const Imported r = importText(importDocument(roads));
    if (c.refusal.empty()) {
      ASSERT_TRUE(r.ok) << r.error;
      EXPECT_TRUE(r.stats.notes.empty());
      continue;
    }
    // Cuts off "road 1: ", because the note below puts "road 1 skipped: " before the same reason.
    const std::string why = c.refusal.substr(c.refusal.find(": ") + 2);
    // Without another road the refusal becomes the import's error. With one, the import succeeds
    // and the refusal moves to the notes.
    if (!c.beside) {
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.error, "no usable roads in t.xodr: " + c.refusal);
      continue;
    }
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.stats.roads, 1);
    EXPECT_EQ(r.stats.skipped, 1);
    EXPECT_EQ(r.stats.notes, std::vector<std::string>{"road 1 skipped: " + why});
  }
}

// A file whose only road has more lane sections than the reader takes is
// refused with that bound.
TEST(OdrImport, AFileOfOneRoadPastTheSectionBoundNamesIt) {
  std::string lanes = "<lanes>";
  // The <= writes one section more than the bound, the smallest number that must be refused.
  for (size_t i = 0; i <= kMaxXodrLaneSections; ++i)
    lanes += "<laneSection s=\"0\"><center><lane id=\"0\"/></center></laneSection>";
  lanes += "</lanes>";
  const Imported r = importText(importDocument(importRoadXml({.id = "7", .lanes = lanes})));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "no usable roads in t.xodr: road 7 is skipped: more than 10000 lane sections");
}

TEST(OdrImport, LaneTypesMarkingsAndGeoParameters) {
  const std::pair<const char*, int32_t> types[] = {
      {"driving", LaneDriving},    {"slipLane", LaneDriving}, {"parking", LaneParking},
      {"taxi", LaneBus},           {"bicycle", LaneBike},     {"stop", LaneShoulder},
      {"restricted", LaneHatched}, {"median", LaneMedian},    {"curb", LaneSidewalk},
      {"border", LaneVerge},       {"Driving", LaneVerge},    {"bidirectional", LaneCentreTurn},
      {"rail", LaneTram},
  };
  // Matching is case-sensitive: "Driving" is not a known type and falls to a verge like other
  // unknown ones.
  for (const auto& [text, row] : types) EXPECT_EQ(laneTypeFromOdr(text), row) << text;
  const std::tuple<const char*, const char*, int32_t> marks[] = {
      {"broken broken", "orange", MarkDashedYellow},
      {"solid broken", "white", MarkSolidDashedWhite},
      {"broken solid", "yellow", MarkDashedSolidYellow},
      {"solid", "red", MarkSolidWhite},
      {"curb", "yellow", MarkNone},
  };
  // For two-part types the words name the left line first, so "solid broken" and "broken solid"
  // must give different markings. Orange is treated as yellow and red as white, and a curb mark
  // yields no paint whatever its colour.
  for (const auto& [type, color, mark] : marks) EXPECT_EQ(markingFromRoadMark(type, color), mark);
  // A number is read as far as it makes sense: leading blanks are skipped, and the x after -12.5e1
  // and the bare e after 7 are ignored. Text without digits gives 0. NaN stands for no usable
  // value, either because the number overflows or because the key lacks its plus sign.
  const std::pair<const char*, double> params[] = {
      {"+lat_0=  -12.5e1x +lon_0=3", -125.0},
      {"+lat_0=abc", 0.0},
      {"+lat_0=.5", 0.5},
      {"+lat_0=7e", 7.0},
      {"+lat_0=1e999", NAN},
      {"lat_0=4", NAN},
  };
  for (const auto& [text, value] : params) {
    // NaN is unequal to itself, so it needs its own check.
    if (std::isnan(value))
      EXPECT_TRUE(std::isnan(geoParam(text, "lat_0"))) << text;
    else
      EXPECT_DOUBLE_EQ(geoParam(text, "lat_0"), value) << text;
  }
}

namespace {

std::string fixturePath(const char* name) {
  return std::string(TARVANE_SOURCE) + "/tests/import/xodr/" + name;
}

// Goes through the overload that takes a path, so reading the file is part of the test. Errors
// then name the real path instead of "t.xodr".
Imported importFixture(const char* name) {
  Imported r;
  r.ok = importOpenDrive(r.net, fixturePath(name), &r.error, &r.stats);
  return r;
}

// The imported road whose control points pass nearest to (x, z).
const Road* roadThrough(const Network& net, float x, float z) {
  const Road* best = nullptr;
  float bestDistance = 1e30f;
  for (const Road& road : net.roads)
    for (const vec3& p : road.ctrl)
      if (const float d = std::hypot(p.x - x, p.z - z); d < bestDistance) {
        bestDistance = d;
        best = &road;
      }
  return best;
}

}  // namespace

TEST(OdrImportFiles, ADirectJunctionJoinsItsRoadsAtOneNode) {
  const Imported r = importFixture("direct_junction.xodr");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.stats.roads, 3);
  EXPECT_EQ(r.stats.junctions, 1);
  EXPECT_EQ(r.stats.skipped, 0);
  // z = 1.75, 5.25 and 8.75 are the middles of three 3.5 m lanes side by side, to the right of the
  // file's reference line.
  const Road* in = roadThrough(r.net, 25, 1.75f);
  const Road* out = roadThrough(r.net, 80, 5.25f);
  const Road* ramp = roadThrough(r.net, 30, 8.75f);
  ASSERT_TRUE(in && out && ramp);
  ASSERT_NE(in, out);
  ASSERT_NE(in, ramp);
  // Road 2 names no junction itself: the connections put its start there.
  EXPECT_EQ(in->b, out->a);
  EXPECT_EQ(ramp->b, out->a);
  // Three road ends meet here: those of the two incoming roads and the start of road 2.
  EXPECT_EQ(r.net.nodeDegree(out->a), 3);
  // A lane split at the trunk's end: road 2 starts amid its three lanes at
  // (50, -5.25), and the others end beside it.
  const vec3 node = r.net.findNode(out->a)->pos;
  EXPECT_NEAR(node.x, 50.0f, 1e-3f);
  EXPECT_NEAR(node.z, 5.25f, 1e-3f);

  GeoCache cache = windowlessCache();
  // The cache has to be built from this network before validateMap is given both.
  cache.update(r.net);
  // Only the file's own open end is a dead end: the roads into the junction
  // have a way on, and every lane of road 2 a way in.
  const std::string openEnd = "One-way into a dead end: traffic on road " +
                              std::to_string(out->id) + " has no way out here.";
  // The far end of road 2 is allowed to be reported as a dead end. The same finding about another
  // road would mean that the junction failed to connect it.
  for (const Finding& f : validateMap(r.net, cache, false, "").findings) {
    if (f.message.find("dead end") != std::string::npos) {
      EXPECT_EQ(f.message, openEnd);
    }
    EXPECT_NE(f.code, "lane-no-predecessor") << f.message;
  }
}

TEST(OdrImportFiles, LanesRunTheWayTheirDirectionSays) {
  const Imported r = importFixture("lane_directions.xodr");
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.net.roads.size(), 5u);
  // The expected directions start from the traffic rule and are then turned by the lane's own
  // setting. With left-hand traffic a left lane has 1 and a right lane -1, so reversing the right
  // one gives 1 for both.
  const struct {
    const char* road;
    std::vector<int32_t> types, dirs;  // left to right
  } cases[] = {
      {"reversed left lane: one way along", {LaneDriving, LaneDriving}, {1, 1}},
      {"reversed right lanes: one way against", {LaneDriving, LaneBus, LaneSidewalk}, {-1, -1, 0}},
      {"both ways: the shared middle lane", {LaneCentreTurn, LaneBike}, {0, 0}},
      {"left-hand traffic, right lane reversed", {LaneDriving, LaneDriving}, {1, 1}},
      {"an unknown direction is the standard one", {LaneDriving}, {1}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].road);
    const Profile& p = r.net.roads[i].profile;
    ASSERT_EQ(p.lanes.size(), cases[i].types.size());
    for (size_t k = 0; k < p.lanes.size(); ++k) {
      EXPECT_EQ(p.lanes[k].type, cases[i].types[k]) << "lane " << k;
      EXPECT_EQ(p.lanes[k].dir, cases[i].dirs[k]) << "lane " << k;
    }
  }
  // Read a second time with the reader alone, because the note about the unknown direction is kept
  // in the XodrMap.
  const XodrMap map = readXodrFile(fixturePath("lane_directions.xodr"));
  ASSERT_EQ(map.notes.size(), 1u);
  EXPECT_EQ(map.notes[0], "road 5, lane -1: direction \"sideways\" is read as standard");
}

// A road of 0.4 m on its own is skipped in EdgeCases, while this one of 0.3 m is kept because it
// links two others. Dropping it would leave them unconnected.
TEST(OdrImportFiles, AShortRoadThatJoinsOthersStays) {
  const Imported r = importFixture("short_linked_road.xodr");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.stats.roads, 3);
  EXPECT_EQ(r.stats.skipped, 1);  // road 9, a sliver on its own
  ASSERT_EQ(r.net.roads.size(), 3u);
  const Road &first = r.net.roads[0], &shortRoad = r.net.roads[1], &last = r.net.roads[2];
  EXPECT_EQ(first.b, shortRoad.a);
  EXPECT_EQ(shortRoad.b, last.a);
  EXPECT_NEAR(r.net.buildRoadCurve(shortRoad).length, 0.3f, 1e-3f);
}

TEST(OdrImportFiles, ARoadLongerThanItsPlanViewEndsWithIt) {
  const XodrMap map = readXodrFile(fixturePath("longer_than_plan_view.xodr"));
  ASSERT_EQ(map.roads.size(), 2u);
  // The length is cut down to what the plan view covers. Road 2 has no plan view to speak of, so
  // it is left with 0 and the importer skips it.
  EXPECT_NEAR(map.roads.at("1").length, 36.7, 1e-9);
  EXPECT_EQ(map.roads.at("2").length, 0.0);
  ASSERT_EQ(map.notes.size(), 2u);
  EXPECT_EQ(map.notes[0],
            "road 1: length 152.5 m is longer than its plan view (36.7 m), read as 36.7 m");
  EXPECT_EQ(map.notes[1], "road 2: length 30 m is longer than its plan view (0 m), read as 0 m");

  const Imported r = importFixture("longer_than_plan_view.xodr");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.stats.skipped, 1);  // road 2, with no length left
  const Road& road = onlyRoad(r);
  // Control points step along the plan view and climb with it: no wall of
  // points stacked on its end.
  std::vector<vec3> points = {r.net.findNode(road.a)->pos};
  points.insert(points.end(), road.ctrl.begin(), road.ctrl.end());
  points.push_back(r.net.findNode(road.b)->pos);
  for (size_t i = 1; i < points.size(); ++i) {
    const float plan = std::hypot(points[i].x - points[i - 1].x, points[i].z - points[i - 1].z);
    // 36.7 m divides into 4 steps of about 9.2 m, so 5 m leaves room while points stacked on the
    // end would fail.
    EXPECT_GT(plan, 5.0f) << i;
    // The road climbs 3.67 m over 36.7 m, a slope of 0.1. The limit of 0.11 leaves a small margin.
    EXPECT_LT(points[i].y - points[i - 1].y, 0.11f * plan) << i;
  }
  EXPECT_NEAR(points.back().y, 3.67f, 1e-3f);
  // The length along the slope is the root of 36.7² + 3.67², about 36.9 m.
  EXPECT_NEAR(r.net.buildRoadCurve(road).length, 36.9f, 0.5f);
}
