/*
 * Decides when the map check reruns by itself, runs it, and turns its report into window texts and
 * on-map markers. runLiveValidation asks liveRunDue and then calls Editor::runValidation, which
 * keeps the report together with the edit counter and time that the next liveRunDue compares
 * against. placeFindingMarkers projects the kept findings to the screen, builds a spot for each
 * one it can place and lets keepOneFindingLabel settle which of them shows its message.
 */
#include "editor/validation_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "editor/editor.h"
#include "editor/status_selection_modes.h"
#include "shell/user_paths.h"
#include "validate/validator.h"

namespace tarvane {

namespace {

constexpr const char* kSeverityTitles[3] = {"Errors", "Warnings", "Notes"};

const char* plural(int32_t count) { return count == 1 ? "" : "s"; }

std::string countText(const char* prefix, int32_t count, const char* word) {
  char text[64];
  std::snprintf(text, sizeof text, "%s%d %s%s", prefix, count, word, plural(count));
  return text;
}

}  // namespace

bool liveRunDue(const ValidationPanelState& state, int32_t editCounter, double now, double interval,
                bool leftDown) {
  // The counter is tested for inequality, so a move either way counts as a change. With the
  // initial validationTime of -1, interface time 0 already reads as 1.0 s elapsed: enough for the
  // 0.6 s interval, while the 1.5 s one waits until past 0.5.
  return state.liveValidation && editCounter != state.validatedEdit &&
         now - state.validationTime > interval && !leftDown;
}

std::vector<CountPiece> validationCounts(const ValidationReport& report) {
  return {
      {countText("", report.errors, "error"), report.errors > 0 ? ToneError : ToneMuted},
      {"\xC2\xB7", ToneDisabled},
      {countText("", report.warnings, "warning"), report.warnings > 0 ? ToneWarning : ToneMuted},
      {countText("\xC2\xB7  ", report.notes, "note"), ToneDisabled},
  };
}

std::string validationRunLine(const ValidationReport& report) {
  char text[160];
  std::snprintf(text, sizeof text,
                "%s check, %.0f ms. Build \xE2\x86\x92 Validate \xE2\x86\x92 Fix \xE2\x86\x92 "
                "Export \xE2\x86\x92 Simulate.",
                report.deep ? "Deep" : "Model", report.milliseconds);
  return text;
}

std::string severityHeader(int32_t severity, int32_t count) {
  // A severity outside 0 to 2 takes the last title, but the hidden part keeps the raw number:
  // severity 5 with 2 findings gives "Notes (2)###sev5", apart from the state of "###sev2".
  const int32_t s = severity < 0 || severity > 2 ? 2 : severity;
  return std::string(kSeverityTitles[s]) + " (" + std::to_string(count) + ")###sev" +
         std::to_string(severity);
}

// findingMarkerSpot compares the open callout's name with this text and placeFindingMarkers files
// the hit under it, so both must build it here. The index keeps two findings of one code apart.
std::string findingMarkerName(size_t index, const std::string& code) {
  return "diag" + std::to_string(index) + code;
}

FindingMarkerSpot findingMarkerSpot(const Finding& finding, size_t index, vec2 q,
                                    const std::string& openName, int32_t hoveredFinding,
                                    vec2 mouse) {
  FindingMarkerSpot spot;
  spot.index = index;
  spot.screen = q;
  spot.open = !openName.empty() && openName == findingMarkerName(index, finding.code);
  // The casts to a signed type let a hoveredFinding of -1 match no index. Emphasis adds 3 pixels,
  // so a note grows from 4 to 7 and the others from 6.5 to 9.5.
  spot.emphasised = spot.open || int64_t(index) == int64_t(hoveredFinding) ||
                    std::hypot(mouse.x - q.x, mouse.y - q.y) < kMarkerNear;
  spot.baseSize = finding.severity == 2 ? kNoteMarkerSize : kMarkerSize;
  spot.size = spot.baseSize + (spot.emphasised ? kMarkerGrowth : 0.0f);
  spot.fixSign = !finding.fixes.empty() && !spot.open;
  spot.label = spot.emphasised && !spot.open;
  return spot;
}

// Runs the checks on the map as it is now and keeps the report; rebuilds
// pending geometry first. The simulator is the settings' one, "" without.
void Editor::runValidation(bool deep) {
  // The frame's geometry step, so that tunnels and eases follow the edit
  // and the map's version still moves for the other consumers of it.
  updateGeometry(*this, false);
  const std::string simulator = appConfig ? appConfig->settings.simulator : std::string();
  validation = validateMap(network, geoCache, deep, simulator);
  // liveRunDue reads these two, so a run started by hand also puts off the next live one.
  validationPanel.validatedEdit = editCounter;
  validationPanel.validationTime = interfaceTime;
  validationStale = false;
}

bool runLiveValidation(Editor& editor, double interval, bool leftDown) {
  if (!liveRunDue(editor.validationPanel, editor.editCounter, editor.interfaceTime, interval,
                  leftDown))
    return false;
  editor.runValidation(false);
  return true;
}

void keepOneFindingLabel(std::vector<FindingMarkerSpot>& spots, int32_t hoveredFinding,
                         vec2 mouse) {
  FindingMarkerSpot* keep = nullptr;
  float best = 0.0f;
  for (FindingMarkerSpot& spot : spots) {
    if (!spot.label) continue;
    const float d = std::hypot(mouse.x - spot.screen.x, mouse.y - spot.screen.y);
    const bool hovered = int64_t(spot.index) == int64_t(hoveredFinding);
    const bool keptHovered = keep && int64_t(keep->index) == int64_t(hoveredFinding);
    // A hovered spot beats one that is not, whatever the distance; between equals the nearer wins,
    // and a tie keeps the earlier. When no spot is labelled, keep stays null and the last loop
    // leaves every label off.
    if (!keep || (hovered && !keptHovered) || (hovered == keptHovered && d < best)) {
      keep = &spot;
      best = d;
    }
  }
  for (FindingMarkerSpot& spot : spots) spot.label = &spot == keep;
}

vec2 windowPosClearOf(vec2 pos, vec2 size, vec2 point, vec2 display, float margin) {
  const auto covers = [&](vec2 at) {
    return point.x > at.x - margin && point.x < at.x + size.x + margin && point.y > at.y - margin &&
           point.y < at.y + size.y + margin;
  };
  if (!covers(pos)) return pos;
  const auto fits = [&](vec2 at) {
    return at.x >= 0.0f && at.y >= 0.0f && at.x + size.x <= display.x && at.y + size.y <= display.y;
  };
  // The inner max keeps the upper bound from falling below 0 when the window is larger than the
  // display, which std::clamp does not allow.
  const float y = std::clamp(pos.y, 0.0f, std::max(0.0f, display.y - size.y));
  const float x = std::clamp(pos.x, 0.0f, std::max(0.0f, display.x - size.x));
  // With the point at x 100, a margin of 20 and a width of 300, the right try spans 120 to 420. It
  // counts as clear because covers() uses strict comparisons.
  const vec2 tries[] = {vec2(point.x + margin, y), vec2(point.x - margin - size.x, y),
                        vec2(x, point.y + margin), vec2(x, point.y - margin - size.y)};
  for (const vec2 at : tries)
    if (fits(at)) return at;
  // Nothing fits whole: the side with the most room, kept on the display.
  const float right = display.x - point.x, left = point.x;
  const vec2 at = right >= left ? tries[0] : tries[1];
  return vec2(std::clamp(at.x, 0.0f, std::max(0.0f, display.x - size.x)), at.y);
}

std::vector<FindingMarkerSpot> placeFindingMarkers(Editor& editor) {
  std::vector<FindingMarkerSpot> spots;
  // Cleared before the early return, so that a closed window leaves no hits from the frame before.
  editor.markers.badgeHits.clear();
  if (!editor.showValidation) return spots;
  const std::vector<Finding>& findings = editor.validation.findings;
  for (size_t i = 0; i < findings.size(); ++i) {
    const Finding& f = findings[i];
    // No element and a position exactly at the origin is taken as a finding without a place; one
    // with an element kind is still marked there.
    if (f.elementKind == 0 && f.position == vec3(0.0f)) continue;
    vec2 q;
    // Findings that do not project are skipped, so spots can be shorter than the findings list;
    // each spot therefore carries its own index.
    if (!editor.worldToScreen(f.position + vec3(0.0f, 0.5f, 0.0f), q)) continue;
    MapBadgeHit hit;
    hit.key = findingMarkerName(i, f.code);
    hit.x = q.x;
    hit.y = q.y;
    editor.markers.badgeHits.push_back(std::move(hit));
    spots.push_back(findingMarkerSpot(f, i, q, editor.markers.pinnedMarker,
                                      editor.validationPanel.hoveredFinding, editor.mousePos));
  }
  keepOneFindingLabel(spots, editor.validationPanel.hoveredFinding, editor.mousePos);
  return spots;
}

}  // namespace tarvane
