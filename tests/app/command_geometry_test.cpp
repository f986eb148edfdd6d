// The geometry table: every export written from what its command builds is
// the export written from every mesh, byte for byte, report line included.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/cli_commands.h"
#include "app/export_command.h"
#include "app/map_commands.h"
#include "files/map_file.h"
#include "geometry/geo_cache.h"
#include "geometry/grid_map.h"
#include "model/enums.h"
#include "scenario/sim_target.h"
#include "support/golden.h"
#include "support/scenario_maps.h"
#include "support/shape_maps.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

namespace fs = std::filesystem;

// Every file under the folder, by its path inside it, with its bytes.
std::vector<std::pair<std::string, std::string>> folderFiles(const fs::path& folder) {
  // Paths are kept relative to the folder so that two folders with different names can compare
  // equal. The sort is needed because directory iteration has no guaranteed order.
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file())
      files.emplace_back(fs::relative(e.path(), folder).string(), readBytes(e.path().string()));
  std::sort(files.begin(), files.end());
  return files;
}

// Runs the export on the map loaded with the geometry given; what it
// printed, and its files moved to `keep`.
std::string exportWith(const std::vector<std::string>& args, CommandGeometry geometry,
                       const fs::path& out, const fs::path& keep) {
  // The pointers lead into the strings of args, which must stay unchanged while argv is in use.
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  Network net;
  GeoCache cache;
  EXPECT_TRUE(loadMapForCommand(args[2], net, cache, geometry));
  size_t vertices = 0;
  for (const auto& [id, geo] : cache.roads) vertices += geo.mesh.solid.vertices.size();
  // Checks that the load really built what was asked for: road vertices exist only with Meshes. If
  // meshes were built regardless, both exports would start from the same data and comparing them
  // would prove nothing.
  EXPECT_EQ(vertices == 0, geometry != CommandGeometry::Meshes);
  // Capturing starts after the load, so only the export's own output is compared.
  testing::internal::CaptureStdout();
  const int code = runExportCommand(int(argv.size()), argv.data(), net, cache, findSimTarget(""));
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 0) << args[3];
  // Both runs write to the same output path, so a path in the report line reads alike; moving the
  // folder away afterwards lets the next run start without it.
  fs::rename(out, keep);
  return printed;
}

struct NamedMap {
  const char* name;
  Network net;
};

// Maps with junctions of every kind the commands meet.
std::vector<NamedMap> commandTestMaps() {
  std::vector<NamedMap> maps;
  maps.push_back({"signal junction", fourArmJunction(ControlSignals, true, 60.0f).net});
  maps.push_back({"roundabout", roundaboutMap().net});
  maps.push_back({"motorway with ramps", motorwayMap().net});
  maps.push_back({"random network", randomMap(60, 3)});
  return maps;
}

}  // namespace

// Exports each map in each format twice, once from full meshes and once from the geometry the
// table names, and compares the printed text and the files. A format that starts to need more
// geometry than its row builds shows up here as a difference.
TEST(CommandGeometry, EveryExportIsTheSameFromWhatItsCommandBuilds) {
  const std::vector<NamedMap> maps = commandTestMaps();
  struct Format {
    std::vector<std::string> args;  // the output and its options
    CommandGeometry geometry;       // what the table has the command build
  };
  // The .xml output with --format commonroad needs curves only, whereas TheTableByCommand expects
  // meshes for an .xml name without that option.
  const Format formats[] = {
      {{"out/m.netccfg"}, CommandGeometry::Curves},
      {{"out/m.osm"}, CommandGeometry::Curves},
      {{"out/m.cr.xml"}, CommandGeometry::Curves},
      {{"out/m.cr.xml", "--scenario", "follow-lead"}, CommandGeometry::Curves},
      {{"out/m.xml", "--format", "commonroad"}, CommandGeometry::Curves},
      {{"out/m.xodr"}, CommandGeometry::Meshes},
      {{"out/m.semantics.json"}, CommandGeometry::Meshes},
      {{"out/m.png"}, CommandGeometry::None},
      {{"out/m.r16"}, CommandGeometry::None},
      {{"out/m.glb"}, CommandGeometry::Meshes},
      {{"out/m.usda"}, CommandGeometry::Meshes},
  };
  TempFolder t;
  // The relative paths below, such as map.json, out, full and own, lie in this folder.
  ScopedWorkingDir here{t.folder("work")};
  for (const NamedMap& m : maps) {
    ASSERT_TRUE(saveMapFile(m.net, "map.json"));
    for (const Format& f : formats) {
      // The trace adds the option's value. Rows have either one argument or three, so args[2]
      // exists whenever there is more than one.
      SCOPED_TRACE(std::string(m.name) + " " + f.args[0] +
                   (f.args.size() > 1 ? " " + f.args[2] : ""));
      std::vector<std::string> args = {"tarvane", "--export", "map.json"};
      args.insert(args.end(), f.args.begin(), f.args.end());
      std::vector<const char*> argv;
      for (const std::string& a : args) argv.push_back(a.c_str());
      // Checks the table itself before the exports, since the second one is loaded with f.geometry
      // and not with what the table returns.
      ASSERT_EQ(commandGeometry(int(argv.size()), argv.data()), f.geometry);
      const std::string full = exportWith(args, CommandGeometry::Meshes, "out", "full");
      const std::string own = exportWith(args, f.geometry, "out", "own");
      EXPECT_EQ(own, full);
      const auto ownFiles = folderFiles("own");
      // Two empty folders would compare equal, so this makes sure that something was written.
      EXPECT_FALSE(ownFiles.empty());
      // Compared inside EXPECT_TRUE, so a mismatch does not print whole files into the test log.
      EXPECT_TRUE(ownFiles == folderFiles("full"));
      // Both folders must go before the next format, because a folder cannot be renamed onto one
      // that still has files in it.
      fs::remove_all("full");
      fs::remove_all("own");
    }
  }
}

// Asks the table directly with argument lists alone; no map is loaded and the named files need not
// exist.
TEST(CommandGeometry, TheTableByCommand) {
  struct Case {
    std::vector<const char*> argv;
    CommandGeometry geometry;
    // True unless a row says otherwise, which here only --validate without --deep does.
    bool plansMouths = true;
  };
  // The extension is matched whatever its case, as OUT.NETCCFG and h.PNG show, and an export that
  // names no output yet falls back to meshes.
  const Case cases[] = {
      {{"tarvane", "--info", "m.json"}, CommandGeometry::None},
      {{"tarvane", "--export", "m.json", "OUT.NETCCFG"}, CommandGeometry::Curves},
      {{"tarvane", "--export", "m.json", "o.xml"}, CommandGeometry::Meshes},  // a scene's name
      {{"tarvane", "--export", "m.json", "h.PNG"}, CommandGeometry::None},
      {{"tarvane", "--export", "m.json", "h.r16"}, CommandGeometry::None},
      {{"tarvane", "--export", "m.json"}, CommandGeometry::Meshes},  // no output yet
      {{"tarvane", "--validate", "m.json"}, CommandGeometry::Meshes, false},
      {{"tarvane", "--validate", "m.json", "--json"}, CommandGeometry::Meshes, false},
      // The round trip writes the mouths as planned.
      {{"tarvane", "--validate", "m.json", "--deep"}, CommandGeometry::Meshes},
      {{"tarvane", "--fix", "m.json", "o.json"}, CommandGeometry::Curves},
      {{"tarvane", "--run-scenario", "m.json", "cut-in"}, CommandGeometry::Meshes},
  };
  for (const Case& c : cases) {
    const int argc = int(c.argv.size());
    EXPECT_EQ(commandGeometry(argc, c.argv.data()), c.geometry) << c.argv[1];
    EXPECT_EQ(commandPlansMouths(argc, c.argv.data()), c.plansMouths) << c.argv[1];
  }
}

// Every map command run on what its row builds prints and writes what it
// does from every mesh with every roundabout planned: a command that reads
// geometry its row leaves out, or mouths it does not plan, fails here.
TEST(CommandGeometry, EveryMapCommandIsTheSameFromWhatItsRowBuilds) {
  std::vector<NamedMap> maps = commandTestMaps();
  maps.push_back({"straight road", straightRoadMap().net});  // room for a scenario
  // Mouths a plan moves out along their arms.
  maps.push_back({"crowded roundabout", shapeMap(ShapeFamily::Roundabout, 23)});
  const std::vector<std::vector<const char*>> commands = {
      {"tarvane", "--info", "map.json"},
      {"tarvane", "--validate", "map.json", "--json"},
      {"tarvane", "--fix", "map.json", "out/fixed.json"},
      {"tarvane", "--run-scenario", "map.json", "follow-lead", "--json"},
      {"tarvane", "--export", "map.json", "out/m.png"},
      {"tarvane", "--export", "map.json", "out/m.netccfg"},
      {"tarvane", "--export", "map.json", "out/m.semantics.json"},
  };
  TempFolder t;
  ScopedWorkingDir here{t.folder("work")};
  for (const NamedMap& m : maps) {
    ASSERT_TRUE(saveMapFile(m.net, "map.json"));
    for (const std::vector<const char*>& argv : commands) {
      SCOPED_TRACE(std::string(m.name) + " " + argv[1]);
      const int argc = int(argv.size());
      const CliCommand* command = findCliCommand(argv[1]);
      // Both parts are needed: the name must be known, and the command must be one that runs on a
      // loaded map, since runOnMap is called below.
      ASSERT_TRUE(command && command->runOnMap);
      std::vector<std::string> printed;
      // The full run comes first, so printed[0] is the reference and printed[1] the command's own
      // setup.
      for (const bool own : {false, true}) {
        // Made for each run, even for commands that write no file, so that the rename below has a
        // folder to move. Two empty folders are a fair result here, which is why this test does
        // not ask for files.
        fs::create_directories("out");
        Network net;
        GeoCache cache;
        // These flags must be set before the load, which builds the geometry. The reference run
        // turns both on; the other takes what the table says for this command.
        cache.surfaces = !own || commandKeepsSurfaces(argc, argv.data());
        cache.planMouths = !own || commandPlansMouths(argc, argv.data());
        const CommandGeometry geometry =
            own ? commandGeometry(argc, argv.data()) : CommandGeometry::Meshes;
        ASSERT_TRUE(loadMapForCommand("map.json", net, cache, geometry));
        testing::internal::CaptureStdout();
        const int code = command->runOnMap(argc, argv.data(), net, cache, findSimTarget(""));
        // The exit code goes in front of the output and is compared with it. It need not be 0,
        // only the same in both runs, so a command may report trouble with a map without failing
        // the test.
        printed.push_back(std::to_string(code) + "\n" + testing::internal::GetCapturedStdout());
        fs::rename("out", own ? "own" : "full");
      }
      EXPECT_EQ(printed[1], printed[0]);
      EXPECT_TRUE(folderFiles("own") == folderFiles("full"));
      fs::remove_all("full");
      fs::remove_all("own");
    }
  }
}

// The OpenDRIVE and semantics exports read no road or junction surface:
// their command lets each go once built, and writes the same bytes as from
// every mesh.
TEST(CommandGeometry, ExportsWithoutSurfacesAreTheSame) {
  // Loads meshes with and without surfaces, checks what is left in the cache, and compares the two
  // exports. Formats that keep their surfaces are tested only for their table entry.
  std::vector<NamedMap> maps = commandTestMaps();
  maps.push_back({"furnished grid", furnishedGrid(40)});
  const struct {
    const char* output;
    bool surfaces;  // what the table has the command keep
  } formats[] = {
      {"out/m.xodr", false},
      {"out/m.semantics.json", false},
      {"out/m.glb", true},
      {"out/m.netccfg", true},
  };
  TempFolder t;
  ScopedWorkingDir here{t.folder("work")};
  for (const NamedMap& m : maps) {
    ASSERT_TRUE(saveMapFile(m.net, "map.json"));
    for (const auto& f : formats) {
      SCOPED_TRACE(std::string(m.name) + " " + f.output);
      const char* argv[] = {"tarvane", "--export", "map.json", f.output};
      ASSERT_EQ(commandKeepsSurfaces(4, argv), f.surfaces);
      // With surfaces kept there is no reduced run to compare.
      if (f.surfaces) continue;
      std::vector<std::string> printed;
      for (bool surfaces : {true, false}) {
        Network net;
        GeoCache cache;
        // Has to precede the load, because that is when surfaces are either kept or let go.
        cache.surfaces = surfaces;
        ASSERT_TRUE(loadMapForCommand("map.json", net, cache, CommandGeometry::Meshes));
        // Road and junction surfaces are summed together, so one left behind anywhere makes the
        // total non-zero. Paint is counted apart: it must survive in both runs, which shows that
        // the cache was built and lost only its surfaces.
        size_t solid = 0, paint = 0;
        for (const auto& [id, geo] : cache.roads) {
          solid += geo.mesh.solid.vertices.size();
          paint += geo.mesh.paint.vertices.size();
        }
        for (const auto& [id, junction] : cache.junctions)
          solid += junction.mesh.solid.vertices.size();
        EXPECT_EQ(solid > 0, surfaces);
        EXPECT_GT(paint, 0u);
        testing::internal::CaptureStdout();
        const int code = runExportCommand(4, argv, net, cache, findSimTarget(""));
        printed.push_back(testing::internal::GetCapturedStdout());
        EXPECT_EQ(code, 0);
        // The first pass has surfaces and becomes the reference folder, in step with printed[0].
        fs::rename("out", surfaces ? "full" : "own");
      }
      EXPECT_EQ(printed[1], printed[0]);
      const auto ownFiles = folderFiles("own");
      EXPECT_FALSE(ownFiles.empty());
      EXPECT_TRUE(ownFiles == folderFiles("full"));
      fs::remove_all("full");
      fs::remove_all("own");
    }
  }
  // Validation, unlike the two exports above, has to keep its surfaces.
  const char* validate[] = {"tarvane", "--validate", "map.json"};
  EXPECT_TRUE(commandKeepsSurfaces(3, validate));
}
