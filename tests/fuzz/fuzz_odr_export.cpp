// The OpenDRIVE export of a map read from the fuzz input.
#include "fuzz/fuzz_map.h"
#include "opendrive/odr_writer.h"

using namespace tarvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzMap map;
  if (!readFuzzMap(data, size, map)) return 0;
  const std::string folder = fuzzScratch();
  std::string error;
  OdrStats stats;
  exportOpenDrive(map.net, map.cache, folder + "/map.xodr", &error, &stats);
  return 0;
}
