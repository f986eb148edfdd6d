/*
 * Checks the label helpers, the road id read out of an exported name, and the values a finding or
 * fix holds where its caller gives none.
 */
#include <gtest/gtest.h>

#include "model/finding.h"

using namespace tarvane;

TEST(FindingRecords, LabelsAndOdrNames) {
  EXPECT_EQ(validation::roadLabel(0), "Road 0");
  EXPECT_EQ(validation::roadLabel(3000000000u), "Road 3000000000");
  EXPECT_EQ(validation::junctionLabel(7), "Junction 7");
  struct Case {
    const char* name;
    uint32_t id;
  };
  // Only a lower-case "road" at the very start counts; reading stops where the digits end, so
  // "road 12b" gives 12, and a name without a number gives 0.
  const Case cases[] = {{"road 15", 15}, {"road", 0},      {"road ", 0},     {"road x", 0},
                        {"Road 15", 0},  {"a road 15", 0}, {"road  +9z", 9}, {"road 12b", 12}};
  for (const Case& c : cases) EXPECT_EQ(validation::odrRoadId(c.name), c.id) << c.name;
}

TEST(FindingRecords, AddFindingDefaultsAndFixesThroughTheReference) {
  std::vector<Finding> list;
  Finding& f = addFinding(list, 1, "stale-link", "text", 2, 9, vec3(1.0f, 2.0f, 3.0f));
  // f refers into the list, so the fix added here must show in list.back().
  f.fixes.push_back(makeFix(5, "Remove the stale connections", 9));
  EXPECT_EQ(list.back().lane, -1);
  EXPECT_EQ(list.back().s, -1.0f);
  ASSERT_EQ(list.back().fixes.size(), 1u);
  EXPECT_EQ(list.back().fixes[0].lane, -1);
  EXPECT_EQ(list.back().fixes[0].id2, 0);
  FixAction plain;
  EXPECT_EQ(plain.lane, -1);
  for (int32_t kind = 0; kind <= 24; ++kind) {
    plain.kind = kind;
    EXPECT_EQ(plain.opensEditor(), kind == 0 || kind == 18 || kind == 19) << kind;
  }
}
