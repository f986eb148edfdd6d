/*
 * Checks the vertices that drawing an icon, a pictogram or the logo appends to an ImGui draw list.
 * The fixture opens a frame and a window before each test and closes them after it. Each drawing
 * runs inside added(), which hands back just its new vertices, and reach() and span() turn those
 * into extents. The tests compare these with lengths worked out from the icon size and the stroke
 * width. Since strokes are plain quads here, a test can pick one out by its vertex index.
 */
#include "kit/ui/icons.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "support/imgui_harness.h"

using namespace tarvane;

namespace {

// One frame with one window whose draw list strokes lines without
// anti-aliasing: every stroke segment is then one quad whose first and last
// corners lie one stroke width apart.
struct IconsTest : testing::Test {
  ImGuiHarness ui;
  ImDrawList* list = nullptr;
  const ImVec2 centre{200.0f, 200.0f};

  IconsTest() {
    ui.beginFrame();
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(400.0f, 400.0f));
    ImGui::Begin("Icons");
    list = ImGui::GetWindowDrawList();
    // Begin resets the list's flags, so they are cleared after it. Anti-aliased strokes would add
    // fringe vertices or a wider textured quad, and the counts and widths below would not hold.
    list->Flags = ImDrawListFlags_None;
  }
  ~IconsTest() override {
    ImGui::End();
    ui.endFrame();
  }

  std::vector<ImDrawVert> added(const std::function<void()>& draw) {
    // An index rather than a pointer, since drawing may grow the buffer and move it.
    const int from = list->VtxBuffer.Size;
    draw();
    return std::vector<ImDrawVert>(list->VtxBuffer.begin() + from, list->VtxBuffer.end());
  }

  // The largest distance of a vertex from the centre along x or y.
  float reach(const std::vector<ImDrawVert>& vertices) const {
    // An empty list gives 0. The axes count apart: a vertex at (220, 190) is 20 away, which
    // compares directly with half the side of a square.
    float r = 0.0f;
    for (const ImDrawVert& v : vertices)
      r = std::max({r, std::abs(v.pos.x - centre.x), std::abs(v.pos.y - centre.y)});
    return r;
  }
};

// Extent of the vertices from up to but not including to, along x or else y. An empty range gives
// a large negative number, so check the count first.
float span(const std::vector<ImDrawVert>& v, std::size_t from, std::size_t to, bool x) {
  float lo = 1e9f, hi = -1e9f;
  for (std::size_t i = from; i < to; ++i) {
    const float c = x ? v[i].pos.x : v[i].pos.y;
    lo = std::min(lo, c);
    hi = std::max(hi, c);
  }
  return hi - lo;
}

}  // namespace

TEST_F(IconsTest, NumbersOutsideTheSetsDrawNothing) {
  for (int icon : {-1, kIconCount, 1000})
    EXPECT_TRUE(added([&] { drawIcon(list, icon, centre, 40.0f, IM_COL32_WHITE, 1.5f); }).empty())
        << icon;
  for (int kind : {-1, kPictogramCount})
    EXPECT_TRUE(
        added([&] { drawPictogram(list, kind, centre, 40.0f, ImVec4(1, 1, 1, 1)); }).empty())
        << kind;
  // With no list there is nothing to count: returning without a crash is the whole check.
  drawIcon(nullptr, IconPlus, centre, 40.0f, IM_COL32_WHITE, 1.5f);
  drawPictogram(nullptr, PictogramRoads, centre, 40.0f, ImVec4(1, 1, 1, 1));
}

TEST_F(IconsTest, EveryIconDrawsWithinItsSquare) {
  const float size = 40.0f, thickness = 1.5f;
  for (int icon = 0; icon < kIconCount; ++icon) {
    const auto v = added([&] { drawIcon(list, icon, centre, size, IM_COL32_WHITE, thickness); });
    EXPECT_FALSE(v.empty()) << icon;
    // Half the size plus the widest stroke (x1.6) sticking out.
    EXPECT_LE(reach(v), size / 2.0f + 1.6f * thickness) << icon;
    // At size 40 the reach must lie between 10 and 22.4, so an icon drawn far too small fails too.
    EXPECT_GE(reach(v), size / 2.0f * 0.5f) << icon;
  }
}

TEST_F(IconsTest, SizeScalesCoordinatesButNotStrokes) {
  for (float size : {20.0f, 40.0f}) {
    // The plus: a horizontal stroke, then a vertical one.
    const auto plus = added([&] { drawIcon(list, IconPlus, centre, size, IM_COL32_WHITE, 2.0f); });
    // Two strokes of four vertices each. At size 40 they are 32 long, at size 20 only 16, and 2
    // wide both times.
    ASSERT_EQ(plus.size(), 8u);
    EXPECT_NEAR(span(plus, 0, 4, true), 0.8f * size, 1e-3f) << size;
    EXPECT_NEAR(span(plus, 0, 4, false), 2.0f, 1e-3f) << size;
    EXPECT_NEAR(span(plus, 4, 8, true), 2.0f, 1e-3f) << size;

    // The die's dots follow the stroke: the centre one keeps radius 0.95 t.
    const auto die = added([&] { drawIcon(list, IconDie, centre, size, IM_COL32_WHITE, 2.0f); });
    // The frame takes the first 16 vertices and five equal dots share the rest; the third dot is
    // the centre one.
    const std::size_t frame = 16, dot = (die.size() - frame) / 5;
    ASSERT_EQ(frame + 5 * dot, die.size());
    float radius = 0.0f;
    for (std::size_t i = frame + 2 * dot; i < frame + 3 * dot; ++i)
      radius = std::max(radius, std::hypot(die[i].pos.x - centre.x, die[i].pos.y - centre.y));
    EXPECT_NEAR(radius, 1.9f, 1e-3f) << size;
  }
}

TEST_F(IconsTest, SnapIconClearsItsCentreWithTheWindowColour) {
  const ImU32 window = ImGui::GetColorU32(ImGuiCol_WindowBg);
  const auto v = added([&] { drawIcon(list, IconSnapGrid, centre, 40.0f, IM_COL32_WHITE, 1.5f); });
  EXPECT_TRUE(
      std::any_of(v.begin(), v.end(), [&](const ImDrawVert& x) { return x.col == window; }));
  EXPECT_EQ(v.back().col, IM_COL32_WHITE);  // the dot comes after the clearing
}

TEST_F(IconsTest, PictogramStrokesNeverThinnerThan1_2Pixels) {
  for (float size : {2.0f, 12.0f, 40.0f}) {
    // Sizes 2 and 12 would give 0.116 and 0.696, so both are raised to 1.2; size 40 gives 2.32.
    const float stroke = std::max(0.058f * size, 1.2f);
    for (int kind = 0; kind < kPictogramCount; ++kind) {
      const auto v = added([&] { drawPictogram(list, kind, centre, size, ImVec4(1, 1, 1, 1)); });
      ASSERT_FALSE(v.empty()) << kind;
      ASSERT_EQ(v.size() % 4, 0u) << kind;
      for (std::size_t q = 0; q < v.size(); q += 4) {
        const float width = std::hypot(v[q].pos.x - v[q + 3].pos.x, v[q].pos.y - v[q + 3].pos.y);
        ASSERT_NEAR(width, stroke, 1e-3f) << kind << " at " << size;
      }
      EXPECT_LE(reach(v), 1.7f * size / 2.0f + stroke) << kind;
    }
  }
}

TEST_F(IconsTest, PictogramSecondaryLinesAreFainter) {
  const auto v = added(
      [&] { drawPictogram(list, PictogramRoads, centre, 40.0f, ImVec4(1.0f, 1.0f, 1.0f, 1.0f)); });
  const ImU32 main = ImGui::GetColorU32(ImVec4(1.0f, 1.0f, 1.0f, 1.0f));
  const ImU32 faded = ImGui::GetColorU32(ImVec4(1.0f, 1.0f, 1.0f, 0.42f));
  EXPECT_EQ(v.front().col, main);
  EXPECT_EQ(v.back().col, faded);  // the kerb lines come last
}

TEST_F(IconsTest, LogoFillsItsSquare) {
  // The position is the top left corner, not the centre: 32 from 100 ends at 132, with one pixel
  // of slack on each side.
  const auto v = added([&] { drawLogo(list, ImVec2(100.0f, 100.0f), 32.0f); });
  ASSERT_FALSE(v.empty());
  for (const ImDrawVert& x : v) {
    EXPECT_GE(x.pos.x, 99.0f);
    EXPECT_LE(x.pos.x, 133.0f);
    EXPECT_GE(x.pos.y, 99.0f);
    EXPECT_LE(x.pos.y, 133.0f);
  }
}
