/*
 * Steps the user through a fixed table of cards, works out where each card points and stands, and
 * records that the tour was offered. startTour resets editor.tour, nextTourStep advances it and
 * clears active after the last step, and followTour, called repeatedly, advances the drawing step
 * once a road is finished. The placement functions use only the given frame and the layout metrics
 * and leave the editor alone.
 */
#include "editor/tour.h"

#include <algorithm>

#include "editor/editor.h"
#include "editor/ui_layout.h"
#include "shell/user_paths.h"

namespace tarvane {

namespace {

// The row at kTourDrawStep must stay the road-drawing one, since nextTourStep and followTour act
// on that number. The size is fixed, so a missing row would compile and leave null texts.
constexpr TourStep kTourSteps[kTourStepCount] = {
    {"Tools",
     "One tool per kind of work, down the left. Hover any of them for what it does. The one that "
     "can act on what is under the cursor lights up.",
     AnchorToolRail},
    {"Draw a road",
     "Pick Roads (or press 2), click on the map to start, click again to end. Enter or a "
     "right-click stops. Try it now: this step moves on by itself.",
     AnchorRoadsButton},
    {"Select and edit",
     "Click anything with Select (1) and its settings appear on the right. Drag points to move "
     "them; Alt drags them up and down.",
     AnchorSidePanel},
    {"Problems, with their fixes",
     "Mistakes show here and on the map, each with what to do about it: a wrench fixes it in one "
     "click, a tool's icon takes you to where it is fixed.",
     AnchorValidateButton},
    {"Every command",
     "Press Cmd+K and type: tools, exports, checks, scenarios, fixes. Commands that cannot run "
     "yet say what they need.",
     AnchorPaletteButton},
    {"Out to simulators",
     "File > Export writes OpenDRIVE, OpenSCENARIO, glTF and more. That's it: the map is yours.",
     AnchorFileMenu},
};

constexpr float kCardMargin = 20.0f;

TourRect rect(float x0, float y0, float x1, float y1) {
  return {vec2(x0, y0), vec2(x1, y1), false};
}

}  // namespace

const TourStep& tourStep(int32_t step) {
  return kTourSteps[std::clamp(step, 0, kTourStepCount - 1)];
}

TourRect tourAnchorRect(int32_t anchor, const TourFrame& frame) {
  const float w = frame.display.x, h = frame.display.y, f = frame.frameHeight;
  // The content starts below two strips: the menu row, one frame height tall, and the toolbar.
  const float top = toolbarHeight() + f;
  switch (anchor) {
    case AnchorToolRail:
      return rect(0.0f, top, toolRailWidth(), h - statusBarHeight());
    case AnchorRoadsButton: {
      // The rail's second square button.
      const float side = toolRailWidth() - 12.0f;
      // Skips 8 pixels of padding, the first button and a gap of 4. With a rail 60 wide, side is
      // 48 and y is top + 60, so the rectangle runs from top + 58 to top + 110.
      const float y = top + 8.0f + side + 4.0f;
      return rect(4.0f, y - 2.0f, toolRailWidth() - 4.0f, y + side + 2.0f);
    }
    case AnchorSidePanel:
      return rect(w - sidePanelWidth(), top, w, h - statusBarHeight());
    case AnchorValidateButton:
      // Both parts of the anchor are horizontal: x is the button's left edge and y its right edge.
      // The height comes from the toolbar strip.
      return rect(frame.validateAnchor.x - 4.0f, f + 4.0f, frame.validateAnchor.y + 4.0f,
                  top - 4.0f);
    case AnchorPaletteButton:
      return rect(frame.paletteAnchor.x - 4.0f, f + 4.0f, frame.paletteAnchor.y + 4.0f, top - 4.0f);
    case AnchorFileMenu:
      return rect(4.0f, 0.0f, 52.0f, f);
    default:
      // AnchorNone and unknown numbers give the default rectangle, whose empty flag is still true.
      return {};
  }
}

TourPlace tourCardPlace(int32_t anchor, const TourFrame& frame) {
  const TourRect r = tourAnchorRect(anchor, frame);
  TourPlace place;
  if (anchor == AnchorToolRail || anchor == AnchorRoadsButton) {
    // The pivot is the part of the card that sits on the point: 0.5 centres it vertically on the
    // anchor, and the side panel's 1.0 below puts its right edge there.
    place = {vec2(r.max.x + kCardMargin, (r.min.y + r.max.y) * 0.5f), vec2(0.0f, 0.5f)};
  } else if (anchor == AnchorSidePanel) {
    place = {vec2(r.min.x - kCardMargin, frame.display.y * 0.35f), vec2(1.0f, 0.0f)};
  } else {
    place = {vec2(r.min.x, r.max.y + 16.0f), vec2(0.0f, 0.0f)};
  }
  // The inner max keeps the upper bound from falling below the lower one on a display narrower
  // than 40 pixels, which std::clamp requires. Only x is limited.
  place.at.x =
      std::clamp(place.at.x, kCardMargin, std::max(kCardMargin, frame.display.x - kCardMargin));
  return place;
}

TourPlace tourOfferPlace(const TourFrame& frame, bool inspectorShown) {
  const float right = frame.display.x - (inspectorShown ? sidePanelWidth() : 0.0f) - kCardMargin;
  return {vec2(right, toolbarHeight() + frame.frameHeight + 16.0f), vec2(1.0f, 0.0f)};
}

// A road that appears while drawing goes on does not count yet. With 3 roads at the start, a
// fourth ends the step only once drawing is false.
bool tourRoadDrawn(const TourState& tour, int32_t roads, bool drawing) {
  return roads > tour.roadCount && !drawing;
}

void Editor::startTour() {
  tour.step = 0;
  tour.active = true;
  tour.roadCount = int32_t(network.roads.size());
  // The offer is marked as made at the start, so a tour left early counts too. Without a config
  // the tour still runs, but nothing is stored.
  if (appConfig) {
    appConfig->settings.tourOffered = true;
    appConfig->saveSettings();
  }
}

void nextTourStep(Editor& editor) {
  if (editor.tour.step + 1 >= kTourStepCount) {
    editor.tour.active = false;
    return;
  }
  ++editor.tour.step;
  // The count is taken afresh at each step, so roads drawn during an earlier step do not complete
  // the drawing step.
  editor.tour.roadCount = int32_t(editor.network.roads.size());
  if (editor.tour.step == kTourDrawStep) {
    // Ends a draw already under way, then sets the tool and mode that the step's text relies on.
    editor.cancelRoadDraw();
    editor.tool = ToolRoads;
    editor.mode = ModeEdit;
  }
}

void followTour(Editor& editor) {
  // Once the step has moved on, this test turns further calls away, so one road advances the tour
  // only once.
  if (!editor.tour.active || editor.tour.step != kTourDrawStep) return;
  if (tourRoadDrawn(editor.tour, int32_t(editor.network.roads.size()), editor.roadDraw.drawing))
    nextTourStep(editor);
}

void declineTour(Editor& editor) {
  if (!editor.appConfig) return;
  editor.appConfig->settings.tourOffered = true;
  editor.appConfig->saveSettings();
}

}  // namespace tarvane
