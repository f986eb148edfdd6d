// End-to-end runs of "--validate" and "--fix".
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/run_tarvane.h"
#include "files/map_file.h"
#include "model/enums.h"
#include "model/lane_presets.h"
#include "model/network.h"
#include "support/profile_fixtures.h"
#include "support/run_tool.h"
#include "support/scenario_maps.h"
#include "support/temp_folder.h"
#include "support/text_lines.h"

using namespace tarvane;

namespace {

const char* const kSumoHome = "SUMO_HOME=/usr/share/sumo";

Profile street() {
  for (const Profile& p : builtinLanePresets())
    if (p.name == "2-lane street") return p;
  return Profile{};
}

// Road 3 along x and road 6 along z crossing at the origin, no junction.
Network crossMap() {
  Network net;
  net.addRoad(net.addNode(vec3(-80.0f, 0.0f, 0.0f)), net.addNode(vec3(80.0f, 0.0f, 0.0f)),
              street());
  net.addRoad(net.addNode(vec3(0.0f, 0.0f, -80.0f)), net.addNode(vec3(0.0f, 0.0f, 80.0f)),
              street());
  return net;
}

// Road 3 climbing 20 m over 100 m, with a control point, on piers.
Network steepMap() {
  Network net;
  const uint32_t r =
      net.addRoad(net.addNode(vec3(0.0f)), net.addNode(vec3(100.0f, 20.0f, 0.0f)), street());
  net.findRoad(r)->ctrl = {vec3(50.0f, 10.0f, 0.0f)};
  Pier p;
  p.id = net.nextId++;
  p.road = r;
  p.s = 50.0f;
  net.piers.push_back(p);
  return net;
}

// One-way roads of one lane: 10 and 11 run head-on into node B; 12 and 13
// run into A, where 10 leaves; 14 leaves C for a dead end. Turning road 10
// round would trade the head-on for three lanes with no way on at A;
// turning 11 round mends it.
Network oneWayMap() {
  Network net;
  Profile oneWay;
  oneWay.lanes = {lane(LaneDriving, 3.5f, 1)};
  oneWay.marks = {MarkSolidWhite, MarkSolidWhite};
  oneWay.fitToLanes();
  auto node = [&](float x, float z) { return net.addNode(vec3(x, 0.0f, z)); };
  const uint32_t a = node(0.0f, 0.0f), b = node(100.0f, 0.0f), c = node(200.0f, 0.0f);
  const uint32_t e = node(-70.0f, 70.0f), g = node(-70.0f, -70.0f), h = node(300.0f, 0.0f);
  net.nextId = 10;
  net.addRoad(a, b, oneWay);
  net.addRoad(c, b, oneWay);
  net.addRoad(e, a, oneWay);
  net.addRoad(g, a, oneWay);
  net.addRoad(c, h, oneWay);
  return net;
}

struct ValidateRun : IsolatedFolders {
  ScopedEnv profile{"TARVANE_PROFILE", std::nullopt};

  std::string save(const Network& net, const std::string& name) {
    const std::string path = t / name;
    std::string error;
    EXPECT_TRUE(saveMapFile(net, path, &error)) << error;
    return path;
  }
  ToolRun run(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
    args.insert(args.begin(), TARVANE_EXE);
    return runTool(args, env);
  }
  // A bundled sample's deep check finds nothing in its OpenDRIVE export,
  // passes, and leaves nothing in the folder for temporary files.
  void expectCleanDeepCheck(const std::string& sample) {
    const std::string tmp = t.folder("tmp");
    const ToolRun r = run({"--validate", sample, "--deep", "--json"}, {"TMPDIR=" + tmp});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.code, 0) << r.out;
    const nlohmann::json doc = nlohmann::json::parse(r.out);
    for (const nlohmann::json& f : doc["findings"])
      EXPECT_NE(f["code"].get<std::string>().rfind("odr-", 0), 0u) << f.dump();
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
  }
};

}  // namespace

TEST_F(ValidateRun, TextLinesAndExitCode) {
  const std::string cross = save(crossMap(), "cross.json");
  ToolRun r = run({"--validate", cross});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> out = lines(r.out);
  ASSERT_EQ(out.size(), 6u) << r.out;
  EXPECT_EQ(out[0],
            "error   crossing-no-junction     Road 3 and road 6 cross without a junction: join "
            "them at a node, or lift one over the other (4.5 m clearance).");
  EXPECT_EQ(out[1], "note    dead-end                 A road ends at node 1 (a dead end).");
  EXPECT_EQ(out[5], "1 error(s), 0 warning(s), 4 note(s)");

  // Warnings and notes never fail the command.
  r = run({"--validate", save(steepMap(), "steep.json")});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("warning steep-grade              Road 3 is 20% steep at "),
            std::string::npos)
      << r.out;
}

TEST_F(ValidateRun, SignalProgramOfAJunction) {
  const JunctionMap m = fourArmJunction(ControlSignals, true);
  const ToolRun r = run({"--validate", save(m.net, "signals.json")});
  EXPECT_EQ(r.code, 1) << r.out;
  std::vector<std::string> found;
  for (const std::string& line : lines(r.out))
    if (line.rfind("error   signal-program ", 0) == 0) found.push_back(line);
  ASSERT_EQ(found.size(), 2u) << r.out;
  EXPECT_TRUE(
      found[0].ends_with(" Signal program at Junction 1: EW goes from green straight to "
                         "red (\"EW\" to \"NS\") with no amber."))
      << found[0];
  EXPECT_TRUE(
      found[1].ends_with(" Signal program at Junction 1: NS goes from green straight to "
                         "red (\"NS\" to \"EW\") with no amber."))
      << found[1];
}

TEST_F(ValidateRun, JsonDocument) {
  const ToolRun r = run({"--validate", save(crossMap(), "cross.json"), "--json"});
  EXPECT_EQ(r.code, 1);
  const nlohmann::json doc = nlohmann::json::parse(r.out);
  EXPECT_EQ(doc["errors"], 1);
  EXPECT_EQ(doc["warnings"], 0);
  EXPECT_EQ(doc["notes"], 4);
  ASSERT_EQ(doc["findings"].size(), 5u);
  const nlohmann::json& first = doc["findings"][0];
  EXPECT_EQ(first["code"], "crossing-no-junction");
  EXPECT_EQ(first["severity"], "error");
  EXPECT_EQ(first["id"], 3);
  EXPECT_FALSE(first.contains("lane"));
  ASSERT_EQ(first["fixes"].size(), 1u);
  EXPECT_EQ(first["fixes"][0]["label"], "Make a junction where they cross");
  EXPECT_EQ(first["fixes"][0]["oneClick"], true);
  EXPECT_EQ(first["at"].size(), 3u);
  EXPECT_EQ(doc["findings"][1]["severity"], "note");
  // Keys in byte order, indent 1.
  EXPECT_EQ(r.out.rfind("{\n \"errors\": 1,\n \"findings\": [\n  {\n   \"at\": [", 0), 0u);
}

TEST_F(ValidateRun, FixMakesTheJunctionAndSaves) {
  const std::string cross = save(crossMap(), "cross.json");
  const std::string out = t / "out.json";
  ToolRun r = run({"--fix", cross, out});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "fixed  crossing-no-junction     Make a junction where they cross\n"
            "1 fix(es) applied; saved " +
                out + "\n");
  r = run({"--validate", out});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out.find("crossing-no-junction"), std::string::npos) << r.out;
  r = run({"--info", out});
  const nlohmann::json info = nlohmann::json::parse(r.out);
  ASSERT_EQ(info["junctions"].size(), 1u);
  EXPECT_EQ(info["junctions"][0]["roads"].size(), 4u);

  // Notes are fixed only when asked for by code; nothing to fix still saves.
  const std::string again = t / "again.json";
  r = run({"--fix", out, again});
  EXPECT_EQ(r.out, "0 fix(es) applied; saved " + again + "\n");
  EXPECT_TRUE(std::filesystem::exists(again));
}

TEST_F(ValidateRun, AFixThatChangesNothingIsNotRepeated) {
  // Evening out a grade that is even already changes nothing.
  const std::string out = t / "out.json";
  const ToolRun r = run({"--fix", save(steepMap(), "steep.json"), out});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "steep-grade: no fix improves this\n0 fix(es) applied; saved " + out + "\n");
}

TEST_F(ValidateRun, AFixIsKeptOnlyWhenTheMapIsBetterAfterIt) {
  const std::string map = save(oneWayMap(), "one-way.json");
  const std::string out = t / "out.json";
  ToolRun r = run({"--fix", map, out});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "fixed  head-on                  Make road 11 run the other way\n"
            "one-way-dead-end: no fix improves this\n"
            "1 fix(es) applied; saved " +
                out + "\n");
  r = run({"--validate", out});
  EXPECT_EQ(lines(r.out).back(), "1 error(s), 0 warning(s), 0 note(s)") << r.out;

  // The one error left has only a fix that moves it elsewhere: it is not
  // applied, and a second run says so again.
  r = run({"--fix", out, t / "again.json", "--code", "one-way-dead-end"});
  EXPECT_EQ(r.out, "one-way-dead-end: no fix improves this\n0 fix(es) applied; saved " +
                       (t / "again.json") + "\n");
}

TEST_F(ValidateRun, FixByCodeAndAFailedSave) {
  const std::string cross = save(crossMap(), "cross.json");
  ToolRun r = run({"--fix", cross, t / "out.json", "--code", "dead-end"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out.rfind("0 fix(es) applied", 0), 0u) << r.out;  // dead ends have no fix
  const std::string bad = t / "missing/out.json";
  r = run({"--fix", cross, bad});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err.rfind("cannot save " + bad + ": ", 0), 0u) << r.err;
}

TEST_F(ValidateRun, ProfileLines) {
  const std::string cross = save(crossMap(), "cross.json");
  ToolRun r = run({"--validate", cross}, {"TARVANE_PROFILE=1"});
  const std::vector<std::string> err = lines(r.err);
  ASSERT_EQ(err.size(), 5u) << r.err;
  const char* labels[] = {"traffic   ", "crossings ", "geometry  ", "objects   ", "joins     "};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(err[i].rfind(std::string("    validate ") + labels[i] + " ", 0), 0u) << err[i];
    EXPECT_EQ(err[i].substr(err[i].size() - 3), " ms");
  }
  r = run({"--validate", cross});
  EXPECT_EQ(r.err, "");
}

TEST_F(ValidateRun, DeepAndSimulatorOptions) {
  const std::string cross = save(crossMap(), "cross.json");
  ToolRun r = run({"--validate", cross, "--deep"}, {"TMPDIR=" + (t / "nowhere")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("\nerror   odr-export               OpenDRIVE export failed: "),
            std::string::npos)
      << r.out;
  EXPECT_FALSE(std::filesystem::exists(t / "nowhere"));

  const std::string tmp = t.folder("tmp");
  r = run({"--validate", cross, "--deep"}, {"TMPDIR=" + tmp});
  EXPECT_EQ(r.out.find("odr-export"), std::string::npos) << r.out;
  EXPECT_TRUE(std::filesystem::is_empty(tmp));

  for (const char* key : {"carla", "generic", "CARLA", "unknown"}) {
    r = run({"--validate", cross, "--simulator", key});
    EXPECT_EQ(r.out.find("sim-carla-geo") != std::string::npos, std::string(key) == "carla") << key;
  }
}

TEST_F(ValidateRun, DeepCheckOfTheSampleReadsItsExportBack) {
  const std::string sample = std::string(TARVANE_SOURCE) + "/resources/samples/t-junction.json";
  // Without a folder for temporary files the deep check says so: it ran.
  ToolRun r = run({"--validate", sample, "--deep", "--json"}, {"TMPDIR=" + (t / "nowhere")});
  EXPECT_NE(r.out.find("\"odr-export\""), std::string::npos) << r.out;

  expectCleanDeepCheck(sample);
}

// The larger sample's roads, ramps, junctions and lane splits all meet lane
// to lane: a lane-split connection's lanes start as wide as the trunk lanes
// they continue, one narrowed to nothing included.
TEST_F(ValidateRun, DeepCheckOfTheTownAndMotorwaySampleFindsNoGap) {
  expectCleanDeepCheck(std::string(TARVANE_SOURCE) + "/resources/samples/town-and-motorway.json");
}

TEST_F(ValidateRun, NetconvertSeesTheFixedJunction) {
  if (findTool("netconvert").empty()) GTEST_SKIP() << "netconvert not installed (sumo)";
  const std::string cross = save(crossMap(), "cross.json");
  const std::string fixedMap = t / "fixed.json";
  ASSERT_EQ(run({"--fix", cross, fixedMap}).code, 0);
  // Junctions that edges run through, not the dead ends at the open ends.
  auto throughJunctions = [&](const std::string& map, const std::string& name) {
    const std::string xodr = t / (name + ".xodr");
    const std::string net = t / (name + ".net.xml");
    EXPECT_EQ(run({"--export", map, xodr}).code, 0);
    const ToolRun c = runTool(
        {"netconvert", "--opendrive-files", xodr, "--no-turnarounds", "-o", net}, {kSumoHome});
    EXPECT_EQ(c.code, 0) << c.out << c.err;
    std::vector<std::string> found;
    std::ifstream in(net);
    for (std::string line; std::getline(in, line);) {
      if (line.find("<junction ") == std::string::npos) continue;
      if (line.find("type=\"dead_end\"") != std::string::npos) continue;
      if (line.find("type=\"internal\"") != std::string::npos) continue;
      const size_t at = line.find("incLanes=\"");
      if (at == std::string::npos) continue;
      found.push_back(line.substr(at + 10, line.find('"', at + 10) - at - 10));
    }
    return found;
  };
  EXPECT_TRUE(throughJunctions(cross, "before").empty());
  const std::vector<std::string> after = throughJunctions(fixedMap, "after");
  ASSERT_EQ(after.size(), 1u);
  // One arriving lane from each of the four edges.
  EXPECT_EQ(std::count(after[0].begin(), after[0].end(), ' '), 3) << after[0];
}
