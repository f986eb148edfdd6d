#include "kit/ui/fonts.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <string>

#include "support/imgui_harness.h"
#include "support/temp_folder.h"

using namespace tarvane;
namespace fs = std::filesystem;

namespace {

const std::string kOpenSans = "/usr/share/fonts/truetype/open-sans/";
const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The file a face was added from, and the fonts merged into it, as the
// atlas lists them before it is built.
std::string fontName(const ImFont* font) {
  for (const ImFontConfig& c : ImGui::GetIO().Fonts->ConfigData)
    if (c.DstFont == font && !c.MergeMode) return c.Name;
  return "null";
}
int merges(const ImFont* font) {
  int n = 0;
  for (const ImFontConfig& c : ImGui::GetIO().Fonts->ConfigData)
    if (c.DstFont == font && c.MergeMode) ++n;
  return n;
}

// A fresh atlas and interface state per test, the system font lists
// replaced by files of the test's own folder.
struct FontsTest : testing::Test {
  ImGuiHarness ui;
  TempFolder dir;

  FontsTest() { fontCandidates() = FontCandidates{{dir / "no-symbols.ttf"}, {dir / "no-cjk.ttc"}}; }

  // Copies a packaged font into the test's resource root.
  void face(const std::string& from, const std::string& as) {
    fs::create_directories(dir.path / "resources/fonts");
    fs::copy_file(from, dir.path / "resources/fonts" / as);
  }
  std::string copy(const std::string& from, const std::string& as) {
    fs::copy_file(from, dir.path / as);
    return dir / as;
  }
  // The atlas bakes every added face; a face it cannot read fails here.
  void bake() {
    ui.buildFonts();
    EXPECT_TRUE(ImGui::GetIO().Fonts->IsBuilt());
    ui.beginFrame();
    ImGui::TextUnformatted("Kreuzung \xe2\x86\x92 Nord");
    ui.endFrame();
  }
};

}  // namespace

TEST_F(FontsTest, NothingToLoadGivesTheBuiltInFontEverywhere) {
  loadFonts(dir.str());
  const UiFonts& f = uiFonts();
  ASSERT_NE(f.regular, nullptr);
  EXPECT_EQ(fontName(f.regular).rfind("ProggyClean", 0), 0u) << fontName(f.regular);
  EXPECT_EQ(f.semiBold, f.regular);
  EXPECT_EQ(f.bold, f.regular);
  EXPECT_EQ(f.display, f.regular);
  EXPECT_EQ(ImGui::GetIO().FontDefault, f.regular);
  bake();
}

TEST_F(FontsTest, MissingFacesFallBackInOrder) {
  struct Case {
    const char* name;
    bool regular, semiBold, bold, symbols;
    // Expected faces by debug name prefix; "=x" means the same font as member x.
    const char* wantSemiBold;
    const char* wantBold;
  };
  const Case cases[] = {
      {"regular only", true, false, false, false, "=regular", "=regular"},
      {"semibold without bold", true, true, false, false, "OpenSans-SemiBold", "=semiBold"},
      {"regular only, symbol font", true, false, false, true, "DejaVuSans", "DejaVuSans"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder root;
    ImGuiHarness own;  // a fresh atlas and state per case
    EXPECT_EQ(uiFonts().regular, nullptr);
    fs::create_directories(root.path / "resources/fonts");
    if (c.regular)
      fs::copy_file(kOpenSans + "OpenSans-Regular.ttf",
                    root.path / "resources/fonts/OpenSans-Regular.ttf");
    if (c.semiBold)
      fs::copy_file(kOpenSans + "OpenSans-Semibold.ttf",
                    root.path / "resources/fonts/OpenSans-SemiBold.ttf");
    fontCandidates() = FontCandidates{{root / "missing.ttf"}, {root / "no-cjk.ttc"}};
    if (c.symbols) {
      fs::copy_file(kDejaVu, root.path / "DejaVuSans.ttf");
      fontCandidates().symbols.push_back(root / "DejaVuSans.ttf");
    }
    loadFonts(root.str());
    const UiFonts& f = uiFonts();
    EXPECT_EQ(fontName(f.regular).rfind("OpenSans-Regular", 0), 0u) << fontName(f.regular);
    auto check = [&](ImFont* got, const std::string& want) {
      if (want == "=regular") {
        EXPECT_EQ(got, f.regular);
      } else if (want == "=semiBold") {
        EXPECT_EQ(got, f.semiBold);
      } else {
        EXPECT_EQ(fontName(got).rfind(want, 0), 0u) << fontName(got);
      }
    };
    check(f.semiBold, c.wantSemiBold);
    check(f.bold, c.wantBold);
    if (c.symbols) {
      EXPECT_NE(f.semiBold, f.bold);  // each loaded alone
      EXPECT_GE(merges(f.regular), 1);
      EXPECT_EQ(merges(f.bold), 0);
    }
    // No display face in the folder: the bold one serves.
    EXPECT_EQ(f.display, f.bold);
    own.buildFonts();
    EXPECT_TRUE(ImGui::GetIO().Fonts->IsBuilt());
  }
}

TEST_F(FontsTest, PathsThatCannotBeQueriedCountAsMissing) {
  // A link to itself cannot be resolved, and a name longer than any file
  // system allows cannot be asked about: neither ends the start.
  fs::create_symlink(dir / "loop.ttf", dir.path / "loop.ttf");
  const std::string symbols = copy(kDejaVu, "DejaVuSans.ttf");
  fontCandidates().symbols = {dir / "loop.ttf", symbols};
  fontCandidates().cjk = {dir / std::string(300, 'c')};
  const std::string root = dir / std::string(300, 'r');
  EXPECT_NO_THROW(loadFonts(root));
  const UiFonts& f = uiFonts();
  EXPECT_EQ(fontName(f.regular).rfind("DejaVuSans", 0), 0u) << fontName(f.regular);

  uiFonts() = UiFonts{};
  fontCandidates().symbols = {dir / "loop.ttf"};
  EXPECT_NO_THROW(loadFonts(dir / "loop.ttf"));
  EXPECT_EQ(fontName(uiFonts().regular).rfind("ProggyClean", 0), 0u);
  bake();
}

TEST_F(FontsTest, TheCjkFileIsReadOncePerInterface) {
  ASSERT_TRUE(cjkFontBytes().empty());
  face(kOpenSans + "OpenSans-Regular.ttf", "OpenSans-Regular.ttf");
  const std::string first = copy(kDejaVu, "first-cjk.ttf");
  const auto firstSize = fs::file_size(first);
  fontCandidates().cjk = {dir / "missing.ttc", first};
  loadFonts(dir.str());
  EXPECT_EQ(cjkFontBytes().size(), firstSize);
  bake();

  // Gone from disk and another candidate named: the kept bytes still serve
  // a fresh atlas of the same interface.
  fs::remove(first);
  const std::string second = copy(kOpenSans + "OpenSans-Bold.ttf", "second-cjk.ttf");
  fontCandidates().cjk = {second};
  {
    ImGuiHarness again;
    attachInterfaceState(ui.state);
    loadFonts(dir.str());
    EXPECT_EQ(cjkFontBytes().size(), firstSize);
    again.buildFonts();
    EXPECT_TRUE(ImGui::GetIO().Fonts->IsBuilt());
  }

  // Another interface keeps bytes of its own.
  ImGuiHarness other;
  fontCandidates() = FontCandidates{{}, {second}};
  loadFonts(dir.str());
  EXPECT_EQ(cjkFontBytes().size(), fs::file_size(second));
  EXPECT_EQ(ui.state.fonts.cjkBytes.size(), firstSize);
  other.buildFonts();
  EXPECT_TRUE(ImGui::GetIO().Fonts->IsBuilt());
}

TEST_F(FontsTest, TheBuildsResourceRootLoadsTheThreeFaces) {
  fontCandidates().symbols = {kDejaVu};
  loadFonts(TARVANE_BIN_DIR);
  const UiFonts& f = uiFonts();
  EXPECT_EQ(fontName(f.regular).rfind("OpenSans-Regular", 0), 0u) << fontName(f.regular);
  EXPECT_EQ(fontName(f.semiBold).rfind("OpenSans-SemiBold", 0), 0u) << fontName(f.semiBold);
  EXPECT_EQ(fontName(f.bold).rfind("OpenSans-Bold", 0), 0u) << fontName(f.bold);
  EXPECT_EQ(f.display, f.bold);
  EXPECT_EQ(ImGui::GetIO().FontDefault, f.regular);
  // The symbol font; the test's CJK candidate does not exist.
  EXPECT_EQ(merges(f.regular), 1);
  bake();
  // The symbol font fills what the face lacks: an arrow.
  EXPECT_NE(f.regular->FindGlyphNoFallback(0x2192), nullptr);
  EXPECT_EQ(f.regular->FontSize, 15.0f);
}
