// A whole editing session of the program under a virtual display: the mouse
// drags a node and a road of the sample map, the map is saved, and the view
// zooms towards the junction.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "app/run_tarvane.h"
#include "render/camera.h"
#include "render/rgba_image.h"
#include "support/gl_test_window.h"
#include "support/golden.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"
#include "tools/picking.h"

using namespace tarvane;

namespace {

// A view with the whole sample map in the middle of the window, clear of
// the panels at its sides.
// Target x, y, z, yaw, pitch (degrees), distance, as TARVANE_CAM takes them.
const float kView[6] = {0.0f, 0.0f, 20.0f, 0.0f, 58.0f, 190.0f};

Camera viewCamera() {
  Camera camera;
  camera.target = vec3(kView[0], kView[1], kView[2]);
  camera.yaw = glm::radians(kView[3]);
  camera.pitch = glm::radians(kView[4]);
  camera.distance = kView[5];
  return camera;
}

std::string camText() {
  char text[128];
  std::snprintf(text, sizeof text, "%g,%g,%g,%g,%g,%g", kView[0], kView[1], kView[2], kView[3],
                kView[4], kView[5]);
  return text;
}

std::string pixelOf(vec3 p) {
  vec2 px(0.0f);
  EXPECT_TRUE(worldToScreen(viewCamera(), kFirstWindow, p, px));
  char text[64];
  std::snprintf(text, sizeof text, "%.1f %.1f", px.x, px.y);
  return text;
}

// Rests on one point (so that its road is hovered and offers its curve
// points), presses, moves in steps to another point and lets go.
std::string drag(vec3 from, vec3 to) {
  std::string s = "move " + pixelOf(from) + "\nwait 1\ndown 0\nwait 1\n";
  for (int i = 1; i <= 3; ++i)
    s += "move " + pixelOf(from + (to - from) * (float(i) / 3.0f)) + "\nwait 1\n";
  return s + "up 0\nwait 1\n";
}

nlohmann::json* findById(nlohmann::json& list, int id) {
  for (nlohmann::json& item : list)
    if (item["id"] == id) return &item;
  return nullptr;
}

}  // namespace

TEST(EditRun, DragsANodeAndBendsARoadThenSavesAndZooms) {
  TempFolder home;
  const std::string original =
      readBytes(std::string(TARVANE_SOURCE) + "/resources/samples/t-junction.json");
  const std::string map = home.file("t-junction.json", original);
  const std::string moved = home / "moved.png";
  const std::string zoomed = home / "zoomed.png";
  const std::string script =
      home.file("script.txt",
                "wait 2\nkey G\n" + drag(vec3(80.0f, 0.0f, 0.0f), vec3(80.0f, 0.0f, -30.0f)) +
                    drag(vec3(0.0f, 0.0f, 35.0f), vec3(10.0f, 0.0f, 35.0f)) +
                    "keydown Cmd\nkey S\nkeyup Cmd\nwait 2\nshot " + moved + "\nmove " +
                    pixelOf(vec3(0.0f)) + "\nwait 1\nwheel 5\nwait 2\nshot " + zoomed + "\nquit\n");
  const ToolRun run =
      runWindowed(home.str(), {map},
                  {"TARVANE_HIDDEN=1", "TARVANE_CAM=" + camText(), "TARVANE_SCRIPT=" + script});
  ASSERT_EQ(run.code, 0) << run.err;

  // Both pictures are kept for a person to look at.
  for (const char* name : {"moved", "zoomed"}) {
    RgbaImage picture;
    ASSERT_TRUE(picture.load(home / (std::string(name) + ".png"))) << name;
    EXPECT_EQ(picture.width, 1680);
    writeTestOutput(picture, std::string("edit_run_") + name);
  }

  nlohmann::json expected = nlohmann::json::parse(original);
  (*findById(expected["nodes"], 3))["pos"] = {80.0, 0.0, -30.0};
  (*findById(expected["roads"], 7))["ctrl"] = {{10.0, 0.0, 35.0}};
  nlohmann::json saved = nlohmann::json::parse(readBytes(map));
  const nlohmann::json* node = findById(saved["nodes"], 3);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ((*node)["pos"].dump(), "[80.0,0.0,-30.0]");
  const nlohmann::json* road = findById(saved["roads"], 7);
  ASSERT_NE(road, nullptr);
  EXPECT_EQ((*road)["ctrl"].dump(), "[[10.0,0.0,35.0]]");
  EXPECT_EQ(saved, expected) << nlohmann::json::diff(expected, saved).dump(1);
}
