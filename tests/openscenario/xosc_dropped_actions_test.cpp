#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/enums.h"
#include "openscenario/xosc_import.h"
#include "support/scenario_maps.h"
#include "xosc_import_fixtures.h"

using namespace tarvane;

// An action the reader cannot place on this map, or does not read, is left
// out with a note that says which and why; none goes without a word. Each
// file places a car on eastbound lane 4 of the straight road at 50 m and a
// lead car 40 m ahead.
TEST(XoscDroppedActions, EachLeavesANoteNamingItsEvent) {
  static const StraightRoadMap m = straightRoadMap();
  struct Case {
    const char* file;
    std::string events;  // name:action:lane of each event read
    std::vector<std::string> notes;
  };
  const Case cases[] = {
      {"relative_off_the_road",
       "",
       {"car's lane change in overtake leads off its road: left out."}},
      {"relative_past_32_bits", "", {"car's lane change in swerve leads off its road: left out."}},
      {"lane_change_without_target",
       "",
       {"car's lane change in drift names no target lane: left out."}},
      // Kept: an absolute id only chooses a side, also past 32 bits.
      {"absolute_past_32_bits",
       "merge:1:5 ",
       {"An absolute lane-change target was read as the neighbouring lane."}},
      {"path_off_the_map", "", {"car's path in weave has no point placed on this map: left out."}},
      {"speed_with_a_path_off_the_map",
       "",
       {"car's path in weave has no point placed on this map: left out.",
        "car's speed change in weave sets no path's speed: left out."}},
      {"stop_on_a_path",
       "crawl:8:-1 ",
       {"car's speed change in crawl sets no path's speed: left out."}},
      {"route_off_the_map",
       "",
       {"car's route in detour does not end on this map's lanes: left out."}},
      {"sync_off_the_map",
       "slow:0:-1 ",
       {"car's synchronisation in meet meets at a point off this map's lanes: left out."}},
      // Another actor stands in for no entity the file does not declare.
      {"gap_to_no_entity", "", {"car's gap in follow names ghost, not an entity here: left out."}},
      {"sync_with_no_entity",
       "",
       {"car's synchronisation in meet names ghost, not an entity here: left out."}},
      {"time_gap_to_no_entity",
       "brake:0:-1 ",
       {"A time gap condition in brake names ghost, not an entity here: left out."}},
      {"distance_to_no_entity",
       "brake:0:-1 ",
       {"A distance condition in brake names ghost, not an entity here: left out."}},
      {"time_to_collision_with_no_entity",
       "brake:0:-1 ",
       {"A time-to-collision condition in brake names ghost, not an entity here: left out."}},
      {"relative_speed_to_no_entity",
       "brake:0:-1 ",
       {"A relative speed condition in brake names ghost, not an entity here: left out."}},
      // Not a collision with anyone.
      {"collision_with_no_entity",
       "brake:0:-1 ",
       {"A collision condition in brake names ghost, not an entity here: left out."}},
      {"negative_absolute_speed",
       "",
       {"car's speed change in back to a negative absolute speed (-3): left out."}},
      {"start_of_no_entity",
       "go:0:-1 ",
       {"Start actions for ghost (not an entity here) were left out."}},
      {"start_lane_offset", "go:0:-1 ", {"A LaneOffsetAction at the start was left out."}},
      {"start_relative_speed", "go:0:-1 ", {"A relative speed change was left out."}},
      // The car keeps the default speed it had.
      {"start_negative_speed",
       "go:0:-1 ",
       {"car's speed change at the start to a negative absolute speed (-3): left out."}},
      // The environment is read; each other global start action is named.
      {"start_global_actions",
       "go:0:-1 ",
       {"A global ParameterAction at the start was left out.",
        "A global InfrastructureAction at the start was left out."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const ImportResult r = importFixture(m, std::string("dropped_actions/") + c.file);
    ASSERT_TRUE(r.ok) << r.error;
    const Scenario& s = r.scenario;
    const std::vector<std::string>& notes = r.notes;
    std::string got;
    for (const ScenarioEvent& e : s.events)
      got += e.name + ":" + std::to_string(e.action) + ":" + std::to_string(e.lane) + " ";
    EXPECT_EQ(got, c.events);
    EXPECT_EQ(notes, c.notes);
    for (const ScenarioActor& a : s.actors) EXPECT_GE(a.speed, 0.0f) << a.name;
    // The final speed of the synchronisation left out is no parameter of
    // the event read after it.
    for (const ScenarioEvent& e : s.events) {
      if (e.name != "slow") continue;
      EXPECT_FLOAT_EQ(e.target, 5.0f);
    }
  }
}
