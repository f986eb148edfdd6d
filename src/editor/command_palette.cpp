/*
 * Finds and orders the commands for what the user has typed. rankCommands scores a command by its
 * name through paletteScore, falls back to category plus name, then adjusts the score for recent
 * use, a disabled reason, a whole-name query and fixes before it sorts and cuts the list. The
 * recent list holds names, not indices, so it still fits after the command list is rebuilt.
 */
#include "editor/command_palette.h"

#include <algorithm>
#include <string_view>

#include "editor/editor.h"

namespace tarvane {

namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool wordStart(const std::string& text, size_t k) {
  if (k == 0) return true;
  const char before = text[k - 1];
  return before == ' ' || before == '(' || before == '/';
}

// The query is the command's whole name, in any case, with or without the
// "..." of a name that opens a dialog.
bool namesTheCommand(const std::string& query, const std::string& name) {
  std::string_view whole(name);
  if (whole.ends_with("...")) whole.remove_suffix(3);
  std::string_view typed(query);
  if (typed.ends_with("...")) typed.remove_suffix(3);
  // A query of "..." alone is empty by now and names nothing. Equal sizes also keep the loop
  // inside both texts.
  if (typed.empty() || typed.size() != whole.size()) return false;
  for (size_t k = 0; k < typed.size(); ++k)
    if (lowerAscii(typed[k]) != lowerAscii(whole[k])) return false;
  return true;
}

// Above any recent command's bonus: typing a name runs that command.
constexpr int32_t kWholeNameBonus = 1000;

}  // namespace

int32_t paletteScore(const std::string& query, const std::string& text) {
  if (query.empty()) return 0;
  size_t j = 0;
  int32_t run = 0, score = 0;
  // Greedy, with no backtracking: a query letter takes the first text letter that fits. "ro" in
  // "Roads" gets 4 + 7 for the R and 1 * 3 + 1 for the o, 15 in all.
  for (size_t k = 0; k < text.size() && j < query.size(); ++k) {
    if (lowerAscii(text[k]) != lowerAscii(query[j])) {
      run = 0;
      continue;
    }
    score += run * 3 + (k == 0 ? 4 : 0) + (wordStart(text, k) ? 7 : 1);
    ++j;
    ++run;
  }
  return j == query.size() ? score : -1;
}

std::vector<std::pair<int32_t, int32_t>> rankCommands(const std::vector<EditorCommand>& commands,
                                                      const std::string& query,
                                                      const std::vector<std::string>& recent) {
  std::vector<std::pair<int32_t, int32_t>> ranked;
  ranked.reserve(commands.size());
  std::string both;  // "category name", one buffer for the whole list
  for (size_t i = 0; i < commands.size(); ++i) {
    const EditorCommand& c = commands[i];
    int32_t s = paletteScore(query, c.name);
    if (s < 0) {
      both.assign(c.category).append(1, ' ').append(c.name);
      s = paletteScore(query, both);
      if (s < 0) continue;
      // Taken off after the match check, so a weak match can fall below zero and still be listed.
      s -= 2;
    }
    const auto at = std::find(recent.begin(), recent.end(), c.name);
    // 40 for the latest name, down to 26 for the eighth.
    if (at != recent.end()) s += 40 - 2 * int32_t(at - recent.begin());
    if (!c.disabledReason.empty()) s -= 8;
    if (namesTheCommand(query, c.name)) s += kWholeNameBonus;
    if (query.empty() && c.category == "Fix") s += 30;
    ranked.emplace_back(int32_t(i), s);
  }
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  if (ranked.size() > kPaletteRows) ranked.resize(kPaletteRows);
  return ranked;
}

void rememberCommand(std::vector<std::string>& recent, const std::string& name) {
  // Erasing first keeps the name single. It must not refer to an element of recent, since those
  // shift here.
  std::erase(recent, name);
  recent.insert(recent.begin(), name);
  if (recent.size() > kRecentCommands) recent.resize(kRecentCommands);
}

int32_t clampPaletteRow(int32_t row, size_t rows) {
  // std::clamp needs low <= high, which 0 and rows - 1 would break.
  if (rows == 0) return 0;
  return std::clamp(row, 0, int32_t(rows) - 1);
}

void Editor::openCommandPalette() {
  paletteOpen = true;
  palette.focus = true;
  // A zero first byte empties the query; recent stays and ranks the blank list.
  palette.query[0] = '\0';
  palette.row = 0;
}

}  // namespace tarvane
