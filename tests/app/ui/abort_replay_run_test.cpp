// A long mixed session under a virtual display, as a user once ended it in an
// abort: the History window open through a live drive, two exports from the
// command palette, a click tool on the ground, then "undo" typed key by key
// into the palette. The editor must still be running at the end, with the
// map it opened and no New map modal.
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

// A letter typed as a keyboard does: its key goes down with its character.
std::string replayTypeKey(char letter) {
  const char upper = char(letter - 'a' + 'A');
  return std::string("keydown ") + upper + "\ntype " + letter + "\nwait 1\nkeyup " + upper +
         "\nwait 1\n";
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
  const std::string last = home / "last.png";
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
  script += "keydown Cmd\nkey K\nkeyup Cmd\nwait 3\n";
  for (const char letter : std::string("undo")) script += replayTypeKey(letter);
  script += "shot " + typed + "\nkey Enter\nwait 4\nshot " + last + "\n";
  script += "keydown Cmd\nkey S\nkeyup Cmd\nwait 3\nquit\n";
  const ToolRun run = runInWindow(home.str(), {map},
                                  {"TARVANE_HIDDEN=1", kReplayView.camEnv(),
                                   "TARVANE_SCRIPT=" + home.file("script.txt", script)});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err.find("Assertion"), std::string::npos) << run.err;
  keepShots({{driving, "abort_replay_run_driving"},
             {drove, "abort_replay_run_drove"},
             {exported, "abort_replay_run_exported"},
             {typed, "abort_replay_run_typed"},
             {last, "abort_replay_run_last"}});

  // Saved over the map it opened, not a new one, with the drawn road undone:
  // the sample's roads, no more and no fewer.
  EXPECT_GT(fs::last_write_time(map), copied);
  const nlohmann::json saved = nlohmann::json::parse(readBytes(map));
  EXPECT_EQ(replayRoadIds(saved), replayRoadIds(original));
  EXPECT_TRUE(fs::exists(home / "Documents/Exports/town-and-motorway.semantics.json"));
}
