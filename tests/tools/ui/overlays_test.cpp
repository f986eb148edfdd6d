#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <memory>

#include "editor/editor.h"
#include "support/builders.h"
#include "support/draw_list_probe.h"
#include "support/marker_map.h"
#include "support/ui_fixture.h"

using namespace tarvane;

namespace {

// The overlays of a windowless Editor drawn into one interface frame; the
// background list is read back before the frame ends.
struct OverlayTest : testing::Test, UiFixture {
  std::unique_ptr<Editor> editor = std::make_unique<Editor>(nullptr);
  MarkerMap map;
  uint32_t roadEast = 0, roadWest = 0;
  uint32_t decal = 0, sign = 0;

  void SetUp() override {
    ui.buildFonts();
    ImGui::GetIO().DisplaySize = ImVec2(map.viewport.x, map.viewport.y);
    Network& net = map.net;
    roadWest = net.roadsAtNode(map.west).front();
    roadEast = net.roadsAtNode(map.east).front();
    decal = addLaneDecal(net, roadEast, 30.0f);
    sign = net.nextId;
    net.signs.push_back(Sign{net.nextId++, roadWest, 30.0f, 9.0f, 1, 0, 50.0f});
    editor->network = net;
    editor->geoCache.update(editor->network);
    editor->camera = map.topCamera(15.0f);
    editor->topView = true;
    editor->viewportSize = map.viewport;
  }

  // Draws one frame's overlays and hands the background list to the check.
  void draw(const std::function<void(const ImDrawList&)>& check) {
    frame([&] {
      editor->drawOverlays();
      check(*ImGui::GetBackgroundDrawList());
    });
  }
  vec2 px(vec3 p) const {
    vec2 out(0.0f);
    EXPECT_TRUE(editor->worldToScreen(p, out));
    return out;
  }
  vec2 nodePx(uint32_t id) const { return px(editor->network.findNode(id)->pos); }
  static ItemRef node(uint32_t id) { return ItemRef{ItemNode, id, -1}; }
};

}  // namespace

TEST_F(OverlayTest, NodeMarkersByDegree) {
  editor->tool = ToolRoads;
  draw([&](const ImDrawList& list) {
    EXPECT_TRUE(drawnInColour(list, 170, 150, 255, 240).covers(nodePx(map.junction)));
    // Dead ends and road points draw their bar across the road.
    const DrawnColour deadEnd = drawnInColour(list, 255, 230, 120, 235);
    EXPECT_TRUE(deadEnd.near(nodePx(map.west), 8.0f));
    EXPECT_TRUE(deadEnd.near(nodePx(map.far), 8.0f));
    EXPECT_FALSE(deadEnd.near(nodePx(map.south), 8.0f));
    const DrawnColour plain = drawnInColour(list, 245, 245, 245, 235);
    EXPECT_TRUE(plain.near(nodePx(map.south), 8.0f));
    EXPECT_TRUE(plain.near(nodePx(map.lone), 8.0f));
  });
}

TEST_F(OverlayTest, ZoomedOutPlainNodesVanishSelectedOnesStay) {
  editor->camera = map.topCamera(13.0f);
  editor->selected = node(map.junction);
  editor->selection = {node(map.south)};
  draw([&](const ImDrawList& list) {
    EXPECT_FALSE(drawnInColour(list, 170, 150, 255, 240).any());
    EXPECT_FALSE(drawnInColour(list, 255, 230, 120, 235).any());
    EXPECT_FALSE(drawnInColour(list, 245, 245, 245, 235).any());
    const DrawnColour emphasised = drawnInColour(list, 12, 12, 14, 255);
    EXPECT_TRUE(emphasised.covers(nodePx(map.junction)));
    EXPECT_TRUE(emphasised.near(nodePx(map.south), 10.0f));
  });
}

TEST_F(OverlayTest, PlumbLineFromSixCentimetresNotFromFour) {
  // Seen at a slant, so that the line down to the ground has a length.
  editor->topView = false;
  editor->camera = Camera{};
  editor->camera.target = vec3(0.0f, 0.0f, 30.0f);
  editor->camera.distance = 40.0f;
  editor->camera.pitch = glm::radians(10.0f);
  draw([&](const ImDrawList& list) {
    const DrawnColour plumb = drawnInColour(list, 255, 255, 255, 90);
    EXPECT_TRUE(plumb.near(nodePx(map.west), 2.0f));
    EXPECT_FALSE(plumb.near(nodePx(map.east), 3.0f));
  });
}

TEST_F(OverlayTest, ViewModeDrawsNoHandlesMarkersOrGizmo) {
  editor->selected = node(map.south);
  editor->selection = {ItemRef{ItemCurvePoint, roadEast, 0}};
  editor->network.findRoad(roadEast)->ctrl = {vec3(30.0f, 0.0f, 5.0f)};
  editor->hover = PickHit{ItemRoad, roadWest};
  editor->geoCache.update(editor->network);
  const auto drawnThings = [](const ImDrawList& list) {
    return drawnInColour(list, 170, 150, 255, 240).any() ||  // junction marker
           drawnInColour(list, 255, 255, 255, 150).any() ||  // gizmo stem
           drawnInColour(list, 12, 12, 14, 235).any() ||     // gizmo discs
           drawnInColour(list, 255, 255, 255, 110).any() ||  // emphasised control polygon
           drawnInColour(list, 255, 255, 255, 60).any();     // hovered control polygon
  };
  draw([&](const ImDrawList& list) { EXPECT_TRUE(drawnThings(list)); });
  editor->mode = ModeView;
  // The north arrow and scale bar show in every mode but the project view;
  // so do the selected node's lane arrows and movements.
  int arrowVertices = -1;
  frame([&] {
    editor->drawDirectionsOverlay(ImGui::GetBackgroundDrawList());
    editor->drawNorthArrow(ImGui::GetBackgroundDrawList());
    arrowVertices = ImGui::GetBackgroundDrawList()->VtxBuffer.Size;
  });
  draw([&](const ImDrawList& list) {
    EXPECT_FALSE(drawnThings(list));
    EXPECT_EQ(list.VtxBuffer.Size, arrowVertices);
  });
}

TEST_F(OverlayTest, TheDeleteToolDrawsTheHoverInRed) {
  struct Case {
    const char* what;
    PickHit hover;
  };
  const Case cases[] = {
      {"node", PickHit{ItemNode, map.lone}},
      {"decal", PickHit{ItemDecal, decal}},
      {"sign", PickHit{ItemSign, sign}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    editor->hover = c.hover;
    editor->tool = ToolDelete;
    draw([&](const ImDrawList& list) {
      EXPECT_TRUE(drawnInColour(list, 255, 80, 70, 255).any());
      EXPECT_FALSE(drawnInColour(list, 185, 188, 194, 255).any());
    });
    editor->tool = ToolSelect;
    draw([&](const ImDrawList& list) {
      EXPECT_FALSE(drawnInColour(list, 255, 80, 70, 255).any());
      EXPECT_TRUE(drawnInColour(list, 185, 188, 194, 255).any());
    });
  }
  // The selected decal is outlined dark.
  editor->hover = PickHit{};
  editor->selected = ItemRef{ItemDecal, decal, -1};
  draw([&](const ImDrawList& list) { EXPECT_TRUE(drawnInColour(list, 12, 12, 14, 255).any()); });
}

TEST_F(OverlayTest, GizmoFollowsItsHover) {
  editor->selected = node(map.south);
  const vec2 handle = nodePx(map.south), knob = handle - vec2(0.0f, 46.0f);
  draw([&](const ImDrawList& list) {
    const DrawnColour dark = drawnInColour(list, 12, 12, 14, 235);
    EXPECT_TRUE(dark.near(handle, 13.5f));
    EXPECT_TRUE(dark.near(knob, 11.5f));
    // The gizmo stands in for the node's bar.
    EXPECT_FALSE(drawnInColour(list, 245, 245, 245, 235).near(handle, 8.0f));
  });
  editor->gizmoHover = 2;
  draw([&](const ImDrawList& list) {
    const DrawnColour dark = drawnInColour(list, 12, 12, 14, 235);
    EXPECT_TRUE(dark.near(handle, 13.5f));
    EXPECT_FALSE(dark.near(knob, 11.5f));
    EXPECT_TRUE(drawnInColour(list, 255, 255, 255, 255).near(knob, 11.5f));
  });
}

TEST_F(OverlayTest, BoxSelectionAndSelectedRoads) {
  editor->boxSelecting = true;
  editor->boxStart = vec2(400.0f, 300.0f);
  editor->mousePos = vec2(200.0f, 100.0f);
  editor->selected = ItemRef{ItemRoad, roadEast, -1};
  editor->rangeRoads = {roadEast};
  // Lanes without traffic: no chevrons share the selected road's white.
  for (ProfileLane& lane : editor->network.findRoad(roadEast)->profile.lanes)
    lane.type = LaneSidewalk;
  draw([&](const ImDrawList& list) {
    const DrawnColour fill = drawnInColour(list, 120, 210, 255, 40);
    EXPECT_EQ(fill.min(), vec2(200.0f, 100.0f));
    EXPECT_EQ(fill.max(), vec2(400.0f, 300.0f));
    EXPECT_TRUE(drawnInColour(list, 120, 210, 255, 220).any());
    const DrawnColour road = drawnInColour(list, 255, 255, 255, 225);
    // Along the east road only, from the junction to its far end.
    EXPECT_NEAR(road.min().x, px(vec3(0.0f)).x, 4.0f);
    EXPECT_NEAR(road.max().x, px(vec3(60.0f, 0.0f, 0.0f)).x, 4.0f);
    EXPECT_NEAR(road.min().y, px(vec3(0.0f)).y, 4.0f);
    EXPECT_NEAR(road.max().y, px(vec3(0.0f)).y, 4.0f);
  });
}

TEST_F(OverlayTest, RoadDrawingCursorAndReadout) {
  Network& net = editor->network;
  const uint32_t end = net.addNode(vec3(0.0f, 0.0f, -40.0f));
  const uint32_t road = net.addRoad(map.junction, end, driving(2));
  editor->geoCache.update(net);
  editor->tool = ToolRoads;
  editor->roadsMode = RoadsDraw;
  editor->roadDraw.drawing = true;
  editor->roadDraw.drawFrom = map.junction;
  editor->roadDraw.drawEndNode = end;
  editor->roadDraw.drawRoad = road;
  editor->roadDraw.drawCursor = vec3(0.0f, 0.0f, -40.0f);
  editor->roadDraw.drawPoints = {vec3(0.0f, 0.0f, -20.0f)};
  const vec2 c = px(editor->roadDraw.drawCursor);
  draw([&](const ImDrawList& list) {
    // The read-out box fits the provisional road's length, the heading from
    // the bend point and the height.
    const DrawnColour box = drawnInColour(list, 0, 0, 0, 150);
    ASSERT_TRUE(box.any());
    EXPECT_EQ(box.min(), c + vec2(14.0f, 4.0f));
    EXPECT_FLOAT_EQ(box.max().x, c.x + ImGui::CalcTextSize("40.0 m  90 deg  h 0.0").x + 20.0f);
    EXPECT_TRUE(drawnInColour(list, 255, 200, 80, 255).near(px(vec3(0.0f, 0.0f, -20.0f)), 5.5f));
    EXPECT_TRUE(drawnInColour(list, 255, 255, 255, 200).near(c, 9.0f));
    // The provisional end node has no marker.
    EXPECT_FALSE(drawnInColour(list, 255, 230, 120, 235).near(c, 8.0f));
  });
  // Over a road the cursor ring turns green and larger.
  editor->roadDraw.drawHover = PickHit{ItemRoad, roadEast};
  draw([&](const ImDrawList& list) {
    EXPECT_FALSE(drawnInColour(list, 255, 255, 255, 200).any());
    const DrawnColour ring = drawnInColour(list, 120, 255, 140, 255);
    EXPECT_TRUE(ring.near(c + vec2(11.0f, 0.0f), 2.5f));
    EXPECT_FALSE(ring.near(c, 7.0f));  // the white ring's band reaches in to 7 px
  });
  // The interface owns the mouse: no cursor.
  editor->uiHasMouse = true;
  draw([&](const ImDrawList& list) { EXPECT_FALSE(drawnInColour(list, 0, 0, 0, 150).any()); });
}
