// OpenStreetMap files opened in the editor: an unsaved imported document,
// or a message with the open document kept.
#include <gtest/gtest.h>

#include "document_fixture.h"
#include "import/osm_fixtures.h"

using namespace tarvane;

namespace {

// Four streets meeting at a signalised crossing, a speed limit on one way.
std::string osmCrossingText() {
  // Both ways run through node 2 at the origin, so the import is expected to cut them there into
  // four roads around one junction. Way 10 covers two of those roads, which fits the 2 speed signs
  // in the expected status text.
  OsmFixture f;
  f.box(-100, -100, 100, 100);
  f.node(1, -100, 0).node(2, 0, 0, {{"highway", "traffic_signals"}}).node(3, 100, 0);
  f.node(4, 0, -100).node(5, 0, 100);
  f.way(10, {1, 2, 3}, {{"highway", "secondary"}, {"maxspeed", "50"}});
  f.way(11, {4, 2, 5}, {{"highway", "residential"}});
  return f.text();
}

}  // namespace

TEST_F(DocumentTest, AnImportedOpenStreetMapFileIsAnUnsavedDocument) {
  ASSERT_TRUE(editor.openPath(writeMap(home / "city.json", 2)));
  edit();
  Profile mine;
  mine.name = "Mine";
  editor.network.library.push_back(mine);
  // Counted with Mine already added, so an import that dropped the user's profile or left its own
  // behind would miss this number.
  const size_t profiles = editor.network.library.size();
  // Starting in view mode makes the switch to edit mode by the import visible below.
  editor.mode = ModeView;

  ASSERT_TRUE(editor.openPath(home.file("x.osm", osmCrossingText()))) << editor.lastError;
  EXPECT_EQ(editor.lastError, "");
  EXPECT_EQ(editor.statusText,
            "Imported x.osm: 4 roads, 1 junctions, 0 roundabouts, 2 speed signs. Save to keep it.");
  EXPECT_FLOAT_EQ(editor.statusSeconds, 8.0f);
  EXPECT_EQ(editor.windowTitle(), "Untitled map (edited) \u2014 Tarvane");
  EXPECT_TRUE(editor.dirty);
  EXPECT_TRUE(editor.hasDocument);
  EXPECT_TRUE(editor.documentPath.empty());
  EXPECT_EQ(editor.mode, ModeEdit);
  // The edit made on city.json must not be undoable in the imported map.
  EXPECT_EQ(editor.undoStepCount(), 0u);
  EXPECT_EQ(editor.network.roads.size(), 4u);
  EXPECT_TRUE(editor.network.geoOrigin.valid);
  // The user's lane profiles, none of the importer's.
  ASSERT_EQ(editor.network.library.size(), profiles);
  EXPECT_EQ(editor.network.library.back().name, "Mine");
  for (const Profile& p : editor.network.library) EXPECT_NE(p.name.rfind("OSM ", 0), 0u) << p.name;
}

TEST_F(DocumentTest, AnOpenStreetMapFileThatFailsKeepsTheDocument) {
  const std::string path = writeMap(home / "city.json", 2);
  ASSERT_TRUE(editor.openPath(path));
  edit();
  edit();
  const size_t nodes = editor.network.nodes.size();
  OsmFixture offGlobe;
  // 1e300 lies beyond any coordinate on the globe and nan is no number, while node 3 is valid.
  // That gives the 2 nodes named in the expected message.
  offGlobe.rawNode("1", "1e300", "11.5").rawNode("2", "nan", "11.5").rawNode("3", "48", "11.5");
  offGlobe.way(10, {1, 2, 3}, {{"highway", "primary"}});
  const std::string text = osmCrossingText();
  // cut.osm ends just before the first closing way tag, so its XML stops inside an open element.
  const struct {
    std::string name;
    std::string text;
    std::string error;
  } cases[] = {
      {"cut.osm", text.substr(0, text.find("</way>")),
       "Couldn't import cut.osm: not a readable OpenStreetMap file: Start-end tags mismatch"},
      {"off.osm", offGlobe.text(), "Couldn't import off.osm: 2 nodes have no valid coordinates"},
      {"gone.osm", "",
       "Couldn't import gone.osm: cannot open " + home / "gone.osm" +
           ": No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty text means the file is not written at all: just its path is passed, and opening it
    // has to fail.
    const std::string file = c.text.empty() ? home / c.name : home.file(c.name, c.text);
    EXPECT_FALSE(editor.openPath(file));
    EXPECT_EQ(editor.lastError, c.error);
    EXPECT_EQ(editor.documentPath, path);
    EXPECT_EQ(editor.network.nodes.size(), nodes);
    // Both edits can still be undone, so the failed import left the history alone as well as the
    // map.
    EXPECT_EQ(editor.undoStepCount(), 2u);
    EXPECT_TRUE(editor.dirty);
  }
}
