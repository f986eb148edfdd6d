#include "openscenario/xosc_bundle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "diag/text_format.h"
#include "openscenario/osc2_writer.h"
#include "support/golden.h"
#include "support/run_tool.h"
#include "support/shape_maps.h"
#include "support/temp_folder.h"
#include "xosc_check.h"
#include "xosc_fixtures.h"

using namespace tarvane;

// The bundle and the variant sets as files on disk.

namespace {

namespace fs = std::filesystem;

Scenario bundleScenario(const ScenarioMap& m, const char* templateId = "cut-in") {
  int32_t index = 0;
  EXPECT_TRUE(findScenarioTemplate(templateId, index));
  Scenario s;
  std::string error;
  EXPECT_TRUE(buildScenario(index, m.net, m.cache, 0, -1, 0.0f, s, &error)) << error;
  return s;
}

void addRange(Scenario& s, const char* name, float lo, float hi, float step, const char* path) {
  s.addParameter(name, 1, lo, kDistRange, lo, hi, step, {}, path);
}

// The files under the folder, relative and sorted.
std::set<std::string> filesUnder(const std::string& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    out.insert(fs::relative(e.path(), folder).string() + (e.is_directory() ? "/" : ""));
  return out;
}

std::string attrOf(const std::string& xml, const char* xpath) {
  pugi::xml_document doc;
  if (!doc.load_string(xml.c_str())) return "(no document)";
  return attrAt(doc, xpath);
}

// Every FileHeader's revMinor of the files under the folder.
std::set<std::string> headerMinors(const std::string& folder) {
  std::set<std::string> minors;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.path().extension() == ".xosc")
      minors.insert(attrOf(readBytes(e.path().string()), "//FileHeader/@revMinor"));
  return minors;
}

}  // namespace

TEST(XoscBundle, FilesBesideTheDocument) {
  const StraightRoadMap m = straightRoadMap();
  struct Case {
    const char* output;
    bool distributed;
    bool criteria;
    std::set<std::string> files;
  };
  const std::set<std::string> catalogs = {"VehicleCatalog.xosc", "PedestrianCatalog.xosc",
                                          "MiscObjectCatalog.xosc"};
  const Case cases[] = {
      {"run.xosc", true, true, {"run.xodr", "run.xosc", "run_variants.xosc", "run.criteria.json"}},
      {"plain.xosc", false, false, {"plain.xodr", "plain.xosc"}},
      // Another extension still names the map, catalogues and distribution by the stem.
      {"a.xml", true, false, {"a.xodr", "a.xml", "a_variants.xosc"}},
  };
  for (const Case& c : cases) {
    TempFolder t;
    Scenario s = bundleScenario(m);
    if (c.distributed) addRange(s, "gap speed", 10.0f, 20.0f, 5.0f, "actor.1.speed");
    if (!c.criteria) s.criteria.clear();
    const std::string out = t.folder("out");
    std::string error;
    ASSERT_TRUE(exportOpenScenario(m.net, m.cache, s, out + "/" + c.output, &error)) << error;

    const std::string stem = fs::path(c.output).stem().string();
    std::set<std::string> expected = c.files;
    expected.insert(stem + "_catalogs/");
    for (const std::string& name : catalogs) expected.insert(stem + "_catalogs/" + name);
    EXPECT_EQ(filesUnder(out), expected) << c.output;

    GoldenDoc doc{readBytes(out + "/" + c.output), readBytes(out + "/" + stem + ".xodr")};
    EXPECT_EQ(referenceProblems(doc), std::vector<std::string>{}) << c.output;
    EXPECT_EQ(attrOf(doc.xosc, "//LogicFile/@filepath"), stem + ".xodr");
    EXPECT_EQ(attrOf(doc.xosc, "//VehicleCatalog/Directory/@path"), stem + "_catalogs");
    if (c.distributed) {
      const std::string dist = readBytes(out + "/" + stem + "_variants.xosc");
      EXPECT_EQ(attrOf(dist, "//ScenarioFile/@filepath"), c.output);
      EXPECT_EQ(attrOf(dist, "//DeterministicSingleParameterDistribution/@parameterName"),
                attrOf(doc.xosc, "//ParameterDeclaration/@name"));
    }
  }
}

TEST(XoscBundle, RefusedExportsWriteNothing) {
  const StraightRoadMap m = straightRoadMap();
  struct Case {
    const char* name;
    const char* output;
    std::function<void(Scenario&)> change;
    std::string error;  // with <out> for the folder
  };
  const Case cases[] = {
      {"two egos", "run.xosc", [](Scenario& s) { s.actors[1].ego = true; },
       "A scenario has exactly one ego."},
      // The document would take the map's name.
      {"an OpenDRIVE output", "run.xodr", nullptr,
       "cannot write <out>/run.xodr: the OpenDRIVE map beside it takes that name"},
      {"in any letter case", "run.XODR", nullptr,
       "cannot write <out>/run.XODR: the OpenDRIVE map beside it takes that name"},
  };
  for (const Case& c : cases) {
    TempFolder t;
    Scenario s = bundleScenario(m);
    if (c.change) c.change(s);
    std::string error;
    EXPECT_FALSE(exportOpenScenario(m.net, m.cache, s, t / c.output, &error)) << c.name;
    std::string expected = c.error;
    const size_t at = expected.find("<out>");
    if (at != std::string::npos) expected.replace(at, 5, t.str());
    EXPECT_EQ(error.substr(0, expected.size()), expected) << c.name;
    EXPECT_EQ(filesUnder(t.str()), std::set<std::string>{}) << c.name;
  }
}

// A file of the bundle that cannot be written fails the export with its
// path, and the old file stays whole.
TEST(XoscBundle, FilesThatCannotBeWrittenFailTheExport) {
  const StraightRoadMap m = straightRoadMap();
  struct Case {
    const char* blocked;  // made a folder (or, for the catalogue folder, a file)
    bool asFile;
    std::string error;
  };
  const Case cases[] = {
      {"run_catalogs", true, "cannot create <out>/run_catalogs"},
      {"run_catalogs/PedestrianCatalog.xosc", false,
       "cannot write <out>/run_catalogs/PedestrianCatalog.xosc"},
      {"run.xosc", false, "cannot write <out>/run.xosc"},
      {"run_variants.xosc", false, "cannot write <out>/run_variants.xosc"},
      {"run.criteria.json", false, "cannot write <out>/run.criteria.json"},
  };
  for (const Case& c : cases) {
    TempFolder t;
    Scenario s = bundleScenario(m);
    addRange(s, "gap", 10.0f, 20.0f, 5.0f, "actor.1.speed");
    s.criteria = {ScenarioCriterion{}};
    if (c.asFile)
      t.file(c.blocked, "old");
    else
      t.folder(c.blocked);
    std::string error;
    EXPECT_FALSE(exportOpenScenario(m.net, m.cache, s, t / "run.xosc", &error)) << c.blocked;
    std::string expected = c.error;
    expected.replace(expected.find("<out>"), 5, t.str());
    EXPECT_EQ(error, expected);
    if (c.asFile) {
      EXPECT_EQ(readBytes(t / c.blocked), "old");
    }
  }
}

// The map is written before the document, which is built whole before it
// replaces the old one.
TEST(XoscBundle, ADocumentThatCannotBeBuiltLeavesTheOldOne) {
  const StraightRoadMap m = straightRoadMap();
  TempFolder t;
  const std::string old = t.file("run.xosc", "old document");
  Scenario s = bundleScenario(m);
  ScenarioEvent e;
  e.actor = 1;
  e.action = kActionChangeLane;
  e.lane = 20;
  s.events = {e};
  std::string error;
  EXPECT_FALSE(exportOpenScenario(m.net, m.cache, s, old, &error));
  EXPECT_NE(error.find("lane"), std::string::npos) << error;
  EXPECT_EQ(readBytes(old), "old document");
  EXPECT_TRUE(fs::exists(t / "run.xodr"));
  EXPECT_TRUE(fs::exists(t / "run_catalogs/VehicleCatalog.xosc"));
}

TEST(XoscBundle, EveryHeaderCarriesTheMinorWritten) {
  const StraightRoadMap m = straightRoadMap();
  const struct {
    int32_t asked;
    const char* written;
  } cases[] = {{2, "2"}, {3, "3"}, {5, "3"}, {0, "2"}};
  for (const auto& c : cases) {
    TempFolder t;
    Scenario s = bundleScenario(m);
    addRange(s, "gap", 10.0f, 20.0f, 5.0f, "actor.1.speed");
    OscOptions options;
    options.oscMinor = c.asked;
    std::string error;
    ASSERT_TRUE(exportOpenScenario(m.net, m.cache, s, t / "run.xosc", &error, options)) << error;
    EXPECT_EQ(headerMinors(t.str()), std::set<std::string>{c.written}) << c.asked;
  }
  currentOscOptions() = OscOptions{};
}

TEST(XoscVariants, OneDocumentPerVariant) {
  const StraightRoadMap m = straightRoadMap();
  struct Case {
    const char* name;
    std::function<void(Scenario&)> params;
    int32_t variants;
  };
  const Case cases[] = {
      {"no parameters", nullptr, 1},
      {"two ranges",
       [](Scenario& s) {
         addRange(s, "a", 10.0f, 20.0f, 5.0f, "actor.1.speed");
         addRange(s, "b", 1.0f, 2.0f, 1.0f, "actor.0.speed");
       },
       6},
      // 1000 by 2 combinations: the first 500.
      {"more than the most",
       [](Scenario& s) {
         addRange(s, "a", 0.0f, 999.0f, 1.0f, "actor.1.speed");
         addRange(s, "b", 1.0f, 2.0f, 1.0f, "actor.0.speed");
       },
       500},
  };
  for (const Case& c : cases) {
    TempFolder t;
    Scenario s = bundleScenario(m);
    s.name = "Cut in #2";
    s.criteria = {ScenarioCriterion{}};
    if (c.params) c.params(s);
    int32_t count = -1;
    std::string error;
    ASSERT_TRUE(exportScenarioVariants(m.net, m.cache, s, t / "set", 3, 1, &count, &error))
        << c.name << ": " << error;
    EXPECT_EQ(count, c.variants) << c.name;
    std::set<std::string> expected = {"Cut_in__2.xodr",
                                      "Cut_in__2.criteria.json",
                                      "catalogs/",
                                      "catalogs/VehicleCatalog.xosc",
                                      "catalogs/PedestrianCatalog.xosc",
                                      "catalogs/MiscObjectCatalog.xosc"};
    for (int32_t i = 0; i < c.variants; ++i)
      expected.insert("Cut_in__2_v" + std::to_string(i) + ".xosc");
    EXPECT_EQ(filesUnder(t / "set"), expected) << c.name;

    const GoldenDoc last{
        readBytes(t / ("set/Cut_in__2_v" + std::to_string(c.variants - 1) + ".xosc")),
        readBytes(t / "set/Cut_in__2.xodr")};
    EXPECT_EQ(referenceProblems(last), std::vector<std::string>{}) << c.name;
    EXPECT_EQ(attrOf(last.xosc, "//LogicFile/@filepath"), "Cut_in__2.xodr");
    EXPECT_EQ(attrOf(last.xosc, "//VehicleCatalog/Directory/@path"), "catalogs");
  }
}

// Each variant declares its own values, the first parameter changing fastest.
TEST(XoscVariants, EachDeclaresItsValues) {
  const StraightRoadMap m = straightRoadMap();
  TempFolder t;
  Scenario s = bundleScenario(m);
  addRange(s, "a", 10.0f, 20.0f, 5.0f, "actor.1.speed");
  addRange(s, "b", 1.0f, 2.0f, 1.0f, "actor.0.speed");
  std::string error;
  ASSERT_TRUE(exportScenarioVariants(m.net, m.cache, s, t.str(), 3, 1, nullptr, &error)) << error;
  const std::string base = t / variantBaseName(s.name);
  const std::string v4 = readBytes(base + "_v4.xosc");
  EXPECT_EQ(attrOf(v4, "//ParameterDeclaration[@name='a']/@value"), "15");
  EXPECT_EQ(attrOf(v4, "//ParameterDeclaration[@name='b']/@value"), "2");
  EXPECT_FALSE(fs::exists(base + "_variants.xosc"));
}

namespace {

// A bundle of the cut-in with a distributed parameter and a criterion.
std::string writeFullBundle(const StraightRoadMap& m, const TempFolder& t) {
  Scenario s = bundleScenario(m);
  ScenarioEvent atOne;  // a player starts it at 1 s
  atOne.name = "at_one";
  atOne.action = kActionChangeSpeed;
  atOne.target = 20.0f;
  ScenarioCondition time;
  time.kind = kTriggerAtTime;
  time.value = 1.0f;
  atOne.when = {time};
  s.events.push_back(atOne);
  addRange(s, "gap", 10.0f, 20.0f, 5.0f, "actor.1.speed");
  s.criteria = {ScenarioCriterion{}};
  std::string error;
  EXPECT_TRUE(exportOpenScenario(m.net, m.cache, s, t / "run.xosc", &error)) << error;
  return t / "run.xosc";
}

// The player named by TARVANE_ESMINI, else the one on PATH; empty when none.
std::string esminiPlayer() {
  const char* named = std::getenv("TARVANE_ESMINI");
  return findTool(named && *named ? named : "esmini");
}

}  // namespace

TEST(XoscBundle, XmllintReadsEveryFile) {
  if (findTool("xmllint").empty()) GTEST_SKIP() << "xmllint is not installed";
  const StraightRoadMap m = straightRoadMap();
  TempFolder t;
  writeFullBundle(m, t);
  int checked = 0;
  for (const auto& e : fs::recursive_directory_iterator(t.path)) {
    if (e.path().extension() != ".xosc") continue;
    const ToolRun run = runTool({"xmllint", "--noout", e.path().string()});
    EXPECT_EQ(run.code, 0) << e.path() << ": " << run.err;
    ++checked;
  }
  EXPECT_EQ(checked, 5);
}

// An outside player runs the bundle; skipped unless one is installed.
TEST(XoscBundle, EsminiRunsTheBundle) {
  const std::string esmini = esminiPlayer();
  if (esmini.empty()) GTEST_SKIP() << "no esmini (set TARVANE_ESMINI or put it on PATH)";
  const StraightRoadMap m = straightRoadMap();
  TempFolder t;
  writeFullBundle(m, t);
  ScopedWorkingDir here(t.str());
  const ToolRun run =
      runTool({esmini, "--headless", "--fixed_timestep", "0.05", "--osc", "run.xosc"});
  EXPECT_EQ(run.code, 0) << run.out << run.err;
  bool startedAtOne = false;
  for (const std::string& l : splitLines(run.out + run.err)) {
    EXPECT_EQ(l.find("[error]"), std::string::npos) << l;
    startedAtOne = startedAtOne || (l.find("[1.000]") != std::string::npos &&
                                    l.find("at_one") != std::string::npos);
  }
  EXPECT_TRUE(startedAtOne) << run.out;
  const ToolRun variants = runTool({esmini, "--headless", "--fixed_timestep", "0.05", "--osc",
                                    "run.xosc", "--param_dist", "run_variants.xosc"});
  EXPECT_EQ(variants.code, 0) << variants.out << variants.err;
}

// Where a roundabout's mouth moves out along an arm, the written road is
// shorter than the map's: a place on the part cut away goes to the new
// mouth, and the export names it and how far; places on the written road or
// in the junction's own setback have no such word.
namespace {

// A seeded roundabout and the road whose mouth moved out along it the
// most, with a place d metres past the written road's end on that side.
struct MouthRoad {
  ScenarioMap m;
  uint32_t road = 0;
  OdrRoadRef ref;
  double cut = 0.0;
  int32_t lane = -1;
  float middle = 0.0f;

  MouthRoad() {
    m.net = shapeMap(ShapeFamily::Roundabout, 23);
    m.build();
    OdrStats stats;
    openDriveText(m.net, m.cache, stats);
    for (const auto& [id, r] : stats.roadMap)
      if (std::max(r.cutStart, r.cutEnd) > std::max(ref.cutStart, ref.cutEnd)) road = id, ref = r;
    cut = std::max(ref.cutStart, ref.cutEnd);
    const Road* mapRoad = m.net.findRoad(road);
    for (size_t i = 0; mapRoad && i < mapRoad->profile.lanes.size() && lane < 0; ++i)
      if (mapRoad->profile.lanes[i].type == LaneDriving) lane = int32_t(i);
    middle = float((ref.sOffset + ref.end) / 2.0);
  }
  float past(double d) const {
    return float(ref.cutStart >= ref.cutEnd ? ref.sOffset - d : ref.end + d);
  }
  // The ego in the middle of the road with one route point, and Other.
  Scenario scenario(float egoRoute, float other) const {
    Scenario s;
    s.name = "Mouth";
    s.actors = {actorAt("Ego", road, lane, middle), actorAt("Other", road, lane, other)};
    s.actors[0].ego = true;
    s.actors[0].route = {LanePos{road, lane, egoRoute, 0.0f}};
    return s;
  }
  std::string said(const std::string& what, double d) const {
    return "road " + std::to_string(road) + ": " + what + " moves " + formatText("%.1f", d) +
           " m to where the roundabout's mouth moved out along the road";
  }
};

}  // namespace

TEST(XoscBundle, TheExportNamesPlacesMovedWithARoundaboutsMouth) {
  const MouthRoad r;
  ASSERT_GT(r.cut, 2.5) << "no mouth of the roundabout moves out";
  ASSERT_GE(r.lane, 0);
  const float length = r.m.cache.findRoad(r.road)->curve.length;
  const struct {
    const char* name;
    float egoRoute;  // the ego's one route point
    float other;     // the second actor
    std::string said;
  } cases[] = {
      {"on the cut part", r.past(1.5), r.past(2.0),
       r.said("route point 1 of actor Ego", 1.5) + "; " + r.said("actor Other", 2.0)},
      {"on the written road", r.middle + 5.0f, r.middle - 5.0f, ""},
      {"in the setback past the cut", r.middle, std::clamp(r.past(r.cut + 1.0), 0.0f, length), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Scenario s = r.scenario(c.egoRoute, c.other);
    TempFolder t;
    std::string error, note = "stale";
    ASSERT_TRUE(exportOpenScenario(r.m.net, r.m.cache, s, t / "run.xosc", &error, {}, &note))
        << error;
    EXPECT_EQ(note, c.said);
  }
}

// The variant set and the 2.0 text name the places they move as the
// bundle does: a word every variant gives once, another with its files;
// the 2.0 text, which writes the actors' starts alone, only those, first
// among its notes.
TEST(XoscBundle, VariantsAndTheDraftTextNameMovedPlaces) {
  const MouthRoad r;
  ASSERT_GT(r.cut, 2.5) << "no mouth of the roundabout moves out";
  ASSERT_GE(r.lane, 0);
  Scenario s = r.scenario(r.past(1.5), r.middle - 5.0f);
  s.addParameter("OtherS", 2, r.middle - 5.0f, kDistList, 0.0f, 0.0f, 1.0f,
                 {r.middle - 5.0f, r.past(2.0)}, "actor.1.s");
  TempFolder t;
  std::string error, note = "stale";
  int32_t count = 0;
  ASSERT_TRUE(
      exportScenarioVariants(r.m.net, r.m.cache, s, t / "set", 2, 1, &count, &error, {}, &note))
      << error;
  ASSERT_EQ(count, 2);
  EXPECT_EQ(note, r.said("route point 1 of actor Ego", 1.5) + "; " + r.said("actor Other", 2.0) +
                      " (Mouth_v1.xosc)");

  ExportReport report;
  s.params.clear();
  s.bindings.clear();
  s.actors[1].s = r.past(2.0);
  ASSERT_TRUE(exportOpenScenario2(r.m.net, r.m.cache, s, t / "run.osc", &error, &report)) << error;
  ASSERT_FALSE(report.notes.empty());
  EXPECT_EQ(report.notes.front(), r.said("actor Other", 2.0));
  s.actors[1].s = r.middle;
  report = {};
  ASSERT_TRUE(exportOpenScenario2(r.m.net, r.m.cache, s, t / "run.osc", &error, &report)) << error;
  for (const std::string& n : report.notes)
    EXPECT_EQ(n.find("mouth moved"), std::string::npos) << n;
}

// Map road 7 written as OpenDRIVE road 12 from sOffset to end, its start
// cut by a mouth.
OdrStats roadSevenWritten(double sOffset, double end, double cutStart) {
  OdrStats stats;
  OdrRoadRef ref;
  ref.road = 12;
  ref.sOffset = sOffset;
  ref.end = end;
  ref.cutStart = cutStart;
  stats.roadMap[7] = ref;
  return stats;
}

// The points events wait for and meet at are named as the actors are; a
// point at the far end, where no mouth moved, is not.
TEST(XoscBundle, MouthMoveNotesNameTheEventsPoints) {
  const OdrStats stats = roadSevenWritten(10.0, 90.0, 4.0);
  Scenario s;
  ScenarioEvent ev;
  ev.name = "Meet";
  ev.action = kActionArriveInSync;
  ScenarioCondition reach;
  reach.kind = kTriggerReachesPoint;
  reach.at = {7, 1, 7.0f, 0.0f};
  ScenarioCondition other = reach;  // not a point condition: its place is unused
  other.kind = kTriggerCollides;
  ev.when = {reach, other};
  ev.syncAt = {7, 1, 6.5f, 0.0f};
  ev.masterAt = {7, 1, 92.0f, 0.0f};
  s.events = {ev};
  const std::string moved = " to where the roundabout's mouth moved out along the road";
  EXPECT_EQ(mouthMoveNotes(s, stats),
            (std::vector<std::string>{"road 7: the point Meet waits for moves 3.0 m" + moved,
                                      "road 7: the meeting point of Meet moves 3.5 m" + moved}));
}

// An actor that starts beyond the stretch of its road the file writes but
// on the map's road, between its setbacks, is named too; within half a
// metre of the stretch, or in a setback, not; nor without the cache.
TEST(XoscBundle, AStartBeyondTheWrittenRoadIsNamed) {
  ScenarioMap m;
  const uint32_t a = m.net.addNode(vec3(0.0f));
  const uint32_t b = m.net.addNode(vec3(100.0f, 0.0f, 0.0f));
  const uint32_t road = m.net.addRoad(a, b, streetAt50());
  m.build();
  OdrStats stats = roadSevenWritten(10.0, 90.0, 0.0);
  stats.roadMap[road] = stats.roadMap[7];
  Scenario s;
  for (const float at : {98.1f, 90.4f, 50.0f, 4.0f}) {
    ScenarioActor actor;
    actor.name = "At " + std::to_string(int32_t(at));
    actor.road = road;
    actor.lane = 1;
    actor.s = at;
    s.actors.push_back(actor);
  }
  // Road 7 is no road of the map: a start there has no setbacks to lie between.
  s.actors.push_back(s.actors.front());
  s.actors.back().road = 7;
  const std::string r = "road " + std::to_string(road) + ": actor ";
  EXPECT_EQ(mouthMoveNotes(s, stats, false, &m.cache),
            (std::vector<std::string>{
                r + "At 98 moves 8.1 m along the road, to where the OpenDRIVE file's road 12 ends",
                r + "At 4 moves 6.0 m along the road, to where the OpenDRIVE file's road 12 "
                    "begins"}));
  EXPECT_EQ(mouthMoveNotes(s, stats, true, &m.cache).size(), 2u);
  EXPECT_TRUE(mouthMoveNotes(s, stats).empty());
}
