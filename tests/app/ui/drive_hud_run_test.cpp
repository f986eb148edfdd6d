// A route's autopilot run in a whole windowed run under a virtual display:
// on a straight road saved as a map with a route of two waypoints, the
// Traffic tool's Routes block, the route's row and "Run it now"; a picture
// of the Autopilot run window; "Highlights" and a picture of the replay's
// HUD; Esc back to the window; "Watch it drive", Esc and a picture of the
// paused drive's menu. The pixels come from the same clicks on a windowless
// Editor over the same map.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/ui/sample_run.h"
#include "drive/autopilot_run.h"
#include "kit/ui/theme.h"
#include "render/rgba_image.h"
#include "support/golden.h"
#include "support/run_tool.h"
#include "support/scenario_maps.h"
#include "support/temp_folder.h"
#include "tools/routes_tool.h"

using namespace tarvane;

namespace {

// The whole road in the middle of the window, clear of the side panels.
const RunView kStraightView{{250.0f, 0.0f, 0.0f, 0.0f, 58.0f, 420.0f}};

const vec2 kPanelMargin(56.0f, 400.0f);
constexpr float kScrollToEnd = -30.0f;

// The share of the rectangle's pixels within 3 steps of the colour.
float shareOfColour(const RgbaImage& image, vec2 from, vec2 to, const ImVec4& colour) {
  const int32_t want[3] = {int32_t(colour.x * 255.0f + 0.5f), int32_t(colour.y * 255.0f + 0.5f),
                           int32_t(colour.z * 255.0f + 0.5f)};
  int64_t all = 0, near = 0;
  for (int32_t y = std::max(0, int32_t(from.y)); y < std::min(image.height, int32_t(to.y)); ++y)
    for (int32_t x = std::max(0, int32_t(from.x)); x < std::min(image.width, int32_t(to.x)); ++x) {
      const uint8_t* p = &image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
      bool close = true;
      for (int32_t c = 0; c < 3; ++c) close = close && std::abs(int32_t(p[c]) - want[c]) <= 3;
      ++all;
      near += close ? 1 : 0;
    }
  return all > 0 ? float(near) / float(all) : 0.0f;
}

// The share of the rectangle's pixels darker than 60 in every channel.
float shareOfDark(const RgbaImage& image, vec2 from, vec2 to) {
  int64_t all = 0, dark = 0;
  for (int32_t y = int32_t(from.y); y < std::min(image.height, int32_t(to.y)); ++y)
    for (int32_t x = int32_t(from.x); x < std::min(image.width, int32_t(to.x)); ++x) {
      const uint8_t* p = &image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
      ++all;
      dark += p[0] < 60 && p[1] < 60 && p[2] < 60 ? 1 : 0;
    }
  return all > 0 ? float(dark) / float(all) : 0.0f;
}

}  // namespace

TEST(DriveHudRun, RunsARouteReplaysItAndPausesADrive) {
  TempFolder home;
  StraightRoadMap straight = straightRoadMap();
  // Limited lanes, so that the run is judged.
  int32_t lane = -1;
  Profile& profile = straight.net.findRoad(straight.road)->profile;
  for (int32_t i = 0; i < int32_t(profile.lanes.size()); ++i) {
    ProfileLane& l = profile.lanes[size_t(i)];
    if (l.type != LaneDriving) continue;
    l.speed = 50.0f;
    if (l.dir == 1 && lane < 0) lane = i;
  }
  ASSERT_GE(lane, 0);
  Route route;
  route.name = "East";
  route.points = {LanePos{straight.road, lane, 60.0f, 0.0f},
                  LanePos{straight.road, lane, 380.0f, 0.0f}};
  straight.net.routes.push_back(route);
  const std::string map = home / "straight.json";
  std::string error;
  ASSERT_TRUE(saveMapFile(straight.net, map, &error)) << error;

  std::vector<vec2> clicks;
  vec2 highlights(-1.0f), watch(-1.0f), windowMin(0.0f), windowMax(0.0f);
  ImVec4 background;  // the probe's theme, which the run shares
  {
    ProgramProbe probe(map);
    probe.draw = [&probe] {
      probe.editor.uiToolRail();
      probe.editor.uiToolPanel();
      probe.editor.uiAutopilotRun();
    };
    const auto clickThere = [&](const std::string& path) {
      const vec2 at = probe.pixelOf(path);
      clicks.push_back(at);
      if (at.x >= 0.0f) probe.click(at);
    };
    clickThere("##toolrail/##rail" + std::to_string(int(ToolTraffic)));
    ASSERT_EQ(probe.editor.tool, ToolTraffic);
    clickThere("###toolpanel/Routes");
    ASSERT_TRUE(probe.editor.infrastructure.routesMode);
    probe.frame();
    probe.frame();
    ImGuiWindow* panel = ImGui::FindWindowByName("###toolpanel");
    ASSERT_NE(panel, nullptr);
    // The row's label carries the route's state, so it is found by its index.
    std::optional<ImVec2> rowAt;
    {
      const ImGuiID seed = UiFixture::intId(panel->ID, 0);
      bool broken = false;
      const std::string label =
          routeRowLabel(probe.editor.network.routes[0], probe.editor.routePlan(0), broken);
      ASSERT_FALSE(broken) << label;
      rowAt = probe.find(panel, ImHashStr(label.c_str(), 0, seed));
    }
    ASSERT_TRUE(rowAt.has_value());
    clicks.push_back(vec2(rowAt->x, rowAt->y));
    probe.click(clicks.back());
    ASSERT_EQ(probe.editor.traffic.selectedRoute, 0);
    ASSERT_TRUE(probe.editor.routePlan(0).ok) << probe.editor.routePlan(0).message;
    // The autopilot's buttons lie below the panel's fold: scrolled to its
    // end, the pointer in its margin (no tooltip).
    probe.frameAt(kPanelMargin);
    probe.frameAt(kPanelMargin, false, false, kScrollToEnd);
    clickThere("###toolpanel/Run it now");
    ASSERT_NE(probe.editor.runWindow.autopilotRun, nullptr);
    EXPECT_EQ(probe.editor.statusText.rfind("East: Arrived", 0), 0u) << probe.editor.statusText;
    ASSERT_FALSE(probe.editor.runWindow.autopilotRun->samples.empty());
    EXPECT_TRUE(probe.editor.runWindow.autopilotRun->verdict.scored);

    // The window settles over its first frames; its buttons sit under the run's id.
    for (int32_t i = 0; i < 4; ++i) probe.frame();
    ImGuiWindow* window = ImGui::FindWindowByName("###aprun");
    ASSERT_NE(window, nullptr);
    windowMin = vec2(window->Pos.x, window->Pos.y);
    windowMax = windowMin + vec2(window->Size.x, window->Size.y);
    background = themeColours().background;
    const void* run = probe.editor.runWindow.autopilotRun.get();
    const ImGuiID seed = ImHashData(&run, sizeof run, window->ID);
    const std::optional<ImVec2> at = probe.find(window, ImHashStr("Highlights", 0, seed));
    ASSERT_TRUE(at.has_value());
    highlights = vec2(at->x, at->y);
    // With the window back after the replay, as the run shows it.
    watch = probe.pixelOf("###toolpanel/Watch it drive");
  }
  for (const vec2& at : clicks) ASSERT_GE(at.x, 0.0f);
  ASSERT_GE(watch.x, 0.0f);

  const std::string runShot = home / "run_window.png";
  const std::string hudShot = home / "replay_hud.png";
  const std::string menuShot = home / "drive_menu.png";
  std::string script = "wait 2\n";
  for (size_t i = 0; i < clicks.size(); ++i) {
    script += clickAtPixel(clicks[i]);
    if (i != 2) continue;
    char scroll[96];
    std::snprintf(scroll, sizeof scroll, "move %g %g\nwait 1\nwheel %g\nwait 2\n",
                  double(kPanelMargin.x), double(kPanelMargin.y), double(kScrollToEnd));
    script += scroll;
  }
  script += "wait 2\nshot " + runShot + "\n";
  script += clickAtPixel(highlights) + "shot " + hudShot + "\n";
  script += "key Escape\nwait 3\n" + clickAtPixel(watch);
  script += "key Escape\nwait 2\nshot " + menuShot + "\nquit\n";
  const ToolRun run = runInWindow(
      home.str(), {map},
      {"TARVANE_HIDDEN=1", kStraightView.camEnv(), "TARVANE_SCRIPT=" + home.file("s.txt", script)});
  ASSERT_EQ(run.code, 0) << run.err;
  std::vector<RgbaImage> pictures(3);
  const std::pair<std::string, const char*> shots[] = {{runShot, "drive_hud_run_window"},
                                                       {hudShot, "drive_hud_replay"},
                                                       {menuShot, "drive_hud_menu"}};
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(pictures[i].load(shots[i].first)) << shots[i].first;
    writeTestOutput(pictures[i], shots[i].second);
  }

  for (const RgbaImage& picture : pictures) {
    EXPECT_EQ(picture.width, int32_t(kRunWindow.x));
    EXPECT_EQ(picture.height, int32_t(kRunWindow.y));
  }
  // The run window stands where the windowless Editor drew it, and a
  // replay hides it.
  EXPECT_GT(shareOfColour(pictures[0], windowMin, windowMax, background), 0.5f);
  EXPECT_LT(shareOfColour(pictures[1], windowMin, windowMax, background), 0.2f);
  // The paused drive's menu covers the left of the view, which the replay
  // showed as sky, grass and road.
  const vec2 menuFrom(0.0f, 0.0f), menuTo(300.0f, kRunWindow.y);
  EXPECT_GT(shareOfDark(pictures[2], menuFrom, menuTo), 0.5f);
  EXPECT_LT(shareOfDark(pictures[1], menuFrom, menuTo), 0.2f);
}
