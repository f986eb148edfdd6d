/*
 * Checks the OpenDRIVE inspector without a window: following the map selection, timing and running
 * the export, the texts of its lists and tables, and the lines it draws over the map. Tests of
 * what is shown work mainly from a fixed document parsed into an XodrMap, whose numbers give the
 * expected strings. Export tests build a small street network, point TMPDIR at an emptied
 * directory and call reexportOdr, which leaves either a map or an error in the inspector. The
 * inspector carries the state between calls: selection, last followed item, last exported edit and
 * its time.
 */
#include "opendrive/odr_inspector.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "geometry/geo_cache.h"
#include "odr_fixtures.h"

using namespace tarvane;
namespace fs = std::filesystem;

namespace {

// Hand-written roads and a junction that show one thing each.
constexpr const char* kInspectFixture = R"(<?xml version="1.0"?>
<OpenDRIVE>
 <header revMajor="1" revMinor="6"/>
 <road id="1" name="road 7" length="100" junction="-1" rule="LHT">
  <link>
   <predecessor elementType="road" elementId="7" contactPoint="start"/>
   <successor elementType="junction" elementId="12"/>
  </link>
  <type s="0" type="town"/>
  <type s="50" type="rural"/>
  <planView>
   <geometry s="0" x="0" y="0" hdg="0" length="20"><line/></geometry>
   <geometry s="20" x="20" y="0" hdg="0" length="30"><arc curvature="-0.02"/></geometry>
   <geometry s="50" x="45" y="-10" hdg="-0.6" length="20"><line/></geometry>
   <geometry s="70" x="60" y="-20" hdg="-0.6" length="30">
    <paramPoly3 aU="0" bU="30" cU="0" dU="0" aV="0" bV="0" cV="0" dV="0" pRange="normalized"/>
   </geometry>
  </planView>
  <lanes>
   <laneOffset s="0" a="0.5" b="0" c="0" d="0"/>
   <laneSection s="0">
    <left>
     <lane id="1" type="driving" level="true">
      <link><successor id="-2"/></link>
      <width sOffset="0" a="3.5" b="-0.00833333333" c="0" d="0"/>
      <roadMark sOffset="0" type="solid" color="white"/>
     </lane>
    </left>
    <center>
     <lane id="0" type="none"><roadMark sOffset="0" type="broken" color="standard"/></lane>
    </center>
    <right>
     <lane id="-2" type="sidewalk"><width sOffset="0" a="2" b="0" c="0" d="0"/></lane>
     <lane id="-1" type="driving">
      <link><predecessor id="-1"/><successor id="-1"/></link>
      <width sOffset="0" a="3.0" b="0.000001" c="0" d="0"/>
      <roadMark sOffset="0" type="solid" color="standard"/>
      <roadMark sOffset="10" type="broken" color="yellow"/>
     </lane>
    </right>
   </laneSection>
   <laneSection s="60">
    <center><lane id="0" type="none"/></center>
    <right><lane id="-1" type="driving"><width sOffset="0" a="3" b="0" c="0" d="0"/></lane></right>
   </laneSection>
  </lanes>
  <objects>
   <object id="o2" name="post" type="pole" s="10" t="-4" length="0.2" width="0.2" height="1"/>
   <object id="o1" name="rail" type="barrier" s="5" t="2" length="1" width="0.3" height="0.8">
    <repeat s="5" length="20" distance="0" tStart="2" tEnd="2"/>
   </object>
  </objects>
  <signals>
   <signal id="s1" name="stop" s="30" t="-3" country="DE" type="206" subtype="-1"
           orientation="+" dynamic="no"/>
  </signals>
 </road>
 <road id="2" name="spiral" length="50" junction="-1">
  <planView>
   <geometry s="0" x="0" y="50" hdg="0" length="50"><spiral curvStart="0" curvEnd="0.01"/></geometry>
  </planView>
  <elevationProfile><elevation s="0" a="0" b="0" c="0.012" d="-0.00016"/></elevationProfile>
  <lanes><laneSection s="0"><center><lane id="0" type="none"/></center></laneSection></lanes>
 </road>
 <road id="12" name="road 12" length="10" junction="-1">
  <planView><geometry s="0" x="0" y="90" hdg="0" length="10"><poly3 a="0" b="0" c="0" d="0"/></geometry></planView>
 </road>
 <road id="3" name="road 5" length="10" junction="12">
  <planView><geometry s="0" x="0" y="70" hdg="0" length="10"><line/></geometry></planView>
 </road>
 <road id="4" name="road 99" length="10" junction="-1">
  <planView><geometry s="0" x="0" y="80" hdg="0" length="10"><line/></geometry></planView>
 </road>
 <road id="10" name="road 14" length="10" junction="-1">
  <planView><geometry s="0" x="0" y="100" hdg="0" length="10"><line/></geometry></planView>
 </road>
 <junction id="12" name="junction 12">
  <connection id="10" incomingRoad="1" connectingRoad="3" contactPoint="end">
   <laneLink from="-1" to="-1"/><laneLink from="1" to="2"/>
  </connection>
  <connection id="2" incomingRoad="4" connectingRoad="3" contactPoint="start"/>
  <controller id="c2"/>
  <controller id="c1"/>
 </junction>
 <junction id="3" name="junction 112"/>
</OpenDRIVE>
)";

// Parses the text anew on each call, so a test may change or drop its map without touching
// another's. Pointers taken from the map, such as road("1"), hold only while it lives.
std::unique_ptr<XodrMap> fixtureMap() {
  return std::make_unique<XodrMap>(readXodrText(kInspectFixture));
}

// Returns the first row with the label. A missing row gives a text naming the label, so the
// comparison fails readably instead of stopping the test.
std::string rowValue(const std::vector<OdrDetailRow>& rows, const std::string& label) {
  for (const OdrDetailRow& r : rows)
    if (r.label == label) return r.value;
  return "<no row " + label + ">";
}

// TMPDIR set for the scope of a test, then restored.
struct TempDirScope {
  std::string saved;
  // Kept apart from saved, because a TMPDIR set to an empty string must be restored as set, not
  // removed.
  bool had = false;
  // The old value is copied before setenv, which may invalidate the pointer getenv returned. The
  // environment belongs to the whole process, so scopes must nest and must not overlap between
  // threads.
  explicit TempDirScope(const std::string& dir) {
    if (const char* t = getenv("TMPDIR")) {
      had = true;
      saved = t;
    }
    setenv("TMPDIR", dir.c_str(), 1);
  }
  ~TempDirScope() {
    if (had)
      setenv("TMPDIR", saved.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
};

// Clears what an earlier run left, so a later check for an empty directory sees just this test's
// files. The base path itself comes from TMPDIR on POSIX systems, so call this before a
// TempDirScope takes effect; as the scope's constructor argument it is evaluated in time.
fs::path freshDir(const std::string& name) {
  const fs::path dir = fs::temp_directory_path() / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

}  // namespace

// Plain text order would put "100" before "2". Here the number decides first, with the empty id
// between -3 and 2, and equal numbers fall back to text: "+2" precedes "2" because '+' sorts
// before the digits, and "10" precedes "10a" as its prefix.
TEST(OdrInspectorIds, OrderByValueThenText) {
  std::vector<std::string> ids{"100", "10a", "2", "10", "", "-3", "+2"};
  std::sort(ids.begin(), ids.end(), odrIdLess);
  EXPECT_EQ(ids, (std::vector<std::string>{"-3", "", "+2", "2", "10", "10a", "100"}));
  // A run of digits too long for any integer still orders without overflow.
  EXPECT_TRUE(odrIdLess("5", "99999999999999999999999"));
}

// The map's ids and the file's ids differ, so a selection is matched through the written name: map
// road 14 is the element named "road 14", whose file id is 10. The number must match as a whole,
// which is why node 12 finds "junction 12" and not "junction 112".
TEST(OdrInspectorFollow, SelectionKindsPickTheWrittenElement) {
  struct Case {
    ItemRef selection;
    std::string road;
    std::string junction;
  };
  const Case cases[] = {
      {{ItemRoad, 7, -1}, "1", ""},         // "road 7" is file road 1
      {{ItemCurvePoint, 14, 2}, "10", ""},  // a road point shows its road
      {{ItemLane, 12, 0}, "12", ""},
      {{ItemNode, 12, -1}, "", "12"},  // not "junction 112"
      {{ItemNode, 112, -1}, "", "3"},
      {{ItemNode, 2, -1}, "2", ""},   // no junction ends in " 2": unchanged
      {{ItemRoad, 99, -1}, "4", ""},  // file road 4 is named "road 99"
      {{ItemDecal, 7, -1}, "2", ""},  // other kinds change nothing
  };
  for (const Case& c : cases) {
    OdrInspector in;
    in.map = fixtureMap();
    // Starting from a road that is already selected tells "left unchanged" (still "2") from
    // "cleared" (empty).
    in.selectedRoad = "2";
    followOdrSelection(in, c.selection);
    EXPECT_EQ(in.selectedRoad, c.road) << c.selection.kind << " " << c.selection.id;
    EXPECT_EQ(in.selectedJunction, c.junction) << c.selection.kind << " " << c.selection.id;
    // The selection is remembered even when it matched nothing.
    EXPECT_EQ(in.followed, c.selection);
  }
}

// Walks through one inspector's states in order: following, stopped by goTo, ticked again, and
// moved by a new selection. Each step relies on the state left by the one before.
TEST(OdrInspectorFollow, AListClickStopsFollowingUntilTickedAndTheSelectionMoves) {
  OdrInspector in;
  in.map = fixtureMap();
  followOdrSelection(in, {ItemRoad, 7, -1});
  EXPECT_EQ(in.selectedRoad, "1");
  in.goTo(OdrTarget::Junction, "12");  // as a click in the list does
  EXPECT_FALSE(in.follow);
  EXPECT_EQ(in.selectedRoad, "");
  // With following off the shown junction stays, yet the selection is still recorded: after these
  // two calls followed holds road 7. That record is what makes the repeated road 7 below count as
  // no move once following is back on.
  followOdrSelection(in, {ItemRoad, 14, -1});
  followOdrSelection(in, {ItemRoad, 7, -1});
  EXPECT_EQ(in.selectedJunction, "12");
  EXPECT_EQ(in.followed, (ItemRef{ItemRoad, 7, -1}));
  // Ticked again: the selection last followed is still on the map, nothing moves.
  in.follow = true;
  followOdrSelection(in, {ItemRoad, 7, -1});
  EXPECT_EQ(in.selectedJunction, "12");
  // Road 12 differs from the remembered road 7, so the details move, and choosing a road clears
  // the junction.
  followOdrSelection(in, {ItemRoad, 12, -1});
  EXPECT_EQ(in.selectedRoad, "12");
  EXPECT_EQ(in.selectedJunction, "");
  // Without a read-back nothing is followed, not even remembered.
  OdrInspector empty;
  followOdrSelection(empty, {ItemRoad, 7, -1});
  EXPECT_EQ(empty.followed, ItemRef{});
}

// An id that is not in the map must leave both the selection and the follow flag alone, so a dead
// link does not switch following off. A successful jump fills one of the two selections and clears
// the other.
TEST(OdrInspectorFollow, GoToOnlyWhatTheReadBackHolds) {
  OdrInspector in;
  in.map = fixtureMap();
  in.goTo(OdrTarget::Road, "77");
  EXPECT_TRUE(in.follow);
  EXPECT_EQ(in.selectedRoad, "");
  // Junction 12 although a road 12 exists.
  in.selectedRoad = "1";
  in.goTo(OdrTarget::Junction, "12");
  EXPECT_EQ(in.selectedJunction, "12");
  EXPECT_EQ(in.selectedRoad, "");
  EXPECT_FALSE(in.follow);
}

// With the last attempt at 10.0 s, 11.0 s is a gap of exactly 1.0 and not yet due, while 11.01 s
// is. The counter is tested for being different, not larger, since counter 4 after 5 is due as
// well.
TEST(OdrInspectorExport, DueOnlyAfterAnEditTheIntervalAndTheRelease) {
  struct Case {
    int32_t counter;
    double now;
    bool leftDown;
    bool due;
  };
  // The last attempt: counter 5 at 10.0 s.
  const Case cases[] = {
      {5, 20.0, false, false},                          // nothing changed
      {6, 11.0, false, false},                          // exactly the interval is not more
      {6, 11.01, false, true}, {6, 30.0, true, false},  // held button
      {4, 12.0, false, true},                           // an undo moves it too
  };
  for (const Case& c : cases) {
    OdrInspector in;
    in.exportedEdit = 5;
    in.exportTime = 10.0;
    EXPECT_EQ(odrExportDue(in, c.counter, c.now, c.leftDown), c.due) << c.counter << " " << c.now;
  }
  // A new inspector exports on its first frame, even at time 0.
  EXPECT_TRUE(odrExportDue(OdrInspector{}, 0, 0.0, false));
}

// Plays frames at 60 per second against a made-up clock, so the result does not depend on how long
// an export really takes.
TEST(OdrInspectorExport, EditsInQuickSuccessionExportOnceAndNoneWhileHeld) {
  const TempDirScope tmp(freshDir("tarvane_inspect_burst").string());
  Network net = streetsInLine();
  GeoCache cache = windowlessCache();
  OdrInspector in;
  int32_t counter = 0;
  int32_t exports = 0;
  double lastExport = -1.0;
  // Takes the steps of one frame: ask whether an export is due, then run it with the same counter
  // and time, which reexportOdr stores for the next question.
  auto frameAt = [&](double now, bool held) {
    if (!odrExportDue(in, counter, now, held)) return;
    reexportOdr(in, net, cache, counter, now);
    ++exports;
    lastExport = now;
  };
  frameAt(0.0, false);
  ASSERT_EQ(exports, 1);
  // Without this first read-back the counts below would say nothing, so the test stops here and
  // prints the export's own error.
  ASSERT_TRUE(in.map) << in.error;
  // Three edits within half a second, a frame every 1/60 s.
  for (int32_t f = 1; f <= 150; ++f) {
    const double now = f / 60.0;
    // The edits fall at about 0.17, 0.33 and 0.58 s. The first export was at 0 s, so frame 60, at
    // exactly 1.0 s, is still too early and frame 61, at about 1.017 s, exports all three
    // together.
    if (f == 10 || f == 20 || f == 35) ++counter;
    frameAt(now, false);
  }
  EXPECT_EQ(exports, 2);
  EXPECT_GT(lastExport, 1.0);
  EXPECT_LT(lastExport, 1.1);
  // The one export took the counter's latest value, so the frames from 62 to 150 find nothing new.
  EXPECT_EQ(in.exportedEdit, 3);
  // An edit while the button is held waits for its release.
  ++counter;
  // Frame 151 is already about 1.5 s after the last export, so the interval has passed and the
  // held button alone holds the export back.
  for (int32_t f = 151; f <= 400; ++f) frameAt(f / 60.0, true);
  EXPECT_EQ(exports, 2);
  // The first frame after the release exports at once; the interval does not start again.
  frameAt(401 / 60.0, false);
  EXPECT_EQ(exports, 3);
}

// Runs the whole way from network to file to parsed map, then checks that the temporary file is
// gone.
TEST(OdrInspectorExport, ReadsBackAndLeavesNoFileBehind) {
  const fs::path dir = freshDir("tarvane_inspect_clean");
  const TempDirScope tmp(dir.string());
  Network net = streetsInLine();
  GeoCache cache = windowlessCache();  // not built yet: the export builds it
  OdrInspector in;
  reexportOdr(in, net, cache, 3, 2.5);
  ASSERT_TRUE(in.map) << in.error;
  EXPECT_EQ(in.error, "");
  // The map holds both kinds of road in one list, whereas the statistics count connecting roads
  // apart from the others.
  EXPECT_EQ(in.stats.roads, int32_t(in.map->roads.size()) - in.stats.connectingRoads);
  EXPECT_EQ(in.exportedEdit, 3);
  EXPECT_EQ(in.exportTime, 2.5);
  EXPECT_TRUE(fs::is_empty(dir));
}

// One inspector goes through a failed export and then a good one, to show that the failure drops
// the old map, is remembered as an attempt, and clears its error on success.
TEST(OdrInspectorExport, AFailureIsShownKeepsNothingAndTheNextEditRetries) {
  const fs::path dir = freshDir("tarvane_inspect_fail");
  // A plain file standing where a directory is expected makes creating anything below it fail,
  // whatever rights the test runs with.
  const fs::path notADir = dir / "plain-file";
  // The unnamed stream closes at the end of this statement, so the file exists before TMPDIR
  // points to it.
  std::ofstream(notADir) << "x";
  Network net = streetsInLine();
  GeoCache cache = windowlessCache();
  OdrInspector in;
  {
    const TempDirScope tmp(notADir.string());
    in.map = fixtureMap();  // an earlier read-back is dropped
    reexportOdr(in, net, cache, 1, 5.0);
    EXPECT_FALSE(in.map);
    EXPECT_NE(in.error, "");
    // A failed attempt records its counter too. Otherwise the same broken export would run again
    // each time the interval passed.
    EXPECT_EQ(in.exportedEdit, 1);
    // Not retried until the map changes.
    EXPECT_FALSE(odrExportDue(in, 1, 60.0, false));
  }
  // The one entry left is the plain file made above, so the failed export added nothing.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  const TempDirScope tmp(dir.string());
  ASSERT_TRUE(odrExportDue(in, 2, 60.0, false));
  reexportOdr(in, net, cache, 2, 60.0);
  EXPECT_TRUE(in.map) << in.error;
  EXPECT_EQ(in.error, "");
}

// Here the temporary directory works and the network is what fails, so the cleanup on the writer's
// error path is tested.
TEST(OdrInspectorExport, AWriterFailureRemovesItsOwnFile) {
  const fs::path dir = freshDir("tarvane_inspect_writer");
  const TempDirScope tmp(dir.string());
  Network net = streetsInLine();
  GeoCache cache = windowlessCache();
  net.nodes.front().pos.y = 2e6f;  // beyond what the writer accepts
  OdrInspector in;
  reexportOdr(in, net, cache, 1, 1.5);
  EXPECT_FALSE(in.map);
  // rfind with position 0 looks at the start of the text alone, so this means "begins with": the
  // message must open with the node at fault.
  EXPECT_EQ(in.error.rfind("node ", 0), 0u) << in.error;
  EXPECT_TRUE(fs::is_empty(dir));
}

// Rows are sorted by the value of the id, so 10 follows 4. A connecting road shows its junction in
// place of its name: road 3 is named "road 5", yet its row reads "connection in junction 12".
TEST(OdrInspectorTexts, ListRowsSummaryAndFilter) {
  const std::unique_ptr<XodrMap> map = fixtureMap();
  std::vector<std::string> rows;
  for (const XodrRoad* r : odrSortedRoads(*map)) rows.push_back(odrRoadRowText(*r));
  EXPECT_EQ(rows,
            (std::vector<std::string>{"1  road 7", "2  spiral", "3  connection in junction 12",
                                      "4  road 99", "10  road 14", "12  road 12"}));
  std::vector<std::string> junctions;
  for (const XodrJunction* j : odrSortedJunctions(*map))
    junctions.push_back(odrJunctionRowText(*j));
  EXPECT_EQ(junctions, (std::vector<std::string>{"3  junction 112", "12  junction 12"}));
  struct Case {
    const char* filter;
    const char* row;
    bool shown;
  };
  // The filter is a case-sensitive search anywhere in the row text, id included, and an empty
  // filter shows each row.
  const Case cases[] = {{"", "1  road 7", true},         {"12", "12  road 12", true},
                        {"12", "3  junction 112", true}, {"12", "1  road 7", false},
                        {"Road", "1  road 7", false},    {"d 7", "1  road 7", true}};
  for (const Case& c : cases) EXPECT_EQ(odrRowShown(c.filter, c.row), c.shown) << c.filter;
  // The pane's rows, made once per read-back and picked again only for a new filter.
  OdrInspector in;
  in.map = fixtureMap();
  // Making the rows also fills the shown lists, so they are right here before any separate filter
  // call.
  odrMakeListRows(in);
  ASSERT_EQ(in.list.roads.size(), rows.size());
  EXPECT_EQ(in.list.roads[2].id, "3");
  EXPECT_EQ(in.list.roads[2].text, rows[2]);
  // Shown lists hold positions in list.roads, not road ids; position 4 is road 10.
  EXPECT_EQ(in.list.shownRoads, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
  std::snprintf(in.filter, sizeof in.filter, "12");
  odrFilterListRows(in);
  // "12" matches position 2 through "connection in junction 12" and position 5 through "12  road
  // 12".
  EXPECT_EQ(in.list.shownRoads, (std::vector<int32_t>{2, 5}));
  EXPECT_EQ(in.list.shownJunctions, (std::vector<int32_t>{0, 1}));
  in.filter[0] = 0;
  in.map.reset();
  // Made again without a map, the rows must be emptied, or the pane would go on listing roads that
  // no longer exist.
  odrMakeListRows(in);
  EXPECT_TRUE(in.list.roads.empty() && in.list.shownRoads.empty() && in.list.junctions.empty());
  OdrStats stats;
  stats.roads = 3;
  stats.connectingRoads = 6;
  stats.junctions = 1;
  stats.signals = 7;
  // In metres: 0.0166 m is 1.66 cm, which rounds to the 1.7 cm in the text.
  stats.maxDeviation = 0.0166;
  EXPECT_EQ(odrSummaryText(stats),
            "OpenDRIVE 1.6 as exported: 3 roads, 6 connecting roads, 1 junctions, 7 signals; "
            "reference lines within 1.7 cm of the roads");
}

// Values missing from the file get a text of their own: a road without a rule shows RHT, one
// without a type shows "-", and one without elevation is flat at 0.0. The geometry summary counts
// each kind, so two lines among other pieces read "2 line".
TEST(OdrInspectorTexts, RoadHeaderRows) {
  const std::unique_ptr<XodrMap> map = fixtureMap();
  const std::vector<OdrDetailRow> road = odrRoadRows(*map->road("1"));
  EXPECT_EQ(rowValue(road, "Road ID"), "1");
  EXPECT_EQ(rowValue(road, "Name"), "road 7");
  EXPECT_EQ(rowValue(road, "Length"), "100.00 m");
  EXPECT_EQ(rowValue(road, "Junction"), "none (-1)");
  EXPECT_EQ(rowValue(road, "Rule"), "LHT");
  EXPECT_EQ(rowValue(road, "Type"), "town from 0 m, rural from 50 m");
  EXPECT_EQ(rowValue(road, "Reference line"), "1 arc, 2 line, 1 paramPoly3");
  EXPECT_EQ(rowValue(road, "Elevation"), "0.0 -> 0.0 m (0.0 to 0.0)");
  EXPECT_EQ(rowValue(road, "Lane sections"), "2");
  // 0 m to 10 m along one cubic piece.
  const std::vector<OdrDetailRow> climb = odrRoadRows(*map->road("2"));
  // At s = 50 the cubic gives 0.012 * 2500 - 0.00016 * 125000 = 30 - 20 = 10 m. Its slope is zero
  // at both ends and positive between them, so the range in brackets is the same as the end
  // heights.
  EXPECT_EQ(rowValue(climb, "Elevation"), "0.0 -> 10.0 m (0.0 to 10.0)");
  EXPECT_EQ(rowValue(climb, "Type"), "-");
  EXPECT_EQ(rowValue(climb, "Rule"), "RHT");
  const std::vector<OdrDetailRow> connecting = odrRoadRows(*map->road("3"));
  EXPECT_EQ(rowValue(connecting, "Junction"), "12 (connecting road)");
  // The fixture gives this road a poly3 element, which is counted under "?" instead of being left
  // out.
  EXPECT_EQ(rowValue(odrRoadRows(*map->road("12")), "Reference line"), "1 ?");
  const std::vector<OdrDetailRow> junction = odrJunctionRows(*map->junction("12"));
  EXPECT_EQ(rowValue(junction, "Connections"), "2");
  EXPECT_EQ(rowValue(junction, "Controllers"), "2");
}

TEST(OdrInspectorTexts, GeometryLinksAndPolynomials) {
  const std::unique_ptr<XodrMap> map = fixtureMap();
  const XodrRoad& road = *map->road("1");
  std::vector<std::string> types;
  for (const XodrGeometry& g : road.geometries) types.push_back(odrGeometryTypeText(g));
  // The arc's radius is 1 / -0.02 = -50 m; the sign is kept, so it tells which way the arc bends.
  EXPECT_EQ(types, (std::vector<std::string>{"line", "arc  R -50.0 m", "line", "paramPoly3"}));
  EXPECT_EQ(odrGeometryTypeText(map->road("2")->geometries[0]), "spiral  k 0.0000 -> 0.0100");
  EXPECT_EQ(odrLinkText(road.predecessor), "road 7 (start)");
  EXPECT_EQ(odrLinkText(road.successor), "junction 12");
  EXPECT_EQ(odrLinkText(XodrLink{}), "none");
  EXPECT_EQ(odrLinkText({XodrLinkType::Road, "5", XodrContact::End}), "road 5 (end)");
  // A zero curvature is radius 0, not infinity.
  XodrGeometry straightArc;
  straightArc.kind = XodrGeometryKind::Arc;
  EXPECT_EQ(odrGeometryTypeText(straightArc), "arc  R 0.0 m");
  // Written in full, 1e300 with two decimals takes 304 characters; the result is cut to 47.
  EXPECT_EQ(formatNumber(1e300, "%.2f").size(), 47u);

  // The second argument is the road's length, which closes the last piece because no later start
  // does.
  const std::vector<OdrPolyRow> climb = odrPolyRows(map->road("2")->elevation, 50.0);
  ASSERT_EQ(climb.size(), 1u);
  EXPECT_EQ(climb[0].end, 50.0);
  EXPECT_DOUBLE_EQ(climb[0].c, 0.012);
  EXPECT_DOUBLE_EQ(climb[0].d, -0.00016);
  // Pieces keep their own start's coefficients and end at the next start.
  const std::vector<XodrPoly> pieces{{0.0, 1.0, 0.1, 0.0, 0.0}, {20.0, 3.0, 0.1, 0.002, 0.0001}};
  const std::vector<OdrPolyRow> rows = odrPolyRows(pieces, 35.0);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].end, 20.0);
  EXPECT_EQ(rows[1].end, 35.0);
  EXPECT_EQ(rows[1].a, 3.0);
  EXPECT_EQ(rows[1].c, 0.002);
  EXPECT_TRUE(odrPolyRows({}, 10.0).empty());
}

// Section 0 runs from 0 to 60 m, where section 1 begins, and the width texts compare a lane's
// width at those two ends.
TEST(OdrInspectorTexts, LaneSectionRows) {
  const std::unique_ptr<XodrMap> map = fixtureMap();
  const XodrRoad& road = *map->road("1");
  const XodrLaneSection& section = road.sections[0];
  const double end = road.sectionEnd(section.s);
  EXPECT_EQ(odrSectionLabel(1, section.s, end), "Section 1: s 0.00 - 60.00 m");
  std::vector<int32_t> right;
  // Lanes come from the centre outwards, although the fixture writes -2 before -1.
  for (const XodrLane* l : odrSideLanes(section, false)) right.push_back(l->id);
  EXPECT_EQ(right, (std::vector<int32_t>{-1, -2}));
  EXPECT_TRUE(odrSideLanes(road.sections[1], true).empty());
  struct Case {
    int32_t lane;
    const char* width;
    const char* links;
    const char* marks;
  };
  // Lane 1 narrows from 3.5 to 3.5 - 0.00833 * 60 = 3.0 m and shows both widths. Lane -1 grows by
  // 0.000001 * 60 = 0.00006 m, too little to show as a change. A mark's "standard" colour is
  // dropped from these texts, unlike in the centre lane's text below.
  const Case cases[] = {
      {1, "3.50 -> 3.00 m", "succ -2", "solid white"},
      {-1, "3.00 m", "pred -1, succ -1", "solid, broken yellow"},  // changes < 1 mm
      {-2, "2.00 m", "-", "-"},
  };
  for (const Case& c : cases) {
    const XodrLane& lane = *section.lane(c.lane);
    EXPECT_EQ(odrLaneWidthText(section, lane, section.s, end), c.width) << c.lane;
    EXPECT_EQ(odrLaneLinksText(lane), c.links) << c.lane;
    EXPECT_EQ(odrRoadMarksText(lane), c.marks) << c.lane;
  }
  EXPECT_EQ(odrCentreLaneText(*section.lane(0)), "Centre lane 0: broken standard");
  EXPECT_EQ(odrCentreLaneText(*road.sections[1].lane(0)), "Centre lane 0: no mark");
}

// The fixture writes object o2 before o1 and connection 10 before 2, so the positions checked here
// also prove the sorting.
TEST(OdrInspectorTexts, ObjectsSignalsAndConnections) {
  const std::unique_ptr<XodrMap> map = fixtureMap();
  const XodrRoad& road = *map->road("1");
  const std::vector<const XodrObject*> objects = odrSortedObjects(road);
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0]->id, "o1");
  const OdrHighlight repeated = odrObjectHighlight(road, *objects[0]);
  EXPECT_EQ(repeated.kind, OdrHighlightRange);
  EXPECT_EQ(repeated.s0, 5.0);
  // A repeated object covers its whole run: start 5 plus repeat length 20 gives 25.
  EXPECT_EQ(repeated.s1, 25.0);
  EXPECT_EQ(repeated.t, 2.0);
  const OdrHighlight single = odrObjectHighlight(road, *objects[1]);
  EXPECT_EQ(single.kind, OdrHighlightPoint);
  // A single object has the same start and end, s = 10.
  EXPECT_EQ(single.s1, 10.0);
  EXPECT_EQ(single.t, -4.0);
  const OdrHighlight sign = odrSignalHighlight(road, *odrSortedSignals(road)[0]);
  EXPECT_EQ(sign.kind, OdrHighlightPoint);
  EXPECT_EQ(sign.road, "1");
  EXPECT_EQ(sign.s0, 30.0);

  const std::vector<const XodrConnection*> connections = odrSortedConnections(*map->junction("12"));
  ASSERT_EQ(connections.size(), 2u);
  // By text "10" would come first; ids compare by value here too.
  EXPECT_EQ(connections[0]->id, "2");
  EXPECT_STREQ(odrContactText(connections[0]->contact), "start");
  EXPECT_STREQ(odrContactText(connections[1]->contact), "end");
  EXPECT_EQ(odrLaneLinkListText(*connections[1]), "-1 -> -1, 1 -> 2");
  EXPECT_EQ(odrLaneLinkListText(*connections[0]), "");
}

// A result of 0 means no map road can be selected. That is the outcome for a road inside a
// junction, a name without a usable number, or an id the network does not hold.
TEST(OdrInspectorTexts, SelectOnTheMapOnlyForAWrittenMapRoad) {
  Network net = streetsInLine();
  const std::string id = std::to_string(net.roads[1].id);
  const uint32_t road = net.roads[1].id;
  uint32_t missing = 1;
  while (net.findRoad(missing)) ++missing;
  struct Case {
    std::string name;
    const char* junction;
    uint32_t road;
  };
  // 99999999999 does not fit the 32-bit id, and it must be refused rather than wrapped round to
  // some other road's id.
  const Case cases[] = {
      {"road " + id, "-1", road},
      {"road " + id, "", road},
      {"road " + id, "12", 0},  // a connecting road
      {"road " + std::to_string(missing), "-1", 0},
      {"road " + id + "b", "-1", road},  // the leading digits
      {"road x", "-1", 0},
      {"road 0", "-1", 0},
      {"Road " + id, "-1", 0},
      {"road 99999999999", "-1", 0},
  };
  for (const Case& c : cases) {
    XodrRoad r;
    r.name = c.name;
    r.junction = c.junction;
    EXPECT_EQ(odrMapRoad(r, net), c.road) << c.name << " in " << c.junction;
  }
}

// Borders are offsets t, positive to the left. Each starts at the lane offset and adds the widths
// of the lanes between, so a change to one lane's width moves the borders of those outside it.
TEST(OdrInspectorOverlay, LaneBordersFollowTheOffsetAndTheNeighbours) {
  const std::unique_ptr<XodrMap> map = fixtureMap();
  const XodrRoad& road = *map->road("1");
  const XodrLaneSection& section = road.sections[0];
  const double s = 30.0;
  // At s = 30 this is 3.5 - 0.25 = 3.25 m, which puts lane 1's outer border at 3.75.
  const double w1 = 3.5 - 0.00833333333 * s;
  // Lane offset 0.5 to the left.
  EXPECT_DOUBLE_EQ(laneInnerBorder(road, section, -1, s), 0.5);
  EXPECT_DOUBLE_EQ(laneInnerBorder(road, section, 1, s), 0.5);
  // Lane -1 is really 3.00003 m wide here because of its tiny slope, hence the wider tolerance.
  EXPECT_NEAR(laneInnerBorder(road, section, -2, s), 0.5 - 3.0, 1e-4);
  EXPECT_NEAR(odrLaneOuterBorder(road, section, 1, s), 0.5 + w1, 1e-9);
  // A lane 2 would begin at lane 1's outer border.
  EXPECT_NEAR(laneInnerBorder(road, section, 2, s), 0.5 + w1, 1e-9);
  // A neighbour the section does not hold falls back to the lane offset.
  EXPECT_DOUBLE_EQ(laneInnerBorder(road, road.sections[1], 2, 70.0), 0.5);
  // The section stays the one given at its own end, where the next starts.
  EXPECT_NEAR(odrLaneOuterBorder(road, section, -2, 60.0), 0.5 - 3.0 - 2.0, 1e-4);
}

TEST(OdrInspectorOverlay, SamplesPerMetreAtTheOffset) {
  const std::unique_ptr<XodrMap> map = fixtureMap();
  const XodrRoad& road = *map->road("1");
  struct Case {
    double sA;
    double sB;
    size_t points;
  };
  // The counts fit whole metres plus two, but at least three: 10 m and 10.5 m both give 12 points,
  // so neighbours stay less than a metre apart.
  const Case cases[] = {{5.0, 5.3, 3}, {0.0, 0.0, 3}, {0.0, 10.0, 12}, {2.0, 12.5, 12}};
  for (const Case& c : cases)
    EXPECT_EQ(odrPolylineSamples(road, c.sA, c.sB, {}).size(), c.points) << c.sA << " " << c.sB;
  // On the straight first piece heading east, t to the left is north (-z).
  const std::vector<vec3> left = odrPolylineSamples(road, 0.0, 10.0, {OdrOffsetKind::Fixed, 1.75});
  const std::vector<vec3> centre = odrPolylineSamples(road, 0.0, 10.0, {});
  ASSERT_EQ(left.size(), centre.size());
  for (size_t i = 0; i < left.size(); ++i) {
    EXPECT_NEAR(left[i].z - centre[i].z, -1.75, 1e-4);
    EXPECT_NEAR(left[i].x, centre[i].x, 1e-4);
    // This road has no elevation, so 0.15 is purely the height at which lines are drawn above it.
    EXPECT_NEAR(centre[i].y, 0.15, 1e-5);
  }
  EXPECT_NEAR(centre.back().x, 10.0, 1e-4);
  // An end that is not a number gives no points at all.
  EXPECT_TRUE(odrPolylineSamples(road, 0.0, std::nan(""), {}).empty());
}

// The details road's stroke comes first in the plan, and what the highlight adds follows it. A
// highlight naming a road or lane that is not there adds nothing and leaves that first stroke in
// place.
TEST(OdrInspectorOverlay, PlanOfTheDetailsRoadAndEachHighlight) {
  OdrInspector in;
  in.map = fixtureMap();
  in.selectedRoad = "4";
  struct Case {
    OdrHighlight highlight;
    std::vector<float> widths;  // after the details road's 2.5
    bool marker;
  };
  const Case cases[] = {
      {{OdrHighlightNone, "1"}, {}, false},
      {{OdrHighlightRoad, "1"}, {4.0f}, false},
      {{OdrHighlightRange, "1", 5.0, 25.0, 2.0}, {5.0f}, false},
      {{OdrHighlightLane, "1", 0.0, 60.0, 0.0, -1}, {6.0f, 1.5f, 1.5f}, false},
      {{OdrHighlightLane, "1", 60.0, 100.0, 0.0, 1}, {}, false},  // no lane 1 there
      {{OdrHighlightPoint, "1", 30.0, 30.0, -3.0}, {}, true},
      {{OdrHighlightRoad, "nope"}, {}, false},
  };
  for (const Case& c : cases) {
    in.highlight = c.highlight;
    const OdrOverlayPlan plan = odrOverlayPlan(in);
    ASSERT_GE(plan.strokes.size(), 1u);
    EXPECT_EQ(plan.strokes[0].colour, kOdrDetailColour);
    EXPECT_EQ(plan.strokes[0].width, 2.5f);
    std::vector<float> widths;
    for (size_t i = 1; i < plan.strokes.size(); ++i) widths.push_back(plan.strokes[i].width);
    EXPECT_EQ(widths, c.widths) << c.highlight.kind;
    EXPECT_EQ(plan.marker, c.marker) << c.highlight.kind;
  }
  in.highlight = {OdrHighlightLane, "1", 0.0, 60.0, 0.0, -1};
  const OdrOverlayPlan lane = odrOverlayPlan(in);
  EXPECT_EQ(lane.strokes[1].colour, kOdrHighlightColour);
  EXPECT_EQ(lane.strokes[2].colour, kOdrBorderColour);
  in.highlight = {OdrHighlightPoint, "1", 0.0, 0.0, 0.0};
  // The marker is set 0.5 above the flat road, higher than the 0.15 of the lines.
  EXPECT_NEAR(odrOverlayPlan(in).markerPoint.y, 0.5f, 1e-5f);
  // The selected road and the highlight are still set here, so the missing map alone must empty
  // the plan.
  in.map.reset();
  EXPECT_TRUE(odrOverlayPlan(in).strokes.empty());
  EXPECT_FALSE(odrOverlayPlan(in).marker);
}
