// "--export" end to end: report lines, exit codes and the files written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>

#include "app/run_tarvane.h"
#include "exportjob/export_job.h"
#include "files/map_file.h"
#include "geometry/geo_fixtures.h"
#include "opendrive/odr_fixtures.h"
#include "scenario/scenario_templates.h"
#include "support/font_fixtures.h"
#include "support/golden.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

// Runs in a folder of its own, with a resource root and user folders of its own.
struct ExportRun : IsolatedFolders {
  // Declared before straight so that the working folder exists and is current when the map is
  // saved into it.
  ScopedWorkingDir here{t.folder("work")};
  std::string straight = saveStraight();

  // Called while the fixture is being built. It uses EXPECT_TRUE because ASSERT_TRUE returns
  // without a value and can't stand in a function that returns a string. The returned name is
  // relative, as the tests run inside "work", so messages and report lines stay free of the
  // temporary folder's path.
  std::string saveStraight() {
    const std::string path = t / "work/straight.json";
    EXPECT_TRUE(saveMapFile(StraightRoad(60.0f).net, path));
    return "straight.json";
  }
  // runTool takes the whole command line, so the program goes in front. Arguments are passed on
  // unchanged, with no name standing for a sample map.
  ToolRun run(std::vector<std::string> args) {
    args.insert(args.begin(), TARVANE_EXE);
    return runTool(args);
  }
};

}  // namespace

TEST_F(ExportRun, OpenDriveReportsWhatItWrote) {
  // In each case the version in the report line and the revMinor in the file must agree, whatever
  // was asked for: "1.9" is lowered to 1.8 in both, and "--simulator esmini" without a version
  // gives 1.6.
  const struct {
    std::vector<std::string> args;
    const char* file;
    const char* line;
    const char* revMinor;
  } cases[] = {
      {{"out/s.xodr", "--odr-version", "1.7"},
       "out/s.xodr",
       "wrote out/s.xodr: OpenDRIVE 1.7, 1 roads, 0 connecting roads, 0 junctions, 0 signals "
       "(reference lines within 0.0 cm)\n",
       "7"},
      // The extension is found in any letter case; the minor falls back to the target's.
      {{"deep/er/S.XODR", "--simulator", "esmini"},
       "deep/er/S.XODR",
       "wrote deep/er/S.XODR: OpenDRIVE 1.6, 1 roads, 0 connecting roads, 0 junctions, 0 "
       "signals (reference lines within 0.0 cm)\n",
       "6"},
      // The minor written is the one reported.
      {{"s9.xodr", "--odr-version", "1.9"},
       "s9.xodr",
       "wrote s9.xodr: OpenDRIVE 1.8, 1 roads, 0 connecting roads, 0 junctions, 0 signals "
       "(reference lines within 0.0 cm)\n",
       "8"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--export", straight};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun r = run(args);
    EXPECT_EQ(r.code, 0) << c.file << ": " << r.err;
    // The whole output is compared, so an unexpected note after the report line fails the test
    // too.
    EXPECT_EQ(r.out, c.line);
    EXPECT_EQ(r.err, "");
    // The name is looked up exactly as given: "S.XODR" keeps its capitals on disk, and its folders
    // "deep/er" are made by the export.
    const std::string text = readBytes(t / (std::string("work/") + c.file));
    EXPECT_NE(text.find(std::string("revMinor=\"") + c.revMinor + "\""), std::string::npos)
        << c.file;
  }
}

TEST_F(ExportRun, UnwritableTargetsFailWithTheWritersMessage) {
  // A file where the output's folder would be: the folder can't be made, and the file must not be
  // replaced by one.
  t.file("work/plain.txt", "not a folder");
  const ToolRun r = run({"--export", straight, "plain.txt/out.xodr"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "export failed: cannot write plain.txt/out.xodr\n");
  EXPECT_EQ(readBytes(t / "work/plain.txt"), "not a folder");
}

TEST_F(ExportRun, OpenDriveNotesWhatItLeftOut) {
  // A lane split whose roads beyond it lie far beside the trunk's lanes.
  ASSERT_TRUE(saveMapFile(laneSplitAside(), t / "work/split.json"));
  const ToolRun r = run({"--export", "split.json", "split.xodr"});
  // Leaving out a junction is no failure: the export ends with 0 and reports it as a note on
  // standard output.
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("0 junctions"), std::string::npos) << r.out;
  // The text between these two fragments, which tells the split and the cause, is left open.
  EXPECT_NE(r.out.find("  note: lane split "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("junction left out\n"), std::string::npos) << r.out;
}

TEST_F(ExportRun, HeightmapAndSemantics) {
  // The heightmap is a set of three files that share a stem. Either extension, .png or .r16,
  // writes the full set.
  const struct {
    const char* target;
    const char* line;
    std::vector<const char*> files;
  } cases[] = {
      {"out/hm.png",
       "wrote heightmap out/hm.png (+ .r16, .json)\n",
       {"out/hm.png", "out/hm.r16", "out/hm.json"}},
      // The raw name writes the PNG beside it and is reported as given.
      {"raw/hm.r16",
       "wrote heightmap raw/hm.r16 (+ .r16, .json)\n",
       {"raw/hm.png", "raw/hm.r16", "raw/hm.json"}},
      {"out/t.semantics.json", "wrote out/t.semantics.json\n", {"out/t.semantics.json"}},
  };
  for (const auto& c : cases) {
    const ToolRun r = run({"--export", straight, c.target});
    EXPECT_EQ(r.code, 0) << c.target << ": " << r.err;
    EXPECT_EQ(r.out, c.line);
    EXPECT_EQ(r.err, "");
    for (const char* file : c.files)
      EXPECT_TRUE(std::filesystem::is_regular_file(t / (std::string("work/") + file))) << file;
  }
  // A grid of 513 by 513 samples with two bytes each, 526338 bytes, and no header.
  EXPECT_EQ(readBytes(t / "work/raw/hm.r16").size(), 513u * 513u * 2u);
  // A PNG file starts with a byte that is no letter, followed by "PNG", so the comparison starts
  // at index 1.
  EXPECT_EQ(readBytes(t / "work/raw/hm.png").substr(1, 3), "PNG");
  EXPECT_NE(readBytes(t / "work/out/t.semantics.json").find("\"format\": \"tarvane-semantics\""),
            std::string::npos);
}

TEST_F(ExportRun, FailedHeightmapOrSemanticsKeepsTheOldFiles) {
  t.file("work/hm.png", "old png");
  t.file("work/hm.r16", "old raw");
  // The file inside makes "hm.json" a folder that isn't empty, which a write can't replace even by
  // renaming over it.
  t.file("work/hm.json/in", "a folder where the range file goes");
  ToolRun r = run({"--export", straight, "hm.png"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "export failed: cannot write hm.json\n");
  // The picture and the raw file could both have been written. They must keep their old content
  // because the set is replaced as a whole or not at all.
  EXPECT_EQ(readBytes(t / "work/hm.png"), "old png");
  EXPECT_EQ(readBytes(t / "work/hm.r16"), "old raw");

  // The same obstacle for an export that consists of one file.
  t.file("work/s.semantics.json/in", "a folder in the way");
  r = run({"--export", straight, "s.semantics.json"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "export failed: cannot write s.semantics.json\n");
}

TEST_F(ExportRun, ScenesReportTheirCounts) {
  // Fixes the form of the line but not the counts, which depend on how the meshes are built.
  // regex_match needs the whole output to fit, so extra lines are refused.
  const std::regex line(
      R"(wrote (\S+): (\d+) meshes, (\d+) materials, (\d+) textures, (\d+) vertices, (\d+) triangles\n)");
  // Each format writes to a folder of its own, so a sidecar left by one can't be taken for
  // another's.
  const struct {
    const char* target;
    const char* sidecar;  // empty: none
  } cases[] = {
      {"out/scene.glb", "out/scene.semantics.json"}, {"up/scene.GLB", "up/scene.semantics.json"},
      {"g/scene.gltf", "g/scene.semantics.json"},    {"o/scene.obj", ""},
      {"u/scene.usda", "u/scene.semantics.json"},
  };
  for (const auto& c : cases) {
    const ToolRun r = run({"--export", straight, c.target});
    EXPECT_EQ(r.code, 0) << c.target << ": " << r.err;
    // The match keeps iterators into r.out, so r has to live as long as m is used.
    std::smatch m;
    ASSERT_TRUE(std::regex_match(r.out, m, line)) << r.out;
    EXPECT_EQ(m[1], c.target);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(std::filesystem::is_regular_file(t / (std::string("work/") + c.target)));
    const std::string folder =
        std::filesystem::path(t / (std::string("work/") + c.target)).parent_path();
    // Checks both directions: the sidecar must exist where the case names one and must be absent
    // for .obj, whose sidecar entry is empty. "!= 0" on the first character tests for a text that
    // isn't empty.
    EXPECT_EQ(std::filesystem::exists(folder + "/scene.semantics.json"), *c.sidecar != 0)
        << c.target;
  }
}

TEST_F(ExportRun, UnknownSceneFormatAfterTheSidecar) {
  // An extension that no other exporter claims goes to the scene export, which writes the sidecar
  // before it looks at the format. The command fails, yet the sidecar is on disk afterwards.
  const ToolRun r = run({"--export", straight, "out/scene.fbx"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "export failed: unknown export format '.fbx' (use .glb, .gltf, .obj or .usda)\n");
  EXPECT_TRUE(std::filesystem::is_regular_file(t / "work/out/scene.semantics.json"));
  // ".xml" without "--format commonroad" is no CommonRoad file.
  const ToolRun xml = run({"--export", straight, "plain.xml"});
  EXPECT_EQ(xml.code, 1);
  EXPECT_EQ(xml.err,
            "export failed: unknown export format '.xml' (use .glb, .gltf, .obj or .usda)\n");
}

TEST_F(ExportRun, LayerFlagsKeepTheRoads) {
  // Each flag takes one layer out of the scene; with all four of them a single mesh remains, the
  // roads.
  const ToolRun r = run({"--export", straight, "bare.gltf", "--no-terrain", "--no-markings",
                         "--no-furniture", "--no-props"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.rfind("wrote bare.gltf: 1 meshes, ", 0), 0u) << r.out;
  const nlohmann::json doc = nlohmann::json::parse(readBytes(t / "work/bare.gltf"));
  // Must stop the test if the count is wrong, since the next line reads the first mesh.
  ASSERT_EQ(doc["meshes"].size(), 1u);
  EXPECT_EQ(doc["meshes"][0]["name"], "Roads");
  // Water and the sidecar stay on.
  EXPECT_TRUE(std::filesystem::is_regular_file(t / "work/bare.semantics.json"));
}

TEST_F(ExportRun, LaneletMapsReportTheirCounts) {
  // The extension is matched in any letter case, including the double one in "T.CR.XML". The notes
  // are compared in full, so a change to their wording must be made here as well.
  const struct {
    std::vector<std::string> args;
    const char* file;
    const char* line;
  } cases[] = {
      {{"out/t.osm"},
       "out/t.osm",
       "wrote out/t.osm: Lanelet2, 4 lanelets (+ 0 in junctions), 0 traffic lights\n"
       "  note: the map has no georeference: latitude / longitude are around a stand-in origin "
       "(49.0 N, 8.4 E); local_x / local_y are the map's metres\n"
       "  note: right of way at priority junctions is not written (Lanelet2 derives it from the "
       "traffic rules); traffic lights are\n"},
      {{"out/T.CR.XML"},
       "out/T.CR.XML",
       "wrote out/T.CR.XML: CommonRoad 2020a, 4 lanelets (+ 0 in junctions), 0 obstacles\n"
       "  note: no scenario: the planning problem is to drive along lanelet 2 within 30 s\n"
       "  note: the map has no georeference: the location is 0, 0 (ZAM, CommonRoad's code for "
       "made-up places)\n"},
      // ".xml" alone is CommonRoad only when asked for.
      {{"c.xml", "--format", "commonroad"},
       "c.xml",
       "wrote c.xml: CommonRoad 2020a, 4 lanelets (+ 0 in junctions), 0 obstacles\n"
       "  note: no scenario: the planning problem is to drive along lanelet 2 within 30 s\n"
       "  note: the map has no georeference: the location is 0, 0 (ZAM, CommonRoad's code for "
       "made-up places)\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--export", straight};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun r = run(args);
    EXPECT_EQ(r.code, 0) << c.file << ": " << r.err;
    EXPECT_EQ(r.out, c.line);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(std::filesystem::is_regular_file(t / (std::string("work/") + c.file))) << c.file;
  }
}

TEST_F(ExportRun, LaneletMapsNeedLanes) {
  // The map does have a road, but its profile is a single parking lane, which gives no lanelet.
  // That keeps this case apart from a map without roads.
  Network parking;
  const uint32_t a = parking.addNode(vec3(0.0f));
  const uint32_t b = parking.addNode(vec3(50.0f, 0.0f, 0.0f));
  parking.addRoad(a, b, profileOf({laneOf(LaneParking, 2.5f)}));
  ASSERT_TRUE(saveMapFile(parking, t / "work/parking.json"));
  const struct {
    const char* target;
    const char* err;
  } cases[] = {
      {"p.osm", "export failed: the map has no lanes to export\n"},
      {"p.cr.xml",
       "export failed: the map has no lanes to export (CommonRoad needs at least one lanelet)\n"},
  };
  for (const auto& c : cases) {
    const ToolRun r = run({"--export", "parking.json", c.target});
    EXPECT_EQ(r.code, 1) << c.target;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    // A refused export must not leave an empty or partial file under the output's name.
    EXPECT_FALSE(std::filesystem::exists(t / (std::string("work/") + c.target)));
  }
}

TEST_F(ExportRun, CommonRoadWritesTheChosenScenario) {
  // Long enough for the rear-end's whole run before the road's dead end.
  ASSERT_TRUE(saveMapFile(StraightRoad(500.0f).net, t / "work/road.json"));
  ToolRun r = run({"--export", "road.json", "out/t.cr.xml", "--scenario", "rear-end"});
  EXPECT_EQ(r.code, 0) << r.err;
  // Just the first line is compared here; the notes after it are checked separately below.
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
            "wrote out/t.cr.xml: CommonRoad 2020a, 4 lanelets (+ 0 in junctions), 1 obstacles");
  const std::string text = readBytes(t / "work/out/t.cr.xml");
  // The report counts one obstacle. These searches make sure that it is really in the file, with a
  // path to follow, and that the goal is an area on the map.
  EXPECT_NE(text.find("<dynamicObstacle"), std::string::npos);
  EXPECT_NE(text.find("<trajectory>"), std::string::npos);
  EXPECT_NE(text.find("<goalState>\n      <position>\n        <rectangle>"), std::string::npos);
  // The note about a missing scenario appears just when none was written.
  EXPECT_EQ(r.out.find("no scenario"), std::string::npos);

  // A scenario that cannot be built leaves the map without one.
  r = run({"--export", "road.json", "u.cr.xml", "--scenario", "no-such-thing"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("0 obstacles\n  note: no scenario: "), std::string::npos) << r.out;
}

TEST_F(ExportRun, SumoReportsItsCountsAndWhereToRunNetconvert) {
  ASSERT_TRUE(saveMapFile(TJunction().net, t / "work/tee.json"));
  ToolRun r = run({"--export", "tee.json", "out/t.netccfg"});
  EXPECT_EQ(r.code, 0) << r.err;
  // The advice names the config file without its folder although the output was "out/t.netccfg".
  EXPECT_EQ(r.out,
            "wrote out/t.netccfg (+ .nod.xml, .edg.xml, .con.xml): 4 nodes, 12 lanes, 6 "
            "connections; run netconvert -c t.netccfg\n"
            "  note: signal programs are made by netconvert (traffic_light junctions); medians "
            "and parking lanes are closed lanes (disallow all)\n");
  EXPECT_EQ(r.err, "");
  for (const char* file : {"t.netccfg", "t.nod.xml", "t.edg.xml", "t.con.xml"})
    EXPECT_TRUE(std::filesystem::is_regular_file(t / (std::string("work/out/") + file))) << file;

  // A folder where the edges file goes: nothing of the old files is lost.
  t.file("work/old.netccfg", "old config");
  t.file("work/old.edg.xml/in", "a folder in the way");
  r = run({"--export", "tee.json", "old.netccfg"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  // The message speaks of the files beside the config and doesn't name the one that failed.
  EXPECT_EQ(r.err, "export failed: cannot write beside old.netccfg\n");
  EXPECT_EQ(readBytes(t / "work/old.netccfg"), "old config");
  // The nodes file had nothing in its way, so its absence shows that a failed set leaves no new
  // file behind.
  EXPECT_FALSE(std::filesystem::exists(t / "work/old.nod.xml"));

  Network empty;
  // A single node without a road: the map loads, but there is nothing to write.
  empty.addNode(vec3(0.0f));
  ASSERT_TRUE(saveMapFile(empty, t / "work/empty.json"));
  r = run({"--export", "empty.json", "e.netccfg"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "export failed: the map has no roads\n");
  EXPECT_FALSE(std::filesystem::exists(t / "work/e.netccfg"));
}

TEST_F(ExportRun, TwoScenesOfOneMapAreTheSameBytes) {
  StraightRoad road(60.0f);
  // The sign is there so that the scene gets its sign texture. Its id is taken from the network's
  // counter, which moves on and keeps ids unique.
  road.net.signs.push_back({road.net.nextId++, road.road, 20.0f, 5.0f, 1, 0, 50.0f});
  ASSERT_TRUE(saveMapFile(road.net, t / "work/signed.json"));
  // The file name is the same in both folders, so nothing but the folder differs. Neither that
  // folder nor the time of the run may find its way into the bytes.
  for (const char* name : {"a/s.glb", "b/s.glb", "a/s.usda", "b/s.usda"}) {
    const ToolRun r = run({"--export", "signed.json", name});
    ASSERT_EQ(r.code, 0) << name << ": " << r.err;
  }
  EXPECT_EQ(readBytes(t / "work/a/s.glb"), readBytes(t / "work/b/s.glb"));
  EXPECT_EQ(readBytes(t / "work/a/s.usda"), readBytes(t / "work/b/s.usda"));
  // The sign atlas travels inside the file.
  EXPECT_NE(readBytes(t / "work/a/s.glb").find("\"Signs\""), std::string::npos);
}

// No export replaces the map it reads, whichever of its files would: the
// command refuses before anything is written.
TEST_F(ExportRun, NoExportReplacesTheMapItReads) {
  // The map stands under the name of a file the export would produce, not just under that of the
  // output itself. For "town.json" exported to "town.png", the range file "town.json" is the one
  // refused.
  const struct {
    const char* map;  // in a folder of its own
    const char* output;
    const char* refused;  // the output file that is the map
  } cases[] = {
      // The heightmap's range file, from either extension.
      {"town.json", "town.png", "town.json"},
      {"town.json", "town.r16", "town.json"},
      {"town.r16", "town.png", "town.r16"},
      {"town.xodr", "./town.xodr", "./town.xodr"},
      // The files beside a scene: sidecar, buffer, material library.
      {"s.semantics.json", "s.glb", "s.semantics.json"},
      {"s.bin", "s.gltf", "s.bin"},
      {"s.mtl", "s.obj", "s.mtl"},
      // One of SUMO's four files.
      {"t.nod.xml", "t.netccfg", "t.nod.xml"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A folder for each case, "c0", "c1" and so on, so that the map is its only entry before the
    // run.
    const std::string folder = "c" + std::to_string(n++);
    const std::string map = t / ("work/" + folder + "/" + c.map);
    std::filesystem::create_directories(t / ("work/" + folder));
    // The content is the same map JSON under each name; loading doesn't depend on the extension.
    std::filesystem::copy_file(t / "work/straight.json", map);
    const std::string before = readBytes(map);
    const ToolRun r = run({"--export", folder + "/" + c.map, folder + "/" + c.output});
    EXPECT_EQ(r.code, 1) << c.output;
    EXPECT_EQ(r.out, "");
    // The refused file is named as it was spelled: the fourth case gives "c3/./town.xodr",
    // although the map was passed as "c3/town.xodr". Comparing the two texts wouldn't have found
    // them equal.
    EXPECT_EQ(r.err, "export failed: cannot write " + folder + "/" + c.refused +
                         ": it is the map being exported\n");
    EXPECT_EQ(readBytes(map), before) << c.output;
    int entries = 0;
    // Counts the folder's entries; one means that the map is still alone and the refusal came
    // before the first write.
    for (const auto& e : std::filesystem::directory_iterator(t / ("work/" + folder)))
      entries += bool(e.exists());
    EXPECT_EQ(entries, 1) << c.output << ": nothing written beside the map";
  }

  // Through a symbolic or a hard link to the map.
  std::filesystem::create_symlink("straight.json", t / "work/soft.xodr");
  // The output "hard.png" brings a range file "hard.json" with it, which is the map itself under a
  // second name. Only comparing the files, not their paths, can show this.
  std::filesystem::create_hard_link(t / "work/straight.json", t / "work/hard.json");
  for (const char* output : {"soft.xodr", "hard.png"}) {
    const ToolRun r = run({"--export", straight, output});
    EXPECT_EQ(r.code, 1) << output;
    EXPECT_NE(r.err.find(": it is the map being exported\n"), std::string::npos) << r.err;
  }
  // The raw file has no conflict of its own; it must be missing because the whole set is refused
  // first.
  EXPECT_FALSE(std::filesystem::exists(t / "work/hard.r16"));
}

// Past a file-size limit (ulimit -f) every writer fails with the reason and
// leaves no temporary file, where the limit's signal used to end the program.
TEST_F(ExportRun, AFileSizeLimitFailsTheWriteWithItsReason) {
  // The failing file isn't always the one asked for: a scene writes its sidecar before the .glb,
  // so "s.semantics.json" is the first to reach the limit.
  const struct {
    const char* output;
    const char* failed;  // the first file past the limit
  } cases[] = {
      {"out.xodr", "out.xodr"},
      {"hm.png", "hm.png"},
      {"s.glb", "s.semantics.json"},
      {"m.osm", "m.osm"},
  };
  for (const auto& c : cases) {
    // The shell sets the limit for itself, so the test process isn't affected. Then exec puts the
    // program in the shell's place, with $0 as its path and "$@" as the remaining arguments; the
    // limit is inherited and the exit code is the program's own. The limit of one block is smaller
    // than each of the files named as failing.
    const ToolRun r = runTool({"/bin/sh", "-c", "ulimit -f 1 && exec \"$0\" \"$@\"", TARVANE_EXE,
                               "--export", straight, c.output});
    EXPECT_EQ(r.code, 1) << c.output;
    EXPECT_EQ(r.err, std::string("export failed: cannot write ") + c.failed + ": File too large\n");
    // The complete listing is compared, so a temporary file under an unforeseen name is found as
    // well as a partial output.
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(t / "work"))
      left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"straight.json"}) << c.output;
  }
}

// A damaged sign font in the resources: the signs go without their texts,
// said once in the log, where the font reader used to crash the export.
TEST_F(ExportRun, ADamagedSignFontLeavesTheSignTextsOut) {
  // Placed in the run's own resource root, so the bundled font isn't touched.
  t.file("root/resources/fonts/OpenSans-Bold.ttf", fontWithTablesPastItsEnd());
  StraightRoad road(60.0f);
  // Without a sign on the map there would be no text to draw and no need for the font.
  road.net.signs.push_back({road.net.nextId++, road.road, 30.0f, 6.0f, 1, 0, 50.0f});
  ASSERT_TRUE(saveMapFile(road.net, t / "work/signs.json"));
  const ToolRun r = run({"--export", "signs.json", "signs.glb"});
  EXPECT_EQ(r.code, 0) << r.err;
  // The whole error stream is compared, which also proves that the message comes once. "/" binds
  // tighter than "+", so the path is joined before the texts are added around it.
  EXPECT_EQ(r.err, "cannot use the sign font " +
                       t / "root/assets/../resources/fonts/OpenSans-Bold.ttf" +
                       ": the signs are drawn without their texts\n");
  EXPECT_TRUE(std::filesystem::is_regular_file(t / "work/signs.glb"));
}

// The command calls the writers itself, the editor's job calls them through
// its dispatch: for the same map and choices both write the same files.
TEST_F(ExportRun, CommandWritesWhatTheExportJobWrites) {
  const std::string map = t / "work/t-junction.json";
  std::filesystem::copy_file(std::string(TARVANE_SOURCE) + "/resources/samples/t-junction.json",
                             map);
  // Filled once and used for all the cases; the loop below sets again each field that differs
  // between them.
  ExportJobData data;
  std::string error;
  ASSERT_TRUE(loadMapFile(data.network, map, &error)) << error;
  // Has to be set before update. The test has no graphics context, so the meshes must be built in
  // memory without being uploaded.
  data.cache.gpuUpload = false;
  data.cache.update(data.network);
  // Both sides export from the same file, and the job needs its path as the command does.
  data.options.mapFile = map;
  // The one template that fits on the small sample.
  int32_t leftTurn = -1;
  ASSERT_TRUE(findScenarioTemplate("unprotected-left", leftTurn));
  // Each row says the same thing twice, as arguments for the command and as numbers for the job:
  // "--odr-version 1.7" is odrMinor 7, and "--osc-version 1.3" is oscMinor 3. A format number has
  // to fit the extension in its row, and options left out are matched by 6 and 2.
  const struct {
    std::vector<std::string> args;  // the output's name, then the options
    int32_t format;
    int32_t scenarioChoice;
    int32_t odrMinor;
    int32_t oscMinor;
  } cases[] = {
      {{"t.xodr", "--odr-version", "1.7"}, 4, 0, 7, 2},
      {{"t.xosc", "--scenario", "unprotected-left", "--odr-version", "1.6", "--osc-version", "1.3"},
       5,
       leftTurn,
       6,
       3},
      {{"t.osc", "--scenario", "unprotected-left", "--odr-version", "1.8"}, 11, leftTurn, 8, 2},
      {{"t.osm"}, 7, 0, 6, 2},
      {{"t.cr.xml"}, 8, 0, 6, 2},
      {{"t.netccfg"}, 9, 0, 6, 2},
      {{"t.png"}, 3, 0, 6, 2},
      {{"t.semantics.json"}, 6, 0, 6, 2},
      {{"t.obj"}, 2, 0, 6, 2},
  };
  for (const auto& c : cases) {
    const std::string name = c.args.front();
    // Both sides use the same file name in different folders, such as "work/command/t.osm/t.osm"
    // and "work/job/t.osm/t.osm". A file that mentions its neighbours by name, as the config of a
    // set does, can then be equal on both sides.
    std::vector<std::string> args = {"--export", map, t / ("work/command/" + name + "/" + name)};
    // Skips the first element, which is the output's name and is already in the path above.
    args.insert(args.end(), c.args.begin() + 1, c.args.end());
    const ToolRun r = run(args);
    ASSERT_EQ(r.code, 0) << name << ": " << r.err;

    data.path = t / ("work/job/" + name + "/" + name);
    data.formatIndex = c.format;
    data.scenarioChoice = c.scenarioChoice;
    data.odrMinor = c.odrMinor;
    data.oscMinor = c.oscMinor;
    const ExportOutcome outcome = runExportJob(data);
    ASSERT_TRUE(outcome.success) << name << ": " << outcome.message;

    // The union of the names from both folders, so a file that just one side wrote is compared as
    // well and isn't passed over.
    std::set<std::string> files;
    for (const char* side : {"command", "job"})
      for (const auto& entry :
           std::filesystem::directory_iterator(t / ("work/" + std::string(side) + "/" + name)))
        files.insert(entry.path().filename().string());
    // With no files the loop below would compare nothing and pass.
    ASSERT_FALSE(files.empty()) << name;
    for (const std::string& file : files)
      EXPECT_EQ(readBytes(t / ("work/command/" + name + "/" + file)),
                readBytes(t / ("work/job/" + name + "/" + file)))
          << name << ": " << file;
  }
}
