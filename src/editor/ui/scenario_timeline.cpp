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
// The alpha here is zero because this is only the base colour. timelineAlpha puts in the opacity
// where it is drawn, so using it directly would draw nothing.
constexpr ImU32 kTimelineEgoBlock = IM_COL32(110, 230, 130, 0);

ImU32 timelineAlpha(ImU32 colour, int alpha) {
  // Clears the colour's alpha byte and puts the new one in its place, so the base colour's own
  // alpha does not matter. The alpha has to be from 0 to 255 to fit the byte.
  return (colour & ~IM_COL32_A_MASK) | (ImU32(alpha) << IM_COL32_A_SHIFT);
}
ImU32 darkTimeline(int alpha) { return IM_COL32(12, 12, 14, alpha); }

// A listed block of this frame.
struct TimelineDrawnBlock {
  int32_t event = -1;
  ImVec2 min, max;
};

// Picks the colour from the state the step gives the road; if the road is listed twice, the last
// entry counts. With no step, or a road the step does not list, the segment turns blue and its
// opacity follows the step index, so that neighbouring steps can still be told apart. The double
// modulo keeps a negative index in range: -1 gives 2, hence an alpha of 180.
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

// Compares squared lengths, which needs no square root. A point exactly at the radius counts as
// near.
bool timelineNear(ImVec2 a, ImVec2 b, float r) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy <= r * r;
}

// What the chart's sections share in one frame.
struct TimelineChart {
  Editor& editor;
  Scenario& scenario;
  const ScenarioRun& run;
  ImDrawList* list = nullptr;
  ImVec2 o;  // the chart's top left
  TimelineTrack track;
  float trackEnd = 0.0f;
  float rulerBottom = 0.0f;
  float rowTop = 0.0f;  // the next row's top
  int32_t ego = -1;
  ImU32 textColour = 0;
  ImU32 disabledColour = 0;
  std::vector<TimelineDrawnBlock> blocks;
  std::vector<float> actorRowTop;
};

// Play, rewind, the steps, the speed, the clock and the verdict.
void timelineControls(Editor& e, ScenarioToolState& tool, const ScenarioRun& run, float duration) {
  // A reference to the panel's own clock, so the buttons below change the playhead itself and the
  // time printed further down already shows the new value.
  float& time = e.scenarioPanel.timelineTime;
  if (ImGui::Button(e.timelinePlaying ? "Pause" : "Play")) e.timelinePlaying = !e.timelinePlaying;
  ImGui::SameLine();
  if (ImGui::Button("|<")) {
    time = 0.0f;
    e.timelinePlaying = false;
  }
  ImGui::SameLine();
  if (ImGui::Button("-0.1")) {
    time = steppedTime(time, -0.1f, duration);
    e.timelinePlaying = false;
  }
  ImGui::SameLine();
  if (ImGui::Button("+0.1")) {
    time = steppedTime(time, 0.1f, duration);
    e.timelinePlaying = false;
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
  // A run without criteria results gets no verdict, rather than a pass it was never tested for.
  if (!run.results.empty()) {
    ImGui::SameLine(0.0f, 0.0f);
    if (run.passed())
      ImGui::TextColored(ImVec4(0.5f, 0.9f, 0.55f, 1.0f), "  passes");
    else
      ImGui::TextColored(ImVec4(1.0f, 0.45f, 0.38f, 1.0f), "  fails");
  }
}

// The ruler's ticks; a press or drag on it moves the playhead.
void timelineRuler(TimelineChart& c) {
  ImGui::SetCursorScreenPos(ImVec2(c.track.x0, c.o.y));
  ImGui::InvisibleButton("##ruler", ImVec2(c.track.width, 18.0f));
  // The button stays active while the mouse is held, even after it leaves the ruler, so timeAt can
  // be handed an x beyond either end of the track. Playback stops so that it does not pull the
  // playhead away from the mouse.
  if (ImGui::IsItemActive()) {
    c.editor.scenarioPanel.timelineTime = c.track.timeAt(ImGui::GetIO().MousePos.x);
    c.editor.timelinePlaying = false;
  }
  const float tick = timelineTickStep(c.track.scale);
  // The small margin keeps the last tick. Adding a fractional step again and again can end a hair
  // above the scale, and an exact comparison would then drop the final label.
  for (float k = 0.0f; k <= c.track.scale + 0.001f; k += tick) {
    const float x = c.track.x(k);
    c.list->AddLine(ImVec2(x, c.rulerBottom), ImVec2(x, c.rulerBottom - 5.0f), c.disabledColour);
    char label[16];
    std::snprintf(label, sizeof label, "%g", double(k));
    c.list->AddText(ImVec2(x + 2.0f, c.o.y), c.disabledColour, label);
  }
}

// When the ego sees the actor: a bar while it is in view and an eye where
// it first is.
void actorSight(TimelineChart& c, int32_t a, float rowTop) {
  const ScenarioRun& run = c.run;
  const ScenarioActor& actor = c.scenario.actors[size_t(a)];
  const ImGuiIO& io = ImGui::GetIO();
  // The time one sight sample stands for, as sight is stored once per sightStride simulation
  // steps. With a stride of 5 and a dt of 0.02 s it is 0.1 s, so sample 12 fills the bar from 1.2
  // to 1.3 s. Neighbouring samples in view touch and so read as one bar.
  const float stepTime = float(run.sightStride) * run.dt;
  for (size_t k = 0; k < run.sight.size(); ++k)
    if (size_t(a) < run.sight[k].size() && run.sight[k][size_t(a)])
      c.list->AddRectFilled(ImVec2(c.track.x(float(k) * stepTime), rowTop + 1.0f),
                            ImVec2(c.track.x(float(k + 1) * stepTime), rowTop + 3.0f),
                            IM_COL32(230, 230, 240, 170));
  // An actor the run has no entry for is treated like one never seen: both give a negative time
  // and lead to the label's tooltip instead of the eye.
  const float seen = size_t(a) < run.firstSeen.size() ? run.firstSeen[size_t(a)] : -1.0f;
  if (seen >= 0.0f) {
    const ImVec2 dot(c.track.x(seen), rowTop + 2.0f);
    c.list->AddCircleFilled(dot, 6.0f, darkTimeline(220));
    drawIcon(c.list, kTimelineEyeIcon, dot, 10.0f, IM_COL32(240, 240, 245, 255), 1.3f);
    if (ImGui::IsWindowHovered() && timelineNear(io.MousePos, dot, 6.0f))
      ImGui::SetTooltip("The ego first sees %s at %.1f s (the bar: when it is in view)",
                        actor.name.c_str(), double(seen));
  } else if (ImGui::IsWindowHovered() &&
             ImGui::IsMouseHoveringRect(ImVec2(c.o.x, rowTop),
                                        ImVec2(c.o.x + kTimelineLabels, rowTop + kTimelineRow))) {
    // Shown only over the label column, left of the track, so it does not compete with the
    // tooltips of the blocks in the same row.
    ImGui::SetTooltip("The ego never sees %s", actor.name.c_str());
  }
}

// The actor's event blocks, kept for the arrows and the buttons.
void actorEvents(TimelineChart& c, int32_t a, float rowTop) {
  const ScenarioActor& actor = c.scenario.actors[size_t(a)];
  const ScenarioRun& run = c.run;
  for (int32_t e = 0; e < int32_t(c.scenario.events.size()); ++e) {
    const ScenarioEvent& event = c.scenario.events[size_t(e)];
    if (event.actor != a) continue;
    // An event the run's lists do not reach gets -1 for its times, which keeps the indexing in
    // bounds when the scenario has more events than the run.
    const float start = size_t(e) < run.eventStart.size() ? run.eventStart[size_t(e)] : -1.0f;
    const float end = size_t(e) < run.eventEnd.size() ? run.eventEnd[size_t(e)] : -1.0f;
    const TimelineBlockSpan span = eventBlockSpan(c.track, event, start, end);
    const ImVec2 min(span.left, rowTop + 3.0f), max(span.right, rowTop + 17.0f);
    const bool selected = e == c.editor.scenarioPanel.selectedEvent;
    // A block that never happens gets no fill, only the red outline and the word below, so it
    // cannot be mistaken for one that ran.
    if (!span.never) {
      const ImU32 fill = a == c.ego ? timelineAlpha(kTimelineEgoBlock, selected ? 220 : 140)
                                    : actor.colour(selected ? 220 : 140);
      c.list->AddRectFilled(min, max, fill, 3.0f);
    }
    const ImU32 outline =
        span.never ? IM_COL32(255, 120, 100, 200)
        : selected ? c.textColour
                   : (a == c.ego ? timelineAlpha(kTimelineEgoBlock, 230) : actor.colour(230));
    c.list->AddRect(min, max, outline, 3.0f, 0, selected ? 2.0f : 1.0f);
    // Cuts the label off at the block's edges, since a short block is often narrower than its
    // text. The last argument intersects this with the window's own clipping, so nothing is drawn
    // outside the strip either.
    c.list->PushClipRect(min, max, true);
    c.list->AddText(ImVec2(min.x + 4.0f, rowTop + 3.0f),
                    span.never ? IM_COL32(255, 140, 120, 230) : darkTimeline(255),
                    span.never ? "never" : actionKindName(event.action));
    c.list->PopClipRect();
    // Blocks that never happen are kept as well, so they can still be selected and can have
    // arrows. The event is kept as an index, which the later sections use to look it up in the
    // same scenario.
    c.blocks.push_back({e, min, max});
  }
}

// A row per actor: its name, its speed curve, its sight and its events.
void actorRows(TimelineChart& c) {
  const int32_t actors = int32_t(c.scenario.actors.size());
  // Sized for all actors up front, because timelineLinks indexes it by the actor numbers of the
  // contacts.
  c.actorRowTop.assign(size_t(actors), 0.0f);
  std::vector<ImVec2> curve;
  const size_t frames = c.run.frames.size();
  for (int32_t a = 0; a < actors; ++a, c.rowTop += kTimelineRow) {
    const float rowTop = c.rowTop;
    c.actorRowTop[size_t(a)] = rowTop;
    const ScenarioActor& actor = c.scenario.actors[size_t(a)];
    c.list->AddRectFilled(ImVec2(c.o.x, rowTop), ImVec2(c.trackEnd, rowTop + 20.0f),
                          IM_COL32(255, 255, 255, a % 2 == 0 ? 14 : 8));
    c.list->AddText(ImVec2(c.o.x + 4.0f, rowTop + 3.0f), actor.colour(255), actor.name.c_str());
    // The curve is scaled to the actor's own top speed, so curves of different rows cannot be
    // compared by height. Starting at 1 avoids dividing by zero for an actor that stands still and
    // keeps tiny speeds from filling the row: a top speed of 0.5 rises only 7 of the 14 pixels.
    float top = 1.0f;
    for (const std::vector<ActorPose>& f : c.run.frames)
      if (size_t(a) < f.size()) top = std::max(top, f[size_t(a)].speed);
    curve.clear();
    // Thins long runs so the polyline stays small. 3000 frames give a stride of 7 and 429 points,
    // while anything under 800 frames is drawn in full.
    const size_t stride = std::max<size_t>(1, frames / 400);
    for (size_t f = 0; f < frames; f += stride) {
      // An actor can be absent from a frame. Skipping it there joins its neighbouring points with
      // a straight line.
      if (size_t(a) >= c.run.frames[f].size()) continue;
      curve.push_back(ImVec2(c.track.x(float(f) * c.run.dt),
                             rowTop + 18.0f - c.run.frames[f][size_t(a)].speed / top * 14.0f));
    }
    if (curve.size() >= 2)
      c.list->AddPolyline(curve.data(), int(curve.size()), actor.colour(90), ImDrawFlags_None,
                          1.2f);
    // The ego has no sight of itself to show. Without any sight samples the section is left out,
    // as its tooltip would otherwise claim that the ego never sees the actor.
    if (a != c.ego && !c.run.sight.empty()) actorSight(c, a, rowTop);
    actorEvents(c, a, rowTop);
  }
}

// After-event arrows between blocks, and the contacts on the rows of the
// actors involved.
void timelineLinks(TimelineChart& c) {
  for (const TimelineDrawnBlock& b : c.blocks) {
    for (const ScenarioCondition& cond : c.scenario.events[size_t(b.event)].when) {
      // Only conditions that wait for another event get an arrow; one that names its own event
      // would loop back onto its block.
      if (cond.kind != kTriggerAfterEvent || cond.event == b.event) continue;
      const auto from =
          std::find_if(c.blocks.begin(), c.blocks.end(),
                       [&](const TimelineDrawnBlock& d) { return d.event == cond.event; });
      // The event waited for has no block in this frame, for instance because its index is out of
      // range or its actor has no row.
      if (from == c.blocks.end()) continue;
      // The arrow leaves the right edge when the condition waits for the event's end and the left
      // edge when it waits for its start. It always arrives at the left edge of the waiting block.
      const ImVec2 a(cond.end ? from->max.x : from->min.x, (from->min.y + from->max.y) * 0.5f);
      const ImVec2 tip(b.min.x, (b.min.y + b.max.y) * 0.5f);
      c.list->AddBezierCubic(a, ImVec2(a.x + 20.0f, a.y), ImVec2(tip.x - 20.0f, tip.y), tip,
                             kTimelineArrow, 1.5f);
      c.list->AddTriangleFilled(tip, ImVec2(tip.x - 6.0f, tip.y - 3.0f),
                                ImVec2(tip.x - 6.0f, tip.y + 3.0f), kTimelineArrowHead);
    }
  }
  const int32_t actors = int32_t(c.scenario.actors.size());
  for (const SimContact& contact : c.run.contacts)
    for (const int32_t who : {contact.actor, contact.other}) {
      // A contact can name a party that is not one of the scenario's actors. It has no row, and
      // its number must not index actorRowTop.
      if (who < 0 || who >= actors) continue;
      const ImVec2 m(c.track.x(contact.time), c.actorRowTop[size_t(who)] + 10.0f);
      c.list->AddQuadFilled(ImVec2(m.x, m.y - 6.0f), ImVec2(m.x + 6.0f, m.y),
                            ImVec2(m.x, m.y + 6.0f), ImVec2(m.x - 6.0f, m.y), kTimelineContact);
    }
}

// The criteria's dots: a failed one where it failed, the others at the end.
void criteriaRow(TimelineChart& c) {
  const ImGuiIO& io = ImGui::GetIO();
  c.list->AddText(ImVec2(c.o.x + 4.0f, c.rowTop + 3.0f), c.disabledColour, "Criteria");
  for (size_t i = 0; i < c.run.results.size(); ++i) {
    const CriterionResult& r = c.run.results[i];
    // A criterion that passed, or failed without a time, takes a slot counted from the right end:
    // result 0 sits 8 pixels in, result 2 sits 32 pixels in. The slot follows the index in the
    // whole list, so a failure drawn at its own time leaves its slot empty.
    const float x =
        !r.passed && r.time >= 0.0f ? c.track.x(r.time) : c.trackEnd - 8.0f - 12.0f * float(i);
    const ImVec2 dot(x, c.rowTop + 10.0f);
    c.list->AddCircleFilled(dot, 5.0f,
                            r.passed ? IM_COL32(110, 220, 130, 255) : IM_COL32(255, 90, 75, 255));
    if (ImGui::IsWindowHovered() && timelineNear(io.MousePos, dot, 6.0f))
      ImGui::SetTooltip("%s", r.text.c_str());
  }
  c.rowTop += kTimelineRow;
}

// Junctions, coloured by what the ego's road sees.
void junctionRows(TimelineChart& c, int32_t junctions) {
  const uint32_t egoRoad = c.ego >= 0 ? c.scenario.actors[size_t(c.ego)].road : 0;
  for (int32_t j = 0; j < junctions; ++j, c.rowTop += kTimelineRow) {
    char label[32];
    std::snprintf(label, sizeof label, "Junction %u", c.run.signalNodes[size_t(j)]);
    c.list->AddText(ImVec2(c.o.x + 4.0f, c.rowTop + 3.0f), c.disabledColour, label);
    // The plan is worked out from the network as it stands now, while the segments come from the
    // run. A segment's step number is therefore checked against the plan's size, and one without a
    // step is still drawn, in the fallback colour and without a tooltip.
    const std::vector<SignalPlanStep> plan =
        junctionSignalPlan(c.editor.network, c.editor.geoCache, c.run.signalNodes[size_t(j)]);
    for (const SignalSegment& s : signalSegments(c.run, size_t(j), c.track.scale)) {
      const SignalPlanStep* step =
          s.step >= 0 && size_t(s.step) < plan.size() ? &plan[size_t(s.step)] : nullptr;
      const ImVec2 min(c.track.x(s.begin), c.rowTop + 4.0f),
          max(c.track.x(s.end), c.rowTop + 16.0f);
      c.list->AddRectFilled(min, max, timelineSegmentColour(step, egoRoad, s.step));
      if (step && ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(min, max))
        ImGui::SetTooltip("%s (%.0f s)", step->name.c_str(), double(step->duration));
    }
  }
}

// Block buttons: select, and retime those that start at a time.
void blockButtons(TimelineChart& c) {
  const ImGuiIO& io = ImGui::GetIO();
  // A reference, not a copy: whatever pressTimelineBlock does to retimeEvent is seen by the drag
  // and release checks further down in the same frame.
  const ScenarioToolState& tool = c.editor.scenarioTool;
  for (const TimelineDrawnBlock& b : c.blocks) {
    ImGui::SetCursorScreenPos(b.min);
    ImGui::PushID(b.event + 5000);
    // At least 4 pixels wide, so that a very short event can still be hit and the button never
    // gets a zero width, which ImGui does not accept.
    ImGui::InvisibleButton("##blk", ImVec2(std::max(b.max.x - b.min.x, 4.0f), b.max.y - b.min.y));
    ImGui::PopID();
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", eventSummary(c.scenario, b.event).c_str());
    if (ImGui::IsItemActivated()) pressTimelineBlock(c.editor, c.scenario, b.event);
    // The drag is handed on as this frame's mouse movement, not as the distance from the press, so
    // frames without sideways movement need no edit.
    if (ImGui::IsItemActive() && tool.retimeEvent == b.event && io.MouseDelta.x != 0.0f)
      dragTimelineBlock(c.editor, c.scenario, b.event, io.MouseDelta.x, c.track);
    if (ImGui::IsItemDeactivated() && tool.retimeEvent == b.event)
      c.editor.scenarioTool.retimeEvent = -1;
  }
}

}  // namespace

// The strip under the viewport: playback, rows, blocks and retiming.
void Editor::uiScenarioTimeline() {
  Scenario* scenario = selectedScenario();
  if (!scenario || !showInterface) return;
  // Holds the run until the function returns. An edit made by blockButtons may replace the
  // editor's run, but the chart's reference still points at a living one.
  const std::shared_ptr<const ScenarioRun> runPtr = scenarioRun();
  if (!runPtr) return;
  const ScenarioRun& run = *runPtr;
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
  // ImGui wants End after every Begin, including one that returns false because the window is not
  // visible.
  if (!ImGui::Begin("##timeline", nullptr, flags)) {
    ImGui::End();
    return;
  }
  timelineControls(*this, scenarioTool, run, scenario->duration);

  // The chart.
  TimelineChart c{*this, *scenario, run};
  c.list = ImGui::GetWindowDrawList();
  c.o = ImGui::GetCursorScreenPos();
  c.track.x0 = c.o.x + kTimelineLabels;
  // Leaves 8 pixels free on the right. The floor of 50 keeps the track's width positive in a
  // narrow window.
  c.track.width = std::max(ImGui::GetContentRegionAvail().x - kTimelineLabels - 8.0f, 50.0f);
  c.track.scale = timelineScale(scenario->duration);
  c.textColour = ImGui::GetColorU32(ImGuiCol_Text);
  c.disabledColour = ImGui::GetColorU32(ImGuiCol_TextDisabled);
  c.trackEnd = c.track.x0 + c.track.width;
  c.rulerBottom = c.o.y + 18.0f;
  c.rowTop = c.rulerBottom + 2.0f;
  c.ego = scenarioEgo(*scenario);
  timelineRuler(c);
  actorRows(c);
  timelineLinks(c);
  criteriaRow(c);
  junctionRows(c, junctions);

  // Playhead and the track's edge.
  const float head = c.track.x(scenarioPanel.timelineTime);
  // Drawn after the rows because only then is rowTop the bottom of the chart; it also puts the
  // playhead on top of them.
  c.list->AddLine(ImVec2(head, c.o.y), ImVec2(head, c.rowTop), IM_COL32(255, 255, 255, 220), 1.5f);
  c.list->AddLine(ImVec2(c.track.x0, c.rulerBottom), ImVec2(c.track.x0, c.rowTop),
                  ImGui::ColorConvertFloat4ToU32(themeColours().faint), 1.0f);
  blockButtons(c);

  // The draw list does not count towards the window's content, and the buttons have moved the
  // cursor about. An item below the last row makes the content reach that far, so the strip can
  // scroll when its rows do not fit.
  ImGui::SetCursorScreenPos(ImVec2(c.o.x, c.rowTop + 2.0f));
  ImGui::Dummy(ImVec2(1.0f, 1.0f));
  ImGui::End();
}

}  // namespace tarvane
