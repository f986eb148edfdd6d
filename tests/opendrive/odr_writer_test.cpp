/*
 * Exports small networks as OpenDRIVE and checks the document, the statistics and the files left
 * on disk. Tests of content take the text from exportToText and search it, parse it with pugixml
 * or compare it with fixed text. Tests of file handling first fill a GeoCache by update(net), then
 * call exportOpenDrive on a path in a TempFolder. There openDriveText is the reference: for the
 * same network and cache the file must hold exactly its bytes. Failure cases preset the target
 * file, and in places the statistics, so that a change made by a failed export shows.
 */
#include "opendrive/odr_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>

#include "files/replace_file.h"
#include "geometry/grid_map.h"
#include "odr_fixtures.h"
#include "odr_structure.h"
#include "opendrive/odr_text.h"
#include "support/file_size_limit.h"
#include "support/golden.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

// Returns the piece from the first match of from through the first to after it, both markers
// included. Without from the result is empty; without to it runs to the end of the text.
std::string between(const std::string& text, const std::string& from, const std::string& to) {
  const size_t a = text.find(from);
  if (a == std::string::npos) return {};
  const size_t b = text.find(to, a + from.size());
  return text.substr(a, b == std::string::npos ? std::string::npos : b + to.size() - a);
}

// Three streets from the west, each ending at the node: the connecting
// roads start east of every piece of the streets.
Network streetsEndingTogether() {
  // The centre is the origin and each far node lies 90 m away, so the arms start at x = -77.9, -90
  // and -77.9 and all run towards +x.
  Network net;
  const uint32_t centre = net.addNode(vec3(0.0f));
  for (const float degrees : {150.0f, 180.0f, 210.0f}) {
    const float a = degrees * 3.14159265f / 180.0f;
    net.addRoad(net.addNode(vec3(90.0f * std::cos(a), 0.0f, 90.0f * std::sin(a))), centre,
                streetAt50());
  }
  return net;
}

// Compared byte for byte, so indentation, attribute order and line ends all count. With no
// geometry the four bounds are written as plain zeros.
const char* const kEmptyDocument =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<OpenDRIVE>\n"
    "  <header revMajor=\"1\" revMinor=\"6\" name=\"Tarvane export\" version=\"1.0\" north=\"0\" "
    "south=\"0\" east=\"0\" west=\"0\" vendor=\"Tarvane\">\n"
    "  </header>\n"
    "</OpenDRIVE>\n";

}  // namespace

TEST(OdrWriter, EmptyMapIsJustTheHeader) {
  const OdrExportResult r = exportToText(Network{});
  EXPECT_EQ(r.text, kEmptyDocument);
  EXPECT_EQ(r.stats.roads, 0);
  EXPECT_EQ(r.stats.connectingRoads, 0);
  EXPECT_EQ(r.stats.junctions, 0);
  EXPECT_EQ(r.stats.signals, 0);
  EXPECT_TRUE(r.stats.roadMap.empty());
  EXPECT_EQ(r.stats.maxDeviation, 0.0);
}

// The minor version is held to 6..8: 5 and -3 give 6, 9 gives 8. Putting the written attribute
// back to 6 must then restore the base text exactly, which proves that nothing else depends on the
// version.
TEST(OdrWriter, MinorVersionIsClampedAndChangesNothingElse) {
  const struct {
    int32_t asked;
    const char* written;
  } cases[] = {{5, "6"}, {6, "6"}, {7, "7"}, {8, "8"}, {9, "8"}, {-3, "6"}};
  const StraightRoad road(60.0f);
  const std::string base = exportToText(road.net, 6).text;
  for (const auto& c : cases) {
    std::string text = exportToText(road.net, c.asked).text;
    const std::string attr = std::string("revMinor=\"") + c.written + "\"";
    EXPECT_NE(text.find(attr), std::string::npos) << c.asked;
    text.replace(text.find(attr), attr.size(), "revMinor=\"6\"");
    EXPECT_EQ(text, base) << c.asked;
  }
}

TEST(OdrWriter, AttributionCommentIsEscapedAndWellFormed) {
  // XML forbids two hyphens in a row inside a comment, so a space goes between them: "a---b-"
  // becomes "a- - -b-". The last hyphen may stay because a space precedes the closing mark.
  // Control characters are dropped, but a tab is legal and kept.
  const struct {
    const char* attribution;
    const char* comment;  // null: no comment line
  } cases[] = {
      {"", nullptr},
      {"a & b", "<!-- a &amp; b -->\n"},
      {"(c) OSM -- contributors", "<!-- (c) OSM - - contributors -->\n"},
      {"a---b-", "<!-- a- - -b- -->\n"},
      {"tab\there\x01\x1f <x>", "<!-- tab\there &lt;x&gt; -->\n"},
  };
  for (const auto& c : cases) {
    Network net;
    net.attribution = c.attribution;
    const std::string text = exportToText(net).text;
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const std::string afterDecl = text.substr(decl.size());
    if (c.comment) {
      // A reverse search from position 0 can match only at the start, so the comment must come
      // directly after the XML declaration.
      EXPECT_EQ(afterDecl.rfind(c.comment, 0), 0u) << c.attribution;
    } else {
      EXPECT_EQ(text, kEmptyDocument);
    }
    EXPECT_EQ(odrStructureProblem(text), "") << c.attribution;
  }
}

TEST(OdrWriter, ControlCharactersInNamesLeaveTheFileWellFormed) {
  // A JSON map may hold "\u0001" in any text; XML 1.0 cannot.
  Network net = StraightRoad(50.0f).net;
  net.attribution = std::string("x\x01y");
  const std::string text = exportToText(net).text;
  EXPECT_EQ(text.find('\x01'), std::string::npos);
  EXPECT_EQ(odrStructureProblem(text), "");
}

// Two roads are refused: one between nodes 5 cm apart, and one that leaves and enters the same
// node. Both are added before the good road, so any id or map entry they used up would show in its
// number.
TEST(OdrWriter, RoadsThatCannotBeExportedLeaveNoTrace) {
  Network net;
  const uint32_t a = net.addNode(vec3(0.0f));
  const uint32_t b = net.addNode(vec3(0.05f, 0.0f, 0.0f));
  const uint32_t c = net.addNode(vec3(100.0f, 0.0f, 0.0f));
  const Profile street = presetNamed("2-lane street");
  const uint32_t tooShort = net.addRoad(a, b, street);
  const uint32_t loop = net.addRoad(c, c, street);
  // Without control points a curve from c to c would have no length; these two give the loop a
  // real extent.
  net.findRoad(loop)->ctrl = {vec3(120.0f, 0.0f, 20.0f), vec3(140.0f, 0.0f, -20.0f)};
  const uint32_t kept = net.addRoad(b, c, street);
  const OdrExportResult r = exportToText(net);
  EXPECT_EQ(r.stats.roads, 1);
  ASSERT_EQ(r.stats.roadMap.size(), 1u);
  EXPECT_EQ(r.stats.roadMap.count(kept), 1u);
  EXPECT_EQ(r.stats.roadMap.count(tooShort), 0u);
  EXPECT_EQ(r.stats.roadMap.count(loop), 0u);
  // Written ids count exported roads only, so the third road added gets id 1.
  EXPECT_EQ(r.stats.roadMap.at(kept).road, 1);
  EXPECT_NE(r.text.find("<road name=\"road " + std::to_string(kept) + "\""), std::string::npos);
  EXPECT_EQ(r.text.find("<road name=\"road " + std::to_string(loop) + "\""), std::string::npos);
}

TEST(OdrWriter, RoadMapNamesTheWrittenRoad) {
  const TJunction t;
  const OdrExportResult r = exportToText(t.net);
  ASSERT_EQ(r.stats.roadMap.size(), 3u);
  int32_t expectedId = 1;
  for (const Road& road : t.net.roads) {  // ids in network order
    // at() throws when a road is missing from the map, so a lost entry fails the test instead of
    // being created empty.
    const OdrRoadRef& ref = r.stats.roadMap.at(road.id);
    EXPECT_EQ(ref.road, expectedId++);
    EXPECT_LT(ref.length, 49.0);  // trimmed by the junction's setback
    // Lanes left of the reference line have positive ids and those on the right negative ones,
    // listed here from left to right. The centre lane 0 has no entry.
    EXPECT_EQ(ref.laneIds, (std::vector<int32_t>{2, 1, -1, -2}));
    // The length and the id must stand side by side in the same road tag, which ties the reported
    // length to that very road and to the digits written.
    EXPECT_NE(r.text.find("length=\"" + odrNumber(ref.length) + "\" id=\"" +
                          std::to_string(ref.road) + "\""),
              std::string::npos);
  }
}

TEST(OdrWriter, BoundsAreTheGeometryStartPoints) {
  const StraightRoad road(100.0f);
  // Cut down to the header tag, so that a match cannot come from a road further on.
  const std::string header = between(exportToText(road.net).text, "<header", ">");
  // Three pieces start at x = 0, 33.3 and 66.7; the end point does not count.
  EXPECT_NE(header.find("north=\"0\" south=\"0\" east=\"66.6666"), std::string::npos) << header;
  EXPECT_NE(header.find("west=\"0\""), std::string::npos) << header;
}

TEST(OdrWriter, SuccessiveExportsAreIdenticalAndTheFileIsTheText) {
  const Network net = curvedBankedRoad();
  GeoCache cache = windowlessCache();
  cache.update(net);
  TempFolder t;
  const std::string p1 = t / "one.xodr", p2 = t / "two.xodr";
  // A preset value shows that a successful export leaves the error string alone. The second call
  // passes null for both outputs, which must be allowed.
  std::string error = "untouched";
  OdrStats stats;
  ASSERT_TRUE(exportOpenDrive(net, cache, p1, &error, &stats));
  ASSERT_TRUE(exportOpenDrive(net, cache, p2, nullptr, nullptr));
  EXPECT_EQ(error, "untouched");
  EXPECT_EQ(stats.roads, 1);
  EXPECT_EQ(readBytes(p1), readBytes(p2));
  OdrStats again;
  EXPECT_EQ(readBytes(p1), openDriveText(net, cache, again));
  // No temporary file is left beside the target.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(t.path)) files += e.is_regular_file();
  EXPECT_EQ(files, 2);
}

// The export reads no lane line of the roads' paint: a cache built without
// them (as the export command builds it) writes the same bytes, stop lines,
// arrows and other tagged markings included.
TEST(OdrWriter, RoadLaneLinesArePaintedForNothing) {
  // The grid needs furnished roads: the test has to see other markings survive while the lane
  // lines go.
  const Network net = furnishedGrid(60);
  GeoCache full = windowlessCache();
  full.update(net);
  GeoCache bare = windowlessCache();
  bare.paintLaneLines = false;
  bare.update(net);
  size_t fullPaint = 0, barePaint = 0;
  int32_t lines = 0, markings = 0;
  for (const auto& [id, geo] : bare.roads) {
    barePaint += geo.mesh.paint.vertices.size();
    for (const MeshTag& tag : geo.mesh.tags) {
      // Both counts rely on the numeric order of the tag kinds: lane lines come up to
      // kLaneLineTag, and the other markings fill the range from kStopLineTag to kTextTag.
      lines += tag.kind <= kLaneLineTag;
      markings += tag.kind >= kStopLineTag && tag.kind <= kTextTag;
    }
  }
  for (const auto& [id, geo] : full.roads) fullPaint += geo.mesh.paint.vertices.size();
  EXPECT_EQ(lines, 0);
  // Guards the comparison below: with no markings in the bare cache, equal texts would say nothing
  // about stop lines or arrows.
  EXPECT_GT(markings, 0);
  EXPECT_LT(barePaint, fullPaint);
  OdrStats a, b;
  EXPECT_EQ(openDriveText(net, bare, a), openDriveText(net, full, b));
}

TEST(OdrWriter, FailedWritesReportThePathAndKeepStatsAndOldFiles) {
  const StraightRoad road(50.0f);
  GeoCache cache = windowlessCache();
  cache.update(road.net);
  TempFolder t;
  OdrStats stats;
  // A marker value: both failed exports below must leave it at 42.
  stats.roads = 42;
  std::string error;
  // The parent folders do not exist, so the file cannot even be started. The message differs from
  // the one below, where the target is in the way.
  const std::string missing = t / "no/such/folder/out.xodr";
  EXPECT_FALSE(exportOpenDrive(road.net, cache, missing, &error, &stats));
  EXPECT_EQ(error, "cannot write " + missing);
  EXPECT_EQ(stats.roads, 42);

  // A folder in the target's place cannot be replaced; what it holds stays.
  const std::string kept = t.file("busy.xodr/inside.txt", "old");
  const std::string busy = t / "busy.xodr";
  error.clear();
  EXPECT_FALSE(exportOpenDrive(road.net, cache, busy, &error, &stats));
  EXPECT_EQ(error, "write failed: " + busy);
  EXPECT_EQ(stats.roads, 42);
  EXPECT_EQ(readBytes(kept), "old");
  int entries = 0;
  // The iterator does not descend into folders, so inside.txt is not counted.
  for (const auto& e : std::filesystem::directory_iterator(t.path)) entries += bool(e.exists());
  EXPECT_EQ(entries, 1);  // busy.xodr/ alone, no temporary file
}

TEST(OdrWriter, ADocumentOfManyBuffersIsTheTextOrLeavesTheOldFileWhole) {
  // Several buffers' worth, so that the file is written in pieces.
  const Network net = gridMap(600);
  GeoCache cache = windowlessCache();
  cache.update(net);
  OdrStats textStats;
  const std::string text = openDriveText(net, cache, textStats);
  // The limit below allows one buffer and 4096 bytes. A text of more than two buffers is therefore
  // sure to hit it after some output has already been written.
  ASSERT_GT(text.size(), 2 * ReplacingFile::kBufferBytes);
  TempFolder t;
  const std::string path = t.file("grid.xodr", "old");
  OdrStats stats;
  std::string error;
  {
    // Past the limit midway through: the write fails with the system's
    // reason, where the signal would otherwise end the process.
    const FileSizeLimit limit(ReplacingFile::kBufferBytes + 4096);
    const bool written = exportOpenDrive(net, cache, path, &error, &stats);
    EXPECT_FALSE(written);
  }
  EXPECT_EQ(error, "cannot write " + path + ": File too large");
  EXPECT_EQ(readBytes(path), "old");
  EXPECT_EQ(stats.roads, 0);
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(t.path)) files += e.is_regular_file();
  EXPECT_EQ(files, 1);  // no temporary file left

  ASSERT_TRUE(exportOpenDrive(net, cache, path, &error, &stats)) << error;
  // Compared as a plain truth value, so a mismatch does not print two whole documents.
  EXPECT_TRUE(readBytes(path) == text);
  EXPECT_EQ(stats.roads, textStats.roads);

  // A check's own temporary file takes the same text in place.
  const std::string scratch = t.file("scratch.xodr", std::string(text.size() + 100, 'o'));
  OdrOptions options;
  options.scratchFile = true;
  OdrStats scratchStats;
  ASSERT_TRUE(exportOpenDrive(net, cache, scratch, &error, &scratchStats, options)) << error;
  EXPECT_TRUE(readBytes(scratch) == text);
  EXPECT_EQ(scratchStats.roads, textStats.roads);
  files = 0;
  for (const auto& e : std::filesystem::directory_iterator(t.path)) files += e.is_regular_file();
  // The grid and the scratch file; neither export left another one.
  EXPECT_EQ(files, 2);
}

TEST(OdrWriter, RoadsTheJunctionsMakeAreWrittenInOrderAndCountInTheBounds) {
  // Connecting roads, ring pieces and lane-split connections wait in a
  // temporary file until the map's roads are written; the file must be the
  // text, and the header's bounds must count their plan views too.
  const struct {
    const char* name;
    Network net;
  } cases[] = {
      {"roundabout", fourArms(ControlRoundabout).net},
      {"lane split", laneSplitHighway()},
      {"signal program", programJunction()},
      {"random", randomMap(120)},
      {"streets ending together", streetsEndingTogether()},
  };
  int widened = 0;  // cases whose bounds the junctions' roads widen
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GeoCache cache = windowlessCache();
    cache.update(c.net);
    OdrStats textStats;
    const std::string text = openDriveText(c.net, cache, textStats);
    TempFolder t;
    const std::string path = t / "out.xodr";
    std::string error;
    OdrStats stats;
    ASSERT_TRUE(exportOpenDrive(c.net, cache, path, &error, &stats)) << error;
    EXPECT_TRUE(readBytes(path) == text);
    EXPECT_GT(stats.connectingRoads, 0);
    EXPECT_EQ(stats.connectingRoads, textStats.connectingRoads);
    EXPECT_EQ(odrStructureProblem(text), "");

    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(text.c_str()));
    // Each minimum starts huge and each maximum hugely negative, so the first point read replaces
    // them all.
    double all[4] = {1e300, -1e300, 1e300, -1e300};  // west, east, south, north
    double mapRoads[4] = {1e300, -1e300, 1e300, -1e300};
    for (const pugi::xml_node road : doc.child("OpenDRIVE").children("road")) {
      // Roads of the map are named "road " and their id, which sets them apart from the roads made
      // for junctions.
      const bool fromMap = std::string(road.attribute("name").value()).rfind("road ", 0) == 0;
      for (const pugi::xml_node g : road.child("planView").children("geometry")) {
        const double x = g.attribute("x").as_double(), y = g.attribute("y").as_double();
        // A map road widens both boxes. For any other road the list holds the same box twice,
        // which is harmless because taking a minimum or maximum again changes nothing.
        for (double* b : {all, fromMap ? mapRoads : all}) {
          b[0] = std::min(b[0], x);
          b[1] = std::max(b[1], x);
          b[2] = std::min(b[2], y);
          b[3] = std::max(b[3], y);
        }
      }
    }
    const pugi::xml_node header = doc.child("OpenDRIVE").child("header");
    // Compared as text: the bounds must be printed with the same number format as odrNumber, not
    // merely be close.
    EXPECT_EQ(header.attribute("west").value(), odrNumber(all[0]));
    EXPECT_EQ(header.attribute("east").value(), odrNumber(all[1]));
    EXPECT_EQ(header.attribute("south").value(), odrNumber(all[2]));
    EXPECT_EQ(header.attribute("north").value(), odrNumber(all[3]));
    widened += !std::equal(all, all + 4, mapRoads);
  }
  // At least one case must have junction roads reaching past the map's roads. Otherwise a header
  // that left them out would pass every check above.
  EXPECT_GT(widened, 0);
}

TEST(OdrWriter, GeoreferenceLines) {
  auto origin = [](int32_t crs, double scale, double north, double height0) {
    GeoOrigin o;
    o.valid = true;
    o.lat = 48.137154;
    o.lon = 11.576124;
    o.crs = crs;
    o.scale = scale;
    o.north = north;
    o.height0 = height0;
    return o;
  };
  const std::string tmerc =
      "+proj=tmerc +lat_0=48.137154000 +lon_0=11.576124000 +k=1 +x_0=0 +y_0=0 +datum=WGS84 "
      "+units=m +no_defs";
  // The scale enters the local projection as its inverse: scale 2 gives k = 0.5.
  const std::string tmercHalf =
      "+proj=tmerc +lat_0=48.137154000 +lon_0=11.576124000 +k=0.5 +x_0=0 +y_0=0 +datum=WGS84 "
      "+units=m +no_defs";
  // Longitude 11.576 lies in the zone from 6 to 12 degrees east, which is 32. This string has no
  // scale term, so scale 2 leaves it unchanged.
  const std::string utm = "+proj=utm +zone=32 +datum=WGS84 +units=m +no_defs";
  // Scale, north and height are all set, so only the valid flag can be what suppresses the lines.
  GeoOrigin invalid = origin(0, 2.0, 90.0, 5.0);
  invalid.valid = false;
  // The offset line appears only where it is needed: for a turned north, for a height, and in the
  // UTM case, which carries the origin's easting and northing. Its heading is minus north in
  // radians, so 90 gives -1.570796327 and zero prints as -0.000000000.
  const struct {
    const char* name;
    GeoOrigin origin;
    std::string expected;
  } table[] = {
      {"none", invalid, ""},
      {"local", origin(0, 1.0, 0.0, 0.0),
       "    <geoReference><![CDATA[" + tmerc + "]]></geoReference>\n"},
      {"local scale 2", origin(0, 2.0, 0.0, 0.0),
       "    <geoReference><![CDATA[" + tmercHalf + "]]></geoReference>\n"},
      {"north 90", origin(0, 1.0, 90.0, 0.0),
       "    <geoReference><![CDATA[" + tmerc +
           "]]></geoReference>\n    <offset x=\"0.0000\" y=\"0.0000\" z=\"0.0000\" "
           "hdg=\"-1.570796327\"/>\n"},
      {"height alone", origin(0, 1.0, 0.0, 512.25),
       "    <geoReference><![CDATA[" + tmerc +
           "]]></geoReference>\n    <offset x=\"0.0000\" y=\"0.0000\" z=\"512.2500\" "
           "hdg=\"-0.000000000\"/>\n"},
      {"utm scale 2", origin(1, 2.0, 0.0, 0.0),
       "    <geoReference><![CDATA[" + utm +
           "]]></geoReference>\n    <offset x=\"691650.3668\" y=\"5334754.2466\" z=\"0.0000\" "
           "hdg=\"-0.000000000\"/>\n"},
  };
  for (const auto& c : table) {
    Network net;
    net.geoOrigin = c.origin;
    const std::string text = exportToText(net).text;
    // 18 is the length of the searched string including its line end, so the slice starts on the
    // line after the header tag and is empty when nothing is written.
    const size_t open = text.find("vendor=\"Tarvane\">\n") + 18;
    const size_t close = text.find("  </header>\n");
    EXPECT_EQ(text.substr(open, close - open), c.expected) << c.name;
    EXPECT_EQ(odrStructureProblem(text), "") << c.name;
  }
}

TEST(OdrWriter, WidthChangesLandWhereTheMapHasThemOnASteepRoad) {
  // 10 % grade: the curve is 0.5 % longer than its plan.
  Network net;
  const uint32_t a = net.addNode(vec3(0.0f, 0.0f, 0.0f));
  const uint32_t b = net.addNode(vec3(200.0f, 20.0f, 0.0f));
  Profile p = presetNamed("2-lane street");
  // The distances 100 and 120 are measured along the sloping curve, while the file measures s in
  // plan. The lane gains 1 m between the two points.
  p.addWidthPoint(2, 1, 100.0f, 0.0f, TaperStraight);
  p.addWidthPoint(2, 1, 120.0f, 1.0f, TaperStraight);
  net.addRoad(a, b, p);
  const OdrExportResult r = exportToText(net);
  EXPECT_EQ(odrStructureProblem(r.text), "");
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(r.text.c_str()));
  const pugi::xml_node road = doc.child("OpenDRIVE").child("road");
  // 1 / sqrt(1.01) is about 0.99504, so 100 m on the curve is 99.504 m in plan and 120 m is
  // 119.404 m. Distances written unconverted would be off by about half a metre, far beyond the
  // 0.01 tolerance.
  const double grade = 0.1, planPerCurve = 1.0 / std::sqrt(1.0 + grade * grade);
  EXPECT_NEAR(road.attribute("length").as_double(), 200.0, 0.01);
  pugi::xml_node lane;
  for (const pugi::xml_node& l : road.child("lanes").child("laneSection").child("right").children())
    if (l.attribute("id").as_int() == -1) lane = l;
  ASSERT_TRUE(lane);
  std::vector<double> starts;
  for (const pugi::xml_node& w : lane.children("width"))
    starts.push_back(w.attribute("sOffset").as_double());
  // One record for the width at the start and one for each of the two points added.
  ASSERT_EQ(starts.size(), 3u);
  const double curveLength = 200.0 / planPerCurve;
  EXPECT_NEAR(curveLength, 201.0, 0.01);
  EXPECT_NEAR(starts[1], 100.0 * planPerCurve, 0.01);
  EXPECT_NEAR(starts[2], 120.0 * planPerCurve, 0.01);
  // The widened lane is 1 m wider from there on, read at the road's end.
  const pugi::xml_node last = lane.children("width").begin()->next_sibling().next_sibling();
  // A width record is a cubic in the distance from its own start, so the road's end is about 80.6
  // m into the last one. The result is the 3.5 m lane plus the added metre.
  const double h = 200.0 - starts[2];
  const double wEnd = last.attribute("a").as_double() + last.attribute("b").as_double() * h +
                      last.attribute("c").as_double() * h * h +
                      last.attribute("d").as_double() * h * h * h;
  EXPECT_NEAR(wEnd, 4.5, 1e-3);
}

TEST(OdrWriter, GoldenCurvedBankedRoad) {
  const OdrExportResult r = exportToText(curvedBankedRoad());
  EXPECT_EQ(odrStructureProblem(r.text), "");
  // Checked apart from the golden text, so a newly recorded golden file cannot hide a reference
  // line more than 2 cm off the road.
  EXPECT_LE(r.stats.maxDeviation, 0.02);
  const std::string golden = std::string(TARVANE_TEST_DATA) + "/golden/curved_banked_road.xodr";
  expectGolden(golden, r.text);
}

// A node near the top of the float range makes a curve whose lengths
// overflow: the export refuses such heights, as the map reader refuses
// positions that are not numbers, and writes nothing.
TEST(OdrWriter, AbsurdHeightsAreRefused) {
  // The heights cover both signs and both places a height can come from, a node and a control
  // point. The limit itself is allowed: exactly 1e6 exports. A null error means that the export
  // must succeed.
  const struct {
    const char* name;
    float nodeHeight;
    float ctrlHeight;  // of a control point in the middle
    const char* error;
  } cases[] = {
      {"node near the float range", 1.1e38f, 0.0f,
       "node 2: height 1.1e+38 m is beyond \u00b11000000 m"},
      {"node below", -2e6f, 0.0f, "node 2: height -2e+06 m is beyond \u00b11000000 m"},
      {"control point", 0.0f, 5e6f, "road 3: height 5e+06 m is beyond \u00b11000000 m"},
      {"a million metres is a height", 1e6f, 0.0f, nullptr},
  };
  for (const auto& c : cases) {
    StraightRoad road(100.0f);
    // Only one end is raised, so the message must name this node, or the road when its control
    // point is at fault.
    road.net.findNode(road.b)->pos.y = c.nodeHeight;
    road.net.findRoad(road.road)->ctrl.push_back(vec3(50.0f, c.ctrlHeight, 0.0f));
    road.net.tunnels.push_back({road.net.nextId++, road.road, 10.0f, 60.0f});
    // The heights are checked before any geometry is read: a curve a
    // million metres high takes long to build and is not needed here.
    const GeoCache noGeometry = windowlessCache();
    TempFolder t;
    std::string error;
    OdrStats stats;
    const bool written = exportOpenDrive(road.net, noGeometry, t / "out.xodr", &error, &stats);
    // The accepted case must return true even though the cache was never updated for this network.
    EXPECT_EQ(written, c.error == nullptr) << c.name;
    if (c.error) {
      EXPECT_EQ(error, c.error) << c.name;
      EXPECT_FALSE(std::filesystem::exists(t / "out.xodr")) << c.name;
    }
  }
}
