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
#include <utility>
#include <vector>

#include "app/run_tarvane.h"
#include "editor/editor.h"
#include "files/map_file.h"
#include "kit/ui/fonts.h"
#include "kit/ui/theme.h"
#include "render/camera.h"
#include "render/rgba_image.h"
#include "shell/settings.h"
#include "support/gl_test_window.h"
#include "support/golden.h"
#include "support/ui_fixture.h"
#include "tools/picking.h"

namespace tarvane {

// The window of the scripted runs: smaller than the program's first window,
// since the software renderer of the virtual display pays for every pixel of
// every frame, and large enough for the panels at its sides.
inline constexpr vec2 kRunWindow(1280.0f, 720.0f);

// A windowed run whose window has the size of kRunWindow, set through the
// settings the program reads at start (kept when the test wrote its own).
inline ToolRun runInWindow(const std::string& home, const std::vector<std::string>& args,
                           std::vector<std::string> env, vec2 window = kRunWindow) {
  const std::filesystem::path file = std::filesystem::path(home) / "Support/settings.json";
  nlohmann::json settings = nlohmann::json::object();
  if (std::filesystem::exists(file)) settings = nlohmann::json::parse(readBytes(file.string()));
  if (!settings.contains("window")) {
    settings["window"] = {{"x", 0}, {"y", 0}, {"w", int(window.x)}, {"h", int(window.y)}};
    std::filesystem::create_directories(file.parent_path());
    writeBytes(file.string(), settings.dump(1));
  }
  return runWindowed(home, args, std::move(env));
}

// A view of a run: target x, y, z, yaw, pitch (degrees), distance, as
// TARVANE_CAM takes them, in a window of that size.
struct RunView {
  float v[6];
  vec2 window = kRunWindow;

  Camera camera() const {
    Camera camera;
    camera.target = vec3(v[0], v[1], v[2]);
    camera.yaw = glm::radians(v[3]);
    camera.pitch = glm::radians(v[4]);
    camera.distance = v[5];
    return camera;
  }
  // The TARVANE_CAM entry of the view.
  std::string camEnv() const {
    char text[160];
    std::snprintf(text, sizeof text, "TARVANE_CAM=%g,%g,%g,%g,%g,%g", v[0], v[1], v[2], v[3], v[4],
                  v[5]);
    return text;
  }
  // Where a point of the world is drawn in the first window.
  vec2 screen(vec3 p) const {
    vec2 px(0.0f);
    EXPECT_TRUE(worldToScreen(camera(), window, p, px));
    return px;
  }
  // The same as "x y".
  std::string pixel(vec3 p) const {
    const vec2 px = screen(p);
    char text[64];
    std::snprintf(text, sizeof text, "%.1f %.1f", px.x, px.y);
    return text;
  }
};

// Keeps each shot of a run (path, name) among the test pictures, to be looked at.
inline void keepShots(const std::vector<std::pair<std::string, std::string>>& shots) {
  for (const auto& [shot, name] : shots) {
    RgbaImage picture;
    ASSERT_TRUE(picture.load(shot)) << shot;
    writeTestOutput(picture, name);
  }
}

inline const RunView kSampleView{{0.0f, 0.0f, 20.0f, 0.0f, 58.0f, 190.0f}};
// The same in the program's first window, for runs whose map points or
// panel rows need its room.
inline const RunView kSampleFirstView{{0.0f, 0.0f, 20.0f, 0.0f, 58.0f, 190.0f}, kFirstWindow};

inline Camera sampleCamera() { return kSampleView.camera(); }
inline std::string sampleCamEnv() { return kSampleView.camEnv(); }
inline std::string samplePixel(vec3 p) { return kSampleView.pixel(p); }

// A click that rests `rest` frames on the pixel first, so that what it
// points at is hovered.
inline std::string clickAtPixel(vec2 at, int rest = 1) {
  char text[128];
  std::snprintf(text, sizeof text, "move %.1f %.1f\nwait %d\ndown 0\nwait 1\nup 0\nwait 2\n", at.x,
                at.y, rest);
  return text;
}

inline std::string clickOnMap(vec3 p, const RunView& view = kSampleView) {
  return clickAtPixel(view.screen(p));
}

// Rests on one point (so that its road is hovered and offers its curve
// points), presses, moves in steps to another point and lets go.
inline std::string dragOnMap(vec3 from, vec3 to, const RunView& view = kSampleView) {
  std::string s = "move " + view.pixel(from) + "\nwait 1\ndown 0\nwait 1\n";
  for (int i = 1; i <= 3; ++i)
    s += "move " + view.pixel(from + (to - from) * (float(i) / 3.0f)) + "\nwait 1\n";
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

// A windowless Editor on the map, drawn at a run's window size
// with its fonts and theme: what `draw` draws lands where the program draws it.
struct ProgramProbe : UiFixture {
  Editor editor{nullptr};
  std::function<void()> draw;

  // Without a map path the Editor has an empty map.
  explicit ProgramProbe(const std::string& map = {}, vec2 window = kRunWindow) {
    ImGui::GetIO().DisplaySize = ImVec2(window.x, window.y);
    const Settings defaults;
    applyTheme(defaults.darkMode, defaults.blueprintDark);
    uiFonts() = UiFonts{};
    loadFonts(std::filesystem::path(TARVANE_EXE).parent_path().string());
    ui.buildFonts();
    editor.geoCache.gpuUpload = false;
    if (map.empty()) return;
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
    return at(path);
  }
  // The same in the frame drawn last.
  vec2 at(const std::string& path) {
    const std::optional<ImVec2> at = find(path);
    EXPECT_TRUE(at.has_value()) << path;
    return at ? vec2(at->x, at->y) : vec2(-1.0f);
  }
};

}  // namespace tarvane
