/*
 * Draws the infrastructure panel without a window and clicks its buttons by their label paths.
 * Each test picks a tool first, since the tool decides which part of the panel is drawn, then
 * compares the shown text with the state of the editor and its network. Undo counts are compared
 * with a value read before the click, so the tests do not depend on the steps taken during setup.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>
#include <string>

#include "editor/editor.h"
#include "support/builders.h"
#include "support/panel_fixture.h"

using namespace tarvane;

namespace {

// The Piers, Barriers, Tunnels and Traffic panel over one flat straight road.
struct InfraPanelTest : testing::Test, PanelFixture {
  std::unique_ptr<Editor> editor = std::make_unique<Editor>(nullptr);
  uint32_t road = 0;

  InfraPanelTest() : PanelFixture("InfraPanel", 1600.0f) {}

  void SetUp() override {
    ui.buildFonts();
    ImGui::GetIO().DisplaySize = ImVec2(1280.0f, 1600.0f);
    Network& net = editor->network;
    // The two addNode calls may run in either order, so a node id has to be read from the road,
    // not assumed.
    road = net.addRoad(net.addNode(vec3(0.0f)), net.addNode(vec3(200.0f, 0.0f, 0.0f)), driving(2));
    // Has to be off before the update below, so that the geometry is built without uploading it to
    // a GPU.
    editor->geoCache.gpuUpload = false;
    editor->geoCache.update(net);
    editor->viewportSize = vec2(1280.0f, 720.0f);
  }
  void panelBody() override { editor->uiInfrastructurePanel(); }
};

}  // namespace

TEST_F(InfraPanelTest, RemovingPiersNeedsASelectedRoad) {
  editor->tool = ToolPiers;
  editor->network.piers.push_back(Pier{editor->network.nextId++, road, 20.0f, 0.0f, 0.0f});
  const size_t steps = editor->undoStepCount();
  // Both an empty selection and a selected node must leave the pier alone, even though the node is
  // an end of the very road that carries it.
  for (const ItemRef& none :
       {ItemRef{}, ItemRef{ItemNode, editor->network.findRoad(road)->a, -1}}) {
    editor->selected = none;
    // The result of the click is ignored here; what counts is that neither the piers nor the undo
    // count change.
    clickInPanel("InfraPanel/Remove the selected road's piers");
    EXPECT_EQ(editor->network.piers.size(), 1u);
    EXPECT_EQ(editor->undoStepCount(), steps);
  }
  editor->selected = ItemRef{ItemRoad, road, -1};
  ASSERT_TRUE(clickInPanel("InfraPanel/Remove the selected road's piers"));
  EXPECT_TRUE(editor->network.piers.empty());
  EXPECT_EQ(editor->undoStepCount(), steps + 1);
  panel();
  EXPECT_TRUE(shows("0 piers on this map"));
}

TEST_F(InfraPanelTest, SwitchingTheBarrierLengthDropsAFirstClick) {
  editor->tool = ToolBarriers;
  editor->infrastructure.barrierWholeRoad = false;
  // Stands for a first click already made at 30 m on the road, so the panel asks for the second
  // one.
  editor->pendingSpan = PendingSpan{true, road, 30.0f, 0.0f};
  panel();
  EXPECT_TRUE(shows("Now click where it ends (Esc cancels)."));
  // The active choice does nothing.
  ASSERT_TRUE(clickInPanel("InfraPanel/Between two clicks"));
  EXPECT_TRUE(editor->pendingSpan.active);
  ASSERT_TRUE(clickInPanel("InfraPanel/Whole road"));
  EXPECT_TRUE(editor->infrastructure.barrierWholeRoad);
  EXPECT_FALSE(editor->pendingSpan.active);
}

TEST_F(InfraPanelTest, TunnelsPanelScansAndReadsAutomatic) {
  editor->tool = ToolTunnels;
  panel();
  EXPECT_TRUE(shows("diameter: automatic"));
  const size_t steps = editor->undoStepCount();
  ASSERT_TRUE(clickInPanel("InfraPanel/Tunnel roads where they run under ground"));
  EXPECT_EQ(editor->statusText, "No road runs under the ground");
  // The scan records a step even when it finds no road to tunnel.
  EXPECT_EQ(editor->undoStepCount(), steps + 1);
}

TEST_F(InfraPanelTest, TrafficModesEmptyTheSelectionAndDropACar) {
  editor->tool = ToolTraffic;
  editor->traffic.roads = {road};
  panel();
  EXPECT_TRUE(shows("0 intersection(s), 1 road(s) selected"));
  ASSERT_TRUE(clickInPanel("InfraPanel/Routes"));
  EXPECT_TRUE(editor->infrastructure.routesMode);
  // Roads picked in the previous mode must not carry over into Routes.
  EXPECT_TRUE(editor->traffic.roads.empty());
  ASSERT_TRUE(clickInPanel("InfraPanel/Drop a car and drive"));
  EXPECT_TRUE(editor->dropCarArmed);
  EXPECT_EQ(editor->statusText, "Click a spot on the map to drop the car (Esc cancels)");
}
