// A whole windowed run of the program on its start screen.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/run_tarvane.h"
#include "render/rgba_image.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

namespace tarvane {
namespace {

namespace fs = std::filesystem;

// Share of the pixels in the rectangle brighter than 200 in every channel.
double whiteShare(const RgbaImage& image, int x0, int y0, int x1, int y1) {
  // The rectangle is half-open: column x1 and row y1 are left out, so the count matches the area
  // divided by below. It must lie inside the image and hold at least one pixel, or the division
  // becomes 0/0.
  int white = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      // Pixels are four bytes each, row after row. The casts come before the multiplication so the
      // index is worked out in size_t rather than int.
      const uint8_t* p = &image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
      if (p[0] > 200 && p[1] > 200 && p[2] > 200) ++white;
    }
  return double(white) / double((x1 - x0) * (y1 - y0));
}

TEST(StartScreenRun, HomeThenMapsWithThumbnailsFromTheWorker) {
  TempFolder t;
  const std::string sample = TARVANE_SOURCE "/resources/samples/t-junction.json";
  fs::create_directories(t / "Documents/Maps");
  fs::create_directories(t / "Support");
  fs::copy_file(sample, t / "Documents/Maps/Crossing.json");
  fs::copy_file(sample, t / "Documents/Maps/Ring road.json");
  // Seconds since the epoch, 300 s back, so the recent entry counts as opened five minutes ago.
  const double opened =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() -
      300.0;
  // The stream is a temporary, destroyed at the end of this statement, so the settings are flushed
  // and closed before the program starts.
  std::ofstream(t / "Support/settings.json")
      << "{\"recent\": [{\"path\": \"" << (t / "Documents/Maps/Ring road.json")
      << "\", \"project\": false, \"time\": " << std::to_string(opened) << "}]}";
  // The first shot is taken on Home; Cmd+2 then switches to Maps for the second. The waits leave
  // time for the thumbnails to be made and drawn.
  const std::string script =
      t.file("script.txt", "wait 20\nshot " + (t / "h.png") +
                               "\nkeydown Cmd\nkey 2\nkeyup Cmd\nwait 20\nshot " + (t / "m.png") +
                               "\nquit\n");
  const ToolRun run = runWindowed(t.str(), {}, {"TARVANE_SCRIPT=" + script});
  ASSERT_EQ(run.code, 0) << run.err;

  // Two maps summarised: a picture and a line each, named by key, stamp and size.
  const std::regex name("[0-9a-f]{16}_[0-9]+_384\\.(png|txt)");
  int cached = 0;
  for (const auto& e : fs::directory_iterator(t / "Support/Previews")) {
    EXPECT_TRUE(std::regex_match(e.path().filename().string(), name)) << e.path();
    ++cached;
  }
  // Two maps times a picture and a text file. Both maps are copies of one sample, so this also
  // shows that equal contents at different paths get separate entries.
  EXPECT_EQ(cached, 4);

  // Home shows one recent tile, the Maps page the new tile and two maps: the
  // thumbnails are white paper on the black page.
  RgbaImage home, maps;
  ASSERT_TRUE(home.load(t / "h.png"));
  ASSERT_TRUE(maps.load(t / "m.png"));
  const int tileTop = 330, tileBottom = 480;
  EXPECT_GT(whiteShare(home, 280, tileTop, 520, tileBottom), 0.5);
  // Almost no white to the right of the first tile means that the second map, which has no recent
  // entry, is absent from Home.
  EXPECT_LT(whiteShare(home, 560, tileTop, 1600, tileBottom), 0.01);
  EXPECT_GT(whiteShare(maps, 560, 160, 1080, 310), 0.5);
}

TEST(StartScreenRun, CtrlNThenEnterCreatesAndOpensAnUntitledMap) {
  TempFolder t;
  fs::create_directories(t / "Documents/Maps");
  fs::copy_file(TARVANE_SOURCE "/resources/samples/t-junction.json",
                t / "Documents/Maps/Crossing.json");
  const std::string script =
      t.file("script.txt", "wait 10\nkeydown Cmd\nkey N\nkeyup Cmd\nwait 3\nshot " +
                               (t / "new.png") + "\nkey Enter\nwait 4\nquit\n");
  const ToolRun run = runWindowed(t.str(), {}, {"TARVANE_SCRIPT=" + script});
  ASSERT_EQ(run.code, 0) << run.err;
  RgbaImage shot;
  EXPECT_TRUE(shot.load(t / "new.png"));
  // Enter is pressed without typing, so the file takes the name the dialog proposes.
  const fs::path made = t / "Documents/Maps/Untitled map.json";
  ASSERT_TRUE(fs::exists(made));
  std::ifstream settings(t / "Support/settings.json");
  std::stringstream text;
  text << settings.rdbuf();
  EXPECT_NE(text.str().find(made.string()), std::string::npos) << text.str();
}

}  // namespace
}  // namespace tarvane
