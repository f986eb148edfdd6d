/*
 * Feeds made-up driver, computer, timing and picture data to the self-test's check functions and
 * compares the status and the exact detail text they return. The file checks work on real files in
 * a temporary folder, with the map reader or the exporter replaced by a lambda where an outcome
 * has to be forced. twoRoads supplies the small network that is saved, exported and read back. The
 * OpenDRIVE test depends on its order: the import reads the file that the export has just written.
 */
#include "selftest/checks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/map_file.h"
#include "model/lane_presets.h"
#include "support/temp_folder.h"

namespace tarvane {
namespace {

namespace fs = std::filesystem;

TEST(SelfTestChecks, TheDriverFailsBelowOpenGl41AndWarnsOnSoftware) {
  struct Case {
    const char* renderer;
    int32_t major, minor;
    CheckStatus status;
    // Kept apart from the status, because a software renderer below 4.1 fails and still gets the
    // note.
    bool softwareNote;
  };
  // The renderer is matched without regard to case. Version 5.0 has to pass although its minor
  // number is below 1, so the minor number counts only when the major is 4.
  const std::vector<Case> cases = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", 4, 5, CheckWarn, true},
      {"LLVMPIPE", 4, 5, CheckWarn, true},
      {"SwiftShader Device", 4, 1, CheckWarn, true},
      {"llvmpipe (LLVM 15.0.6, 256 bits)", 4, 0, CheckFail, true},
      {"GeForce RTX 3060", 4, 0, CheckFail, false},
      {"GeForce RTX 3060", 4, 6, CheckPass, false},
      {"Radeon", 5, 0, CheckPass, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.renderer) + " " + std::to_string(c.major) + "." +
                 std::to_string(c.minor));
    GlInfo gl;
    gl.vendor = "Vendor";
    gl.renderer = c.renderer;
    gl.version = std::to_string(c.major) + "." + std::to_string(c.minor) + " Core";
    gl.major = c.major;
    gl.minor = c.minor;
    const CheckResult r = glDriverCheck(gl);
    EXPECT_EQ(r.group, "Graphics");
    EXPECT_EQ(r.name, "OpenGL 4.1 driver");
    EXPECT_EQ(r.status, c.status);
    const std::string base = "Vendor · " + gl.renderer + " · OpenGL " + gl.version;
    EXPECT_EQ(r.detail, c.softwareNote
                            ? base + " (software rendering: slow; install the graphics driver)"
                            : base);
  }
}

TEST(SelfTestChecks, LittleMemoryIsANoteUnlessNoneIsReported) {
  // 0.0 stands for memory that was not reported and must not warn. The limit itself passes: 3.5 is
  // enough, 3.4 is not.
  const std::vector<std::pair<double, CheckStatus>> cases = {
      {0.0, CheckPass}, {3.4, CheckWarn}, {3.5, CheckPass}, {31.2, CheckPass}};
  for (const auto& [gb, status] : cases) {
    SCOPED_TRACE(gb);
    SystemInfo info;
    info.version = "12";
    info.architecture = "x64";
    info.processorName = "Cpu";
    info.hardwareThreads = 8;
    info.memoryGb = gb;
    const CheckResult r = computerCheck(info);
    EXPECT_EQ(r.status, status);
    char detail[128];
    std::snprintf(detail, sizeof detail, "Linux 12 (x64), Cpu, 8 threads, %.1f GB RAM", gb);
    EXPECT_EQ(r.detail, detail);
  }
}

TEST(SelfTestChecks, DisplaysJoinTheirLinesAndDescribeTheWindow) {
  SystemInfo info;
  // No display lines have been set yet, so the text falls back to "(not reported)". The window
  // size and the pixel size differ by the scale: 1280 * 2 = 2560.
  EXPECT_EQ(displaysCheck(info, 1280, 800, 2560, 1600, 2.0f).detail,
            "(not reported); this window 1280x800 (pixels 2560x1600), scale 2.00");
  info.displayLines = {"1920x1080 @ 60 Hz, scale 1.00 (primary)", "1280x1024 @ 75 Hz, scale 1.00"};
  const CheckResult r = displaysCheck(info, 900, 600, 900, 600, 1.0f);
  EXPECT_EQ(r.detail,
            "1920x1080 @ 60 Hz, scale 1.00 (primary); 1280x1024 @ 75 Hz, scale 1.00; this window "
            "900x600 (pixels 900x600), scale 1.00");
  EXPECT_EQ(r.status, CheckPass);
}

TEST(SelfTestChecks, ALookFailsOnErrorsAndBlankPicturesAndIsSlowOnlyWhenFine) {
  struct Case {
    double ms;
    uint32_t error;
    double contrast;
    CheckStatus status;
    const char* detail;
  };
  // Slow starts above 60 ms, so exactly 60.0 passes. An error or a blank picture outranks slowness
  // and drops the "(slow)" note, and both reasons are listed when both apply. A contrast of 1.9
  // prints as 2 but is still blank, so the comparison has to use the unrounded number.
  const std::vector<Case> cases = {
      {12.0, 0, 40.0, CheckPass, "12.0 ms per frame, picture contrast 40"},
      {61.0, 0, 40.0, CheckWarn, "61.0 ms per frame, picture contrast 40 (slow)"},
      {60.0, 0, 40.0, CheckPass, "60.0 ms per frame, picture contrast 40"},
      {61.0, 0x502, 40.0, CheckFail, "61.0 ms per frame, picture contrast 40, OpenGL error 0x502"},
      {61.0, 0, 0.0, CheckFail, "61.0 ms per frame, picture contrast 0, the picture is blank"},
      {8.0, 0x50b, 1.9, CheckFail,
       "8.0 ms per frame, picture contrast 2, OpenGL error 0x50b, the picture is blank"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.detail);
    const CheckResult r = lookCheck("Rendered 3D", c.ms, c.error, c.contrast);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.detail, c.detail);
    EXPECT_EQ(r.ms, c.ms);
  }
}

TEST(SelfTestChecks, ContrastIsTheSpreadOfTheSampledLuminance) {
  const int w = 16, h = 8;
  // Four bytes per pixel, all equal, so the luminance has no spread.
  std::vector<unsigned char> uniform(size_t(w * h * 4), 200);
  EXPECT_EQ(pictureContrast(uniform.data(), w, h), 0.0);
  // Alternate sampled columns white and black: every 4th pixel is sampled,
  // so columns 0 and 8 are white, 4 and 12 black.
  std::vector<unsigned char> stripes(size_t(w * h * 4), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if ((x / 4) % 2 == 0)
        for (int k = 0; k < 3; ++k) stripes[size_t((y * w + x) * 4 + k)] = 255;
  // Half the samples are 0 and half 255. The mean is 127.5 and each sample lies 127.5 from it,
  // which makes the standard deviation 127.5 too.
  EXPECT_NEAR(pictureContrast(stripes.data(), w, h), 127.5, 1e-6);
  // A single pixel gives a single sample, the smallest picture, and must yield 0 rather than a
  // division by zero.
  const unsigned char one[4] = {255, 255, 255, 255};
  EXPECT_EQ(pictureContrast(one, 1, 1), 0.0);
}

TEST(SelfTestChecks, ShotFilesAreNamedWithAsciiLettersAndDigits) {
  EXPECT_EQ(shotFileName("Rendered 3D"), "Rendered-3D.png");
  EXPECT_EQ(shotFileName("Editor"), "Editor.png");
  // Replacement works per byte, not per letter: ü and ß take two bytes each in UTF-8 and give four
  // hyphens, and the slash gives the last one.
  EXPECT_EQ(shotFileName("Grüße/x"), "Gr----e-x.png");
}

TEST(SelfTestChecks, WritingAFileNeedsAWritableFolder) {
  TempFolder t;
  // Neither folder level exists yet, so a pass also means that the check creates missing parents.
  const fs::path folder = fs::path(t / "new/Grüße 地図");
  const CheckResult good = fileWriteCheck("Write here", folder);
  EXPECT_EQ(good.status, CheckPass);
  EXPECT_EQ(good.detail, folder.string());
  EXPECT_EQ(good.group, "Files");
  EXPECT_GT(good.ms, 0.0);
  // The probe file must be gone again, or each self-test would leave one in the user's folder.
  EXPECT_FALSE(fs::exists(folder / "tarvane-self-test.tmp"));
  const std::string file = t.file("plain-file");
  // A folder below a plain file cannot be created by any user, so this fails even when the tests
  // run as root, whom permission bits would not stop.
  const CheckResult bad = fileWriteCheck("Write there", fs::path(file) / "below");
  EXPECT_EQ(bad.status, CheckFail);
  EXPECT_EQ(bad.detail, file + "/below");
}

// Two roads at a right angle that share node b, 80 and 90 long. The import test expects "2 roads",
// so adding a road here changes that text as well.
Network twoRoads() {
  Network net;
  const uint32_t a = net.addNode(vec3(0.0f));
  const uint32_t b = net.addNode(vec3(80.0f, 0.0f, 0.0f));
  const uint32_t c = net.addNode(vec3(80.0f, 0.0f, 90.0f));
  const Profile lanes = builtinLanePresets().front();
  net.addRoad(a, b, lanes);
  net.addRoad(b, c, lanes);
  return net;
}

TEST(SelfTestChecks, SaveAndOpenNeedsTheSameMapBack) {
  TempFolder t;
  const Network town = twoRoads();
  const fs::path path = fs::path(t / "Grüße 地図 map.json");
  const CheckResult good = saveAndOpenCheck(town, path);
  EXPECT_EQ(good.status, CheckPass);
  EXPECT_EQ(good.name, "Save and open a map (Unicode name)");
  EXPECT_EQ(good.detail, "Grüße 地図 map.json");

  const CheckResult shorter =
      saveAndOpenCheck(town, path, [](Network& n, const std::string& p, std::string* e) {
        // The file is read properly and then loses a road, while the reader still reports success.
        // Only comparing the two networks can catch this, and with no error message the detail
        // stays empty.
        const bool read = loadMapFile(n, p, e);
        n.roads.pop_back();
        return read;
      });
  EXPECT_EQ(shorter.status, CheckFail);
  EXPECT_EQ(shorter.detail, "");

  // A reader that reports failure has its message passed on as the detail.
  const CheckResult unreadable =
      saveAndOpenCheck(town, path, [](Network&, const std::string&, std::string* e) {
        *e = "the file is damaged";
        return false;
      });
  EXPECT_EQ(unreadable.status, CheckFail);
  EXPECT_EQ(unreadable.detail, "the file is damaged");

  // The folder "missing" was never created. The check has to fail and give some reason; the
  // wording is left open.
  const CheckResult unsaved = saveAndOpenCheck(town, fs::path(t / "missing/map.json"));
  EXPECT_EQ(unsaved.status, CheckFail);
  EXPECT_NE(unsaved.detail, "");
}

TEST(SelfTestChecks, AnExportPassesOnlyWithAFileAndKeepsItsMessageShort) {
  TempFolder t;
  const Network town = twoRoads();
  const GeoCache cache;
  const fs::path folder = fs::path(t / "Exports");
  struct Case {
    const char* what;
    bool success;
    std::string contents;  // empty: the file stays empty
    std::string message;
    CheckStatus status;
    std::string detail;
  };
  const std::string path = (folder / "Test town.usda").string();
  // Two-byte letters after an odd number of bytes: a cut at byte 300 would
  // split one.
  std::string accents;
  for (int i = 0; i < 160; ++i) accents += "é";
  // "Export failed: " is 15 bytes and 142 whole letters are 284, together 299. One more letter
  // would end at byte 301, so the cut falls back to 299. The first case shows the other
  // shortening: the full path in the message becomes the bare file name. The second reports
  // success but leaves an empty file, which still fails.
  const std::vector<Case> cases = {
      {"written", true, "#usda 1.0", "Exported " + path, CheckPass, "Exported Test town.usda"},
      {"empty file", true, "", "Exported " + path, CheckFail, "no file was written"},
      {"failed", false, "", "Export failed: " + accents, CheckFail,
       "Export failed: " + accents.substr(0, 284)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cache is left empty because the lambda stands in for the exporter. Format 10 has to give
    // the name "USD" and the .usda ending.
    const CheckResult r =
        exportCheck(town, cache, 10, folder, "/root", [&](const ExportJobData& job) {
          EXPECT_EQ(job.path, path);
          EXPECT_EQ(job.assetFolder, "/root/assets");
          EXPECT_EQ(job.formatIndex, 10);
          // The temporary stream closes at the end of this statement, so the contents are on disk
          // before the outcome is returned. Opening it also truncates what an earlier case wrote.
          // It creates no folders, so exportCheck must have made "Exports" by now.
          std::ofstream(fs::path(job.path)) << c.contents;
          return ExportOutcome{c.success, c.message};
        });
    EXPECT_EQ(r.group, "Exports");
    EXPECT_EQ(r.name, "USD");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.detail, c.detail);
  }
}

TEST(SelfTestChecks, TheOpenDriveExportReadsBack) {
  TempFolder t;
  const Network town = twoRoads();
  GeoCache cache;
  // Set before update, since this test opens no OpenGL context to upload to.
  cache.gpuUpload = false;
  cache.update(town);
  const fs::path folder = fs::path(t / "Grüße/Exports");
  // No lambda here, so the program's own exporter runs and leaves the file that importBackCheck
  // reads next.
  const CheckResult exported = exportCheck(town, cache, 4, folder, t.str());
  EXPECT_EQ(exported.name, "OpenDRIVE");
  EXPECT_EQ(exported.status, CheckPass) << exported.detail;
  const CheckResult back = importBackCheck(folder / "Test town.xodr");
  EXPECT_EQ(back.status, CheckPass) << back.detail;
  EXPECT_EQ(back.detail, "2 roads");
  const CheckResult missing = importBackCheck(folder / "missing.xodr");
  EXPECT_EQ(missing.status, CheckFail);
  EXPECT_NE(missing.detail, "");
}

TEST(SelfTestChecks, NoModelsIsANote) {
  // Finding no models is a warning, not a failure, and the detail names the folder that was
  // searched.
  const CheckResult none = modelsCheck(0, "/opt/tarvane");
  EXPECT_EQ(none.status, CheckWarn);
  EXPECT_EQ(none.detail, "no 3D models found in /opt/tarvane/assets");
  const CheckResult some = modelsCheck(42, "/opt/tarvane");
  EXPECT_EQ(some.status, CheckPass);
  EXPECT_EQ(some.detail, "42 models");
  EXPECT_EQ(some.name, "3D models");
}

}  // namespace
}  // namespace tarvane
