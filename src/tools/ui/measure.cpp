// The measure tool: its input, its bar and its overlay.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <cmath>

#include "editor/editor.h"
#include "editor/status_selection_modes.h"
#include "editor/ui_layout.h"
#include "kit/ui/icons.h"
#include "kit/ui/imgui_layer.h"
#include "kit/ui/theme.h"
#include "kit/ui/widgets.h"
#include "model/design_formulas.h"

namespace tarvane {

namespace {

// Measures on the map in two modes that share the editor's measure state. In mode 0 clicks collect
// points, and the overlay labels each segment, the totals and a radius; in mode 1 a click on a
// lane stores a check of the sight distance there against the stopping distance. measureToolInput
// fills in the hover, the surface point and the results, uiMeasureBar switches modes and clears,
// and drawMeasure only reads. Turning the tool on or off through toggleMeasure drops the points
// and the check but keeps the mode.
ImVec2 measurePixel(vec2 p) { return ImVec2(p.x, p.y); }

// Text on a dark rounded box.
void drawTextBox(ImDrawList* list, ImVec2 pos, const char* text, ImU32 colour) {
  // The position is the top left of the text, not of the box, which reaches 4 pixels further at
  // the sides and 2 above and below.
  const ImVec2 size = ImGui::CalcTextSize(text);
  list->AddRectFilled(ImVec2(pos.x - 4.0f, pos.y - 2.0f),
                      ImVec2(pos.x + size.x + 4.0f, pos.y + size.y + 2.0f),
                      IM_COL32(12, 12, 14, 210), 3.0f);
  list->AddText(pos, colour, text);
}

// Draws a green tick for a pass and an amber warning triangle otherwise, centred on c. At size 12
// the triangle's tip is 6 pixels above the centre and its base about 5 below.
void drawVerdictMark(ImDrawList* list, ImVec2 c, bool pass, float size) {
  if (pass) {
    drawIcon(list, IconTick, c, size, ImGui::GetColorU32(ImVec4(0.45f, 0.9f, 0.55f, 1.0f)), 2.0f);
    return;
  }
  list->AddTriangleFilled(ImVec2(c.x, c.y - size * 0.5f),
                          ImVec2(c.x + size * 0.5f, c.y + size * 0.42f),
                          ImVec2(c.x - size * 0.5f, c.y + size * 0.42f),
                          ImGui::GetColorU32(ImVec4(1.0f, 0.74f, 0.25f, 1.0f)));
  list->AddLine(ImVec2(c.x, c.y - size * 0.2f), ImVec2(c.x, c.y + size * 0.12f),
                IM_COL32(12, 12, 14, 255), 1.6f);
}

// Scales the alpha the colour already has and leaves its other channels alone: 255 at 0.55 gives
// 140. The factor has to lie between 0 and 1, as a result above 255 does not fit the eight alpha
// bits.
ImU32 withAlpha(ImU32 colour, float factor) {
  const uint32_t a = (colour >> IM_COL32_A_SHIFT) & 0xFF;
  return (colour & ~IM_COL32_A_MASK) | (uint32_t(float(a) * factor) << IM_COL32_A_SHIFT);
}

constexpr ImU32 kMeasureShade = IM_COL32(12, 12, 14, 170);
constexpr ImU32 kMeasureBoxText = IM_COL32(240, 240, 240, 255);

}  // namespace

void Editor::toggleMeasure() {
  measure.on = !measure.on;
  // Kept for measureStopKey, which compares it with the current frame when it judges a key press.
  measure.startFrame = ImGui::GetFrameCount();
  measure.points.clear();
  measure.sight = SightCheck{};
  if (measure.on) {
    // A road being drawn is abandoned first, so the two tools are not both in progress.
    if (roadDraw.drawing) cancelRoadDraw();
    setStatus(*this,
              "Measuring: click points (3 for a radius); Backspace removes the last, Esc stops",
              5.0f);
  }
}

// Handles keys first, then the hover, then the click, and leaves early at each stage that rules
// out the next. Keys are skipped while a text field has the keyboard, so Backspace there does not
// remove a point.
void Editor::measureToolInput() {
  if (!typing) {
    const bool escape = keyPressed(GLFW_KEY_ESCAPE, true);
    const bool m = keyPressed(GLFW_KEY_M, false);
    if (measureStopKey(escape, m, ImGui::GetIO().KeyCtrl, ImGui::GetFrameCount(),
                       measure.startFrame)) {
      // Leaves at once, so that a click in the same frame cannot add a point to the measurement
      // just cleared.
      toggleMeasure();
      return;
    }
    // The empty test is needed because pop_back on an empty vector is undefined.
    if (keyPressed(GLFW_KEY_BACKSPACE, true) && !measure.points.empty()) measure.points.pop_back();
  }
  ImGui::SetMouseCursor(ImGuiMouseCursor_Arrow);
  // Cleared before the test for the interface, so no road stays hovered once the pointer moves
  // onto a window.
  measure.hover = PickHit{};
  if (uiHasMouse) return;
  const Ray ray = mouseRay();
  // A lane is tried first and the whole road is the fallback, so the read-out also works where no
  // lane is hit.
  measure.hover = pickLane(ray);
  if (measure.hover.kind != ItemLane) measure.hover = pickRoad(ray, 0);
  measure.surface = pickSurfacePoint(ray, 0);
  if (!ImGui::IsMouseClicked(ImGuiMouseButton_Left)) return;
  if (measure.mode == 0) {
    measure.points.push_back(measure.surface);
    return;
  }
  // The old check goes before the new one is attempted, so a click that misses every lane leaves
  // no result on show.
  measure.sight = SightCheck{};
  const PickHit lane = pickLane(ray);
  const Road* road = lane.kind == ItemLane ? network.findRoad(lane.id) : nullptr;
  const RoadGeo* geo = road ? geoCache.findRoad(road->id) : nullptr;
  // The index is checked here because the code below reads the lane itself and the boundaries on
  // both its sides.
  if (!geo || lane.index < 0 || size_t(lane.index) >= road->profile.lanes.size()) return;
  SightCheck& check = measure.sight;
  check.valid = true;
  check.road = road->id;
  check.s = lane.s;
  // The middle of the lane at this station: boundaries at 0 and 3.5 m give 1.75.
  check.t = 0.5f * (road->profile.boundaryAt(lane.index, lane.s) +
                    road->profile.boundaryAt(lane.index + 1, lane.s));
  // Reduced to a sign for stepping along the curve; a direction of 0 counts as forward.
  check.direction = road->laneDirection(lane.index) < 0 ? -1 : 1;
  const float limit = road->profile.lanes[size_t(lane.index)].speed;
  // A limit of zero means the lane has none of its own, and the road's design speed stands in.
  check.speed = limit > 0.0f ? limit : road->designSpeed();
  check.sight = network.sightDistance(geo->curve, check.s, check.t, check.direction, 500.0f);
  // The tangent follows the curve, so for a driver going against it the sign is turned: a slope of
  // 0.04 becomes -0.04.
  const float grade = tangentGrade(geo->curve.frameAt(check.s).tangent) * float(check.direction);
  check.stopping = stoppingSightDistance(check.speed, grade);
}

void Editor::uiMeasureBar() {
  if (!measure.on) return;
  const ImGuiIO& io = ImGui::GetIO();
  // The pivot puts the bar's top centre at this point, so it stays centred whatever its width,
  // just below the menu and toolbar.
  ImGui::SetNextWindowPos(
      ImVec2(io.DisplaySize.x * 0.5f, ImGui::GetFrameHeight() + toolbarHeight() + 8.0f),
      ImGuiCond_Always, ImVec2(0.5f, 0.0f));
  ImGui::SetNextWindowBgAlpha(0.95f);
  const ImGuiWindowFlags flags =
      ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar |
      ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
      ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_AlwaysAutoResize;
  if (ImGui::Begin("##measurebar", nullptr, flags)) {
    const auto style = [](bool active) { return active ? ButtonAccent : ButtonPlain; };
    // Going back to distances keeps the sight check, which drawMeasure shows only in mode 1, so it
    // reappears on return. Switching to sight, by contrast, discards the points.
    if (iconButton("ruler", IconRuler, "Distance, grade, radius", ImVec2(0, 0),
                   style(measure.mode != 1), "Click points on the map"))
      measure.mode = 0;
    ImGui::SameLine();
    if (iconButton("sight", IconEye, "Sight distance", ImVec2(0, 0), style(measure.mode == 1),
                   "Click a lane: how far a driver there sees along it (eye 1.08 m, an object "
                   "0.6 m high), against the stopping distance its speed needs")) {
      measure.mode = 1;
      measure.points.clear();
    }
    ImGui::SameLine();
    if (iconButton("clear", IconBin, nullptr, ImVec2(0, 0), ButtonPlain, "Clear the points")) {
      measure.points.clear();
      measure.sight = SightCheck{};
    }
    ImGui::SameLine();
    if (iconButton("done", IconTick, "Done", ImVec2(0, 0), ButtonPlain, "Stop measuring (Esc)"))
      toggleMeasure();
  }
  // ImGui wants End after each Begin, even when Begin returned false, so this stands outside the
  // condition.
  ImGui::End();
}

void Editor::drawMeasure(ImDrawList* list) {
  if (!measure.on) return;
  const ImU32 ink = ImGui::GetColorU32(themeColours().accent);
  const ImVec2 mouse = measurePixel(mousePos);
  // Four strokes from 3 to 10 pixels out leave the spot under the pointer visible.
  for (const ImVec2 d : {ImVec2(1, 0), ImVec2(-1, 0), ImVec2(0, 1), ImVec2(0, -1)})
    list->AddLine(ImVec2(mouse.x + 3 * d.x, mouse.y + 3 * d.y),
                  ImVec2(mouse.x + 10 * d.x, mouse.y + 10 * d.y), ink, 1.5f);
  drawIcon(list, measure.mode == 1 ? IconEye : IconRuler, ImVec2(mouse.x + 18, mouse.y + 16), 14.0f,
           ink, 1.5f);
  const vec3 up(0.0f, 0.25f, 0.0f);

  if (measure.mode == 1 && measure.sight.valid) {
    const SightCheck& check = measure.sight;
    // The road is looked up again by id on each draw, so a check whose road is gone simply draws
    // nothing.
    const RoadGeo* geo = geoCache.findRoad(check.road);
    if (geo) {
      const RoadCurve& curve = geo->curve;
      // Turns a station and an offset into a raised map point. The station is clamped to the road:
      // with a length of 200 m, a stopping point at 180 + 60 = 240 is drawn at 200.
      const auto at = [&](float s, float t) {
        const CurveFrame f = curve.frameAt(std::clamp(s, 0.0f, curve.length));
        return f.pos + f.lateral * t + up;
      };
      std::vector<ImVec2> line;
      int32_t steps = 0;
      // Samples every 2 m from the driver, so the line can end just short of the exact distance: a
      // sight of 51 m is drawn to 50. The step limit bounds the loop for very long distances.
      for (float u = 0.0f; u <= check.sight && steps < kMaxRoadSteps; u += 2.0f, ++steps) {
        vec2 p;
        if (worldToScreen(at(check.s + float(check.direction) * u, check.t), p))
          line.push_back(measurePixel(p));
      }
      if (line.size() >= 2) {
        // The wider dark line goes first and forms an edge around the coloured one.
        list->AddPolyline(line.data(), int(line.size()), kMeasureShade, ImDrawFlags_None, 6.0f);
        list->AddPolyline(line.data(), int(line.size()), ink, ImDrawFlags_None, 3.5f);
      }
      // The stopping distance is a bar across the lane, 1.6 m to each side of its middle, green
      // when the check passes and amber when it does not.
      const float stopS = check.s + float(check.direction) * check.stopping;
      vec2 a, b;
      if (worldToScreen(at(stopS, check.t - 1.6f), a) &&
          worldToScreen(at(stopS, check.t + 1.6f), b)) {
        list->AddLine(measurePixel(a), measurePixel(b), kMeasureShade, 6.0f);
        list->AddLine(
            measurePixel(a), measurePixel(b),
            sightPasses(check) ? IM_COL32(120, 230, 140, 255) : IM_COL32(255, 190, 70, 255), 3.5f);
      }
      vec2 driver;
      if (worldToScreen(at(check.s, check.t), driver)) {
        const ImVec2 d = measurePixel(driver);
        list->AddCircleFilled(d, 6.0f, ink);
        drawIcon(list, IconEye, ImVec2(d.x, d.y - 16.0f), 14.0f, ink, 1.6f);
        drawTextBox(list, ImVec2(d.x + 26, d.y - 8), sightLabel(check).c_str(), kMeasureBoxText);
        drawVerdictMark(list, ImVec2(d.x + 16, d.y), sightPasses(check), 12.0f);
      }
    }
  }

  if (measure.mode == 0) {
    // The pointer's surface point is offered only while no window has the mouse, so the ruler does
    // not stretch to a place behind the interface.
    const std::vector<vec3> drawn = rulerPolyline(measure.points, !uiHasMouse, measure.surface);
    for (size_t i = 1; i < drawn.size(); ++i) {
      vec2 a, b;
      if (!worldToScreen(drawn[i - 1] + up, a) || !worldToScreen(drawn[i] + up, b)) continue;
      // Segments that end beyond the last clicked point are thinner: with three clicked points,
      // segments 1 and 2 are final and segment 3 is provisional.
      const bool provisional = i >= measure.points.size();
      list->AddLine(measurePixel(a), measurePixel(b), kMeasureShade, 4.5f);
      list->AddLine(measurePixel(a), measurePixel(b), ink, provisional ? 1.5f : 2.5f);
      const vec2 mid = 0.5f * (a + b) + vec2(6.0f, -18.0f);
      drawTextBox(list, measurePixel(mid), rulerSegment(drawn[i - 1], drawn[i]).label.c_str(),
                  kMeasureBoxText);
    }
    for (const vec3& point : measure.points) {
      vec2 p;
      if (!worldToScreen(point + up, p)) continue;
      list->AddCircleFilled(measurePixel(p), 4.5f, ink);
      list->AddCircle(measurePixel(p), 5.5f, kMeasureShade, 12, 1.5f);
    }
    vec2 last;
    // The empty test comes first because back() needs an element; last is set only when this is
    // true, so each use of it below is guarded.
    const bool lastShown =
        !measure.points.empty() && worldToScreen(measure.points.back() + up, last);
    // Totals need at least two segments, as a single one already carries its own label.
    if (drawn.size() > 2) {
      if (lastShown)
        drawTextBox(list, measurePixel(last + vec2(12.0f, 8.0f)),
                    rulerTotalsLabel(rulerTotals(drawn)).c_str(), kMeasureBoxText);
      vec3 a, b, c;
      vec2 centre;
      float radius = 0.0f;
      // The order matters: the first call supplies the three points that the second fits a circle
      // to, and nothing is drawn unless both succeed.
      if (radiusPoints(measure.points, drawn, a, b, c) && rulerCircle(a, b, c, centre, radius)) {
        std::vector<ImVec2> arc;
        for (const vec3& p : rulerArc(a, b, c, centre, radius)) {
          vec2 s;
          if (worldToScreen(p, s)) arc.push_back(measurePixel(s));
        }
        if (arc.size() >= 2)
          list->AddPolyline(arc.data(), int(arc.size()), withAlpha(ink, 0.55f), ImDrawFlags_None,
                            1.5f);
        vec2 m;
        if (worldToScreen(b + up, m))
          drawTextBox(list, measurePixel(m + vec2(12.0f, 10.0f)), radiusLabel(radius).c_str(),
                      kMeasureBoxText);
      }
    } else if (lastShown && showThirdPointHint(measure.points, !uiHasMouse)) {
      // Takes the spot where the totals would go; the two branches exclude each other, so they
      // never overlap.
      drawTextBox(list, measurePixel(last + vec2(12.0f, 8.0f)), "add a third point for the radius",
                  IM_COL32(180, 180, 180, 255));
    }
  }

  // The road under the pointer, judged by the design rules.
  if (uiHasMouse) return;
  // For a lane hit the id is also that of its road, so one lookup serves both kinds.
  if (measure.hover.kind != ItemRoad && measure.hover.kind != ItemLane) return;
  const Road* road = network.findRoad(measure.hover.id);
  const RoadGeo* geo = road ? geoCache.findRoad(road->id) : nullptr;
  if (!geo) return;
  const RoadReadout readout = roadReadout(*road, geo->curve, measure.hover.s);
  drawTextBox(list, ImVec2(mouse.x + 46, mouse.y + 30), readout.text.c_str(), kMeasureBoxText);
  // Centred 12 pixels left of the text, the mark ends at 40 pixels from the pointer and the text
  // box begins at 42.
  drawVerdictMark(list, ImVec2(mouse.x + 34, mouse.y + 38), readout.pass, 12.0f);
}

}  // namespace tarvane
