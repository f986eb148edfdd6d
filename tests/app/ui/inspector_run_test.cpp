// The Inspector in a whole windowed run under a virtual display: a junction
// becomes a roundabout and a road loses its first lane, both by clicks on
// the panel, and the map is saved. The panel's button pixels come from the
// same panel drawn without a window, with the program's fonts and theme.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <filesystem>
#include <glm/trigonometric.hpp>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/run_tarvane.h"
#include "editor/editor.h"
#include "files/map_file.h"
#include "kit/ui/fonts.h"
#include "kit/ui/theme.h"
#include "render/camera.h"
#include "render/rgba_image.h"
#include "support/golden.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"
#include "support/ui_fixture.h"
#include "tools/picking.h"

using namespace tarvane;
namespace fs = std::filesystem;

namespace {

const float kInspectorView[6] = {0.0f, 0.0f, 20.0f, 0.0f, 58.0f, 190.0f};

Camera inspectorCamera() {
  Camera camera;
  camera.target = vec3(kInspectorView[0], kInspectorView[1], kInspectorView[2]);
  camera.yaw = glm::radians(kInspectorView[3]);
  camera.pitch = glm::radians(kInspectorView[4]);
  camera.distance = kInspectorView[5];
  return camera;
}

std::string clickAtPixel(vec2 at) {
  char text[128];
  std::snprintf(text, sizeof text, "move %.1f %.1f\nwait 1\ndown 0\nwait 1\nup 0\nwait 2\n", at.x,
                at.y);
  return text;
}

std::string clickOnMap(vec3 point) {
  vec2 px(0.0f);
  EXPECT_TRUE(worldToScreen(inspectorCamera(), kFirstWindow, point, px));
  return clickAtPixel(px);
}

// The Inspector of a windowless Editor on the map, drawn at the program's
// first window size with its fonts and theme.
struct PanelProbe : UiFixture {
  Editor editor{nullptr};

  explicit PanelProbe(const std::string& map) {
    ImGui::GetIO().DisplaySize = ImVec2(kFirstWindow.x, kFirstWindow.y);
    applyTheme(true, true);
    uiFonts() = UiFonts{};
    loadFonts(fs::path(TARVANE_EXE).parent_path().string());
    ui.buildFonts();
    std::string error;
    EXPECT_TRUE(loadMapFile(editor.network, map, &error)) << error;
    editor.geoCache.update(editor.network);
  }
  ~PanelProbe() override { uiFonts() = UiFonts{}; }
  void drawFrame() override { editor.uiInspector(); }

  vec2 button(const ItemRef& selected, const std::string& path) {
    editor.selected = selected;
    frame();
    frame();
    const std::optional<ImVec2> at = find("Inspector/" + path);
    EXPECT_TRUE(at.has_value()) << path;
    return at ? vec2(at->x, at->y) : vec2(-1.0f);
  }
};

nlohmann::json* byId(nlohmann::json& list, int id) {
  for (nlohmann::json& item : list)
    if (item["id"] == id) return &item;
  return nullptr;
}

}  // namespace

TEST(InspectorRun, RoundaboutAndLaneDeleteFromThePanel) {
  TempFolder home;
  const std::string original =
      readBytes(std::string(TARVANE_SOURCE) + "/resources/samples/t-junction.json");
  const std::string map = home.file("t-junction.json", original);
  vec2 roundabout(0.0f), deleteLane(0.0f);
  {
    PanelProbe probe(map);
    roundabout = probe.button(ItemRef{ItemNode, 2, -1}, "Roundabout");
    probe.editor.network.findNode(2)->control = ControlRoundabout;
    deleteLane = probe.button(ItemRef{ItemRoad, 5, -1}, "road/Delete");
  }
  ASSERT_GT(roundabout.x, kFirstWindow.x - 360.0f);
  ASSERT_GT(deleteLane.x, kFirstWindow.x - 360.0f);

  const std::string shot = home / "inspector.png";
  const std::string script = home.file(
      "script.txt", "wait 2\n" + clickOnMap(vec3(0.0f)) + clickAtPixel(roundabout) +
                        clickOnMap(vec3(-45.0f, 0.0f, 0.0f)) + clickAtPixel(deleteLane) +
                        "keydown Cmd\nkey S\nkeyup Cmd\nwait 2\nshot " + shot + "\nquit\n");
  char cam[128];
  std::snprintf(cam, sizeof cam, "%g,%g,%g,%g,%g,%g", kInspectorView[0], kInspectorView[1],
                kInspectorView[2], kInspectorView[3], kInspectorView[4], kInspectorView[5]);
  const ToolRun run = runWindowed(
      home.str(), {map},
      {"TARVANE_HIDDEN=1", std::string("TARVANE_CAM=") + cam, "TARVANE_SCRIPT=" + script});
  ASSERT_EQ(run.code, 0) << run.err;
  RgbaImage picture;
  ASSERT_TRUE(picture.load(shot));
  writeTestOutput(picture, "inspector_run");

  nlohmann::json expected = nlohmann::json::parse(original);
  (*byId(expected["nodes"], 2))["control"] = "Roundabout";
  nlohmann::json& profile = (*byId(expected["roads"], 5))["profile"];
  profile["lanes"].erase(0);
  profile["marks"] = {0, 9, 0, 0};
  const nlohmann::json saved = nlohmann::json::parse(readBytes(map));
  EXPECT_EQ(saved, expected) << nlohmann::json::diff(expected, saved).dump(1);
}
