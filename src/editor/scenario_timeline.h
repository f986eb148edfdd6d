#pragma once

#include <cstdint>
#include <vector>

#include "model/scenario.h"
#include "sim/scenario_sim.h"

namespace tarvane {

// ---- The scenario timeline's geometry, without the interface ----

inline constexpr float kTimelineRow = 22.0f;      // pixels per row
inline constexpr float kTimelineLabels = 110.0f;  // the label column
inline constexpr int32_t kTimelineJunctions = 3;  // signal rows at most
inline constexpr float kNeverBlockWidth = 60.0f;
inline constexpr float kMinBlockWidth = 8.0f;

// The playback speeds the timeline offers, and their labels.
inline constexpr float kTimelineSpeeds[] = {0.25f, 0.5f, 1.0f, 2.0f, 4.0f};
inline constexpr const char* kTimelineSpeedLabels[] = {"0.25x", "0.5x", "1x", "2x", "4x"};
// The entry of a speed within 0.001, else that of 1x.
int32_t timelineSpeedEntry(float speed);

// The strip's height: a row per actor, per junction (at most three) and the
// criteria, plus the controls and ruler, and never more than 40 % of the display.
float timelineHeight(int32_t actors, int32_t signalNodes, float displayHeight);
// Seconds the track spans: the duration, at least 1 s.
float timelineScale(float duration);
// Seconds between ruler ticks.
float timelineTickStep(float scale);

// The track: x0 its left edge, width its pixels, scale its seconds.
struct TimelineTrack {
  float x0 = 0.0f;
  float width = 50.0f;
  float scale = 1.0f;

  float x(float t) const;
  // The time under a pixel column, within [0, scale].
  float timeAt(float px) const;
};

// An event's block on the track.
struct TimelineBlockSpan {
  float left = 0.0f;
  float right = 0.0f;
  bool never = false;  // the event never started in the run
};
// The value of the event's last At time condition; scale when it has none.
float lastAtTime(const ScenarioEvent& event, float scale);
TimelineBlockSpan eventBlockSpan(const TimelineTrack& track, const ScenarioEvent& event,
                                 float start, float end);

// A stretch of one signal step of a junction.
struct SignalSegment {
  int32_t step = -1;
  float begin = 0.0f;
  float end = 0.0f;
};
// The steps junction `node` (its place in the run's list) went through, the
// last one reaching scale.
std::vector<SignalSegment> signalSegments(const ScenarioRun& run, size_t node, float scale);

// The time after a "-0.1" or "+0.1" step, kept within [0, duration].
float steppedTime(float time, float delta, float duration);

// Whether dragging the event's block retimes it: its first condition is
// At time and no parameter drives that value.
bool retimableEvent(const Scenario& scenario, int32_t event);
// Moves the event's At time by dx pixels of the track, within [0, scale].
// False, nothing changed, when the event cannot be retimed.
bool retimeEvent(Scenario& scenario, int32_t event, float dx, const TimelineTrack& track);

class Editor;

// A press on the event's block: it becomes the selected event, and the one
// being retimed, with its undo step, when a drag can retime it.
void pressTimelineBlock(Editor& editor, const Scenario& scenario, int32_t event);
// A drag of the pressed block by dx pixels; the map counts as edited when
// the event moved.
void dragTimelineBlock(Editor& editor, Scenario& scenario, int32_t event, float dx,
                       const TimelineTrack& track);

}  // namespace tarvane
