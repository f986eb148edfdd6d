// A long mixed session under a virtual display, as a user once ended it in an
// abort: the History window open through a live drive, two exports from the
// command palette, a click tool on the ground, then Ctrl+K and "undo" typed
// fast in slow frames and run with Enter, a New map over unsaved changes
// answered with Enter, and the editor shown again with the palette's Enter.
// Its keys go through the window's callbacks and the key latch, several in
// one frame, as a user's do while a frame draws: a chord's Ctrl held for a
// whole slow frame (Ctrl+N), letters lost before the palette's field has the
// keys, the New map's Enter answering the prompt it opens, or a window
// coming back under a modal that opened in the same frame (an abort) each
// break the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

#include "app/ui/sample_run.h"
#include "render/rgba_image.h"
#include "support/gl_test_window.h"
#include "support/golden.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

using namespace tarvane;
namespace fs = std::filesystem;

namespace {

constexpr RunView kReplayView{{200.0f, 0.0f, 300.0f, 0.0f, 60.0f, 1700.0f}};

// Opens the command palette and types a command's words into it.
std::string replayPalette(const std::string& words) {
  return "keydown Cmd\nkey K\nkeyup Cmd\nwait 3\ntype " + words + "\nwait 2\n";
}

std::set<int> replayRoadIds(const nlohmann::json& map) {
  std::set<int> ids;
  for (const nlohmann::json& road : map["roads"]) ids.insert(road["id"].get<int>());
  return ids;
}

}  // namespace

TEST(AbortReplayRun, MixedSessionEndsWithTheEditorRunning) {
  TempFolder home;
  const std::string map = home / "town-and-motorway.json";
  fs::copy_file(std::string(TARVANE_SOURCE) + "/resources/samples/town-and-motorway.json", map);
  const nlohmann::json original = nlohmann::json::parse(readBytes(map));
  const fs::file_time_type copied = fs::last_write_time(map);

  vec2 exportButton(0.0f);
  {
    // Where the program draws the Export popup's button for this format.
    ProgramProbe places(map);
    places.editor.hasDocument = true;
    places.editor.documentPath = map;
    places.editor.exportFormat = 6;
    places.editor.exportPopupRequested = true;
    places.draw = [&places] { places.editor.uiExportPopup(); };
    places.frame();
    places.frame();
    std::optional<ImVec2> button = places.find("Export/Export");
    if (!button) button = places.find("Export/Export anyway");
    ASSERT_TRUE(button);
    exportButton = vec2(button->x, button->y);
  }

  const std::string driving = home / "driving.png";
  const std::string drove = home / "drove.png";
  const std::string exported = home / "exported.png";
  const std::string typed = home / "typed.png";
  const std::string prompt = home / "prompt.png";
  const std::string back = home / "back.png";
  std::string script = "wait 4\n" + replayPalette("History and snapshots") + "key Enter\nwait 3\n";
  // A live drive, its car dropped beside the History window: then G, W,
  // Space, G, E as the user pressed them.
  script += replayPalette("Drop a car and drive") + "key Enter\nwait 3\n" +
            clickAtPixel(vec2(455.0f, 400.0f), 2) + "wait 4\n";
  script += "key G\nwait 6\nkeydown W\nwait 8\nkeyup W\nwait 1\nkey Space\nwait 4\nshot " +
            driving + "\nkey G\nwait 4\nkey E\nwait 4\nshot " + drove + "\n";
  for (int i = 0; i < 2; ++i)
    script += replayPalette("Perception") + "key Enter\nwait 3\n" + clickAtPixel(exportButton, 2) +
              "wait 8\n";
  script += "shot " + exported + "\n";
  script += "key 2\nwait 2\n" + clickAtPixel(vec2(455.0f, 250.0f), 2) +
            clickAtPixel(vec2(455.0f, 550.0f), 2) + "key Enter\nwait 2\n";
  // Frames of a quarter second. Ctrl+K, then "undo" typed fast: the Ctrl
  // tap, K and the keys of "un" in one frame, "do" in the next but one.
  // The palette's Enter runs Undo, the road goes and the map is saved. The
  // export chosen once more and left with Escape is the palette's first row
  // again.
  script +=
      "frametime 250\nevents +Cmd +K -K -Cmd +U 'u -U +N 'n -N\nwait 1\n"
      "events +D 'd -D +O 'o -O\nwait 1\nframetime 0\nwait 3\nshot " +
      typed + "\nkey Enter\nwait 3\n" + cmdKey("S") + "wait 2\n" + replayPalette("Perception") +
      "key Enter\nwait 3\nkey Escape\nwait 2\n";
  // The road again with Ctrl+Y, then Ctrl+K and Ctrl+N in one Ctrl hold: the
  // New map modal over the palette. Its Enter asks about the changes;
  // Escape keeps them.
  script +=
      "events +Cmd +Y -Y -Cmd\nwait 2\nevents +Cmd +K -K +N -N -Cmd\nwait 3\nkey Enter\nwait 3\n"
      "shot " +
      prompt + "\nkey Escape\nwait 2\n";
  // Escape and Enter in two slow frames: back to the editor, and the palette
  // (back with the History window) runs its first row, the last export: its
  // modal opens in the frame the History window comes back.
  script +=
      "frametime 250\nevents +Escape -Escape\nwait 0\nevents +Enter -Enter\nwait 1\n"
      "frametime 0\nwait 2\nshot " +
      back + "\nkey Escape\nwait 3\nquit\n";
  const ToolRun run = runInWindow(home.str(), {map},
                                  {"TARVANE_HIDDEN=1", kReplayView.camEnv(),
                                   "TARVANE_SCRIPT=" + home.file("script.txt", script)});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err.find("Assertion"), std::string::npos) << run.err;
  keepShots({{driving, "abort_replay_run_driving"},
             {drove, "abort_replay_run_drove"},
             {exported, "abort_replay_run_exported"},
             {typed, "abort_replay_run_typed"},
             {prompt, "abort_replay_run_prompt"},
             {back, "abort_replay_run_back"}});

  // Saved over the map it opened, with the drawn road undone by the
  // palette's Undo (the script presses no Ctrl+Z): the sample's roads, no
  // more and no fewer. The road brought back after it was never
  // saved, and no new map was made.
  EXPECT_TRUE(fs::last_write_time(map) > copied) << "the map it opened was not saved";
  const nlohmann::json saved = nlohmann::json::parse(readBytes(map));
  EXPECT_EQ(replayRoadIds(saved), replayRoadIds(original));
  const fs::path maps = home / "Documents/Maps";
  EXPECT_TRUE(!fs::exists(maps) || fs::is_empty(maps)) << "a new map was made";
  EXPECT_TRUE(fs::exists(home / "Documents/Exports/town-and-motorway.semantics.json"));
}
