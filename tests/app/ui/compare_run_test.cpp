// The Compare window and the History panel in a whole windowed run: a node
// of the sample map is dragged, View > "Compare with..." compares the map
// with where the session began, Edit > "History and snapshots" lists the
// step. The menu and button pixels come from the same menus and windows
// drawn without a window, with the program's fonts and theme.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "app/ui/sample_run.h"
#include "render/rgba_image.h"
#include "support/golden.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

using namespace tarvane;

TEST(CompareRun, ADraggedNodeComparedWithTheSessionStartBesideTheHistory) {
  TempFolder home;
  const std::string original =
      readBytes(std::string(TARVANE_SOURCE) + "/resources/samples/t-junction.json");
  const std::string map = home.file("t-junction.json", original);

  vec2 viewMenu, compareEntry, sessionStart, editMenu, historyEntry;
  {
    ProgramProbe probe(map, kFirstWindow);
    probe.draw = [&probe] {
      probe.editor.uiMenuBar();
      probe.editor.uiCompare();
      probe.editor.uiHistory();
    };
    viewMenu = probe.pixelOf("##MainMenuBar/##menubar/View");
    ASSERT_TRUE(probe.openMenu("View"));
    compareEntry = probe.pixelOf("##Menu_00/Compare with...");
    ASSERT_TRUE(probe.clickEntry("Compare with..."));
    ASSERT_TRUE(probe.editor.compareOpen);
    sessionStart = probe.pixelOf("Compare/Where this session began");
    editMenu = probe.pixelOf("##MainMenuBar/##menubar/Edit");
    ASSERT_TRUE(probe.openMenu("Edit"));
    historyEntry = probe.pixelOf("##Menu_00/History and snapshots");
  }

  const std::string shot = home / "compare.png";
  const std::string script = home.file(
      "script.txt",
      "wait 2\nkey G\n" +
          dragOnMap(vec3(80.0f, 0.0f, 0.0f), vec3(80.0f, 0.0f, -30.0f), kSampleFirstView) +
          clickAtPixel(viewMenu) + clickAtPixel(compareEntry) + clickAtPixel(sessionStart) +
          clickAtPixel(editMenu) + clickAtPixel(historyEntry) + "wait 2\nshot " + shot + "\n" +
          cmdKey("S") + "wait 2\nquit\n");
  const ToolRun run = runInWindow(
      home.str(), {map},
      {"TARVANE_HIDDEN=1", kSampleFirstView.camEnv(), "TARVANE_SCRIPT=" + script}, kFirstWindow);
  ASSERT_EQ(run.code, 0) << run.err;
  RgbaImage picture;
  ASSERT_TRUE(picture.load(shot));
  EXPECT_EQ(picture.width, int(kFirstWindow.x));
  writeTestOutput(picture, "compare_run");

  // The drag landed: what was compared is the one moved node.
  const nlohmann::json saved = nlohmann::json::parse(readBytes(map));
  nlohmann::json nodes = saved["nodes"];
  const nlohmann::json* node = itemById(nodes, 3);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ((*node)["pos"].dump(), "[80.0,0.0,-30.0]");
}
