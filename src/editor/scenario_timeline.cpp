/*
 * Lays out the scenario timeline in pixels and seconds, and turns presses and drags on its blocks
 * into new event times. TimelineTrack converts between the two units for the blocks. A retime
 * starts with pressTimelineBlock, which pushes the undo step, and goes on with dragTimelineBlock,
 * which adds pixel distances to the stored time.
 */
#include "editor/scenario_timeline.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "editor/editor.h"

namespace tarvane {

namespace {

constexpr float kTimelineChrome = 64.0f;  // controls, ruler and padding
constexpr float kTimelineShare = 0.4f;

}  // namespace

int32_t timelineSpeedEntry(float speed) {
  for (int32_t i = 0; i < int32_t(std::size(kTimelineSpeeds)); ++i)
    if (std::fabs(kTimelineSpeeds[i] - speed) <= 0.001f) return i;
  // The place of 1.0 in kTimelineSpeeds; it must follow if that list is reordered.
  return 2;
}

float timelineHeight(int32_t actors, int32_t signalNodes, float displayHeight) {
  const int32_t junctions = std::min(signalNodes, kTimelineJunctions);
  // Three actors and five junctions make 3 + 3 + 1 rows, so 7 * 22 + 64 = 218 pixels; a display
  // 500 high caps that at 200.
  return std::min(kTimelineRow * float(actors + junctions + 1) + kTimelineChrome,
                  kTimelineShare * displayHeight);
}

float timelineScale(float duration) { return std::max(duration, 1.0f); }

float timelineTickStep(float scale) {
  if (scale > 120.0f) return 10.0f;
  if (scale > 40.0f) return 5.0f;
  if (scale > 12.0f) return 2.0f;
  return 1.0f;
}

float TimelineTrack::x(float t) const { return x0 + width * std::clamp(t / scale, 0.0f, 1.0f); }

// The inverse of x inside the track; width must not be zero.
float TimelineTrack::timeAt(float px) const {
  return std::clamp((px - x0) / width * scale, 0.0f, scale);
}

float lastAtTime(const ScenarioEvent& event, float scale) {
  float g = scale;
  for (const ScenarioCondition& c : event.when)
    if (c.kind == kTriggerAtTime) g = c.value;
  return g;
}

TimelineBlockSpan eventBlockSpan(const TimelineTrack& track, const ScenarioEvent& event,
                                 float start, float end) {
  TimelineBlockSpan span;
  // A negative start means the event never began; its block is put where its time condition would
  // have placed it.
  if (start < 0.0f) {
    span.never = true;
    span.left = track.x(lastAtTime(event, track.scale));
    span.right = span.left + kNeverBlockWidth;
    return span;
  }
  span.left = track.x(start);
  // A negative end runs the block to the track's end. The minimum width can carry a late, short
  // block past that edge.
  span.right = std::max(track.x(end >= 0.0f ? end : track.scale), span.left + kMinBlockWidth);
  return span;
}

std::vector<SignalSegment> signalSegments(const ScenarioRun& run, size_t node, float scale) {
  std::vector<SignalSegment> segments;
  for (size_t f = 0; f < run.signalSteps.size(); ++f) {
    // A frame without an entry for this junction counts as step -1.
    const int32_t step = node < run.signalSteps[f].size() ? run.signalSteps[f][node] : -1;
    const float time = float(f) * run.dt;
    if (segments.empty()) {
      // Each segment first reaches to scale and is cut when the next begins: steps 0, 0, 1 at dt
      // 0.05 give 0 to 0.1, then 0.1 to scale.
      segments.push_back({step, time, scale});
    } else if (segments.back().step != step) {
      segments.back().end = time;
      segments.push_back({step, time, scale});
    }
  }
  return segments;
}

float steppedTime(float time, float delta, float duration) {
  // The inner maximum keeps the clamp's bounds in order for a negative duration.
  return std::clamp(time + delta, 0.0f, std::max(duration, 0.0f));
}

bool retimableEvent(const Scenario& scenario, int32_t event) {
  if (event < 0 || size_t(event) >= scenario.events.size()) return false;
  const ScenarioEvent& e = scenario.events[size_t(event)];
  if (e.when.empty() || e.when[0].kind != kTriggerAtTime) return false;
  // A bound value would be overwritten by its parameter, so it is not draggable.
  return scenario.boundParameter("event." + std::to_string(event) + ".when.0.value") < 0;
}

bool retimeEvent(Scenario& scenario, int32_t event, float dx, const TimelineTrack& track) {
  if (!retimableEvent(scenario, event) || track.width <= 0.0f) return false;
  float& value = scenario.events[size_t(event)].when[0].value;
  // 50 pixels on a 500 pixel track of 20 s move the event by 2 s.
  value = std::clamp(value + dx / track.width * track.scale, 0.0f, track.scale);
  return true;
}

void pressTimelineBlock(Editor& editor, const Scenario& scenario, int32_t event) {
  editor.scenarioPanel.selectedEvent = event;
  editor.scenarioTool.retimeEvent = retimableEvent(scenario, event) ? event : -1;
  // Pushed once at the press, so the whole drag is a single undo step.
  if (editor.scenarioTool.retimeEvent >= 0) editor.pushUndo();
}

void dragTimelineBlock(Editor& editor, Scenario& scenario, int32_t event, float dx,
                       const TimelineTrack& track) {
  if (!retimeEvent(scenario, event, dx, track)) return;
  editor.dirty = true;
  ++editor.mapTouches;  // the step's History label follows the block
}

}  // namespace tarvane
