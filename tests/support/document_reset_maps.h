/*
 * Writes the files a test needs to open one document over another, then loads an editor with state
 * that refers to the first. Constructing ResetMaps builds each network in memory, saves it and
 * keeps the paths along with two of A's ids; those ids go to fillEveryRecord once A is the
 * editor's open map. Ids come from one counter per network in order of creation, so the order of
 * the addNode and addRoad calls decides which ids the two maps share.
 */
#pragma once

// Two maps whose ids overlap, for the tests of what a change of document
// resets: A, a signalled four-arm junction in the United States with a
// scenario, a route and an underlay (ids 1 to 9), and B, a row of three nodes (node 1, road 3, node
// 4, road 5); and an OpenStreetMap file to import. With every tool and panel holding something of
// A, A's ids name other elements of B or none.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "drive/autopilot_run.h"
#include "editor/editor.h"
#include "editor/snapshots.h"
#include "files/map_file.h"
#include "import/underlay_records.h"
#include "model/lane_presets.h"
#include "opendrive/odr_inspector.h"
#include "opendrive/odr_records.h"

namespace tarvane {

// The constructor does all the work. Nothing here deletes the files again, so the folder's
// lifetime is up to the caller.
struct ResetMaps {
  std::string a, b, osm;
  uint32_t junction = 0;  // A's signalled node: B's first node
  uint32_t west = 0;      // A's west arm: B's first road

  explicit ResetMaps(const std::string& folder) {
    std::filesystem::create_directories(folder);
    Network net;
    Profile street;
    // The lane index 2 used below for the actors and the route counts on the lanes of this preset.
    // If no preset had the name, street would stay a default Profile.
    for (const Profile& p : builtinLanePresets())
      if (p.name == "2-lane street") street = p;
    // Must be the first element added, so that it takes id 1, the same as B's first node.
    junction = net.addNode(vec3(0.0f));
    uint32_t arms[4] = {};
    const vec3 ends[4] = {vec3(-150.0f, 0.0f, 0.0f), vec3(150.0f, 0.0f, 0.0f),
                          vec3(0.0f, 0.0f, -150.0f), vec3(0.0f, 0.0f, 150.0f)};
    // The inner addNode runs before addRoad, so each arm takes the id of its end node and then
    // that of its road: 2 and 3, 4 and 5, 6 and 7, 8 and 9. The west road is therefore 3. Each arm
    // runs from its outer end to the junction.
    for (int32_t i = 0; i < 4; ++i) arms[i] = net.addRoad(net.addNode(ends[i]), junction, street);
    west = arms[0];
    Node& node = *net.findNode(junction);
    node.control = ControlSignals;
    // Opposite arms share a phase: arms 0 and 1 lie along x, arms 2 and 3 along z.
    SignalPhase ew;
    ew.roads = {arms[0], arms[1]};
    SignalPhase ns;
    ns.roads = {arms[2], arms[3]};
    node.phases = {ew, ns};
    Scenario scenario;
    scenario.name = "Alphascene";
    // Both actors stand in the same lane of the west arm, Ego at s = 40 and NPC1 at s = 70.
    for (int32_t i = 0; i < 2; ++i) {
      ScenarioActor actor;
      actor.name = i == 0 ? "Ego" : "NPC1";
      actor.ego = i == 0;
      actor.road = west;
      actor.lane = 2;
      actor.s = 40.0f + 30.0f * float(i);
      actor.speed = 10.0f;
      scenario.actors.push_back(actor);
    }
    // One default event is enough to make event index 0 valid for the panel and timeline state set
    // later.
    scenario.events.push_back(ScenarioEvent{});
    net.scenarios.push_back(scenario);
    Route route;
    route.name = "Alpharoute";
    // From the west arm across the junction to the east arm. Two points make waypoint index 1 the
    // last valid one.
    route.points = {LanePos{west, 2, 20.0f, 0.0f}, LanePos{arms[1], 2, 100.0f, 0.0f}};
    net.routes.push_back(route);
    // Only the record is made; no picture of this name is written to the folder.
    net.underlays.push_back(Underlay{.name = "Alphaphoto", .path = "alpha-photo.png"});
    net.country = "US";
    a = folder + "/a.json";
    saveMapFile(net, a);

    Network row;
    uint32_t previous = 0;
    // The nodes stand at x = 0, 30 and 60. The first pass adds node 1 alone, as previous is still
    // 0; the second adds node 2 and road 3, the third node 4 and road 5. A's ids 6 to 9 thus name
    // nothing in B.
    for (int32_t i = 0; i < 3; ++i) {
      const uint32_t node = row.addNode(vec3(float(i) * 30.0f, 0.0f, 0.0f));
      if (previous) row.addRoad(previous, node, Profile{});
      previous = node;
    }
    b = folder + "/b.json";
    saveMapFile(row, b);

    osm = folder + "/street.osm";
    // The temporary stream closes at the end of the statement, so the file is complete when the
    // constructor returns. The two nodes lie 0.001 degrees of latitude apart, about 111 m.
    std::ofstream(osm) << R"(<?xml version="1.0" encoding="UTF-8"?>
<osm version="0.6">
  <node id="1" lat="52.5000" lon="13.4000"/>
  <node id="2" lat="52.5010" lon="13.4000"/>
  <way id="10"><nd ref="1"/><nd ref="2"/><tag k="highway" v="residential"/></way>
</osm>
)";
  }
};

// Every per-document record holding something of the open map A: its
// junction, its west road, its first scenario and route.
inline void fillEveryRecord(Editor& e, uint32_t junction, uint32_t west) {
  // A must already be open in the editor: its scenario 0 and route 0 are used by index below, and
  // scenarios[0] is read without a check.
  const ItemRef road{ItemRoad, west, -1};
  const ItemRef lane{ItemLane, west, 2};
  PickHit hit;
  hit.kind = ItemRoad;
  hit.id = west;
  hit.s = 20.0f;
  // Selection, picking and dragging.
  e.selected = road;
  e.selection = {road, ItemRef{ItemNode, junction, -1}};
  e.laneSelection = {lane};
  e.hover = hit;
  e.hoveredRoad = west;
  e.bindCandidate = 0;
  e.drag.active = true;
  e.drag.item = road;
  e.rangeAnchor = road;
  e.rangeRoads = {west};
  e.selectedRoads = {west};
  e.boxSelecting = true;
  e.gizmoHover = 1;
  e.pivotValid = true;
  e.contextMenu.contextTarget = hit;
  e.contextMenu.contextOpenRequest = true;
  e.hoveredNeighbourEnd = 0;
  // The tools.
  e.roadDraw.drawHover = hit;
  e.pendingSpan = PendingSpan{true, west, 10.0f, 1.0f};
  e.span.drag = SpanHandle{true, ItemBarrier, west, 1};
  e.lanes.areaDraft.road = west;
  e.lanes.areaDraft.points = {vec2(1.0f, 1.0f), vec2(5.0f, 1.0f)};
  e.lanes.joinSource.road = west;
  e.lanes.widthEdit.road = west;
  e.lanes.widthEdit.lane = 2;
  e.lanes.widthEdit.dragging = true;
  e.lanes.paintStroke = PaintStroke{true, west, 1, 0.0f, 10.0f};
  e.lanes.lanePreview.valid = true;
  e.lanes.lanePreview.road = west;
  e.lanes.laneHover = hit;
  e.lanes.rampStale = false;
  e.waterTool.riverCourse = {vec2(0.0f), vec2(10.0f, 0.0f)};
  e.waterTool.fillActive = true;
  e.waterTool.waterArea = {vec2(0.0f), vec2(5.0f, 5.0f)};
  e.waterTool.waterBrushStroke = true;
  e.waterTool.fill.nearbyLevels = {1.0f};
  e.terrainTool.terrainArea = {vec2(0.0f), vec2(5.0f), vec2(0.0f, 5.0f)};
  e.terrainTool.pendingArea = {vec2(1.0f)};
  e.terrainTool.brushStroke = true;
  e.terrainTool.areaDragging = true;
  e.foliageTool.spacingGrid[1] = {vec2(3.0f, 3.0f)};
  e.foliageTool.foliageStroke = true;
  e.measure.on = true;
  e.measure.points = {vec3(0.0f), vec3(10.0f, 0.0f, 0.0f)};
  e.measure.sight.valid = true;
  e.measure.sight.road = west;
  e.measure.hover = hit;
  e.traffic.roads = {west};
  e.traffic.nodes = {junction};
  e.traffic.selectedRoute = 0;
  // The second of the route's two points, on the east arm.
  e.traffic.selectedWaypoint = 1;
  e.traffic.directionHover.node = junction;
  // The results of these three calls are dropped; they are made for what the editor keeps from
  // them, so they need A's network in place.
  e.laneGraph();
  e.routePlan(0);
  e.laneFlowCache();
  e.drivingSidePrompt = true;
  e.fileDialog.kind = 3;  // Save as, answered on a later frame
  e.trafficHighlight.node = junction;
  e.trafficHighlight.road = west;
  e.scenarioIndex = 0;
  e.scenarioTool.retimeEvent = 0;
  e.scenarioTool.hoveredHandle = 0;
  e.scenarioTool.dragging = true;
  e.scenarioTool.handles.push_back(ScenarioHandle{});
  e.timelinePlaying = true;
  // The panels and windows.
  ScenarioPanelState& p = e.scenarioPanel;
  // Called before the panel's fields are set by hand, so that nothing it writes there can replace
  // them.
  selectScenario(e, 0);
  p.selectedEvent = 0;
  p.timelineTime = 4.0f;
  p.pathDrawEvent = 0;
  p.pickArmed = true;
  p.pickTarget = PickTarget{1, 0, 0};
  p.importNotes = {"a note"};
  p.esminiOutput = "esmini said";
  p.variantResults.push_back(VariantResult{{1.0f}, true});
  p.variantParamNames = {"A"};
  p.selectedVariant = 0;
  p.critParam = 1;
  p.criticalCase.valid = true;
  p.outcomeMap.cells.resize(2);
  p.cachedRun = std::make_shared<ScenarioRun>();
  p.cachedRunText = "run";
  // Stamped with the current edit count, as are the occluders, the validation and the drive
  // position below, so that these records look up to date with A.
  p.cachedRunCounter = e.editCounter;
  p.propOccluders.resize(1);
  p.occluderCounter = e.editCounter;
  e.markers.pinnedMarker = "junction " + std::to_string(junction);
  // The key is the same text as pinnedMarker, "junction 1" for A.
  e.markers.markerCardPos["junction " + std::to_string(junction)] = vec2(10.0f);
  e.markers.hoverJunction = junction;
  e.markers.mapMarkers.resize(1);
  // Opened first, so that the fields below are set on an editor already showing this junction.
  e.openJunctionEditor(junction);
  e.junctionEditor.pickRoad = west;
  e.junctionEditor.selectedStage = 1;
  e.junctionEditor.previewReady = true;
  e.junctionEditor.zoom = 2.0f;
  e.junctionEditor.detectorCalls = {3.0f};
  e.signalPreviewPlaying = true;
  e.markingsSensors.openRoad = west;
  e.markingsSensors.hoveredRoad = west;
  e.markingsSensors.hoveredMarking = 0;
  e.inspector.mapSizeRequest = true;
  e.inspector.pointMove = vec3(1.0f);
  e.profileEditor.lane = 3;
  e.validationPanel.hoveredFinding = 0;
  e.validationPanel.validatedEdit = e.editCounter;
  e.fixPreview.fixPreviewValid = true;
  e.fixPreview.fixPreviewLines = {{vec3(0.0f), vec3(1.0f)}};
  e.exportState.scenarioChoice = -1;
  e.exportState.scenarioSelection = 1;
  e.startCompare(e.network, "A");
  updateCompare(e);
  e.compareHover = 0;
  e.odrInspector = std::make_shared<OdrInspector>();
  UnderlayFile file;
  file.path = "photo.png";
  e.underlayLayers.underlayFiles.push_back(std::move(file));
  // The drive's runs.
  e.dropCarArmed = true;
  e.navRouteIndex = 0;
  e.scenarioDrive.scenario = 0;
  e.scenarioDrive.lastName = "Alphascene";
  e.scenarioDrive.lastResults.resize(1);
  e.runWindow.autopilotRun = std::make_shared<AutopilotRun>();
  e.runWindow.autopilotRunTitle = "Route \"Alpharoute\"";
  // A copy owned by the run window, so it outlives the network's own scenario when another map
  // replaces A.
  e.runWindow.autopilotRunScenario = std::make_unique<Scenario>(e.network.scenarios[0]);
  e.runWindow.showAutopilotRun = true;
  e.driveHud.drivePositionStats = std::make_shared<OdrStats>();
  e.driveHud.drivePositionEdit = e.editCounter;
}

}  // namespace tarvane
