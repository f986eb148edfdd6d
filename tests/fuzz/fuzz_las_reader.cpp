// The LAS reader on the input as a file: it reads at most the points asked
// for, with one intensity and class a point and colours for all or none,
// or refuses with a message.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_scratch.h"
#include "import/las_reader.h"

using namespace tarvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = writeScratch("fuzz_las", data, size);
  constexpr uint64_t kMaximum = 1000;
  PointCloud cloud;
  std::string error;
  if (!readLas(path, kMaximum, cloud, &error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  const size_t n = cloud.positions.size();
  if (n == 0 || n > kMaximum) std::abort();
  if (cloud.intensities.size() != n || cloud.classes.size() != n) std::abort();
  if (!cloud.colours.empty() && cloud.colours.size() != 3 * n) std::abort();
  if (n > cloud.totalPoints) std::abort();
  return 0;
}
