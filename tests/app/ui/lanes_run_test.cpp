// The Lanes tool in a whole windowed run under a virtual display: two
// sidewalks picked together and deleted, a lane added from the panel's row,
// the map saved. Map pixels come from the lanes' world points, the panel's
// row from the same panel drawn without a window, with the program's fonts.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdio>
#include <filesystem>
#include <glm/trigonometric.hpp>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/run_tarvane.h"
#include "editor/editor.h"
#include "files/map_file.h"
#include "geometry/lane_position.h"
#include "kit/ui/fonts.h"
#include "kit/ui/theme.h"
#include "render/camera.h"
#include "render/rgba_image.h"
#include "support/gl_test_window.h"
#include "support/golden.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"
#include "support/ui_fixture.h"
#include "tools/picking.h"

using namespace tarvane;
namespace fs = std::filesystem;

namespace {

const float kLanesView[6] = {0.0f, 0.0f, 10.0f, 0.0f, 60.0f, 150.0f};

Camera lanesCamera() {
  Camera camera;
  camera.target = vec3(kLanesView[0], kLanesView[1], kLanesView[2]);
  camera.yaw = glm::radians(kLanesView[3]);
  camera.pitch = glm::radians(kLanesView[4]);
  camera.distance = kLanesView[5];
  return camera;
}

std::string clickAt(vec2 at) {
  char text[128];
  std::snprintf(text, sizeof text, "move %.1f %.1f\nwait 2\ndown 0\nwait 1\nup 0\nwait 2\n", at.x,
                at.y);
  return text;
}

// The Lanes tool's panel of a windowless Editor on the map, at the
// program's first window size with its fonts and theme.
struct LanesPanelProbe : UiFixture {
  Editor editor{nullptr};

  explicit LanesPanelProbe(const std::string& map) {
    ImGui::GetIO().DisplaySize = ImVec2(kFirstWindow.x, kFirstWindow.y);
    applyTheme(true, true);
    uiFonts() = UiFonts{};
    loadFonts(fs::path(TARVANE_EXE).parent_path().string());
    ui.buildFonts();
    std::string error;
    EXPECT_TRUE(loadMapFile(editor.network, map, &error)) << error;
    editor.geoCache.update(editor.network);
    editor.tool = ToolLanes;
  }
  ~LanesPanelProbe() override { uiFonts() = UiFonts{}; }
  void drawFrame() override { editor.uiToolPanel(); }

  vec2 lanePixel(uint32_t road, int32_t lane, float s) {
    vec3 point;
    EXPECT_TRUE(
        lanePositionToWorld(editor.network, editor.geoCache, LanePos{road, lane, s, 0.0f}, point));
    vec2 px(-1.0f);
    EXPECT_TRUE(worldToScreen(lanesCamera(), kFirstWindow, point, px));
    return px;
  }
  vec2 row(const std::string& path) {
    frame();
    frame();
    const std::optional<ImVec2> at = find("###toolpanel/" + path);
    EXPECT_TRUE(at.has_value()) << path;
    return at ? vec2(at->x, at->y) : vec2(-1.0f);
  }
};

nlohmann::json* roadById(nlohmann::json& list, int id) {
  for (nlohmann::json& item : list)
    if (item["id"] == id) return &item;
  return nullptr;
}

}  // namespace

TEST(LanesRun, SidewalksDeletedTogetherAndALaneAdded) {
  TempFolder home;
  const std::string original =
      readBytes(std::string(TARVANE_SOURCE) + "/resources/samples/t-junction.json");
  const std::string map = home.file("t-junction.json", original);
  vec2 sidewalkA(0.0f), sidewalkB(0.0f), addRow(0.0f), laneOnSix(0.0f);
  {
    LanesPanelProbe probe(map);
    sidewalkA = probe.lanePixel(5, 0, 40.0f);
    sidewalkB = probe.lanePixel(5, 3, 40.0f);
    laneOnSix = probe.lanePixel(6, 2, 40.0f);
    addRow = probe.row("Add a lane/##row");
  }
  ASSERT_GT(addRow.x, 0.0f);
  ASSERT_LT(addRow.x, 420.0f);  // in the tool panel on the left

  const std::string shot = home / "lanes.png";
  const std::string script = home.file(
      "script.txt", "wait 2\nkey 3\nwait 1\n" + clickAt(sidewalkA) + "keydown Shift\n" +
                        clickAt(sidewalkB) + "keyup Shift\nkey Delete\nwait 2\n" + clickAt(addRow) +
                        clickAt(laneOnSix) + "keydown Cmd\nkey S\nkeyup Cmd\nwait 2\nshot " + shot +
                        "\nquit\n");
  char cam[128];
  std::snprintf(cam, sizeof cam, "%g,%g,%g,%g,%g,%g", kLanesView[0], kLanesView[1], kLanesView[2],
                kLanesView[3], kLanesView[4], kLanesView[5]);
  const ToolRun run = runWindowed(
      home.str(), {map},
      {"TARVANE_HIDDEN=1", std::string("TARVANE_CAM=") + cam, "TARVANE_SCRIPT=" + script});
  ASSERT_EQ(run.code, 0) << run.err;
  RgbaImage picture;
  ASSERT_TRUE(picture.load(shot));
  writeTestOutput(picture, "lanes_run");

  nlohmann::json expected = nlohmann::json::parse(original);
  nlohmann::json saved = nlohmann::json::parse(readBytes(map));
  const nlohmann::json& five = (*roadById(saved["roads"], 5))["profile"];
  ASSERT_EQ(five["lanes"].size(), 2u) << five.dump(1);
  for (const nlohmann::json& lane : five["lanes"]) EXPECT_EQ(lane["type"], "Driving");
  const nlohmann::json& six = (*roadById(saved["roads"], 6))["profile"];
  EXPECT_EQ(six["lanes"].size(), 5u) << six.dump(1);
  EXPECT_TRUE(six.contains("shape")) << six.dump(1);
  EXPECT_EQ(*roadById(saved["roads"], 7), *roadById(expected["roads"], 7));
}
