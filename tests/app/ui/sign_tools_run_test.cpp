// The Signs, Decals and Select tools in a whole windowed run under a
// virtual display: a speed sign and a decal placed on the sample map's
// street, a node nudged with the arrow key, and the map saved. The panel's
// pixels come from the same tool panel drawn without a window, with the
// program's fonts and theme.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <nlohmann/json.hpp>
#include <string>

#include "app/ui/sample_run.h"
#include "model/catalog.h"
#include "render/rgba_image.h"
#include "support/gl_test_window.h"
#include "support/golden.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

const RunView kSignRunView{{10.0f, 0.0f, 15.0f, 0.0f, 58.0f, 175.0f}, kFirstWindow};

// A map point's click, between the tool panel and the Inspector.
std::string clickOnMapPoint(vec3 point) {
  const vec2 px = kSignRunView.screen(point);
  EXPECT_GT(px.x, 400.0f);
  EXPECT_LT(px.x, kFirstWindow.x - 400.0f);
  return clickAtPixel(px);
}

// A palette tile of the tool panel: tiles have integer ids, which paths cannot name.
vec2 paletteTile(ProgramProbe& probe, int32_t kind) {
  probe.frame();
  probe.frame();
  const ImGuiWindow* window = ImGui::FindWindowByName("###toolpanel");
  if (!window) return vec2(-1.0f);
  const ImGuiID id = ImHashStr("##sign", 0, ImHashData(&kind, sizeof kind, window->ID));
  for (float y = window->Pos.y + 2.0f; y < window->Pos.y + window->Size.y; y += 6.0f)
    for (float x = window->Pos.x + 6.0f; x < window->Pos.x + window->Size.x; x += 12.0f) {
      probe.frameAt(ImVec2(x, y));
      if (GImGui->HoveredId == id) return vec2(x, y);
    }
  ADD_FAILURE() << "no tile " << kind;
  return vec2(-1.0f);
}

}  // namespace

TEST(SignToolsRun, SignDecalAndNudgeOnTheSampleStreet) {
  TempFolder home;
  const std::string original =
      readBytes(std::string(TARVANE_SOURCE) + "/resources/samples/t-junction.json");
  const std::string map = home.file("t-junction.json", original);
  const int32_t speed = signKindIndex("speed_limit");
  vec2 signsButton(0.0f), decalsButton(0.0f), speedTile(0.0f), limit80(0.0f);
  {
    ProgramProbe probe({}, kFirstWindow);
    probe.editor.tool = ToolRoads;
    probe.draw = [&probe] { probe.editor.uiToolPanel(); };
    signsButton = probe.pixelOf("###toolpanel/Signs");
    decalsButton = probe.pixelOf("###toolpanel/Decals");
    probe.editor.roadsMode = RoadsSigns;
    speedTile = paletteTile(probe, speed);
    probe.editor.signKind = speed;
    limit80 = probe.pixelOf("###toolpanel/80");
  }
  for (const vec2 at : {signsButton, decalsButton, speedTile, limit80}) ASSERT_GT(at.x, 0.0f);

  const std::string shot = home / "sign_tools.png";
  const std::string script =
      home.file("script.txt",
                "wait 2\nkey 2\nwait 2\n" + clickAtPixel(signsButton) + clickAtPixel(speedTile) +
                    clickAtPixel(limit80) + clickOnMapPoint(vec3(-40.0f, 0.15f, 5.0f)) +
                    clickAtPixel(decalsButton) + clickOnMapPoint(vec3(-60.0f, 0.0f, 1.0f)) +
                    "key 1\nwait 2\n" + clickOnMapPoint(vec3(80.0f, 0.0f, 0.0f)) +
                    // Down for one frame: a slow frame under the virtual display would
                    // otherwise count as a key repeat.
                    "keydown UpArrow\nwait 0\nkeyup UpArrow\nwait 2\n" + cmdKey("S") +
                    "wait 1\nshot " + shot + "\nquit\n");
  const ToolRun run = runInWindow(
      home.str(), {map}, {"TARVANE_HIDDEN=1", kSignRunView.camEnv(), "TARVANE_SCRIPT=" + script},
      kFirstWindow);
  ASSERT_EQ(run.code, 0) << run.err;
  RgbaImage picture;
  ASSERT_TRUE(picture.load(shot));
  writeTestOutput(picture, "sign_tools_run");

  nlohmann::json saved = nlohmann::json::parse(readBytes(map));
  ASSERT_EQ(saved["signs"].size(), 1u);
  const nlohmann::json sign = saved["signs"][0];
  EXPECT_EQ(sign["road"], 5);
  EXPECT_EQ(sign["kind"], "speed_limit");
  EXPECT_EQ(sign["value"], 80.0);
  EXPECT_NEAR(sign["lateral"].get<double>(), 5.55, 1e-4);
  EXPECT_EQ(sign["facing"], 1);
  EXPECT_NEAR(sign["s"].get<double>(), 40.0, 0.5);
  ASSERT_EQ(saved["decals"].size(), 1u);
  const nlohmann::json decal = saved["decals"][0];
  EXPECT_EQ(decal["road"], 5);
  EXPECT_NEAR(decal["t"].get<double>(), 1.75, 1e-4);
  EXPECT_EQ(decal["length"], 5.0);
  EXPECT_EQ(decal["rot"], 0.0);
  EXPECT_EQ((*itemById(saved["nodes"], 3))["pos"], nlohmann::json::array({80.0, 0.0, -1.0}));

  // Nothing else changed.
  nlohmann::json expected = nlohmann::json::parse(original);
  (*itemById(expected["nodes"], 3))["pos"] = {80.0, 0.0, -1.0};
  expected["signs"] = saved["signs"];
  expected["decals"] = saved["decals"];
  expected["nextId"] = expected["nextId"].get<int>() + 2;
  EXPECT_EQ(saved, expected) << nlohmann::json::diff(expected, saved).dump(1);
  EXPECT_EQ(saved["nextId"], expected["nextId"]);
}
