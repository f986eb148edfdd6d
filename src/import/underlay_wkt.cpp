/*
 * Finds EPSG codes in coordinate system text with one forward pass and an explicit stack of open
 * brackets. wktEpsg pushes a frame for each keyword followed by a bracket and pops one at each
 * closing bracket, so an AUTHORITY is judged by the frame that directly holds it. prjEpsg tries
 * that first, then searches the same text for a UTM zone name. Both give 0 when they find no
 * usable code.
 */
#include "import/underlay_wkt.h"

#include <cctype>
#include <string>
#include <vector>

namespace tarvane {

namespace {

bool wktWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

void wktSkipSpace(std::string_view s, size_t& i) {
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
}

// The body of AUTHORITY[...] from just after its bracket: "EPSG", then the
// code with or without quotes. 0 when it is not that shape or out of range.
int32_t wktAuthorityCode(std::string_view s, size_t i) {
  wktSkipSpace(s, i);
  // substr throws when i is past the end; wktSkipSpace stops at s.size() at the latest, so cut-off
  // text gives a short piece that fails the comparison.
  if (s.substr(i, 6) != "\"EPSG\"") return 0;
  i += 6;
  wktSkipSpace(s, i);
  if (i >= s.size() || s[i] != ',') return 0;
  ++i;
  wktSkipSpace(s, i);
  const bool quoted = i < s.size() && s[i] == '"';
  if (quoted) ++i;
  uint64_t code = 0;
  size_t digits = 0;
  for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i, ++digits) {
    code = code * 10 + uint64_t(s[i] - '0');
    // Checked after each digit, so code never wraps and the cast to int32_t below keeps its value.
    if (code > 0x7fffffff) return 0;
  }
  if (digits == 0) return 0;
  if (quoted && i < s.size() && s[i] == '"') ++i;
  wktSkipSpace(s, i);
  if (i >= s.size() || (s[i] != ']' && s[i] != ')')) return 0;
  return code == 32767 ? 0 : int32_t(code);
}

struct WktFrame {
  enum Kind { Other, Projected, Geographic } kind = Other;
  bool outermost = false;  // no PROJCS or GEOGCS around it
};

}  // namespace

int32_t wktEpsg(std::string_view s) {
  std::vector<WktFrame> stack;
  int32_t projected = 0, geographic = 0;
  bool sawProjected = false, sawGeographic = false;
  size_t systemsOpen = 0;  // open frames that are a PROJCS or GEOGCS
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '"') {
      const size_t end = s.find('"', i + 1);
      if (end == std::string_view::npos) break;
      // Quoted names are jumped whole: a bracket or keyword inside one must not change the stack.
      i = end + 1;
      continue;
    }
    if (c == ']' || c == ')') {
      if (!stack.empty()) {
        if (stack.back().kind != WktFrame::Other) --systemsOpen;
        stack.pop_back();
      }
      ++i;
      continue;
    }
    if (!wktWordChar(c)) {
      ++i;
      continue;
    }
    const size_t start = i;
    while (i < s.size() && wktWordChar(s[i])) ++i;
    const std::string_view word = s.substr(start, i - start);
    size_t j = i;
    wktSkipSpace(s, j);
    // A word with no bracket after it, such as a number, opens no frame; i already stands past it.
    if (j >= s.size() || (s[j] != '[' && s[j] != '(')) continue;
    i = j + 1;
    if (word == "AUTHORITY" && !stack.empty() && stack.back().outermost) {
      const int32_t code = wktAuthorityCode(s, i);
      int32_t& target = stack.back().kind == WktFrame::Projected ? projected : geographic;
      if (target == 0) target = code;
    }
    // AUTHORITY gets a frame too, so its own closing bracket pops that and not the system around
    // it.
    WktFrame frame;
    if (word == "PROJCS") frame.kind = WktFrame::Projected;
    if (word == "GEOGCS") frame.kind = WktFrame::Geographic;
    if (frame.kind != WktFrame::Other && systemsOpen == 0) {
      // Only the first outermost system of each kind is looked at.
      bool& seen = frame.kind == WktFrame::Projected ? sawProjected : sawGeographic;
      frame.outermost = !seen;
      seen = true;
    }
    if (frame.kind != WktFrame::Other) ++systemsOpen;
    stack.push_back(frame);
  }
  // A PROJCS without a code gives 0, even if a GEOGCS beside it had one.
  if (sawProjected) return projected;
  return geographic;
}

int32_t prjEpsg(std::string_view text) {
  if (const int32_t code = wktEpsg(text)) return code;
  auto lower = [&](size_t k) { return char(std::tolower(static_cast<unsigned char>(text[k]))); };
  // Only the text is lowered, so w must be given in lower case.
  auto matchWord = [&](size_t k, std::string_view w) {
    if (k + w.size() > text.size()) return false;
    for (size_t n = 0; n < w.size(); ++n)
      if (lower(k + n) != w[n]) return false;
    return true;
  };
  auto gap = [&](size_t k) { return k < text.size() && (text[k] == ' ' || text[k] == '_'); };
  // "utm", a gap, "zone" and a gap take 9 characters, so k + 9 is where the first digit must
  // stand.
  for (size_t k = 0; k + 9 < text.size(); ++k) {
    if (!matchWord(k, "utm") || !gap(k + 3) || !matchWord(k + 4, "zone") || !gap(k + 8)) continue;
    size_t d = k + 9;
    uint32_t zone = 0;
    size_t digits = 0;
    for (; d < text.size() && std::isdigit(static_cast<unsigned char>(text[d])) && digits < 3;
         ++d, ++digits)
      zone = zone * 10 + uint32_t(text[d] - '0');
    if (digits == 0 || d >= text.size()) continue;
    const char hemisphere = lower(d);
    if (hemisphere != 'n' && hemisphere != 's') continue;
    // Only a real zone: a long row of digits names none.
    if (zone < 1 || zone > 60) return 0;
    // "UTM_Zone_33N" gives 32633, "UTM zone 33S" 32733.
    return int32_t((hemisphere == 's' ? 32700 : 32600) + zone);
  }
  return 0;
}

}  // namespace tarvane
