/*
 * Checks that what the tools and panels hold of one document goes when another takes its place,
 * and that what belongs to the user stays. A table of named predicates states the default of each
 * record; the fixture opens map A, fills the records, makes one change of document and then runs
 * the whole table. The same structs also carry tool options, which must outlive the change, so a
 * reset has to tell the two apart. Further tests look at what the network itself takes along, at a
 * dialog answer collected late, and at a failed open, which must reset nothing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "document_fixture.h"
#include "files/project.h"
#include "support/document_reset_maps.h"
#include "support/golden.h"

using namespace tarvane;
namespace fs = std::filesystem;

namespace {

// A record, or the part of it that names the map's elements, back at its default.
struct RecordCheck {
  // Printed when the check fails, so the output says which record was left over.
  const char* name;
  std::function<bool(const Editor&)> isDefault;
};

// Built on the first call and returned by reference afterwards. The test knows a record only
// through its entry here, so state added to the editor for a document needs an entry of its own.
// In these checks an item is absent as ItemNone, a road or node id as 0, and most list positions
// as -1, because 0 can be a real first entry.
const std::vector<RecordCheck>& perDocumentRecords() {
  static const std::vector<RecordCheck> checks = {
      {"selection",
       [](const Editor& e) {
         // The single selection, the list and the lane selection are separate fields, so clearing
         // one does not empty the others.
         return e.selected.kind == ItemNone && e.selection.empty() && e.laneSelection.empty();
       }},
      {"hover", [](const Editor& e) { return e.hover.kind == ItemNone && e.hoveredRoad == 0; }},
      {"bindCandidate", [](const Editor& e) { return e.bindCandidate == -1; }},
      {"drag", [](const Editor& e) { return !e.drag.active && e.drag.item.kind == ItemNone; }},
      {"range and box",
       [](const Editor& e) {
         return e.rangeAnchor.kind == ItemNone && e.rangeRoads.empty() && e.selectedRoads.empty() &&
                !e.boxSelecting && e.gizmoHover == 0 && !e.pivotValid;
       }},
      {"contextMenu",
       [](const Editor& e) {
         // The open request is checked beside the target: a request still raised would ask for a
         // menu on an element of the old map.
         return e.contextMenu.contextTarget.kind == ItemNone && !e.contextMenu.contextOpenRequest;
       }},
      {"roadDraw hover", [](const Editor& e) { return e.roadDraw.drawHover.kind == ItemNone; }},
      {"pendingSpan",
       [](const Editor& e) { return !e.pendingSpan.active && e.pendingSpan.road == 0; }},
      {"span", [](const Editor& e) { return !e.span.drag.active && e.span.drag.id == 0; }},
      {"lanes.areaDraft",
       [](const Editor& e) { return e.lanes.areaDraft.road == 0 && e.lanes.areaDraft.empty(); }},
      {"lanes",
       [](const Editor& e) {
         const LanesState& l = e.lanes;
         // rampStale passes only when it is set, the opposite of the flags around it. Clearing the
         // whole record to false would fail here.
         return l.joinSource.road == 0 && l.widthEdit.road == 0 && !l.widthEdit.dragging &&
                !l.paintStroke.active && l.paintStroke.road == 0 && !l.lanePreview.valid &&
                l.lanePreview.road == 0 && l.laneHover.kind == ItemNone && l.rampStale;
       }},
      {"water",
       [](const Editor& e) {
         return e.waterTool.riverCourse.empty() && !e.waterTool.fillActive &&
                e.waterTool.waterArea.empty() && !e.waterTool.waterBrushStroke &&
                e.waterTool.fill.nearbyLevels.empty();
       }},
      {"terrainTool",
       [](const Editor& e) {
         return e.terrainTool.terrainArea.empty() && e.terrainTool.pendingArea.empty() &&
                !e.terrainTool.brushStroke && !e.terrainTool.areaDragging;
       }},
      {"foliageTool",
       [](const Editor& e) {
         return e.foliageTool.spacingGrid.empty() && !e.foliageTool.foliageStroke;
       }},
      {"measure",
       [](const Editor& e) {
         return !e.measure.on && e.measure.points.empty() && !e.measure.sight.valid &&
                e.measure.sight.road == 0 && e.measure.hover.kind == ItemNone;
       }},
      {"traffic tool",
       [](const Editor& e) {
         const TrafficState& t = e.traffic;
         // A route or waypoint is unselected at -1, while the hovered node is an id and rests at
         // 0.
         return e.traffic.roads.empty() && e.traffic.nodes.empty() && t.selectedRoute == -1 &&
                t.selectedWaypoint == -1 && !t.cachedLaneGraph && t.routePlans.empty() &&
                t.flowIssues.empty() && t.directionHover.node == 0;
       }},
      // Built again for the new map on first use, not answered empty.
      {"lane flow", [](const Editor& e) { return e.flowStale && e.traffic.flowIssues.empty(); }},
      {"drivingSidePrompt", [](const Editor& e) { return !e.drivingSidePrompt; }},
      {"fileDialog", [](const Editor& e) { return e.fileDialog.kind == 0; }},
      {"trafficHighlight",
       [](const Editor& e) {
         return e.trafficHighlight.node == 0 && e.trafficHighlight.road == 0;
       }},
      {"scenarioTool",
       [](const Editor& e) {
         // scenarioIndex rests at 0, unlike the panel's selectedScenario below, which rests at -1.
         // timelinePlaying lies on the Editor itself, so putting scenarioTool back alone does not
         // stop the playback.
         return e.scenarioIndex == 0 && e.scenarioTool.retimeEvent == -1 &&
                e.scenarioTool.hoveredHandle == -1 && !e.scenarioTool.dragging &&
                e.scenarioTool.handles.empty() && !e.timelinePlaying;
       }},
      {"scenarioPanel",
       [](const Editor& e) {
         const ScenarioPanelState& p = e.scenarioPanel;
         // A filled panel has selectedScenario at 0, so 0 is a real choice here and only -1 means
         // none. The cached run and the occluders each have a counter that must return to -1 too;
         // emptying the data alone does not pass.
         return p.selectedScenario == -1 && p.selectedEvent == -1 && p.timelineTime == 0.0f &&
                p.pathDrawEvent == -1 && !p.pickArmed && !p.placeTemplate &&
                p.importNotes.empty() && p.esminiOutput.empty() && p.variantResults.empty() &&
                p.variantParamNames.empty() && p.selectedVariant == -1 && p.critParam == 0 &&
                !p.criticalCase.valid && p.outcomeMap.cells.empty() && !p.cachedRun &&
                p.cachedRunCounter == -1 && p.cachedRunText.empty() && p.propOccluders.empty() &&
                p.occluderCounter == -1;
       }},
      {"markers",
       [](const Editor& e) {
         return e.markers.pinnedMarker.empty() && e.markers.markerCardPos.empty() &&
                e.markers.hoverJunction == 0 && e.markers.mapMarkers.empty();
       }},
      {"junctionEditor",
       [](const Editor& e) {
         const JunctionEditorState& j = e.junctionEditor;
         // The default zoom is 1, so a record filled with zeros would not pass.
         // signalPreviewPlaying is a field of the Editor and has to be stopped separately from the
         // junction editor's state.
         return j.node == 0 && j.pickRoad == 0 && j.selectedStage == -1 && !j.previewReady &&
                j.zoom == 1.0f && j.detectorCalls.empty() && !e.signalPreviewPlaying;
       }},
      {"markingsSensors",
       [](const Editor& e) {
         return e.markingsSensors.openRoad == 0 && e.markingsSensors.hoveredRoad == 0;
       }},
      {"inspector",
       [](const Editor& e) {
         return !e.inspector.mapSizeRequest && e.inspector.pointMove == vec3(0.0f);
       }},
      {"profileEditor", [](const Editor& e) { return e.profileEditor.lane == 0; }},
      {"validationPanel",
       [](const Editor& e) {
         return e.validationPanel.hoveredFinding == -1 && e.validationPanel.validatedEdit == -1;
       }},
      {"fixPreview",
       [](const Editor& e) {
         return !e.fixPreview.fixPreviewValid && e.fixPreview.fixPreviewLines.empty();
       }},
      {"exportState",
       [](const Editor& e) {
         return e.exportState.scenarioChoice == 0 && e.exportState.scenarioSelection == 0;
       }},
      {"compare",
       [](const Editor& e) {
         return !e.compareBase && e.compareLabel.empty() && e.compareHover == -1 &&
                e.compareStamp == -1;
       }},
      {"odrInspector", [](const Editor& e) { return !e.odrInspector; }},
      {"underlayLayers.underlayFiles",
       [](const Editor& e) { return e.underlayLayers.underlayFiles.empty(); }},
      {"drive",
       [](const Editor& e) {
         // The state of a drive is spread over several fields of the Editor, and the name and
         // results of the last scenario drive must go as well as the drive itself.
         return !e.drive && !e.dropCarArmed && e.navRouteIndex == -1 &&
                e.scenarioDrive.scenario == -1 && e.scenarioDrive.lastName.empty() &&
                e.scenarioDrive.lastResults.empty();
       }},
      {"autopilot run",
       [](const Editor& e) {
         return !e.runWindow.autopilotRun && e.runWindow.autopilotRunTitle.empty() &&
                !e.runWindow.autopilotRunScenario && !e.runWindow.showAutopilotRun;
       }},
      {"drive position",
       [](const Editor& e) {
         return !e.driveHud.drivePositionStats && e.driveHud.drivePositionEdit == -1;
       }},
  };
  return checks;
}

// Adds the maps that the tests switch between. The DocumentTest part is constructed first, so home
// and its Documents/Maps folder exist by the time ResetMaps gets the path.
struct DocumentResetTest : DocumentTest {
  ResetMaps maps{home / "Documents/Maps"};

  // Every tool and panel holding something of map A, as a user leaves it.
  void holdMapA() {
    // The open comes before the fill for two reasons: the ids maps.junction and maps.west belong
    // to map A, and an open would reset records filled earlier.
    ASSERT_TRUE(editor.openPath(maps.a)) << editor.lastError;
    fillEveryRecord(editor, maps.junction, maps.west);
  }

  // Uses EXPECT rather than ASSERT, so one run names every record that survived and not just the
  // first.
  void expectEveryRecordReset(const std::string& after) {
    for (const RecordCheck& check : perDocumentRecords())
      EXPECT_TRUE(check.isDefault(editor)) << check.name << " survived " << after;
  }
};

// Runs the changes one after another on the same editor. Each pass opens map A and fills the
// records again, so none leans on what the pass before left behind. A change that reports failure
// ends the test, because otherwise a switch that never happened would be judged as a reset.
TEST_F(DocumentResetTest, EveryPerDocumentRecordGoesWithItsDocument) {
  const std::string project = home / "Documents/Projects/P";
  std::string error;
  ASSERT_TRUE(createProject(project, "P", &error)) << error;
  {
    // The block ends this Project before the editor opens the folder, so the editor works from
    // what is on disk. Map A is added first and map B second, which the project switch below
    // relies on as maps 0 and 1.
    Project p;
    ASSERT_TRUE(p.load(project, &error)) << error;
    ASSERT_GE(p.addExistingMap(maps.a, vec2(0.0f), &error), 0) << error;
    ASSERT_GE(p.addExistingMap(maps.b, vec2(1000.0f, 0.0f), &error), 0) << error;
  }
  struct Change {
    const char* name;
    // Returns whether the change took place; closing has no result to pass on and so reports true.
    std::function<bool(DocumentResetTest&)> run;
  };
  const Change changes[] = {
      {"open", [](DocumentResetTest& t) { return t.editor.openPath(t.maps.b); }},
      {"new map",
       [](DocumentResetTest& t) {
         return t.editor.newMap(t.home / "Documents/Maps/new.json", 0, 1, vec2(200.0f));
       }},
      {"import", [](DocumentResetTest& t) { return t.editor.openPath(t.maps.osm); }},
      {"close",
       [](DocumentResetTest& t) {
         t.editor.closeDocument();
         return true;
       }},
      {"project map switch",
       [&project](DocumentResetTest& t) {
         // Opening the project is a change of document itself, so the records filled before it
         // prove nothing about the switch. The step therefore enters map 0, fills the records
         // again with map A's ids, and only then moves to map 1. activeMap tells after each call
         // whether the editor really got there.
         if (!t.editor.openPath(project + "/project.json")) return false;
         t.editor.editProjectMap(0);
         if (t.editor.activeMap != 0) return false;
         fillEveryRecord(t.editor, t.maps.junction, t.maps.west);
         t.editor.dirty = false;
         t.editor.editProjectMap(1);
         return t.editor.activeMap == 1;
       }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    holdMapA();
    editor.dirty = false;
    ASSERT_TRUE(change.run(*this)) << editor.lastError;
    expectEveryRecordReset(change.name);
  }
}

// What the new document holds of A's own: nothing but the lane profiles; its
// country is the user's.
TEST_F(DocumentResetTest, ANewOrClosedDocumentHoldsNoRouteUnderlayOrCountryOfTheLast) {
  // Differs from map A's "US", so finding "GB" afterwards shows that the country came from the
  // settings and not from the old document.
  config.settings.country = "GB";
  const std::string created = home / "Documents/Maps/fresh.json";
  struct Change {
    const char* name;
    std::function<bool(DocumentResetTest&)> run;
  };
  const Change changes[] = {
      {"new map",
       [&](DocumentResetTest& t) { return t.editor.newMap(created, 3, 5, vec2(256.0f)); }},
      {"close",
       [](DocumentResetTest& t) {
         t.editor.closeDocument();
         return true;
       }},
      {"new project",
       [](DocumentResetTest& t) {
         return t.editor.newProject(t.home / "Documents/Projects/Q", "Q");
       }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    ASSERT_TRUE(editor.openPath(maps.a)) << editor.lastError;
    // Map A must really hold a route and a country of its own, or the checks after the change
    // would pass without showing anything.
    ASSERT_EQ(editor.network.routes.size(), 1u);
    ASSERT_EQ(editor.network.country, "US");
    // Counted from the open map instead of written as a number, so the check holds however many
    // profiles the library starts with.
    const size_t profiles = editor.network.library.size();
    ASSERT_TRUE(change.run(*this)) << editor.lastError;
    EXPECT_TRUE(editor.network.routes.empty());
    EXPECT_TRUE(editor.network.underlays.empty());
    EXPECT_EQ(editor.network.country, "GB");
    EXPECT_EQ(editor.network.library.size(), profiles);
  }
  // The new map's file, read back on its own.
  Network saved;
  std::string error;
  ASSERT_TRUE(loadMapFile(saved, created, &error)) << error;
  EXPECT_TRUE(saved.routes.empty());
  EXPECT_TRUE(saved.underlays.empty());
  EXPECT_EQ(saved.country, "GB");
  // The raw text is searched as well, since a parsed Network shows only what the reader takes up.
  // The quotes around US limit the match to the whole JSON string and leave out the same letters
  // inside a longer word.
  const std::string text = readBytes(created);
  for (const char* name : {"Alpharoute", "Alphaphoto", "\"US\""})
    EXPECT_EQ(text.find(name), std::string::npos) << name;
}

// A dialog the user answers after the map changed: a path chosen for the old
// map is not used on the new one; a map chosen to open still opens.
TEST_F(DocumentResetTest, ADialogAnsweredAfterTheChangeActsOnlyWhereNoMapIsMeant) {
  const std::string saveAs = home / "Documents/Maps/saved-as.json";
  struct Case {
    int32_t kind;  // the Editor's dialog kinds: 1 open a map, 3 save as, 11 an underlay
    std::string answer;
    bool opens;
  };
  // Traced for the last case: the request becomes RequestOpen with map B as its path. For the
  // first, the request stays RequestNone and saved-as.json is never written.
  const Case cases[] = {{3, saveAs, false}, {11, maps.b, false}, {1, maps.b, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    holdMapA();
    editor.dirty = false;
    editor.request = RequestNone;
    // The lambda gets its own copy of the string, so it needs nothing from the loop whenever it
    // runs.
    const std::string answer = c.answer;
    ASSERT_TRUE(editor.fileDialog.start(c.kind, [answer] { return answer; }));
    // Fixes the order under test: the answer is ready, the document changes, and only then does
    // the poll collect it. Without the wait the poll could come before the answer and find nothing
    // to act on.
    editor.fileDialog.future.wait();
    ASSERT_TRUE(editor.newMap(home / "Documents/Maps/other.json", 0, 1, vec2(200.0f)))
        << editor.lastError;
    editor.pollFileDialog();
    // The poll uses up the future even when it drops the answer, so a later poll cannot act on it.
    EXPECT_FALSE(editor.fileDialog.future.valid());
    EXPECT_FALSE(fs::exists(saveAs));
    EXPECT_TRUE(editor.network.underlays.empty());
    EXPECT_EQ(editor.request, c.opens ? RequestOpen : RequestNone);
    if (c.opens) {
      EXPECT_EQ(editor.requestPath, maps.b);
    }
    // Lets the next pass create the same map afresh.
    fs::remove(home / "Documents/Maps/other.json");
  }
}

// The other half of the table's rule. Each of these options sits in a struct that the table also
// checks, so replacing the whole struct on a change of document would pass there and fail here.
TEST_F(DocumentResetTest, TheToolsOptionsStayWithTheRun) {
  holdMapA();
  editor.lanes.alongSnap = 2.0f;
  editor.terrainTool.brushRadius = 30.0f;
  editor.waterTool.waterRadius = 4.0f;
  editor.foliageTool.foliageRadius = 6.0f;
  editor.measure.mode = 1;
  editor.scenarioTool.timelineSpeed = 2.0f;
  editor.scenarioPanel.templateIndex = 3;
  editor.scenarioPanel.variantSamples = 7;
  editor.validationPanel.liveValidation = false;
  ASSERT_TRUE(editor.openPath(maps.b)) << editor.lastError;
  EXPECT_EQ(editor.lanes.alongSnap, 2.0f);
  EXPECT_EQ(editor.terrainTool.brushRadius, 30.0f);
  EXPECT_EQ(editor.waterTool.waterRadius, 4.0f);
  EXPECT_EQ(editor.foliageTool.foliageRadius, 6.0f);
  EXPECT_EQ(editor.measure.mode, 1);
  EXPECT_EQ(editor.scenarioTool.timelineSpeed, 2.0f);
  EXPECT_EQ(editor.scenarioPanel.templateIndex, 3);
  EXPECT_EQ(editor.scenarioPanel.variantSamples, 7);
  EXPECT_FALSE(editor.validationPanel.liveValidation);
}

// The file does not exist, so the open fails and must leave the records alone. The samples are
// compared with the values map A was filled with, which proves more than their not being at the
// default.
TEST_F(DocumentResetTest, AFailedOpenKeepsEveryRecord) {
  holdMapA();
  EXPECT_FALSE(editor.openPath(home / "Documents/Maps/missing.json"));
  EXPECT_EQ(editor.junctionEditor.node, maps.junction);
  EXPECT_EQ(editor.markingsSensors.openRoad, maps.west);
  EXPECT_EQ(editor.scenarioPanel.selectedScenario, 0);
  EXPECT_EQ(editor.measure.points.size(), 2u);
}

}  // namespace
