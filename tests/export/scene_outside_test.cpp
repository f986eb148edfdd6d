// Scene files as outside readers see them: the Khronos glTF validator,
// assimp and an npm USDA parser, on a map with terrain heights, water, a
// tunnel, paint, a sign, street lights and two props of one model.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "export/gltf_writer.h"
#include "export/scene_model.h"
#include "scene_fixtures.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

// Installs the npm readers once per run; a failure fails every test that
// needs them (they never skip).
const ToolRun& toolsInstall() {
  // The static is set on the first call, so the script runs when a test first asks for it, and
  // later callers get the same result back.
  static const ToolRun install = runTool(
      {"bash", std::string(TARVANE_SOURCE) + "/scripts/install-test-tools.sh", TARVANE_TOOLS_DIR});
  return install;
}

// The script gets the install folder first and the scene file second, so callers assert that
// toolsInstall() succeeded before they come here.
ToolRun runNodeCheck(const char* script, const std::string& file) {
  return runTool({"node", std::string(TARVANE_SOURCE) + "/tests/export/tools/" + script,
                  TARVANE_TOOLS_DIR, file});
}

// The number after "<label>:" in assimp's summary; -1 when missing.
long long assimpCount(const std::string& out, const std::string& label) {
  // The newline before the label ties it to the start of a line, so a longer label ending in the
  // same word doesn't match. A line "Faces:   120" gives 120.
  std::smatch m;
  if (!std::regex_search(out, m, std::regex("\\n" + label + ":\\s+(\\d+)"))) return -1;
  return std::stoll(m[1]);
}

// The map and its folder are built once for the suite and shared by its tests, while stats holds
// the figures of the last export alone. Both are pointers so that TearDownTestSuite can end their
// lives before the program exits.
struct Outside : ::testing::Test {
  static inline std::string assets;
  static inline SceneMap* map = nullptr;
  static inline TempFolder* out = nullptr;
  static inline SceneStats stats;
  static inline uint64_t triangleOnce = 0;  // every mesh counted once

  static void SetUpTestSuite() {
    assets = sceneAssets();
    map = new SceneMap();
    out = new TempFolder();
    // Built with the same options as exported() uses, so the triangles counted here can be
    // compared with what a reader finds in the files.
    const ExportScene scene = buildExportScene(map->net, map->cache, assets, SceneOptions());
    for (const ExportMesh& mesh : scene.meshes)
      for (const ExportPrimitive& p : mesh.primitives) triangleOnce += p.indices.size() / 3;
  }
  static void TearDownTestSuite() {
    delete out;
    delete map;
    AssetCatalog::scan("");
  }

  std::string exported(const std::string& name) {
    const std::string path = *out / name;
    std::string error;
    // A fatal assertion can't stand in a function that returns a value, so a failed export is
    // reported here and the caller still goes on with the path.
    EXPECT_TRUE(exportScene(map->net, map->cache, assets, path, SceneOptions(), &error, &stats))
        << error;
    return path;
  }
};

}  // namespace

TEST_F(Outside, FixtureHoldsEveryLayer) {
  const ExportScene scene = buildExportScene(map->net, map->cache, assets, SceneOptions());
  std::vector<std::string> names;
  for (const ExportNode& n : scene.nodes) names.push_back(n.name);
  for (const char* name : {"Terrain", "Water", "Roads", "Markings_centre_line", "Signs"})
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  EXPECT_FALSE(map->cache.tunnels.empty());
  // rfind with position 0 can match only at the start, which makes it a prefix test.
  const auto props = std::count_if(names.begin(), names.end(),
                                   [](const std::string& n) { return n.rfind("Prop_", 0) == 0; });
  const auto lights = std::count_if(names.begin(), names.end(), [](const std::string& n) {
    return n.rfind("Furniture_", 0) == 0;
  });
  EXPECT_EQ(props, 2);
  EXPECT_GT(lights, 0);
}

TEST_F(Outside, GltfValidatorFindsNoError) {
  ASSERT_EQ(toolsInstall().code, 0) << toolsInstall().out << toolsInstall().err;
  for (const char* name : {"scene.glb", "my scène.gltf"}) {
    const ToolRun r = runNodeCheck("validate_gltf.mjs", exported(name));
    EXPECT_EQ(r.code, 0) << name << "\n" << r.out << r.err;
    // The text is checked besides the exit code, so that a warning fails the test too.
    EXPECT_NE(r.out.find("errors 0 warnings 0\n"), std::string::npos) << name << "\n" << r.out;
  }
}

TEST_F(Outside, AssimpReadsEveryFormat) {
  const struct {
    const char* name;
    bool flattened;  // OBJ writes every placement anew
  } cases[] = {{"a.glb", false}, {"b.gltf", false}, {"c.obj", true}};
  for (const auto& c : cases) {
    const std::string path = exported(c.name);
    // -r asks for a raw import, so no post-processing merges or drops faces before they are
    // counted.
    const ToolRun r = runTool({"assimp", "info", path, "-r"});
    ASSERT_EQ(r.code, 0) << c.name << "\n" << r.out << r.err;
    // exported() has just refilled stats for this file. A mesh of 100 triangles placed twice adds
    // 100 to triangleOnce and 200 to stats.triangles.
    EXPECT_EQ(assimpCount(r.out, "Faces"),
              (long long)(c.flattened ? stats.triangles : triangleOnce))
        << c.name << "\n"
        << r.out;
  }
  EXPECT_GT(stats.triangles, triangleOnce);  // the props' and lights' meshes repeat
}

TEST_F(Outside, UsdaParserReadsAConsistentLayer) {
  ASSERT_EQ(toolsInstall().code, 0) << toolsInstall().out << toolsInstall().err;
  const ToolRun r = runNodeCheck("check_usda.mjs", exported("scene.usda"));
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(" problems 0\n"), std::string::npos) << r.out;
}

TEST_F(Outside, EmptySceneIsValidGltf) {
  ASSERT_EQ(toolsInstall().code, 0) << toolsInstall().out << toolsInstall().err;
  for (bool glb : {true, false}) {
    const std::string path = *out / (glb ? "empty.glb" : "empty.gltf");
    // Goes straight to the writer, since a scene built from a map would bring its terrain along.
    ASSERT_TRUE(writeGltf(ExportScene(), path, glb));
    const ToolRun r = runNodeCheck("validate_gltf.mjs", path);
    EXPECT_EQ(r.code, 0) << path << "\n" << r.out << r.err;
  }
}
