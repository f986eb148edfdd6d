// The Lanes tool in a whole windowed run under a virtual display: two
// sidewalks picked together and deleted, a lane added from the panel's row,
// the map saved. Map pixels come from the lanes' world points, the panel's
// row from the same panel drawn without a window, with the program's fonts.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "app/ui/sample_run.h"
#include "geometry/lane_position.h"
#include "render/rgba_image.h"
#include "support/gl_test_window.h"
#include "support/golden.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

constexpr RunView kLanesView{{0.0f, 0.0f, 10.0f, 0.0f, 60.0f, 150.0f}};

// The pixel of a lane's middle at s, and a click there resting two frames.
vec2 lanePixel(const Editor& editor, uint32_t road, int32_t lane, float s) {
  vec3 point;
  EXPECT_TRUE(
      lanePositionToWorld(editor.network, editor.geoCache, LanePos{road, lane, s, 0.0f}, point));
  return kLanesView.screen(point);
}
std::string clickAt(vec2 at) { return clickAtPixel(at, 2); }

}  // namespace

TEST(LanesRun, SidewalksDeletedTogetherAndALaneAdded) {
  TempFolder home;
  const std::string original =
      readBytes(std::string(TARVANE_SOURCE) + "/resources/samples/t-junction.json");
  const std::string map = home.file("t-junction.json", original);
  vec2 sidewalkA(0.0f), sidewalkB(0.0f), addRow(0.0f), laneOnSix(0.0f);
  {
    ProgramProbe probe(map);
    probe.editor.tool = ToolLanes;
    probe.draw = [&probe] { probe.editor.uiToolPanel(); };
    sidewalkA = lanePixel(probe.editor, 5, 0, 40.0f);
    sidewalkB = lanePixel(probe.editor, 5, 3, 40.0f);
    laneOnSix = lanePixel(probe.editor, 6, 2, 40.0f);
    addRow = probe.pixelOf("###toolpanel/Add a lane/##row");
  }
  ASSERT_GT(addRow.x, 0.0f);
  ASSERT_LT(addRow.x, 420.0f);  // in the tool panel on the left

  const std::string shot = home / "lanes.png";
  const std::string script = home.file(
      "script.txt", "wait 2\nkey 3\nwait 1\n" + clickAt(sidewalkA) + "keydown Shift\n" +
                        clickAt(sidewalkB) + "keyup Shift\nkey Delete\nwait 2\n" + clickAt(addRow) +
                        clickAt(laneOnSix) + cmdKey("S") + "wait 1\nshot " + shot + "\nquit\n");
  const ToolRun run = runInWindow(
      home.str(), {map}, {"TARVANE_HIDDEN=1", kLanesView.camEnv(), "TARVANE_SCRIPT=" + script});
  ASSERT_EQ(run.code, 0) << run.err;
  RgbaImage picture;
  ASSERT_TRUE(picture.load(shot));
  writeTestOutput(picture, "lanes_run");

  nlohmann::json expected = nlohmann::json::parse(original);
  nlohmann::json saved = nlohmann::json::parse(readBytes(map));
  const nlohmann::json& five = (*itemById(saved["roads"], 5))["profile"];
  ASSERT_EQ(five["lanes"].size(), 2u) << five.dump(1);
  for (const nlohmann::json& lane : five["lanes"]) EXPECT_EQ(lane["type"], "Driving");
  const nlohmann::json& six = (*itemById(saved["roads"], 6))["profile"];
  EXPECT_EQ(six["lanes"].size(), 5u) << six.dump(1);
  EXPECT_TRUE(six.contains("shape")) << six.dump(1);
  EXPECT_EQ(*itemById(saved["roads"], 7), *itemById(expected["roads"], 7));
}
