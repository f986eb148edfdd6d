/*
 * Drives a windowless editor through whole frames with simulated keys, clicks and pointer moves,
 * then reads back its state, status text, undo count and Dear ImGui windows. The fixture turns
 * world points into pixels, so clicks and drags land where the camera shows the item. Several
 * tests set the selection, tool or mouse ownership directly and go through input only for the
 * behaviour under test. Order matters throughout: a handle is hovered in one frame before it is
 * pressed in the next, and a card needs two frames before it can be judged.
 */
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>
#include <string>

#include "editor/editor.h"
#include "editor/ui/roads_clipboard.h"
#include "files/clipboard.h"
#include "support/pick_map_editor.h"

using namespace tarvane;

namespace {

// Whole editor frames on the pick map: the interface, shortcuts, tool input
// and overlays, as the program runs them.
struct EditorFrameTest : PickMapEditorTest {
  void SetUp() override {
    PickMapEditorTest::SetUp();
    // Dear ImGui counts two clicks within 0.30 s as a double click by default; half a second per
    // frame keeps successive clicks single.
    frameSeconds = 0.5f;            // far apart: no double clicks
    editor->showToolPanel = false;  // the map clear of the side panels
    editor->showInspector = false;
    frame();
  }
  // The editor advances by Dear ImGui's own frame time, so its timers and the interface share one
  // clock.
  void drawFrame() override { editor->update(ImGui::GetIO().DeltaTime); }
  // A point that does not project fails the expectation but does not stop the test, so later
  // failures may only follow from this one.
  vec2 px(vec3 p) const {
    vec2 out(0.0f);
    EXPECT_TRUE(editor->worldToScreen(p, out));
    return out;
  }
  // The screen point of a span end of the selected item.
  vec2 handle(bool atEnd) const {
    vec3 world;
    EXPECT_TRUE(editor->spanEndHandle(editor->selected.kind, editor->selected.id, atEnd, world));
    vec2 out(0.0f);
    EXPECT_TRUE(editor->worldToScreen(world, out));
    return out;
  }
  // The road must already be in the geometry cache: the lookup result is used without a null
  // check.
  vec2 onRoadPx(uint32_t road, float s) const {
    const CurveFrame f = editor->geoCache.findRoad(road)->curve.frameAt(s);
    return px(f.pos);
  }
};

}  // namespace

TEST_F(EditorFrameTest, MeasureKeysClicksAndBackspace) {
  key(Key{GLFW_KEY_M});
  EXPECT_TRUE(editor->measure.on);  // the starting M does not stop it
  frame();
  EXPECT_TRUE(editor->measure.on);
  click(px(vec3(-40, 0, 20)));
  click(px(vec3(40, 0, 20)));
  ASSERT_EQ(editor->measure.points.size(), 2u);
  // The click passes through a pixel and back to the ground, so the point is compared with a
  // tolerance. From x = -40 to x = 40 at the same z the plan length is 80 m.
  EXPECT_NEAR(editor->measure.points[1].x, 40.0f, 0.5f);
  EXPECT_NEAR(rulerSegment(editor->measure.points[0], editor->measure.points[1]).plan, 80.0f, 1.0f);
  // Backspace takes back the last point only and leaves measuring on; the M that follows ends it
  // and drops the remaining point.
  key(Key{GLFW_KEY_BACKSPACE});
  EXPECT_EQ(editor->measure.points.size(), 1u);
  key(Key{GLFW_KEY_M});
  EXPECT_FALSE(editor->measure.on);
  EXPECT_TRUE(editor->measure.points.empty());
  key(Key{GLFW_KEY_M});
  key(Key{GLFW_KEY_ESCAPE});
  EXPECT_FALSE(editor->measure.on);
}

TEST_F(EditorFrameTest, MeasureBarSwitchesToTheSightCheck) {
  editor->toggleMeasure();
  // Points are planted directly so that the switch of mode has something to clear.
  editor->measure.points = {vec3(0.0f), vec3(10, 0, 0)};
  frame();
  frame();  // the bar takes its size in its second frame
  ASSERT_TRUE(clickItem("##measurebar/sight/##b"));
  EXPECT_EQ(editor->measure.mode, 1);
  EXPECT_TRUE(editor->measure.points.empty());
  // A click on a lane checks what its driver sees.
  click(onRoadPx(map.roadE, 30.0f) + vec2(0.0f, 0.0f));
  const SightCheck& check = editor->measure.sight;
  ASSERT_TRUE(check.valid);
  EXPECT_EQ(check.road, map.roadE);
  EXPECT_GT(check.sight, 0.0f);
  EXPECT_GT(check.stopping, 0.0f);
  ASSERT_TRUE(clickItem("##measurebar/done/##b"));
  EXPECT_FALSE(editor->measure.on);
}

TEST_F(EditorFrameTest, DraggingABarrierEndKeepsItsMinimumAndSnapsToTheRoadEnd) {
  editor->selected = {ItemBarrier, map.barrier, -1};
  const float length = editor->geoCache.findRoad(map.bridge)->curve.length;
  const vec2 end = handle(true);
  // The button is still up here: this frame only establishes the hover, which the press in the
  // next one turns into a drag.
  frameAt(ImVec2(end.x, end.y));
  EXPECT_EQ(editor->span.hover.end, 1);
  frameAt(ImVec2(end.x, end.y), true);
  ASSERT_TRUE(editor->span.drag.active);
  // Far past the start: it stops 1 m after it.
  const vec2 past = onRoadPx(map.bridge, 20.0f);
  frameAt(ImVec2(past.x, past.y), true);
  // The pointer is kept across the following frames and read again after the release, so it relies
  // on the drag changing this barrier in place.
  const Barrier* barrier = editor->network.findBarrier(map.barrier);
  EXPECT_FLOAT_EQ(barrier->s1, barrier->s0 + 1.0f);
  // Released 1.5 m before the road's end: on it exactly.
  const vec2 nearEnd = onRoadPx(map.bridge, length - 1.5f);
  frameAt(ImVec2(nearEnd.x, nearEnd.y), true);
  frameAt(ImVec2(nearEnd.x, nearEnd.y), false);
  EXPECT_FALSE(editor->span.drag.active);
  EXPECT_FLOAT_EQ(barrier->s1, length);
  // Press, both moves and release together make one undo step.
  EXPECT_EQ(editor->undoStepCount(), 1u);
  // Only the first 14 characters are compared, up to the space after the number; the rest of the
  // message is left open.
  EXPECT_EQ(editor->statusText.substr(0, 14), "Barrier: 80.0 ");
  EXPECT_GT(editor->statusSeconds, 0.0f);
}

TEST_F(EditorFrameTest, GrabbingAnAutomaticTunnelClearsItsFlag) {
  editor->tool = ToolTunnels;
  editor->network.tunnels[0].autoPlaced = true;
  editor->selected = {ItemTunnel, map.tunnel, -1};
  const vec2 start = handle(false);
  frameAt(ImVec2(start.x, start.y));
  // Press and release at the same pixel: the grab alone, without any movement, clears the flag and
  // costs one undo step.
  frameAt(ImVec2(start.x, start.y), true);
  frameAt(ImVec2(start.x, start.y), false);
  EXPECT_FALSE(editor->network.findTunnel(map.tunnel)->autoPlaced);
  EXPECT_EQ(editor->undoStepCount(), 1u);
}

TEST_F(EditorFrameTest, CopyAndPasteOverAPanelLandTwiceBesideTheCopy) {
  EXPECT_EQ(copyRoadsText(*editor), "");
  EXPECT_EQ(editor->statusText, "");  // nothing selected: no message
  editor->selected = {ItemRoad, map.roadS, -1};
  key(Key{GLFW_KEY_C, true});
  EXPECT_EQ(editor->statusText, "1 road copied (Ctrl+V pastes, in this map or another)");
  ASSERT_TRUE(clipboardHasRoads());
  const std::string text = readClipboardText();

  const size_t roadsBefore = editor->network.roads.size();
  // No frame runs after this, so the flag still holds when the pastes are called directly.
  editor->uiHasMouse = true;
  ASSERT_TRUE(pasteRoadsText(*editor, text));
  // Each paste replaces this list with its own roads, so the id is taken before the next paste.
  const uint32_t first = editor->rangeRoads.at(0);
  ASSERT_TRUE(pasteRoadsText(*editor, text));
  const uint32_t second = editor->rangeRoads.at(0);
  EXPECT_NE(first, second);
  EXPECT_EQ(editor->network.roads.size(), roadsBefore + 2);
  // Road S runs from (0, 0, 0) to (0, 0, 60): centroid (0, 30).
  for (const uint32_t id : {first, second}) {
    // Both copies are shifted by the same 20 m in x and z, which moves the centroid from (0, 30)
    // to (20, 50). The second paste does not step further away from the first.
    const Road* road = editor->network.findRoad(id);
    EXPECT_EQ(editor->network.findNode(road->a)->pos, vec3(20, 0, 20));
    EXPECT_EQ(editor->network.findNode(road->b)->pos, vec3(20, 0, 80));
  }
  // The end nodes come last; the last one is primary.
  const Road* pasted = editor->network.findRoad(second);
  ASSERT_GE(editor->selection.size(), 2u);
  // Ids are handed out in rising order, so the larger of the two end ids is the node added last.
  // The parentheses keep the macro from splitting the braces at their commas.
  EXPECT_EQ(editor->selection.back(), (ItemRef{ItemNode, std::max(pasted->a, pasted->b), -1}));
  EXPECT_EQ(editor->selected, editor->selection.back());
  EXPECT_EQ(editor->statusText, "1 road pasted: drag the arrows to move them");
  // One undo removes the second paste alone.
  editor->undo();
  EXPECT_EQ(editor->network.roads.size(), roadsBefore + 1);
}

TEST_F(EditorFrameTest, ForeignOrRefusedPastesLeaveNoStep) {
  editor->selected = {ItemRoad, map.roadS, -1};
  const std::string text = copyRoadsText(*editor);
  EXPECT_FALSE(pasteRoadsText(*editor, "some other text"));
  EXPECT_EQ(editor->statusText, "Nothing to paste: copy roads first (Ctrl+C)");
  // Neither the copy nor the refused text has left an undo step.
  EXPECT_EQ(editor->undoStepCount(), 0u);
  // A map without ids to spare refuses the roads: no step, the reason shown
  // and the selection kept.
  editor->network.nextId = 0xFFFFFFFEu;
  EXPECT_FALSE(pasteRoadsText(*editor, text));
  EXPECT_EQ(editor->undoStepCount(), 0u);
  EXPECT_EQ(editor->selected, (ItemRef{ItemRoad, map.roadS, -1}));
  // The id named is one below nextId: 0xFFFFFFFE is 4294967294.
  EXPECT_EQ(editor->statusText, "Nothing pasted: no id left after id 4294967293");
  EXPECT_EQ(editor->statusText.find("roads pasted"), std::string::npos);
}

TEST_F(EditorFrameTest, PasteIntoAMapWithoutTheCopiedPlaceGoesToTheCameraTarget) {
  editor->selected = {ItemRoad, map.roadS, -1};
  const std::string text = copyRoadsText(*editor);
  editor->network.terrain.originX = 5000.0f;  // the grid no longer holds the copied place
  editor->camera.target = vec3(-30, 0, 40);
  editor->uiHasMouse = true;
  ASSERT_TRUE(pasteRoadsText(*editor, text));
  const Road* road = editor->network.findRoad(editor->rangeRoads.at(0));
  // The centroid (0, 30) moves to the camera target (-30, 40), a shift of -30 in x and +10 in z,
  // so the node at the origin lands on (-30, 0, 10).
  EXPECT_EQ(editor->network.findNode(road->a)->pos, vec3(-30, 0, 10));
}

TEST_F(EditorFrameTest, HoverHintsPointAtTheToolThatEditsTheItem) {
  editor->tool = ToolPiers;
  const vec2 pier = px(map.onRoad(map.bridge, 30.0f, 0.0f));
  frameAt(ImVec2(pier.x, pier.y));
  EXPECT_EQ(editor->markers.foreignHover.kind, ItemNone);
  const float t = editor->network.findBarrier(map.barrier)
                      ->lateralAt(editor->network.findRoad(map.bridge)->profile, 90.0f);
  // The barrier's sideways offset is worked out at the same 90 m, and the point is raised half a
  // metre above the road surface to aim at the barrier itself.
  const vec2 onBarrier = px(map.onRoad(map.bridge, 90.0f, t) + vec3(0, 0.5f, 0));
  frameAt(ImVec2(onBarrier.x, onBarrier.y));
  EXPECT_EQ(editor->markers.foreignHover.kind, ItemBarrier);
  EXPECT_EQ(editor->suggestedTool, ToolBarriers);
  EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_NotAllowed);
}

TEST_F(EditorFrameTest, MarkerCardsShowNearTheDisplayAndTheBadgeGivesWayToAFix) {
  // Drawing the cards empties the marker list, so the markers have to be added again in every
  // frame.
  const auto cards = [&](std::vector<MapMarker> markers) {
    frame([&] {
      for (MapMarker& m : markers) editor->addMapMarker(m);
      editor->drawMarkerCards();
    });
    EXPECT_TRUE(editor->markers.mapMarkers.empty());
  };
  // Dear ImGui keeps a window after it is no longer submitted; Active tells whether the latest
  // frame drew it.
  const auto shown = [](const std::string& key) {
    ImGuiWindow* w = ImGui::FindWindowByName(("##callout" + key).c_str());
    return w && w->Active;
  };
  MapMarker in;
  in.key = "in";
  // The two markers stand 49 and 51 px beyond the left edge, one on each side of the distance at
  // which a card is dropped.
  in.screen = vec2(-49, 300);
  MapMarker out = in;
  out.key = "out";
  out.screen = vec2(-51, 300);
  cards({in, out});
  cards({in, out});
  EXPECT_TRUE(shown("in"));
  EXPECT_FALSE(shown("out"));

  editor->selected = {ItemNode, map.centre, -1};
  MapMarker badge;
  badge.key = "jbadge";
  badge.screen = vec2(600, 300);
  badge.junctionBadge = true;
  badge.node = map.centre;
  MapMarker conflict = in;
  conflict.key = "conflict";
  conflict.screen = vec2(500, 300);
  conflict.actions.push_back(FixAction{});
  // The fix refers to the same node as the badge, which is also the selected one.
  conflict.actions.back().id = int32_t(map.centre);
  cards({badge, conflict});
  cards({badge, conflict});
  EXPECT_FALSE(shown("jbadge"));
  EXPECT_TRUE(shown("conflict"));
  // Without the conflict the badge returns, so it is held back only while the fix is there.
  cards({badge});
  cards({badge});
  EXPECT_TRUE(shown("jbadge"));
}

TEST_F(EditorFrameTest, ASelectedJunctionCarriesItsBadgeUpAndRight) {
  editor->selected = {ItemNode, map.centre, -1};
  frame();
  frame();  // the card takes its size in its second frame
  ImGuiWindow* card = ImGui::FindWindowByName("##calloutjbadge");
  ASSERT_TRUE(card && card->Active);
  const vec2 anchor = px(vec3(0.0f, 0.5f, 0.0f));
  // Its bottom-left corner stands 26 px up and to the right of the junction.
  EXPECT_NEAR(card->Pos.x, anchor.x + 26.0f * 0.7f, 1.0f);
  // Screen y grows downwards, so the card's bottom edge is its top plus its height. The offset is
  // 26 * 0.7 = 18.2 px on each axis, about 26 px along the diagonal.
  EXPECT_NEAR(card->Pos.y + card->Size.y, anchor.y - 26.0f * 0.7f, 1.0f);
  // A click on it opens the Junction Editor on that junction.
  click(ImVec2(card->Pos.x + card->Size.x * 0.5f, card->Pos.y + card->Size.y * 0.5f));
  EXPECT_EQ(editor->junctionEditor.node, map.centre);
  // A plain road end is no junction: no badge.
  editor->selected = {ItemNode, map.east, -1};
  // The click left the pointer on the card. The hover is cleared and the pointer moved away, so
  // that only the new selection could call for a badge.
  editor->markers.hoverJunction = 0;
  frameAt(ImVec2(5.0f, 400.0f));
  frame();
  card = ImGui::FindWindowByName("##calloutjbadge");
  EXPECT_FALSE(card && card->Active);
}
