// A snapshot is a map file of its own: the program's "--info" reads it as it
// reads any map, with the edits the open map had when it was taken.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "app/run_tarvane.h"
#include "editor/document_fixture.h"

using namespace tarvane;

namespace {

struct SnapshotInfoTest : DocumentTest {};

}  // namespace

TEST_F(SnapshotInfoTest, InfoReadsASnapshotWithTheUnsavedEdits) {
  const std::string city = writeMap(config.paths.maps + "/city.json", 3);
  ASSERT_TRUE(editor.openPath(city)) << editor.lastError;
  editor.pushUndo();
  const uint32_t far = editor.network.addNode(vec3(0.0f, 0.0f, 90.0f));
  editor.network.addRoad(editor.network.nodes.front().id, far, Profile{});
  ASSERT_TRUE(editor.takeSnapshot("before the roundabout")) << editor.statusText;

  const ToolRun run =
      runTarvane({"--info", config.paths.maps + "/city.snapshots/before the roundabout.json"});
  ASSERT_EQ(run.code, 0) << run.err;
  const nlohmann::json info = nlohmann::json::parse(run.out);
  EXPECT_EQ(info["roads"].size(), 3u) << "the two saved roads and the unsaved one";
  // The map file itself still has its two.
  const nlohmann::json saved = nlohmann::json::parse(runTarvane({"--info", city}).out);
  EXPECT_EQ(saved["roads"].size(), 2u);
}
