#pragma once

// The Validation window's state and the windowless parts of it: when Live
// reruns the check, the texts of its head lines and the finding markers'
// names, sizes and emphasis. The report itself is Editor::validation.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/finding.h"
#include "model/types.h"

namespace tarvane {

// Per document but the live switch (reset()).
struct ValidationPanelState {
  bool liveValidation = true;    // rerun after edits
  double validationTime = -1.0;  // interface time of the last run, seconds
  int32_t validatedEdit = -1;    // Editor::editCounter at the last run
  int32_t hoveredFinding = -1;   // the finding whose row is under the pointer this frame
  // A row was clicked: the window steps off the place the view went to.
  bool stepAside = false;
  vec3 focusPoint{0.0f};

  void reset() {
    const bool live = liveValidation;
    *this = ValidationPanelState{};
    liveValidation = live;
  }
};

// Live runs: at most one per interval of interface time, so that a run of
// edits does not validate on every frame.
inline constexpr double kPanelLiveInterval = 0.6;
inline constexpr double kStatusLiveInterval = 1.5;

// Live is on, the map changed since the last run, more than the interval
// passed since it and the left button is up (a drag validates once, after it).
bool liveRunDue(const ValidationPanelState& state, int32_t editCounter, double now, double interval,
                bool leftDown);

// How a piece of the counts line is coloured.
enum CountTone : int32_t {
  ToneError = 0,
  ToneWarning = 1,
  ToneMuted = 3,     // a count of 0
  ToneDisabled = 4,  // separators and the notes
};
struct CountPiece {
  std::string text;
  int32_t tone = ToneDisabled;
};
// "1 error", "·", "0 warnings", "·  0 notes", each with its tone.
std::vector<CountPiece> validationCounts(const ValidationReport& report);
// "Model check, 47 ms. Build → Validate → Fix → Export → Simulate."
std::string validationRunLine(const ValidationReport& report);
// "Warnings (3)###sev1": the hidden part keeps the header's state while its count changes.
std::string severityHeader(int32_t severity, int32_t count);
// "diag", the index and the code as one word: the finding's marker between frames.
std::string findingMarkerName(size_t index, const std::string& code);

// Sizes of the finding markers, pixels.
inline constexpr float kNoteMarkerSize = 4.0f;
inline constexpr float kMarkerSize = 6.5f;
inline constexpr float kMarkerGrowth = 3.0f;
inline constexpr float kMarkerNear = 11.0f;  // the pointer emphasises below this distance

// One finding's marker of this frame.
struct FindingMarkerSpot {
  size_t index = 0;  // in the findings list
  vec2 screen{0.0f};
  float baseSize = kMarkerSize;
  float size = kMarkerSize;
  bool open = false;  // its callout is open
  bool emphasised = false;
  bool fixSign = false;  // has fixes and is not open
  bool label = false;    // the message shows beside it
};
// The marker of the finding at index, projected to q.
FindingMarkerSpot findingMarkerSpot(const Finding& finding, size_t index, vec2 q,
                                    const std::string& openName, int32_t hoveredFinding,
                                    vec2 mouse);

// Only one marker labels its message, so that labels never lie over each
// other: the one of the hovered row, else the labelled one nearest the pointer.
void keepOneFindingLabel(std::vector<FindingMarkerSpot>& spots, int32_t hoveredFinding, vec2 mouse);

// Where a window at pos of that size goes so that it leaves point (and a
// margin around it) in view on a display of that size: pos itself when it
// does, else beside the point, right, left, below or above, whichever
// fits first.
vec2 windowPosClearOf(vec2 pos, vec2 size, vec2 point, vec2 display, float margin);

class Editor;

// A Live run when one is due after that interval of interface time; true when it ran.
bool runLiveValidation(Editor& editor, double interval, bool leftDown);
// This frame's finding markers; fills the marker dots' hits (none while
// the window is closed).
std::vector<FindingMarkerSpot> placeFindingMarkers(Editor& editor);

}  // namespace tarvane
