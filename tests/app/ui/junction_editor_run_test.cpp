// The Junction Editor in a whole windowed run under a virtual display: the
// junction is selected, the window opened from the Check menu, and a right
// turn taken out on its plan by clicking its two lanes; the map is saved.
// The menu's and the plan's pixels come from the same frame drawn without a
// window, with the program's fonts and theme.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <filesystem>
#include <glm/trigonometric.hpp>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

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
#include "tools/junction_editor.h"
#include "tools/picking.h"

using namespace tarvane;
namespace fs = std::filesystem;

namespace {

const float kJunctionRunView[6] = {0.0f, 0.0f, 20.0f, 0.0f, 58.0f, 190.0f};

Camera junctionRunCamera() {
  Camera camera;
  camera.target = vec3(kJunctionRunView[0], kJunctionRunView[1], kJunctionRunView[2]);
  camera.yaw = glm::radians(kJunctionRunView[3]);
  camera.pitch = glm::radians(kJunctionRunView[4]);
  camera.distance = kJunctionRunView[5];
  return camera;
}

std::string junctionRunClick(vec2 at) {
  char text[128];
  std::snprintf(text, sizeof text, "move %.1f %.1f\nwait 1\ndown 0\nwait 1\nup 0\nwait 2\n", at.x,
                at.y);
  return text;
}

// The menu bar and the Junction Editor of a windowless Editor on the map,
// at the program's first window size with its fonts and theme.
struct JunctionProbe : UiFixture {
  Editor editor{nullptr};

  explicit JunctionProbe(const std::string& map) {
    ImGui::GetIO().DisplaySize = ImVec2(kFirstWindow.x, kFirstWindow.y);
    applyTheme(true, true);
    uiFonts() = UiFonts{};
    loadFonts(fs::path(TARVANE_EXE).parent_path().string());
    ui.buildFonts();
    std::string error;
    EXPECT_TRUE(loadMapFile(editor.network, map, &error)) << error;
    editor.geoCache.gpuUpload = false;
    editor.geoCache.update(editor.network);
    editor.selected = ItemRef{ItemNode, 2, -1};
  }
  ~JunctionProbe() override { uiFonts() = UiFonts{}; }
  void drawFrame() override {
    editor.uiMenuBar();
    editor.uiJunctionEditor();
  }

  vec2 at(const std::string& path) {
    const std::optional<ImVec2> p = find(path);
    EXPECT_TRUE(p.has_value()) << path;
    return p ? vec2(p->x, p->y) : vec2(-1.0f);
  }
  // The marker of the road's lane on the plan as this frame places it.
  vec2 marker(uint32_t road, bool arriving) {
    const ImGuiWindow* window = ImGui::FindWindowByName("###junctioned");
    const ImGuiWindow* plan = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
      if (w->ParentWindow == window && std::string(w->Name).find("##plan") != std::string::npos)
        plan = w;
    EXPECT_NE(plan, nullptr);
    if (!plan) return vec2(-1.0f);
    const ImRect r = plan->ContentRegionRect;
    const std::vector<JunctionArm> arms = junctionArms(editor.network, editor.geoCache, 2);
    const JunctionPlan p =
        junctionPlan(editor.network.findNode(2)->pos, arms, vec2(r.Min.x, r.Min.y),
                     vec2(r.GetWidth(), r.GetHeight()), editor.junctionEditor.zoom);
    for (const LaneMarker& m : junctionLaneMarkers(editor.network, editor.geoCache, arms,
                                                   [p](vec3 q) { return p.toScreen(q); }))
      if (m.road == road && m.arriving == arriving) return m.at;
    ADD_FAILURE() << "no marker on road " << road;
    return vec2(-1.0f);
  }
};

nlohmann::json* junctionRunNode(nlohmann::json& list, int id) {
  for (nlohmann::json& item : list)
    if (item["id"] == id) return &item;
  return nullptr;
}

}  // namespace

TEST(JunctionEditorRun, ARightTurnTakenOutOnThePlan) {
  TempFolder home;
  const std::string original =
      readBytes(std::string(TARVANE_SOURCE) + "/resources/samples/t-junction.json");
  const std::string map = home.file("t-junction.json", original);
  vec2 checkMenu(0.0f), entry(0.0f), arriving(0.0f), leaving(0.0f);
  std::vector<LaneLink> automatic;
  LaneLink turn;
  {
    JunctionProbe probe(map);
    probe.frame();
    checkMenu = probe.at("##MainMenuBar/##menubar/Check");
    probe.click(ImVec2(checkMenu.x, checkMenu.y));
    entry = probe.at("##Menu_00/Junction Editor");
    probe.editor.openJunctionEditor(2);
    probe.frame();
    probe.frame();
    arriving = probe.marker(5, true);
    leaving = probe.marker(7, false);
    automatic = automaticLaneLinks(probe.editor.network, probe.editor.geoCache, 2);
    const std::vector<JunctionArm> arms =
        junctionArms(probe.editor.network, probe.editor.geoCache, 2);
    for (const JunctionArm& a : arms) {
      if (a.road == 5 && !a.lanesIn.empty()) turn.fromLane = a.lanesIn[0];
      if (a.road == 7 && !a.lanesOut.empty()) turn.toLane = a.lanesOut[0];
    }
    turn.fromRoad = 5;
    turn.toRoad = 7;
  }
  vec2 node(0.0f);
  ASSERT_TRUE(worldToScreen(junctionRunCamera(), kFirstWindow, vec3(0.0f), node));

  const std::string opened = home / "opened.png";
  const std::string saved = home / "saved.png";
  const std::string script = home.file(
      "script.txt", "wait 2\nkey 1\n" + junctionRunClick(node) + junctionRunClick(checkMenu) +
                        junctionRunClick(entry) + "wait 2\nshot " + opened + "\n" +
                        junctionRunClick(arriving) + junctionRunClick(leaving) +
                        "keydown Cmd\nkey S\nkeyup Cmd\nwait 2\nshot " + saved + "\nquit\n");
  char cam[128];
  std::snprintf(cam, sizeof cam, "%g,%g,%g,%g,%g,%g", kJunctionRunView[0], kJunctionRunView[1],
                kJunctionRunView[2], kJunctionRunView[3], kJunctionRunView[4], kJunctionRunView[5]);
  const ToolRun run = runWindowed(
      home.str(), {map},
      {"TARVANE_HIDDEN=1", std::string("TARVANE_CAM=") + cam, "TARVANE_SCRIPT=" + script});
  ASSERT_EQ(run.code, 0) << run.err;
  RgbaImage picture;
  ASSERT_TRUE(picture.load(opened));
  writeTestOutput(picture, "junction_editor_opened");
  ASSERT_TRUE(picture.load(saved));
  writeTestOutput(picture, "junction_editor_saved");

  nlohmann::json expected = nlohmann::json::parse(original);
  nlohmann::json& hub = *junctionRunNode(expected["nodes"], 2);
  hub["manualLinks"] = true;
  nlohmann::json links = nlohmann::json::array();
  size_t removed = 0;
  for (const LaneLink& l : automatic) {
    if (l.fromRoad == turn.fromRoad && l.toRoad == turn.toRoad && l.fromLane == turn.fromLane &&
        l.toLane == turn.toLane) {
      ++removed;
      continue;
    }
    links.push_back(nlohmann::json::array({l.fromRoad, l.fromLane, l.toRoad, l.toLane}));
  }
  EXPECT_EQ(removed, 1u);
  hub["links"] = links;
  const nlohmann::json written = nlohmann::json::parse(readBytes(map));
  EXPECT_EQ(written, expected) << nlohmann::json::diff(expected, written).dump(1);
}
