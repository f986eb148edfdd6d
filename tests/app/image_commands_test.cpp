// End-to-end runs of the image and asset commands, their files read back by
// ImageMagick's identify and icoutils' icotool.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/run_tarvane.h"
#include "files/map_file.h"
#include "files/project.h"
#include "model/network.h"
#include "render/rgba_image.h"
#include "render/sign_atlas.h"
#include "support/golden.h"
#include "support/pixels.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

namespace fs = std::filesystem;

// Runs the picture and asset commands as separate processes and checks exit codes, exact messages
// and the files they write. Most tests work in a temporary folder that also stands in for the
// program's root and home, so installed resources cannot change a result; the two tests of our own
// packs point the root at the build folder instead. Output is checked from outside, with identify
// or icotool, and from inside, by loading the picture and comparing pixels.
const char* const kUsage =
    "usage: tarvane --preview <scene.json|project dir> <out.png> [pixels] [--dark]\n";

// The folder of the built program, where the build lays out our own packs
// and resources.
std::string builtRoot() { return fs::path(TARVANE_EXE).parent_path().string(); }

// A tool that fails is reported here with the path; the caller then compares whatever text came
// back, so one bad file can give two failures.
std::string identify(const std::string& path, const std::string& format = "%w x %h") {
  std::string out;
  EXPECT_TRUE(toolSucceeds({"identify", "-format", format, path}, &out)) << path;
  return out;
}

// A map of level ground, x by z metres, without roads.
std::string writeMap(const std::string& path, float x, float z) {
  Network net;
  net.terrain.cell = 2.0f;
  net.terrain.resize(x, z);
  EXPECT_TRUE(saveMapFile(net, path));
  return path;
}

// The order of the members matters: t comes first because both variables are set to folders inside
// it, and being destroyed last it outlives them.
struct ImageCommands : ::testing::Test {
  TempFolder t;
  ScopedEnv root{"TARVANE_ROOT", t.folder("root")};
  ScopedEnv home{"HOME", t.folder("home")};
};

}  // namespace

TEST_F(ImageCommands, PreviewSizesAndTheDarkLook) {
  const std::string wide = writeMap(t / "wide.json", 1024.0f, 512.0f);
  const std::string thin = writeMap(t / "thin.json", 1024.0f, 10.0f);
  struct Case {
    std::vector<std::string> args;
    std::string size;
  };
  // The number is the width, and the height follows the map's shape: 1024 x 512 m at 256 gives 128
  // rows. The thin map would get 2.5 rows and is held at 8. Without a number the width is 512.
  const Case cases[] = {
      {{"--preview", wide, t / "a.png", "256"}, "256 x 128"},
      {{"--preview", thin, t / "b.png", "256"}, "256 x 8"},
      {{"--preview", wide, t / "c.png"}, "512 x 256"},
      // An option in the size's place leaves the size alone.
      {{"--preview", wide, t / "d.png", "--dark"}, "512 x 256"},
      {{"--preview", wide, t / "e.png", "--dark", "64"}, "512 x 256"},
      {{"--preview", wide, t / "f.png", "64", "--dark"}, "64 x 32"},
  };
  for (const Case& c : cases) {
    const ToolRun run = runTarvane(c.args);
    EXPECT_EQ(run.code, 0) << c.args[2] << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(identify(c.args[2]), c.size) << c.args[2];
  }
  // "--dark" last flips the light interior; anywhere else it does not.
  const std::array<int, 4> light{251, 252, 255, 255}, dark{2, 3, 6, 255};
  // Files c to f are left by the loop above, so these checks need its runs to have succeeded.
  const std::pair<const char*, std::array<int, 4>> looks[] = {
      {"c.png", light}, {"d.png", dark}, {"e.png", light}, {"f.png", dark}};
  for (const auto& [file, colour] : looks) {
    RgbaImage image;
    ASSERT_TRUE(image.load(t / file));
    // A third of the way in lies clear of the border at both sizes: (170, 85) in 512 x 256 and
    // (21, 10) in 64 x 32.
    EXPECT_EQ(pixelAt(image, image.width / 3, image.height / 3), colour) << file;
  }
}

TEST_F(ImageCommands, PreviewOfProjects) {
  const std::string empty = t / "empty";
  ASSERT_TRUE(createProject(empty, "Empty"));
  ToolRun run = runTarvane({"--preview", empty, t / "empty.png", "420"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(identify(t / "empty.png"), "420 x 280");
  RgbaImage sheet;
  ASSERT_TRUE(sheet.load(t / "empty.png"));
  EXPECT_NE(pixelAt(sheet, 130, 70), pixelAt(sheet, 138, 70));  // a dash, then a gap
  EXPECT_NE(pixelAt(sheet, 294, 206), pixelAt(sheet, 200, 140));

  // Two maps side by side: one sheet with both.
  const std::string folder = t / "two";
  ASSERT_TRUE(createProject(folder, "Two"));
  Project project;
  ASSERT_TRUE(project.load(folder));
  ASSERT_GE(project.addExistingMap(writeMap(t / "m1.json", 200.0f, 100.0f), vec2(0.0f)), 0);
  // The offset equals the first map's width, so the two touch and together cover 400 x 100 m.
  ASSERT_GE(project.addExistingMap(writeMap(t / "m2.json", 200.0f, 100.0f), vec2(200.0f, 0.0f)), 0);
  run = runTarvane({"--preview", folder, t / "two.png", "300"});
  EXPECT_EQ(run.code, 0) << run.err;
  // The maps alone would need 75 rows at 300 columns; the 92 expected here show that the sheet is
  // taller than their bare outline.
  EXPECT_EQ(identify(t / "two.png"), "300 x 92");
}

TEST_F(ImageCommands, PreviewReadFailures) {
  const std::string missing = t / "none.json";
  ToolRun run = runTarvane({"--preview", missing, t / "out.png"});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "load failed: cannot open " + missing + ": No such file or directory\n");
  // A folder without project.json.
  run = runTarvane({"--preview", t.folder("plain"), t / "out.png"});
  EXPECT_EQ(run.code, 1);
  // rfind with position 0 only matches at the start, so this tests the prefix and leaves the rest
  // of the message open.
  EXPECT_EQ(run.err.rfind("load failed: ", 0), 0u) << run.err;
  EXPECT_FALSE(fs::exists(t / "out.png"));
}

TEST_F(ImageCommands, SizesOutOfRangeAreUsageErrors) {
  const std::string map = writeMap(t / "m.json", 100.0f, 100.0f);
  for (const std::string size : {"0", "-5", "99999999", "16385", "12px", ""}) {
    // Both commands must refuse a bad size in the same way, down to the same usage text, and
    // before they create the output. No run in these loops may succeed, so one out.png serves for
    // all.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--preview", map, t / "out.png", size},
          std::vector<std::string>{"--make-icon", t / "out.png", size}}) {
      const ToolRun run = runTarvane(args);
      EXPECT_EQ(run.code, 2) << args[0] << " " << size;
      EXPECT_EQ(run.err, kUsage) << args[0] << " " << size;
      EXPECT_FALSE(fs::exists(t / "out.png")) << args[0] << " " << size;
    }
  }
  // Both ends of the range are pictures.
  EXPECT_EQ(runTarvane({"--make-icon", t / "one.png", "1"}).code, 0);
  EXPECT_EQ(identify(t / "one.png"), "1 x 1");
  EXPECT_EQ(runTarvane({"--preview", map, t / "one.png", "1"}).code, 0);
  // The least side of 8 holds for previews in both directions, while an icon may really be one
  // pixel.
  EXPECT_EQ(identify(t / "one.png"), "8 x 8");
}

TEST_F(ImageCommands, TooFewArgumentsGiveThePreviewUsage) {
  // Each list lacks at least its output path. The usage text names only --preview, yet it is the
  // answer for all of these commands.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--preview"},
                                               {"--preview", "m.json"},
                                               {"--illustrations"},
                                               {"--make-icon"},
                                               {"--sign-atlas"},
                                               {"--make-ico"}}) {
    const ToolRun run = runTarvane(args);
    EXPECT_EQ(run.code, 2) << args[0];
    EXPECT_EQ(run.out, "") << args[0];
    EXPECT_EQ(run.err, kUsage) << args[0];
  }
}

TEST_F(ImageCommands, IconFile) {
  const std::string ico = t / "app.ico";
  const ToolRun run = runTarvane({"--make-ico", ico});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out + run.err, "");
  std::string listing;
  ASSERT_TRUE(toolSucceeds({"icotool", "-l", ico}, &listing));
  int images = 0;
  // Counts the images by the "--icon" that icotool prints for each; the search resumes one
  // character on, or it would find the same place forever.
  for (size_t at = listing.find("--icon"); at != std::string::npos;
       at = listing.find("--icon", at + 1))
    ++images;
  EXPECT_EQ(images, 7);
  EXPECT_NE(listing.find("--width=256 --height=256 --bit-depth=32"), std::string::npos);

  // An icon file starts with a 6-byte header and a 16-byte entry per image, so seven images put
  // the first picture at 6 + 7 * 16 = 118.
  const std::string bytes = readBytes(ico);
  ASSERT_GT(bytes.size(), 118u);
  // The length is given because the text holds zero bytes, which would otherwise end it at once.
  // The values are a zero word, type 1 for icons and a count of 7, low byte first.
  EXPECT_EQ(bytes.substr(0, 6), std::string("\0\0\1\0\7\0", 6));
  // The width field is a single byte, so 256 does not fit and is stored as 0.
  const int widths[] = {16, 24, 32, 48, 64, 128, 0};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(uint8_t(bytes[6 + 16 * i]), widths[i]) << i;
  // Reads four bytes, low byte first. The cast to uint8_t comes first because a plain char may be
  // signed, and a byte from 0x80 up would then fill the higher bits with ones.
  auto u32 = [&](size_t at) {
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
  };
  EXPECT_EQ(u32(18), 118u);
  // Each image follows the one before and is a PNG; the last ends the file.
  for (int i = 0; i < 7; ++i) {
    // Within an entry the size is at byte 8 and the offset at byte 12; after the 6-byte header
    // that gives 14 and 18 for the first image.
    const uint32_t size = u32(14 + 16 * i), offset = u32(18 + 16 * i);
    EXPECT_EQ(bytes.substr(offset, 4), "\x89PNG") << i;
    const size_t next = i < 6 ? u32(18 + 16 * (i + 1)) : bytes.size();
    // Equality rules out both gaps and overlaps between images, and bytes left over after the last
    // one.
    EXPECT_EQ(size_t(offset) + size, next) << i;
  }
}

TEST_F(ImageCommands, IconFileThatCannotBeWrittenLeavesNothing) {
  // The folder "missing" is not created, so this target fails for every user, a superuser
  // included.
  std::vector<std::string> targets = {t / "missing/app.ico"};
  const std::string locked = t.folder("locked");
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  // Permissions do not hold for a superuser.
  if (access(locked.c_str(), W_OK) != 0) targets.push_back(locked + "/app.ico");
  for (const std::string& target : targets) {
    const ToolRun run = runTarvane({"--make-ico", target});
    EXPECT_EQ(run.code, 1) << target;
    EXPECT_EQ(run.err, "cannot open " + target + " for writing\n");
    EXPECT_FALSE(fs::exists(target));
  }
  // Looks at the whole folder, so a partly written file under another name would be noticed too.
  EXPECT_TRUE(fs::is_empty(locked));
  fs::permissions(locked, fs::perms::owner_all);
}

TEST_F(ImageCommands, DrawnIconWithoutArt) {
  // Art pictures that are not square are never used.
  RgbaImage odd = RgbaImage::filled(32, 31, 200, 30, 40);
  // This folder lies below the TARVANE_ROOT that the fixture sets, where the program started here
  // looks for its resources.
  const std::string art = t.folder("root/resources/art");
  ASSERT_TRUE(odd.savePng(art + "/logo-32.png"));
  // Size 32 is the one the unusable picture is named for; 64 has no picture of its own.
  for (const char* size : {"64", "32"}) {
    const std::string out = t / (std::string("icon") + size + ".png");
    EXPECT_EQ(runTarvane({"--make-icon", out, size}).code, 0);
    RgbaImage icon;
    ASSERT_TRUE(icon.load(out));
    EXPECT_EQ(std::to_string(icon.width), size);
    // An opaque black corner shows that the icon was drawn: the art is filled with 200, 30, 40.
    EXPECT_EQ(pixelAt(icon, 0, 0), (std::array<int, 4>{0, 0, 0, 255}));
    int lit = 0;
    // Pixels are four bytes each, so steps of 4 visit the red values. One above zero is enough to
    // prove that the icon is not blank.
    for (size_t i = 0; i < icon.pixels.size(); i += 4) lit += icon.pixels[i] > 0;
    EXPECT_GT(lit, 0);
  }
  EXPECT_EQ(runTarvane({"--make-icon", t / "big.png"}).code, 0);
  EXPECT_EQ(identify(t / "big.png"), "1024 x 1024");
}

TEST_F(ImageCommands, Illustrations) {
  for (const char* folder : {"one", "two/deeper"}) {
    // Neither output folder exists beforehand, and the second is two levels deep, so the command
    // has to create the whole path.
    const ToolRun run = runTarvane({"--illustrations", t / folder});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out + run.err, "");
    EXPECT_EQ(identify(t / folder + "/map.png"), "420 x 260");
    EXPECT_EQ(identify(t / folder + "/project.png"), "420 x 260");
  }
  // Compares the files byte for byte: the same drawing must come out on each run, whatever folder
  // it goes to.
  EXPECT_EQ(readBytes(t / "one/map.png"), readBytes(t / "two/deeper/map.png"));
  EXPECT_EQ(readBytes(t / "one/project.png"), readBytes(t / "two/deeper/project.png"));

  // map.png cannot be written (a folder has its name): no project.png.
  t.folder("blocked/map.png");
  EXPECT_EQ(runTarvane({"--illustrations", t / "blocked"}).code, 1);
  EXPECT_FALSE(fs::exists(t / "blocked/project.png"));
  // The output folder cannot be made: a message.
  const std::string file = t.file("afile");
  const ToolRun run = runTarvane({"--illustrations", file + "/sub"});
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err, "");
}

TEST_F(ImageCommands, SignAtlasIsTheAtlasOfTheBuild) {
  // Replaces the fixture's empty root for this test, since the atlas needs the font from the build
  // folder.
  ScopedEnv built{"TARVANE_ROOT", builtRoot()};
  const ToolRun run = runTarvane({"--sign-atlas", t / "atlas.png"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(identify(t / "atlas.png", "%w x %h %[channels]"), "1024 x 1024 srgba");
  RgbaImage written;
  ASSERT_TRUE(written.load(t / "atlas.png"));
  // Builds the atlas a second time inside the test, from the same font. Pixels are compared rather
  // than file bytes, so PNG compression plays no part.
  const SignAtlas atlas = buildSignAtlas(builtRoot() + "/resources/fonts/OpenSans-Bold.ttf", 128);
  EXPECT_EQ(written.pixels, atlas.pixels);
}

TEST_F(ImageCommands, ListAssetsOfOurOwnPacks) {
  ScopedEnv built{"TARVANE_ROOT", builtRoot()};
  ToolRun run = runTarvane({"--list-assets"});
  EXPECT_EQ(run.code, 0) << run.out;
  EXPECT_EQ(run.err, "");
  // The name may contain spaces but not begin with one, which fixes the gap before it at exactly
  // two.
  const std::regex line(
      R"( *\d+\.\d x +\d+\.\d x +\d+\.\d m  +\d+ tris  +\d+ tex  [^ ].*  \[\.obj\])");
  const std::regex summary(R"((\d+) models loaded, 0 failed \(of (\d+) in catalog\))");
  std::istringstream lines(run.out);
  std::vector<std::string> all;
  for (std::string l; std::getline(lines, l);) all.push_back(l);
  ASSERT_GE(all.size(), 2u);
  // The match keeps positions in the string it was run on, not copies. That string is the last
  // element of all, so all must not change while m is in use.
  std::smatch m;
  ASSERT_TRUE(std::regex_match(all.back(), m, summary)) << all.back();
  EXPECT_EQ(m[1], m[2]);
  // Each loaded model has one line and the summary is the extra one.
  EXPECT_EQ(std::stoul(m[1]), all.size() - 1);
  for (size_t i = 0; i + 1 < all.size(); ++i) EXPECT_TRUE(std::regex_match(all[i], line)) << all[i];
  EXPECT_NE(run.out.find("  Vegetation/tree_default  [.obj]\n"), std::string::npos);

  // A filter that no id contains: only the summary, with the whole catalogue.
  run = runTarvane({"--list-assets", "no such model"});
  EXPECT_EQ(run.code, 0);
  // m[2] is still valid although run has been replaced, because its text lives in all and not in
  // run.out.
  EXPECT_EQ(run.out, "0 models loaded, 0 failed (of " + std::string(m[2]) + " in catalog)\n");
}

TEST_F(ImageCommands, ListAssetsReportsBrokenModels) {
  // The catalogue must count 1 below, so the licence text beside the model is not taken for a
  // model.
  t.file("root/assets/Vegetation/License.txt", "CC0");
  t.file("root/assets/Vegetation/broken.obj", "this is no model\n");
  const ToolRun run = runTarvane({"--list-assets"});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.out.rfind("FAIL  Vegetation/broken", 0), 0u) << run.out;
  // The leading line break ties the count to the start of a line, so "10 models loaded" could not
  // pass as 0.
  EXPECT_NE(run.out.find("\n0 models loaded, 1 failed (of 1 in catalog)\n"), std::string::npos)
      << run.out;
}
