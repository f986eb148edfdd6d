/*
 * Checks how the command palette scores, orders and limits its rows for a typed query. Lists are
 * made of commands with empty actions, since only names, categories and disabled reasons matter to
 * the ranking. The ranking returns pairs of list index and rank, best first, so the tests go back
 * through the index to the name. The list of recently run commands is an ordinary vector that the
 * caller owns and passes in, newest first.
 */
#include "editor/command_palette.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace tarvane;

namespace {

// The order of `names` becomes the order of the list, and the ranking uses it to settle ties.
std::vector<EditorCommand> commandsNamed(const std::vector<std::string>& names,
                                         const char* category = "Edit") {
  std::vector<EditorCommand> list;
  for (const std::string& name : names) addCommand(list, category, name, [] {});
  return list;
}

// The rank of the command of that name, or nothing when it is left out.
std::optional<int32_t> rankOf(const std::vector<EditorCommand>& list, const std::string& query,
                              const std::vector<std::string>& recent, const std::string& name) {
  // An empty result can mean that the query does not match or that the row limit cut the command
  // off, so the tests use this on lists shorter than the limit.
  for (const auto& [index, rank] : rankCommands(list, query, recent))
    if (list[size_t(index)].name == name) return rank;
  return std::nullopt;
}

}  // namespace

// The numbers add up from parts: a letter at the start of the text gives 11, at a later word start
// 7, elsewhere 1, and a letter directly after the previous match 3 more. So "sv" on "Save" is 11 +
// 1 and "sa" is 11 + 1 + 3. In "Frame / all" the first "a" sits inside "Frame", which gives 1. No
// match is -1, which differs from the 0 of an empty query.
TEST(PaletteScore, WordStartsAndRunsCount) {
  const std::string xodr = "Import OpenDRIVE (.xodr) as a new map...";
  const struct {
    const char* query;
    std::string text;
    int32_t score;
  } cases[] = {
      {"sv", "Save", 12},
      {"sv", "Save as...", 12},
      {"SV", "save", 12},
      {"xodr", xodr, 22},
      {"", "Save", 0},
      {"", "", 0},
      {"a", "", -1},
      {"zz", "Save", -1},
      {"sa", "Save", 11 + 3 + 1},
      {"vs", "Save", -1},
      // After "/" and "(" a word starts; the first letter that fits is taken.
      {"al", "zoom/all", 7 + 3 + 1},
      {"o", "(open", 7},
      {"a", "Frame / all", 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(paletteScore(c.query, c.text), c.score) << c.query << " on " << c.text;
}

TEST(PaletteRanking, EqualScoresKeepTheListOrder) {
  const std::vector<EditorCommand> list = commandsNamed({"Save", "Save as...", "Semantic look"});
  const auto ranked = rankCommands(list, "sv", {});
  // "Semantic look" has no "v" after its "S" and drops out, while the other two tie at 12.
  ASSERT_EQ(ranked.size(), 2u);
  EXPECT_EQ(ranked[0], std::make_pair(0, 12));
  EXPECT_EQ(ranked[1], std::make_pair(1, 12));
}

TEST(PaletteRanking, TheCategoryHelpsTwoPointsLower) {
  std::vector<EditorCommand> list = commandsNamed({"Select tool", "Roads tool"}, "Tool");
  EXPECT_EQ(rankOf(list, "sel tool", {}, "Select tool"), paletteScore("sel tool", "Select tool"));
  // The letters must appear in order, and nothing follows the final "tool" in the name. Putting
  // the category in front makes the query match, at a cost of 2 points.
  EXPECT_EQ(paletteScore("tool sel", "Select tool"), -1);
  EXPECT_EQ(rankOf(list, "tool sel", {}, "Select tool"),
            paletteScore("tool sel", "Tool Select tool") - 2);
  EXPECT_EQ(rankOf(list, "tool sel", {}, "Roads tool"), std::nullopt);
}

TEST(PaletteRanking, RecentFixesAndDisabledCommandsOnAnEmptyQuery) {
  std::vector<std::string> names;
  for (int i = 0; i < 10; ++i) names.push_back("Command " + std::to_string(i));
  std::vector<EditorCommand> list = commandsNamed(names);
  addCommand(list, "Fix", "Mend: a gap", [] {});
  addCommand(
      list, "Edit", "Undo", [] {}, "Nothing to undo");
  // Run most recently first: 9, 8, ... 2.
  std::vector<std::string> recent;
  for (int i = 2; i < 10; ++i) rememberCommand(recent, names[size_t(i)]);
  ASSERT_EQ(recent.size(), 8u);

  // The bonus falls by 2 for each place: "Command 9", run last, gets 40 and "Command 2", at place
  // 7, gets 26.
  for (int p = 0; p < 8; ++p) EXPECT_EQ(rankOf(list, "", recent, names[size_t(9 - p)]), 40 - 2 * p);
  EXPECT_EQ(rankOf(list, "", recent, "Mend: a gap"), 30);
  EXPECT_EQ(rankOf(list, "", recent, "Command 0"), 0);
  // A disabled command stays in the list but sinks below the enabled ones, which have at least 0
  // here.
  EXPECT_EQ(rankOf(list, "", recent, "Undo"), -8);
  // The fix only counts extra on an empty query.
  EXPECT_EQ(rankOf(list, "mend", recent, "Mend: a gap"), paletteScore("mend", "Mend: a gap"));

  // Five recent first, then the sixth and the fix tie at 30 in list order.
  const auto ranked = rankCommands(list, "", recent);
  ASSERT_EQ(ranked.size(), 12u);
  EXPECT_EQ(list[size_t(ranked[5].first)].name, "Command 4");
  EXPECT_EQ(list[size_t(ranked[6].first)].name, "Mend: a gap");
  EXPECT_EQ(list[size_t(ranked.back().first)].name, "Undo");
}

TEST(PaletteRanking, AtMostFourteenRows) {
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) names.push_back("Command " + std::to_string(i));
  const std::vector<EditorCommand> list = commandsNamed(names);
  EXPECT_EQ(rankCommands(list, "", {}).size(), kPaletteRows);
  EXPECT_EQ(rankCommands(list, "command", {}).size(), kPaletteRows);
  // Only "Command 39" has a 3 followed by a 9, so the limit plays no part in this result.
  EXPECT_EQ(rankCommands(list, "command 39", {}).size(), 1u);
}

TEST(PaletteRecent, OnceEachAndEightAtMost) {
  std::vector<std::string> recent;
  rememberCommand(recent, "Save");
  rememberCommand(recent, "Undo");
  // Running a command again moves its name to the front instead of adding it twice.
  rememberCommand(recent, "Save");
  EXPECT_EQ(recent, (std::vector<std::string>{"Save", "Undo"}));
  for (int i = 0; i < 7; ++i) rememberCommand(recent, "Command " + std::to_string(i));
  ASSERT_EQ(recent.size(), 8u);
  EXPECT_EQ(recent.front(), "Command 6");
  // The ninth distinct name pushed the oldest, "Undo", out.
  EXPECT_EQ(recent.back(), "Save");
}

TEST(PaletteRow, StaysOnTheList) {
  // An empty list gives row 0, not -1, so a caller must still check the count before using the
  // row.
  EXPECT_EQ(clampPaletteRow(5, 0), 0);
  EXPECT_EQ(clampPaletteRow(-1, 3), 0);
  EXPECT_EQ(clampPaletteRow(3, 3), 2);
  EXPECT_EQ(clampPaletteRow(1, 3), 1);
}

TEST(PaletteRanking, TheWholeNameComesBeforeRecentCommands) {
  // The letters of "undo" and "redo" also occur in order in this long name, so it competes with
  // those commands and its recent bonus would put it first without the whole-name rule. Case and
  // the closing dots do not matter to that rule.
  const std::string perception = "Export Perception ground truth (.json)...";
  std::vector<EditorCommand> list = commandsNamed({"Undo", "Redo", "Map size...", "Save"});
  addCommand(list, "Export", perception, [] {});
  addCommand(list, "Export", "Export OpenDRIVE (.xodr)...", [] {});
  // The export was run last, so it has the largest recent bonus.
  std::vector<std::string> recent;
  rememberCommand(recent, "Save");
  rememberCommand(recent, perception);
  const struct {
    const char* query;
    const char* first;  // nullptr: the recent export leads
  } cases[] = {
      {"undo", "Undo"},
      {"UNDO", "Undo"},
      {"redo", "Redo"},
      {"map size", "Map size..."},
      {"Map size...", "Map size..."},
      {"save", "Save"},
      // Not a whole name: the recent command still leads where it matches.
      {"und", nullptr},
      {"ro", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    const auto ranked = rankCommands(list, c.query, recent);
    ASSERT_FALSE(ranked.empty());
    EXPECT_EQ(list[size_t(ranked[0].first)].name, c.first ? c.first : perception);
  }
  // Recency still orders what is left behind the named command.
  const auto ranked = rankCommands(list, "undo", recent);
  // None of the remaining names contains a "u", so just these two rows match.
  ASSERT_EQ(ranked.size(), 2u);
  EXPECT_EQ(list[size_t(ranked[1].first)].name, perception);
}
