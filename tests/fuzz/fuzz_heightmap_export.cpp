// The heightmap export of a map read from the fuzz input.
#include "export/heightmap.h"
#include "fuzz/fuzz_map.h"

using namespace tarvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzMap map;
  if (!readFuzzMap(data, size, map)) return 0;
  const std::string folder = fuzzScratch();
  std::string error;
  exportHeightmap(map.net.terrain, folder + "/map.png", &error);
  return 0;
}
