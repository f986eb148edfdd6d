// A project in a whole windowed run: a rectangle dragged in the gap above
// two maps and Enter make a third map; a double click on the first map
// opens it with its neighbour around it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "app/run_tarvane.h"
#include "render/rgba_image.h"
#include "support/gl_test_window.h"
#include "support/golden.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

using namespace tarvane;

TEST(ProjectRun, ALaidOutMapIsCreatedAndTheFirstMapOpensAmongItsNeighbours) {
  TempFolder home;
  const std::string sample =
      readBytes(std::string(TARVANE_SOURCE) + "/resources/samples/t-junction.json");
  home.file("P/west.json", sample);
  home.file("P/east.json", sample);
  // Two 256 m maps side by side; the window frames them at 1.75 px/m about
  // the middle of the canvas right of the 360 px panel.
  home.file("P/project.json",
            R"({"maps": [{"file": "west.json", "name": "west", "offset": [0, 0], "rotation": 0},
                         {"file": "east.json", "name": "east", "offset": [256, 0], "rotation": 0}],
                "name": "P"})");
  const std::string canvasShot = home / "canvas.png";
  const std::string editShot = home / "edit.png";
  const std::string script = home.file(
      "script.txt",
      "wait 4\nmove 800 100\nwait 2\ndown 0\nwait 2\nmove 950 180\nwait 2\nmove 1100 250\n"
      "wait 2\nup 0\nwait 2\nkey Enter\nwait 10\nshot " +
          canvasShot +
          "\nmove 900 530\nwait 2\ndown 0\nwait 1\nup 0\nwait 1\ndown 0\nwait 1\nup 0\nwait 30\n"
          "shot " +
          editShot + "\nquit\n");
  const ToolRun run =
      runWindowed(home.str(), {home / "P"}, {"TARVANE_HIDDEN=1", "TARVANE_SCRIPT=" + script});
  ASSERT_EQ(run.code, 0) << run.err;

  const nlohmann::json project = nlohmann::json::parse(readBytes(home / "P/project.json"));
  ASSERT_EQ(project["maps"].size(), 3u);
  EXPECT_EQ(project["maps"][2]["name"], "world");
  for (const std::string& shot : {canvasShot, editShot}) {
    RgbaImage picture;
    ASSERT_TRUE(picture.load(shot)) << shot;
    EXPECT_EQ(picture.width, 1680);
    writeTestOutput(picture, shot == canvasShot ? "project_canvas_run" : "project_edit_run");
  }
}
