#pragma once

// The first-run tour without the interface: its steps, the rectangles its
// steps point at and where its cards stand, from the layout metrics.

#include <cstdint>

#include "model/types.h"

namespace tarvane {

struct TourState {
  bool active = false;
  int32_t step = 0;       // 0 .. kTourStepCount - 1
  int32_t roadCount = 0;  // the map's roads when the step began
};

struct TourStep {
  const char* title;
  const char* body;
  int32_t anchor;  // TourAnchor
};

enum TourAnchor : int32_t {
  AnchorToolRail = 0,
  AnchorRoadsButton = 1,
  AnchorNone = 2,
  AnchorSidePanel = 3,
  AnchorValidateButton = 4,
  AnchorPaletteButton = 5,
  AnchorFileMenu = 6,
};

inline constexpr int32_t kTourStepCount = 6;
// The step that moves on by itself once a road has been drawn.
inline constexpr int32_t kTourDrawStep = 1;

// The step's row; the number is clamped to the six steps.
const TourStep& tourStep(int32_t step);

// What the anchors are measured from: the display, Dear ImGui's frame
// height, and the toolbar buttons' left and right x.
struct TourFrame {
  vec2 display{0.0f};
  float frameHeight = 0.0f;
  vec2 validateAnchor{0.0f};
  vec2 paletteAnchor{0.0f};
};

struct TourRect {
  vec2 min{0.0f};
  vec2 max{0.0f};
  bool empty = true;
};

TourRect tourAnchorRect(int32_t anchor, const TourFrame& frame);

// A card's top-left reference point and its pivot.
struct TourPlace {
  vec2 at{0.0f};
  vec2 pivot{0.0f};
};

// Beside the rail, left of the side panel or below the other anchors; its x
// stays 20 pixels inside the display.
TourPlace tourCardPlace(int32_t anchor, const TourFrame& frame);
// The offer card: 20 pixels in from the right edge, or from the side panel
// while the Inspector shows.
TourPlace tourOfferPlace(const TourFrame& frame, bool inspectorShown);

// Whether the drawing step has seen a road finished since it began.
bool tourRoadDrawn(const TourState& tour, int32_t roads, bool drawing);

class Editor;

// Next, or the end after the last step.
void nextTourStep(Editor& editor);
// Moves the drawing step on once its road is drawn.
void followTour(Editor& editor);
// "No thanks": the offer does not come back.
void declineTour(Editor& editor);

}  // namespace tarvane
