#pragma once

// A reader of ASPRS LAS point clouds (1.0 to 1.4, point formats 0 to 10)
// for underlays. Compressed LAZ files are refused with a hint.

#include <cstdint>
#include <string>

#include "import/underlay_records.h"

namespace tarvane {

// Keeps every n-th point so that at most maxPoints remain (0: all), of the
// points the file holds (not the count its header claims). The file is read
// in chunks of at most 64 MiB, never whole. On false error holds "cannot
// read <path>: <reason>" (the system's or "not a regular file"), "not
// enough memory to read <path>", "not a LAS file", "LAZ (compressed) is not
// supported: ...", "unsupported LAS point format N" or "the LAS file has no
// points", and the cloud is not to be used. Damaged records and point data
// end the reading quietly with what was read.
bool readLas(const std::string& path, uint64_t maxPoints, PointCloud& out,
             std::string* error = nullptr);

}  // namespace tarvane
