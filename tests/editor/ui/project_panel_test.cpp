/*
 * Runs the editor's root interface on a fresh project and checks what it draws and what it does to
 * the project. The fixture creates and opens the project, the tests set the project view's state
 * directly, and frames or key presses then act on it. Expected texts are written without blanks,
 * as drawn() returns them.
 */
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>

#include "document_fixture.h"
#include "files/project.h"
#include "kit/ui/theme.h"
#include "support/ui_fixture.h"

using namespace tarvane;

namespace {

// The interface root of a windowless Editor in the project view.
struct ProjectPanelTest : DocumentTest, UiFixture {
  std::string folder = home / "Documents/Projects/P";

  ProjectPanelTest() {
    ui.buildFonts();
    applyTheme(config.settings.darkMode, config.settings.blueprintDark);
    // EXPECT rather than ASSERT, because a fatal assertion returns from its function and cannot
    // stand in a constructor.
    EXPECT_TRUE(createProject(folder, "P"));
    EXPECT_TRUE(editor.openProject(folder));
  }
  void drawFrame() override { editor.uiRoot(); }
};

}  // namespace

TEST_F(ProjectPanelTest, AnEmptyProjectInvitesTheFirstMap) {
  frame();
  EXPECT_NE(drawn().find("Dragarectangle(orclick)tolayoutthefirstmap"), std::string::npos)
      << drawn();
  EXPECT_NE(drawn().find("Project:P"), std::string::npos) << drawn();
}

TEST_F(ProjectPanelTest, OnlyTemplatesOtherThanFlatOfferASeed) {
  // The corners (0, 0) and (200, 100) are the source of the "200x100m" looked for below.
  editor.projectView.pendingRect = PlanRect{0.0f, 0.0f, 200.0f, 100.0f};
  editor.projectView.pendingNewMap = true;
  const struct {
    int32_t preset;
    bool seed;
  } cases[] = {{0, false}, {3, true}};
  for (const auto& c : cases) {
    editor.projectView.newMapTemplate = c.preset;
    frame();
    frame();
    EXPECT_NE(drawn().find("newmap200x100m"), std::string::npos) << drawn();
    EXPECT_EQ(drawn().find("Newvariation") != std::string::npos, c.seed) << c.preset;
  }
}

TEST_F(ProjectPanelTest, RTurnsTheSelectedMapAndShiftRTurnsItBack) {
  {
    // The map is added through a separate Project, so the editor has to open the folder again to
    // see it.
    Project p;
    ASSERT_TRUE(p.load(folder));
    ASSERT_GE(p.addExistingMap(writeMap(folder + "/a.json", 2), vec2(0.0f)), 0);
  }
  ASSERT_TRUE(editor.openProject(folder));
  editor.projectView.blendOnMove = false;
  editor.projectView.selectedMap = 0;
  frame();
  key(GLFW_KEY_R);
  EXPECT_EQ(editor.project->maps[0].rotation, 1);
  // Two turns back from 1 give 0, then 3: the rotation wraps instead of going negative.
  key(Key{GLFW_KEY_R, false, true});
  key(Key{GLFW_KEY_R, false, true});
  EXPECT_EQ(editor.project->maps[0].rotation, 3);
  // Loaded afresh without an explicit save, so the key press itself must have written the rotation
  // to disk.
  Project saved;
  ASSERT_TRUE(saved.load(folder));
  EXPECT_EQ(saved.maps[0].rotation, 3);
}
