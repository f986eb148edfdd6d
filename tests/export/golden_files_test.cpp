#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "export/commonroad_writer.h"
#include "export/export_scene.h"
#include "export/gltf_writer.h"
#include "export/lanelet2_writer.h"
#include "export/obj_writer.h"
#include "export/scene_model.h"
#include "export/semantics_file.h"
#include "export/sumo_writer.h"
#include "export/usda_writer.h"
#include "model/enums.h"
#include "scene_fixtures.h"
#include "support/golden.h"
#include "support/scenario_maps.h"
#include "support/temp_folder.h"

using namespace tarvane;

// What every writer writes today, pinned byte for byte on the shared maps.
// Where a writer's files of all three maps would be large, one map is
// pinned: the one that exercises most of its format.

namespace {

std::string goldenFile(const std::string& name) {
  return std::string(TARVANE_TEST_DATA) + "/golden/" + name;
}

// Short arms keep the files small; the signals and their program stay.
ScenarioMap signalJunction() { return fourArmJunction(ControlSignals, true, 30.0f); }

ScenarioMap motorwayWithRamps() { return motorwayMap(); }

ScenarioMap curvedBankedRoadMap() {
  ScenarioMap m;
  m.net = curvedBankedRoad();
  m.build();
  return m;
}

using MapWriter = std::function<bool(const ScenarioMap&, const std::string& path, std::string*)>;

bool writeLanelet2(const ScenarioMap& m, const std::string& path, std::string* error) {
  return exportLanelet2(m.net, m.cache, path, error);
}

bool writeCommonRoad(const ScenarioMap& m, const std::string& path, std::string* error) {
  return exportCommonRoad(m.net, m.cache, nullptr, path, error);
}

bool writeSumo(const ScenarioMap& m, const std::string& path, std::string* error) {
  return exportSumo(m.net, m.cache, path, error);
}

bool writeSemantics(const ScenarioMap& m, const std::string& path, std::string* error) {
  return exportSemantics(m.net, m.cache, path, error);
}

struct MapCase {
  const char* writer;  // its folder of golden files
  const char* fixture;
  ScenarioMap (*map)();
  MapWriter write;
  const char* output;  // the suffix of the path written, which names the other files
  std::vector<std::string> files;
};

// The JSON chunk of a GLB file, with its padding; empty when the header is
// not that of a GLB.
std::string glbJsonChunk(const std::string& bytes) {
  if (bytes.size() < 20 || bytes.compare(0, 4, "glTF") != 0 || bytes.compare(16, 4, "JSON") != 0)
    return {};
  uint32_t length = 0;
  std::memcpy(&length, bytes.data() + 12, 4);
  return bytes.substr(20, length);
}

}  // namespace

TEST(GoldenFiles, MapWriters) {
  sceneAssets();  // the catalogue the semantics file names models from
  std::vector<MapCase> cases = {
      {"lanelet2", "curved_banked_road", curvedBankedRoadMap, writeLanelet2, ".osm", {".osm"}},
      {"commonroad", "signal_junction", signalJunction, writeCommonRoad, ".xml", {".xml"}},
      {"semantics",
       "signal_junction",
       signalJunction,
       writeSemantics,
       ".semantics.json",
       {".semantics.json"}},
  };
  // SUMO's four files are small on every map.
  using Fixture = std::pair<const char*, ScenarioMap (*)()>;
  for (const auto& [fixture, map] : {Fixture{"signal_junction", signalJunction},
                                     Fixture{"motorway_with_ramps", motorwayWithRamps},
                                     Fixture{"curved_banked_road", curvedBankedRoadMap}})
    cases.push_back({"sumo",
                     fixture,
                     map,
                     writeSumo,
                     ".netccfg",
                     {".nod.xml", ".edg.xml", ".con.xml", ".netccfg"}});
  for (const MapCase& c : cases) {
    SCOPED_TRACE(std::string(c.writer) + " " + c.fixture);
    TempFolder t;
    const ScenarioMap m = c.map();
    std::string error;
    ASSERT_TRUE(c.write(m, t / (c.fixture + std::string(c.output)), &error)) << error;
    for (const std::string& file : c.files)
      expectGolden(goldenFile(std::string(c.writer) + "/" + c.fixture + file),
                   readBytes(t / (c.fixture + file)));
  }
}

// The scene writers on the signal junction's whole scene: the glTF text and
// the JSON chunk of the GLB (their buffers are binary and not pinned).
TEST(GoldenFiles, GltfJson) {
  const std::string assets = sceneAssets();
  const ScenarioMap m = signalJunction();
  const ExportScene scene = buildExportScene(m.net, m.cache, assets, SceneOptions{});
  TempFolder t;
  std::string error;
  ASSERT_TRUE(writeGltf(scene, t / "signal_junction.gltf", false, &error)) << error;
  ASSERT_TRUE(writeGltf(scene, t / "signal_junction.glb", true, &error)) << error;
  expectGolden(goldenFile("gltf/signal_junction.gltf"), readBytes(t / "signal_junction.gltf"));
  const std::string chunk = glbJsonChunk(readBytes(t / "signal_junction.glb"));
  ASSERT_FALSE(chunk.empty());
  expectGolden(goldenFile("gltf/signal_junction.glb.json"), chunk);
}

// A map's OBJ and USDA run to hundreds of kilobytes of vertices, so these
// two are pinned on the scene writers' own small hand-made scene: textured,
// blended and cut-out materials, entity ids and two placed copies of a mesh.
TEST(GoldenFiles, ObjAndUsda) {
  TempFolder t;
  const ExportScene scene = smallScene(t.folder("images"));
  std::filesystem::create_directories(t / "out");
  std::string error;
  ASSERT_TRUE(writeObj(scene, t / "out/small_scene.obj", &error)) << error;
  ASSERT_TRUE(writeUsda(scene, t / "out/small_scene.usda", &error)) << error;
  for (const char* file : {"obj/small_scene.obj", "obj/small_scene.mtl", "usda/small_scene.usda"})
    expectGolden(goldenFile(file),
                 readBytes(t / ("out/" + std::filesystem::path(file).filename().string())));
}
