// A join fix in a whole windowed run under a virtual display: two streets of
// different cross-sections end to end, the node between them clicked, the
// pointer rested on the first ease button (the map previews what it moves),
// the button clicked and the map saved. Map pixels come from the node's
// world point, the button's from the Inspector drawn without a window with
// the program's fonts.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "app/ui/sample_run.h"
#include "model/lane_presets.h"
#include "render/rgba_image.h"
#include "support/gl_test_window.h"
#include "support/golden.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

constexpr RunView kJoinView{{0.0f, 0.0f, 0.0f, 0.0f, 60.0f, 110.0f}};

Profile builtinPreset(const std::string& name) {
  for (const Profile& p : builtinLanePresets())
    if (p.name == name) return p;
  ADD_FAILURE() << name;
  return Profile{};
}

}  // namespace

TEST(JoinFixRun, TheHoveredEaseIsPreviewedThenSaved) {
  TempFolder home;
  Network net;
  const uint32_t west = net.addNode(vec3(-60.0f, 0.0f, 0.0f));
  const uint32_t middle = net.addNode(vec3(0.0f));
  const uint32_t east = net.addNode(vec3(60.0f, 0.0f, 0.0f));
  net.addRoad(west, middle, builtinPreset("2-lane street"));
  net.addRoad(middle, east, builtinPreset("Residential + parking"));
  const std::string map = home / "join.json";
  std::string error;
  ASSERT_TRUE(saveMapFile(net, map, &error)) << error;
  const std::string original = readBytes(map);

  vec2 ease(0.0f);
  int32_t eased = 0;
  {
    ProgramProbe probe(map);
    probe.editor.mode = ModeEdit;
    probe.editor.tool = ToolSelect;
    probe.editor.selected = ItemRef{ItemNode, middle, -1};
    probe.draw = [&probe] { probe.editor.uiInspector(); };
    ease = probe.pixelOf("Inspector/bj0/##fix");
    eased = probe.editor.fixPreview.hoveredFix.id2;
    EXPECT_NE(ProgramProbe::drawn().find("Outofline"), std::string::npos);
  }
  ASSERT_GT(ease.x, kRunWindow.x - 420.0f);  // in the Inspector on the right
  ASSERT_GT(eased, 0);

  const std::string preview = home / "preview.png", after = home / "after.png";
  const std::string script =
      home.file("script.txt", "wait 2\nkey 1\nwait 1\n" + clickOnMap(vec3(0.0f), kJoinView) +
                                  "move " + std::to_string(ease.x) + " " + std::to_string(ease.y) +
                                  "\nwait 2\nshot " + preview + "\n" + clickAtPixel(ease) +
                                  cmdKey("S") + "wait 1\nshot " + after + "\nquit\n");
  const ToolRun run = runInWindow(
      home.str(), {map}, {"TARVANE_HIDDEN=1", kJoinView.camEnv(), "TARVANE_SCRIPT=" + script});
  ASSERT_EQ(run.code, 0) << run.err;
  for (const auto& [shot, name] :
       {std::pair{preview, "join_fix_preview"}, std::pair{after, "join_fix_after"}}) {
    RgbaImage picture;
    ASSERT_TRUE(picture.load(shot)) << shot;
    writeTestOutput(picture, name);
  }

  // Only the eased road's cross-section changed: it now eases at its end.
  nlohmann::json expected = nlohmann::json::parse(original);
  nlohmann::json saved = nlohmann::json::parse(readBytes(map));
  nlohmann::json* road = itemById(saved["roads"], eased);
  ASSERT_TRUE(road);
  EXPECT_TRUE((*road)["profile"].contains("shape")) << (*road)["profile"].dump(1);
  (*road)["profile"] = (*itemById(expected["roads"], eased))["profile"];
  EXPECT_EQ(saved, expected) << nlohmann::json::diff(expected, saved).dump(1);
}
