// The Roads tool's Draw mode: the Editor's draw record handed to the
// windowless tools, and what the frame's input does to it.
#include "tools/road_draw.h"

#include "editor/editor.h"
#include "editor/road_draw_rules.h"
#include "tools/snap_guides.h"

namespace tarvane {

bool Editor::snapToGuides(vec3 origin, vec3& point) {
  RoadDrawState& s = roadDraw;
  return tarvane::snapToGuides(pickScene(),
                               GuideSource{s.drawFrom, s.drawRoad, !s.drawPoints.empty()}, origin,
                               point, s.snapGuide);
}

void Editor::roadDrawCursor(bool alt) {
  RoadDrawState& s = roadDraw;
  if (uiHasMouse && !s.drawing) return;
  DrawPointer pointer;
  pointer.mouse = mousePos;
  pointer.overUi = uiHasMouse;
  pointer.alt = alt;
  pointer.lastCursor = s.drawCursor;
  pointer.neighbourEnd = uiHasMouse ? -1 : pickNeighbourEnd(mousePos, 14.0f);
  if (pointer.neighbourEnd >= 0)
    pointer.neighbourEndPos = neighbourEnds[size_t(pointer.neighbourEnd)].position;
  DrawOptions options;
  options.onTerrain = s.onTerrain;
  options.height = s.drawHeight;
  options.angleSnap = angleSnap;
  options.gridSnap = gridSnap;
  options.gridSize = gridSize;
  const DrawCursor cursor = drawCursorAt(pickScene(), s, options, pointer);
  bindCandidate = cursor.bindCandidate;
  s.snapGuide = cursor.guide;
  s.drawHover = cursor.hover;
  hover = cursor.hover;
  s.drawCursor = cursor.point;
  followCursor(network, geoCache, s, drawProfile(), s.drawCursor);
}

void Editor::roadDrawClick(bool shift, bool cmd) {
  RoadDrawState& s = roadDraw;
  const DrawCursor cursor{s.drawHover, s.drawCursor, bindCandidate, s.snapGuide};
  switch (drawClickKind(network, s, cursor, shift, s.curveMode)) {
    case DrawClickBend:
      s.drawPoints.push_back(s.drawCursor);
      return;
    case DrawClickCancel:
      cancelRoadDraw();
      return;
    case DrawClickStart: {
      pushUndo();
      const bool bound =
          cursor.bindCandidate >= 0 && cursor.bindCandidate < int32_t(neighbourEnds.size());
      const Profile before = drawProfile();
      // The new road continues the neighbour's: its profile, turned to run on.
      if (bound)
        drawProfile() = boundEndProfile(neighbourEnds[size_t(cursor.bindCandidate)].end, true);
      if (!startRoadDraw(network, geoCache, s, s.drawTemplate, cursor)) {
        drawProfile() = before;
        dropLastUndo();
        setStatus(network.noIdLeftText(), 4.0f);
      } else if (bound) {
        bindNodeToNeighbour(s.drawFrom, cursor.bindCandidate);
        setStatus("Continuing " + neighbourEnds[size_t(cursor.bindCandidate)].name +
                      "'s road (profile matched)",
                  4.0f);
      }
      break;
    }
    case DrawClickFinish: {
      if (!network.findRoad(s.drawRoad) || !network.findNode(s.drawEndNode)) {
        cancelRoadDraw();
        return;
      }
      pushUndo();
      uint32_t finished = 0;
      if (finishRoadSegment(network, geoCache, s, s.drawTemplate, cursor, cmd, finished)) {
        selected = ItemRef{ItemRoad, finished, -1};
        Road* road = network.findRoad(finished);
        if (road && cursor.bindCandidate >= 0 &&
            cursor.bindCandidate < int32_t(neighbourEnds.size())) {
          bindNodeToNeighbour(road->b, cursor.bindCandidate);
          road->profile = boundEndProfile(neighbourEnds[size_t(cursor.bindCandidate)].end, false);
          markRoadDirty(finished);
        }
      } else {
        dropLastUndo();
        setStatus(network.noIdLeftText(), 4.0f);
      }
      break;
    }
  }
}

void Editor::removeLastBendPoint() {
  if (roadDraw.drawing && !roadDraw.drawPoints.empty()) roadDraw.drawPoints.pop_back();
}

void Editor::cancelRoadDraw() { tarvane::cancelRoadDraw(network, geoCache, roadDraw); }

bool roadDrawTakesClick(const Editor& editor, const RoadDrawInput& in) {
  return in.leftClicked && !editor.uiHasMouse;
}

bool roadDrawRemovesBendPoint(const Editor& editor, const RoadDrawInput& in) {
  return in.backspace && !editor.typing && !editor.uiHasMouse && editor.roadDraw.drawing;
}

bool roadDrawEndsChain(const Editor& editor, const RoadDrawInput& in) {
  return ((in.enter && !editor.typing) || editor.contextMenu.contextMenuRequest) &&
         !editor.uiHasMouse && editor.roadDraw.drawing;
}

}  // namespace tarvane
