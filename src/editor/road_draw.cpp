// The Roads tool's Draw mode: the Editor's draw record handed to the
// windowless tools, and what the frame's input does to it.
#include "tools/road_draw.h"

#include "editor/editor.h"
#include "editor/editor_picking.h"
#include "editor/history.h"
#include "editor/road_draw.h"
#include "editor/status_selection_modes.h"
#include "tools/snap_guides.h"

namespace tarvane {

// The tarvane:: prefix is needed because the plain name would find this member again. The last
// guide field tells the tool whether the draw already has bend points.
bool Editor::snapToGuides(vec3 origin, vec3& point) {
  RoadDrawState& s = roadDraw;
  return tarvane::snapToGuides(pickScene(*this),
                               GuideSource{s.drawFrom, s.drawRoad, !s.drawPoints.empty()}, origin,
                               point, s.snapGuide);
}

// Works out where the draw's cursor lies and stores the result in the editor. roadDrawClick acts
// on these stored values without picking again, so this has to run before the click is handled.
void roadDrawCursor(Editor& editor, bool alt) {
  RoadDrawState& s = editor.roadDraw;
  // Over the interface an idle tool does nothing, but a running draw goes on, with overUi set and
  // no neighbour end picked.
  if (editor.uiHasMouse && !s.drawing) return;
  DrawPointer pointer;
  pointer.mouse = editor.mousePos;
  pointer.overUi = editor.uiHasMouse;
  pointer.alt = alt;
  // This is still the previous call's point; it is overwritten only after drawCursorAt has used
  // it.
  pointer.lastCursor = s.drawCursor;
  pointer.neighbourEnd = editor.uiHasMouse ? -1 : editor.pickNeighbourEnd(editor.mousePos, 14.0f);
  if (pointer.neighbourEnd >= 0)
    pointer.neighbourEndPos = editor.neighbourEnds[size_t(pointer.neighbourEnd)].position;
  DrawOptions options;
  options.onTerrain = s.onTerrain;
  options.height = s.drawHeight;
  options.angleSnap = editor.angleSnap;
  options.gridSnap = editor.gridSnap;
  options.gridSize = editor.gridSize;
  const DrawCursor cursor = drawCursorAt(pickScene(editor), s, options, pointer);
  editor.bindCandidate = cursor.bindCandidate;
  s.snapGuide = cursor.guide;
  s.drawHover = cursor.hover;
  editor.hover = cursor.hover;
  s.drawCursor = cursor.point;
  // Comes last because it moves the provisional road to the point just stored.
  followCursor(editor.network, editor.geoCache, s, editor.drawProfile(), s.drawCursor);
}

void roadDrawClick(Editor& editor, bool shift, bool cmd) {
  ++editor.mapTouches;
  RoadDrawState& s = editor.roadDraw;
  // Rebuilt from what roadDrawCursor stored, so the click lands exactly where the hover showed it.
  const DrawCursor cursor{s.drawHover, s.drawCursor, editor.bindCandidate, s.snapGuide};
  switch (drawClickKind(editor.network, s, cursor, shift, s.curveMode)) {
    case DrawClickBend:
      // A bend point lives only in the draw state, so it takes no undo step.
      s.drawPoints.push_back(s.drawCursor);
      return;
    case DrawClickCancel:
      editor.cancelRoadDraw();
      return;
    case DrawClickStart: {
      // Pushed before the profile and the network change; the failure branch below has to undo
      // both the profile and this step.
      editor.pushUndo();
      // The candidate was stored by an earlier call, so its index is checked against the present
      // list before use.
      const bool bound =
          cursor.bindCandidate >= 0 && cursor.bindCandidate < int32_t(editor.neighbourEnds.size());
      const Profile before = editor.drawProfile();
      // The new road continues the neighbour's: its profile, turned to run on.
      if (bound)
        editor.drawProfile() =
            boundEndProfile(editor.neighbourEnds[size_t(cursor.bindCandidate)].end, true);
      if (!startRoadDraw(editor.network, editor.geoCache, s, s.drawTemplate, cursor)) {
        editor.drawProfile() = before;
        editor.dropLastUndo();
        setStatus(editor, editor.network.noIdLeftText(), 4.0f);
        break;
      }
      // Noted after the push, so the finish can tell whether the history has moved since this
      // click.
      s.startStep = editor.historyMoves;
      if (bound) {
        editor.bindNodeToNeighbour(s.drawFrom, cursor.bindCandidate);
        setStatus(editor,
                  "Continuing " + editor.neighbourEnds[size_t(cursor.bindCandidate)].name +
                      "'s road (profile matched)",
                  4.0f);
      }
      break;
    }
    case DrawClickFinish: {
      // The provisional road or its end node may have left the network since the start; then there
      // is nothing to finish and the draw is cancelled.
      if (!editor.network.findRoad(s.drawRoad) || !editor.network.findNode(s.drawEndNode)) {
        editor.cancelRoadDraw();
        return;
      }
      // The first road joins the step its start took, unless the history
      // moved on since: one road drawn is one step.
      const bool ownStep = s.startStep == 0 || s.startStep != editor.historyMoves;
      // With startStep 7 and historyMoves still 7 the road joins the start's step; with
      // historyMoves at 8, or startStep 0, it gets its own.
      if (ownStep) editor.pushUndo();
      uint32_t finished = 0;
      if (finishRoadSegment(editor.network, editor.geoCache, s, s.drawTemplate, cursor, cmd,
                            finished)) {
        editor.selected = ItemRef{ItemRoad, finished, -1};
        Road* road = editor.network.findRoad(finished);
        if (road && cursor.bindCandidate >= 0 &&
            cursor.bindCandidate < int32_t(editor.neighbourEnds.size())) {
          editor.bindNodeToNeighbour(road->b, cursor.bindCandidate);
          // This road arrives at the neighbour instead of leaving it, hence false where the start
          // passes true. The changed profile needs the road marked for rebuilding.
          road->profile =
              boundEndProfile(editor.neighbourEnds[size_t(cursor.bindCandidate)].end, false);
          editor.markRoadDirty(finished);
        }
      } else {
        // Without a step of its own, dropping one here would take away the step of the draw's
        // start.
        if (ownStep) editor.dropLastUndo();
        setStatus(editor, editor.network.noIdLeftText(), 4.0f);
      }
      break;
    }
  }
}

void removeLastBendPoint(Editor& editor) {
  if (editor.roadDraw.drawing && !editor.roadDraw.drawPoints.empty())
    editor.roadDraw.drawPoints.pop_back();
}

// Removes the provisional road and end node of an unfinished draw.
void Editor::cancelRoadDraw() { cancelRoadDrawStep(*this); }

bool cancelRoadDrawStep(Editor& editor) {
  RoadDrawState& s = editor.roadDraw;
  // Read before the cancel below, which is given the state to change. Zero stands for no step to
  // take back.
  const uint64_t startStep = s.drawing ? s.startStep : 0;
  if (s.drawing) ++editor.mapTouches;
  tarvane::cancelRoadDraw(editor.network, editor.geoCache, s);
  // Ended before its first road, the draw leaves the map as its step found it.
  return startStep != 0 && dropStepIfNothingChanged(editor, startStep);
}

bool roadDrawTakesClick(const Editor& editor, const RoadDrawInput& in) {
  return in.leftClicked && !editor.uiHasMouse;
}

bool roadDrawRemovesBendPoint(const Editor& editor, const RoadDrawInput& in) {
  return in.backspace && !editor.typing && !editor.uiHasMouse && editor.roadDraw.drawing;
}

// Typing holds back Enter alone, not the right click. Without a running draw this is false, which
// leaves the right click to others.
bool roadDrawEndsChain(const Editor& editor, const RoadDrawInput& in) {
  return ((in.enter && !editor.typing) || editor.contextMenu.contextMenuRequest) &&
         !editor.uiHasMouse && editor.roadDraw.drawing;
}

}  // namespace tarvane
