#pragma once

// The command palette without the interface: its state, the fuzzy match and
// the ranking of the command list, and the recent list.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "editor/command_list.h"

namespace tarvane {

inline constexpr size_t kPaletteRows = 14;
inline constexpr size_t kRecentCommands = 8;

// The palette's state beside the Editor's open flag. Kept across documents.
struct PaletteState {
  bool focus = false;  // the query field takes the keyboard when the palette next draws
  char query[128] = {};
  int32_t row = 0;  // the highlighted row
  // Names of the last commands run, most recent first, no name twice; kept
  // for the run only.
  std::vector<std::string> recent;
};

// How well the query matches the text: word starts and runs of consecutive
// letters count most; -1 when it does not match, 0 for an empty query.
// Letters compare without regard to ASCII case.
int32_t paletteScore(const std::string& query, const std::string& text);

// (command index, rank) of the commands the query finds, best first, equal
// ranks in list order; at most kPaletteRows. A query that is a command's
// whole name puts that command first, before the recent ones.
std::vector<std::pair<int32_t, int32_t>> rankCommands(const std::vector<EditorCommand>& commands,
                                                      const std::string& query,
                                                      const std::vector<std::string>& recent);

// The name goes first, once, and the list keeps kRecentCommands names.
void rememberCommand(std::vector<std::string>& recent, const std::string& name);

// The highlighted row kept on the list: 0 .. rows - 1, or 0 with no rows.
int32_t clampPaletteRow(int32_t row, size_t rows);

}  // namespace tarvane
