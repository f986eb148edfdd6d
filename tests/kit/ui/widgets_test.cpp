/*
 * Draws the kit's widgets in one fixed window and checks their sizes, the vertices they add and
 * the clicks they report. A test hands its drawing code to kitFrame for a single frame or to
 * clickOn for the frames of a click, and both pass it through content to drawFrame, which calls it
 * inside the window. Tests that click first draw a frame to learn where the widget will stand.
 * Expected numbers depend on the 15 px font and on line drawing without anti-aliasing, both set by
 * the fixture.
 */
#include "kit/ui/widgets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "kit/ui/fonts.h"
#include "kit/ui/theme.h"
#include "model/enums.h"
#include "model/profile.h"
#include "render/asset_catalog.h"
#include "support/ui_fixture.h"

using namespace tarvane;

namespace {

// The kit in one fixed window, at the built-in face baked at 15 px, lines
// without anti-aliasing.
struct WidgetsTest : testing::Test, UiFixture {
  std::function<void()> content;  // what the window holds this frame
  ImGuiWindowFlags flags = 0;

  WidgetsTest() {
    ImFontConfig config;
    config.SizePixels = 15.0f;
    ImGui::GetIO().Fonts->AddFontDefault(&config);
    // Outside the window, so that no widget is hovered until a test moves the pointer there.
    ImGui::GetIO().MousePos = ImVec2(-100.0f, -100.0f);
    applyTheme(true, false);
    // Faces another test loaded belong to a context that is gone.
    uiFonts() = UiFonts{};
  }

  void drawFrame() override {
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(400.0f, 300.0f));
    ImGui::Begin("Kit", nullptr, flags);
    // The library resets a window's draw list flags when the window begins a new frame, so they
    // are cleared here each time. Without anti-aliasing a line is a plain quad of four vertices,
    // which the vertex counts and indices in the tests rely on.
    ImGui::GetWindowDrawList()->Flags = ImDrawListFlags_None;
    if (content) content();
    ImGui::End();
  }
  // One frame: draw runs inside the window "Kit" at (0, 0), 400 x 300.
  void kitFrame(const std::function<void()>& draw, ImGuiWindowFlags windowFlags = 0) {
    content = draw;
    flags = windowFlags;
    frame();
    // Draw code usually refers to locals of the test, so it must not stay behind for a later
    // frame.
    content = nullptr;
    flags = 0;
  }

  // A click at point and one frame more, the pointer then taken away.
  // Returns on which frames draw reported true.
  std::vector<bool> clickOn(ImVec2 point, const std::function<bool()>& draw) {
    std::vector<bool> results;
    // Content stays set over all frames of the click, because the library ties press and release
    // together by the widget's id and the widget has to be drawn in both. One result is kept per
    // frame drawn.
    content = [&] { results.push_back(draw()); };
    click(point);
    frame();
    content = nullptr;
    moveTo(ImVec2(-100.0f, -100.0f));
    return results;
  }

  // To be called while the window is open, as it reads the current window's list. The start is
  // kept as an index because drawing may move the buffer, and the vertices are copied out because
  // the next frame clears it.
  std::vector<ImDrawVert> added(const std::function<void()>& draw) {
    ImDrawList* list = ImGui::GetWindowDrawList();
    const int from = list->VtxBuffer.Size;
    draw();
    return std::vector<ImDrawVert>(list->VtxBuffer.begin() + from, list->VtxBuffer.end());
  }
};

// Comparing this with 1 catches a click that is missed as well as one reported in several frames.
int count(const std::vector<bool>& v) { return int(std::count(v.begin(), v.end(), true)); }

}  // namespace

TEST_F(WidgetsTest, IconButtonAutomaticSizeAtFont15) {
  ImVec2 size, origin;
  std::vector<ImDrawVert> drawn;
  kitFrame([&] {
    // A failing ASSERT leaves only this lambda; the checks after kitFrame still run, then on the
    // initial values.
    ASSERT_FLOAT_EQ(ImGui::GetFontSize(), 15.0f);
    origin = ImGui::GetCursorScreenPos();
    drawn =
        added([] { iconButton("plus", IconPlus, "", ImVec2(0.0f, 0.0f), ButtonPlain, nullptr); });
    size = ImGui::GetItemRectSize();
  });
  // The width is the 16 px icon plus 24 of padding, the height the 15 px font plus 16.
  EXPECT_EQ(size.x, 40.0f);
  EXPECT_EQ(size.y, 31.0f);
  // After the background's four corners, the plus of a 16 px icon: two
  // strokes 0.8 x 16 long, centred on the button.
  ASSERT_EQ(drawn.size(), 12u);
  // The bounds start inverted so that the first vertex replaces them all. The loop skips the four
  // background corners; the strokes' extent is then 0.8 x 16 = 12.8 both ways.
  float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
  for (std::size_t i = 4; i < drawn.size(); ++i) {
    left = std::min(left, drawn[i].pos.x);
    right = std::max(right, drawn[i].pos.x);
    top = std::min(top, drawn[i].pos.y);
    bottom = std::max(bottom, drawn[i].pos.y);
  }
  EXPECT_NEAR(right - left, 12.8f, 1e-3f);
  EXPECT_NEAR(bottom - top, 12.8f, 1e-3f);
  // Lines stand half a pixel further, on the pixel centres.
  EXPECT_NEAR((left + right) / 2.0f, origin.x + 20.0f + 0.5f, 1e-3f);
  EXPECT_NEAR((top + bottom) / 2.0f, origin.y + 15.5f + 0.5f, 1e-3f);
}

TEST_F(WidgetsTest, IconButtonSizes) {
  kitFrame([&] {
    const float label = ImGui::CalcTextSize("Open").x;
    // A zero in size means automatic for that axis alone, so a fixed width keeps the height of 31
    // and a fixed height the width of 40. A null label and an empty one both give the icon-only
    // width.
    const struct {
      const char* label;
      ImVec2 size;
      ImVec2 expected;
    } cases[] = {
        {"Open", ImVec2(0.0f, 0.0f), ImVec2(16.0f + 24.0f + 8.0f + label, 31.0f)},
        {nullptr, ImVec2(0.0f, 0.0f), ImVec2(40.0f, 31.0f)},
        {"Open", ImVec2(120.0f, 0.0f), ImVec2(120.0f, 31.0f)},
        {"", ImVec2(0.0f, 50.0f), ImVec2(40.0f, 50.0f)},
    };
    int id = 0;
    for (const auto& c : cases) {
      // The cases share the id "b", so each needs a scope of its own. The increment has happened
      // by the time a check prints id: the first case reports 1.
      ImGui::PushID(id++);
      iconButton("b", IconFolder, c.label, c.size, ButtonAccent, "tip");
      EXPECT_EQ(ImGui::GetItemRectSize().x, c.expected.x) << id;
      EXPECT_EQ(ImGui::GetItemRectSize().y, c.expected.y) << id;
      ImGui::PopID();
    }
  });
}

TEST_F(WidgetsTest, IconButtonReportsItsClick) {
  ImVec2 at;
  // An empty frame gives the place of the first item, which is where the button stands once
  // clickOn draws it alone.
  kitFrame([&] { at = ImGui::GetCursorScreenPos(); });
  const auto results = clickOn(ImVec2(at.x + 10.0f, at.y + 10.0f), [] {
    return iconButton("ok", IconTick, "OK", ImVec2(0.0f, 0.0f), ButtonOutlined, "Confirm");
  });
  EXPECT_EQ(count(results), 1);
}

TEST_F(WidgetsTest, ToolbarButtonWidths) {
  // The interface scale is not part of the fixture, so the test puts it back itself at the end.
  const float saved = interfaceScale();
  kitFrame([&] {
    // Height is taken as given and only the minimum width is multiplied by the scale: 50 at scale
    // 2 gives 100 wide and still 32 high. Without a label or a minimum the button is as wide as it
    // is high.
    const struct {
      const char* label;
      float scale;
      float height;
      float minWidth;
      bool square;
    } cases[] = {
        {"", 1.0f, 32.0f, 0.0f, true},   {nullptr, 1.0f, 45.0f, 0.0f, true},
        {"", 2.0f, 64.0f, 0.0f, true},   {"", 1.0f, 32.0f, 50.0f, false},
        {"", 2.0f, 32.0f, 50.0f, false},
    };
    int id = 0;
    for (const auto& c : cases) {
      setInterfaceScale(c.scale);
      ImGui::PushID(id++);
      toolbarButton("##t", IconUndo, c.label, false, nullptr, true, c.height, c.minWidth);
      const ImVec2 size = ImGui::GetItemRectSize();
      EXPECT_EQ(size.y, c.height) << id;
      EXPECT_EQ(size.x, c.square ? c.height : c.minWidth * c.scale) << id;
      ImGui::PopID();
    }
    // With a label: 10 + icon + 7 + label + 12, at least the minimum.
    setInterfaceScale(1.0f);
    toolbarButton("##l", IconRoad, "Roads", true, "Roads", true, 32.0f, 0.0f, 17.0f);
    // The label is measured at 13.5 px rather than at the window's font size of 15, so
    // CalcTextSize would give the wrong width here.
    const float label = ImGui::GetFont()->CalcTextSizeA(13.5f, 1e9f, 0.0f, "Roads").x;
    EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().x, 10.0f + 17.0f + 7.0f + label + 12.0f);
    toolbarButton("##m", IconRoad, "Roads", false, nullptr, true, 32.0f, 200.0f, 17.0f);
    EXPECT_EQ(ImGui::GetItemRectSize().x, 200.0f);
  });
  setInterfaceScale(saved);
}

TEST_F(WidgetsTest, ToolbarButtonClicksOnlyWhileEnabled) {
  ImVec2 at;
  kitFrame([&] { at = ImGui::GetCursorScreenPos(); });
  // The middle of a 32 px square button without a label.
  const ImVec2 point(at.x + 16.0f, at.y + 16.0f);
  for (bool enabled : {true, false}) {
    const auto results = clickOn(
        point, [&] { return toolbarButton("##t", IconUndo, "", false, "Undo", enabled, 32.0f); });
    EXPECT_EQ(count(results), enabled ? 1 : 0) << enabled;
  }
}

TEST_F(WidgetsTest, CheckOptionFlipsOncePerClick) {
  ImVec2 at;
  kitFrame([&] { at = ImGui::GetCursorScreenPos(); });
  bool value = false;
  // Well to the right of the row's start, so the row has to take clicks along its length and not
  // just at its left end.
  const ImVec2 point(at.x + 100.0f, at.y + 8.0f);
  auto row = [&] {
    return checkOption("snap", "Snap to grid", "Points land on the grid.", &value);
  };
  auto results = clickOn(point, row);
  EXPECT_EQ(count(results), 1);
  EXPECT_TRUE(value);
  // The second click has to undo the first; a row that only ever set the value would pass the
  // first round.
  results = clickOn(point, row);
  EXPECT_EQ(count(results), 1);
  EXPECT_FALSE(value);
  // Drawn without a click, it stays.
  kitFrame([&] { EXPECT_FALSE(row()); });
  EXPECT_FALSE(value);
}

TEST_F(WidgetsTest, OptionRowsGrowWithTheirDescription) {
  ImVec2 at;
  bool selected = false;
  kitFrame([&] {
    // Rows advance the cursor by their height plus the item spacing.
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    float y = ImGui::GetCursorScreenPos().y;
    radioOption("a", "Plain", "", false);
    // A row without a description is the font size plus 8, so 23 px. A description adds its own
    // line height and 2 more.
    EXPECT_FLOAT_EQ(ImGui::GetCursorScreenPos().y - y, 15.0f + 8.0f + spacing);
    y = ImGui::GetCursorScreenPos().y;
    at = ImGui::GetCursorScreenPos();
    radioOption("b", "Described", "One line.", true);
    const float line = ImGui::CalcTextSize("One line.").y;
    EXPECT_FLOAT_EQ(ImGui::GetCursorScreenPos().y - y, 15.0f + 8.0f + line + 2.0f + spacing);
  });
  // A radio row reports the click and leaves the choice to the caller.
  const auto results = clickOn(ImVec2(at.x + 50.0f, at.y + 5.0f), [&] {
    // Row "a" is drawn again only to push "b" down to the position measured above; without it the
    // click would miss.
    radioOption("a", "Plain", "", false);
    return radioOption("b", "Described", "One line.", selected);
  });
  EXPECT_EQ(count(results), 1);
  EXPECT_FALSE(selected);
}

// The lane widths add up to zero, so scaling by their sum would give infinite or undefined
// positions. The item must still take the full size asked for.
TEST_F(WidgetsTest, StripOfZeroWidthLanesStaysFinite) {
  Profile profile;
  profile.lanes.resize(2);
  profile.lanes[0].width = 0.0f;
  profile.lanes[1].width = 0.0f;
  profile.marks = {MarkSolidWhite, MarkDashedWhite, MarkSolidWhite};
  kitFrame([&] {
    const auto v = added([&] { drawStrip(profile, 120.0f, 10.0f); });
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(v.empty());
    for (const ImDrawVert& x : v) {
      EXPECT_TRUE(std::isfinite(x.pos.x));
      EXPECT_TRUE(std::isfinite(x.pos.y));
    }
    EXPECT_EQ(ImGui::GetItemRectSize().x, 120.0f);
    EXPECT_EQ(ImGui::GetItemRectSize().y, 10.0f);
  });
}

// Widths 3 and 1 share 100 px, 25 px to the unit, so the inner boundary lies at 75. There is one
// marking more than there are lanes: left edge, boundary, right edge.
TEST_F(WidgetsTest, StripSpreadsLanesAndColoursMarkings) {
  Profile profile;
  profile.lanes.resize(2);
  profile.lanes[0].width = 3.0f;
  profile.lanes[1].width = 1.0f;
  profile.lanes[1].type = LaneSidewalk;
  profile.marks = {MarkNone, MarkDoubleYellow, MarkSolidWhite};
  kitFrame([&] {
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const auto v = added([&] { drawStrip(profile, 100.0f, 10.0f); });
    // Two fills, then two lines (boundary 0 has none), which the library
    // moves half a pixel onto the pixel centres.
    ASSERT_EQ(v.size(), 16u);
    // Vertices come in fours: 0 to 3 and 4 to 7 are the lane fills, 8 to 11 the yellow line and 12
    // to 15 the white one. Within a fill, the third vertex is the corner opposite the first.
    EXPECT_FLOAT_EQ(v[0].pos.x, p.x);
    EXPECT_FLOAT_EQ(v[2].pos.x, p.x + 75.0f);
    EXPECT_FLOAT_EQ(v[6].pos.x, p.x + 100.0f);
    const float* sidewalk = laneType(LaneSidewalk)->colour;
    EXPECT_EQ(v[4].col, ImGui::GetColorU32(ImVec4(sidewalk[0], sidewalk[1], sidewalk[2], 1.0f)));
    EXPECT_EQ(v[8].col, IM_COL32(240, 190, 40, 255));
    EXPECT_NEAR(v[8].pos.x, p.x + 75.0f + 0.5f, 0.51f);
    EXPECT_EQ(v[12].col, IM_COL32(240, 240, 240, 255));
    EXPECT_NEAR(v[12].pos.x, p.x + 100.0f + 0.5f, 0.51f);
  });
}

TEST_F(WidgetsTest, SameLineOnlyWhenTheNextItemFits) {
  kitFrame([&] {
    const struct {
      const char* label;
      bool boxed;
      bool sameLine;
    } cases[] = {
        {"Short", false, true},
        {"A label far too long to stand beside it##x", false, false},
        {"Grid", true, true},
        {"Another label far too long to fit beside##y", true, false},
    };
    for (const auto& c : cases) {
      ImGui::Button("First button here");
      // The labels themselves are never drawn. If sameLineIfFits stays on the line, the cursor is
      // still at the button's top; otherwise it has moved below.
      const float y = ImGui::GetItemRectMin().y;
      sameLineIfFits(c.label, c.boxed);
      EXPECT_EQ(ImGui::GetCursorScreenPos().y == y, c.sameLine) << c.label;
      // Ends the line in either case, so that the next button does not start beside this one.
      ImGui::NewLine();
    }
  });
}

TEST_F(WidgetsTest, CaptionIsUpperCasedAndSpaced) {
  float lower = 0.0f, upper = 0.0f;
  kitFrame([&] {
    spacedCaption("road", ImVec4(1, 1, 1, 1));
    lower = ImGui::GetItemRectSize().x;
    // The 11.5 px text height plus 4.
    EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().y, 15.5f);
    spacedCaption("ROAD", ImVec4(1, 1, 1, 1));
    upper = ImGui::GetItemRectSize().x;
  });
  EXPECT_FLOAT_EQ(lower, upper);
  // The extra 1.3 px follows all four letters, the last one included, so the spacing counts 4
  // times and not 3.
  EXPECT_FLOAT_EQ(upper, ImGui::GetFont()->CalcTextSizeA(11.5f, 1e9f, 0.0f, "ROAD").x + 4 * 1.3f);
}

TEST_F(WidgetsTest, StyledTextQuotesItsArguments) {
  kitFrame([&] {
    // The argument contains a format specifier of its own. It has to appear as written, which
    // would fail if the finished text were used as a format a second time.
    styledText(nullptr, 15.0f, ImVec4(1, 1, 1, 1), "Saved %s", "100%s.json");
    EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().x, ImGui::CalcTextSize("Saved 100%s.json").x);
    // Longer texts are cut at the buffer's end.
    const std::string longText(3000, 'x');
    // 3000 characters come out as 1023, which with the terminating zero fill 1024 bytes. Size 0
    // measures like the current font size.
    styledText(nullptr, 0.0f, ImVec4(1, 1, 1, 1), "%s", longText.c_str());
    EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().x,
                    ImGui::CalcTextSize(std::string(1023, 'x').c_str()).x);
  });
}

TEST_F(WidgetsTest, OverflowSilentWithoutTheSwitch) {
  // With the variable set in the surroundings, the overflow below would be printed and the test
  // would fail for no fault of the widget.
  if (std::getenv("TARVANE_OVERFLOW")) GTEST_SKIP() << "TARVANE_OVERFLOW is set";
  testing::internal::CaptureStderr();
  kitFrame([&] {
    // 1000 px in a window 400 wide, so there is an overflow to keep silent about.
    ImGui::Dummy(ImVec2(1000.0f, 10.0f));
    checkOverflow("panel");
  });
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The switch is read once per process: a process of its own sets it.
TEST_F(WidgetsTest, OverflowPrintedOncePerDistinctAmount) {
  // In this style the child starts the program afresh and runs up to the death test, so it has not
  // inherited a switch already read by an earlier test.
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  // Repeats in a row print once: 500 and 550 give one line each, 100 fits and gives none, and the
  // final 500 prints again because it is no longer the latest amount. That makes three lines. The
  // pattern may match any part of the output, so "start" and "end" are there to rule out further
  // lines in between.
  EXPECT_EXIT(
      {
        setenv("TARVANE_OVERFLOW", "1", 1);
        uiLayout().lastOverflow.clear();
        std::fprintf(stderr, "start\n");
        for (float width : {500.0f, 500.0f, 550.0f, 550.0f, 100.0f, 500.0f}) {
          kitFrame([&] {
            ImGui::Dummy(ImVec2(width, 10.0f));
            checkOverflow("panel");
          });
        }
        std::fprintf(stderr, "end\n");
        std::exit(0);
      },
      testing::ExitedWithCode(0),
      "start\noverflow: panel \\(Kit\\) by [0-9]+ px\noverflow: panel \\(Kit\\) by [0-9]+ px\n"
      "overflow: panel \\(Kit\\) by [0-9]+ px\nend\n");
}

TEST_F(WidgetsTest, AssetTileOutsideTheCatalogueDrawsNothing) {
  Editor editor(nullptr);
  // The first index past the end, since valid ones run from 0 to size - 1.
  const int size = int(AssetCatalog::entries().size());
  kitFrame([&] {
    for (int index : {-1, size, size + 5}) {
      const ImVec2 before = ImGui::GetCursorScreenPos();
      // Three effects are ruled out for a bad index: a reported click, vertices, and a move of the
      // cursor. The check after the frame adds that no thumbnail entry was created.
      const auto v = added([&] { EXPECT_FALSE(assetTile(editor, index, 64.0f, true)); });
      EXPECT_TRUE(v.empty()) << index;
      EXPECT_EQ(ImGui::GetCursorScreenPos().y, before.y) << index;
    }
  });
  EXPECT_TRUE(editor.assetThumbnails.empty());
}

TEST_F(WidgetsTest, SignButtonIsASquareThatClicks) {
  ImVec2 at;
  kitFrame([&] {
    at = ImGui::GetCursorScreenPos();
    // The side comes from the fourth argument, 48; the 50 before it does not show in the item's
    // size.
    signButton(0, 3, 50.0f, 48.0f, true, "Stop");
    EXPECT_EQ(ImGui::GetItemRectSize().x, 48.0f);
    EXPECT_EQ(ImGui::GetItemRectSize().y, 48.0f);
  });
  // The middle of the 48 px square. This call also passes a null tip, so the click has to work
  // without one.
  const auto results = clickOn(ImVec2(at.x + 24.0f, at.y + 24.0f),
                               [] { return signButton(0, 3, 50.0f, 48.0f, false, nullptr); });
  EXPECT_EQ(count(results), 1);
}
