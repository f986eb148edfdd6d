#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tarvane {

inline std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void writeBytes(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// TARVANE_UPDATE_GOLDEN=1 (scripts/update-goldens.sh) rewrites golden files
// instead of comparing with them.
inline bool updatingGoldens() {
  const char* v = std::getenv("TARVANE_UPDATE_GOLDEN");
  return v && std::strcmp(v, "1") == 0;
}

inline void expectGolden(const std::string& path, const std::string& text) {
  if (updatingGoldens()) writeBytes(path, text);
  EXPECT_EQ(text, readBytes(path))
      << "golden file " << path << " (scripts/update-goldens.sh after a deliberate change)";
}

inline std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A unified diff of two texts by lines, with `context` unchanged lines around
// each change, so a golden file shows what an edit did.
inline std::string lineDiff(const std::string& before, const std::string& after, int context = 2) {
  const std::vector<std::string> a = splitLines(before);
  const std::vector<std::string> b = splitLines(after);
  const size_t n = a.size(), m = b.size();
  // Longest common subsequence, filled from the ends.
  std::vector<std::vector<uint32_t>> lcs(n + 1, std::vector<uint32_t>(m + 1, 0));
  for (size_t i = n; i-- > 0;)
    for (size_t j = m; j-- > 0;)
      lcs[i][j] = a[i] == b[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
  struct Op {
    char kind;  // ' ', '-', '+'
    size_t ai, bi;
  };
  std::vector<Op> ops;
  size_t i = 0, j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && a[i] == b[j]) {
      ops.push_back({' ', i++, j++});
    } else if (i < n && (j == m || lcs[i + 1][j] >= lcs[i][j + 1])) {
      ops.push_back({'-', i++, j});
    } else {
      ops.push_back({'+', i, j++});
    }
  }
  std::string out;
  size_t k = 0;
  while (k < ops.size()) {
    if (ops[k].kind == ' ') {
      ++k;
      continue;
    }
    // A hunk: from `context` lines before this change to `context` after the
    // last change that lies within 2 * context lines of the previous one.
    size_t start = k >= size_t(context) ? k - size_t(context) : 0;
    size_t end = k;
    for (size_t q = k; q < ops.size(); ++q) {
      if (ops[q].kind != ' ')
        end = q;
      else if (q - end > size_t(2 * context))
        break;
    }
    end = std::min(ops.size(), end + 1 + size_t(context));
    size_t aCount = 0, bCount = 0;
    for (size_t q = start; q < end; ++q) {
      if (ops[q].kind != '+') ++aCount;
      if (ops[q].kind != '-') ++bCount;
    }
    out += "@@ -" + std::to_string(ops[start].ai + (aCount ? 1 : 0)) + "," +
           std::to_string(aCount) + " +" + std::to_string(ops[start].bi + (bCount ? 1 : 0)) + "," +
           std::to_string(bCount) + " @@\n";
    for (size_t q = start; q < end; ++q) {
      out += ops[q].kind;
      out += ops[q].kind == '+' ? b[ops[q].bi] : a[ops[q].ai];
      out += '\n';
    }
    k = end;
  }
  return out;
}

}  // namespace tarvane
