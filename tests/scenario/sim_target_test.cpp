#include "scenario/sim_target.h"

#include <gtest/gtest.h>

#include <string>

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
  for (const Case& c : cases) EXPECT_EQ(findSimTarget(c.key).id, c.want) << c.key;
  EXPECT_EQ(&findSimTarget("nope"), &simTargets().front());
}
