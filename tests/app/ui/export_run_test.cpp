// A session under a virtual display: File > Export > OpenDRIVE opens the
// Export popup, its Export button writes the map in the background, and the
// status line then reports the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app/ui/sample_run.h"
#include "render/rgba_image.h"
#include "shell/user_paths.h"
#include "support/gl_test_window.h"
#include "support/golden.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

using namespace tarvane;
namespace fs = std::filesystem;

namespace {

std::string exportPixel(ImVec2 at) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f %.1f", at.x, at.y);
  return text;
}

std::string exportClick(const std::string& pixel) {
  return "move " + pixel + "\nwait 2\ndown 0\nwait 1\nup 0\nwait 2\n";
}

// The width of the text at the right end of the status bar: its last run
// of bright pixels, up to the picture's edge.
int statusTextWidth(const RgbaImage& picture) {
  const int w = picture.width, h = picture.height;
  auto lit = [&](int x) {
    for (int y = h - 24; y < h - 4; ++y) {
      const uint8_t* p = &picture.pixels[(size_t(y) * size_t(w) + size_t(x)) * 4];
      if (int(p[0]) + int(p[1]) + int(p[2]) > 3 * 110) return true;
    }
    return false;
  };
  // From the right edge to the first gap wider than a word's space: the
  // key hint on the left keeps at least that far from it. The message ends
  // 16 px from the edge; with none there (a dim one only) the width is 0.
  int left = w, dark = -16;
  for (int x = w - 1; x >= 0 && dark < 16; --x) {
    if (lit(x)) {
      left = x;
      dark = 0;
    } else {
      ++dark;
    }
  }
  return w - left;
}

}  // namespace

TEST(ExportRun, FileMenuPopupAndTheStatusOfTheWrittenFile) {
  TempFolder home;
  const std::string map = home / "t-junction.json";
  fs::copy_file(std::string(TARVANE_SOURCE) + "/resources/samples/t-junction.json", map);

  const std::string written = home / "Documents/Exports/t-junction.xodr";
  std::string fileTitle, exportMenu, openDrive, exportButton;
  float reportWidth = 0.0f;  // the least the status line's report takes
  {
    // Where the program draws the menu entries and the popup's button.
    ProgramProbe places(map);
    // Settings, as the program has: the File menu then offers its recent maps.
    AppConfig config;
    places.editor.appConfig = &config;
    places.editor.hasDocument = true;
    places.editor.documentPath = map;
    places.draw = [&places] {
      places.editor.uiMenuBar();
      places.editor.uiExportPopup();
    };
    places.frame();
    const std::optional<ImVec2> title = places.find("##MainMenuBar/##menubar/File");
    ASSERT_TRUE(title);
    places.click(*title);
    const std::optional<ImVec2> submenu = places.find("##Menu_00/Export");
    ASSERT_TRUE(submenu);
    for (int i = 0; i < 4; ++i) places.frameAt(*submenu);
    const std::optional<ImVec2> entry = places.find("##Menu_01/OpenDRIVE (.xodr)...");
    ASSERT_TRUE(entry);
    places.click(*entry);
    ASSERT_EQ(places.editor.exportFormat, 4);
    places.frame();
    places.frame();
    std::optional<ImVec2> button = places.find("Export/Export");
    if (!button) button = places.find("Export/Export anyway");
    ASSERT_TRUE(button);
    places.frame(
        [&] { reportWidth = ImGui::CalcTextSize(("Exported " + written + " (").c_str()).x; });
    fileTitle = exportPixel(*title);
    exportMenu = exportPixel(*submenu);
    openDrive = exportPixel(*entry);
    exportButton = exportPixel(*button);
  }

  const std::string popup = home / "popup.png";
  const std::string status = home / "status.png";
  // The job runs on a thread of its own, which a loaded machine may keep
  // waiting some frames; its report stays up for seconds.
  const std::string script = "wait 4\n" + exportClick(fileTitle) + "move " + exportMenu +
                             "\nwait 4\n" + exportClick(openDrive) + "wait 2\nshot " + popup +
                             "\n" + exportClick(exportButton) + "wait 20\nshot " + status +
                             "\nquit\n";
  const ToolRun run = runInWindow(
      home.str(), {map},
      {"TARVANE_HIDDEN=1", sampleCamEnv(), "TARVANE_SCRIPT=" + home.file("script.txt", script)});
  ASSERT_EQ(run.code, 0) << run.err;

  RgbaImage popupPicture, statusPicture;
  ASSERT_TRUE(popupPicture.load(popup));
  ASSERT_TRUE(statusPicture.load(status));
  writeTestOutput(popupPicture, "export_run_popup");
  writeTestOutput(statusPicture, "export_run_status");

  ASSERT_TRUE(fs::exists(written));
  EXPECT_NE(readBytes(written).find("<OpenDRIVE"), std::string::npos);
  // The status line reports the file: wider than the report's start, where
  // it read "Opened t-junction.json" before.
  EXPECT_LT(statusTextWidth(popupPicture), reportWidth);
  EXPECT_GT(statusTextWidth(statusPicture), reportWidth);
}
