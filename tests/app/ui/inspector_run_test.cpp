// The Inspector in a whole windowed run under a virtual display: a junction
// becomes a roundabout and a road loses its first lane, both by clicks on
// the panel, and the map is saved. The panel's button pixels come from the
// same panel drawn without a window, with the program's fonts and theme.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "app/ui/sample_run.h"
#include "render/rgba_image.h"
#include "support/golden.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

using namespace tarvane;

TEST(InspectorRun, RoundaboutAndLaneDeleteFromThePanel) {
  TempFolder home;
  const std::string original =
      readBytes(std::string(TARVANE_SOURCE) + "/resources/samples/t-junction.json");
  const std::string map = home.file("t-junction.json", original);
  vec2 roundabout(0.0f), deleteLane(0.0f);
  {
    ProgramProbe probe(map, kFirstWindow);
    probe.draw = [&probe] { probe.editor.uiInspector(); };
    probe.editor.selected = ItemRef{ItemNode, 2, -1};
    roundabout = probe.pixelOf("Inspector/Roundabout");
    probe.editor.network.findNode(2)->control = ControlRoundabout;
    probe.editor.selected = ItemRef{ItemRoad, 5, -1};
    deleteLane = probe.pixelOf("Inspector/road/Delete");
  }
  ASSERT_GT(roundabout.x, kFirstWindow.x - 360.0f);
  ASSERT_GT(deleteLane.x, kFirstWindow.x - 360.0f);

  const std::string shot = home / "inspector.png";
  const std::string script =
      home.file("script.txt",
                "wait 2\n" + clickOnMap(vec3(0.0f), kSampleFirstView) + clickAtPixel(roundabout) +
                    clickOnMap(vec3(-45.0f, 0.0f, 0.0f), kSampleFirstView) +
                    clickAtPixel(deleteLane) + cmdKey("S") + "wait 1\nshot " + shot + "\nquit\n");
  const ToolRun run = runInWindow(
      home.str(), {map},
      {"TARVANE_HIDDEN=1", kSampleFirstView.camEnv(), "TARVANE_SCRIPT=" + script}, kFirstWindow);
  ASSERT_EQ(run.code, 0) << run.err;
  RgbaImage picture;
  ASSERT_TRUE(picture.load(shot));
  writeTestOutput(picture, "inspector_run");

  nlohmann::json expected = nlohmann::json::parse(original);
  (*itemById(expected["nodes"], 2))["control"] = "Roundabout";
  nlohmann::json& profile = (*itemById(expected["roads"], 5))["profile"];
  profile["lanes"].erase(0);
  profile["marks"] = {0, 9, 0, 0};
  const nlohmann::json saved = nlohmann::json::parse(readBytes(map));
  EXPECT_EQ(saved, expected) << nlohmann::json::diff(expected, saved).dump(1);
}
