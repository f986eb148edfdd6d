/*
 * Checks the colours and style values that applyTheme sets, the lightness mirroring of linework,
 * the severity, pass and fail colours, and the vertices of severity markers. Theme and colour-safe
 * switch belong to the interface that is current, so a test sets them through applyTheme and
 * colourSafeFlag and then reads them back through the getters. Tests that need packed colours or a
 * draw list do so between beginFrame and endFrame. The fixture puts the dark theme and the normal
 * colours back when a test ends.
 */
#include "kit/ui/theme.h"

#include <gtest/gtest.h>

#include "support/imgui_harness.h"

using namespace tarvane;

namespace {

// The text in what names the colour in a failure message, since the four channel checks would
// otherwise look alike.
void expectColour(const ImVec4& c, float r, float g, float b, float a, const char* what) {
  EXPECT_FLOAT_EQ(c.x, r) << what;
  EXPECT_FLOAT_EQ(c.y, g) << what;
  EXPECT_FLOAT_EQ(c.z, b) << what;
  EXPECT_FLOAT_EQ(c.w, a) << what;
}

ImVec4 unpack(ImU32 c) { return ImGui::ColorConvertU32ToFloat4(c); }

// A packed colour holds 8 bits a channel, so a channel may come back up to one step of 1/255 away.
// For example 0.47 is stored as 120 and reads back as 0.4706, which an exact comparison would
// reject.
void expectPacked(ImU32 c, float r, float g, float b, float a) {
  const ImVec4 v = unpack(c);
  EXPECT_NEAR(v.x, r, 1.0f / 255.0f);
  EXPECT_NEAR(v.y, g, 1.0f / 255.0f);
  EXPECT_NEAR(v.z, b, 1.0f / 255.0f);
  EXPECT_NEAR(v.w, a, 1.0f / 255.0f);
}

struct ThemeTest : testing::Test {
  ImGuiHarness ui;
  // The body of the destructor runs before the member ui is destroyed, so both calls still have an
  // interface to act on.
  ~ThemeTest() override {
    *colourSafeFlag() = false;
    applyTheme(true, false);
  }
};

}  // namespace

TEST_F(ThemeTest, EachInterfaceKeepsItsOwnThemeAndColourSafeSwitch) {
  applyTheme(false, true);
  *colourSafeFlag() = true;
  {
    ImGuiHarness other;  // current until it ends
    // An interface that applyTheme has not reached yet reads as all zeros, alpha included, and
    // takes nothing over from the outer one.
    expectColour(themeColours().background, 0.0f, 0.0f, 0.0f, 0.0f, "not yet themed");
    EXPECT_FALSE(*colourSafeFlag());
    applyTheme(true, false);
    EXPECT_FALSE(lineworkDarkFlag().dark);
    expectColour(severityColour(0), 1.0f, 0.36f, 0.32f, 1.0f, "normal error colour");
  }
  // With the inner harness gone the outer interface is current again, and its light theme, dark
  // paper and colour-safe switch must have outlived the inner applyTheme(true, false).
  expectColour(themeColours().background, 1.0f, 1.0f, 1.0f, 1.0f, "light background");
  EXPECT_TRUE(lineworkDarkFlag().dark);
  expectColour(severityColour(0), 0.84f, 0.37f, 0.0f, 1.0f, "colour-safe error colour");
}

TEST_F(ThemeTest, LightInterfaceWithDarkLineworkPaper) {
  // The two arguments are independent: the first makes the interface dark, the second the linework
  // paper. This mixed case would show one being used for the other.
  applyTheme(false, true);
  EXPECT_FALSE(isDarkTheme());
  const ThemeColours& t = themeColours();
  expectColour(t.accent, 0.04f, 0.04f, 0.05f, 1.0f, "accent");
  expectColour(t.text, 0.07f, 0.08f, 0.1f, 1.0f, "text");
  expectColour(t.background, 1.0f, 1.0f, 1.0f, 1.0f, "background");
  expectColour(t.danger, 0.8f, 0.2f, 0.14f, 1.0f, "danger");
  const LineworkPalette& paper = lineworkDarkFlag();
  EXPECT_TRUE(paper.dark);
  expectColour(paper.background, 0.0f, 0.0f, 0.0f, 1.0f, "paper");
  expectColour(paper.line, 0.74f, 0.83f, 1.0f, 1.0f, "line");
  expectColour(paper.labelBg, 0.05f, 0.06f, 0.08f, 0.9f, "labelBg");

  // GetStyle returns a reference, so the checks after the second applyTheme below read the new
  // values through the same name.
  const ImGuiStyle& style = ImGui::GetStyle();
  EXPECT_EQ(style.FrameBorderSize, 1.0f);
  EXPECT_EQ(style.WindowBorderSize, 1.0f);
  EXPECT_EQ(style.FramePadding.x, 7.0f);
  EXPECT_EQ(style.ItemSpacing.y, 5.0f);
  expectColour(style.Colors[ImGuiCol_WindowBg], 1.0f, 1.0f, 1.0f, 0.97f, "WindowBg");
  // Hovered headers and the selected tab use the accent's own channels and differ in alpha alone,
  // 0.09 against 0.16.
  expectColour(style.Colors[ImGuiCol_HeaderHovered], 0.04f, 0.04f, 0.05f, 0.09f, "HeaderHovered");
  expectColour(style.Colors[ImGuiCol_TabActive], 0.04f, 0.04f, 0.05f, 0.16f, "selected tab");
  expectColour(style.Colors[ImGuiCol_NavHighlight], 0.04f, 0.04f, 0.05f, 1.0f, "nav cursor");
  expectColour(style.Colors[ImGuiCol_ModalWindowDimBg], 0.05f, 0.07f, 0.12f, 0.35f, "dim");

  // Back to dark: the preset's own colours go, ours come back.
  applyTheme(true, false);
  EXPECT_TRUE(isDarkTheme());
  EXPECT_FALSE(lineworkDarkFlag().dark);
  expectColour(lineworkDarkFlag().background, 0.985f, 0.99f, 1.0f, 1.0f, "light paper");
  EXPECT_EQ(style.FrameBorderSize, 0.0f);
  EXPECT_EQ(style.WindowBorderSize, 0.0f);
  expectColour(style.Colors[ImGuiCol_PopupBg], 0.05f, 0.052f, 0.06f, 0.99f, "PopupBg");
  expectColour(style.Colors[ImGuiCol_TableRowBgAlt], 1.0f, 1.0f, 1.0f, 0.025f, "row alt");
}

// On dark paper the same shift, 1 - 2 x luma, is added to the three channels and the result
// clamped, which keeps the hue where nothing clamps. Grey 0.2 has luma 0.2, so it shifts by 0.6 to
// 0.8. Alpha passes through.
TEST_F(ThemeTest, LineworkColourMirrorsLightnessOnDarkPaperOnly) {
  struct Case {
    ImVec4 in, out;
  };
  const Case dark[] = {
      {{0.2f, 0.2f, 0.2f, 0.3f}, {0.8f, 0.8f, 0.8f, 0.3f}},
      {{0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}},
      {{1.0f, 1.0f, 1.0f, 0.5f}, {0.0f, 0.0f, 0.0f, 0.5f}},
      {{0.5f, 0.5f, 0.5f, 1.0f}, {0.5f, 0.5f, 0.5f, 1.0f}},
      // Pure red: luma 0.299, shift 0.402; red clamps at 1.
      {{1.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 0.402f, 0.402f, 1.0f}},
  };
  applyTheme(true, true);
  for (const Case& c : dark) {
    const ImVec4 got = lineworkColour(c.in);
    EXPECT_NEAR(got.x, c.out.x, 1e-5f);
    EXPECT_NEAR(got.y, c.out.y, 1e-5f);
    EXPECT_NEAR(got.z, c.out.z, 1e-5f);
    EXPECT_EQ(got.w, c.out.w);
  }
  applyTheme(true, false);
  for (const Case& c : dark) {
    // On light paper the colour must come back untouched, hence exact equality here and a
    // tolerance above.
    const ImVec4 got = lineworkColour(c.in);
    EXPECT_EQ(got.x, c.in.x);
    EXPECT_EQ(got.y, c.in.y);
    EXPECT_EQ(got.z, c.in.z);
    EXPECT_EQ(got.w, c.in.w);
  }
}

TEST_F(ThemeTest, SeverityPassAndFailFollowTheColourSafeSwitch) {
  ui.beginFrame();
  // Any severity but error and warning colours like a note.
  for (int severity : {2, 5, -1})
    expectColour(severityColour(severity), 0.55f, 0.75f, 1.0f, 1.0f, "note");
  expectColour(severityColour(0), 1.0f, 0.36f, 0.32f, 1.0f, "error");
  expectPacked(passColour(1.0f), 0.47f, 1.0f, 0.55f, 1.0f);
  // The argument of passColour and failColour comes out as the alpha, here 0.5.
  expectPacked(failColour(0.5f), 1.0f, 0.35f, 0.31f, 0.5f);

  *colourSafeFlag() = true;
  expectPacked(passColour(1.0f), 0.0f, 0.62f, 0.95f, 1.0f);
  expectPacked(failColour(1.0f), 0.9f, 0.4f, 0.0f, 1.0f);
  expectColour(severityColour(1), 0.94f, 0.89f, 0.26f, 1.0f, "safe warning");
  expectColour(severityColour(-1), 0.34f, 0.71f, 0.91f, 1.0f, "safe note");
  ui.endFrame();
}

TEST_F(ThemeTest, SeverityMarkerShapesAndTheMarkFromFourAndAHalfPixels) {
  ui.beginFrame();
  ImDrawList* list = ImGui::GetForegroundDrawList();
  auto vertices = [&](int severity, float size) {
    // The foreground list keeps growing through the frame, so a marker's own vertices are the
    // difference in size around its call.
    const int before = list->VtxBuffer.Size;
    drawSeverityMarker(list, ImVec2(100.0f, 100.0f), size, severity, 1.0f);
    return list->VtxBuffer.Size - before;
  };
  // Triangle and square have a fixed vertex count; the mark adds to it.
  const int triangle = vertices(1, 4.0f);
  const int square = vertices(5, 4.0f);
  EXPECT_GT(triangle, 0);
  EXPECT_GT(square, triangle);
  // The limit is inclusive: 4.5 already draws the mark and 4.0 does not. Severity 1 gives the
  // triangle, while 5, -1 and 7 share the square.
  EXPECT_GT(vertices(1, 4.5f), triangle);
  EXPECT_GT(vertices(-1, 4.5f), square);
  EXPECT_EQ(vertices(7, 4.0f), square);
  ui.endFrame();
}
