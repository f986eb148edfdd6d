/*
 * Checks how a map or project becomes a thumbnail with a line of text, and how MapSummaries does
 * that work in the background. The SummarizeMap tests call the functions directly on real files.
 * The worker tests put fakes in place of the summarizer and the clock, and the fixture fakes the
 * textures too: get() queues a path, the worker thread summarizes it, and pump() moves finished
 * results into the entries. Nothing is ready until a pump has run, so tests pump until the entry
 * settles. A gate under a mutex can hold the fake summarizer in mid-render.
 */
#include "startmenu/map_summaries.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <thread>

#include "files/map_file.h"
#include "files/project.h"
#include "model/network.h"
#include "support/builders.h"
#include "support/special_inputs.h"
#include "support/temp_folder.h"

namespace tarvane {
namespace {

namespace fs = std::filesystem;

// A map of `roads` separate straight roads over a terrain of resX x resZ points.
std::string writeMap(const std::string& path, int roads, int32_t resX = 513, int32_t resZ = 513,
                     float cell = 2.0f) {
  Network net;
  net.terrain.resX = resX;
  net.terrain.resZ = resZ;
  net.terrain.cell = cell;
  for (int i = 0; i < roads; ++i) {
    // Two new nodes for each road, 20 m from the last pair, so no roads join and the road count
    // equals the number asked for.
    const uint32_t a = net.addNode(vec3(float(i) * 20.0f, 0.0f, 0.0f));
    const uint32_t b = net.addNode(vec3(float(i) * 20.0f, 0.0f, 60.0f));
    net.addRoad(a, b, driving(2));
  }
  EXPECT_TRUE(saveMapFile(net, path));
  return path;
}

// A side is (points - 1) x cell: 513 points at 2 m make 1024 m, shown as 1.0 km, and 257 points
// make 512 m. Both sides switch to kilometres once the longer one reaches 1000 m, so 1500 x 800 m
// reads "1.5 × 0.8 km" while 800 x 600 stays in metres. One road takes the singular.
TEST(SummarizeMap, Lines) {
  TempFolder dir;
  struct Case {
    int roads;
    int32_t resX, resZ;
    float cell;
    const char* line;
  };
  const Case cases[] = {
      {14, 513, 513, 2.0f, "1.0 × 1.0 km · 14 roads"}, {1, 257, 129, 2.0f, "512 × 256 m · 1 road"},
      {0, 1501, 801, 1.0f, "1.5 × 0.8 km · 0 roads"},  {2, 401, 301, 2.0f, "800 × 600 m · 2 roads"},
      {0, 501, 501, 2.0f, "1.0 × 1.0 km · 0 roads"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string path =
        writeMap(dir / ("m" + std::to_string(n++) + ".json"), c.roads, c.resX, c.resZ, c.cell);
    RgbaImage image;
    std::string text;
    ASSERT_TRUE(summarizeMap(path, false, 96, image, text)) << c.line;
    EXPECT_EQ(text, c.line);
    // The requested size is that of the longer side.
    EXPECT_EQ(std::max(image.width, image.height), 96);
  }
  RgbaImage image;
  std::string text = "kept";
  EXPECT_FALSE(summarizeMap(dir.file("bad.json", "{not json"), false, 96, image, text));
  EXPECT_FALSE(summarizeMap(dir / "missing.json", false, 96, image, text));
  // A 64 GB map is refused by its size, not read; a pipe is not waited on.
  EXPECT_FALSE(
      summarizeMap(makeSparseFile(dir, "Big map.json", off_t(64) << 30), false, 96, image, text));
  const std::string pipe = dir / "pipe.json";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_FALSE(summarizeMap(pipe, false, 96, image, text));
  const std::string project = dir.folder("Pipe project");
  ASSERT_EQ(mkfifo((project + "/project.json").c_str(), 0600), 0);
  EXPECT_FALSE(summarizeMap(project, true, 96, image, text));
}

TEST(SummarizeMap, Projects) {
  TempFolder dir;
  const std::string empty = dir.folder("Empty");
  Project none;
  none.folder = empty;
  none.name = "Empty";
  ASSERT_TRUE(none.save());
  RgbaImage image;
  std::string text;
  ASSERT_TRUE(summarizeMap(empty, true, 96, image, text));
  EXPECT_EQ(text, "Empty project");

  const std::string two = dir.folder("Two");
  Project project;
  project.folder = two;
  project.name = "Two";
  ASSERT_TRUE(project.save());
  ASSERT_GE(project.addExistingMap(writeMap(dir / "a.json", 1), vec2(0.0f, 0.0f)), 0);
  // Each map is 1024 m square. With the second placed 1024 m east, together they cover 2048 x 1024
  // m, which reads "2.0 × 1.0 km".
  ASSERT_GE(project.addExistingMap(writeMap(dir / "b.json", 1), vec2(1024.0f, 0.0f)), 0);
  ASSERT_TRUE(summarizeMap(two, true, 96, image, text));
  EXPECT_EQ(text, "2 maps · 2.0 × 1.0 km");
  // An empty project is a valid summary, but a folder without project.json is a failure.
  EXPECT_FALSE(summarizeMap(dir.folder("NotAProject"), true, 96, image, text));
}

// The flag picks kilometres with one decimal; without it the length is rounded to whole metres, so
// 999.6 gives "1000". The keys are pinned because cache files are named after them: a changed hash
// would no longer find the files already written.
TEST(SummarizeMap, FormatLengthAndKeys) {
  EXPECT_EQ(formatLength(1500.0f, true), "1.5");
  EXPECT_EQ(formatLength(800.0f, false), "800");
  EXPECT_EQ(formatLength(999.6f, false), "1000");
  // 16 hex digits and the terminating zero.
  char key[17];
  std::snprintf(key, sizeof key, "%016llx", static_cast<unsigned long long>(summaryCacheKey("")));
  EXPECT_STREQ(key, "14650fb0739d0383");
  std::snprintf(key, sizeof key, "%016llx", static_cast<unsigned long long>(summaryCacheKey("a")));
  EXPECT_STREQ(key, "44bd8ad473cd9906");
}

// A project's stamp is the write time of its newest .json file, in whole seconds. m.json at +100 s
// therefore wins over project.json, and notes.txt is ignored although it is newer still. -1 means
// there is no stamp to be had.
TEST(SummarizeMap, ProjectStampFollowsItsNewestJson) {
  TempFolder dir;
  EXPECT_EQ(modifiedSeconds(dir.folder("P"), true), -1);  // no project.json
  const std::string json = dir.file("P/project.json", "{}");
  const std::string map = dir.file("P/m.json", "{}");
  const std::string other = dir.file("P/notes.txt", "x");
  const auto base = fs::last_write_time(json);
  fs::last_write_time(map, base + std::chrono::seconds(100));
  fs::last_write_time(other, base + std::chrono::seconds(500));
  EXPECT_EQ(modifiedSeconds(dir / "P", true), fileWriteSeconds(map));
  EXPECT_EQ(fileWriteSeconds(dir / "P/missing.json"), -1);
}

// Fake textures: ids counted up, the live ones remembered.
std::set<uint32_t> liveTextures;
// Starts at 1, because 0 means "no texture yet" to fakeUpload.
uint32_t nextTexture = 1;
RgbaImage lastUpload;
// Given 0 it hands out a new id; otherwise it keeps the id it was given, as when a thumbnail is
// replaced. The last image is kept so a test can look at the pixels uploaded.
uint32_t fakeUpload(const RgbaImage& image, uint32_t texture) {
  lastUpload = image;
  if (texture == 0) {
    texture = nextTexture++;
    liveTextures.insert(texture);
  }
  return texture;
}
void fakeRelease(uint32_t texture) { liveTextures.erase(texture); }

struct SummaryWorker : ::testing::Test {
  TempFolder dir;
  std::string cache = dir / "cache";
  // Time moves only when a test moves it, so a test decides when get() looks at a file again.
  double clock = 100.0;
  // Atomic, because the worker thread counts and the test thread reads.
  std::atomic<int> calls{0};
  // While closed, the summarizer waits; `entered` counts who reached it.
  std::mutex gateMutex;
  std::condition_variable gateChanged;
  bool gateOpen = true;
  int entered = 0;
  std::unique_ptr<MapSummaries> summaries;

  void SetUp() override {
    liveTextures.clear();
    nextTexture = 1;
    // Set before the MapSummaries is made, so that it never works without the fakes.
    setSummaryTextureHooks({fakeUpload, fakeRelease});
    summaries = std::make_unique<MapSummaries>(
        cache, 16,
        [this](const std::string& path, bool, int32_t px, RgbaImage& image, std::string& text) {
          {
            // The wait gives up the mutex while it sleeps, so setGate and waitEntered can still
            // take it. The inner scope ends the lock before the summary is made.
            std::unique_lock<std::mutex> lock(gateMutex);
            // Counted before waiting, so a test can tell that a render has begun although the gate
            // holds it.
            ++entered;
            gateChanged.notify_all();
            gateChanged.wait(lock, [this] { return gateOpen; });
          }
          ++calls;
          // Light grey and half as high as wide, 16 x 8 at this size; later tests rely on both.
          image = RgbaImage::filled(px, px / 2, 250, 250, 250);
          text = "line of " + fs::path(path).filename().string();
          // The file's size decides the outcome: "{}" is two bytes and fails, "{ok}" is four and
          // succeeds.
          return fs::file_size(path) > 2;
        },
        [this] { return clock; });
  }
  void TearDown() override {
    // The worker uses the gate and the clock, and the destructor releases textures through the
    // hooks, so the object must go before either. A gate left closed would keep the destructor
    // waiting for the held render.
    summaries.reset();
    setSummaryTextureHooks({});
  }
  void setGate(bool open) {
    std::lock_guard<std::mutex> lock(gateMutex);
    gateOpen = open;
    gateChanged.notify_all();
  }
  // The count runs over the whole test and isn't reset, so n includes summaries made earlier on.
  void waitEntered(int n) {
    std::unique_lock<std::mutex> lock(gateMutex);
    gateChanged.wait(lock, [&] { return entered >= n; });
  }
  // Pumps until the path's entry is no longer pending.
  void settle(const std::string& path) {
    // The path must have been passed to get() before, as at() throws for an unknown one. With the
    // gate closed this would loop forever.
    while (summaries->entries().at(path).pending) {
      summaries->pump(6);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
};

TEST_F(SummaryWorker, TakesAtMostSixResultsAPump) {
  std::vector<std::string> paths;
  for (int i = 0; i < 10; ++i) {
    paths.push_back(dir.file("m" + std::to_string(i) + ".json", "{ok}"));
    summaries->get(paths.back(), false);
  }
  // Waits for all ten results first, so that the pump has more on hand than the six it may take.
  while (summaries->waitingResults() < 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  summaries->pump(6);
  int ready = 0;
  for (const std::string& p : paths) ready += summaries->entries().at(p).ready;
  EXPECT_EQ(ready, 6);
  // The four left over arrive with the second pump.
  summaries->pump(6);
  ready = 0;
  for (const std::string& p : paths) ready += summaries->entries().at(p).ready;
  EXPECT_EQ(ready, 10);
  EXPECT_EQ(liveTextures.size(), 10u);
  const MapSummary& first = summaries->entries().at(paths[0]);
  EXPECT_EQ(first.line, "line of m0.json");
  EXPECT_EQ(first.width, 16);
  EXPECT_EQ(first.height, 8);
  // The cache holds the picture and the line under the key, stamp and size.
  char base[64];
  // The file name is the key in hex, the stamp and the size, so a changed map gets new files
  // instead of a stale picture.
  std::snprintf(base, sizeof base, "%016llx_%lld_16",
                static_cast<unsigned long long>(summaryCacheKey(paths[0])),
                static_cast<long long>(modifiedSeconds(paths[0], false)));
  EXPECT_TRUE(fs::exists(fs::path(cache) / (std::string(base) + ".png")));
  std::ifstream note(fs::path(cache) / (std::string(base) + ".txt"));
  std::string line;
  std::getline(note, line);
  EXPECT_EQ(line, "line of m0.json");
}

// A file without a stamp isn't queued, not even when it is asked for again ten seconds later. Its
// entry exists all the same, with stamp -1 and nothing pending.
TEST_F(SummaryWorker, MissingFileIsNeverRequested) {
  const MapSummary& entry = summaries->get(dir / "missing.json", false);
  clock += 10.0;
  summaries->get(dir / "missing.json", false);
  EXPECT_FALSE(entry.pending);
  EXPECT_EQ(entry.stamp, -1);
  EXPECT_EQ(summaries->waitingResults(), 0u);
  EXPECT_EQ(calls.load(), 0);
}

TEST_F(SummaryWorker, FailedSummaryWritesNoCache) {
  const std::string bad = dir.file("bad.json", "{}");
  summaries->get(bad, false);
  settle(bad);
  EXPECT_TRUE(summaries->entries().at(bad).failed);
  EXPECT_FALSE(summaries->entries().at(bad).ready);
  // is_empty throws for a missing folder, so this also requires the cache folder to have been made
  // by now.
  EXPECT_TRUE(fs::is_empty(cache));
}

// A summarizer that runs out of memory fails that summary; the worker goes
// on with the next.
TEST(SummaryWorkerThrows, AThrowIsAFailedSummary) {
  TempFolder dir;
  MapSummaries summaries(
      dir / "cache", 16,
      [](const std::string& path, bool, int32_t px, RgbaImage& image, std::string& text) {
        // Left uncaught on the worker thread, this would end the whole test program.
        if (path.ends_with("huge.json")) throw std::bad_alloc();
        image = RgbaImage::filled(px, px, 1, 2, 3);
        text = "fine";
        return true;
      },
      [] { return 100.0; });
  const std::string huge = dir.file("huge.json", "{}");
  const std::string fine = dir.file("fine.json", "{}");
  summaries.get(huge, false);
  summaries.get(fine, false);
  while (summaries.waitingResults() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  summaries.pump(6);
  EXPECT_TRUE(summaries.entries().at(huge).failed);
  EXPECT_TRUE(summaries.entries().at(fine).ready);
}

// The file changes while its first render is held at the gate. The new time must not disturb the
// pending entry; it is picked up by a later get(), once that render is done and enough time has
// passed since the last look at the file.
TEST_F(SummaryWorker, AChangeWhilePendingIsQueuedAfterItsResult) {
  const std::string map = dir.file("m.json", "{ok}");
  setGate(false);
  const MapSummary& entry = summaries->get(map, false);
  const int64_t first = entry.stamp;
  waitEntered(1);
  // Moves the time by a fixed 30 s, so the new stamp is known to be first + 30.
  fs::last_write_time(map, fs::last_write_time(map) + std::chrono::seconds(30));
  clock += 3.0;
  summaries->get(map, false);  // pending: not queued
  EXPECT_EQ(entry.stamp, first);
  setGate(true);
  settle(map);
  EXPECT_TRUE(entry.ready);
  EXPECT_EQ(calls.load(), 1);
  summaries->get(map, false);  // checked 0 s ago
  EXPECT_FALSE(entry.pending);
  clock += 2.5;
  // The last look was at 103 s and the clock now stands at 105.5, late enough for the file to be
  // checked again.
  summaries->get(map, false);
  EXPECT_TRUE(entry.pending);
  EXPECT_EQ(entry.stamp, first + 30);
  EXPECT_TRUE(entry.ready);  // the old thumbnail stays until the new one comes
  settle(map);
  // One render for each stamp. The second leaves a .png and a .txt, and the first pair must be
  // gone.
  EXPECT_EQ(calls.load(), 2);
  // Only the current stamp's files are left in the cache.
  EXPECT_EQ(std::distance(fs::directory_iterator(cache), fs::directory_iterator()), 2);
}

TEST_F(SummaryWorker, SetDarkReRequestsIdleEntriesFromTheCache) {
  std::vector<std::string> paths;
  for (int i = 0; i < 3; ++i) {
    paths.push_back(dir.file("m" + std::to_string(i) + ".json", "{ok}"));
    summaries->get(paths.back(), false);
  }
  for (const std::string& p : paths) settle(p);
  ASSERT_EQ(calls.load(), 3);
  summaries->setDark(true);
  // Setting the same value again must do no harm.
  summaries->setDark(true);
  for (const std::string& p : paths) {
    // -2 matches no file's stamp, so the next get() requests the entry again although neither file
    // nor clock has moved.
    EXPECT_EQ(summaries->entries().at(p).stamp, -2);
    summaries->get(p, false);
  }
  for (const std::string& p : paths) settle(p);
  EXPECT_EQ(calls.load(), 3);  // every answer came from the cache files
  for (const std::string& p : paths) EXPECT_TRUE(summaries->entries().at(p).ready);
  // The new pictures go into the existing textures instead of three more.
  EXPECT_EQ(liveTextures.size(), 3u);
  // 16 x 8 pixels with 4 channels each make 512 values.
  ASSERT_EQ(lastUpload.pixels.size(), 16u * 8u * 4u);
  // The summarizer gave 250 and wasn't called again, so the darkening happens after it, on the way
  // from the cache to the upload.
  EXPECT_LT(lastUpload.pixels[0], 128);  // light grey uploaded dark
}

// One finished thumbnail gives the destructor a texture to delete. Of the six maps queued next,
// the first is held at the gate while the rest wait.
TEST_F(SummaryWorker, DestructorMidRenderJoinsDropsTheQueueAndDeletesTextures) {
  const std::string a = dir.file("a.json", "{ok}");
  summaries->get(a, false);
  settle(a);
  ASSERT_EQ(liveTextures.size(), 1u);
  setGate(false);
  for (int i = 0; i < 6; ++i)
    summaries->get(dir.file("q" + std::to_string(i) + ".json", "{ok}"), false);
  // The second entry: the first was the render of a.json.
  waitEntered(2);
  // Destroyed on another thread, because the destructor waits for the held render and this thread
  // has to open the gate. The pause lets the destructor start first; if the gate opened earlier,
  // the worker could go on to the queue and raise the count above 2.
  std::thread destroy([this] { summaries.reset(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  setGate(true);
  destroy.join();
  EXPECT_EQ(calls.load(), 2);  // the one it was rendering, none of the queue
  EXPECT_TRUE(liveTextures.empty());
}

}  // namespace
}  // namespace tarvane
