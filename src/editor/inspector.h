#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editor/neighbour_maps.h"
#include "files/project_layout.h"
#include "geometry/geo_cache.h"
#include "model/network.h"
#include "tools/item_ref.h"

namespace tarvane {

// The Inspector's own state. Per document.
struct InspectorState {
  vec3 pointMove{0.0f};         // offset of the group "Move"
  bool mapSizeRequest = false;  // open the Map size dialog on the next frame
  vec2 mapSize{0.0f};           // the Map size dialog's width and depth, metres
};

// What the Inspector shows for the selection.
enum InspectorView : int32_t {
  ViewNothing,  // the selected item is gone
  ViewSelectionSummary,
  ViewBulkRoads,
  ViewTrafficInspector,
  ViewMapSummary,
  ViewLaneSplit,
  ViewIntersection,
  ViewRoadPoint,
  ViewRoad,
  ViewDecal,
  ViewProp,
  ViewSign,
  ViewMultiLane,
  ViewLane,
  ViewPier,
  ViewTunnel,
  ViewBarrier,
  ViewArea,
};

// Sizes the Map size dialog accepts, metres.
inline constexpr float kMapSizeMin = 16.0f;
inline constexpr float kMapSizeMax = 8192.0f;
vec2 clampMapSize(vec2 size);

// The terrain grown or shrunk about its centre to width x depth metres:
// same cell, every sample the old ground's height and water at the same
// world point (0 and dry beyond the old grid).
Terrain relaidTerrain(const Terrain& old, float width, float depth);

// The road view's texts. length is the geometry's, 0 without geometry.
// " (A %.2f, B %.2f)" when the lane's width at either end differs from its
// nominal width by more than 0.01 m, else "".
std::string laneEndsText(const Profile& profile, int32_t lane, float length, bool hasGeometry);
// The muted part of a lane row: width, ends text, direction and "carved".
std::string laneRowDetail(const Profile& profile, int32_t lane, float length, bool hasGeometry);
// The Automatic banking's design speed line, in the country's speed unit.
std::string designSpeedText(const Road& road);

// The neighbour end a road end at pos may bind to: below 25 m in plan, the
// nearest in 3D, the earlier on a tie; -1 when none.
int32_t nearestNeighbourEnd(const std::vector<EdgeRoadEnd>& ends, vec3 pos);
// The same over the neighbour maps' ends, in the edited map's frame.
int32_t nearestBindEnd(const std::vector<NeighbourEnd>& ends, vec3 pos);

// The selection summary's counts.
struct SelectionCounts {
  int32_t points = 0;
  int32_t roadPoints = 0;
  int32_t intersections = 0;
  int32_t curvePoints = 0;
  int32_t roads = 0;  // roads fully selected
};
SelectionCounts selectionCounts(const Network& network, const std::vector<ItemRef>& selection,
                                const std::vector<uint32_t>& rangeRoads);

// The road's ground strips for terrain shaping: centre samples every 2 m,
// broken where the road runs more than 1 m inside one of its tunnels;
// strips of fewer than 2 samples are left out.
std::vector<RoadCurve> roadGroundStrips(const Network& network, uint32_t road,
                                        const RoadCurve& curve);

class Editor;

// Which InspectorView the selection gets.
int32_t inspectorView(const Editor& editor);
SelectionCounts selectionCounts(const Editor& editor);
// The buttons' work, each one undo step (none when refused).
// The terrain re-laid about its centre at that size (clamped); nothing, and
// no step, when that is the size it has.
void resizeMap(Editor& editor, vec2 size);
// Clears the selection either way; a refused dissolve leaves no step.
bool dissolvePoint(Editor& editor, uint32_t node);
// Selects the new node; refused, it shows why and keeps the selection.
bool splitRoadMiddle(Editor& editor, uint32_t road);
bool foldBackIntoLanes(Editor& editor, uint32_t node, uint32_t road);
void removePiers(Editor& editor, uint32_t road);
void fillRoadWithPiers(Editor& editor, uint32_t road);
// The road without curve points, selected.
void straightenRoad(Editor& editor, uint32_t road);
// The road takes the draw profile.
void pasteRoadProfile(Editor& editor, uint32_t road);
// The point down (or up) onto the terrain.
void snapPointToTerrain(Editor& editor, uint32_t node);
// The road's banking; each marks the road and every road at its ends.
// fieldStep: a slider's drag, whose one step editField took when it
// started, so the edit takes none of its own.
void setRoadBankMode(Editor& editor, uint32_t road, int32_t mode);
void setRoadBankMax(Editor& editor, uint32_t road, float percent, bool fieldStep);
void setRoadBank(Editor& editor, uint32_t road, float percent, bool fieldStep);
// The current control records nothing.
void setJunctionControl(Editor& editor, uint32_t node, int32_t control);
// The intersection down (or up) onto the terrain, with its roads.
void snapJunctionToTerrain(Editor& editor, uint32_t node);
// Every road end at the node parts from the others (a road point's or an
// intersection's "Detach roads"). Refused (fewer than two roads, no ids
// left), the map and its changed mark stay as they were and no step stays,
// as with the context menu's.
bool detachRoadsAt(Editor& editor, uint32_t node);
// One marking on every approach: 0 crosswalks, 1 stop (give-way) lines, 2
// turn arrows.
void setApproachMarking(Editor& editor, uint32_t node, int32_t what, bool on);

// The selection summary's edits, each one step over all of its items; a
// road or node gone since is passed over.
void setJunctionsControl(Editor& editor, const std::vector<uint32_t>& nodes, int32_t control);
// The roads take the draw profile.
void applyDrawProfile(Editor& editor, const std::vector<uint32_t>& roads);
// The roads without curve points; the selection drops the curve points gone.
void removeRoadCurves(Editor& editor, const std::vector<uint32_t>& roads);
void setRoadsLights(Editor& editor, const std::vector<uint32_t>& roads, bool on);
void deleteSelectedPoints(Editor& editor);
// The 2-way points dissolved; the selection is cleared.
void dissolvePoints(Editor& editor, const std::vector<uint32_t>& nodes);

// The edge binding point's buttons: bound to the neighbour end (an index of
// editor.neighbourEnds), its roads given that end's profile, or unbound.
void bindToNeighbourEnd(Editor& editor, uint32_t node, int32_t end);
void matchNeighbourEndProfile(Editor& editor, uint32_t node, int32_t end);
// Nothing, and no step, when the point is not bound.
void unbindPoint(Editor& editor, uint32_t node);

void setDecalKind(Editor& editor, uint32_t decal, int32_t kind);
// The sign's type, and the way of the traffic it is for (1 start to end,
// -1 end to start).
void setSignKind(Editor& editor, uint32_t sign, int32_t kind);
void setSignFacing(Editor& editor, uint32_t sign, int32_t facing);
// Marks the node and every road at it for rebuilding.
void touchJunction(Editor& editor, uint32_t node);
// The node and, per road, its neighbouring node or curve point.
void selectApproachPoints(Editor& editor, uint32_t node);
// "Conform terrain" on the selected roads.
void conformSelectedRoads(Editor& editor);
void shapeRoadGround(Editor& editor, uint32_t road, int32_t op, float step);

// ---- The continuous fields (inspector_fields.cpp) ----

// Each writes the value and marks what it rebuilds. fieldStep: the value
// comes from a drag or a slider, whose one step editField took when it
// became active, so the edit takes none of its own. An item gone since
// changes nothing.
void setCurvePoint(Editor& editor, uint32_t road, int32_t index, vec3 point, bool fieldStep);
// A road point's position (and so an end's height).
void setPointPosition(Editor& editor, uint32_t node, vec3 pos, bool fieldStep);
// An intersection's or a lane split's position: the node and its roads.
void setJunctionPosition(Editor& editor, uint32_t node, vec3 pos, bool fieldStep);
enum JunctionRadius : int32_t { RadiusRing, RadiusIsland, RadiusCorner };
void setJunctionRadius(Editor& editor, uint32_t node, int32_t which, float metres, bool fieldStep);
// The spacing of the road's lights, or of its trees.
void setRoadSpacing(Editor& editor, uint32_t road, bool trees, float metres, bool fieldStep);
// A switch or a choice of the street furniture: one step, then change.
void editRoadFurniture(Editor& editor, uint32_t road, const std::function<void(Road&)>& change);
// A decal's or a prop's fields, the record as the panel shows it.
void setDecalFields(Editor& editor, uint32_t decal, const Decal& value, bool fieldStep);
void setPropFields(Editor& editor, uint32_t prop, const Prop& value, bool fieldStep);
// A sign's fields, the record as the panel shows it; its road is marked.
void setSignFields(Editor& editor, uint32_t sign, const Sign& value, bool fieldStep);
// The simple signal plan's cycle offset, seconds.
void setSignalOffset(Editor& editor, uint32_t node, float seconds, bool fieldStep);
// One time of a simple signal plan's phase: green, yellow or all red.
void setPhaseTime(Editor& editor, uint32_t node, int32_t phase, float SignalPhase::*time,
                  float seconds, bool fieldStep);

// ---- The road view's pin (road_pin.cpp) ----

// The name of a boundary a cross-section can be pinned by: -1 (and below)
// the middle, 0 the left edge, the lane count (and above) the right edge,
// else "Line i: <type> | <type>".
std::string boundaryName(const Profile& profile, int32_t index);

// Moves the whole cross-section so that its pinned boundary lies `at`
// metres right of the road's line.
void shiftPinnedTo(Profile& profile, float at);

// The road view's pin edits, each one undo step. The pinned boundary changes
// no geometry: the road is not rebuilt.
void setRoadPin(Editor& editor, uint32_t road, int32_t pin);
// The pinned boundary `at` metres right of the road's line; fieldStep as
// with the continuous fields.
void shiftRoadPin(Editor& editor, uint32_t road, float at, bool fieldStep);
// "On the line": the pinned boundary back on the road's line.
void putRoadOnLine(Editor& editor, uint32_t road);

// ---- Several roads at once (bulk_roads.cpp) ----

// One undo step, then every drivable lane of the roads gets the speed shown
// in the country's unit, rounded.
void setBulkSpeed(Editor& editor, const std::vector<uint32_t>& roads, float shown);
// One undo step, then each road turned to run the other way (the road view's
// "Reverse" passes its one road).
void reverseRoads(Editor& editor, const std::vector<uint32_t>& roads);

}  // namespace tarvane
