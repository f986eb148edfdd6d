#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/enums.h"
#include "openscenario/xosc_import.h"
#include "support/scenario_maps.h"
#include "xosc_import_fixtures.h"

using namespace tarvane;

// The reader leaves out only the events the writer adds from its run, told
// by their whole form, and says which; an event only named like one is the
// file's own and is read. Each file places a car on eastbound lane 4 of the
// straight road at 50 m and a lead car 40 m ahead.

namespace {

struct Read {
  std::string name;
  int32_t action;
};

}  // namespace

TEST(XoscImportPieces, OnlyTheWritersOwnPiecesAreLeftAndNamed) {
  static const StraightRoadMap m = straightRoadMap();
  struct Case {
    const char* file;
    std::vector<Read> events;
    std::vector<std::string> notes;
  };
  const Case cases[] = {
      {"writer_pieces",
       {{"car_e0", kActionChangeLane}, {"car_e1", kActionChangeSpeed}},
       {std::string(kRunEventsLeftNote) +
        "car_lane_end0, car_bend_speed0, car_gap_speed0 to car_gap_speed1, car_way0 to "
        "car_way1, car_path_end0."}},
      {"stand_in_names_itself", {{"car_lane_end0", kActionDisappear}}, {}},
      {"stand_ins_name_each_other",
       {{"car_lane_end0", kActionAppear}, {"car_lane_end1", kActionDisappear}},
       {}},
      {"own_lane_change_so_named", {{"car_lane_end0", kActionChangeLane}}, {}},
      {"stand_in_of_an_own_event",
       {{"car_e0", kActionAppear}, {"car_lane_end0", kActionChangeLane}},
       {}},
      {"near_misses",
       {{"car_lane_end0", kActionChangeLane},
        {"car_lane_end1", kActionChangeLane},
        {"car_lane_end2", kActionChangeLane},
        {"car_bend_speed0", kActionChangeLane},
        {"car_bend_speed1", kActionChangeSpeed},
        {"car_way0", kActionTakeRoad},
        {"car_path_end0", kActionStop}},
       {"A condition waiting for path3 (not an event here) was kept but never fires."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const ImportResult r = importFixture(m, std::string("run_events/") + c.file);
    ASSERT_TRUE(r.ok) << r.error;
    const Scenario& s = r.scenario;
    const std::vector<std::string>& notes = r.notes;
    std::string got, want;
    for (const ScenarioEvent& e : s.events) got += e.name + ":" + std::to_string(e.action) + " ";
    for (const Read& e : c.events) want += e.name + ":" + std::to_string(e.action) + " ";
    EXPECT_EQ(got, want);
    EXPECT_EQ(notes, c.notes);
    if (c.file == std::string("writer_pieces")) {
      // The stand-in reads as the lane end's change, and what waits on that
      // change's end waits on it.
      EXPECT_EQ(s.events[0].lane, 5);
      ASSERT_EQ(s.events[1].when.size(), 1u);
      EXPECT_EQ(s.events[1].when[0].kind, kTriggerAfterEvent);
      EXPECT_EQ(s.events[1].when[0].event, 0);
      EXPECT_TRUE(s.events[1].when[0].end);
    }
  }
}
