#include "app/windowless.h"

#include <sys/mman.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/cli_commands.h"
#include "app/map_commands.h"
#include "geometry/asset_lookup.h"
#include "geometry/geo_cache.h"
#include "model/network.h"
#include "render/asset_catalog.h"
#include "scenario/sim_target.h"

namespace tarvane {

bool isWindowlessCommand(const std::string& command) {
  const CliCommand* c = findCliCommand(command);
  return c && c->group == CliGroup::Windowless;
}

int printCliHelp() {
  std::fputs(cliHelpText().c_str(), stderr);
  return 2;
}

std::string cliOption(int argc, const char* const* argv, int first, const char* name,
                      const char* fallback) {
  for (int i = first; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
  return fallback;
}

bool cliFlag(int argc, const char* const* argv, int first, const char* name) {
  for (int i = first; i < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return true;
  return false;
}

int32_t parseMinorVersion(const std::string& version, int32_t fallback) {
  const size_t point = version.find('.');
  if (point == std::string::npos) return fallback;
  return std::atoi(version.c_str() + point + 1);
}

bool endsWith(const std::string& text, const std::string& suffix) {
  return suffix.size() <= text.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

const char* severityName(int32_t severity) {
  if (severity == 0) return "error";
  if (severity == 1) return "warning";
  return "note";
}

void installAssetLookup() {
  AssetLookup lookup;
  lookup.find = [](const std::string& id) { return AssetCatalog::find(id); };
  lookup.scale = [](int32_t index) {
    const auto& entries = AssetCatalog::entries();
    return index >= 0 && size_t(index) < entries.size() ? entries[size_t(index)].scale : 1.0f;
  };
  setAssetLookup(lookup);
}

void prepareWindowlessHeap() {
#if defined(__GLIBC__)
  constexpr size_t kHugePage = size_t(2) << 20;
  constexpr int kStep = 256 << 20;  // address space only, until touched
  // Middle-sized blocks (a large map's tables) come from the heap too, and
  // what is freed stays for the next use instead of going back.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 2 * kStep);
  mallopt(M_TOP_PAD, kStep);
  // One block past the heap's free end makes it grow by a step now, and the
  // new room is advised to come in huge pages.
  char* const before = static_cast<char*>(sbrk(0));
  void* volatile probe = std::malloc(kHugePage);  // kept: a block never used could be left out
  char* const after = static_cast<char*>(sbrk(0));
  std::free(probe);
  const uintptr_t from = (reinterpret_cast<uintptr_t>(before) + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t to = reinterpret_cast<uintptr_t>(after) & ~(kHugePage - 1);
  if (before != reinterpret_cast<char*>(-1) && to > from)
    madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#endif
}

int runWindowlessCommand(int argc, const char* const* argv, const std::string& root) {
  if (argc < 2) return printCliHelp();
  const std::string command = argv[1];
  const CliCommand* c = findCliCommand(command);
  if (!c || c->group != CliGroup::Windowless) return printCliHelp();
  if (command == "--help-cli") return printCliHelp();

  // Props' models are looked up in the catalogue. No settings are read on this
  // path, so packs without a verified licence stay out.
  AssetCatalog::scan(root + "/assets");
  installAssetLookup();

  if (c->run) return c->run(argc, const_cast<char**>(argv));
  if (argc < 3) return printCliHelp();

  Network net;
  GeoCache cache;
  cache.surfaces = commandKeepsSurfaces(argc, argv);
  cache.paintLaneLines = commandPaintsLaneLines(argc, argv);
  cache.planMouths = commandPlansMouths(argc, argv);
  if (!loadMapForCommand(argv[2], net, cache, commandGeometry(argc, argv))) return 1;

  const SimTarget& target = findSimTarget(cliOption(argc, argv, 3, "--simulator", ""));
  if (argc < c->minArgc) return printCliHelp();
  // Every windowless row of the table names a handler.
  if (!c->runOnMap) return printCliHelp();
  return c->runOnMap(argc, argv, net, cache, target);
}

}  // namespace tarvane
