/*
 * Keeps named copies of the map and compares the current map with another one. Once the map has a
 * path, its snapshots are JSON files in a folder beside it; before that they are held in memory as
 * JSON text, and an empty Snapshot path marks that kind. keepMemorySnapshots writes the held ones
 * to the folder when there is a path, then has refreshSnapshots list them from disk. A comparison
 * owns its base map, and updateCompare works out the difference again when the edit counter has
 * moved.
 */
#include "editor/snapshots.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "editor/documents.h"
#include "editor/editor.h"
#include "editor/status_selection_modes.h"
#include "files/map_file.h"
#include "shell/settings.h"

namespace tarvane {

namespace fs = std::filesystem;

namespace {

// The file clock may count from another epoch, so the time goes through the system clock.
// Fractions of a second are dropped.
double fileSeconds(fs::file_time_type time) {
  auto sys = std::chrono::file_clock::to_sys(time);
  return double(std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count());
}

fs::file_time_type fileTimeOf(double seconds) {
  auto sys = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::duration<double>(seconds)));
  return std::chrono::file_clock::from_sys(sys);
}

// The terrain too: a snapshot may predate a terrain edit.
void markMapReplaced(GeoCache& cache) {
  cache.allDirty = true;
  cache.decalsDirty = true;
  cache.terrainDirty = true;
}

}  // namespace

// Takes seconds and gives local time, unlike the clockText that takes a float hour of the day.
std::string clockText(double seconds) {
  std::time_t t = std::time_t(seconds);
  std::tm local{};
  localtime_r(&t, &local);
  char text[16] = {};
  std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

// Replaces byte by byte, so "Snapshot 12:30:05" becomes "Snapshot 12_30_05" and a letter of two
// UTF-8 bytes becomes two underscores. The length stays the same, so an empty name stays empty,
// which takeSnapshot relies on.
std::string snapshotFileStem(const std::string& typedName) {
  std::string out = typedName;
  for (char& c : out) {
    unsigned char u = static_cast<unsigned char>(c);
    bool keep = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                u == ' ' || u == '-' || u == '_';
    if (!keep) c = '_';
  }
  return out;
}

// Empty while the map has never been saved.
std::string Editor::snapshotFolder() const {
  if (documentPath.empty()) return {};
  fs::path doc(documentPath);
  // A map at maps/town.json keeps its snapshots in maps/town.snapshots.
  return (doc.parent_path() / (doc.stem().string() + ".snapshots")).string();
}

void Editor::refreshSnapshots() {
  const std::string folder = snapshotFolder();
  if (folder.empty()) {
    // Nothing on disk to read: the snapshots held in memory stay listed (a
    // new document has dropped those of the map before).
    std::erase_if(snapshots, [](const Snapshot& s) { return !s.path.empty(); });
    snapshotListPath = documentPath;
    return;
  }
  // With a path the folder decides what is listed, so snapshots held in memory are dropped here
  // too. keepMemorySnapshots has to write them out first.
  snapshots.clear();
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return;
  // The non-throwing forms: an entry that cannot be read is skipped, never
  // the end of the program in the middle of a frame.
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path& file = it->path();
    if (file.extension() != ".json") continue;
    std::error_code timeError;
    fs::file_time_type written = it->last_write_time(timeError);
    // Without a time the entry could not be sorted, so it is left out.
    if (timeError) continue;
    Snapshot snap;
    snap.name = file.stem().string();
    snap.path = file.string();
    snap.time = fileSeconds(written);
    snapshots.push_back(std::move(snap));
  }
  // Newest first, the order takeSnapshot keeps by inserting at the front.
  std::stable_sort(snapshots.begin(), snapshots.end(),
                   [](const Snapshot& a, const Snapshot& b) { return a.time > b.time; });
  snapshotListPath = documentPath;
}

bool Editor::takeSnapshot(const std::string& typedName) {
  Snapshot snap;
  snap.name = snapshotFileStem(typedName);
  snap.time = nowSeconds();
  if (snap.name.empty()) snap.name = snapshotFileStem("Snapshot " + clockText(snap.time));
  const std::string folder = snapshotFolder();
  if (!folder.empty()) {
    std::error_code ec;
    fs::create_directories(folder, ec);  // a failure shows in the write
    snap.path = (fs::path(folder) / (snap.name + ".json")).string();
    std::string error;
    // A failed write returns before the list is touched, so an older snapshot of that name stays
    // listed.
    if (!saveMapFile(network, snap.path, &error)) {
      setStatus(*this, "Snapshot not saved: " + error, 5.0f);
      return false;
    }
  } else {
    snap.json = mapToJsonText(network, -1, true);
  }
  // A name stands for one snapshot: on disk the new file has just replaced the old one, and the
  // list must match.
  std::erase_if(snapshots, [&](const Snapshot& s) { return s.name == snap.name; });
  setStatus(*this, "Snapshot \"" + snap.name + "\" taken", 3.0f);
  // Moved last, because the status text above still needs the name.
  snapshots.insert(snapshots.begin(), std::move(snap));
  return true;
}

bool Editor::readSnapshot(const Snapshot& snapshot, Network& target) {
  std::string error;
  bool ok = snapshot.path.empty() ? mapFromJsonText(target, snapshot.json, &error)
                                  : loadMapFile(target, snapshot.path, &error);
  if (!ok) setStatus(*this, "Cannot read the snapshot: " + error, 5.0f);
  return ok;
}

void restoreSnapshot(Editor& editor, size_t index) {
  if (index >= editor.snapshots.size()) return;
  Network restored;
  // Read into a local map first, so an unreadable snapshot changes neither the open map nor the
  // undo history.
  if (!editor.readSnapshot(editor.snapshots[index], restored)) return;
  const std::string name = editor.snapshots[index].name;
  editor.pushUndo();
  editor.network = std::move(restored);
  markMapReplaced(editor.geoCache);
  // The selection may name items that the restored map does not have.
  editor.validateSelection();
  setStatus(editor, "Back to snapshot \"" + name + "\" (undo to return)", 4.0f);
}

void deleteSnapshot(Editor& editor, size_t index) {
  if (index >= editor.snapshots.size()) return;
  if (!editor.snapshots[index].path.empty()) {
    std::error_code ec;
    fs::remove(editor.snapshots[index].path,
               ec);  // a file that stays comes back at the next listing
  }
  editor.snapshots.erase(editor.snapshots.begin() + std::ptrdiff_t(index));
}

void keepMemorySnapshots(Editor& editor) {
  const std::string folder = editor.snapshotFolder();
  if (folder.empty()) return;
  std::vector<Snapshot> held;
  for (const Snapshot& s : editor.snapshots)
    if (s.path.empty() && !s.json.empty()) held.push_back(s);
  if (held.empty()) return;
  std::error_code ec;
  fs::create_directories(folder, ec);
  std::string failure;
  // Oldest first, so that a name taken twice ends with the newer map.
  for (auto it = held.rbegin(); it != held.rend(); ++it) {
    Network map;
    std::string error;
    const std::string file = (fs::path(folder) / (it->name + ".json")).string();
    // One failure does not stop the others, and the first error is the one reported at the end.
    if (!mapFromJsonText(map, it->json, &error) || !saveMapFile(map, file, &error)) {
      if (failure.empty()) failure = error;
      continue;
    }
    std::error_code timeError;
    // Sets the file's time back to when the snapshot was taken; otherwise the listing below would
    // show and sort it by the time of this save.
    fs::last_write_time(file, fileTimeOf(it->time), timeError);
  }
  editor.refreshSnapshots();
  if (!failure.empty()) setStatus(editor, "Snapshot not saved: " + failure, 5.0f);
}

// ---- Comparison ----

void Editor::startCompare(Network base, const std::string& label) {
  // The comparison owns its base, so later edits of the open map do not reach it.
  compareBase = std::make_unique<Network>(std::move(base));
  compareLabel = label;
  // Resetting the stamp makes the next updateCompare work out the difference for the new base.
  compareStamp = -1;
  compareOpen = true;
  compareShowOnMap = true;
}

void stopCompare(Editor& editor) {
  editor.compareBase.reset();
  editor.compareDiff = MapDiff{};
  editor.compareStamp = -1;
}

void updateCompare(Editor& editor) {
  if (!editor.compareBase || editor.compareStamp == editor.editCounter) return;
  editor.compareDiff = compareMaps(*editor.compareBase, editor.network);
  editor.compareStamp = editor.editCounter;
}

bool compareWithSavedFile(Editor& editor) {
  if (editor.documentPath.empty()) return false;
  Network saved;
  // A failed load returns before startCompare, so a comparison already under way goes on
  // unchanged.
  if (!loadMapFile(saved, editor.documentPath)) return false;
  editor.startCompare(std::move(saved), "the saved file");
  return true;
}

bool compareWithSessionStart(Editor& editor) {
  if (editor.undoSnapshots.empty()) return false;
  // The oldest undo entry is passed by value, so the history keeps its own copy.
  editor.startCompare(editor.undoSnapshots.front(), "the start of this session");
  return true;
}

bool compareWithFile(Editor& editor, const std::string& path) {
  Network other;
  std::string error;
  if (!loadMapFile(other, path, &error)) {
    setStatus(editor, "Cannot read " + path + ": " + error, 5.0f);
    return false;
  }
  editor.startCompare(std::move(other), pathFileName(path));
  return true;
}

}  // namespace tarvane
