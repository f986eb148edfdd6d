/*
 * Checks the logic behind the scenario panel without opening a window. The first tests feed plain
 * values to the helpers that turn tags, names, run results and contacts into text the panel can
 * show. The ScenarioPanelTest tests then place, select and delete scenarios on an Editor and look
 * at what moves along with them: selection, timeline, undo steps, camera and status line.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "scenario/scenario_templates.h"
#include "scenario_editor_map.h"

using namespace tarvane;

namespace {

TEST(ScenarioTags, TextGivesTrimmedPieces) {
  struct Case {
    const char* text;
    std::vector<std::string> tags;
  };
  // Commas alone separate tags, so "two words" stays one tag; pieces that are empty after trimming
  // are dropped.
  const Case cases[] = {
      {" urban,, night", {"urban", "night"}},
      {"AEB, night", {"AEB", "night"}},
      {"", {}},
      {" , ,", {}},
      {"two words ,x", {"two words", "x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(tagsFromText(c.text), c.tags);
  }
}

TEST(ScenarioTags, ListRowShowsTheTags) {
  Scenario scenario;
  scenario.name = "name";
  EXPECT_EQ(scenarioListLabel(scenario), "name");
  scenario.tags = {"AEB", "night"};
  EXPECT_EQ(scenarioListLabel(scenario), "name   [AEB, night]");
  EXPECT_EQ(tagsFromText(joinTags(scenario.tags)), scenario.tags);
}

TEST(ScenarioFieldCopy, CutsAtACharacterBoundary) {
  struct Case {
    std::string text;
    size_t size;
    std::string stored;
  };
  // The size includes the closing zero, so 4 leaves room for 3 bytes. Of three two-byte é only the
  // first fits, since the second would be cut in half; the euro sign's 3 bytes after "ab" need a
  // size of 6.
  const Case cases[] = {
      {"abc", 8, "abc"},
      {"abcdef", 4, "abc"},
      {"\xC3\xA9\xC3\xA9\xC3\xA9", 4, "\xC3\xA9"},  // é é é: not half of the second
      {"ab\xE2\x82\xAC", 6, "ab\xE2\x82\xAC"},      // the euro sign fits whole
      {"ab\xE2\x82\xAC", 5, "ab"},                  // or is dropped whole
      {"\xF0\x9F\x9A\x97x", 4, ""},                 // a 4-byte car in 3 bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // Filled with 'z' so that a missing closing zero is not hidden by a buffer that was zero
    // already.
    std::vector<char> buffer(c.size, 'z');
    copyToField(c.text, buffer.data(), buffer.size());
    EXPECT_EQ(std::string(buffer.data()), c.stored);
  }
}

TEST(ScenarioOutcome, TitleAndLines) {
  // A run without results counts as neither passed nor failed, so the title stays bare; after that
  // a single failed criterion is enough to turn the whole outcome to "fails".
  ScenarioRun run;
  EXPECT_EQ(outcomeTitle(run), "Outcome");
  EXPECT_TRUE(outcomeLines(run).empty());
  CriterionResult ok;
  ok.text = "no collision";
  run.results = {ok};
  EXPECT_EQ(outcomeTitle(run), "Outcome: passes");
  CriterionResult bad;
  bad.passed = false;
  bad.text = "gap 0.8 s";
  run.results.push_back(bad);
  EXPECT_EQ(outcomeTitle(run), "Outcome: fails");
  const std::vector<OutcomeLine> lines = outcomeLines(run);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "pass  no collision");
  EXPECT_TRUE(lines[0].passed);
  EXPECT_EQ(lines[1].text, "fail  gap 0.8 s");
  EXPECT_FALSE(lines[1].passed);
}

TEST(ScenarioOutcome, FirstContactWithBackgroundTraffic) {
  Scenario scenario;
  scenario.actors.resize(2);
  scenario.actors[0].name = "Ego";
  scenario.actors[1].name = "NPC1";
  ScenarioRun run;
  run.contacts = {{2.0f, 0, 1, vec3(0.0f)}};
  EXPECT_EQ(backgroundContactLine(scenario, run), "");
  // A negative second index stands for background traffic, while the contact at 2.0 s is between
  // two actors and is passed over. The first match in the list is reported, so the one at 5.0 s is
  // ignored, and 4.25 is shown as 4.2.
  run.contacts.push_back({4.25f, 1, -2, vec3(0.0f)});
  run.contacts.push_back({5.0f, 0, -3, vec3(0.0f)});
  EXPECT_EQ(backgroundContactLine(scenario, run), "NPC1 touches background traffic at 4.2 s");
}

// A windowless Editor over the straight road.
struct ScenarioPanelTest : testing::Test {
  Editor editor{nullptr};
  uint32_t road = 0;

  void SetUp() override { road = fillScenarioStraightRoad(editor); }
};

TEST_F(ScenarioPanelTest, FindAPlacePlacesTheTemplate) {
  int32_t cutIn = 0;
  ASSERT_TRUE(findScenarioTemplate("cut-in", cutIn));
  editor.scenarioPanel.templateIndex = cutIn;
  editor.scenarioPanel.timelineTime = 3.0f;
  editor.timelinePlaying = true;
  const size_t steps = editor.undoStepCount();
  ASSERT_TRUE(placeScenarioTemplate(editor));
  ASSERT_EQ(editor.network.scenarios.size(), 1u);
  EXPECT_EQ(editor.undoStepCount(), steps + 1);
  EXPECT_EQ(editor.scenarioPanel.selectedScenario, 0);
  EXPECT_EQ(editor.scenarioPanel.timelineTime, 0.0f);
  EXPECT_TRUE(editor.timelinePlaying);  // the play state stays
  EXPECT_TRUE(editor.dirty);
  EXPECT_EQ(editor.statusText, "Cut-in placed on road " + std::to_string(road));
  EXPECT_EQ(editor.statusSeconds, 5.0f);
  const ScenarioActor& first = editor.network.scenarios[0].actors.at(0);
  ASSERT_EQ(first.road, road);
  // The straight road runs along +x from the origin.
  EXPECT_NEAR(editor.camera.target.x, first.s, 0.01f);
  EXPECT_NEAR(editor.camera.target.z, 0.0f, 0.01f);
}

TEST_F(ScenarioPanelTest, NoPlaceLeavesTheMapAndSaysWhy) {
  int32_t roundabout = 0;
  ASSERT_TRUE(findScenarioTemplate("roundabout", roundabout));
  // Builds the template directly first to get the expected reason, so that the status line is
  // compared with the builder's own message and not with a copy of its wording.
  Scenario probe;
  std::string error;
  ASSERT_FALSE(
      buildScenario(roundabout, editor.network, editor.geoCache, 0, -1, 0.0f, probe, &error));
  editor.scenarioPanel.templateIndex = roundabout;
  EXPECT_FALSE(placeScenarioTemplate(editor));
  EXPECT_TRUE(editor.network.scenarios.empty());
  EXPECT_EQ(editor.undoStepCount(), 0u);
  EXPECT_EQ(editor.statusText, error);
  EXPECT_EQ(editor.scenarioPanel.selectedScenario, -1);
}

TEST_F(ScenarioPanelTest, SelectingRewindsTheTimeline) {
  editor.network.scenarios.resize(2);
  // Values left over from an earlier selection, which selecting has to reset. Unlike placing a
  // template, selecting also stops the playback.
  editor.scenarioPanel.selectedEvent = 2;
  editor.scenarioPanel.timelineTime = 7.0f;
  editor.timelinePlaying = true;
  selectScenario(editor, 1);
  EXPECT_EQ(editor.selectedScenario(), &editor.network.scenarios[1]);
  EXPECT_EQ(editor.scenarioPanel.selectedEvent, -1);
  EXPECT_EQ(editor.scenarioPanel.timelineTime, 0.0f);
  EXPECT_FALSE(editor.timelinePlaying);
  // With two scenarios index 2 is one past the end, and selectedScenario answers with null instead
  // of reading beyond the vector.
  selectScenario(editor, 2);
  EXPECT_EQ(editor.selectedScenario(), nullptr);
}

TEST_F(ScenarioPanelTest, DeleteThenUndoBringsItBackUnselected) {
  editor.network.scenarios.resize(2);
  editor.network.scenarios[1].name = "second";
  selectScenario(editor, 1);
  deleteSelectedScenario(editor);
  ASSERT_EQ(editor.network.scenarios.size(), 1u);
  EXPECT_EQ(editor.scenarioPanel.selectedScenario, -1);
  EXPECT_TRUE(editor.dirty);
  editor.undo();
  ASSERT_EQ(editor.network.scenarios.size(), 2u);
  EXPECT_EQ(editor.network.scenarios[1].name, "second");
  // Undo restores the scenarios but not the selection, which stays at -1 as the deletion left it.
  EXPECT_EQ(editor.scenarioPanel.selectedScenario, -1);
  EXPECT_EQ(editor.selectedScenario(), nullptr);
}

}  // namespace
