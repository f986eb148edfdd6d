// Underlay readers at full size. readTiff of a 4096 x 4096 Float32 elevation
// model (LZW with the floating-point predictor in strips, and Deflate in
// 256 x 256 tiles) against gdal_translate -of ENVI of the same file in the
// same run, with the reader's peak of heap memory beside the file's size and
// the output's; readLas of 5,000,000 format-3 points keeping 2,000,000. Run
// by hand: tarvane_import_bench --benchmark_filter=Underlay.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "diag/input_file.h"
#include "import/las_reader.h"
#include "import/tiff_reader.h"
#include "import/underlay_fixtures.h"
#include "import/underlay_raster.h"
#include "support/run_tool.h"

// Heap bytes in use and their peak, for the reader's memory counter.
namespace {
// Sums the usable size of each live block rather than the size asked for, so a delete can take off
// the same amount without a stored size. Atomic, since operator new may run on several threads at
// once.
std::atomic<int64_t> gUnderlayHeap{0};
// Highest value of the heap count since the last reset; tiffRead sets it back to the current count
// before each read.
std::atomic<int64_t> gUnderlayPeak{0};
// Takes one byte for a request of zero, because operator new has to return a non-null pointer and
// malloc(0) may not.
void* underlayCountedNew(size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  const int64_t now = gUnderlayHeap += int64_t(malloc_usable_size(p));
  int64_t peak = gUnderlayPeak.load();
  // A failed exchange reloads peak, so the loop ends once this thread has stored its count or
  // another has stored one at least as high.
  while (now > peak && !gUnderlayPeak.compare_exchange_weak(peak, now)) {
  }
  return p;
}
void underlayCountedDelete(void* p) {
  if (!p) return;
  // The size has to be read before the free; afterwards the pointer may no longer be queried.
  gUnderlayHeap -= int64_t(malloc_usable_size(p));
  std::free(p);
}
}  // namespace

// Replacing the global operators counts allocations across the whole program, not just the
// reader's. New and delete have to be replaced together, or the count would drift. Direct malloc
// calls and the over-aligned forms of new stay uncounted.
void* operator new(size_t n) { return underlayCountedNew(n); }
void* operator new[](size_t n) { return underlayCountedNew(n); }
void operator delete(void* p) noexcept { underlayCountedDelete(p); }
void operator delete[](void* p) noexcept { underlayCountedDelete(p); }
void operator delete(void* p, size_t) noexcept { underlayCountedDelete(p); }
void operator delete[](void* p, size_t) noexcept { underlayCountedDelete(p); }

namespace tarvane {
namespace {

// The ENVI header in demFile spells this number out as text, so both must change together.
constexpr int kDemSide = 4096;

std::string benchFolder() {
  static const std::string folder = [] {
    const auto p = std::filesystem::temp_directory_path() / "tarvane-underlay-bench";
    std::filesystem::create_directories(p);
    return p.string();
  }();
  return folder;
}

// Hills with a little noise, as ENVI raw floats, then as GeoTIFFs by GDAL.
const std::string& demFile(const std::string& kind) {
  // References to map elements survive later insertions, so the returned path stays valid for the
  // run.
  static std::map<std::string, std::string> files;
  std::string& path = files[kind];
  if (!path.empty()) return path;
  const std::string raw = benchFolder() + "/dem.bin";
  // Files left by an earlier run are reused; after changing the terrain or the GDAL options,
  // delete the folder to see the effect.
  if (!std::filesystem::exists(raw)) {
    std::vector<float> h(size_t(kDemSide) * kDemSide);
    uint32_t seed = 1;
    for (int r = 0; r < kDemSide; ++r)
      for (int c = 0; c < kDemSide; ++c) {
        seed = seed * 1664525u + 1013904223u;
        // The top eight bits of the seed give 0 to 255, so the noise adds 0 to 5.1 to hills
        // between 260 and 340.
        h[size_t(r) * kDemSide + c] = float(
            300.0 + 40.0 * std::sin(c * 0.01) * std::cos(r * 0.013) + 0.02 * double(seed >> 24));
      }
    // The temporary stream closes at the end of the statement, so the data is on file before GDAL
    // opens it.
    std::ofstream(raw, std::ios::binary)
        .write(reinterpret_cast<const char*>(h.data()), std::streamsize(h.size() * 4));
    std::ofstream(benchFolder() + "/dem.hdr")
        << "ENVI\nsamples = 4096\nlines = 4096\nbands = 1\nheader offset = 0\n"
           "file type = ENVI Standard\ndata type = 4\ninterleave = bsq\nbyte order = 0\n";
  }
  path = benchFolder() + "/dem_" + kind + ".tif";
  std::vector<std::string> args = {"gdal_translate", "-q", "-a_srs", "EPSG:25832"};
  if (kind == "lzw")
    args.insert(args.end(), {"-co", "COMPRESS=LZW", "-co", "PREDICTOR=3"});
  else
    args.insert(args.end(), {"-co", "COMPRESS=DEFLATE", "-co", "TILED=YES"});
  args.insert(args.end(), {raw, path});
  // An empty path tells the caller of the failure and makes the next call try again.
  if (!std::filesystem::exists(path) && !toolSucceeds(args)) path.clear();
  return path;
}

void tiffRead(benchmark::State& state, const std::string& kind) {
  const std::string& path = demFile(kind);
  if (path.empty()) {
    state.SkipWithError("gdal_translate is not installed");
    return;
  }
  std::vector<uint8_t> bytes;
  // Loaded ahead of the timed loop, so the rounds measure decoding from memory, without file
  // access.
  readInputFile(path, kUnderlayFileMaxBytes, bytes, nullptr);
  int64_t peak = 0;
  for (auto _ : state) {
    UnderlayRaster r;
    const int64_t before = gUnderlayHeap.load();
    gUnderlayPeak = before;
    if (!readTiff(TiffReader(bytes), true, r)) state.SkipWithError("read failed");
    // Subtracting the count from before the read leaves out the file's bytes and other live
    // blocks: 100 MB before and a peak of 180 MB give 80. The last round's value is reported.
    peak = gUnderlayPeak.load() - before;
    benchmark::DoNotOptimize(r.heights.data());
  }
  state.counters["file_MB"] = double(bytes.size()) / 1e6;
  state.counters["output_MB"] = double(kDemSide) * kDemSide * 4 / 1e6;
  state.counters["reader_peak_MB"] = double(peak) / 1e6;
}

void gdalToEnvi(benchmark::State& state, const std::string& kind) {
  const std::string& path = demFile(kind);
  if (path.empty()) {
    state.SkipWithError("gdal_translate is not installed");
    return;
  }
  const std::string out = benchFolder() + "/out_" + kind + ".envi";
  // Each round includes starting the process, reading the input and writing the output, which
  // tiffRead's rounds do not.
  for (auto _ : state)
    if (!toolSucceeds({"gdal_translate", "-q", "-of", "ENVI", path, out}))
      state.SkipWithError("gdal_translate failed");
}

void BM_UnderlayTiffLzwPredictor3(benchmark::State& s) { tiffRead(s, "lzw"); }
void BM_UnderlayGdalLzwPredictor3(benchmark::State& s) { gdalToEnvi(s, "lzw"); }
void BM_UnderlayTiffDeflateTiles(benchmark::State& s) { tiffRead(s, "deflate"); }
void BM_UnderlayGdalDeflateTiles(benchmark::State& s) { gdalToEnvi(s, "deflate"); }
// The tool runs in a child process: wall time on both sides.
BENCHMARK(BM_UnderlayTiffLzwPredictor3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnderlayGdalLzwPredictor3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnderlayTiffDeflateTiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnderlayGdalDeflateTiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UnderlayLas5MillionPoints(benchmark::State& state) {
  const std::string path = benchFolder() + "/points.las";
  if (!std::filesystem::exists(path)) {
    LasBuild b;
    std::ofstream out(path, std::ios::binary);
    const auto head = b.header(5000000);
    out.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
    std::vector<uint8_t> chunk;
    LasBuild::Point p;
    // The bound, the count given to the header and the last index tested below have to agree.
    for (int i = 0; i < 5000000; ++i) {
      p.x = i;
      p.y = i * 3;
      p.z = i % 1000;
      // Wraps at 65536, so point 65536 has intensity 0 again.
      p.intensity = uint16_t(i);
      p.r = uint16_t(i * 7);
      const auto rec = b.record(p);
      chunk.insert(chunk.end(), rec.begin(), rec.end());
      // Writes in pieces of about 4 MiB to keep memory low; the test for the last index flushes
      // the remainder.
      if (chunk.size() > (4 << 20) || i == 4999999) {
        out.write(reinterpret_cast<const char*>(chunk.data()), std::streamsize(chunk.size()));
        chunk.clear();
      }
    }
  }
  for (auto _ : state) {
    PointCloud cloud;
    // Takes the path, so file reading is part of the time here.
    if (!readLas(path, 2000000, cloud)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(cloud.positions.data());
  }
}
BENCHMARK(BM_UnderlayLas5MillionPoints)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvane
