// The Terrain, Foliage and Water tools in a whole windowed run under a
// virtual display: a brush raises a hill, the Foliage tool (picked on the
// tool rail) scatters its starting preset, the Water tool's brush (picked
// in its panel) paints a pond, and the map is saved. The rail and panel
// pixels come from the same frame drawn without a window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <nlohmann/json.hpp>
#include <string>

#include "app/ui/sample_run.h"
#include "render/rgba_image.h"
#include "support/gl_test_window.h"
#include "support/golden.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

constexpr RunView kGroundView{{0.0f, 0.0f, 0.0f, 0.0f, 62.0f, 300.0f}};

// Holds the left button on a ground point for 30 frames.
std::string groundHold(vec3 point) {
  const vec2 px = kGroundView.screen(point);
  EXPECT_GT(px.x, 420.0f);  // clear of the side panels
  EXPECT_LT(px.x, kRunWindow.x - 380.0f);
  char text[64];
  std::snprintf(text, sizeof text, "move %.1f %.1f\nwait 1\n", px.x, px.y);
  return text + std::string("down 0\nwait 30\nup 0\nwait 2\n");
}

}  // namespace

TEST(GroundToolsRun, SculptsScattersPaintsWaterAndSaves) {
  TempFolder home;
  const std::string original =
      readBytes(std::string(TARVANE_SOURCE) + "/resources/samples/t-junction.json");
  const std::string map = home.file("t-junction.json", original);
  vec2 foliageButton(0.0f), brushRadio(0.0f);
  {
    ProgramProbe probe;
    probe.editor.tool = ToolWater;
    probe.draw = [&probe] {
      probe.editor.uiToolRail();
      probe.editor.uiToolPanel();
    };
    foliageButton = probe.pixelOf("##toolrail/##rail11");
    brushRadio = probe.pixelOf("###toolpanel/Brush");
  }
  const std::string shot = home / "ground_tools.png";
  const std::string script =
      home.file("script.txt", "wait 2\nkey 9\nwait 2\n" + groundHold(vec3(50.0f, 0.0f, 50.0f)) +
                                  clickAtPixel(foliageButton) +
                                  groundHold(vec3(-60.0f, 0.0f, 60.0f)) + "key 0\nwait 2\n" +
                                  clickAtPixel(brushRadio) + groundHold(vec3(60.0f, 0.0f, -60.0f)) +
                                  cmdKey("S") + "wait 1\nshot " + shot + "\nquit\n");
  const ToolRun run = runInWindow(
      home.str(), {map}, {"TARVANE_HIDDEN=1", kGroundView.camEnv(), "TARVANE_SCRIPT=" + script});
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
    // Within the brush, give or take the pointer's whole pixels (0.3 m here).
    EXPECT_LE(glm::distance(at, vec2(-60.0f, 60.0f)), 15.5f);
    EXPECT_FLOAT_EQ(p.pos.y, t.heightAt(at.x, at.y));
    for (size_t j = i + 1; j < saved.props.size(); ++j)
      EXPECT_GE(glm::distance(at, vec2(saved.props[j].pos.x, saved.props[j].pos.z)), 3.0f);
  }

  const nlohmann::json before = nlohmann::json::parse(original);
  const nlohmann::json after = nlohmann::json::parse(readBytes(map));
  EXPECT_EQ(after["roads"], before["roads"]);
  EXPECT_EQ(after["nodes"], before["nodes"]);
}
