#pragma once

// What the scripted runs on the sample map share: a view with the whole map
// in the middle of the first window, clear of the panels at its sides; the
// script lines that point, click and drag in it; and a windowless Editor
// drawn with the program's fonts and theme at the first window's size, to
// find where the program draws a panel's or a menu's items.

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdio>
#include <filesystem>
#include <functional>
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
#include "support/ui_fixture.h"
#include "tools/picking.h"

namespace tarvane {

// Target x, y, z, yaw, pitch (degrees), distance, as TARVANE_CAM takes them.
inline constexpr float kSampleView[6] = {0.0f, 0.0f, 20.0f, 0.0f, 58.0f, 190.0f};

inline Camera sampleCamera() {
  Camera camera;
  camera.target = vec3(kSampleView[0], kSampleView[1], kSampleView[2]);
  camera.yaw = glm::radians(kSampleView[3]);
  camera.pitch = glm::radians(kSampleView[4]);
  camera.distance = kSampleView[5];
  return camera;
}

// The TARVANE_CAM entry of the view.
inline std::string sampleCamEnv() {
  char text[160];
  std::snprintf(text, sizeof text, "TARVANE_CAM=%g,%g,%g,%g,%g,%g", kSampleView[0], kSampleView[1],
                kSampleView[2], kSampleView[3], kSampleView[4], kSampleView[5]);
  return text;
}

// The pixel of a point of the ground in the view, as "x y".
inline std::string samplePixel(vec3 p) {
  vec2 px(0.0f);
  EXPECT_TRUE(worldToScreen(sampleCamera(), kFirstWindow, p, px));
  char text[64];
  std::snprintf(text, sizeof text, "%.1f %.1f", px.x, px.y);
  return text;
}

inline std::string clickAtPixel(vec2 at) {
  char text[128];
  std::snprintf(text, sizeof text, "move %.1f %.1f\nwait 1\ndown 0\nwait 1\nup 0\nwait 2\n", at.x,
                at.y);
  return text;
}

inline std::string clickOnMap(vec3 p) {
  vec2 px(0.0f);
  EXPECT_TRUE(worldToScreen(sampleCamera(), kFirstWindow, p, px));
  return clickAtPixel(px);
}

// Rests on one point (so that its road is hovered and offers its curve
// points), presses, moves in steps to another point and lets go.
inline std::string dragOnMap(vec3 from, vec3 to) {
  std::string s = "move " + samplePixel(from) + "\nwait 1\ndown 0\nwait 1\n";
  for (int i = 1; i <= 3; ++i)
    s += "move " + samplePixel(from + (to - from) * (float(i) / 3.0f)) + "\nwait 1\n";
  return s + "up 0\nwait 1\n";
}

// Cmd with one key, as a shortcut.
inline std::string cmdKey(const char* key) {
  return std::string("keydown Cmd\nkey ") + key + "\nkeyup Cmd\nwait 1\n";
}

// The item of a map file's list (nodes, roads, ...) with that id.
inline nlohmann::json* itemById(nlohmann::json& list, int id) {
  for (nlohmann::json& item : list)
    if (item["id"] == id) return &item;
  return nullptr;
}

// A windowless Editor on the map, drawn at the program's first window size
// with its fonts and theme: what `draw` draws lands where the program draws it.
struct ProgramProbe : UiFixture {
  Editor editor{nullptr};
  std::function<void()> draw;

  explicit ProgramProbe(const std::string& map) {
    ImGui::GetIO().DisplaySize = ImVec2(kFirstWindow.x, kFirstWindow.y);
    applyTheme(true, true);
    uiFonts() = UiFonts{};
    loadFonts(std::filesystem::path(TARVANE_EXE).parent_path().string());
    ui.buildFonts();
    std::string error;
    EXPECT_TRUE(loadMapFile(editor.network, map, &error)) << error;
    editor.geoCache.update(editor.network);
  }
  ~ProgramProbe() override { uiFonts() = UiFonts{}; }
  void drawFrame() override {
    if (draw) draw();
  }

  // Where the item of that path is drawn after two frames (tables and
  // windows settle on their first); (-1, -1) when it is not.
  vec2 pixelOf(const std::string& path) {
    frame();
    frame();
    const std::optional<ImVec2> at = find(path);
    EXPECT_TRUE(at.has_value()) << path;
    return at ? vec2(at->x, at->y) : vec2(-1.0f);
  }
};

}  // namespace tarvane
