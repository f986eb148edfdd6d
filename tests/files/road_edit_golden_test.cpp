#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "files/map_file.h"
#include "support/golden.h"
#include "support/temp_folder.h"

using namespace tarvane;

// Road and node edits, splits and merges applied to small maps read from
// files: the saved result is compared with a golden file, refusals must not
// change a byte, and the same edit on two loads gives the same text.

namespace {

const std::string kEdits = std::string(TARVANE_TEST_DATA) + "/fixtures/edits/";

Network loadFixture(const std::string& name) {
  Network net;
  std::string error;
  EXPECT_TRUE(loadMapFile(net, kEdits + name, &error)) << name << ": " << error;
  return net;
}

// The bytes saveMapFile writes for the map.
std::string savedText(const Network& net) {
  TempFolder dir;
  const std::string path = dir / "map.json";
  std::string error;
  EXPECT_TRUE(saveMapFile(net, path, &error)) << error;
  return readBytes(path);
}

// ---- One edit per golden file ------------------------------------------------------

struct EditCase {
  const char* name;  // the golden file is <name>.golden.diff
  const char* fixture;
  // The id (or index) the edit returns; 0 for edits that return nothing.
  int64_t (*edit)(Network&);
  int64_t result;
};

// Ids in the fixtures: the chain has nodes 1-4 and roads 10 (1 to 2), 11 (3 to
// 2) and 12 (3 to 4), nextId 40; the split has trunk 20 into split node 2 and
// branches 21 and 22, nextId 30; the merge maps start at nextId 50.
const EditCase kEditCases[] = {
    // Node 40, second part 41, tunnel piece 42, barrier piece 43.
    {"split_road", "chain_with_objects.json",
     [](Network& n) -> int64_t { return n.splitRoad(10, 50.0f); }, 40},
    {"reverse_road", "chain_with_objects.json",
     [](Network& n) -> int64_t {
       n.reverseRoad(10);
       return 0;
     },
     0},
    // A runs into the node, B is turned around; equal lane counts.
    {"join_roads", "chain_with_objects.json",
     [](Network& n) -> int64_t { return n.joinRoadsAt(2); }, 40},
    // A is turned around, B runs on; three lanes after two.
    {"join_other_lane_counts", "chain_with_objects.json",
     [](Network& n) -> int64_t { return n.joinRoadsAt(3); }, 40},
    {"remove_road", "chain_with_objects.json",
     [](Network& n) -> int64_t {
       n.removeRoad(12, true);
       return 0;
     },
     0},
    {"remove_node", "chain_with_objects.json",
     [](Network& n) -> int64_t {
       n.removeNode(3);
       return 0;
     },
     0},
    {"insert_control_point", "chain_with_objects.json",
     [](Network& n) -> int64_t { return n.insertControlPoint(10, 25.0f); }, 0},
    {"remove_split_branch", "split_with_branches.json",
     [](Network& n) -> int64_t { return n.removeSplitBranch(2, 21); }, 30},
    {"merge_nodes", "nodes_to_merge.json",
     [](Network& n) -> int64_t {
       n.mergeNodes(2, 4);
       return 0;
     },
     0},
    // Split node 50, second part 51.
    {"merge_road_end", "road_end_beside_road.json",
     [](Network& n) -> int64_t { return n.mergeRoadEnd(41, 1, 40, 120.0f); }, 50},
};

class RoadEditGolden : public ::testing::TestWithParam<EditCase> {};

TEST_P(RoadEditGolden, SavedTextEqualsTheGoldenFile) {
  const EditCase& c = GetParam();
  Network net = loadFixture(c.fixture);
  const std::string before = savedText(net);
  EXPECT_EQ(c.edit(net), c.result);
  const std::string text = savedText(net);
  EXPECT_NE(text, before);
  // The golden file is what the edit changed in the saved map.
  expectGolden(kEdits + c.name + ".golden.diff", lineDiff(before, text));

  // The result is a map the reader keeps as it is: no id at or above the
  // counter, no split mark left to tidy.
  Network back;
  std::string error;
  ASSERT_TRUE(mapFromJsonText(back, text, &error)) << error;
  EXPECT_EQ(savedText(back), text);
}

TEST_P(RoadEditGolden, SameEditOnAnotherLoadGivesTheSameText) {
  const EditCase& c = GetParam();
  Network first = loadFixture(c.fixture);
  Network second = loadFixture(c.fixture);
  c.edit(first);
  c.edit(second);
  EXPECT_EQ(mapToJsonText(first, 1, true), mapToJsonText(second, 1, true));
}

INSTANTIATE_TEST_SUITE_P(Edits, RoadEditGolden, ::testing::ValuesIn(kEditCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Refusals ----------------------------------------------------------------------

struct RefusalCase {
  const char* name;
  const char* fixture;
  int64_t (*edit)(Network&, std::string& error);  // the edit's result
  const char* message;  // what mergeRoadEnd writes; null for edits without one
};

const char* const kPickRoads = "Pick a road end and a different road to merge into.";
const char* const kFreeEnd = "Only a free road end can merge into another road.";
const char* const kEndClearance = "Merge further from the road's ends (at least 2 m).";

const RefusalCase kRefusalCases[] = {
    {"join_at_split", "split_with_branches.json",
     [](Network& n, std::string&) -> int64_t { return n.joinRoadsAt(2); }, nullptr},
    {"join_at_dead_end", "chain_with_objects.json",
     [](Network& n, std::string&) -> int64_t { return n.joinRoadsAt(1); }, nullptr},
    {"join_at_three_road_ends", "t_junction.json",
     [](Network& n, std::string&) -> int64_t { return n.joinRoadsAt(1); }, nullptr},
    {"join_closing_a_loop", "two_roads_closing_a_loop.json",
     [](Network& n, std::string&) -> int64_t { return n.joinRoadsAt(2); }, nullptr},
    {"join_at_missing_node", "chain_with_objects.json",
     [](Network& n, std::string&) -> int64_t { return n.joinRoadsAt(999); }, nullptr},
    {"remove_trunk_as_branch", "split_with_branches.json",
     [](Network& n, std::string&) -> int64_t { return n.removeSplitBranch(2, 20); }, nullptr},
    {"remove_branch_not_at_split", "split_with_branches.json",
     [](Network& n, std::string&) -> int64_t { return n.removeSplitBranch(2, 999); }, nullptr},
    {"remove_branch_at_plain_node", "split_with_branches.json",
     [](Network& n, std::string&) -> int64_t { return n.removeSplitBranch(1, 20); }, nullptr},
    {"remove_branch_at_missing_node", "split_with_branches.json",
     [](Network& n, std::string&) -> int64_t { return n.removeSplitBranch(999, 21); }, nullptr},
    {"merge_end_1_9_m_from_start", "road_end_beside_road.json",
     [](Network& n, std::string& e) -> int64_t { return n.mergeRoadEnd(41, 1, 40, 1.9f, &e); },
     kEndClearance},
    {"merge_end_1_9_m_before_end", "road_end_beside_road.json",
     [](Network& n, std::string& e) -> int64_t {
       const float L = n.buildRoadCurve(*n.findRoad(40)).length;
       return n.mergeRoadEnd(41, 1, 40, L - 1.9f, &e);
     },
     kEndClearance},
    {"merge_end_into_itself", "road_end_beside_road.json",
     [](Network& n, std::string& e) -> int64_t { return n.mergeRoadEnd(41, 1, 41, 10.0f, &e); },
     kPickRoads},
    {"merge_end_of_missing_road", "road_end_beside_road.json",
     [](Network& n, std::string& e) -> int64_t { return n.mergeRoadEnd(99, 1, 40, 100.0f, &e); },
     kPickRoads},
    {"merge_end_that_is_not_free", "t_junction.json",
     [](Network& n, std::string& e) -> int64_t { return n.mergeRoadEnd(30, 1, 32, 40.0f, &e); },
     kFreeEnd},
    {"merge_node_into_itself", "chain_with_objects.json",
     [](Network& n, std::string&) -> int64_t {
       n.mergeNodes(2, 2);
       return 0;
     },
     nullptr},
    {"merge_node_into_missing_node", "nodes_to_merge.json",
     [](Network& n, std::string&) -> int64_t {
       n.mergeNodes(999, 4);
       return 0;
     },
     nullptr},
};

class RoadEditRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RoadEditRefusal, LeavesTheMapTextByteIdentical) {
  const RefusalCase& c = GetParam();
  Network net = loadFixture(c.fixture);
  const std::string before = mapToJsonText(net, 1, true);
  std::string error;
  EXPECT_EQ(c.edit(net, error), 0);
  if (c.message) {
    EXPECT_EQ(error, c.message);
  }
  EXPECT_EQ(mapToJsonText(net, 1, true), before);
}

INSTANTIATE_TEST_SUITE_P(Edits, RoadEditRefusal, ::testing::ValuesIn(kRefusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
