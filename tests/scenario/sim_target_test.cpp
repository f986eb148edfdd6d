/*
 * Tests the table of simulator targets and the lookup by id that falls back to its first entry.
 * The ids, their order, the names and descriptions shown and the minor versions of both formats
 * are all fixed here, so a change to the table has to be made in these tests too.
 */
#include "scenario/sim_target.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

using namespace tarvane;

TEST(SimTargets, TableOrderAndVersions) {
  const auto& targets = simTargets();
  ASSERT_EQ(targets.size(), 3u);
  EXPECT_EQ(targets[0].id, "generic");
  EXPECT_EQ(targets[1].id, "esmini");
  EXPECT_EQ(targets[2].id, "carla");
  EXPECT_EQ(targets[0].name, "Any simulator");
  EXPECT_EQ(targets[2].name, "CARLA");
  for (const SimTarget& t : targets) {
    EXPECT_EQ(t.odrMinor, 6) << t.id;
    EXPECT_EQ(t.oscMinor, 2) << t.id;
  }
}

TEST(SimTargets, FindFallsBackToGeneric) {
  struct Case {
    std::string key, want;
  };
  const Case cases[] = {
      {"esmini", "esmini"}, {"carla", "carla"},    {"generic", "generic"}, {"", "generic"},
      {"CARLA", "generic"}, {"carla ", "generic"}, {"unreal", "generic"},
  };
  // The match is exact: "CARLA" is a target's name but not its id, and a trailing space is enough
  // to miss.
  for (const Case& c : cases) EXPECT_EQ(findSimTarget(c.key).id, c.want) << c.key;
  // Comparing addresses shows that the lookup returns the table's own entry, not a copy, and that
  // "generic" has to stay first.
  EXPECT_EQ(&findSimTarget("nope"), &simTargets().front());
}

TEST(SimTargets, NamesAndDescriptionsAsShown) {
  struct Row {
    const char* id;
    const char* name;
    const char* description;
  };
  const Row rows[] = {
      {"generic", "Any simulator",
       "Standard OpenDRIVE 1.6 and OpenSCENARIO 1.2; no simulator-specific checks."},
      {"esmini", "esmini",
       "OpenDRIVE 1.6, OpenSCENARIO 1.2; checks for what esmini runs differently."},
      {"carla", "CARLA",
       "OpenDRIVE 1.6 (CARLA's standalone map mode), OpenSCENARIO 1.2 for ScenarioRunner; checks "
       "for CARLA's map and traffic needs."},
  };
  const auto& targets = simTargets();
  ASSERT_EQ(targets.size(), std::size(rows));
  for (size_t i = 0; i < targets.size(); ++i) {
    EXPECT_EQ(targets[i].id, rows[i].id);
    EXPECT_EQ(targets[i].name, rows[i].name) << rows[i].id;
    EXPECT_EQ(targets[i].description, rows[i].description) << rows[i].id;
  }
}
