/*
 * Runs whole project workflows through the editor against real files in a temporary folder:
 * opening and closing projects, switching between their maps, and adding, creating, blending,
 * moving and removing maps. Helpers write flat maps and a project that lists them, then each test
 * drives the editor and checks its state, its status text and often the project read again from
 * disk. The open document and the project are kept apart: activeMap links them by index and is -1
 * when the document is no map of the project.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "document_fixture.h"
#include "editor/editor.h"
#include "editor/project_panel.h"
#include "editor/status_selection_modes.h"
#include "files/project.h"
#include "support/golden.h"

using namespace tarvane;
namespace fs = std::filesystem;

namespace {

// A map of width x depth metres from the origin, level at `height`, with a
// road of `nodes` nodes, written to the path.
std::string writeLandMap(const std::string& path, float width, float depth, float height,
                         int nodes = 2) {
  // The map is often written before its project exists, so its folder may have to be created here.
  fs::create_directories(fs::path(path).parent_path());
  Network net;
  Terrain& t = net.terrain;
  t.cell = 2.0f;
  t.originX = 0.0f;
  t.originZ = 0.0f;
  t.resX = int32_t(std::lround(width / t.cell)) + 1;
  t.resZ = int32_t(std::lround(depth / t.cell)) + 1;
  // The heights are written straight into the terrain's array, so the height range has to be
  // brought up to date afterwards.
  if (height != 0.0f) {
    float* h = t.mutableHeights();
    for (size_t i = 0; i < size_t(t.resX) * size_t(t.resZ); ++i) h[i] = height;
    t.updateHeightRange();
  }
  // 0 stands for no previous node, so the first pass adds no road. The nodes are 20 m apart
  // starting at x = 10, which gives one road for the default of two.
  uint32_t previous = 0;
  for (int i = 0; i < nodes; ++i) {
    const uint32_t node = net.addNode(vec3(10.0f + float(i) * 20.0f, height, 10.0f));
    if (previous) net.addRoad(previous, node, Profile{});
    previous = node;
  }
  std::string error;
  // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
  // void.
  EXPECT_TRUE(saveMapFile(net, path, &error)) << error;
  return path;
}

// A project in the folder listing the given map files, each with its corner
// at the given plan point.
void writeProject(const std::string& folder, const std::string& name,
                  const std::vector<std::pair<std::string, vec2>>& maps) {
  // A failed ASSERT leaves this helper alone; the calling test carries on and then fails at its
  // own checks.
  std::string error;
  ASSERT_TRUE(createProject(folder, name, &error)) << error;
  Project p;
  ASSERT_TRUE(p.load(folder, &error)) << error;
  for (const auto& [path, corner] : maps)
    ASSERT_GE(p.addExistingMap(path, corner, &error), 0) << error;
}

// Turns the file into a folder that is not empty, so that writing it fails.
void blockWrites(const std::string& path) {
  // The file has to go first, since a folder cannot be created where a file of that name stands.
  fs::remove(path);
  fs::create_directories(fs::path(path) / "in-the-way");
}

// Each test gets its own path for the project inside the fixture's home folder. The folder is not
// created by the fixture itself, so a test can start from nothing, from map files alone or from a
// complete project.
struct ProjectEditorTest : DocumentTest {
  std::string folder = home / "Documents/Projects/P";

  // Project P of two 100 m maps side by side: a (height 0) and b (height 10).
  void twoMaps() {
    // The maps are placed so that a's far edge and b's near edge share the line x = 100, with a
    // step of 10 m in height between them. The blending and neighbour tests depend on this layout.
    const std::string a = writeLandMap(folder + "/a.json", 100, 100, 0.0f);
    const std::string b = writeLandMap(folder + "/b.json", 100, 100, 10.0f);
    writeProject(folder, "P", {{a, vec2(0.0f)}, {b, vec2(100.0f, 0.0f)}});
  }
};

TEST_F(ProjectEditorTest, AProjectWithoutMapsKeepsTheViewAndCountsNoMaps) {
  ASSERT_TRUE(createProject(folder, "P"));
  // Unusual values, so that any reframing of the view on opening would be noticed.
  editor.projectView.viewCentre = vec2(3.0f, -4.0f);
  editor.projectView.viewZoom = 1.25f;
  editor.mode = ModeView;
  ASSERT_TRUE(editor.openProject(folder)) << editor.lastError;
  EXPECT_EQ(editor.statusText, "Project P: 0 map(s)");
  EXPECT_FLOAT_EQ(editor.statusSeconds, 4.0f);
  EXPECT_EQ(editor.projectView.viewCentre, vec2(3.0f, -4.0f));
  EXPECT_EQ(editor.projectView.viewZoom, 1.25f);
  EXPECT_EQ(editor.mode, ModeProject);
  // The mode before the project view is remembered, and closing the project goes back to it.
  EXPECT_EQ(editor.previousMode, ModeView);
  EXPECT_TRUE(projectOpen(editor));
  EXPECT_TRUE(editor.hasDocument);
  EXPECT_EQ(editor.activeMap, -1);
  ASSERT_EQ(config.settings.recent.size(), 1u);
  EXPECT_TRUE(config.settings.recent[0].project);

  editor.closeProject();
  EXPECT_FALSE(projectOpen(editor));
  EXPECT_EQ(editor.mode, ModeView);
}

TEST_F(ProjectEditorTest, OneMapIsFramedInTheViewport) {
  const std::string a = writeLandMap(home / "m/a.json", 1024, 1024, 0.0f);
  writeProject(folder, "P", {{a, vec2(100.0f, 200.0f)}});
  editor.viewportSize = vec2(1000.0f, 800.0f);
  ASSERT_TRUE(editor.openProject(folder)) << editor.lastError;
  // The map takes up 70 % of the shorter viewport side: 0.7 * 800 / 1024, about 0.55 pixels per
  // metre. The view centre is the map's corner plus half its size, 100 + 512 and 200 + 512.
  EXPECT_FLOAT_EQ(editor.projectView.viewZoom, 0.7f * 800.0f / 1024.0f);
  EXPECT_FLOAT_EQ(editor.projectView.viewCentre.x, 612.0f);
  EXPECT_FLOAT_EQ(editor.projectView.viewCentre.y, 712.0f);
  EXPECT_EQ(editor.statusText, "Project P: 1 map(s)");
}

TEST_F(ProjectEditorTest, AFailedOpenKeepsThePreviousProject) {
  twoMaps();
  ASSERT_TRUE(editor.openProject(folder));
  // The folder exists but holds no project.json, so the open fails on the missing project and not
  // on the path.
  const std::string empty = home.folder("nothing");
  EXPECT_FALSE(editor.openProject(empty));
  EXPECT_EQ(editor.lastError, "Couldn't open the project: no project.json in " + empty);
  EXPECT_EQ(editor.statusText, editor.lastError);
  EXPECT_FLOAT_EQ(editor.statusSeconds, 5.0f);
  ASSERT_TRUE(projectOpen(editor));
  EXPECT_EQ(editor.project->maps.size(), 2u);
}

TEST_F(ProjectEditorTest, TheOpenDocumentBecomesTheActiveMap) {
  twoMaps();
  // openMap opens the file without its project, so there is no active map until openProject finds
  // the open document among the project's maps.
  ASSERT_TRUE(editor.openMap(folder + "/b.json"));
  ASSERT_TRUE(editor.openProject(folder));
  EXPECT_EQ(editor.activeMap, 1);
  EXPECT_EQ(editor.projectView.selectedMap, 1);
}

TEST_F(ProjectEditorTest, OpeningAProjectMapOpensItInsideItsProject) {
  twoMaps();
  // openPath, unlike openMap above, notices that the file belongs to a project and opens that too.
  ASSERT_TRUE(editor.openPath(folder + "/b.json")) << editor.lastError;
  ASSERT_TRUE(projectOpen(editor));
  EXPECT_EQ(editor.activeMap, 1);
  EXPECT_EQ(editor.mode, ModeEdit);
  EXPECT_EQ(editor.statusText, "Editing b (P)");
  EXPECT_EQ(editor.documentName(), "P / b");
  // The first toggle goes to the project view, where the title names the project alone; the second
  // goes back to the map.
  toggleProjectView(editor);
  EXPECT_EQ(editor.documentName(), "P");
  EXPECT_EQ(editor.projectView.selectedMap, 1);
  toggleProjectView(editor);
  ASSERT_FALSE(config.settings.recent.empty());
  // The recent list leads with the project although the path opened was one of its maps.
  EXPECT_TRUE(config.settings.recent[0].project);
}

// Double-clicking a map from the project view returns to the mode before it.
TEST_F(ProjectEditorTest, EditingAMapReturnsToTheModeBeforeTheProjectView) {
  twoMaps();
  for (int32_t before : {int32_t(ModeView), int32_t(ModeEdit)}) {
    // Closes what the previous round opened, so that the mode set next is the one the project view
    // remembers.
    editor.closeDocument();
    editor.mode = before;
    ASSERT_TRUE(editor.openProject(folder));
    ASSERT_EQ(editor.mode, ModeProject);
    editor.editProjectMap(0);
    EXPECT_EQ(editor.mode, before);
    EXPECT_EQ(editor.documentPath, folder + "/a.json");
    EXPECT_EQ(editor.activeMap, 0);
    EXPECT_EQ(editor.projectView.selectedMap, 0);
    EXPECT_TRUE(projectOpen(editor));
    EXPECT_EQ(editor.statusText, "Editing a (P)");
  }
  // Out of range: nothing happens.
  editor.editProjectMap(2);
  editor.editProjectMap(-1);
  EXPECT_EQ(editor.activeMap, 0);
}

TEST_F(ProjectEditorTest, EditingAnotherMapSavesTheOpenOneFirst) {
  twoMaps();
  ASSERT_TRUE(editor.openPath(folder + "/a.json"));
  edit();
  // The flag is what makes the editor save a before it switches to b.
  editor.dirty = true;
  editor.editProjectMap(1);
  EXPECT_EQ(editor.activeMap, 1);
  Network saved;
  ASSERT_TRUE(loadMapFile(saved, folder + "/a.json"));
  // Two nodes written by writeLandMap and one added by edit().
  EXPECT_EQ(saved.nodes.size(), 3u);
  // The project's copy follows the file.
  EXPECT_EQ(editor.project->maps[0].network->nodes.size(), 3u);
}

// Unsaved edits stay when they cannot be saved before another map opens.
TEST_F(ProjectEditorTest, EditsThatCannotBeSavedKeepTheOpenMap) {
  twoMaps();
  ASSERT_TRUE(editor.openProject(folder));

  // Untitled: there is nowhere to save it.
  edit();
  editor.dirty = true;
  editor.editProjectMap(0);
  EXPECT_TRUE(editor.documentPath.empty());
  EXPECT_TRUE(editor.dirty);
  EXPECT_EQ(editor.network.nodes.size(), 1u);
  EXPECT_EQ(editor.statusText, "Save the open map first: it has unsaved changes");

  // A save that fails leaves its message.
  editor.dirty = false;
  editor.editProjectMap(0);
  ASSERT_EQ(editor.activeMap, 0);
  edit();
  editor.dirty = true;
  // A folder now stands where a.json was, so the save before the switch cannot succeed and map 1
  // must not open.
  blockWrites(folder + "/a.json");
  const size_t nodes = editor.network.nodes.size();
  editor.editProjectMap(1);
  EXPECT_EQ(editor.documentPath, folder + "/a.json");
  EXPECT_EQ(editor.activeMap, 0);
  EXPECT_TRUE(editor.dirty);
  EXPECT_EQ(editor.network.nodes.size(), nodes);
  EXPECT_EQ(editor.statusText.rfind("Save failed: ", 0), 0u) << editor.statusText;

  // Blending would reopen the file over the edits.
  editor.blendProjectMap(0);
  EXPECT_TRUE(editor.dirty);
  EXPECT_EQ(editor.network.nodes.size(), nodes);
  EXPECT_EQ(editor.statusText.rfind("Save failed: ", 0), 0u) << editor.statusText;
}

TEST_F(ProjectEditorTest, BlendingTheEditedMapReopensItWithTheNewEdges) {
  twoMaps();
  ASSERT_TRUE(editor.openPath(folder + "/a.json"));
  edit();
  editor.dirty = true;
  // The blend reaches 20 m in from the edge, well within the 100 m map.
  editor.blendDistance = 20.0f;
  editor.blendProjectMap(0);
  EXPECT_EQ(editor.statusText, "Blended a's edges into its neighbours");
  EXPECT_FLOAT_EQ(editor.statusSeconds, 3.0f);
  // The document was read again from the file that was just written, so there is nothing left to
  // save.
  EXPECT_FALSE(editor.dirty);
  EXPECT_EQ(editor.activeMap, 0);
  // The edit was saved first and the reopened terrain meets b at its edge.
  EXPECT_EQ(editor.network.nodes.size(), 3u);
  // x = 100 is the edge shared with b, where a's own ground was at 0 and has been raised to b's
  // 10.
  EXPECT_NEAR(editor.network.terrain.heightAt(100.0f, 50.0f), 10.0f, 1e-3f);

  // No such map: nothing happens.
  setStatus(editor, "", 0.0f);
  editor.blendProjectMap(2);
  EXPECT_EQ(editor.statusText, "");
}

TEST_F(ProjectEditorTest, AnUnsavedMapTakesTheFirstFreeNumber) {
  ASSERT_TRUE(createProject(folder, "P"));
  // Both files lie in the folder without being listed in the project. Their names still count as
  // taken, which is why the new map becomes map_3.json and nothing is overwritten.
  writeLandMap(folder + "/map.json", 50, 50, 0.0f);
  writeLandMap(folder + "/map_2.json", 50, 50, 0.0f);
  ASSERT_TRUE(editor.openProject(folder));
  editor.buildNewMap(0, 1, vec2(64.0f, 32.0f));
  editor.addOpenMapToProject();
  EXPECT_EQ(editor.documentPath, folder + "/map_3.json");
  EXPECT_EQ(editor.statusText, "Added to project P");
  EXPECT_EQ(editor.activeMap, 0);
  EXPECT_EQ(editor.projectView.selectedMap, 0);
  ASSERT_EQ(editor.project->maps.size(), 1u);
  // The first map of a project lies centred on the origin.
  const PlanRect r = editor.project->maps[0].boundsAt(editor.project->maps[0].offset, 0);
  // The map is 64 by 32 m, so centred on the origin it runs from -32 to 32 in x and from -16 to 16
  // in z.
  EXPECT_FLOAT_EQ(r.minX, -32.0f);
  EXPECT_FLOAT_EQ(r.maxZ, 16.0f);
}

TEST_F(ProjectEditorTest, AMapFromOutsideIsCopiedAndTheCopyEdited) {
  twoMaps();
  const std::string outside = writeLandMap(home / "elsewhere/c.json", 100, 100, 0.0f);
  // Kept to prove at the end that saving the edited copy leaves the file outside the project as it
  // was.
  const std::string before = readBytes(outside);
  ASSERT_TRUE(editor.openMap(outside));
  ASSERT_TRUE(editor.openProject(folder));
  editor.addOpenMapToProject();
  ASSERT_EQ(editor.project->maps.size(), 3u);
  EXPECT_EQ(editor.activeMap, 2);
  // The open document has switched from the outside file to the copy in the project folder;
  // otherwise the save below would go to the wrong file.
  EXPECT_EQ(editor.documentPath, editor.project->mapPath(editor.project->maps[2]));
  EXPECT_EQ(fs::path(editor.documentPath).parent_path(), fs::path(folder));
  // Beside the map reaching furthest in +x.
  EXPECT_FLOAT_EQ(editor.project->maps[2].boundsAt(editor.project->maps[2].offset, 0).minX, 200.0f);

  edit();
  editor.dirty = true;
  ASSERT_TRUE(editor.saveDocument());
  EXPECT_EQ(readBytes(outside), before);
  Project reread;
  ASSERT_TRUE(reread.load(folder));
  ASSERT_EQ(reread.maps.size(), 3u);
  // Read from disk, the copy holds the two original nodes and the one from the edit.
  EXPECT_EQ(reread.maps[2].network->nodes.size(), 3u);
}

TEST_F(ProjectEditorTest, ALaidOutMapIsCreatedAndTheRectangleAlwaysCleared) {
  twoMaps();
  ASSERT_TRUE(editor.openPath(folder + "/a.json"));
  // The order is minX, minZ, maxX, maxZ: an area of 100 by 64 m that touches a along z = 100.
  editor.projectView.pendingRect = PlanRect{0.0f, 100.0f, 100.0f, 164.0f};
  editor.projectView.pendingNewMap = true;
  // The name lives in a fixed character array; snprintf cuts what does not fit and ends it with a
  // zero.
  std::snprintf(editor.projectView.newMapName, sizeof editor.projectView.newMapName, "South");
  editor.projectView.newMapTemplate = 0;
  editor.createLaidOutMap();
  EXPECT_FALSE(editor.projectView.pendingNewMap);
  ASSERT_EQ(editor.project->maps.size(), 3u);
  EXPECT_EQ(editor.projectView.selectedMap, 2);
  // The new map is selected but not opened, so a stays the active map.
  EXPECT_EQ(editor.activeMap, 0);
  EXPECT_EQ(editor.statusText,
            std::string("Created map South (") + "Flat" + "), double-click it to edit");
  EXPECT_TRUE(fs::exists(folder + "/South.json"));

  // Without a rectangle nothing happens; a failure still clears it.
  editor.createLaidOutMap();
  EXPECT_EQ(editor.project->maps.size(), 3u);
  // Points the project at a folder that does not exist, so the new map's file cannot be written.
  editor.project->folder = home / "gone";
  editor.projectView.pendingNewMap = true;
  editor.createLaidOutMap();
  EXPECT_FALSE(editor.projectView.pendingNewMap);
  EXPECT_EQ(editor.statusText.rfind("Create failed: ", 0), 0u) << editor.statusText;
  EXPECT_EQ(editor.project->maps.size(), 3u);
}

TEST_F(ProjectEditorTest, ANewProjectTakesAnOpenMapWithRoadsAsItsFirstMap) {
  // The map is opened on its own before any project exists. Its road is what makes it worth taking
  // along.
  ASSERT_TRUE(editor.openMap(writeLandMap(home / "m/road.json", 100, 100, 0.0f)));
  editor.createProjectAt(folder, "Fresh");
  ASSERT_TRUE(projectOpen(editor));
  EXPECT_EQ(editor.project->name, "Fresh");
  ASSERT_EQ(editor.project->maps.size(), 1u);
  EXPECT_EQ(editor.activeMap, 0);

  // A second project in the same folder is refused and the first stays.
  editor.createProjectAt(folder, "Again");
  EXPECT_EQ(editor.statusText.rfind("New project failed: ", 0), 0u) << editor.statusText;
  EXPECT_EQ(editor.project->name, "Fresh");
}

TEST_F(ProjectEditorTest, TheEditedMapShowsItsNeighboursUntilTheProjectCloses) {
  twoMaps();
  ASSERT_TRUE(editor.openPath(folder + "/a.json"));
  // One neighbour for a project of two maps: the edited map is not listed as its own neighbour.
  ASSERT_EQ(editor.neighbours.size(), 1u);
  EXPECT_EQ(editor.neighbours[0].name, "b");
  EXPECT_EQ(editor.neighbourMeshes.size(), 1u);
  // b's road lies 10 m into b, which begins at a's far edge.
  ASSERT_EQ(editor.neighbourLines.size(), 1u);
  // Neighbour lines are in the coordinates of the edited map: b's offset of 100 plus its first
  // node at x = 10.
  EXPECT_NEAR(editor.neighbourLines[0].points.front().x, 110.0f, 1e-3f);
  editor.closeProject();
  EXPECT_TRUE(editor.neighbours.empty());
  EXPECT_TRUE(editor.neighbourMeshes.empty());
  EXPECT_TRUE(editor.neighbourLines.empty());
}

TEST_F(ProjectEditorTest, RemovingAMapKeepsTheSameMapActive) {
  twoMaps();
  const std::string c = writeLandMap(folder + "/c.json", 100, 100, 0.0f);
  ASSERT_TRUE(editor.openProject(folder));
  // c is already in the project folder and becomes the third map, with index 2.
  ASSERT_TRUE(addMapFileToProject(editor, c));
  ASSERT_TRUE(editor.openPath(c));
  ASSERT_EQ(editor.activeMap, 2);

  // Removing index 0 moves the later maps down by one. activeMap has to go from 2 to 1 to keep
  // naming c, and the selection is dropped.
  removeProjectMap(editor, 0);
  EXPECT_EQ(editor.activeMap, 1);
  EXPECT_EQ(editor.project->maps[1].name, "c");
  EXPECT_EQ(editor.projectView.selectedMap, -1);
  // Removal takes the map off the project's list but leaves its file on disk.
  EXPECT_TRUE(fs::exists(folder + "/a.json"));
  Project reread;
  ASSERT_TRUE(reread.load(folder));
  // Read again from disk, so the shorter list was saved as part of the removal.
  EXPECT_EQ(reread.maps.size(), 2u);

  // The active map itself: the document stays open, no longer a project map.
  removeProjectMap(editor, 1);
  EXPECT_EQ(editor.activeMap, -1);
  EXPECT_EQ(editor.documentPath, c);
  // b is still in the project, but neighbours are shown only for a document that is one of its
  // maps.
  EXPECT_TRUE(editor.neighbours.empty());
}

TEST_F(ProjectEditorTest, AddingAMapFileReportsEitherWay) {
  twoMaps();
  ASSERT_TRUE(editor.openProject(folder));
  const std::string outside = writeLandMap(home / "Documents/Maps/hill.json", 100, 100, 0.0f);
  ASSERT_TRUE(addMapFileToProject(editor, outside));
  EXPECT_EQ(editor.statusText, "Added hill");
  EXPECT_EQ(editor.projectView.selectedMap, 2);
  const ProjectMap& added = editor.project->maps[2];
  // Placed against the far edge of b, which ends at x = 200.
  EXPECT_FLOAT_EQ(added.boundsAt(added.offset, 0).minX, 200.0f);

  EXPECT_FALSE(addMapFileToProject(editor, home / "Documents/Maps/none.json"));
  EXPECT_EQ(editor.statusText.rfind("Add failed: ", 0), 0u) << editor.statusText;
  // The failed add leaves the list as it was, with the two first maps and hill.
  EXPECT_EQ(editor.project->maps.size(), 3u);
}

TEST_F(ProjectEditorTest, MovingAndTurningAMapAreSaved) {
  twoMaps();
  ASSERT_TRUE(editor.openProject(folder));
  // Switched off so that the move changes b's position and does not also blend terrain.
  editor.projectView.blendOnMove = false;
  moveProjectMapCorner(editor, 1, vec2(500.0f, -20.0f));
  turnProjectMap(editor, 0, true);
  renameProjectMap(editor, 0, "Harbour");
  // Neither the move, the turn nor the new name is saved by the test itself, so reading the
  // project again shows that each call stored its own change.
  Project reread;
  ASSERT_TRUE(reread.load(folder));
  // The corner given to the move is the lowest x and z of the map's bounds as it lies turned on
  // the plan, so the bounds are taken with the stored rotation.
  const PlanRect moved = reread.maps[1].boundsAt(reread.maps[1].offset, reread.maps[1].rotation);
  EXPECT_FLOAT_EQ(moved.minX, 500.0f);
  EXPECT_FLOAT_EQ(moved.minZ, -20.0f);
  EXPECT_EQ(reread.maps[0].rotation, 1);
  EXPECT_EQ(reread.maps[0].name, "Harbour");
}

TEST(ProjectPanel, ALaidOutMapStaysBetween16And8192Metres) {
  // Each side is limited by itself: 5 is raised to 16 while 10000 in the same rectangle drops to
  // 8192, and a negative size ends at 16 too. The corner at 10, 20 stays, and the far corner
  // moves.
  const struct {
    vec2 size;
    vec2 expected;
  } cases[] = {{{100, 200}, {100, 200}}, {{5, 10000}, {16, 8192}}, {{-50, 16}, {16, 16}}};
  for (const auto& c : cases) {
    const PlanRect r = resizedRect(PlanRect{10, 20, 30, 40}, c.size);
    EXPECT_EQ(r.minX, 10.0f);
    EXPECT_EQ(r.minZ, 20.0f);
    EXPECT_EQ(r.maxX - r.minX, c.expected.x);
    EXPECT_EQ(r.maxZ - r.minZ, c.expected.y);
  }
}

TEST(ProjectPanel, ListsOnlyProjectsAndMapFiles) {
  TempFolder tmp;
  ASSERT_TRUE(createProject(tmp / "one/P", "P"));
  fs::create_directories(tmp / "one/not-a-project");
  ASSERT_TRUE(createProject(tmp / "two/Q", "Q"));
  // The folder without a project file and the parent folder that does not exist are passed over
  // silently. The result follows the order of the parents given.
  EXPECT_EQ(listProjectFolders({tmp / "one", tmp / "missing", tmp / "two"}),
            (std::vector<std::string>{tmp / "one/P", tmp / "two/Q"}));

  tmp.folder("maps");
  // One file of each kind to be told apart: a.json is listed, while the project's own file, the
  // extension in capitals and the text file are not.
  for (const char* name : {"a.json", "project.json", "b.JSON", "c.txt"})
    std::ofstream(tmp / (std::string("maps/") + name), std::ios::binary) << "{}";
  EXPECT_EQ(listAddableMapFiles(tmp / "maps"), std::vector<std::string>{tmp / "maps/a.json"});
  EXPECT_TRUE(listAddableMapFiles(tmp / "missing").empty());
}

TEST_F(ProjectEditorTest, DroppingAPreviewForgetsOnlyThatMap) {
  twoMaps();
  ASSERT_TRUE(editor.openProject(folder));
  // Static, so the lambda can use it without a capture, and so it still exists when the fixture
  // destroys the editor after the test body. It is cleared because it would keep its contents if
  // the test ran again in the same process.
  static std::vector<uint32_t> deleted;
  deleted.clear();
  editor.deletePreviewTexture = [](uint32_t texture) { deleted.push_back(texture); };
  // Textures are kept under the map's file name, each with the number that is passed to the delete
  // hook.
  editor.projectView.previewTextures = {{"a.json", 7u}, {"b.json", 9u}};
  editor.dropMapPreview(editor.project->maps[0]);
  // The entry went with the first call, so the second finds nothing and must not delete texture 7
  // again.
  editor.dropMapPreview(editor.project->maps[0]);
  EXPECT_EQ(deleted, std::vector<uint32_t>{7u});
  EXPECT_EQ(editor.projectView.previewTextures.count("b.json"), 1u);
  // Closing the project releases what is left, here b's texture 9, after the 7 that was dropped by
  // hand.
  editor.closeProject();
  EXPECT_EQ(deleted, (std::vector<uint32_t>{7u, 9u}));
  EXPECT_TRUE(editor.projectView.previewTextures.empty());
}

}  // namespace
