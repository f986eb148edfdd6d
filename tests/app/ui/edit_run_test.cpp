// A whole editing session of the program under a virtual display: the mouse
// drags a node and a road of the sample map, the map is saved, and the view
// zooms towards the junction.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "app/ui/sample_run.h"
#include "render/rgba_image.h"
#include "support/gl_test_window.h"
#include "support/golden.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

using namespace tarvane;

TEST(EditRun, DragsANodeAndBendsARoadThenSavesAndZooms) {
  TempFolder home;
  const std::string original =
      readBytes(std::string(TARVANE_SOURCE) + "/resources/samples/t-junction.json");
  const std::string map = home.file("t-junction.json", original);
  const std::string moved = home / "moved.png";
  const std::string zoomed = home / "zoomed.png";
  const std::string script = home.file(
      "script.txt",
      "wait 2\nkey G\n" +
          dragOnMap(vec3(80.0f, 0.0f, 0.0f), vec3(80.0f, 0.0f, -30.0f), kSampleFirstView) +
          dragOnMap(vec3(0.0f, 0.0f, 35.0f), vec3(10.0f, 0.0f, 35.0f), kSampleFirstView) +
          "keydown Cmd\nkey S\nkeyup Cmd\nwait 2\nshot " + moved + "\nmove " +
          kSampleFirstView.pixel(vec3(0.0f)) + "\nwait 1\nwheel 5\nwait 2\nshot " + zoomed +
          "\nquit\n");
  const ToolRun run = runInWindow(
      home.str(), {map},
      {"TARVANE_HIDDEN=1", kSampleFirstView.camEnv(), "TARVANE_SCRIPT=" + script}, kFirstWindow);
  ASSERT_EQ(run.code, 0) << run.err;

  // Both pictures are kept for a person to look at.
  for (const char* name : {"moved", "zoomed"}) {
    RgbaImage picture;
    ASSERT_TRUE(picture.load(home / (std::string(name) + ".png"))) << name;
    EXPECT_EQ(picture.width, int(kFirstWindow.x));
    writeTestOutput(picture, std::string("edit_run_") + name);
  }

  nlohmann::json expected = nlohmann::json::parse(original);
  (*itemById(expected["nodes"], 3))["pos"] = {80.0, 0.0, -30.0};
  (*itemById(expected["roads"], 7))["ctrl"] = {{10.0, 0.0, 35.0}};
  nlohmann::json saved = nlohmann::json::parse(readBytes(map));
  const nlohmann::json* node = itemById(saved["nodes"], 3);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ((*node)["pos"].dump(), "[80.0,0.0,-30.0]");
  const nlohmann::json* road = itemById(saved["roads"], 7);
  ASSERT_NE(road, nullptr);
  EXPECT_EQ((*road)["ctrl"].dump(), "[[10.0,0.0,35.0]]");
  EXPECT_EQ(saved, expected) << nlohmann::json::diff(expected, saved).dump(1);
}
