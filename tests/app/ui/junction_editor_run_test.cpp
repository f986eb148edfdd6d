// The Junction Editor in a whole windowed run under a virtual display: the
// junction is selected, the window opened from the Check menu, and a right
// turn taken out on its plan by clicking its two lanes; the map is saved.
// The menu's and the plan's pixels come from the same frame drawn without a
// window, with the program's fonts and theme.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/ui/sample_run.h"
#include "render/rgba_image.h"
#include "support/gl_test_window.h"
#include "support/golden.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"
#include "tools/junction_editor.h"

using namespace tarvane;

namespace {

// The marker of the road's lane on node 2's plan as the probe's last frame
// placed it.
vec2 planMarker(ProgramProbe& probe, uint32_t road, bool arriving) {
  const Editor& editor = probe.editor;
  // ImGui hashes only from the ### on, so the window is found whatever title it shows.
  const ImGuiWindow* window = ImGui::FindWindowByName("###junctioned");
  const ImGuiWindow* plan = nullptr;
  // ImGui builds a child window's name from its parent's name and adds an id, so the plan is
  // matched by a part of its name and by its parent.
  for (ImGuiWindow* w : GImGui->Windows)
    if (w->ParentWindow == window && std::string(w->Name).find("##plan") != std::string::npos)
      plan = w;
  // EXPECT and not ASSERT, because a gtest ASSERT cannot return from a function with a value. The
  // caller then gets (-1, -1).
  EXPECT_NE(plan, nullptr);
  if (!plan) return vec2(-1.0f);
  const ImRect r = plan->ContentRegionRect;
  const std::vector<JunctionArm> arms = junctionArms(editor.network, editor.geoCache, 2);
  // The same arms, content rectangle and zoom as the drawn plan give the same mapping from world
  // to screen. The rectangle is the last frame's, so the window must have been drawn before this
  // is called.
  const JunctionPlan p =
      junctionPlan(editor.network.findNode(2)->pos, arms, vec2(r.Min.x, r.Min.y),
                   vec2(r.GetWidth(), r.GetHeight()), editor.junctionEditor.zoom);
  // Each marker's position comes out in screen pixels through the plan's mapping. The first marker
  // that fits both the road and the direction wins.
  for (const LaneMarker& m : junctionLaneMarkers(editor.network, editor.geoCache, arms,
                                                 [p](vec3 q) { return p.toScreen(q); }))
    if (m.road == road && m.arriving == arriving) return m.at;
  ADD_FAILURE() << "no marker on road " << road;
  return vec2(-1.0f);
}

}  // namespace

TEST(JunctionEditorRun, ARightTurnTakenOutOnThePlan) {
  TempFolder home;
  // Kept as text because the run saves over the map, and the expected result is built from this
  // state.
  const std::string original =
      readBytes(std::string(TARVANE_SOURCE) + "/resources/samples/t-junction.json");
  const std::string map = home.file("t-junction.json", original);
  // Declared outside the block because the probe ends with it, while the script and the expected
  // map still need these values.
  vec2 checkMenu(0.0f), entry(0.0f), arriving(0.0f), leaving(0.0f);
  std::vector<LaneLink> automatic;
  LaneLink turn;
  {
    ProgramProbe probe(map);
    probe.editor.selected = ItemRef{ItemNode, 2, -1};
    probe.draw = [&probe] {
      probe.editor.uiMenuBar();
      probe.editor.uiJunctionEditor();
    };
    probe.frame();
    checkMenu = probe.at("##MainMenuBar/##menubar/Check");
    // The click opens the Check menu. Its entry can be looked up only then, under ##Menu_00,
    // ImGui's name for a menu popup of the first level.
    probe.click(ImVec2(checkMenu.x, checkMenu.y));
    entry = probe.at("##Menu_00/Junction Editor");
    // The probe opens the window directly instead of clicking the entry. Two frames let its layout
    // settle before the plan's rectangle is read.
    probe.editor.openJunctionEditor(2);
    probe.frame();
    probe.frame();
    arriving = planMarker(probe, 5, true);
    leaving = planMarker(probe, 7, false);
    automatic = automaticLaneLinks(probe.editor.network, probe.editor.geoCache, 2);
    const std::vector<JunctionArm> arms =
        junctionArms(probe.editor.network, probe.editor.geoCache, 2);
    // Names the turn by lane index, as the saved links do. The sample's roads have one driving
    // lane each way, so the first lane in and the first lane out are the ones whose markers are
    // clicked.
    for (const JunctionArm& a : arms) {
      if (a.road == 5 && !a.lanesIn.empty()) turn.fromLane = a.lanesIn[0];
      if (a.road == 7 && !a.lanesOut.empty()) turn.toLane = a.lanesOut[0];
    }
    turn.fromRoad = 5;
    turn.toRoad = 7;
  }

  const std::string opened = home / "opened.png";
  const std::string saved = home / "saved.png";
  // The order matters: the click at the world's origin selects the junction the menu entry works
  // on, and the arriving lane is clicked before the leaving one. The pixels fit only while the
  // run's window and fonts match the probe's.
  const std::string script =
      home.file("script.txt", "wait 2\nkey 1\n" + clickOnMap(vec3(0.0f)) + clickAtPixel(checkMenu) +
                                  clickAtPixel(entry) + "wait 2\nshot " + opened + "\n" +
                                  clickAtPixel(arriving) + clickAtPixel(leaving) + cmdKey("S") +
                                  "wait 1\nshot " + saved + "\nquit\n");
  const ToolRun run = runInWindow(home.str(), {map},
                                  {"TARVANE_HIDDEN=1", sampleCamEnv(), "TARVANE_SCRIPT=" + script});
  ASSERT_EQ(run.code, 0) << run.err;
  RgbaImage picture;
  ASSERT_TRUE(picture.load(opened));
  writeTestOutput(picture, "junction_editor_opened");
  ASSERT_TRUE(picture.load(saved));
  writeTestOutput(picture, "junction_editor_saved");

  nlohmann::json expected = nlohmann::json::parse(original);
  // A reference into expected, so the changes made through hub below are changes to the expected
  // map.
  nlohmann::json& hub = *itemById(expected["nodes"], 2);
  hub["manualLinks"] = true;
  nlohmann::json links = nlohmann::json::array();
  size_t removed = 0;
  // One edit turns the whole node manual, so the file has to list every automatic link but the one
  // taken out. JSON arrays compare in order, so the links must also be saved in the order
  // automaticLaneLinks gives them.
  for (const LaneLink& l : automatic) {
    if (l.fromRoad == turn.fromRoad && l.toRoad == turn.toRoad && l.fromLane == turn.fromLane &&
        l.toLane == turn.toLane) {
      ++removed;
      continue;
    }
    links.push_back(nlohmann::json::array({l.fromRoad, l.fromLane, l.toRoad, l.toLane}));
  }
  // With 0 here, the clicked pair would be no automatic turn and the expected list would still
  // hold them all.
  EXPECT_EQ(removed, 1u);
  hub["links"] = links;
  const nlohmann::json written = nlohmann::json::parse(readBytes(map));
  // Compares the whole map, so a change outside node 2 fails too. The diff prints as a JSON patch
  // from expected to written.
  EXPECT_EQ(written, expected) << nlohmann::json::diff(expected, written).dump(1);
}

namespace {

// The mean difference of two pictures' channels inside a rectangle, 0..255.
double meanDifference(const RgbaImage& a, const RgbaImage& b, ImVec2 min, ImVec2 max) {
  double sum = 0.0;
  int64_t count = 0;
  // The rectangle is cut to picture a. Picture b must have the same width and at least the same
  // height, since a's size bounds the loops and a's width indexes both.
  for (int32_t y = std::max(0, int32_t(min.y)); y < std::min(a.height, int32_t(max.y)); ++y)
    for (int32_t x = std::max(0, int32_t(min.x)); x < std::min(a.width, int32_t(max.x)); ++x)
      for (int32_t c = 0; c < 3; ++c) {
        // Four bytes a pixel, of which the loop reads the first three and skips alpha. In a
        // picture 100 wide, x 3, y 2, c 1 gives (200 + 3) * 4 + 1 = 813.
        const size_t i = (size_t(y) * size_t(a.width) + size_t(x)) * 4 + size_t(c);
        sum += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
        ++count;
      }
  // A rectangle that is empty or outside the picture gives 0, which fails the caller's lower bound
  // instead of passing unnoticed.
  return count ? sum / double(count) : 0.0;
}

}  // namespace

TEST(JunctionEditorRun, ThePaletteOpensItOnTheSelectedNode) {
  TempFolder home;
  const std::string map =
      home.file("t-junction.json",
                readBytes(std::string(TARVANE_SOURCE) + "/resources/samples/t-junction.json"));
  ImVec2 windowMin, windowMax;
  {
    // Where the program draws the Junction Editor of node 2.
    ProgramProbe probe(map);
    probe.editor.openJunctionEditor(2);
    probe.draw = [&probe] { probe.editor.uiJunctionEditor(); };
    probe.frame();
    probe.frame();
    const ImGuiWindow* window = ImGui::FindWindowByName("###junctioned");
    // ImGui keeps a window it has once seen, so finding it is not enough; Active tells that it was
    // drawn in the current frame.
    ASSERT_TRUE(window && window->Active);
    windowMin = window->Pos;
    windowMax = ImVec2(window->Pos.x + window->Size.x, window->Pos.y + window->Size.y);
  }
  const std::string before = home / "selected.png";
  const std::string after = home / "palette_junction.png";
  // The first shot is taken with the node already selected, so that the selection itself does not
  // count as a difference between the two pictures.
  const std::string script = home.file(
      "script.txt", "wait 2\nkey 1\n" + clickOnMap(vec3(0.0f)) + "wait 1\nshot " + before +
                        "\nkeydown Cmd\nkey K\nkeyup Cmd\nwait 2\ntype junction\nwait 2\n"
                        "key Enter\nwait 3\nshot " +
                        after + "\nquit\n");
  const ToolRun run = runInWindow(home.str(), {map},
                                  {"TARVANE_HIDDEN=1", sampleCamEnv(), "TARVANE_SCRIPT=" + script});
  ASSERT_EQ(run.code, 0) << run.err;
  RgbaImage selected, opened;
  ASSERT_TRUE(selected.load(before));
  ASSERT_TRUE(opened.load(after));
  writeTestOutput(opened, "palette_junction_editor");
  // meanDifference indexes both pictures by the first one's width.
  ASSERT_EQ(selected.width, opened.width);
  // The window stands where the probe drew it, over what the map showed there.
  EXPECT_GT(meanDifference(selected, opened, windowMin, windowMax), 8.0);
}
