/*
 * Drives the history and compare windows of an editor without a real window, by simulated clicks,
 * keys and typed text. The fixture opens a copy of a sample map, and each frame() draws both
 * windows through drawFrame. Tests change the editor or click an item, draw again, and then look
 * at the drawn text and colours or at the editor's own state. Since ImGui builds its windows anew
 * each frame, a change made in code shows only after the next frame(). The last test leaves the
 * windows aside and measures the triangles that the map overlay draws for a removed road.
 */
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "document_fixture.h"
#include "editor/editor.h"
#include "editor/snapshots.h"
#include "kit/ui/theme.h"
#include "support/draw_list_probe.h"
#include "support/ui_fixture.h"
#include "validate/ui/compare_ui.h"

using namespace tarvane;
namespace fs = std::filesystem;

namespace {

// The two windows of a windowless Editor, one frame at a time, on a copy of
// the sample T junction.
struct HistoryCompareTest : DocumentTest, UiFixture {
  // Members are initialised before the constructor's body runs, so the variable is already set
  // when openPath is called, and it stays set as long as the fixture lives.
  ScopedEnv noDialogs{"TARVANE_NO_DIALOGS", std::string("1")};

  HistoryCompareTest() {
    ui.buildFonts();
    // ImGui looks up its own Enter key through this table. Without the entry, the GLFW key code
    // sent by key() would not count as Enter in the name field.
    ImGui::GetIO().KeyMap[ImGuiKey_Enter] = GLFW_KEY_ENTER;
    applyTheme(config.settings.darkMode, config.settings.blueprintDark);
    const std::string map = config.paths.maps + "/junction.json";
    // Working on a copy keeps the source tree unchanged: the snapshot folder is made next to the
    // open map, as junction.snapshots.
    fs::copy_file(TARVANE_SOURCE "/resources/samples/t-junction.json", map);
    // EXPECT rather than ASSERT, because a failing ASSERT returns from the function, which
    // GoogleTest does not allow in a constructor.
    EXPECT_TRUE(editor.openPath(map));
    editor.viewportSize = vec2(1280.0f, 720.0f);
  }

  void drawFrame() override {
    editor.uiHistory();
    editor.uiCompare();
  }
  // The drawn text comes back without spaces, so the expected strings are written that way too:
  // "None yet" is looked for as "Noneyet".
  static bool shows(const std::string& text) { return drawn().find(text) != std::string::npos; }
  static ImGuiWindow* child(const char* prefix) {
    // ImGui ends the name of a child window with a hash of its id, so only the start can be
    // matched. Windows that are no longer drawn stay in this list, hence the test for Active; the
    // result is null when the child was not drawn.
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
      if (std::string(w->Name).rfind(prefix, 0) == 0 && w->Active) return w;
    return nullptr;
  }
  static ImGuiWindow* historyList() { return child("History and snapshots/##hist_"); }
  static ImGuiWindow* changeList() { return child("Compare/##changes_"); }
  // Node 3, the free end of road 6, moved as a drag would: one step.
  void moveNodeThree() {
    // The undo step is stored before the node moves, so that undo brings back the old position.
    // The network is changed directly here, so the edit counter has to be raised by hand.
    editor.pushUndo();
    editor.network.findNode(3)->pos.z = 20.0f;
    ++editor.editCounter;
  }
};

}  // namespace

TEST_F(HistoryCompareTest, HistoryListsStepsAndGoesToAnyOfThem) {
  editor.historyOpen = true;
  frame();
  frame();
  ASSERT_TRUE(windowOpen("History and snapshots"));
  EXPECT_TRUE(shows("Opened")) << drawn();
  EXPECT_TRUE(shows("Noneyet")) << drawn();

  // Three steps and one undo leave two done and one undone, so the list has to show both kinds of
  // row.
  for (int i = 0; i < 3; ++i) edit();
  ++editor.editCounter;
  editor.undo();
  frame();
  EXPECT_TRUE(shows("1pointadded")) << drawn();
  ImGuiWindow* list = historyList();
  ASSERT_NE(list, nullptr);
  const ThemeColours& theme = themeColours();
  const ImU32 faint = ImGui::GetColorU32(theme.faint);
  // ImGui packs a colour with red in the lowest byte and alpha in the highest; the shifts take it
  // apart into the four channels that drawnInColour expects.
  EXPECT_TRUE(drawnInColour(*list->DrawList, faint & 0xFF, (faint >> 8) & 0xFF,
                            (faint >> 16) & 0xFF, faint >> 24)
                  .any())
      << "the undone step is faint";

  const std::string name = list->Name;
  // Row 0 is the map as opened. A click on it undoes the two steps still in place, and with the
  // one undone before, all three can be redone.
  ASSERT_TRUE(clickItem(name + "/0/##h"));
  EXPECT_EQ(editor.undoStepCount(), 0u);
  EXPECT_EQ(editor.redoStepCount(), 3u);
  // The step undone first is the last row; a click on it redoes up to it.
  ASSERT_TRUE(clickItem(std::string(historyList()->Name) + "/100003/##h"));
  EXPECT_EQ(editor.undoStepCount(), 3u);
  EXPECT_EQ(editor.redoStepCount(), 0u);
}

TEST_F(HistoryCompareTest, EnterInTheNameFieldTakesASnapshot) {
  editor.historyOpen = true;
  frame();
  // The name is written before the click, because an active ImGui text field works on its own copy
  // of the text and may overwrite what is put into the buffer later.
  std::snprintf(editor.snapshotName, sizeof editor.snapshotName, "%s", "shot");
  ASSERT_TRUE(clickItem("History and snapshots/##snapname"));
  key(GLFW_KEY_ENTER);
  ASSERT_EQ(editor.snapshots.size(), 1u);
  EXPECT_EQ(editor.snapshots[0].name, "shot");
  EXPECT_TRUE(fs::exists(config.paths.maps + "/junction.snapshots/shot.json"));
  // Success empties the field; the next test shows that a failure keeps the name.
  EXPECT_STREQ(editor.snapshotName, "");
  frame();
  EXPECT_TRUE(shows("shot")) << drawn();
}

TEST_F(HistoryCompareTest, AFailedSnapshotKeepsTheNameAndDeleteLeavesTheOthers) {
  editor.historyOpen = true;
  ASSERT_TRUE(editor.takeSnapshot("first"));
  ASSERT_TRUE(editor.takeSnapshot("second"));
  frame();  // listed from the folder: taken in the same second, in either order
  ASSERT_EQ(editor.snapshots.size(), 2u);
  // The two names are read from the list because their order is not fixed. Whichever stands on top
  // is deleted, and the check is that the other one stays.
  const std::string top = editor.snapshots[0].name, other = editor.snapshots[1].name;
  ASSERT_TRUE(clickItem("History and snapshots/0/del/##b"));
  ASSERT_EQ(editor.snapshots.size(), 1u);
  EXPECT_EQ(editor.snapshots[0].name, other);
  EXPECT_FALSE(fs::exists(config.paths.maps + "/junction.snapshots/" + top + ".json"));

  // The folder has to go first, since a file cannot be created under a name that a folder still
  // holds.
  fs::remove_all(config.paths.maps + "/junction.snapshots");
  home.file("Documents/Maps/junction.snapshots");  // no folder can be made there
  std::snprintf(editor.snapshotName, sizeof editor.snapshotName, "%s", "lost");
  ASSERT_TRUE(clickItem("History and snapshots/snap/##b"));
  EXPECT_STREQ(editor.snapshotName, "lost");
  EXPECT_EQ(editor.statusText.rfind("Snapshot not saved: cannot open ", 0), 0u)
      << editor.statusText;
}

TEST_F(HistoryCompareTest, TheSessionStartListsTheMoveUntilItIsUndone) {
  editor.compareOpen = true;
  frame();
  EXPECT_TRUE(shows("Pickwhattocomparewith")) << drawn();
  ASSERT_TRUE(clickItem("Compare/Where this session began"));
  EXPECT_FALSE(editor.compareBase) << "no history: nothing to compare with";

  // The move adds the first history step, and with it the session start becomes something to
  // compare with, so the same click now works.
  moveNodeThree();
  ASSERT_TRUE(clickItem("Compare/Where this session began"));
  frame();
  EXPECT_TRUE(shows("Sincethestartofthissession:")) << drawn();
  EXPECT_TRUE(shows("point3:changed(moved)")) << drawn();
  // One move gives two rows: road 6 ends at node 3, so its shape changes along with the point.
  EXPECT_TRUE(shows("road6:changed(shape)")) << drawn();

  editor.undo();
  // Undo takes the node back but the comparison goes on. Its diff is worked out again against the
  // same base and comes out empty.
  ++editor.editCounter;
  frame();
  EXPECT_TRUE(shows("nochange")) << drawn();
  EXPECT_FALSE(shows("point3")) << drawn();

  ASSERT_TRUE(clickItem("Compare/Stop comparing"));
  EXPECT_FALSE(editor.compareBase);
  frame();
  EXPECT_TRUE(shows("Pickwhattocomparewith")) << drawn();
}

TEST_F(HistoryCompareTest, ARowTakesTheCameraAndSelectsOnlyARoadThatIsThere) {
  // The base is copied before the edits, so whatever is taken from the network afterwards counts
  // as removed. The added scenario exists in the base alone and so gives a row without a position.
  Network base = editor.network;
  Scenario extra;
  extra.name = "Cut-in";
  base.scenarios.push_back(extra);
  editor.network.findNode(3)->pos.z = 20.0f;
  std::erase_if(editor.network.roads, [](const Road& r) { return r.id == 7; });
  editor.network.roadEndsChanged();
  editor.startCompare(base, "test");
  // Starts well away from the 120 that a click on a row sets, so the check below cannot pass by
  // chance.
  editor.camera.distance = 400.0f;
  frame();
  frame();
  ImGuiWindow* list = changeList();
  ASSERT_NE(list, nullptr);
  const ImVec4 muted = themeColours().mutedText;
  const ImU32 mutedPacked = ImGui::GetColorU32(muted);
  EXPECT_TRUE(drawnInColour(*list->DrawList, mutedPacked & 0xFF, (mutedPacked >> 8) & 0xFF,
                            (mutedPacked >> 16) & 0xFF, mutedPacked >> 24)
                  .any())
      << "the scenario row has no place on the map";

  // A row's id is its index in compareDiff.changes, so the two roads are looked up there. A value
  // still at -1 means there is no such change, and the ASSERTs stop the test before it is used as
  // an index.
  int removed = -1, changed = -1;
  for (size_t i = 0; i < editor.compareDiff.changes.size(); ++i) {
    const MapChange& c = editor.compareDiff.changes[i];
    if (c.what == "road" && c.id == 7) removed = int(i);
    if (c.what == "road" && c.id == 6) changed = int(i);
  }
  ASSERT_GE(removed, 0);
  ASSERT_GE(changed, 0);
  ASSERT_TRUE(clickItem(std::string(changeList()->Name) + "/" + std::to_string(removed) + "/##c"));
  EXPECT_EQ(editor.camera.target, editor.compareDiff.changes[size_t(removed)].position);
  EXPECT_FLOAT_EQ(editor.camera.distance, 120.0f);
  // Road 7 is no longer in the network, so there is nothing to select; the click only moves the
  // camera to the position kept in the change.
  EXPECT_EQ(editor.selected.kind, ItemNone) << "a removed road is not selected";

  ASSERT_TRUE(clickItem(std::string(changeList()->Name) + "/" + std::to_string(changed) + "/##c"));
  EXPECT_EQ(editor.selected.kind, ItemRoad);
  EXPECT_EQ(editor.selected.id, 6u);
}

TEST_F(HistoryCompareTest, AnotherMapIsReadThroughThePathModal) {
  const std::string other = writeMap(config.paths.maps + "/other.json", 2);
  const std::string bad = config.paths.maps + "/missing.json";
  editor.compareOpen = true;
  frame();
  // The modal's field has the keyboard when it opens: the path is typed.
  auto choose = [&](const std::string& path) {
    ASSERT_TRUE(clickItem("Compare/Another map..."));
    frame();
    frame();
    ASSERT_TRUE(windowOpen("Compare with a map")) << drawn();
    ImGui::GetIO().AddInputCharactersUTF8(path.c_str());
    // Typed characters are queued and reach the field in the next frame, so one is drawn before
    // Open is clicked.
    frame();
    ASSERT_TRUE(clickItem("Compare with a map/Open"));
    frame();
  };
  choose(other);
  EXPECT_FALSE(windowOpen("Compare with a map"));
  EXPECT_TRUE(shows("Sinceother.json:")) << drawn();

  choose(bad);
  // The file was never written, so reading fails. The error goes to the status line, and the
  // comparison with other.json is left as it was.
  EXPECT_EQ(editor.statusText.rfind("Cannot read " + bad + ": ", 0), 0u) << editor.statusText;
  EXPECT_FLOAT_EQ(editor.statusSeconds, 5.0f);
  EXPECT_EQ(editor.compareLabel, "other.json") << "the comparison stays";
}

TEST_F(HistoryCompareTest, ARemovedRoadIsDashedRedAndWiderWhileHovered) {
  Network base = editor.network;
  std::erase_if(editor.network.roads, [](const Road& r) { return r.id == 6; });
  editor.network.roadEndsChanged();
  editor.camera.target = vec3(40.0f, 0.0f, 0.0f);
  editor.camera.distance = 150.0f;
  editor.startCompare(base, "test");
  updateCompare(editor);
  const MapChange* road = nullptr;
  for (const MapChange& c : editor.compareDiff.changes)
    if (c.what == "road" && c.id == 6) road = &c;
  ASSERT_NE(road, nullptr);
  ASSERT_EQ(road->kind, 1);
  // Plain quads: the vertices lie on the lines' edges.
  ImGui::GetStyle().AntiAliasedLines = false;

  // Half the widest spread of the red vertices across the road's line.
  auto drawnWidth = [&](int hovered) {
    float width = 0.0f;
    frame([&] {
      editor.compareHover = hovered;
      ImDrawList* list = ImGui::GetBackgroundDrawList();
      editor.drawCompareOverlay(list);
      vec2 a, b;
      EXPECT_TRUE(editor.worldToScreen(road->path.front() + vec3(0, 0.4f, 0), a));
      EXPECT_TRUE(editor.worldToScreen(road->path.back() + vec3(0, 0.4f, 0), b));
      const vec2 d = glm::normalize(b - a);
      const ImU32 red = changeColour(1, hovered == 0 ? 1.0f : 0.85f);
      // The cross product with the unit vector d is a vertex's distance from the line through a
      // and b, and twice the largest one is the width: a vertex 2.25 pixels off gives 4.5. Only
      // vertices in the expected red count, so a wrong colour or alpha gives 0.
      for (const vec2 p :
           drawnInColour(*list, red & 0xFF, (red >> 8) & 0xFF, (red >> 16) & 0xFF, red >> 24)
               .points)
        width = std::max(width, 2.0f * std::abs(d.x * (p.y - a.y) - d.y * (p.x - a.x)));
    });
    return width;
  };
  // Measured against the ends' projections, which sit a fraction of a pixel
  // off the drawn centre line: the difference of the widths is exact.
  const float normal = drawnWidth(-1);
  EXPECT_NEAR(normal, 4.5f, 0.6f);
  // Drops the changes in front of the road so that it gets index 0, the value drawnWidth takes as
  // hovered. Erasing moves the elements, so the pointer has to be set again before the lambda,
  // which captures it by reference, uses it.
  editor.compareDiff.changes.erase(
      editor.compareDiff.changes.begin(),
      editor.compareDiff.changes.begin() + (road - editor.compareDiff.changes.data()));
  road = &editor.compareDiff.changes[0];
  EXPECT_NEAR(drawnWidth(0) - normal, 6.0f - 4.5f, 0.05f);

  // Dashes: the middle of the second stretch of the path is not covered.
  ASSERT_GE(road->path.size(), 4u);
  frame([&] {
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    editor.compareHover = -1;
    editor.drawCompareOverlay(list);
    vec2 p1, p2, p0;
    ASSERT_TRUE(editor.worldToScreen(road->path[1] + vec3(0, 0.4f, 0), p1));
    ASSERT_TRUE(editor.worldToScreen(road->path[2] + vec3(0, 0.4f, 0), p2));
    ASSERT_TRUE(editor.worldToScreen(road->path[0] + vec3(0, 0.4f, 0), p0));
    const ImU32 red = changeColour(1, 0.85f);
    auto covered = [&](vec2 at) {
      for (int i = 0; i + 2 < list->IdxBuffer.Size; i += 3) {
        const ImDrawVert* v[3] = {&list->VtxBuffer[list->IdxBuffer[i]],
                                  &list->VtxBuffer[list->IdxBuffer[i + 1]],
                                  &list->VtxBuffer[list->IdxBuffer[i + 2]]};
        if (v[0]->col != red || v[1]->col != red || v[2]->col != red) continue;
        auto side = [&](const ImDrawVert* p, const ImDrawVert* q) {
          return (q->pos.x - p->pos.x) * (at.y - p->pos.y) -
                 (q->pos.y - p->pos.y) * (at.x - p->pos.x);
        };
        // The point is inside when it lies on the same side of all three edges; accepting both
        // signs allows for either winding, and an edge counts as inside. For the triangle (0,0),
        // (4,0), (0,4), the point (1,1) gives 4, 8 and 4 and is covered, while (5,1) gives 4 and
        // -8 and is not.
        const float s0 = side(v[0], v[1]), s1 = side(v[1], v[2]), s2 = side(v[2], v[0]);
        if ((s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0)) return true;
      }
      return false;
    };
    EXPECT_TRUE(covered(0.5f * (p0 + p1))) << "the first dash";
    EXPECT_FALSE(covered(0.5f * (p1 + p2))) << "the first gap";
  });
}
