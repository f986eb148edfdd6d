/*
 * Draws single Inspector sections for tunnels, piers and areas and checks the text and edits they
 * produce. Every test stores an object in the network, sets body to the section under test and
 * then draws frames, which call body through panelBody. The sections work on the stored object
 * itself, so a later change to it shows up in the next frame.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "editor/editor.h"
#include "support/builders.h"
#include "support/panel_fixture.h"

using namespace tarvane;

namespace {

// The Inspector's object sections over one raised straight road.
struct InfraSectionTest : testing::Test, PanelFixture {
  std::unique_ptr<Editor> editor = std::make_unique<Editor>(nullptr);
  uint32_t road = 0;
  // Must be set before the first frame: calling an empty std::function throws.
  std::function<void()> body;

  InfraSectionTest() : PanelFixture("Section", 900.0f, 420.0f) {}

  void SetUp() override {
    ui.buildFonts();
    ImGui::GetIO().DisplaySize = ImVec2(1280.0f, 900.0f);
    Network& net = editor->network;
    road = net.addRoad(net.addNode(vec3(0.0f, 10.0f, 0.0f)), net.addNode(vec3(200.0f, 10.0f, 0.0f)),
                       driving(2));
    editor->geoCache.gpuUpload = false;
    editor->geoCache.update(net);
  }
  void panelBody() override { body(); }
};

}  // namespace

TEST_F(InfraSectionTest, ReversedTunnelReadsInOrderAndAutomaticDiameter) {
  // The start lies beyond the end on purpose: 80 and 20 have to read as 20 to 80, a length of 60
  // m.
  Tunnel t{editor->network.nextId++, road, 80.0f, 20.0f, 0.0f, false};
  editor->network.tunnels.push_back(t);
  body = [&] { editor->uiTunnelSection(editor->network.tunnels[0]); };
  panel();
  EXPECT_TRUE(shows("60 m long, from 20.0 to 80.0 m along the road"));
  EXPECT_TRUE(shows("automatic"));
  char expected[64];
  // The expected width comes from the network itself, so the text is checked against the value in
  // use and not against a copied number.
  std::snprintf(expected, sizeof expected, "automatic: %.1f m (road width + 2 m)",
                editor->network.tunnelDiameter(editor->network.tunnels[0]));
  EXPECT_TRUE(shows(expected));
  // A diameter above zero replaces the automatic one, and the hint about the road width
  // disappears.
  editor->network.tunnels[0].diameter = 12.0f;
  panel();
  EXPECT_TRUE(shows("12.0 m"));
  EXPECT_FALSE(shows("road width + 2 m"));
}

TEST_F(InfraSectionTest, PierWithoutGeometryHasNoHeight) {
  editor->network.piers.push_back(Pier{editor->network.nextId++, road, 50.0f, 0.0f, 0.0f});
  body = [&] { editor->uiPierSection(editor->network.piers[0]); };
  panel();
  EXPECT_TRUE(shows("height 8.6 m"));  // 10 m deck, top 1.4 m below it, flat ground
  // A road the cache has not built yet: no height line.
  Network& net = editor->network;
  // Added after the cache was updated in SetUp, and no further update follows, so this road has no
  // geometry.
  const uint32_t bare = net.addRoad(net.addNode(vec3(0.0f, 0.0f, 50.0f)),
                                    net.addNode(vec3(40.0f, 0.0f, 50.0f)), driving(1));
  net.piers[0].road = bare;
  panel();
  EXPECT_FALSE(shows("height"));
  EXPECT_TRUE(shows("Along the road"));
}

TEST_F(InfraSectionTest, OnlyARaisedIslandShowsItsCurbHeight) {
  Area a;
  a.id = editor->network.nextId++;
  a.road = road;
  a.kind = AreaPainted;
  // The first coordinate runs along the road: its smallest value is 30 and its largest 45, which
  // gives the range in the text.
  a.pts = {vec2(30.0f, 0.0f), vec2(45.0f, 1.0f), vec2(40.0f, 2.0f)};
  a.height = 0.2f;
  editor->network.areas.push_back(a);
  body = [&] { editor->uiAreaSection(editor->network.areas[0]); };
  panel();
  EXPECT_FALSE(shows("Curb height"));
  EXPECT_TRUE(shows("From 30 to 45 m along the road"));
  EXPECT_TRUE(shows("road marking"));
  const size_t steps = editor->undoStepCount();
  panelActive = true;
  panel();
  ASSERT_TRUE(clickItem("Section/Raised island"));
  panelActive = false;
  // The height of 0.2 was stored all along; changing the kind only brings its line into view.
  EXPECT_EQ(editor->network.areas[0].kind, AreaRaisedIsland);
  EXPECT_EQ(editor->undoStepCount(), steps + 1);
  panel();
  EXPECT_TRUE(shows("Curb height"));
  EXPECT_TRUE(shows("0.20 m"));
}

TEST_F(InfraSectionTest, OneDragOfTheDiameterIsOneStep) {
  editor->network.tunnels.push_back(
      Tunnel{editor->network.nextId++, road, 20.0f, 80.0f, 0.0f, false});
  body = [&] { editor->uiTunnelSection(editor->network.tunnels[0]); };
  panelActive = true;
  frame();
  // The slider can be found only after a frame has drawn it.
  const std::optional<ImVec2> at = find("Section/Diameter");
  ASSERT_TRUE(at);
  const size_t steps = editor->undoStepCount();
  frameAt(*at, true);
  // The button stays down for five moves of 20 px each and is released at 100 px. The value may
  // change in every one of these frames, but the whole drag must be a single undo step.
  for (int i = 1; i <= 5; ++i) frameAt(ImVec2(at->x + 20.0f * float(i), at->y), true);
  frameAt(ImVec2(at->x + 100.0f, at->y), false);
  panelActive = false;
  EXPECT_GT(editor->network.tunnels[0].diameter, 0.0f);
  EXPECT_EQ(editor->undoStepCount(), steps + 1);
}
