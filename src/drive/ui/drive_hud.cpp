// The driving HUD over the 3D view: guidance cards, the speed panel, the
// lane position, the key help and the replay's state.
#include "drive/drive_hud.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "drive/drive_session.h"
#include "drive/ui/drive_hud.h"
#include "editor/drive.h"
#include "editor/editor.h"
#include "editor/ui_layout.h"
#include "kit/ui/fonts.h"
#include "model/country.h"

namespace tarvane {

namespace {

// Draws the driving overlay on ImGui's background list, which puts it over the 3D view and under
// the interface's windows. One entry method reads the current drive, gathers its texts and passes
// them to helpers that measure each text first and then size a box or centre it. Shapes are
// painted in call order, so each backing goes in before its text. During a replay the state line,
// the current finding and the replay keys take the place of the normal key help, and a driven
// scenario adds its own lines at the top left.
constexpr ImU32 kHudCardBackground = IM_COL32(8, 9, 11, 215);
constexpr ImU32 kHudCardDetail = IM_COL32(230, 232, 236, 230);
constexpr ImU32 kHudBadgeBlue = IM_COL32(20, 80, 170, 220);
constexpr ImU32 kHudSignRed = IM_COL32(215, 30, 30, 255);
constexpr ImU32 kHudSignText = IM_COL32(10, 10, 10, 255);
constexpr float kHudCardMargin = 16.0f;    // px kept clear either side of a card
constexpr float kHudCardMinWrap = 160.0f;  // px: a narrower room still wraps here

// Falls back to ImGui's current font when a face is not loaded, so callers can use the result
// without a check.
ImFont* hudFace(ImFont* face) { return face ? face : ImGui::GetFont(); }

// A wrap of 0 measures the text without wrapping; otherwise the same wrap must be given when
// drawing, or the box will not match the lines.
ImVec2 hudTextSize(ImFont* font, float size, const std::string& text, float wrap = 0.0f) {
  return font->CalcTextSizeA(size, FLT_MAX, wrap, text.c_str());
}

// Stacked from y = 18 down the middle of the room between left and right,
// which the paused drive's menu does not cover; a title too wide for the
// room wraps.
void drawHudCards(ImDrawList* list, const std::vector<GuidanceCard>& cards, float left,
                  float right) {
  const UiFonts& fonts = uiFonts();
  ImFont* title = hudFace(fonts.semiBold);
  ImFont* body = hudFace(fonts.regular);
  const float centre = 0.5f * (left + right);
  // The 40 px are the card's inner padding. A room from 0 to 1280 wraps at 1280 - 32 - 40 = 1208;
  // a room only 180 wide would give 108 and is raised to 160.
  const float wrap = std::max(kHudCardMinWrap, right - left - 2.0f * kHudCardMargin - 40.0f);
  float y = 18.0f;
  for (const GuidanceCard& card : cards) {
    const ImVec2 t = hudTextSize(title, 24.0f, card.title, wrap);
    const ImVec2 d =
        card.detail.empty() ? ImVec2(0.0f, 0.0f) : hudTextSize(body, 15.0f, card.detail, wrap);
    const float w = std::max(t.x, d.x) + 40.0f;
    // 8 px above the title and 10 below the last text; a detail adds its own height and a 2 px
    // gap. A 24 px title alone makes a card 42 high, so the next one starts at 18 + 42 + 8 = 68.
    const float h = t.y + 18.0f + (card.detail.empty() ? 0.0f : d.y + 2.0f);
    const float x = centre - w * 0.5f;
    list->AddRectFilled(ImVec2(x, y), ImVec2(x + w, y + h), kHudCardBackground, 6.0f);
    list->AddRect(ImVec2(x, y), ImVec2(x + w, y + h), card.colour, 6.0f, 0, 1.5f);
    list->AddText(title, 24.0f, ImVec2(centre - t.x * 0.5f, y + 8.0f), card.colour,
                  card.title.c_str(), nullptr, wrap);
    if (!card.detail.empty())
      list->AddText(body, 15.0f, ImVec2(centre - d.x * 0.5f, y + 10.0f + t.y), kHudCardDetail,
                    card.detail.c_str(), nullptr, wrap);
    y += h + 8.0f;
  }
}

// The ring is the middle of its stroke: 17 with a width of 4 covers 15 to 19, inside a disc of 20.
// The limit comes in km/h and is converted only for the text; alpha affects the white disc alone.
void drawHudLimitSign(ImDrawList* list, ImVec2 c, float radius, float ring, float ringWidth,
                      int alpha, float kmh, float fontSize) {
  list->AddCircleFilled(c, radius, IM_COL32(255, 255, 255, alpha), 40);
  list->AddCircle(c, ring, kHudSignRed, 40, ringWidth);
  const std::string value = formatText("%.0f", kmhToDisplay(kmh));
  ImFont* bold = hudFace(uiFonts().bold);
  const ImVec2 s = hudTextSize(bold, fontSize, value);
  list->AddText(bold, fontSize, ImVec2(c.x - s.x * 0.5f, c.y - s.y * 0.5f), kHudSignText,
                value.c_str());
}

void drawHudSpeedPanel(ImDrawList* list, const DriveSession& s, bool showLimits, ImVec2 display) {
  const UiFonts& fonts = uiFonts();
  ImFont* semi = hudFace(fonts.semiBold);
  ImFont* regular = hudFace(fonts.regular);
  // The top left of the speed figure, from which most of the panel is laid out; it hangs on the
  // bottom right corner, so the panel follows a resized display.
  const ImVec2 a(display.x - 210.0f, display.y - 120.0f);
  list->AddRectFilled(ImVec2(a.x - 150.0f, a.y - 58.0f),
                      ImVec2(display.x - 10.0f, display.y - 12.0f), IM_COL32(8, 9, 11, 165), 6.0f);
  // From m/s: 25 becomes 90 km/h. The limit is compared in km/h, and only the printed figure is in
  // the country's unit.
  const float kmh = carSpeed(s.car) * 3.6f;
  const bool over = showLimits && overSpeedLimit(kmh, s.speedLimit);
  list->AddText(semi, 64.0f, a, over ? IM_COL32(255, 95, 80, 255) : IM_COL32(255, 255, 255, 240),
                formatText("%.0f", kmhToDisplay(kmh)).c_str());
  if (s.cruise || s.autopilot) {
    const std::string badge = assistBadge(s);
    const ImVec2 size = hudTextSize(regular, 14.0f, badge);
    // Placed by its right end, so a longer badge grows to the left and stays on the display.
    const ImVec2 at(display.x - 24.0f - size.x, a.y - 40.0f);
    list->AddRectFilled(ImVec2(at.x - 8.0f, at.y - 4.0f),
                        ImVec2(at.x + size.x + 8.0f, at.y + size.y + 4.0f), kHudBadgeBlue, 4.0f);
    list->AddText(regular, 14.0f, at, IM_COL32(255, 255, 255, 255), badge.c_str());
  }
  if (showLimits && showNextLimitSign(s.assistNextLimitIn)) {
    const ImVec2 c(a.x - 44.0f, a.y - 26.0f);
    drawHudLimitSign(list, c, 20.0f, 17.0f, 4.0f, 235, s.assistNextLimit, 16.0f);
    // Rounded to tens so the figure does not flicker: 137 m gives 13.7, then 14, and reads 140.
    const std::string in = formatText("in %.0f m", std::round(s.assistNextLimitIn / 10.0f) * 10.0f);
    const ImVec2 size = hudTextSize(regular, 13.0f, in);
    // The text ends 26 px left of the sign's centre, 6 px clear of its edge.
    list->AddText(regular, 13.0f, ImVec2(c.x - 26.0f - size.x, c.y - size.y * 0.5f),
                  IM_COL32(255, 255, 255, 220), in.c_str());
  }
  // A limit of 0 or less draws no sign.
  if (showLimits && s.speedLimit > 0.0f)
    drawHudLimitSign(list, ImVec2(a.x - 44.0f, a.y + 36.0f), 30.0f, 26.0f, 6.0f, 245, s.speedLimit,
                     24.0f);
  list->AddText(regular, 16.0f, ImVec2(a.x + 4.0f, a.y + 70.0f), IM_COL32(255, 255, 255, 170),
                speedUnitName(currentCountry()));
  list->AddText(semi, 40.0f, ImVec2(display.x - 64.0f, a.y + 14.0f), IM_COL32(255, 255, 255, 200),
                gearLabel(s.car.gear).c_str());
  // 7000 rpm fills the bar, and the clamp keeps higher values inside it. The bar turns red above a
  // share of 0.9, which is 6300 rpm.
  const float share = std::clamp(s.car.rpm / 7000.0f, 0.0f, 1.0f);
  list->AddRectFilled(ImVec2(a.x, a.y - 12.0f), ImVec2(a.x + 180.0f, a.y - 6.0f),
                      IM_COL32(255, 255, 255, 40));
  list->AddRectFilled(ImVec2(a.x, a.y - 12.0f), ImVec2(a.x + 180.0f * share, a.y - 6.0f),
                      share > 0.9f ? IM_COL32(255, 90, 70, 230) : IM_COL32(255, 255, 255, 200));
}

// Text at `at` on a rounded box from (left, top) to `extra` px past the
// text's width from left, down to bottom.
void hudBoxedLine(ImDrawList* list, ImFont* font, float size, ImVec2 at, float left, float top,
                  float bottom, float extra, ImU32 box, ImU32 colour, const std::string& text) {
  // The extra width counts from left, so it includes the text's inset: text at 24 in a box from 18
  // with 30 extra leaves 6 px before it and 24 after.
  const ImVec2 s = hudTextSize(font, size, text);
  list->AddRectFilled(ImVec2(left, top), ImVec2(left + s.x + extra, bottom), box, 4.0f);
  list->AddText(font, size, at, colour, text.c_str());
}

// Needs a drive with a replay, which the caller checks; the replay is dereferenced here without
// another look.
void drawHudReplay(ImDrawList* list, const DriveSession& s, ImVec2 display) {
  const UiFonts& fonts = uiFonts();
  ImFont* semi = hudFace(fonts.semiBold);
  ImFont* regular = hudFace(fonts.regular);
  hudBoxedLine(list, semi, 15.0f, ImVec2(24.0f, display.y - 125.0f), 18.0f, display.y - 128.0f,
               display.y - 104.0f, 30.0f, kHudBadgeBlue, IM_COL32(255, 255, 255, 255),
               replayStateLine(s));
  // A negative index means no finding is to be shown at this time.
  const int32_t shown = replayFindingAt(s.replay->verdict, float(s.replayTime));
  if (shown >= 0) {
    const DriveFinding& f = s.replay->verdict.findings[size_t(shown)];
    // 60% of the display's width, at most 760 px: 600 on a display 1000 wide, 760 on one 1920
    // wide.
    const float wrap = std::min(760.0f, 0.6f * display.x);
    const ImVec2 size = hudTextSize(semi, 18.0f, f.text, wrap);
    // The bottom of the text is fixed 200 px above the display's edge, so a finding of several
    // lines grows upwards, away from the two strips below.
    const ImVec2 at(display.x * 0.5f - size.x * 0.5f, display.y - 200.0f - size.y);
    const ImVec2 lo(at.x - 14.0f, at.y - 10.0f), hi(at.x + size.x + 14.0f, at.y + size.y + 10.0f);
    list->AddRectFilled(lo, hi, IM_COL32(8, 9, 11, 225), 4.0f);
    list->AddRect(lo, hi, f.serious ? IM_COL32(255, 95, 80, 255) : IM_COL32(255, 200, 110, 255),
                  4.0f, 0, 1.5f);
    list->AddText(semi, 18.0f, at, IM_COL32(255, 255, 255, 255), f.text.c_str(), nullptr, wrap);
  }
  hudBoxedLine(list, regular, 13.0f, ImVec2(24.0f, display.y - 95.0f), 18.0f, display.y - 98.0f,
               display.y - 78.0f, 30.0f, IM_COL32(8, 9, 11, 170), IM_COL32(255, 255, 255, 220),
               kReplayKeyHelp);
}

}  // namespace

void Editor::uiDriveHud() {
  if (!drive) return;
  const DriveSession& s = *drive;
  ImDrawList* list = ImGui::GetBackgroundDrawList();
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  drawWaypointMarkers(list);
  // The graph only for a plan's forks: asking for it keeps the map's caches up.
  LaneGraph* graph = navigate && !s.plan.legs.empty() ? &laneGraph() : nullptr;
  const std::vector<GuidanceCard> cards = guidanceCards(
      s, network, graph, driveRoute(), HudSwitches{laneGuidance, navigate}, ImGui::GetTime());
  // Paused, the menu covers the left: the cards, a refusal among them, move right of it.
  drawHudCards(list, cards, s.paused ? driveMenuWidth() : 0.0f, display.x);
  drawHudSpeedPanel(list, s, driveHud.showSpeedLimits, display);
  // The lane position and the key help start here; while paused they move right of the side panel.
  const float x0 = s.paused ? sidePanelWidth() + 40.0f : 20.0f;
  ImFont* regular = hudFace(uiFonts().regular);
  if (driveHud.showLanePosition) {
    const std::vector<std::string> lines = drivePositionLines(*this);
    // The box has a fixed size and is drawn even when there are no lines; at most the first two
    // lines are used.
    list->AddRectFilled(ImVec2(x0 - 6.0f, display.y - 92.0f),
                        ImVec2(x0 - 6.0f + 560.0f, display.y - 40.0f), IM_COL32(8, 9, 11, 190));
    if (!lines.empty())
      list->AddText(regular, 14.0f, ImVec2(x0 + 2.0f, display.y - 86.0f),
                    IM_COL32(255, 255, 255, 235), lines[0].c_str());
    if (lines.size() > 1)
      list->AddText(regular, 13.0f, ImVec2(x0 + 2.0f, display.y - 64.0f),
                    IM_COL32(255, 255, 255, 170), lines[1].c_str());
  }
  if (!s.replay)
    hudBoxedLine(list, regular, 13.0f, ImVec2(x0, display.y - 30.0f), x0 - 6.0f, display.y - 34.0f,
                 display.y - 12.0f, 12.0f, IM_COL32(8, 9, 11, 150), IM_COL32(255, 255, 255, 190),
                 kDriveKeyHelp);
  else
    drawHudReplay(list, s, display);
  // Makes its own checks and draws nothing unless a scenario is being driven.
  drawHudScenario(*this, list);
  uiDriveMenu();  // only while the drive is paused, over the cards
}

// Writes the scenario's title, clock and lines down the left side, carrying y from line to line so
// that the closing text lands under the last one.
void drawHudScenario(Editor& editor, ImDrawList* list) {
  const Scenario* scenario = drivenScenario(editor);
  if (!scenario || !editor.scenarioDrive.record) return;
  const UiFonts& fonts = uiFonts();
  ImFont* semi = hudFace(fonts.semiBold);
  ImFont* regular = hudFace(fonts.regular);
  // Held at the duration: a 30 s scenario whose clock stands at 30.4 still reads 30.0 / 30 s.
  const float time = std::min(editor.scenarioDrive.sim->time(), scenario->duration);
  char title[160];
  std::snprintf(title, sizeof title, "%s   %.1f / %.0f s", scenario->name.c_str(), double(time),
                double(scenario->duration));
  list->AddText(semi, 20.0f, ImVec2(20.0f, 20.0f), IM_COL32(255, 255, 255, 235), title);
  float y = 48.0f;
  for (const ScenarioHudLine& line :
       scenarioHudLines(*scenario, editor.scenarioDrive.ego, *editor.scenarioDrive.record)) {
    // Kind 0 is set apart in the heavier face and red, with a 22 px step; the other kinds step 20
    // px, green for kind 1 and red for the rest.
    if (line.kind == 0) {
      list->AddText(semi, 16.0f, ImVec2(20.0f, y), kCardRed, line.text.c_str());
      y += 22.0f;
      continue;
    }
    list->AddText(regular, 15.0f, ImVec2(20.0f, y),
                  line.kind == 1 ? IM_COL32(120, 235, 140, 240) : IM_COL32(255, 110, 95, 240),
                  line.text.c_str());
    y += 20.0f;
  }
  if (editor.scenarioDrive.over)
    list->AddText(semi, 16.0f, ImVec2(20.0f, y + 6.0f), IM_COL32(255, 255, 255, 220),
                  kScenarioEndedText);
}

}  // namespace tarvane
