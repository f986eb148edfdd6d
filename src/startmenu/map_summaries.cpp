/*
 * Makes the thumbnails and summary lines of the start screen's tiles without holding up the
 * interface. A tile asks for its entry, and a changed file stamp puts a request in a queue; one
 * worker thread answers it from the disk cache or by loading the map, and pump later moves the
 * finished result into the entry. The mutex guards the two queues and the stop flag. The entries,
 * their textures and the dark flag belong to the interface thread and are used without a lock, so
 * the worker must not touch them.
 */
#include "startmenu/map_summaries.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "diag/input_file.h"
#include "editor/autosave.h"
#include "files/map_file.h"
#include "files/project.h"
#include "model/network.h"
#include "render/map_raster.h"

namespace tarvane {

namespace {

namespace fs = std::filesystem;

SummaryTextureHooks& textureHooks() {
  static SummaryTextureHooks hooks;
  return hooks;
}

// Both extents in one unit: km once either reaches a kilometre.
std::string extentText(float width, float depth) {
  // The larger side picks the unit for both: 512 by 2048 m reads "0.5 × 2.0 km", not a mix of
  // metres and kilometres.
  const bool km = std::max(width, depth) >= 1000.0f;
  return formatLength(width, km) + " × " + formatLength(depth, km) + (km ? " km" : " m");
}

std::string cacheBase(const std::string& folder, const std::string& path, int64_t stamp,
                      int32_t thumbPx) {
  // The longest name fits: 16 hex digits, 20 characters of stamp, 11 of size and two underscores
  // make 49, plus the closing zero.
  char name[64];
  std::snprintf(name, sizeof name, "%016llx_%lld_%d",
                static_cast<unsigned long long>(summaryCacheKey(path)),
                static_cast<long long>(stamp), thumbPx);
  return (fs::path(folder) / name).string();
}

}  // namespace

void setSummaryTextureHooks(const SummaryTextureHooks& hooks) { textureHooks() = hooks; }
const SummaryTextureHooks& summaryTextureHooks() { return textureHooks(); }

std::string formatLength(float metres, bool kilometres) {
  char text[32];
  if (kilometres)
    std::snprintf(text, sizeof text, "%.1f", double(metres) / 1000.0);
  else
    std::snprintf(text, sizeof text, "%.0f", double(metres));
  return text;
}

uint64_t summaryCacheKey(const std::string& path) {
  uint64_t h = 0x14650fb0739d0383ull;
  // Read as unsigned, so a byte above 127 is not sign-extended into the upper bits of the hash; a
  // changed result would orphan the files already in the cache.
  for (const unsigned char c : path) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

int64_t fileWriteSeconds(const std::string& path) {
  std::error_code ec;
  const fs::file_time_type t = fs::last_write_time(fs::path(path), ec);
  if (ec) return -1;
  // The file clock may count from another epoch than 1970, so the time is converted before it is
  // cut to whole seconds.
  const auto system = std::chrono::file_clock::to_sys(t);
  return std::chrono::duration_cast<std::chrono::seconds>(system.time_since_epoch()).count();
}

int64_t modifiedSeconds(const std::string& path, bool isProject) {
  if (!isProject) return fileWriteSeconds(path);
  // Without a readable project.json there is no stamp at all, whatever else the folder holds.
  int64_t stamp = fileWriteSeconds((fs::path(path) / "project.json").string());
  if (stamp < 0) return -1;
  std::error_code ec;
  fs::directory_iterator it(fs::path(path), ec);
  // A folder that cannot be listed, or only in part, still gives the newest time found so far. A
  // map whose time is unreadable gives -1 and never wins the maximum.
  if (ec) return stamp;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    if (it->path().extension() == ".json")
      stamp = std::max(stamp, fileWriteSeconds(it->path().string()));
  }
  return stamp;
}

bool summarizeMap(const std::string& path, bool isProject, int32_t thumbPx, RgbaImage& image,
                  std::string& text) {
  char line[160];
  if (isProject) {
    Project project;
    if (!project.load(path)) return false;
    image = rasterizeProject(project, thumbPx);
    if (project.maps.empty()) {
      text = "Empty project";
      return true;
    }
    const PlanRect all = project.bounds();
    std::snprintf(line, sizeof line, "%zu map%s · %s", project.maps.size(),
                  project.maps.size() == 1 ? "" : "s",
                  extentText(all.maxX - all.minX, all.maxZ - all.minZ).c_str());
  } else {
    Network net;
    if (!loadMapFile(net, path)) return false;
    image = rasterizeMap(net, thumbPx);
    // One cell fewer than samples, as the samples sit on both edges.
    const float width = float(net.terrain.resX - 1) * net.terrain.cell;
    const float depth = float(net.terrain.resZ - 1) * net.terrain.cell;
    std::snprintf(line, sizeof line, "%s · %zu road%s", extentText(width, depth).c_str(),
                  net.roads.size(), net.roads.size() == 1 ? "" : "s");
  }
  text = line;
  return true;
}

MapSummaries::MapSummaries(const std::string& cacheFolder, int32_t thumbPx, Summarizer summarize,
                           Clock clock)
    : cacheFolder_(cacheFolder),
      thumbPx_(thumbPx),
      summarize_(summarize ? std::move(summarize) : Summarizer(summarizeMap)),
      clock_(clock ? std::move(clock) : Clock(steadySeconds)) {
  std::error_code ec;
  fs::create_directories(fs::path(cacheFolder_), ec);
  // Started last: the worker reads the folder, size and summarizer without a lock, so they must be
  // set by now and stay unchanged.
  worker_ = std::thread([this] { run(); });
}

MapSummaries::~MapSummaries() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex so that the worker cannot miss it between testing its condition and
    // going to sleep.
    stop_ = true;
  }
  wake_.notify_all();
  // A summary in progress is finished first, so this can take as long as loading one map. Members
  // the worker uses may only go after the join.
  worker_.join();
  const SummaryTextureHooks& hooks = summaryTextureHooks();
  for (auto& [path, entry] : entries_)
    if (entry.texture != 0 && hooks.release) hooks.release(entry.texture);
}

MapSummary& MapSummaries::get(const std::string& path, bool isProject) {
  // References into an unordered_map stay valid when other entries are added, so the returned one
  // outlives later calls. A new entry's lastCheck lies far in the past and makes its first call
  // check at once.
  MapSummary& entry = entries_[path];
  const double now = clock_();
  if (now - entry.lastCheck > 2.0) {
    entry.lastCheck = now;
    const int64_t stamp = modifiedSeconds(path, isProject);
    // A missing file has stamp -1, the same as a new entry, and queues nothing. A change seen
    // while a request is pending is not recorded, so a later check finds it again.
    if (stamp != entry.stamp && !entry.pending) {
      entry.stamp = stamp;
      entry.pending = true;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back({path, isProject, stamp});
      }
      wake_.notify_one();
    }
  }
  return entry;
}

void MapSummaries::pump(int32_t max) {
  std::vector<SummaryResult> taken;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A negative max takes nothing. The results are moved out under the lock and applied after it,
    // which keeps texture uploads from blocking the worker.
    const size_t n = std::min(results_.size(), size_t(std::max(max, 0)));
    taken.assign(std::make_move_iterator(results_.begin()),
                 std::make_move_iterator(results_.begin() + std::ptrdiff_t(n)));
    results_.erase(results_.begin(), results_.begin() + std::ptrdiff_t(n));
  }
  const SummaryTextureHooks& hooks = summaryTextureHooks();
  for (SummaryResult& result : taken) {
    MapSummary& entry = entries_[result.path];
    entry.pending = false;
    if (result.stamp != entry.stamp) {
      // The result belongs to another stamp and is not shown; the next get checks the file without
      // waiting out the 2 s.
      entry.lastCheck = -1e9;
    } else if (result.ok) {
      // Flipped only here, so the cache holds one unflipped image that serves both looks.
      if (dark_) result.image.flipLightness();
      if (hooks.upload) entry.texture = hooks.upload(result.image, entry.texture);
      entry.width = result.image.width;
      entry.height = result.image.height;
      entry.line = result.text;
      entry.ready = true;
      entry.failed = false;
    } else {
      // The old texture id is kept, to be reused by the next upload or released at the end.
      entry.ready = false;
      entry.failed = true;
    }
  }
}

size_t MapSummaries::waitingResults() {
  std::lock_guard<std::mutex> lock(mutex_);
  return results_.size();
}

void MapSummaries::setDark(bool dark) {
  if (dark == dark_) return;
  dark_ = dark;
  for (auto& [path, entry] : entries_) {
    // A pending entry needs no new request: its image has not been flipped yet, and pump will use
    // the new setting.
    if (entry.pending) continue;
    // No missing file (-1) or file written since 1970 has this stamp, so the next get sees a
    // change and queues a request. Until its result arrives the tile keeps its old picture.
    entry.stamp = -2;
    entry.lastCheck = -1e9;
  }
}

bool MapSummaries::summarizeSafely(const SummaryRequest& request, SummaryResult& result) {
  // A map too large for memory, or any other throw of a reader, is a
  // failed summary: the worker must go on with the other tiles.
  try {
    return summarize_(request.path, request.isProject, thumbPx_, result.image, result.text);
  } catch (const std::exception&) {
    result.image = RgbaImage{};
    result.text.clear();
    return false;
  }
}

void MapSummaries::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // The condition is tested before sleeping and after each wake-up, so a request queued while
    // the worker was busy is not missed.
    wake_.wait(lock, [this] { return stop_ || !requests_.empty(); });
    if (stop_) return;
    const SummaryRequest request = std::move(requests_.front());
    requests_.pop_front();
    // Unlocked for the slow part, so get and pump do not wait for a map to load.
    lock.unlock();

    const std::string base = cacheBase(cacheFolder_, request.path, request.stamp, thumbPx_);
    SummaryResult result;
    result.path = request.path;
    result.stamp = request.stamp;
    // The image alone decides a cache hit; without its note the line stays empty.
    if (result.image.load(base + ".png")) {
      std::string note;
      if (readInputFile(base + ".txt", kSideFileMaxBytes, note, nullptr))
        result.text = note.substr(0, note.find('\n'));
      result.ok = true;
    } else if (summarizeSafely(request, result)) {
      result.ok = true;
      // Older stamps and sizes of this path go first.
      char prefix[24];
      std::snprintf(prefix, sizeof prefix, "%016llx_",
                    static_cast<unsigned long long>(summaryCacheKey(request.path)));
      std::error_code ec;
      fs::directory_iterator it(fs::path(cacheFolder_), ec);
      if (!ec) {
        // Collected first, because deleting while the folder is being listed may upset the
        // listing. The new files are written afterwards, as they share the prefix.
        std::vector<fs::path> old;
        for (const fs::directory_iterator end; it != end; it.increment(ec)) {
          if (ec) break;
          if (it->path().filename().string().rfind(prefix, 0) == 0) old.push_back(it->path());
        }
        for (const fs::path& p : old) fs::remove(p, ec);
      }
      result.image.savePng(base + ".png");
      std::ofstream(base + ".txt", std::ios::binary) << result.text << "\n";
    }

    lock.lock();
    results_.push_back(std::move(result));
  }
}

}  // namespace tarvane
