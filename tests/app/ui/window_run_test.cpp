// Whole windowed runs of the program under a virtual display.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/run_tarvane.h"
#include "render/rgba_image.h"
#include "support/gl_test_window.h"
#include "support/golden.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

using namespace tarvane;
namespace fs = std::filesystem;

namespace {

ToolRun runProgram(const TempFolder& home, std::vector<std::string> env,
                   const std::vector<std::string>& args = {}) {
  return runWindowed(home.str(), args, std::move(env));
}

// Share of the pixels in the rows [y0, y1), from column x0 on, that are
// much brighter than the start screen's dark background.
double brightShare(const unsigned char* rgba, int w, int y0, int y1, int x0 = 0) {
  int bright = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < w; ++x)
      if (rgba[(size_t(y) * w + x) * 4] > 150) ++bright;
  return double(bright) / (double(w - x0) * (y1 - y0));
}

// Share of the picture as dark as the start screen's background.
double darkShare(const unsigned char* rgba, int w, int h) {
  int dark = 0;
  for (size_t i = 0; i < size_t(w) * size_t(h); ++i)
    if (rgba[i * 4] < 40 && rgba[i * 4 + 1] < 40 && rgba[i * 4 + 2] < 40) ++dark;
  return double(dark) / (double(w) * h);
}

}  // namespace

TEST(WindowRun, ShotAfterFortyFramesIsUprightAndTheSettingsAreSaved) {
  TempFolder home;
  const std::string shot = home / "shot.png";
  // The script's shots land in frames 40 and 41: only the first is drawn.
  const std::string script = home.file(
      "frames.txt", "wait 38\nshot " + (home / "40.png") + "\nshot " + (home / "41.png") + "\n");
  const ToolRun run =
      runProgram(home, {"TARVANE_HIDDEN=1", "TARVANE_SHOT=" + shot, "TARVANE_SCRIPT=" + script});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_TRUE(fs::exists(home / "40.png"));
  EXPECT_FALSE(fs::exists(home / "41.png"));

  int w = 0, h = 0, n = 0;
  unsigned char* pixels = stbi_load(shot.c_str(), &w, &h, &n, 4);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(w, 1680);
  EXPECT_EQ(h, 1020);
  // The product name stands at the top left of the start screen; the
  // page right of the 232-px sidebar (whose Quit button sits at the bottom)
  // has nothing bright below.
  EXPECT_GT(brightShare(pixels, w, 0, 120), 0.001);
  EXPECT_EQ(brightShare(pixels, w, h - 120, h, 232), 0.0);
  stbi_image_free(pixels);

  for (const char* folder : {"Documents/Maps", "Documents/Projects", "Support/Autosave"})
    EXPECT_TRUE(fs::is_directory(home / folder)) << folder;
  EXPECT_TRUE(fs::is_regular_file(home / "Support/Logs/tarvane.log"));
  EXPECT_FALSE(fs::exists(home / "Support/session.lock"));

  const std::string text = readBytes(home / "Support/settings.json");
  const nlohmann::json settings = nlohmann::json::parse(text);
  EXPECT_EQ(settings["window"]["w"], 1680);
  EXPECT_EQ(settings["window"]["h"], 1020);
  EXPECT_EQ(text.rfind("{\n  \"allowUnverifiedAssets\"", 0), 0u);
  EXPECT_EQ(settings.dump(2), text);
}

TEST(WindowRun, ScriptTakesAShotAndQuits) {
  TempFolder home;
  const std::string shot = home / "a.png";
  const std::string script =
      home.file("script.txt", "wait 2\nmove 10\nkey Escape\nshot " + shot + "\nquit\n");
  const ToolRun run = runProgram(home, {"TARVANE_HIDDEN=1", "TARVANE_SCRIPT=" + script});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.err.find("script: bad line 'move 10'\n"), std::string::npos) << run.err;
  int w = 0, h = 0, n = 0;
  ASSERT_TRUE(stbi_info(shot.c_str(), &w, &h, &n));
  EXPECT_EQ(w, 1680);
  EXPECT_EQ(h, 1020);
}

TEST(WindowRun, WithoutADisplayTheStartFailsAndLeavesNoLock) {
  TempFolder home;
  home.file("Support/Autosave/autosave.json", "{}");
  const ToolRun first = runProgram(home, {"DISPLAY="});
  EXPECT_EQ(first.code, 1);
  EXPECT_NE(first.err.find("FATAL: Tarvane can't start: The windowing system could not be "
                           "initialised."),
            std::string::npos)
      << first.err;
  EXPECT_FALSE(fs::exists(home / "Support/session.lock"));
  // The leftover autosave was set aside as the recovery file before the window.
  EXPECT_TRUE(fs::exists(home / "Support/Autosave/recovered.json"));
  EXPECT_FALSE(fs::exists(home / "Support/Autosave/autosave.json"));

  const ToolRun second = runProgram(home, {"DISPLAY="});
  EXPECT_EQ(second.code, 1);
  EXPECT_EQ(second.err.find("did not exit cleanly"), std::string::npos) << second.err;
}

TEST(WindowRun, EditorKeysSwitchTheViewAndCmdSSavesTheMap) {
  TempFolder home;
  // The sample in another layout: the save writes it in the program's own.
  const nlohmann::json sample = nlohmann::json::parse(
      readBytes(std::string(TARVANE_SOURCE) + "/resources/samples/t-junction.json"));
  const std::string map = home.file("m.json", sample.dump(4));
  const std::string script = home.file(
      "script.txt", "key B\nwait 2\nshot " + (home / "plan.png") + "\nkey V\nwait 2\nshot " +
                        (home / "line.png") + "\nkeydown Cmd\nkey S\nkeyup Cmd\nwait 2\nquit\n");
  const ToolRun run =
      runWindowed(home.str(), {map}, {"TARVANE_HIDDEN=1", "TARVANE_SCRIPT=" + script});
  ASSERT_EQ(run.code, 0) << run.err;
  for (const char* shot : {"plan.png", "line.png"}) {
    int w = 0, h = 0, n = 0;
    EXPECT_TRUE(stbi_info((home / shot).c_str(), &w, &h, &n)) << shot;
    EXPECT_EQ(w, 1680);
  }
  const std::string saved = readBytes(map);
  EXPECT_NE(saved, sample.dump(4));
  EXPECT_EQ(nlohmann::json::parse(saved)["roads"].size(), sample["roads"].size());
  const ToolRun info = runTool({TARVANE_EXE, "--info", map}, {"TARVANE_HOME=" + home.str()});
  EXPECT_EQ(info.code, 0) << info.err;
  // V turned the Linework look on; the view preferences keep it.
  const nlohmann::json settings = nlohmann::json::parse(readBytes(home / "Support/settings.json"));
  EXPECT_EQ(settings["linework"], true);
}

TEST(WindowRun, AMapOnTheCommandLineOpensInTheEditor) {
  TempFolder home;
  const std::string shot = home / "shot.png";
  const std::string map = fs::canonical(TARVANE_SOURCE "/resources/samples/t-junction.json");
  // The reference picture is of the full texture filtering.
  const ToolRun run = runProgram(
      home, {"TARVANE_HIDDEN=1", "TARVANE_SHOT=" + shot, "TARVANE_ANISOTROPY=16"}, {map});
  ASSERT_EQ(run.code, 0) << run.err;

  // The open reached the recent list; an unchanged map leaves no autosave.
  const nlohmann::json settings = nlohmann::json::parse(readBytes(home / "Support/settings.json"));
  ASSERT_EQ(settings["recent"].size(), 1u);
  EXPECT_EQ(settings["recent"][0]["path"], map);
  EXPECT_EQ(settings["recent"][0]["project"], false);
  EXPECT_FALSE(fs::exists(home / "Support/Autosave/autosave.json"));

  // The editor's view, not the start screen's dark page (over 90 % dark);
  // the editor's own panels are dark too, half of the window or so.
  int w = 0, h = 0, n = 0;
  unsigned char* pixels = stbi_load(shot.c_str(), &w, &h, &n, 4);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(w, 1680);
  EXPECT_EQ(h, 1020);
  EXPECT_LT(darkShare(pixels, w, h), 0.75);
  stbi_image_free(pixels);

  // The framed sample map as a person looked at it. llvmpipe is steady on
  // one Mesa version, not across versions: at most 1 % of the pixels may be
  // off by more than 20 in a channel.
  RgbaImage picture;
  ASSERT_TRUE(picture.load(shot));
  const std::string reference = TARVANE_SOURCE "/tests/app/references/t_junction_editor.png";
  if (updatingGoldens()) picture.savePng(reference);
  const ImageComparison c = compareWithPng(picture, reference, 20, 0.01, "t_junction_editor");
  EXPECT_TRUE(c.same) << c.message;
}

TEST(WindowRun, AMissingMapLeavesTheStartScreen) {
  TempFolder home;
  const std::string shot = home / "shot.png";
  const ToolRun run =
      runProgram(home, {"TARVANE_HIDDEN=1", "TARVANE_SHOT=" + shot}, {home / "gone.json"});
  ASSERT_EQ(run.code, 0) << run.err;
  int w = 0, h = 0, n = 0;
  unsigned char* pixels = stbi_load(shot.c_str(), &w, &h, &n, 4);
  ASSERT_NE(pixels, nullptr);
  EXPECT_GT(brightShare(pixels, w, 0, 120), 0.001);
  EXPECT_GT(darkShare(pixels, w, h), 0.9);
  stbi_image_free(pixels);
  const nlohmann::json settings = nlohmann::json::parse(readBytes(home / "Support/settings.json"));
  EXPECT_TRUE(settings["recent"].empty());
}

namespace {

// Share of the pixels in the rectangle [x0, x1) x [y0, y1) that differ by
// more than 24 in a channel between two pictures of one size.
double changedShare(const RgbaImage& a, const RgbaImage& b, int x0, int y0, int x1, int y1) {
  int changed = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const size_t at = (size_t(y) * size_t(a.width) + size_t(x)) * 4;
      for (size_t c = 0; c < 3; ++c)
        if (std::abs(int(a.pixels[at + c]) - int(b.pixels[at + c])) > 24) {
          ++changed;
          break;
        }
    }
  return double(changed) / (double(x1 - x0) * (y1 - y0));
}

}  // namespace

TEST(WindowRun, AFailedOpenFromTheEditorKeepsTheMapOnScreen) {
  TempFolder home;
  const std::string map = home.file(
      "m.json", readBytes(std::string(TARVANE_SOURCE) + "/resources/samples/t-junction.json"));
  // The Open map modal offers a path in the maps folder that is not there.
  ASSERT_FALSE(fs::exists(home / "Documents/Maps/Untitled map.json"));
  const std::string script = home.file(
      "script.txt", "wait 12\nshot " + (home / "before.png") +
                        "\nkeydown Cmd\nkey O\nkeyup Cmd\nwait 3\nkey Enter\nwait 3\nshot " +
                        (home / "after.png") + "\nquit\n");
  const ToolRun run =
      runWindowed(home.str(), {map}, {"TARVANE_HIDDEN=1", "TARVANE_SCRIPT=" + script});
  ASSERT_EQ(run.code, 0) << run.err;
  RgbaImage before, after;
  ASSERT_TRUE(before.load(home / "before.png"));
  ASSERT_TRUE(after.load(home / "after.png"));
  ASSERT_EQ(after.width, before.width);
  ASSERT_EQ(after.height, before.height);
  const int w = after.width, h = after.height;
  // The map is drawn as before; the status line at the bottom right changed.
  EXPECT_LT(changedShare(before, after, 0, 60, w, h - 40), 0.01);
  EXPECT_GT(changedShare(before, after, w / 2, h - 24, w, h), 0.001);
  // Still the one map the run opened, and nothing saved or written in its place.
  const nlohmann::json settings = nlohmann::json::parse(readBytes(home / "Support/settings.json"));
  ASSERT_EQ(settings["recent"].size(), 1u);
  EXPECT_EQ(readBytes(map),
            readBytes(std::string(TARVANE_SOURCE) + "/resources/samples/t-junction.json"));
}
