/*
 * Imports small OpenSCENARIO documents from disk into one windowless Editor and follows what each
 * import leaves behind: scenarios, selection, undo steps, notes and status line. The imports build
 * on each other, so their order matters: one with notes, one without, then two that fail, and an
 * undo at the end.
 */
#include <gtest/gtest.h>

#include "editor/editor.h"
#include "editor/scenario_panel.h"
#include "scenario_editor_map.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

// A car on eastbound lane 5 at x = 50 of the straight road; extra goes into
// the Init actions.
std::string importDocument(const std::string& name, const std::string& extra = "") {
  // The name goes into the header's description, which is where the imported scenario's name in
  // the status line comes from. The extra actions stand before the car's teleport.
  return "<OpenSCENARIO><FileHeader description=\"" + name +
         "\"/><Entities><ScenarioObject name=\"car\"><Vehicle vehicleCategory=\"car\"/>"
         "</ScenarioObject></Entities><Storyboard><Init><Actions>" +
         extra +
         "<Private entityRef=\"car\"><PrivateAction><TeleportAction><Position><WorldPosition "
         "x=\"50\" y=\"-5.5\" z=\"0\" h=\"0\"/></Position></TeleportAction></PrivateAction>"
         "</Private></Actions></Init></Storyboard></OpenSCENARIO>";
}

// Holds two oddities, yet only the catalogue route earns a note; the entry for "nobody", an entity
// the document does not declare, is passed over in silence.
const char* const kForeignCar =
    "<Private entityRef=\"nobody\"/><Private entityRef=\"car\"><PrivateAction><RoutingAction>"
    "<AssignRouteAction><CatalogReference catalogName=\"r\" entryName=\"r\"/></AssignRouteAction>"
    "</RoutingAction></PrivateAction></Private>";

}  // namespace

TEST(ScenarioImport, StatusNotesAndOneUndoStep) {
  Editor editor(nullptr);
  fillScenarioStraightRoad(editor);
  TempFolder t;
  const std::string plain = t.file("plain.xosc", importDocument("Plain"));
  const std::string noted = t.file("noted.xosc", importDocument("Noted", kForeignCar));
  const std::string wrong = t.file("wrong.xosc", "<Scenario/>");

  ASSERT_TRUE(importScenarioFile(editor, noted));
  EXPECT_EQ(editor.statusText, "Imported Noted (with notes: see the panel)");
  EXPECT_EQ(editor.statusSeconds, 5.0f);
  EXPECT_EQ(editor.scenarioPanel.importNotes,
            std::vector<std::string>{"car's route comes from a catalogue, which is not read."});
  EXPECT_EQ(editor.undoStepCount(), 1u);
  EXPECT_EQ(editor.scenarioPanel.selectedScenario, 0);

  // A leftover event selection, set so that the import can be seen to clear it to -1.
  editor.scenarioPanel.selectedEvent = 2;
  ASSERT_TRUE(importScenarioFile(editor, plain));
  EXPECT_EQ(editor.statusText, "Imported Plain");
  EXPECT_TRUE(editor.scenarioPanel.importNotes.empty()) << "only the last import's notes";
  EXPECT_EQ(editor.undoStepCount(), 2u);
  EXPECT_EQ(editor.scenarioPanel.selectedScenario, 1);
  EXPECT_EQ(editor.scenarioPanel.selectedEvent, -1);
  ASSERT_EQ(editor.network.scenarios.size(), 2u);
  // The lane is worked out from the world position: y = -5.5 on this road lies in lane 5.
  EXPECT_EQ(editor.network.scenarios[1].actors.at(0).lane, 5);

  // A failure changes nothing but the status line.
  for (const auto& [path, error] :
       {std::pair{wrong, std::string("not an OpenSCENARIO file")},
        {t.str(), "could not read the file: " + t.str() + ": Is a directory"}}) {
    EXPECT_FALSE(importScenarioFile(editor, path));
    EXPECT_EQ(editor.statusText, "Import failed: " + error);
    EXPECT_EQ(editor.statusSeconds, 5.0f);
    EXPECT_EQ(editor.network.scenarios.size(), 2u);
    EXPECT_EQ(editor.undoStepCount(), 2u);
    EXPECT_EQ(editor.scenarioPanel.selectedScenario, 1);
  }

  // One undo takes the last import away whole.
  editor.undo();
  EXPECT_EQ(editor.network.scenarios.size(), 1u);
}
