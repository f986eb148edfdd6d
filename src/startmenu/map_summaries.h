#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "render/rgba_image.h"

namespace tarvane {

// What a tile reads of one map or project.
struct MapSummary {
  uint32_t texture = 0;  // GL texture of the thumbnail; 0 while none
  int32_t width = 0;
  int32_t height = 0;
  std::string line;     // e.g. "1.0 × 1.0 km · 14 roads"
  bool ready = false;   // texture, size and line hold a finished summary
  bool failed = false;  // the last summary of the current file failed
  int64_t stamp = -1;   // the file stamp it belongs to or was requested for
  double lastCheck = -1e9;
  bool pending = false;  // a request is queued or being worked on
};

struct SummaryRequest {
  std::string path;
  bool isProject = false;
  int64_t stamp = -1;
};

struct SummaryResult {
  std::string path;
  int64_t stamp = -1;
  RgbaImage image;
  std::string text;
  bool ok = false;
};

// The GL side of the thumbnails, installed by the windowed program: upload
// returns the texture holding the image (creating one for id 0); release
// deletes one. Without hooks no texture is made.
struct SummaryTextureHooks {
  uint32_t (*upload)(const RgbaImage& image, uint32_t texture) = nullptr;
  void (*release)(uint32_t texture) = nullptr;
};
void setSummaryTextureHooks(const SummaryTextureHooks& hooks);
const SummaryTextureHooks& summaryTextureHooks();

// Loads a map file or a project folder, draws its thumbnail (thumbPx on the
// longer side) and writes its summary line; false when it cannot be loaded.
// No GL: it runs on the worker.
bool summarizeMap(const std::string& path, bool isProject, int32_t thumbPx, RgbaImage& image,
                  std::string& text);
// One extent of a summary line: "%.1f" km or "%.0f" m.
std::string formatLength(float metres, bool kilometres);
// The stamp of a map file, or of a project folder (its project.json and the
// newest ".json" directly inside); -1 when missing.
int64_t modifiedSeconds(const std::string& path, bool isProject);
// Last write of one file in whole seconds since 1970; -1 when unreadable.
int64_t fileWriteSeconds(const std::string& path);
// The cache files' key of a path: FNV-1a over its bytes from our own basis.
uint64_t summaryCacheKey(const std::string& path);

// Thumbnails and summary lines made by one worker thread, cached on disk in
// cacheFolder as <key>_<stamp>_<thumbPx>.png and .txt. Everything but the
// worker runs on the interface thread.
class MapSummaries {
 public:
  using Summarizer =
      std::function<bool(const std::string&, bool, int32_t, RgbaImage&, std::string&)>;
  using Clock = std::function<double()>;

  // The summarizer and the clock (monotonic seconds) are for tests; the
  // defaults are summarizeMap and the steady clock.
  MapSummaries(const std::string& cacheFolder, int32_t thumbPx, Summarizer summarize = {},
               Clock clock = {});
  // Joins the worker (queued requests are dropped) and deletes every texture.
  ~MapSummaries();
  MapSummaries(const MapSummaries&) = delete;
  MapSummaries& operator=(const MapSummaries&) = delete;

  // The path's entry, its stamp checked at most every 2 s; a changed stamp
  // queues one request unless one is pending.
  MapSummary& get(const std::string& path, bool isProject);
  // Applies at most max finished results.
  void pump(int32_t max);
  // Switches the dark look; idle entries are asked for again.
  void setDark(bool dark);
  bool dark() const { return dark_; }
  // Finished results not yet taken by pump.
  size_t waitingResults();
  const std::unordered_map<std::string, MapSummary>& entries() const { return entries_; }

 private:
  void run();
  bool summarizeSafely(const SummaryRequest& request, SummaryResult& result);

  std::string cacheFolder_;
  int32_t thumbPx_;
  Summarizer summarize_;
  Clock clock_;
  bool dark_ = false;
  std::unordered_map<std::string, MapSummary> entries_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<SummaryRequest> requests_;
  std::vector<SummaryResult> results_;
  bool stop_ = false;
  std::thread worker_;
};

}  // namespace tarvane
