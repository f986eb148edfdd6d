// The Roads tool's Draw mode: the Editor's draw members handed to the
// windowless tools.
#include "tools/road_draw.h"

#include <utility>

#include "editor/editor.h"
#include "tools/snap_guides.h"

namespace tarvane {

namespace {

RoadDrawState drawState(const Editor& e) {
  return RoadDrawState{e.drawing, e.drawFrom, e.drawEndNode, e.drawRoad, e.drawPoints};
}

void storeDrawState(Editor& e, RoadDrawState state) {
  e.drawing = state.drawing;
  e.drawFrom = state.from;
  e.drawEndNode = state.endNode;
  e.drawRoad = state.road;
  e.drawPoints = std::move(state.points);
}

}  // namespace

bool Editor::snapToGuides(vec3 origin, vec3& point) {
  return tarvane::snapToGuides(pickScene(), GuideSource{drawFrom, drawRoad, !drawPoints.empty()},
                               origin, point, snapGuide);
}

void Editor::roadDrawCursor(bool alt) {
  if (uiHasMouse && !drawing) return;
  DrawPointer pointer;
  pointer.mouse = mousePos;
  pointer.overUi = uiHasMouse;
  pointer.alt = alt;
  pointer.lastCursor = drawCursor;
  pointer.neighbourEnd = uiHasMouse ? -1 : pickNeighbourEnd(mousePos, 14.0f);
  DrawOptions options;
  options.onTerrain = onTerrain;
  options.height = drawHeight;
  options.angleSnap = angleSnap;
  options.gridSnap = gridSnap;
  options.gridSize = gridSize;
  const RoadDrawState state = drawState(*this);
  const DrawCursor cursor = drawCursorAt(pickScene(), state, options, pointer);
  bindCandidate = cursor.bindCandidate;
  snapGuide = cursor.guide;
  drawHover = cursor.hover;
  hover = cursor.hover;
  drawCursor = cursor.point;
  followCursor(network, geoCache, state, drawProfile(), drawCursor);
}

void Editor::roadDrawClick(bool shift, bool cmd) {
  const DrawCursor cursor{drawHover, drawCursor, bindCandidate, snapGuide};
  RoadDrawState state = drawState(*this);
  switch (drawClickKind(network, state, cursor, shift, curveMode)) {
    case DrawClickBend:
      drawPoints.push_back(drawCursor);
      return;
    case DrawClickCancel:
      cancelRoadDraw();
      return;
    case DrawClickStart:
      pushUndo();
      if (!startRoadDraw(network, geoCache, state, drawTemplate, cursor)) {
        dropLastUndo();
        setStatus(network.noIdLeftText(), 4.0f);
      }
      break;
    case DrawClickFinish: {
      if (!network.findRoad(drawRoad) || !network.findNode(drawEndNode)) {
        cancelRoadDraw();
        return;
      }
      pushUndo();
      uint32_t finished = 0;
      if (finishRoadSegment(network, geoCache, state, drawTemplate, cursor, cmd, finished)) {
        selected = ItemRef{ItemRoad, finished, -1};
      } else {
        dropLastUndo();
        setStatus(network.noIdLeftText(), 4.0f);
      }
      break;
    }
  }
  storeDrawState(*this, std::move(state));
}

void Editor::removeLastBendPoint() {
  if (drawing && !drawPoints.empty()) drawPoints.pop_back();
}

void Editor::cancelRoadDraw() {
  RoadDrawState state = drawState(*this);
  tarvane::cancelRoadDraw(network, geoCache, state);
  storeDrawState(*this, std::move(state));
}

}  // namespace tarvane
