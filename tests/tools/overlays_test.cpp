/*
 * Tests what is drawn over the map while editing: node markers, the readout of a running draw, and
 * item outlines. Node markers are checked in two stages, first the styling of a single marker from
 * its flags, then nodeMarkers on a whole scene, which decides which nodes show and in what shape.
 * MarkerTest holds that scene, and its tests change the scene or state between calls. The draw and
 * outline tests use a MarkerMap of their own, because they add to it or need only its network and
 * geometry.
 */
#include "tools/overlays.h"

#include <gtest/gtest.h>

#include <cmath>
#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include "support/marker_map.h"

using namespace tarvane;

namespace {

// Fixture with a top view scene over MarkerMap. The scene holds pointers to the map and the
// selection kept here, so a test can change those after SetUp and the next call sees it.
struct MarkerTest : testing::Test {
  MarkerMap map;
  std::vector<ItemRef> selection;
  PickScene scene;
  NodeMarkerState state;

  void SetUp() override {
    scene.network = &map.net;
    scene.cache = &map.cache;
    scene.viewport = map.viewport;
    scene.topView = true;
    scene.selection = &selection;
    // The number is how many pixels ten metres take up: 15 is just above the limit of 14 for
    // showing every node.
    scene.camera = map.topCamera(15.0f);
  }
  static ItemRef node(uint32_t id) { return ItemRef{ItemNode, id, -1}; }
  // Ids in the order the markers come back, so comparing with a list checks the order as well.
  std::vector<uint32_t> shown() const {
    std::vector<uint32_t> ids;
    for (const NodeMarker& m : nodeMarkers(scene, state)) ids.push_back(m.node);
    return ids;
  }
  // The result points into the list passed in and is void once that list is replaced; null when
  // the node has no marker.
  const NodeMarker* find(const std::vector<NodeMarker>& markers, uint32_t id) const {
    for (const NodeMarker& m : markers)
      if (m.node == id) return &m;
    return nullptr;
  }
};

}  // namespace

TEST(NodeMarkerStyle, SizeAndColoursFollowDegreeAndState) {
  struct Case {
    const char* what;
    int32_t degree;
    // Rows with selected set also set emphasised, while a node in the point selection has
    // emphasised alone.
    bool selected, hovered, target, emphasised, deleteTool;
    float radius;
    Rgba fill, outline;
    float thickness;
  };
  const Rgba dark{20, 20, 20, 255};
  const Rgba white{255, 255, 255, 255};
  // The radius comes from the degree: 6 up to one arm, 5 for two, 7 from three. Selected, hovered
  // or target adds 2 once, not for each: selected and hovered at degree 2 gives 5 + 2 = 7. The
  // fill goes by rank: merge target, then emphasised, then hovered, then degree. The outline
  // follows emphasised alone, so a merge target in the selection is green with a white edge. The
  // Delete tool only reddens a node that is hovered and not emphasised.
  const Case cases[] = {
      {"lone node", 0, false, false, false, false, false, 6.0f, {245, 245, 245, 235}, dark, 1.5f},
      {"dead end", 1, false, false, false, false, false, 6.0f, {255, 230, 120, 235}, dark, 1.5f},
      {"road point", 2, false, false, false, false, false, 5.0f, {245, 245, 245, 235}, dark, 1.5f},
      {"junction", 3, false, false, false, false, false, 7.0f, {170, 150, 255, 240}, dark, 1.5f},
      {"five arms", 5, false, false, false, false, false, 7.0f, {170, 150, 255, 240}, dark, 1.5f},
      {"hovered", 3, false, true, false, false, false, 9.0f, {185, 188, 194, 255}, dark, 1.5f},
      {"hovered, Delete tool",
       2,
       false,
       true,
       false,
       false,
       true,
       7.0f,
       {255, 80, 70, 255},
       dark,
       1.5f},
      {"selected", 1, true, false, false, true, false, 8.0f, {12, 12, 14, 255}, white, 2.0f},
      {"in the point selection",
       2,
       false,
       false,
       false,
       true,
       false,
       5.0f,
       {12, 12, 14, 255},
       white,
       2.0f},
      {"selected beats hovered",
       2,
       true,
       true,
       false,
       true,
       true,
       7.0f,
       {12, 12, 14, 255},
       white,
       2.0f},
      {"merge target", 1, false, false, true, false, false, 8.0f, {120, 255, 140, 255}, dark, 1.5f},
      {"merge target in the selection",
       2,
       false,
       false,
       true,
       true,
       false,
       7.0f,
       {120, 255, 140, 255},
       white,
       2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NodeMarker m;
    m.degree = c.degree;
    m.selected = c.selected;
    m.hovered = c.hovered;
    m.target = c.target;
    m.emphasised = c.emphasised;
    // The style is worked out from the degree and flags, so they have to be filled in first.
    styleNodeMarker(m, c.deleteTool);
    EXPECT_EQ(m.radius, c.radius);
    EXPECT_EQ(m.fill, c.fill);
    EXPECT_EQ(m.outline, c.outline);
    EXPECT_EQ(m.thickness, c.thickness);
  }
}

TEST(NodeMarkerStyle, HandleBarStrokes) {
  NodeMarker m;
  m.degree = 1;
  styleNodeBar(m, false);
  // The strokes lie on top of each other, widest first. The dark 5.5 px under the coloured 2.5 px
  // leaves an edge of 1.5 px on each side.
  ASSERT_EQ(m.barStrokes, 2);
  EXPECT_EQ(m.bar[0].colour, (Rgba{12, 12, 14, 220}));
  EXPECT_EQ(m.bar[0].width, 5.5f);
  EXPECT_EQ(m.bar[1].colour, (Rgba{255, 230, 120, 235}));
  EXPECT_EQ(m.bar[1].width, 2.5f);
  // The same marker is styled again with its earlier flags kept, so the stroke count has to be
  // written anew each time. In the last round it is both hovered and emphasised, and emphasised
  // wins over the red of the Delete tool.
  m.hovered = true;
  styleNodeBar(m, true);
  ASSERT_EQ(m.barStrokes, 2);
  EXPECT_EQ(m.bar[0].width, 7.0f);
  EXPECT_EQ(m.bar[1].colour, (Rgba{255, 80, 70, 255}));
  m.emphasised = true;
  styleNodeBar(m, true);
  ASSERT_EQ(m.barStrokes, 3);
  EXPECT_EQ(m.bar[1].colour, (Rgba{255, 255, 255, 255}));
  EXPECT_EQ(m.bar[2].colour, (Rgba{12, 12, 14, 255}));
  EXPECT_EQ(m.bar[2].width, 1.5f);
}

TEST(NodeMarkerStyle, PlumbLineAndDeclutterProbe) {
  // The limit is about 5 cm and works on the size of the height, so a node below the ground gets a
  // line as well.
  EXPECT_TRUE(needsPlumbLine(0.06f));
  EXPECT_TRUE(needsPlumbLine(-0.06f));
  EXPECT_FALSE(needsPlumbLine(0.04f));
  EXPECT_FALSE(needsPlumbLine(-0.04f));
  EXPECT_FALSE(needsPlumbLine(0.0f));

  Camera cam;
  cam.yaw = glm::radians(90.0f);
  const vec3 p(5.0f, 2.0f, 5.0f);
  // The probe is a second point 10 m away, whose distance on screen tells how crowded the nodes
  // are. In the top view it lies towards +x; in the 3D view it lies across the camera's yaw, so
  // that perspective does not shorten it, which at 90 degrees is -z.
  EXPECT_EQ(declutterProbe(p, cam, true), vec3(15.0f, 2.0f, 5.0f));
  const vec3 q = declutterProbe(p, cam, false);
  EXPECT_NEAR(q.x, 5.0f, 1e-5f);
  EXPECT_EQ(q.y, 2.0f);
  EXPECT_NEAR(q.z, -5.0f, 1e-5f);
}

TEST_F(MarkerTest, EveryNodeShowsWhileTenMetresSpanFourteenPixelsOrMore) {
  EXPECT_EQ(shown().size(), map.net.nodes.size());
  // The provisional end of a running draw has no marker.
  scene.drawing = true;
  scene.drawEndNode = map.far;
  const std::vector<uint32_t> ids = shown();
  EXPECT_EQ(ids.size(), map.net.nodes.size() - 1);
  EXPECT_EQ(std::find(ids.begin(), ids.end(), map.far), ids.end());
}

TEST_F(MarkerTest, ZoomedOutOnlyTheNodesThatMatterStay) {
  // At 13 px for ten metres the limit is missed, and with nothing selected or hovered no marker is
  // left.
  scene.camera = map.topCamera(13.0f);
  EXPECT_TRUE(shown().empty());
  // Four nodes are kept for four different reasons: selected, in the point selection, hovered and
  // merge target. They come back in an order of their own, not the one in which they are set here.
  scene.selected = node(map.junction);
  selection = {node(map.south)};
  state.hover = node(map.lone);
  state.mergeTarget = map.east;
  EXPECT_EQ(shown(), (std::vector<uint32_t>{map.junction, map.east, map.south, map.lone}));
  // In the 3D view the probe runs across the camera's yaw.
  scene.topView = false;
  scene.camera = Camera{};
  scene.camera.target = vec3(0.0f, 0.0f, 60.0f);
  scene.camera.distance = 3000.0f;
  // These have to be cleared, since any of them would keep its node on show and the empty check
  // would fail.
  scene.selected = ItemRef{};
  selection.clear();
  state = NodeMarkerState{};
  EXPECT_TRUE(shown().empty());
  scene.camera.distance = 150.0f;
  EXPECT_EQ(shown().size(), map.net.nodes.size());
}

TEST_F(MarkerTest, ShapesBarsAndPlumbLines) {
  state.mergeTarget = map.far;
  std::vector<NodeMarker> markers = nodeMarkers(scene, state);
  // Stops the test here if a marker is missing, because find would return null for it and the
  // lines below use the result directly.
  ASSERT_EQ(markers.size(), map.net.nodes.size());
  EXPECT_EQ(find(markers, map.junction)->shape, MarkerSquare);
  EXPECT_FALSE(find(markers, map.junction)->roundabout);
  EXPECT_EQ(find(markers, map.lone)->shape, MarkerCircle);
  // Nodes that are not junctions draw their handle bar across the road.
  const NodeMarker* south = find(markers, map.south);
  EXPECT_EQ(south->shape, MarkerBar);
  // A road of two 3.5 m lanes is 7 m wide, and the bar spans one and a half times that, 10.5 m, so
  // it sticks out on both sides.
  EXPECT_NEAR(glm::distance(south->barA, south->barB), 7.0f * 1.5f, 0.05f);
  EXPECT_EQ(find(markers, map.west)->shape, MarkerBar);
  // The merge target is a shape whatever its bar.
  EXPECT_EQ(find(markers, map.far)->shape, MarkerCircle);
  // A plumb line from 6 cm up, none from 4 cm.
  EXPECT_TRUE(find(markers, map.west)->plumb);
  EXPECT_FALSE(find(markers, map.east)->plumb);
  EXPECT_FALSE(find(markers, map.junction)->plumb);

  // The gizmo takes the selected node's bar; the plumb line stays.
  map.net.findNode(map.west)->pos.y = 2.0f;
  // The cache is not updated after these edits; the calls below work with the changed nodes and
  // the geometry built before.
  map.net.findNode(map.junction)->control = ControlRoundabout;
  scene.selected = node(map.west);
  state.gizmoShown = true;
  // Replacing the list leaves south pointing at freed markers, so every node is looked up again
  // from here on.
  markers = nodeMarkers(scene, state);
  EXPECT_EQ(find(markers, map.west)->shape, MarkerNone);
  EXPECT_TRUE(find(markers, map.west)->plumb);
  EXPECT_TRUE(find(markers, map.junction)->roundabout);
}

TEST(DrawReadout, LengthHeadingAndHeight) {
  MarkerMap map;
  // A provisional road 40 m towards -z from the junction.
  const uint32_t end = map.net.addNode(vec3(0.0f, 0.0f, -40.0f));
  const uint32_t road = map.net.addRoad(map.junction, end, driving(2));
  // The new road has no geometry until this runs, and the first drawn case takes its length from
  // it.
  map.cache.update(map.net);
  struct Case {
    const char* what;
    bool drawing;
    uint32_t from, road;
    std::vector<vec3> points;
    vec3 cursor;
    const char* text;
  };
  // The heading is measured in plan from +x, turning positive towards -z. From (0, 0) to (30, 40)
  // is 50 m at -53 degrees, since +z counts as negative. With bend points the last one is the
  // start: from x = 10 back to 0 is 10 m at 180 degrees, and the 2 m drop shows only as the
  // height.
  const Case cases[] = {
      {"no draw runs", false, map.junction, road, {}, vec3(0.0f, 0.0f, -40.0f), ""},
      {"the start node is gone", true, 999, road, {}, vec3(0.0f, 0.0f, -40.0f), ""},
      {"40 m towards -z",
       true,
       map.junction,
       road,
       {},
       vec3(0.0f, 0.0f, -40.0f),
       "40.0 m  90 deg  h 0.0"},
      {"without geometry the plan distance",
       true,
       map.junction,
       0,
       {},
       vec3(30.0f, 1.5f, 40.0f),
       "50.0 m  -53 deg  h 1.5"},
      {"level towards +x reads 0, not -0",
       true,
       map.junction,
       0,
       {},
       vec3(12.0f, 0.0f, 0.0f),
       "12.0 m  0 deg  h 0.0"},
      {"from the last bend point",
       true,
       map.junction,
       0,
       {vec3(5.0f, 0.0f, 0.0f), vec3(10.0f, 0.0f, 0.0f)},
       vec3(0.0f, -2.0f, 0.0f),
       "10.0 m  180 deg  h -2.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(drawReadout(map.net, map.cache, c.drawing, c.from, c.road, c.points, c.cursor),
              c.text);
  }
  // The short label appears only when the first argument is false and the height is not zero.
  EXPECT_EQ(drawHeightLabel(false, 1.5f), "h 1.5");
  EXPECT_EQ(drawHeightLabel(false, 0.0f), "");
  EXPECT_EQ(drawHeightLabel(true, 1.5f), "");
}

TEST(ItemOutlines, ColoursAndSizes) {
  // The first flag outranks the second: with both set the colour is the dark one, not red.
  EXPECT_EQ(itemOutlineColour(true, true), (Rgba{12, 12, 14, 255}));
  EXPECT_EQ(itemOutlineColour(false, true), (Rgba{255, 80, 70, 255}));
  EXPECT_EQ(itemOutlineColour(false, false), (Rgba{185, 188, 194, 255}));
  // The half size grows with the distance between the two screen points, 30 for 50 px, but does
  // not fall below 8, so a far sign keeps a visible outline.
  EXPECT_EQ(signOutlineHalfSize(vec2(0.0f, 100.0f), vec2(0.0f, 90.0f)), 8.0f);
  EXPECT_FLOAT_EQ(signOutlineHalfSize(vec2(0.0f, 100.0f), vec2(0.0f, 50.0f)), 30.0f);
  EXPECT_EQ(gizmoColours(true).fill, (Rgba{255, 255, 255, 255}));
  EXPECT_EQ(gizmoColours(false).fill, (Rgba{12, 12, 14, 235}));

  MarkerMap map;
  Decal free;
  free.pos = vec3(10.0f, 1.0f, 5.0f);
  free.length = 4.0f;
  std::array<vec3, 4> c;
  ASSERT_TRUE(decalOutline(map.net, map.cache, free, c));
  // Corners 0 and 3 are the ends of one long side, so they are the decal's length apart.
  EXPECT_NEAR(glm::distance(c[0], c[3]), 4.0f, 1e-4f);
  // Corners 0 and 2 are opposite, so their mean is the centre. It lies 2 cm above the decal's own
  // height of 1 m, which keeps the outline off the surface.
  EXPECT_NEAR((c[0] + c[2]).y * 0.5f, 1.02f, 1e-5f);
  EXPECT_NEAR((c[0] + c[2]).x * 0.5f, 10.0f, 1e-4f);
  Decal lost = free;
  // A decal tied to a road takes its place from that road, so with the road gone there is no
  // outline to give.
  lost.road = 999;
  EXPECT_FALSE(decalOutline(map.net, map.cache, lost, c));
}
