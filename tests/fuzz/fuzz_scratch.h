#pragma once

// The readers under test take a path: each run writes its input to one
// scratch file made once per process.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace tarvane {

// Writes the input to the process's scratch file named after `prefix` and
// returns its path.
inline const std::string& writeScratch(const char* prefix, const uint8_t* data, size_t size) {
  static const std::string path = [prefix] {
    std::string name = std::string("/tmp/") + prefix + "_XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0) std::abort();
    close(fd);
    return name;
  }();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  return path;
}

}  // namespace tarvane
