#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/geo_cache.h"
#include "model/network.h"
#include "tools/map_markers.h"
#include "tools/traffic_state.h"

namespace tarvane {

class Editor;

// The Traffic Inspector's edits of the Traffic tool's selection, each one
// undo step; the panel itself is drawn in editor/ui/traffic_inspector.cpp.

// Signal phases of a node: one per road at it, holding that road alone, in
// road order; 25, 3 and 2 s.
std::vector<SignalPhase> phasePerApproach(const Network& network, uint32_t node);
// Each approach paired with the unused one facing it most squarely (their
// plan directions' dot product below -0.7), in road order; roads without
// geometry get no phase.
std::vector<SignalPhase> oppositeApproachPhases(const Network& network, const GeoCache& cache,
                                                uint32_t node);

enum RoadDirectionChoice : int32_t { DirectionTwoWay, DirectionAToB, DirectionBToA };
// Sets the dir of every lane whose type carries traffic. Two-way gives the
// lanes left of the middle -1 and the others +1 (the middle lane of an odd
// count runs with the road); where traffic keeps left the signs swap, so
// that both directions keep to their own side.
void setLaneDirections(Profile& profile, int32_t choice, bool drivesLeft);

// The speed limit of one travel direction over the roads' drivable lanes:
// the first lane's speed, mixed when another differs by more than 0.5 km/h.
struct DirectionSpeed {
  bool any = false;        // some drivable lane runs that way
  float reference = 0.0f;  // km/h
  bool mixed = false;
};
DirectionSpeed directionSpeed(const Network& network, const std::vector<uint32_t>& roads,
                              int32_t dir);

// The preset limits in km/h, shown in the country's unit.
inline constexpr float kSpeedPresets[5] = {30.0f, 50.0f, 70.0f, 100.0f, 120.0f};

// The panel's actions on editor.traffic.nodes and editor.traffic.roads. Each
// records one undo step, sets the dirty flag and queues what it touched.
void setTrafficControl(Editor& editor, int32_t control);
void allowEveryTurn(Editor& editor);
void banUTurns(Editor& editor);
void onePhasePerApproach(Editor& editor);
void pairOppositeApproaches(Editor& editor);
// The simple signal plan of the node, phase by phase (a phase the index of
// node->phases); nothing, and no step, when the node or phase is gone.
void addTrafficPhase(Editor& editor, uint32_t node);
void removeTrafficPhase(Editor& editor, uint32_t node, int32_t phase);
// The road gets green in the phase (on), or no longer (off).
void setTrafficPhaseRoad(Editor& editor, uint32_t node, int32_t phase, uint32_t road, bool on);
// Ticks (allows) or unticks (bans) the movement from road to road at the node.
void setMovementAllowed(Editor& editor, uint32_t node, uint32_t from, uint32_t to, bool allowed);
void setRoadDirections(Editor& editor, int32_t choice);
void reverseEveryLane(Editor& editor);
// One lane of a road: -1, 0 or +1.
void setTrafficLaneDirection(Editor& editor, uint32_t road, int32_t lane, int32_t dir);
// Every drivable lane of the selected roads running that way, in km/h; no
// undo step (the caller records it where a drag begins).
void writeDirectionSpeed(Editor& editor, int32_t dir, float kmh);
// The same as one undo step.
void setDirectionSpeed(Editor& editor, int32_t dir, float kmh);
// The end of an edit: the dirty flag, and every road at every selected node
// queued for rebuilding.
void finishTrafficEdit(Editor& editor);

// ---- The Traffic tool on the map (traffic_tool.cpp) ----

// The hover search and a click without the interface; true when the mouse
// is on a lane arrow or a movement.
bool directionToolFrame(Editor& editor, const DirectionInput& in);

// ---- Lane flow problems (lane_flow.cpp) ----

// This frame's cards of the cached problems at the node.
std::vector<MapMarker> flowMarkers(Editor& editor, uint32_t node);
// The list's "Show": the Traffic selection becomes the problem's node and
// the view moves there, no farther than 90 m.
void showFlowIssue(Editor& editor, size_t index);

// ---- Routes (routes.cpp) ----

// The Routes block's edits, each one undo step.
void addRoute(Editor& editor);
void deleteSelectedRoute(Editor& editor);
// The route's name as typed; fieldStep as for the Inspector's fields.
void renameRoute(Editor& editor, int32_t index, const std::string& name, bool fieldStep);
void moveWaypointEarlier(Editor& editor, int32_t index);
void removeWaypoint(Editor& editor, int32_t index);
// A click on a row: selects it, or clears the selection when it was selected.
void clickRouteRow(Editor& editor, int32_t index);
void clickWaypointRow(Editor& editor, int32_t index);
// The Delete key on a selected waypoint in the Routes mode; false when
// there is none, so the key deletes the selection instead.
bool deleteSelectedWaypoint(Editor& editor);

}  // namespace tarvane
