/*
 * Runs the self-test's map and editor step on a town of three nodes and two roads with a loader
 * that loses a road, then judges the step by the rows it adds, the path it keeps and the files it
 * leaves. The loader is swapped before the step runs, so the loss happens between reading the file
 * and comparing the maps.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "files/map_file.h"
#include "model/lane_presets.h"
#include "selftest/ui/self_test.h"
#include "support/temp_folder.h"

namespace tarvane {
namespace {

namespace fs = std::filesystem;

// A map that comes back with a road missing fails the check although both
// file operations worked, and the editor is then not tried at all.
TEST(SelfTestOrder, NoEditorRowsAfterAMapThatDidNotComeBackWhole) {
  TempFolder t;
  auto test = std::make_unique<SelfTest>();
  test->tempDir = fs::path(t.folder("Tarvane self-test Ünïcødé 地図 101500"));
  fs::create_directories(test->tempDir / "shots");
  const Profile lanes = builtinLanePresets().front();
  const uint32_t a = test->town.addNode(vec3(0.0f));
  const uint32_t b = test->town.addNode(vec3(100.0f, 0.0f, 0.0f));
  const uint32_t c = test->town.addNode(vec3(100.0f, 0.0f, 100.0f));
  test->town.addRoad(a, b, lanes);
  test->town.addRoad(b, c, lanes);
  // The real loader does the reading and its result is passed on, so a true from here says nothing
  // of the lost road. Two roads were saved and one is left after pop_back; the check can find that
  // only by looking at the map itself.
  test->loadMap = [](Network& map, const std::string& path, std::string* error) {
    const bool read = loadMapFile(map, path, error);
    map.roads.pop_back();
    return read;
  };
  test->checkMapAndEditor();
  std::vector<std::string> rows;
  for (const CheckResult& row : test->checks)
    rows.push_back(std::string(checkStatusName(row.status)) + " " + row.group + " / " + row.name);
  EXPECT_EQ(rows, (std::vector<std::string>{"FAIL Files / Save and open a map (Unicode name)",
                                            "PASS Files / Blueprint preview"}));
  EXPECT_EQ(test->savedMapPath, "");
  EXPECT_TRUE(fs::exists(test->tempDir / "Grüße 地図 map.json"));
  EXPECT_TRUE(fs::exists(test->tempDir / "shots" / "preview.png"));
}

}  // namespace
}  // namespace tarvane
