/*
 * Prepares the images of an exported scene and writes its output files as one set. Each image is
 * reduced to file bytes and an extension, with an opaque PNG becoming a JPEG when that is smaller;
 * results are cached for the process under a mutex. SceneImageFiles can do this on a background
 * thread while images are still being added, and prepareSceneImages stores the results in the
 * scene, where sceneTextureFiles picks them up instead of encoding again. sceneTextureFiles names
 * the textures, and SceneFileSet::commit then creates their folder and commits them along with the
 * main files.
 */
#include "export/scene_files.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "export/scene_model.h"
#include "geometry/parallel.h"
#include "render/fnv_hash.h"
#include "render/rgba_image.h"

namespace tarvane {

namespace fs = std::filesystem;

namespace {

// High enough that the ground's grain survives a close look.
constexpr int kSceneJpegQuality = 90;

// What a PNG becomes in a scene file depends on its bytes alone, and
// decoding and encoding the large ground textures is most of a small
// scene's export: each is worked out once a process. Keyed on the size and
// two independent 64-bit hashes of the bytes; an empty value keeps the PNG.
struct PngOutcomeKey {
  size_t size;
  uint64_t first, second;
  // The defaulted ordering compares size, then the hashes, and is what lets the key serve in a
  // std::map.
  auto operator<=>(const PngOutcomeKey&) const = default;
};

PngOutcomeKey pngOutcomeKey(const std::vector<uint8_t>& png) {
  return {png.size(), fnvWords(kFnvBasis, png.data(), png.size()),
          fnvBytes(kFnvBasis ^ png.size(), png.data(), png.size())};
}

// The JPEGs kept stay below this; past it the cache starts again.
constexpr size_t kPngOutcomeBytes = size_t(64) << 20;

// The mutex guards both other fields; bytes is the sum of the JPEG sizes held in the map.
struct PngOutcomes {
  std::mutex mutex;
  std::map<PngOutcomeKey, std::vector<uint8_t>> jpeg;
  size_t bytes = 0;
};

PngOutcomes& pngOutcomes() {
  static PngOutcomes outcomes;
  return outcomes;
}

// The smaller JPEG of an opaque PNG, else nothing (the PNG stays).
std::vector<uint8_t> jpegOfPng(const std::vector<uint8_t>& png) {
  RgbaImage pixels;
  if (!decodeImage(png, pixels)) return {};
  // Every fourth byte from offset 3 is an alpha value. A single one below 255 keeps the PNG, since
  // JPEG has no transparency.
  for (size_t i = 3; i < pixels.pixels.size(); i += 4)
    if (pixels.pixels[i] != 255) return {};
  std::vector<uint8_t> jpeg;
  if (!encodeJpeg(pixels, kSceneJpegQuality, jpeg) || jpeg.size() >= png.size()) return {};
  return jpeg;
}

}  // namespace

std::string textureFolderName(const std::string& outputPath) {
  return fs::path(outputPath).stem().string() + "_textures";
}

// A bare output name has an empty parent path, so the result is then name itself.
std::string besideOutput(const std::string& outputPath, const std::string& name) {
  return (fs::path(outputPath).parent_path() / name).string();
}

bool sceneImageBytes(const ModelTexture& image, std::vector<uint8_t>& bytes,
                     std::string& extension) {
  if (!image.imageBytes(bytes, extension) || bytes.empty()) return false;
  if (extension == "jpg") return true;  // encoded again, it would only lose more
  const PngOutcomeKey key = pngOutcomeKey(bytes);
  PngOutcomes& outcomes = pngOutcomes();
  std::vector<uint8_t> jpeg;
  bool known = false;
  {
    std::lock_guard lock(outcomes.mutex);
    if (const auto it = outcomes.jpeg.find(key); it != outcomes.jpeg.end()) {
      jpeg = it->second;
      known = true;
    }
  }
  // Decoding and encoding run without the lock so that other threads can use the cache meanwhile.
  // Two threads may therefore work out the same PNG at once; both get a usable result.
  if (!known) {
    jpeg = jpegOfPng(bytes);
    std::lock_guard lock(outcomes.mutex);
    // With 60 MB held, a new JPEG of 5 MB would pass the 64 MB limit, so the map is emptied and
    // the count restarts at 5 MB.
    if (outcomes.bytes + jpeg.size() > kPngOutcomeBytes) {
      outcomes.jpeg.clear();
      outcomes.bytes = 0;
    }
    // The size is added only if emplace really inserted; when another thread stored the same key
    // first, counting again would make bytes drift from the map's contents. Empty results are
    // stored too, which spares a PNG that stays a PNG from being tried again.
    if (jpeg.size() <= kPngOutcomeBytes && outcomes.jpeg.emplace(key, jpeg).second)
      outcomes.bytes += jpeg.size();
  }
  if (!jpeg.empty()) {
    bytes = std::move(jpeg);
    extension = "jpg";
  }
  return true;
}

bool sceneImageBytes(const ExportScene& scene, size_t image, std::vector<uint8_t>& bytes,
                     std::string& extension) {
  // Prepared files count only when there is one for each image; otherwise the image is worked out
  // here on every call.
  if (scene.imageFiles.size() != scene.images.size())
    return sceneImageBytes(scene.images[image], bytes, extension);
  const SceneImageFile& file = scene.imageFiles[image];
  if (!file.ok) return false;
  bytes = file.bytes;
  extension = file.extension;
  return true;
}

// The mutex guards the queue, the list of files, closing and failure. The worker fills a
// SceneImageFile without the lock, which works because each has its own allocation and nobody else
// reads it until the worker is joined.
struct SceneImageFiles::Work {
  int32_t threads = 1;
  std::mutex mutex;
  std::condition_variable added;
  std::deque<std::pair<size_t, ModelTexture>> queue;
  std::vector<std::unique_ptr<SceneImageFile>> files;  // stay put while the list grows
  std::thread worker;
  bool closing = false;
  std::exception_ptr failure;

  void run() {
    std::unique_lock lock(mutex);
    for (;;) {
      added.wait(lock, [this] { return closing || !queue.empty(); });
      // The wait ends with an empty queue only when closing is set, so images still queued at
      // closing are finished first.
      if (queue.empty()) return;
      auto [index, image] = std::move(queue.front());
      queue.pop_front();
      SceneImageFile* file = files[index].get();
      lock.unlock();
      try {
        file->ok = sceneImageBytes(image, file->bytes, file->extension);
      } catch (...) {
        lock.lock();
        // The first exception is kept for take to rethrow on the caller's thread; escaping the
        // thread function, it would terminate the process. The remaining images are still
        // processed.
        if (!failure) failure = std::current_exception();
        lock.unlock();
      }
      lock.lock();
    }
  }

  void join() {
    {
      std::lock_guard lock(mutex);
      // Set under the mutex so the change cannot fall between the worker's check and its wait,
      // where the notification would be lost. Nothing resets it, so every add belongs before take.
      closing = true;
    }
    added.notify_all();
    if (worker.joinable()) worker.join();
  }
};

SceneImageFiles::SceneImageFiles(int32_t threads) : work_(std::make_unique<Work>()) {
  work_->threads = threadCount(threads);
}

// Joining here covers a set dropped without take: the worker refers to Work, and destroying a
// joinable std::thread terminates the process.
SceneImageFiles::~SceneImageFiles() { work_->join(); }

void SceneImageFiles::add(const ModelTexture& image) {
  Work& w = *work_;
  std::lock_guard lock(w.mutex);
  w.files.push_back(std::make_unique<SceneImageFile>());
  if (w.threads <= 1) {  // the calling thread alone
    SceneImageFile& file = *w.files.back();
    file.ok = sceneImageBytes(image, file.bytes, file.extension);
    return;
  }
  // The image is copied into the queue together with its slot: the third one added gets index 2.
  // Results thus land in the order of the add calls.
  w.queue.emplace_back(w.files.size() - 1, image);
  // One thread, one image at a time: decoding a large texture holds a few
  // times its pixels, and four at once outweighed a 2k-road map's scene.
  if (!w.worker.joinable()) w.worker = std::thread([&w] { w.run(); });
  w.added.notify_one();
}

std::vector<SceneImageFile> SceneImageFiles::take() {
  Work& w = *work_;
  // The join must come first; after it, failure and files can be read without the lock.
  w.join();
  if (w.failure) std::rethrow_exception(w.failure);
  std::vector<SceneImageFile> out;
  out.reserve(w.files.size());
  for (std::unique_ptr<SceneImageFile>& f : w.files) out.push_back(std::move(*f));
  w.files.clear();
  return out;
}

void prepareSceneImages(ExportScene& scene, int32_t threads) {
  SceneImageFiles files(threads);
  for (const ModelTexture& image : scene.images) files.add(image);
  scene.imageFiles = files.take();
}

void sceneTextureFiles(const ExportScene& scene, const std::string& outputPath,
                       TextureNaming naming, std::vector<std::string>& relative,
                       std::vector<FileText>& files) {
  const std::string folderName = textureFolderName(outputPath);
  const std::string folder = besideOutput(outputPath, folderName);
  relative.assign(scene.images.size(), std::string());
  std::map<std::string, int32_t> taken;  // name + "." + extension -> uses so far
  for (size_t i = 0; i < scene.images.size(); ++i) {
    const ModelTexture& image = scene.images[i];
    std::vector<uint8_t> bytes;
    std::string ext;
    // A skipped image leaves its entry in relative empty, so later indices still match
    // scene.images.
    if (!sceneImageBytes(scene, i, bytes, ext)) continue;
    std::string fileName;
    if (naming == TextureNaming::Indexed) {
      fileName = "tex" + std::to_string(i) + "_" +
                 sanitizeName(fs::path(image.key).stem().string()) + "." + ext;
    } else {
      const std::string base = image.filePath.empty() ? "embedded" + std::to_string(i)
                                                      : fs::path(image.filePath).stem().string();
      const std::string name = sanitizeName(base);
      // n is the number of earlier uses. If two images both come to road.jpg, the first has n = 0
      // and keeps that name, the second has n = 1 and becomes road_2.jpg. The extension is part of
      // the key, so road.png and road.jpg do not compete.
      const int32_t n = taken[name + "." + ext]++;
      fileName = n == 0 ? name + "." + ext : name + "_" + std::to_string(n + 1) + "." + ext;
    }
    relative[i] = folderName + "/" + fileName;
    files.push_back({(fs::path(folder) / fileName).string(),
                     std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size())});
  }
}

// Files keep the order of paths, which is how callers index them when filling in their text before
// commit.
SceneFileSet::SceneFileSet(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    files_.push_back(std::make_unique<ReplacingFile>(path));
    files_.back()->reserveBuffer();
  }
}

bool SceneFileSet::commit(const std::vector<FileText>& textures, const std::string& outputPath,
                          std::string* error) {
  // Collects the folders created here, so a failure removes those and leaves folders that were
  // already there.
  std::vector<std::string> made;
  if (!textures.empty()) {
    const fs::path folder = besideOutput(outputPath, textureFolderName(outputPath));
    std::error_code ec;
    if (!makeFolders(folder.string(), made, ec)) {
      // Nothing has been committed yet, so each main file is given up before returning.
      for (auto& f : files_) f->abandon();
      removeMadeFolders(made);
      if (error) *error = "cannot create " + folder.string() + ": " + ec.message();
      return false;
    }
  }
  std::vector<std::unique_ptr<ReplacingFile>> textureFiles;
  std::vector<ReplacingFile*> all;
  for (const FileText& t : textures) {
    textureFiles.push_back(std::make_unique<ReplacingFile>(t.path));
    textureFiles.back()->text() = t.text;
    all.push_back(textureFiles.back().get());
  }
  // Main files follow the textures in the list, and a single commitFiles call covers them all.
  for (auto& f : files_) all.push_back(f.get());
  if (!commitFiles(all, error)) {
    removeMadeFolders(made);
    return false;
  }
  return true;
}

}  // namespace tarvane
