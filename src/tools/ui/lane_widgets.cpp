// The Lanes panel's mode rows with their pictures, and the markings and
// lane-type lists.
#include "tools/ui/lane_widgets.h"

#include <algorithm>
#include <cmath>

#include "kit/ui/fonts.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"
#include "model/enums.h"

namespace tarvane {

namespace {

// Paints the small lane diagrams from draw list primitives, and offers the row button and lists
// that go with them. drawLanePicture lays down the panel, fills a Picture with corner and colours,
// and clips to the box; drawPictureContent then draws 0 to 5 and hands other numbers to
// drawLaterPictureContent. The outline follows at the end. laneModeButton submits its Selectable
// first and paints picture and text over it. Both combo functions write the caller's value when an
// entry is picked and return true in that frame.
ImU32 themeU32(const ImVec4& colour) { return ImGui::ColorConvertFloat4ToU32(colour); }

// The parts pictures are built from, in the box's pixels.
struct Picture {
  ImDrawList* list;
  ImVec2 o;  // top-left corner of the box
  // fill is the faded road surface, line its edges and lane lines, and accent the part the picture
  // is about.
  ImU32 fill, line, accent;

  ImVec2 p(float x, float y) const { return ImVec2(o.x + x, o.y + y); }
  void dashed(float x0, float x1, float y) const {
    // Dashes of 3 px repeat every 6 px, and the last is cut at x1. From 30 to 54 they start at 30,
    // 36, 42 and 48, the last ending at 51.
    for (float x = x0; x < x1; x += 6.0f)
      list->AddLine(p(x, y), p(std::min(x + 3.0f, x1), y), line, 1.0f);
  }
  // n lanes of 7 px from y0 over x0..x1: filled, solid outside, dashed inside.
  void strip(int32_t n, float y0, float x0 = 0.0f, float x1 = kLanePictureWidth) const {
    // The height is 7 px a lane: three lanes from 7.5 end at 28.5, centred in the 36 px box, with
    // dashes at 14.5 and 21.5.
    list->AddRectFilled(p(x0, y0), p(x1, y0 + 7.0f * float(n)), fill);
    list->AddLine(p(x0, y0), p(x1, y0), line, 1.0f);
    list->AddLine(p(x0, y0 + 7.0f * float(n)), p(x1, y0 + 7.0f * float(n)), line, 1.0f);
    for (int32_t i = 1; i < n; ++i) dashed(x0, x1, y0 + 7.0f * float(i));
  }
  void laneFill(float x0, float x1, float y0) const {
    // Inset by 1 px above and below, so the accent does not cover the lane's lines.
    list->AddRectFilled(p(x0, y0 + 1.0f), p(x1, y0 + 6.0f), accent);
  }
  // A lane below y0 narrowing (closes) or widening over x0..x1.
  void taper(float x0, float x1, float y0, bool closes) const {
    // The triangle keeps its whole upper side on y0, against the road. Its slanted edge, the only
    // one outlined, runs up to (x1, y0) when the lane closes and down from (x0, y0) when it opens.
    const ImVec2 a = p(x0, y0), b = p(x1, y0);
    const ImVec2 c = closes ? p(x0, y0 + 7.0f) : p(x1, y0 + 7.0f);
    list->AddTriangleFilled(a, b, c, fill);
    list->AddLine(closes ? c : a, closes ? b : c, line, 1.0f);
  }
  void curve(ImVec2 a, ImVec2 b, ImVec2 c, ImVec2 d) const {
    // The same curve is drawn twice: 7 px wide as the lane's surface, then thin along its middle.
    list->AddBezierCubic(p(a.x, a.y), p(b.x, b.y), p(c.x, c.y), p(d.x, d.y), fill, 7.0f);
    list->AddBezierCubic(p(a.x, a.y), p(b.x, b.y), p(c.x, c.y), p(d.x, d.y), line, 1.2f);
  }
  void dot(float x, float y, float r, ImU32 colour) const {
    list->AddCircleFilled(p(x, y), r, colour);
  }
};

// Pictures 6 to 12, drawn as drawPictureContent does.
void drawLaterPictureContent(const Picture& g, int32_t picture) {
  const ThemeColours& theme = themeColours();
  switch (picture) {
    case 6:
    case 7: {
      // The entrance is the exit mirrored left to right.
      const bool exit = picture == 6;
      // Mirroring turns 12 and 30 into 42 and 24, which swaps left and right. The rectangle and
      // the taper therefore sort their ends with min and max; the curve works in either direction.
      auto x = [&](float v) { return exit ? v : kLanePictureWidth - v; };
      g.strip(2, 6.0f);
      g.list->AddRectFilled(g.p(std::min(x(12.0f), x(30.0f)), 20.0f),
                            g.p(std::max(x(12.0f), x(30.0f)), 27.0f), g.accent);
      g.taper(std::min(x(4.0f), x(12.0f)), std::max(x(4.0f), x(12.0f)), 20.0f, !exit);
      // Starts at 23.5, the middle of the lane from 20 to 27, so the 7 px stroke meets the lane's
      // end flush.
      g.curve(ImVec2(x(30.0f), 23.5f), ImVec2(x(38.0f), 23.5f), ImVec2(x(44.0f), 28.0f),
              ImVec2(x(52.0f), 35.0f));
      break;
    }
    case 8:
      g.strip(2, 6.0f);
      // The accent lane begins at the box's left edge at full width, so unlike picture 6 there is
      // no opening taper before the curve leaves.
      g.list->AddRectFilled(g.p(0.0f, 20.0f), g.p(20.0f, 27.0f), g.accent);
      g.curve(ImVec2(20.0f, 23.5f), ImVec2(30.0f, 23.5f), ImVec2(38.0f, 27.0f),
              ImVec2(50.0f, 34.0f));
      g.list->AddLine(g.p(0.0f, 27.0f), g.p(20.0f, 27.0f), g.line, 1.0f);
      break;
    case 9:
      g.strip(2, 6.0f);
      // The ramp rises from the lower left and ends at (28, 23.5), the middle of the lane that
      // starts there; the dot marks the joint.
      g.curve(ImVec2(2.0f, 35.0f), ImVec2(12.0f, 27.0f), ImVec2(18.0f, 23.5f),
              ImVec2(28.0f, 23.5f));
      g.list->AddRectFilled(g.p(28.0f, 20.0f), g.p(kLanePictureWidth, 27.0f), g.fill);
      g.list->AddLine(g.p(28.0f, 27.0f), g.p(kLanePictureWidth, 27.0f), g.line, 1.0f);
      g.dot(28.0f, 23.5f, 2.5f, themeU32(theme.warning));
      break;
    case 10:
      // Built by hand instead of with strip, whose middle line is dashed all the way. Here the
      // dashes stop at 27 and a solid accent line takes over.
      g.list->AddRectFilled(g.p(0.0f, 11.0f), g.p(kLanePictureWidth, 25.0f), g.fill);
      g.list->AddLine(g.p(0.0f, 11.0f), g.p(kLanePictureWidth, 11.0f), g.line, 1.0f);
      g.list->AddLine(g.p(0.0f, 25.0f), g.p(kLanePictureWidth, 25.0f), g.line, 1.0f);
      g.dashed(0.0f, 27.0f, 18.0f);
      g.list->AddLine(g.p(27.0f, 18.0f), g.p(kLanePictureWidth, 18.0f), g.accent, 2.5f);
      g.dot(27.0f, 18.0f, 3.2f, g.accent);
      break;
    case 11: {
      g.strip(2, 11.0f);
      const ImVec2 a = g.p(10.0f, 18.0f), b = g.p(44.0f, 15.0f), c = g.p(44.0f, 21.0f);
      // The slanted strokes start at 8 and reach as far as 50, so they are cut to 10 to 44. The
      // true keeps the picture's own clip in force as well, and the pop below must match this
      // push.
      g.list->PushClipRect(g.p(10.0f, 14.0f), g.p(44.0f, 22.0f), true);
      for (float x = 8.0f; x < 48.0f; x += 4.0f)
        g.list->AddLine(g.p(x, 22.0f), g.p(x + 6.0f, 14.0f), g.accent, 1.0f);
      g.list->PopClipRect();
      g.list->AddTriangle(a, b, c, g.accent, 1.2f);
      break;
    }
    case 12:
      g.strip(3, 7.5f);
      // Falls inside the middle lane, which runs from 14.5 to 21.5, with 1 px free on each side.
      g.list->AddRectFilled(g.p(14.0f, 15.5f), g.p(40.0f, 20.5f), g.accent, 5.0f);
      break;
    default:
      break;
  }
}

void drawPictureContent(const Picture& g, int32_t picture) {
  const ThemeColours& theme = themeColours();
  switch (picture) {
    case 0:
      g.strip(3, 7.5f);
      g.laneFill(0.0f, kLanePictureWidth, 14.5f);
      drawIcon(g.list, IconPointer, g.p(34.0f, 20.0f), 14.0f, themeU32(theme.text), 1.5f);
      break;
    case 1:
    case 2:
      g.strip(2, 8.0f);
      // The third lane is full on the left in picture 1 and on the right in picture 2; the taper
      // from 18 to 36 closes or opens it between the two.
      g.list->AddRectFilled(g.p(picture == 1 ? 0.0f : 36.0f, 22.0f),
                            g.p(picture == 1 ? 18.0f : kLanePictureWidth, 29.0f), g.fill);
      g.taper(18.0f, 36.0f, 22.0f, picture == 1);
      break;
    case 3:
      g.strip(2, 8.0f);
      g.list->AddTriangleFilled(g.p(14.0f, 22.0f), g.p(30.0f, 22.0f), g.p(30.0f, 29.0f), g.fill);
      g.list->AddRectFilled(g.p(30.0f, 22.0f), g.p(kLanePictureWidth, 29.0f), g.fill);
      g.list->AddLine(g.p(14.0f, 22.0f), g.p(30.0f, 29.0f), g.line, 1.0f);
      g.list->AddLine(g.p(30.0f, 29.0f), g.p(kLanePictureWidth, 29.0f), g.line, 1.0f);
      g.laneFill(30.0f, kLanePictureWidth, 22.0f);
      // The strip's edge turns dashed where the new lane runs beside it.
      g.list->AddLine(g.p(30.0f, 22.0f), g.p(kLanePictureWidth, 22.0f), g.fill, 1.5f);
      g.dashed(30.0f, kLanePictureWidth, 22.0f);
      break;
    case 4: {
      // The road stops at 45, leaving 9 px free behind the heavy line across its end.
      const float end = kLanePictureWidth - 9.0f;
      g.strip(2, 15.0f, 0.0f, end);
      g.list->AddTriangleFilled(g.p(20.0f, 15.0f), g.p(32.0f, 8.0f), g.p(32.0f, 15.0f), g.fill);
      g.list->AddRectFilled(g.p(32.0f, 8.0f), g.p(end, 15.0f), g.accent);
      g.list->AddLine(g.p(20.0f, 15.0f), g.p(32.0f, 8.0f), g.line, 1.0f);
      g.list->AddLine(g.p(32.0f, 8.0f), g.p(end, 8.0f), g.line, 1.0f);
      g.list->AddLine(g.p(end, 8.0f), g.p(end, 29.0f), g.line, 2.0f);
      const ImU32 arrow = themeU32(theme.accentText);
      // Two strokes, right and then up, form a bent arrow inside the accent lane.
      g.list->AddLine(g.p(35.0f, 11.5f), g.p(40.0f, 11.5f), arrow, 1.2f);
      g.list->AddLine(g.p(40.0f, 11.5f), g.p(40.0f, 9.0f), arrow, 1.2f);
      break;
    }
    case 5: {
      g.list->AddRectFilled(g.p(0.0f, 11.0f), g.p(kLanePictureWidth, 25.0f), g.fill);
      // The lower edge bulges by 4 px between 16 and 38; the five lines below trace that outline
      // piece by piece.
      g.list->AddQuadFilled(g.p(16.0f, 25.0f), g.p(38.0f, 25.0f), g.p(32.0f, 29.0f),
                            g.p(22.0f, 29.0f), g.fill);
      g.list->AddLine(g.p(0.0f, 11.0f), g.p(kLanePictureWidth, 11.0f), g.line, 1.0f);
      g.list->AddLine(g.p(0.0f, 25.0f), g.p(16.0f, 25.0f), g.line, 1.0f);
      g.list->AddLine(g.p(16.0f, 25.0f), g.p(22.0f, 29.0f), g.line, 1.0f);
      g.list->AddLine(g.p(22.0f, 29.0f), g.p(32.0f, 29.0f), g.line, 1.0f);
      g.list->AddLine(g.p(32.0f, 29.0f), g.p(38.0f, 25.0f), g.line, 1.0f);
      g.list->AddLine(g.p(38.0f, 25.0f), g.p(kLanePictureWidth, 25.0f), g.line, 1.0f);
      g.dashed(0.0f, kLanePictureWidth, 18.0f);
      for (const float x : {16.0f, 38.0f}) {
        // A disc in the panel colour hides the edge beneath, so the accent ring looks like a
        // hollow handle.
        g.dot(x, 25.0f, 2.6f, themeU32(theme.panel));
        g.list->AddCircle(g.p(x, 25.0f), 2.6f, g.accent, 0, 1.2f);
      }
      break;
    }
    default:
      drawLaterPictureContent(g, picture);
      break;
  }
}

}  // namespace

void drawLanePicture(ImDrawList* list, int32_t picture, ImVec2 corner, bool selected) {
  const ThemeColours& theme = themeColours();
  const ImVec2 end(corner.x + kLanePictureWidth, corner.y + kLanePictureHeight);
  list->AddRectFilled(corner, end, themeU32(theme.panel), 4.0f);
  // A number outside the range still gets its panel and outline.
  if (picture >= 0 && picture < kLanePictureCount) {
    ImVec4 fill = theme.mutedText;
    // Scales the theme's own alpha, so a muted colour at 1.0 is drawn at 0.35.
    fill.w *= 0.35f;
    const Picture g{list, corner, themeU32(fill), themeU32(theme.mutedText),
                    themeU32(theme.accent)};
    // The 7 px curves end close to the border, as at (52, 35) in picture 6, and would spill out of
    // the box without this clip.
    list->PushClipRect(corner, end, true);
    drawPictureContent(g, picture);
    list->PopClipRect();
  }
  // Last, so the outline stays over the road strip.
  if (selected)
    list->AddRect(corner, end, themeU32(theme.accent), 4.0f, 0, 1.5f);
  else
    list->AddRect(corner, end, themeU32(theme.border), 4.0f, 0, 1.0f);
}

bool laneModeButton(const char* id, int32_t picture, const char* title, const char* description,
                    bool selected) {
  ImGui::PushID(id);
  const float avail = ImGui::GetContentRegionAvail().x;
  // Text starts 72 px in and keeps 4 px free on the right. The floor of 1 matters in a very narrow
  // panel, because ImGui takes a wrap width of zero or less as no wrapping.
  const float wrap = std::max(1.0f, avail - 72.0f - 4.0f);
  const float fontSize = ImGui::GetFontSize();
  const bool hasText = description && description[0];
  const float textHeight =
      hasText ? ImGui::CalcTextSize(description, nullptr, false, wrap).y : 0.0f;
  const float block = fontSize + (hasText ? textHeight + 2.0f : 0.0f);
  // The taller of picture and text decides, plus 10 px of padding. With a 14 px font and no
  // description that is 36 + 10 = 46; with 30 px of description the block is 46 and the row 56.
  const float height = std::max(kLanePictureHeight, block) + 10.0f;
  // Taken before the Selectable, which moves the cursor past the row.
  const ImVec2 top = ImGui::GetCursorScreenPos();
  // The label is hidden by "##", and the pushed id keeps the rows apart. Submitting it first
  // leaves its highlight beneath the picture and the text.
  const bool clicked = ImGui::Selectable("##row", selected, 0, ImVec2(avail, height));
  ImDrawList* list = ImGui::GetWindowDrawList();
  drawLanePicture(
      list, picture,
      ImVec2(std::round(top.x + 6.0f), std::round(top.y + (height - kLanePictureHeight) * 0.5f)),
      selected);
  const ThemeColours& theme = themeColours();
  const float y = std::round(top.y + (height - block) * 0.5f);
  // Falls back to the current font when no semi-bold one is loaded.
  ImFont* font = selected && uiFonts().semiBold ? uiFonts().semiBold : ImGui::GetFont();
  list->AddText(font, fontSize, ImVec2(top.x + 72.0f, y), themeU32(theme.text), title);
  if (hasText)
    list->AddText(ImGui::GetFont(), fontSize, ImVec2(top.x + 72.0f, y + fontSize + 2.0f),
                  ImGui::GetColorU32(ImGuiCol_TextDisabled), description, nullptr, wrap);
  ImGui::PopID();
  return clicked;
}

bool markingCombo(const char* label, int32_t& marking) {
  bool picked = false;
  if (ImGui::BeginCombo(label, markingName(marking))) {
    for (int32_t i = 0; i < kMarkingCount; ++i) {
      ImGui::PushID(i);
      // Picking the entry that is already set also returns true, unlike in laneTypeCombo.
      if (ImGui::Selectable(markingName(i), i == marking)) {
        marking = i;
        picked = true;
      }
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  return picked;
}

bool laneTypeCombo(int32_t& type) {
  bool chosen = false;
  // The type must be a valid one, as the result of laneType is dereferenced unchecked.
  if (ImGui::BeginCombo("Type", laneType(type)->name)) {
    for (int32_t i = 0; i < kLaneTypeCount; ++i)
      if (ImGui::Selectable(laneType(i)->name, i == type) && i != type) {
        type = i;
        chosen = true;
      }
    ImGui::EndCombo();
  }
  return chosen;
}

}  // namespace tarvane
