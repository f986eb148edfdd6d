#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "files/replace_file.h"

namespace tarvane {

// An export's distance from its write limit, measured in the same run:
// after each timed export the bytes it wrote are read back (untimed) and
// written again as the exports write them (a buffer built, replaced,
// synced, renamed), timed apart. "x write" is the exports' wall time over
// those writes' wall time.
class WriteLimit {
 public:
  explicit WriteLimit(benchmark::State& state) : state_(state) {}
  WriteLimit(const WriteLimit&) = delete;
  WriteLimit& operator=(const WriteLimit&) = delete;
  ~WriteLimit() {
    if (writeMs_ > 0.0) state_.counters["x write"] = exportMs_ / writeMs_;
    state_.counters["write ms"] = writeMs_ / double(std::max<int64_t>(1, runs_));
  }

  // Runs the export once, timed, then writes the files it wrote again.
  template <class Export>
  void run(Export&& exportOnce, const std::vector<std::string>& paths) {
    const auto t0 = std::chrono::steady_clock::now();
    exportOnce();
    exportMs_ += msSince(t0);
    // A failed export has ended the run: the library allows no more pauses.
    if (state_.error_occurred()) return;
    state_.PauseTiming();
    const std::vector<FileText> files = readBack(paths);
    const auto t1 = std::chrono::steady_clock::now();
    std::vector<FileText> copy = files;  // the buffer is built each time
    std::string error;
    const bool replaced = replaceFiles(copy, &error);
    writeMs_ += msSince(t1);
    ++runs_;
    state_.ResumeTiming();
    if (!replaced) state_.SkipWithError(error.c_str());
  }

  static std::vector<FileText> readBack(const std::vector<std::string>& paths) {
    std::vector<FileText> files;
    for (const std::string& path : paths) {
      FileText f;
      f.path = path;
      std::FILE* in = std::fopen(path.c_str(), "rb");
      if (!in) continue;
      char buffer[1 << 16];
      size_t n = 0;
      while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) f.text.append(buffer, n);
      std::fclose(in);
      files.push_back(std::move(f));
    }
    return files;
  }

 private:
  static double msSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }

  benchmark::State& state_;
  double exportMs_ = 0.0;
  double writeMs_ = 0.0;
  int64_t runs_ = 0;
};

}  // namespace tarvane
