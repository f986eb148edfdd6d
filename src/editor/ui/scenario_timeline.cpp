// The strip under the viewport that plays the selected scenario's run: the
// controls, a row per actor with its speed, sight and events, the criteria,
// the signal steps of up to three junctions, and retiming by drag.
#include "editor/scenario_timeline.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/scenario_events.h"
#include "editor/ui_layout.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"
#include "scenario/signal_plan.h"

namespace tarvane {

namespace {

constexpr int kTimelineEyeIcon = 15;
constexpr ImU32 kTimelineArrow = IM_COL32(200, 200, 255, 200);
constexpr ImU32 kTimelineArrowHead = IM_COL32(200, 200, 255, 220);
constexpr ImU32 kTimelineContact = IM_COL32(255, 70, 60, 255);
constexpr ImU32 kTimelineEgoBlock = IM_COL32(110, 230, 130, 0);

ImU32 timelineAlpha(ImU32 colour, int alpha) {
  return (colour & ~IM_COL32_A_MASK) | (ImU32(alpha) << IM_COL32_A_SHIFT);
}
ImU32 darkTimeline(int alpha) { return IM_COL32(12, 12, 14, alpha); }

// A listed block of this frame.
struct TimelineDrawnBlock {
  int32_t event = -1;
  ImVec2 min, max;
};

ImU32 timelineSegmentColour(const SignalPlanStep* step, uint32_t road, int32_t index) {
  int32_t state = -1;
  if (step)
    for (const auto& [r, s] : step->states)
      if (r == road) state = s;
  if (state == SignalGreen) return IM_COL32(90, 200, 110, 200);
  if (state == SignalRedAmber || state == SignalAmber) return IM_COL32(240, 190, 60, 200);
  if (state == SignalRed) return IM_COL32(220, 80, 70, 200);
  return IM_COL32(120, 140, 200, 120 + 30 * (((index % 3) + 3) % 3));
}

bool timelineNear(ImVec2 a, ImVec2 b, float r) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy <= r * r;
}

}  // namespace

void Editor::uiScenarioTimeline() {
  Scenario* scenario = selectedScenario();
  if (!scenario || !showInterface) return;
  const std::shared_ptr<const ScenarioRun> runPtr = scenarioRun();
  if (!runPtr) return;
  const ScenarioRun& run = *runPtr;
  ScenarioPanelState& p = scenarioPanel;
  ScenarioToolState& tool = scenarioTool;
  const ImGuiIO& io = ImGui::GetIO();
  const int32_t actors = int32_t(scenario->actors.size());
  const int32_t junctions = std::min(int32_t(run.signalNodes.size()), kTimelineJunctions);

  const float left = toolRailWidth() + (showToolPanel ? sidePanelWidth() : 0.0f);
  const float width =
      std::max(io.DisplaySize.x - (showInspector ? sidePanelWidth() : 0.0f) - left, 200.0f);
  const float height = timelineHeight(actors, int32_t(run.signalNodes.size()), io.DisplaySize.y);
  const float top = io.DisplaySize.y - statusBarHeight() - height;
  ImGui::SetNextWindowPos(ImVec2(left, top));
  ImGui::SetNextWindowSize(ImVec2(width, height));
  ImGui::SetNextWindowBgAlpha(0.92f);
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                 ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                 ImGuiWindowFlags_NoSavedSettings;
  if (!ImGui::Begin("##timeline", nullptr, flags)) {
    ImGui::End();
    return;
  }
  const float duration = scenario->duration;
  float& time = p.timelineTime;

  // Controls.
  if (ImGui::Button(timelinePlaying ? "Pause" : "Play")) timelinePlaying = !timelinePlaying;
  ImGui::SameLine();
  if (ImGui::Button("|<")) {
    time = 0.0f;
    timelinePlaying = false;
  }
  ImGui::SameLine();
  if (ImGui::Button("-0.1")) {
    time = steppedTime(time, -0.1f, duration);
    timelinePlaying = false;
  }
  ImGui::SameLine();
  if (ImGui::Button("+0.1")) {
    time = steppedTime(time, 0.1f, duration);
    timelinePlaying = false;
  }
  ImGui::SameLine();
  ImGui::SetNextItemWidth(80.0f);
  if (ImGui::BeginCombo("##speed", kTimelineSpeedLabels[timelineSpeedEntry(tool.timelineSpeed)])) {
    for (int32_t i = 0; i < int32_t(std::size(kTimelineSpeeds)); ++i)
      if (ImGui::Selectable(kTimelineSpeedLabels[i], i == timelineSpeedEntry(tool.timelineSpeed)))
        tool.timelineSpeed = kTimelineSpeeds[i];
    ImGui::EndCombo();
  }
  ImGui::SameLine();
  ImGui::Text("%.2f / %.0f s", double(time), double(duration));
  if (!run.results.empty()) {
    ImGui::SameLine(0.0f, 0.0f);
    if (run.passed())
      ImGui::TextColored(ImVec4(0.5f, 0.9f, 0.55f, 1.0f), "  passes");
    else
      ImGui::TextColored(ImVec4(1.0f, 0.45f, 0.38f, 1.0f), "  fails");
  }

  // The chart.
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImVec2 o = ImGui::GetCursorScreenPos();
  TimelineTrack track;
  track.x0 = o.x + kTimelineLabels;
  track.width = std::max(ImGui::GetContentRegionAvail().x - kTimelineLabels - 8.0f, 50.0f);
  track.scale = timelineScale(duration);
  const ImU32 textColour = ImGui::GetColorU32(ImGuiCol_Text);
  const ImU32 disabledColour = ImGui::GetColorU32(ImGuiCol_TextDisabled);
  const float trackEnd = track.x0 + track.width;

  // Ruler.
  const float rulerBottom = o.y + 18.0f;
  ImGui::SetCursorScreenPos(ImVec2(track.x0, o.y));
  ImGui::InvisibleButton("##ruler", ImVec2(track.width, 18.0f));
  if (ImGui::IsItemActive()) {
    time = track.timeAt(io.MousePos.x);
    timelinePlaying = false;
  }
  const float tick = timelineTickStep(track.scale);
  for (float k = 0.0f; k <= track.scale + 0.001f; k += tick) {
    const float x = track.x(k);
    list->AddLine(ImVec2(x, rulerBottom), ImVec2(x, rulerBottom - 5.0f), disabledColour);
    char label[16];
    std::snprintf(label, sizeof label, "%g", double(k));
    list->AddText(ImVec2(x + 2.0f, o.y), disabledColour, label);
  }

  // Actor rows.
  const int32_t ego = scenarioEgo(*scenario);
  std::vector<TimelineDrawnBlock> blocks;
  float rowTop = rulerBottom + 2.0f;
  std::vector<float> actorRowTop(size_t(actors), 0.0f);
  std::vector<ImVec2> curve;
  const size_t frames = run.frames.size();
  for (int32_t a = 0; a < actors; ++a, rowTop += kTimelineRow) {
    actorRowTop[size_t(a)] = rowTop;
    const ScenarioActor& actor = scenario->actors[size_t(a)];
    list->AddRectFilled(ImVec2(o.x, rowTop), ImVec2(trackEnd, rowTop + 20.0f),
                        IM_COL32(255, 255, 255, a % 2 == 0 ? 14 : 8));
    list->AddText(ImVec2(o.x + 4.0f, rowTop + 3.0f), actor.colour(255), actor.name.c_str());
    float top = 1.0f;
    for (const std::vector<ActorPose>& f : run.frames)
      if (size_t(a) < f.size()) top = std::max(top, f[size_t(a)].speed);
    curve.clear();
    const size_t stride = std::max<size_t>(1, frames / 400);
    for (size_t f = 0; f < frames; f += stride) {
      if (size_t(a) >= run.frames[f].size()) continue;
      curve.push_back(ImVec2(track.x(float(f) * run.dt),
                             rowTop + 18.0f - run.frames[f][size_t(a)].speed / top * 14.0f));
    }
    if (curve.size() >= 2)
      list->AddPolyline(curve.data(), int(curve.size()), actor.colour(90), ImDrawFlags_None, 1.2f);

    if (a != ego && !run.sight.empty()) {
      const float stepTime = float(run.sightStride) * run.dt;
      for (size_t k = 0; k < run.sight.size(); ++k)
        if (size_t(a) < run.sight[k].size() && run.sight[k][size_t(a)])
          list->AddRectFilled(ImVec2(track.x(float(k) * stepTime), rowTop + 1.0f),
                              ImVec2(track.x(float(k + 1) * stepTime), rowTop + 3.0f),
                              IM_COL32(230, 230, 240, 170));
      const float seen = size_t(a) < run.firstSeen.size() ? run.firstSeen[size_t(a)] : -1.0f;
      if (seen >= 0.0f) {
        const ImVec2 dot(track.x(seen), rowTop + 2.0f);
        list->AddCircleFilled(dot, 6.0f, darkTimeline(220));
        drawIcon(list, kTimelineEyeIcon, dot, 10.0f, IM_COL32(240, 240, 245, 255), 1.3f);
        if (ImGui::IsWindowHovered() && timelineNear(io.MousePos, dot, 6.0f))
          ImGui::SetTooltip("The ego first sees %s at %.1f s (the bar: when it is in view)",
                            actor.name.c_str(), double(seen));
      } else if (ImGui::IsWindowHovered() &&
                 ImGui::IsMouseHoveringRect(ImVec2(o.x, rowTop),
                                            ImVec2(o.x + kTimelineLabels, rowTop + kTimelineRow))) {
        ImGui::SetTooltip("The ego never sees %s", actor.name.c_str());
      }
    }

    for (int32_t e = 0; e < int32_t(scenario->events.size()); ++e) {
      const ScenarioEvent& event = scenario->events[size_t(e)];
      if (event.actor != a) continue;
      const float start = size_t(e) < run.eventStart.size() ? run.eventStart[size_t(e)] : -1.0f;
      const float end = size_t(e) < run.eventEnd.size() ? run.eventEnd[size_t(e)] : -1.0f;
      const TimelineBlockSpan span = eventBlockSpan(track, event, start, end);
      const ImVec2 min(span.left, rowTop + 3.0f), max(span.right, rowTop + 17.0f);
      const bool selected = e == p.selectedEvent;
      if (!span.never) {
        const ImU32 fill = a == ego ? timelineAlpha(kTimelineEgoBlock, selected ? 220 : 140)
                                    : actor.colour(selected ? 220 : 140);
        list->AddRectFilled(min, max, fill, 3.0f);
      }
      const ImU32 outline =
          span.never ? IM_COL32(255, 120, 100, 200)
          : selected ? textColour
                     : (a == ego ? timelineAlpha(kTimelineEgoBlock, 230) : actor.colour(230));
      list->AddRect(min, max, outline, 3.0f, 0, selected ? 2.0f : 1.0f);
      list->PushClipRect(min, max, true);
      list->AddText(ImVec2(min.x + 4.0f, rowTop + 3.0f),
                    span.never ? IM_COL32(255, 140, 120, 230) : darkTimeline(255),
                    span.never ? "never" : actionKindName(event.action));
      list->PopClipRect();
      blocks.push_back({e, min, max});
    }
  }

  // After event arrows.
  for (const TimelineDrawnBlock& b : blocks) {
    for (const ScenarioCondition& c : scenario->events[size_t(b.event)].when) {
      if (c.kind != kTriggerAfterEvent || c.event == b.event) continue;
      const auto from =
          std::find_if(blocks.begin(), blocks.end(),
                       [&](const TimelineDrawnBlock& d) { return d.event == c.event; });
      if (from == blocks.end()) continue;
      const ImVec2 a(c.end ? from->max.x : from->min.x, (from->min.y + from->max.y) * 0.5f);
      const ImVec2 tip(b.min.x, (b.min.y + b.max.y) * 0.5f);
      list->AddBezierCubic(a, ImVec2(a.x + 20.0f, a.y), ImVec2(tip.x - 20.0f, tip.y), tip,
                           kTimelineArrow, 1.5f);
      list->AddTriangleFilled(tip, ImVec2(tip.x - 6.0f, tip.y - 3.0f),
                              ImVec2(tip.x - 6.0f, tip.y + 3.0f), kTimelineArrowHead);
    }
  }

  // Contacts on the rows of the actors involved.
  for (const SimContact& c : run.contacts)
    for (const int32_t who : {c.actor, c.other}) {
      if (who < 0 || who >= actors) continue;
      const ImVec2 m(track.x(c.time), actorRowTop[size_t(who)] + 10.0f);
      list->AddQuadFilled(ImVec2(m.x, m.y - 6.0f), ImVec2(m.x + 6.0f, m.y), ImVec2(m.x, m.y + 6.0f),
                          ImVec2(m.x - 6.0f, m.y), kTimelineContact);
    }

  // Criteria.
  list->AddText(ImVec2(o.x + 4.0f, rowTop + 3.0f), disabledColour, "Criteria");
  for (size_t i = 0; i < run.results.size(); ++i) {
    const CriterionResult& r = run.results[i];
    const float x =
        !r.passed && r.time >= 0.0f ? track.x(r.time) : trackEnd - 8.0f - 12.0f * float(i);
    const ImVec2 dot(x, rowTop + 10.0f);
    list->AddCircleFilled(dot, 5.0f,
                          r.passed ? IM_COL32(110, 220, 130, 255) : IM_COL32(255, 90, 75, 255));
    if (ImGui::IsWindowHovered() && timelineNear(io.MousePos, dot, 6.0f))
      ImGui::SetTooltip("%s", r.text.c_str());
  }
  rowTop += kTimelineRow;

  // Junctions, coloured by what the ego's road sees.
  const uint32_t egoRoad = ego >= 0 ? scenario->actors[size_t(ego)].road : 0;
  for (int32_t j = 0; j < junctions; ++j, rowTop += kTimelineRow) {
    char label[32];
    std::snprintf(label, sizeof label, "Junction %u", run.signalNodes[size_t(j)]);
    list->AddText(ImVec2(o.x + 4.0f, rowTop + 3.0f), disabledColour, label);
    const std::vector<SignalPlanStep> plan =
        junctionSignalPlan(network, geoCache, run.signalNodes[size_t(j)]);
    for (const SignalSegment& s : signalSegments(run, size_t(j), track.scale)) {
      const SignalPlanStep* step =
          s.step >= 0 && size_t(s.step) < plan.size() ? &plan[size_t(s.step)] : nullptr;
      const ImVec2 min(track.x(s.begin), rowTop + 4.0f), max(track.x(s.end), rowTop + 16.0f);
      list->AddRectFilled(min, max, timelineSegmentColour(step, egoRoad, s.step));
      if (step && ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(min, max))
        ImGui::SetTooltip("%s (%.0f s)", step->name.c_str(), double(step->duration));
    }
  }

  // Playhead and the track's edge.
  const float head = track.x(time);
  list->AddLine(ImVec2(head, o.y), ImVec2(head, rowTop), IM_COL32(255, 255, 255, 220), 1.5f);
  list->AddLine(ImVec2(track.x0, rulerBottom), ImVec2(track.x0, rowTop),
                ImGui::ColorConvertFloat4ToU32(themeColours().faint), 1.0f);

  // Block buttons: select, and retime those that start at a time.
  bool changed = false;
  for (const TimelineDrawnBlock& b : blocks) {
    ImGui::SetCursorScreenPos(b.min);
    ImGui::PushID(b.event + 5000);
    ImGui::InvisibleButton("##blk", ImVec2(std::max(b.max.x - b.min.x, 4.0f), b.max.y - b.min.y));
    ImGui::PopID();
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", eventSummary(*scenario, b.event).c_str());
    if (ImGui::IsItemActivated()) {
      p.selectedEvent = b.event;
      tool.retimeEvent = retimableEvent(*scenario, b.event) ? b.event : -1;
      if (tool.retimeEvent >= 0) pushUndo();
    }
    if (ImGui::IsItemActive() && tool.retimeEvent == b.event && io.MouseDelta.x != 0.0f &&
        retimeEvent(*scenario, b.event, io.MouseDelta.x, track))
      changed = true;
    if (ImGui::IsItemDeactivated() && tool.retimeEvent == b.event) tool.retimeEvent = -1;
  }
  if (changed) dirty = true;

  ImGui::SetCursorScreenPos(ImVec2(o.x, rowTop + 2.0f));
  ImGui::Dummy(ImVec2(1.0f, 1.0f));
  ImGui::End();
}

}  // namespace tarvane
