// The OpenDRIVE export of a map read from the fuzz input.
#include "fuzz/fuzz_map.h"
#include "opendrive/odr_writer.h"

using namespace tarvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzMap map;
  if (!readFuzzMap(data, size, map)) return 0;
  const std::string path = fuzzScratch() + "/map.xodr";
  std::string error;
  OdrStats stats;
  // Heights the writer refuses are refused before any geometry is read.
  if (!exportOpenDrive(map.net, map.cache, path, &error, &stats)) return 0;
  if (!buildFuzzGeometry(map)) return 0;
  exportOpenDrive(map.net, map.cache, path, &error, &stats);
  return 0;
}
