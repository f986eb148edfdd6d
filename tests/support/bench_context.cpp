// Every benchmark program prints, beside its figures, how the machine backs
// fresh memory: transparent huge pages ("enabled", "defrag", the selected
// word of each) and whether this process may have them at all. Fault and
// zeroing costs differ several-fold between these settings, so figures
// taken on two machines compare only with them.

#include <benchmark/benchmark.h>
#include <sys/prctl.h>

#include <fstream>
#include <string>

namespace {

// The bracketed word of a sysfs choice list, "unknown" without the file.
std::string selectedChoice(const char* path) {
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line)) return "unknown";
  const size_t open = line.find('[');
  const size_t close = line.find(']', open);
  if (open == std::string::npos || close == std::string::npos) return line;
  return line.substr(open + 1, close - open - 1);
}

const bool kAdded = [] {
  benchmark::AddCustomContext("thp_enabled",
                              selectedChoice("/sys/kernel/mm/transparent_hugepage/enabled"));
  benchmark::AddCustomContext("thp_defrag",
                              selectedChoice("/sys/kernel/mm/transparent_hugepage/defrag"));
  // Set by prctl(PR_SET_THP_DISABLE) in a parent: no huge page whatever the advice.
  benchmark::AddCustomContext("thp_process",
                              prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0) == 1 ? "disabled" : "allowed");
  return true;
}();

}  // namespace
