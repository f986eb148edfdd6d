/*
 * Checks validateMap and the findings that depend on simulator, scenario and OpenDRIVE export, on
 * maps built in code, on the bundled samples and on generated shapes. The network and its GeoCache
 * go in together, so the cache has to be updated after the last edit and before the check. Early
 * tests state exact findings, counts and order. Later ones compare two routes to the same report:
 * scans kept from earlier runs against a new cache, and curves alone against full meshes, there
 * including what the fix loop makes of the map.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "files/map_file.h"
#include "model/enums.h"
#include "scenario/sim_target.h"
#include "support/left_hand_maps.h"
#include "support/sample_maps.h"
#include "support/shape_maps.h"
#include "support/temp_folder.h"
#include "validate_maps.h"

using namespace tarvane;

TEST(ValidateMap, EmptyMap) {
  Network net;
  GeoCache cache;
  cache.gpuUpload = false;
  cache.update(net);
  const ValidationReport r = validateMap(net, cache, false, "");
  EXPECT_TRUE(r.findings.empty());
  EXPECT_EQ(r.errors + r.warnings + r.notes, 0);
  EXPECT_FALSE(r.deep);
  // A fast check may measure as zero, so zero is accepted.
  EXPECT_GE(r.milliseconds, 0.0);
}

TEST(ValidateMap, SortedBySeverityKeepingCheckOrderAndCounted) {
  // A crossing (error), a steep road (warning) and dead ends (notes).
  CheckMap m = crossingRoads();
  // It rises 20 over a length of 100, a slope of 20 %, and stands apart from the crossing, so it
  // adds two dead ends of its own.
  m.road(vec3(200.0f, 0.0f, 0.0f), vec3(300.0f, 20.0f, 0.0f));
  // crossingRoads() has already built its cache; without a second build the new road would be
  // missing from it.
  m.build();
  const ValidationReport r = validateMap(m.net, m.cache, false, "generic");
  ASSERT_FALSE(r.findings.empty());
  // Severity 0 is an error and 2 a note, so the numbers may not fall along the list.
  for (size_t i = 1; i < r.findings.size(); ++i)
    EXPECT_LE(r.findings[i - 1].severity, r.findings[i].severity);
  EXPECT_EQ(r.findings.front().code, "crossing-no-junction");
  EXPECT_EQ(r.errors, 1);
  EXPECT_EQ(r.errors + r.warnings + r.notes, int32_t(r.findings.size()));
  // Dead ends keep the node order.
  std::vector<int32_t> deadEnds;
  for (const Finding& f : r.findings)
    if (f.code == "dead-end") deadEnds.push_back(f.elementId);
  // The sort by severity must be stable for this to hold, as the dead ends share one severity and
  // come from the check in node order.
  EXPECT_TRUE(std::is_sorted(deadEnds.begin(), deadEnds.end()));
  // Three roads with two ends each. The crossing has no node, so it neither adds a dead end nor
  // takes one away.
  EXPECT_EQ(deadEnds.size(), 6u);
}

TEST(ValidateMap, SimulatorTargets) {
  CheckMap m = crossingRoads();
  struct Case {
    const char* simulator;
    bool geoNote;
  };
  // The name has to match exactly: "CARLA" and an unknown name bring no note and no failure.
  for (const Case& c : {Case{"carla", true}, Case{"generic", false}, Case{"", false},
                        Case{"CARLA", false}, Case{"unknown", false}}) {
    const ValidationReport r = validateMap(m.net, m.cache, false, c.simulator);
    EXPECT_EQ(withCode(r.findings, "sim-carla-geo").size(), c.geoNote ? 1u : 0u) << c.simulator;
  }
  // A valid origin is what removes the note. It does not touch the roads, so the cache can stay as
  // it is.
  m.net.geoOrigin.valid = true;
  EXPECT_TRUE(
      withCode(validateMap(m.net, m.cache, false, "carla").findings, "sim-carla-geo").empty());
}

TEST(SimTargetFindings, EsminiAndCarlaScenarioFindings) {
  CheckMap m = crossingRoads();
  for (const char* name : {"one", "two"}) {
    Scenario sc;
    sc.name = name;
    for (const char* actor : {"A", "B"}) {
      ScenarioActor a;
      a.name = actor;
      // Control 1 means driven from outside, which is what the esmini message is about.
      a.control = 1;
      a.kind = 5;
      sc.actors.push_back(a);
    }
    for (int i = 0; i < 3; ++i) {
      ScenarioEvent e;
      e.action = kActionArriveInSync;
      sc.events.push_back(e);
    }
    m.net.scenarios.push_back(sc);
  }
  ValidationReport esmini;
  esmini.findings.resize(1);  // earlier findings stay
  simTargetFindings(m.net, m.cache, "esmini", esmini);
  // One earlier finding and one for each of the two scenarios. Each scenario has two actors driven
  // from outside, but the message names just the first, A.
  ASSERT_EQ(esmini.findings.size(), 3u);
  EXPECT_EQ(
      esmini.findings[1].message,
      "esmini: in scenario \"one\", A is driven from outside; esmini moves it only with an "
      "external controller (e.g. --ext_control or a driver model), otherwise it stands still.");
  // Fix kind 19 opens a scenario and carries its index in value, so 1 stands for "two".
  EXPECT_EQ(esmini.findings[2].fixes[0].kind, 19);
  EXPECT_EQ(esmini.findings[2].fixes[0].value, 1.0f);

  ValidationReport carla;
  simTargetFindings(m.net, m.cache, "carla", carla);
  std::vector<std::string> codes;
  for (const Finding& f : carla.findings) codes.push_back(f.code);
  // The street preset has sidewalks, so pedestrians find their way.
  EXPECT_EQ(codes, (std::vector<std::string>{"sim-carla-geo", "sim-carla-sync", "sim-carla-sync"}));
}

TEST(OpenDriveRoundTrip, WritesAPrivateFileAndRemovesIt) {
  TempFolder t;
  const std::string tmp = t.folder("tmp");
  // Declared after the folder and so destroyed before it: the variable is restored while the
  // folder object still exists.
  ScopedEnv env{"TMPDIR", tmp};
  CheckMap m = crossingRoads();
  std::vector<Finding> f;
  checkOpenDriveRoundTrip(m.net, m.cache, f);
  // Other findings of the round trip are allowed; the test is about the export and the file it
  // leaves.
  for (const Finding& x : f) EXPECT_NE(x.code, "odr-export") << x.message;
  EXPECT_TRUE(std::filesystem::is_empty(tmp));
}

TEST(OpenDriveRoundTrip, AnUnusableTemporaryFolderGivesAnExportFinding) {
  TempFolder t;
  ScopedEnv env{"TMPDIR", t / "missing"};
  CheckMap m = crossingRoads();
  std::vector<Finding> f;
  checkOpenDriveRoundTrip(m.net, m.cache, f);
  // A failed export ends the check, so nothing is reported about a file that could not be read
  // back.
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].code, "odr-export");
  EXPECT_EQ(f[0].severity, 0);
  // Compares the beginning alone, as the rest of the message may differ between systems.
  EXPECT_EQ(f[0].message.rfind("OpenDRIVE export failed: ", 0), 0u);
  // The check must not create the folder to make the export work.
  EXPECT_FALSE(std::filesystem::exists(t / "missing"));
}

TEST(ValidateMap, ScenarioProblemsOpenTheirScenario) {
  CheckMap m = crossingRoads();
  for (const char* name : {"first", "second"}) {
    Scenario sc;
    sc.name = name;
    ScenarioActor a;
    a.name = "Ego";
    // The map's ids end at 6, so road 999 does not exist and each scenario has a problem to
    // report.
    a.road = 999;
    sc.actors.push_back(a);
    m.net.scenarios.push_back(sc);
  }
  const std::vector<Finding> f =
      withCode(validateMap(m.net, m.cache, false, "").findings, "scenario");
  // A scenario may give more than one finding, so the test looks at the first and the last instead
  // of fixed places. Their fix values 0 and 1 are the indexes of the two scenarios.
  ASSERT_GE(f.size(), 2u);
  EXPECT_EQ(f.front().severity, 1);
  EXPECT_EQ(f.front().message.rfind("Scenario \"first\": ", 0), 0u) << f.front().message;
  EXPECT_EQ(f.front().fixes[0].kind, 19);
  EXPECT_EQ(f.front().fixes[0].value, 0.0f);
  EXPECT_EQ(f.back().message.rfind("Scenario \"second\": ", 0), 0u);
  EXPECT_EQ(f.back().fixes[0].value, 1.0f);
}

namespace {

// Notes only; deep adds the checks that write and read the map back.
void expectNoErrorsOrWarnings(const Network& net, bool deep) {
  GeoCache cache;
  cache.gpuUpload = false;
  cache.update(net);
  const ValidationReport r = validateMap(net, cache, deep, "generic");
  // Tested one by one so that a failure names the finding; the counters below must agree with the
  // list.
  for (const Finding& f : r.findings) EXPECT_EQ(f.severity, 2) << f.code << ": " << f.message;
  EXPECT_EQ(r.errors + r.warnings, 0);
}

}  // namespace

TEST(ValidateMap, TheBundledSamplesHaveNoErrorsOrWarnings) {
  for (const char* sample : kSampleMaps) {
    SCOPED_TRACE(sample);
    Network net;
    std::string error;
    ASSERT_TRUE(loadSampleMap(sample, net, &error)) << error;
    expectNoErrorsOrWarnings(net, false);
  }
}

// Each way a user gets a left-hand map from a right-hand sample: the
// editor's swap, the map's mirror image and every lane turned round.
TEST(ValidateMap, TheSamplesKeepingLeftHaveNoErrorsOrWarnings) {
  for (const char* sample : kSampleMaps) {
    Network drawn;
    std::string error;
    // ASSERT ends the test here, since a map that did not load would have nothing to check.
    ASSERT_TRUE(loadSampleMap(sample, drawn, &error)) << error;
    for (const MapHand& hand : kLeftHands)
      for (const bool deep : {false, true}) {
        SCOPED_TRACE(std::string(sample) + ", " + hand.name + (deep ? ", deep" : ""));
        // Each hand is made anew from the loaded sample for both the plain and the deep run.
        expectNoErrorsOrWarnings(hand.make(drawn), deep);
      }
  }
}

// The geometry checks keep what they found along each curve for the next
// validation of the same geometry, in copies of the cache too: after every
// edit the findings must be those of a cache built afresh, whichever of the
// curve, the lanes, the ground, the tunnels or the piers it changed.
TEST(ValidateMap, KeptCurveScansFollowEveryEdit) {
  CheckMap m;
  // The road lies at height 6 with nothing under it, and its second control point is a sharp
  // corner. This gives both findings expected at the first look.
  const uint32_t r = m.road(vec3(0.0f, 6.0f, 0.0f), vec3(300.0f, 6.0f, 0.0f));
  m.net.findRoad(r)->ctrl = {vec3(100.0f, 6.0f, 0.0f), vec3(104.0f, 6.0f, 6.0f),
                             vec3(200.0f, 6.0f, 30.0f)};
  m.build();
  // Code, message, position and s go into one text per finding, so a finding that merely moved
  // counts as different. The order of the list is compared too.
  auto seen = [](const ValidationReport& report) {
    std::vector<std::string> out;
    for (const Finding& f : report.findings)
      out.push_back(f.code + " " + f.message + " at " + std::to_string(f.position.x) + " " +
                    std::to_string(f.position.z) + " s " + std::to_string(f.s));
    return out;
  };
  auto codes = [](const ValidationReport& report) {
    std::vector<std::string> out;
    for (const Finding& f : report.findings) out.push_back(f.code);
    return out;
  };
  auto has = [&](const ValidationReport& report, const std::string& code) {
    const std::vector<std::string> c = codes(report);
    return std::find(c.begin(), c.end(), code) != c.end();
  };
  // A plain function pointer is enough, as the lambdas below capture nothing.
  struct Edit {
    const char* name;
    void (*apply)(Network&, uint32_t);
  };
  // The edits add up: each starts from the network the one before it left. An entry put in between
  // changes what the later ones test.
  const Edit edits[] = {
      {"first look", [](Network&, uint32_t) {}},
      {"nothing changed", [](Network&, uint32_t) {}},
      {"wider lanes",
       [](Network& net, uint32_t id) {
         for (ProfileLane& l : net.findRoad(id)->profile.lanes) l.width = 7.0f;
       }},
      {"a lane that narrows",
       [](Network& net, uint32_t id) {
         Profile& p = net.findRoad(id)->profile;
         // One entry more than there are lanes, empty except for the first one set below.
         p.shape.assign(p.lanes.size() + 1, {});
         p.shape[0] = {WidthPoint{90.0f, 0.0f}, WidthPoint{92.0f, 3.0f}};
       }},
      {"a corner moved",
       [](Network& net, uint32_t id) { net.findRoad(id)->ctrl[1] = vec3(104.0f, 6.0f, 12.0f); }},
      {"ground raised",
       [](Network& net, uint32_t) {
         Terrain& t = net.terrain;
         float* h = t.mutableHeights();
         // The ground rises to 5 beneath a road at 6, which leaves a gap of 1; the unsupported
         // bridge must then be gone from the findings.
         std::fill(h, h + size_t(t.resX) * size_t(t.resZ), 5.0f);
       }},
      {"ground level again, a tunnel",
       [](Network& net, uint32_t id) {
         net.terrain.heights = {};
         // The tunnel runs to 400, past the end of a road whose points are about 315 apart in all,
         // so it covers the road from end to end.
         net.tunnels.push_back(Tunnel{net.nextId++, id, 0.0f, 400.0f});
       }},
      {"no tunnel, piers",
       [](Network& net, uint32_t id) {
         net.tunnels.clear();
         net.autoPiers(id, 24.0f);
       }},
  };
  std::vector<std::vector<std::string>> reports;
  for (const Edit& e : edits) {
    e.apply(m.net, r);
    // The edits write straight into the network, so the cache has to be told that the ground may
    // have changed.
    m.cache.terrainDirty = true;
    m.build();
    // A copy shares what the original keeps, as the fix loop's trials do.
    GeoCache copy = m.cache;
    const ValidationReport kept = validateMap(m.net, copy, false, "");
    // This cache has seen no earlier state and has no scans to reuse, which makes its report the
    // measure for the kept one.
    CheckMap fresh;
    fresh.net = m.net;
    fresh.build();
    const ValidationReport afresh = validateMap(fresh.net, fresh.cache, false, "");
    EXPECT_EQ(seen(kept), seen(afresh)) << e.name;
    reports.push_back(seen(kept));
    if (std::string(e.name) == "first look") {
      EXPECT_TRUE(has(kept, "tight-curve")) << testing::PrintToString(codes(kept));
      EXPECT_TRUE(has(kept, "unsupported-bridge")) << testing::PrintToString(codes(kept));
    }
    if (std::string(e.name) == "ground raised") {
      EXPECT_FALSE(has(kept, "unsupported-bridge")) << testing::PrintToString(codes(kept));
    }
  }
  // The edits change what is found, so the comparisons above compare something.
  EXPECT_EQ(reports[0], reports[1]);
  // Starts at 2 because entry 1 changes nothing on purpose. From there each report must differ
  // from the one before, or its edit would prove nothing about stale scans.
  for (size_t i = 2; i < reports.size(); ++i)
    EXPECT_NE(reports[i], reports[i - 1]) << edits[i].name;
}

namespace {

// Everything a finding says, fixes included, exactly.
std::vector<std::string> findingsText(const ValidationReport& report) {
  std::vector<std::string> out;
  char at[160];
  for (const Finding& f : report.findings) {
    // %a writes a float in hexadecimal without rounding, so a difference in the last bit shows.
    // snprintf cuts the text off at the buffer's size; message and label are of free length and
    // are therefore added as strings.
    std::snprintf(at, sizeof at, " %d %d/%d lane %d s %a at %a %a %a", f.severity, f.elementKind,
                  f.elementId, f.lane, double(f.s), double(f.position.x), double(f.position.y),
                  double(f.position.z));
    std::string line = f.code + " " + f.message + at;
    for (const FixAction& a : f.fixes) {
      // The buffer is used again here, which is possible because line already holds a copy of its
      // earlier text.
      std::snprintf(at, sizeof at, " [%d %d %d %d %a %a %a %a]", a.kind, a.id, a.id2, a.lane,
                    double(a.value), double(a.point.x), double(a.point.y), double(a.point.z));
      line += at + a.label;
    }
    out.push_back(line);
  }
  return out;
}

GeoCache builtCache(const Network& net, bool meshes) {
  GeoCache cache;
  cache.gpuUpload = false;
  // Must be set before update(), which does the building.
  cache.meshes = meshes;
  cache.update(net);
  return cache;
}

// A road 2,000 km long (the far end 33,333 km out in the fix fuzz's find),
// raised at one end, that meets another at its far node.
constexpr const char* kFarRoads = R"({"version": 2, "nextId": 15,
 "nodes": [{"id": 1, "pos": [0, 0, 0]}, {"id": 3, "pos": [2000000, 0, 0]},
           {"id": 6, "pos": [300, 80, 0]}],
 "roads": [{"id": 14, "a": 3, "b": 6, "profile": {"lanes": [{"dir": 1}]}},
           {"id": 11, "a": 3, "b": 1, "profile": {"lanes": [{"dir": 1}]}}]})";

}  // namespace

// The windowless fix builds the curves alone: on every form of map the plain
// checks must find there what they find with every mesh built, and the fix
// loop must mend the map the same way.
TEST(ValidateMap, CurvesAloneFindAndFixWhatEveryMeshDoes) {
  struct Case {
    std::string name;
    Network net;
    bool mended = false;  // the fix loop finds something to mend
  };
  std::vector<Case> cases;
  for (const char* sample : kSampleMaps) {
    Network drawn;
    std::string error;
    ASSERT_TRUE(loadSampleMap(sample, drawn, &error)) << error;
    for (const MapHand& hand : kMapHands)
      cases.push_back({std::string(sample) + ", " + hand.name, hand.make(drawn)});
  }
  // Three families with six seeds each add 18 generated maps to the samples.
  for (const ShapeFamily family :
       {ShapeFamily::Roundabout, ShapeFamily::Junction, ShapeFamily::LaneSplit})
    for (uint32_t seed = 1; seed <= 6; ++seed)
      cases.push_back({std::string(shapeFamilyName(family)) + " " + std::to_string(seed),
                       shapeMap(family, seed)});
  {
    // Crossing roads, one raised on a bend without piers, a tunnel, and a
    // one-way road that ends in nothing.
    CheckMap m = crossingRoads(0.0f);
    const uint32_t raised = m.road(vec3(-80.0f, 9.0f, 40.0f), vec3(80.0f, 9.0f, 40.0f));
    m.net.findRoad(raised)->ctrl = {vec3(0.0f, 9.0f, 70.0f)};
    const uint32_t tunnelled = m.road(vec3(-80.0f, 0.0f, -60.0f), vec3(80.0f, 0.0f, -60.0f));
    Tunnel t;
    t.id = m.net.nextId++;
    t.road = tunnelled;
    // The road is 160 long, from -80 to 80, so this tunnel leaves 40 open at either end.
    t.s0 = 40.0f;
    t.s1 = 120.0f;
    m.net.tunnels.push_back(t);
    Profile oneWay = street();
    // Lanes with a direction all turn to 1, those without one keep 0, so lanes that carry no
    // traffic stay as they are.
    for (ProfileLane& l : oneWay.lanes) l.dir = l.dir != 0 ? 1 : 0;
    m.road(vec3(200.0f, 0.0f, 0.0f), vec3(300.0f, 0.0f, 0.0f), oneWay);
    // Just the network is handed over, without building m again; the loop below makes its own
    // caches.
    cases.push_back({"crossings, bridge, tunnel, one-way", m.net, true});
  }
  {
    Network far;
    ASSERT_TRUE(mapFromJsonText(far, kFarRoads));
    cases.push_back({"a road 2000 km long", far, true});
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    GeoCache full = builtCache(c.net, true);
    GeoCache curves = builtCache(c.net, false);
    const ValidationReport withMeshes = validateMap(c.net, full, false, "");
    EXPECT_EQ(findingsText(validateMap(c.net, curves, false, "")), findingsText(withMeshes));
    // A map with nothing but notes gives the fix loop no errors or warnings to mend, so the
    // comparison ends there.
    if (withMeshes.errors + withMeshes.warnings == 0) continue;
    // Both runs start from equal copies, since fixMap changes the network it is given.
    Network fixedFull = c.net, fixedCurves = c.net;
    const FixRun a = fixMap(fixedFull, full, "", "");
    const FixRun b = fixMap(fixedCurves, curves, "", "");
    // Other maps may have findings that no fix mends, so a count above zero is asked just where it
    // is known.
    if (c.mended) {
      EXPECT_GT(a.fixed, 0);
    }
    // The lines compare what the two runs reported, the JSON text below the maps they ended with.
    EXPECT_EQ(b.lines, a.lines);
    EXPECT_EQ(mapToJsonText(fixedCurves, -1, true), mapToJsonText(fixedFull, -1, true));
  }
}
