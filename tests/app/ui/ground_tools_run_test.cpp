// The Terrain, Foliage and Water tools in a whole windowed run under a
// virtual display: a brush raises a hill, the Foliage tool (picked on the
// tool rail) scatters its starting preset, the Water tool's brush (picked
// in its panel) paints a pond, and the map is saved. The rail and panel
// pixels come from the same frame drawn without a window.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <glm/geometric.hpp>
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
#include "support/gl_test_window.h"
#include "support/golden.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"
#include "support/ui_fixture.h"
#include "tools/picking.h"

using namespace tarvane;
namespace fs = std::filesystem;

namespace {

const float kGroundView[6] = {0.0f, 0.0f, 0.0f, 0.0f, 62.0f, 300.0f};

Camera groundCamera() {
  Camera camera;
  camera.target = vec3(kGroundView[0], kGroundView[1], kGroundView[2]);
  camera.yaw = glm::radians(kGroundView[3]);
  camera.pitch = glm::radians(kGroundView[4]);
  camera.distance = kGroundView[5];
  return camera;
}

std::string groundMove(vec2 at) {
  char text[64];
  std::snprintf(text, sizeof text, "move %.1f %.1f\nwait 1\n", at.x, at.y);
  return text;
}

std::string groundClick(vec2 at) { return groundMove(at) + "down 0\nwait 1\nup 0\nwait 2\n"; }

// Holds the left button on a ground point for 30 frames.
std::string groundHold(vec3 point) {
  vec2 px(0.0f);
  EXPECT_TRUE(worldToScreen(groundCamera(), kFirstWindow, point, px));
  EXPECT_GT(px.x, 420.0f);  // clear of the side panels
  EXPECT_LT(px.x, kFirstWindow.x - 380.0f);
  return groundMove(px) + "down 0\nwait 30\nup 0\nwait 2\n";
}

// The tool rail and the Water tool's panel of a windowless Editor, drawn at
// the program's first window size with its fonts and theme.
struct ChromeProbe : UiFixture {
  Editor editor{nullptr};

  ChromeProbe() {
    ImGui::GetIO().DisplaySize = ImVec2(kFirstWindow.x, kFirstWindow.y);
    applyTheme(true, true);
    uiFonts() = UiFonts{};
    loadFonts(fs::path(TARVANE_EXE).parent_path().string());
    ui.buildFonts();
    editor.tool = ToolWater;
  }
  ~ChromeProbe() override { uiFonts() = UiFonts{}; }
  void drawFrame() override {
    editor.uiToolRail();
    editor.uiToolPanel();
  }
  vec2 item(const char* path) {
    frame();
    frame();
    const std::optional<ImVec2> at = find(path);
    EXPECT_TRUE(at.has_value()) << path;
    return at ? vec2(at->x, at->y) : vec2(-1.0f);
  }
};

}  // namespace

TEST(GroundToolsRun, SculptsScattersPaintsWaterAndSaves) {
  TempFolder home;
  const std::string original =
      readBytes(std::string(TARVANE_SOURCE) + "/resources/samples/t-junction.json");
  const std::string map = home.file("t-junction.json", original);
  vec2 foliageButton(0.0f), brushRadio(0.0f);
  {
    ChromeProbe probe;
    foliageButton = probe.item("##toolrail/##rail11");
    brushRadio = probe.item("###toolpanel/Brush");
  }
  const std::string shot = home / "ground_tools.png";
  const std::string script = home.file(
      "script.txt", "wait 2\nkey 9\nwait 2\n" + groundHold(vec3(50.0f, 0.0f, 50.0f)) +
                        groundClick(foliageButton) + groundHold(vec3(-60.0f, 0.0f, 60.0f)) +
                        "key 0\nwait 2\n" + groundClick(brushRadio) +
                        groundHold(vec3(60.0f, 0.0f, -60.0f)) +
                        "keydown Cmd\nkey S\nkeyup Cmd\nwait 2\nshot " + shot + "\nquit\n");
  char cam[128];
  std::snprintf(cam, sizeof cam, "%g,%g,%g,%g,%g,%g", kGroundView[0], kGroundView[1],
                kGroundView[2], kGroundView[3], kGroundView[4], kGroundView[5]);
  const ToolRun run = runWindowed(
      home.str(), {map},
      {"TARVANE_HIDDEN=1", std::string("TARVANE_CAM=") + cam, "TARVANE_SCRIPT=" + script});
  ASSERT_EQ(run.code, 0) << run.err;
  RgbaImage picture;
  ASSERT_TRUE(picture.load(shot));
  writeTestOutput(picture, "ground_tools_run");

  Network saved;
  std::string error;
  ASSERT_TRUE(loadMapFile(saved, map, &error)) << error;
  const Terrain& t = saved.terrain;
  EXPECT_GT(t.heightAt(50.0f, 50.0f), 1.0f);
  EXPECT_LT(t.heightAt(60.0f, -60.0f), -0.5f);  // dug under the water
  EXPECT_FALSE(std::isnan(t.waterAt(60.0f, -60.0f)));
  // The ground under the held pointer creeps towards the camera as the hill
  // grows: its brush centre wanders a few metres from where it began.
  constexpr float kCreep = 6.0f;
  const vec2 hill(50.0f, 50.0f), pond(60.0f, -60.0f);
  for (int32_t z = 0; z < t.resZ; z += 3)
    for (int32_t x = 0; x < t.resX; x += 3) {
      const vec2 p(t.originX + float(x) * t.cell, t.originZ + float(z) * t.cell);
      if (glm::distance(p, hill) > 14.0f + kCreep && glm::distance(p, pond) > 12.0f + t.cell) {
        EXPECT_EQ(t.heightAt(p.x, p.y), 0.0f) << p.x << " " << p.y;
      }
    }

  ASSERT_GT(saved.props.size(), 5u);
  const std::string models[] = {"tree_default", "tree_oak", "tree_detailed", "tree_fat"};
  for (size_t i = 0; i < saved.props.size(); ++i) {
    const Prop& p = saved.props[i];
    const std::string name = p.model.substr(p.model.rfind('/') + 1);
    EXPECT_NE(std::find(std::begin(models), std::end(models), name), std::end(models)) << name;
    const vec2 at(p.pos.x, p.pos.z);
    EXPECT_LE(glm::distance(at, vec2(-60.0f, 60.0f)), 15.0f);
    EXPECT_FLOAT_EQ(p.pos.y, t.heightAt(at.x, at.y));
    for (size_t j = i + 1; j < saved.props.size(); ++j)
      EXPECT_GE(glm::distance(at, vec2(saved.props[j].pos.x, saved.props[j].pos.z)), 3.0f);
  }

  const nlohmann::json before = nlohmann::json::parse(original);
  const nlohmann::json after = nlohmann::json::parse(readBytes(map));
  EXPECT_EQ(after["roads"], before["roads"]);
  EXPECT_EQ(after["nodes"], before["nodes"]);
}
