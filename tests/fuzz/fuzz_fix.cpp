// "--fix" on a map read from the input: the fix loop must end, never make the
// map worse and never apply the same fix twice to one item.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "files/map_file.h"
#include "geometry/geo_cache.h"
#include "model/network.h"
#include "validate/validator.h"

using namespace tarvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Network net;
  if (!mapFromJsonText(net, std::string(reinterpret_cast<const char*>(data), size))) return 0;
  // As the command builds it: the curves alone.
  GeoCache cache;
  cache.gpuUpload = false;
  cache.meshes = false;
  cache.threads = 1;
  cache.update(net);
  const ValidationReport before = validateMap(net, cache, false, "");
  const FixRun run = fixMap(net, cache, "", "");
  const ValidationReport after = validateMap(net, cache, false, "");
  if (run.fixed > kMaxFixes) std::abort();
  if (run.fixed > 0 && !(after.errors < before.errors ||
                         (after.errors == before.errors && after.warnings <= before.warnings)))
    std::abort();
  // What was fixed still saves and reads back.
  Network back;
  if (!mapFromJsonText(back, mapToJsonText(net, -1, true))) std::abort();
  return 0;
}
