/*
 * Keeps a project folder's list of maps in step with its project.json. Loading reads the list and
 * each map into local variables and takes them over only at the end; entries that cannot be loaded
 * go to unloadedMaps, and saving writes them back behind the loaded ones. Paths are built from the
 * project's folder, so it must be set before maps are added, reloaded or saved. Adding a map saves
 * the project, while reloading or removing one changes only memory until the next save.
 */
#include "files/project.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <random>

#include "diag/input_file.h"
#include "files/json_internal.h"
#include "files/map_file.h"
#include "files/replace_file.h"
#include "model/refusal.h"

namespace tarvane {

namespace fs = std::filesystem;

namespace {

constexpr char kProjectFile[] = "project.json";

std::string projectFilePath(const std::string& folder) { return folder + "/" + kProjectFile; }

// Degrees as stored to quarter turns 0..3: cut toward zero, then wrapped.
int32_t quarterTurns(int32_t degrees) { return ((degrees / 90) % 4 + 4) % 4; }

// A path ending in a separator has no file name, so its parent is taken first: both "maps/town"
// and "maps/town/" give "town".
std::string lastComponent(const std::string& folder) {
  fs::path p(folder);
  if (!p.has_filename()) p = p.parent_path();
  return p.filename().string();
}

}  // namespace

// A "file" entry comes from the project file: it may name only a file
// inside the folder.
bool mapFileInsideFolder(const std::string& folder, const std::string& file) {
  // Two stages: the first judges the text alone, the second follows links on disk.
  const fs::path rel(file);
  // Also turns away a name ending in a separator, such as "sub/", which names no file.
  if (file.empty() || rel.has_root_name() || rel.has_root_directory() || !rel.has_filename())
    return false;
  // Compares whole components: "a..b.json" passes, while "sub/../b.json" is refused although it
  // would end up inside.
  for (const fs::path& part : rel)
    if (part == "..") return false;
  std::error_code ec;
  // The weak form resolves the part of the path that exists, so a map file that is merely missing
  // is not refused here. An error counts as outside.
  const fs::path root = fs::weakly_canonical(fs::path(folder), ec);
  if (ec) return false;
  const fs::path full = fs::weakly_canonical(fs::path(folder) / rel, ec);
  if (ec) return false;
  // Comparing components rather than characters keeps /p/town2 from passing as inside /p/town.
  // Something of the full path must be left over, so the folder itself does not count as a file in
  // it.
  const auto [r, f] = std::mismatch(root.begin(), root.end(), full.begin(), full.end());
  // A trailing separator of the folder leaves an empty last element.
  return (r == root.end() || (r->empty() && std::next(r) == root.end())) && f != full.end();
}

namespace {

std::string outsideFolderText(const std::string& file) {
  return "map " + file + ": not a file in the project folder";
}

// Only the low two bits of the rotation count: 5 is written as 90 and -1 as 270. The network is
// not part of the entry.
Json mapEntryToJson(const ProjectMap& m) {
  return Json{{"file", m.file},
              {"name", m.name},
              {"offset", Json::array({f32ToJson(m.offset.x), f32ToJson(m.offset.y)})},
              {"rotation", (m.rotation & 3) * 90}};
}

ProjectMap mapEntryFromJson(const Json& v) {
  ProjectMap m;
  m.file = readString(v, "file", "");
  // Without a name the file's stem serves: "north.json" gives "north".
  m.name = readString(v, "name", fs::path(m.file).stem().string());
  if (const Json* offset = jsonMember(v, "offset")) {
    // at() rather than []: a short array fails the load instead of reading past it.
    m.offset.x = jsonF32(offset->at(0), "offset");
    m.offset.y = jsonF32(offset->at(1), "offset");
  }
  // Stored degrees need not be tidy: -90 gives 3, 450 gives 1 and 100 also gives 1.
  m.rotation = quarterTurns(readI32(v, "rotation", 0));
  return m;
}

}  // namespace

bool createProject(const std::string& folder, const std::string& name, std::string* error) {
  std::error_code ec;
  fs::create_directories(folder, ec);  // a failure shows when saving
  // Overwrites ec, so from here it tells only about this check. The result is false both for a
  // missing file and for a failed check; ec, clear when the file is simply missing, tells the two
  // apart below.
  const bool exists = fs::exists(projectFilePath(folder), ec);
  if (exists) {
    setError(error, "a project already exists in " + folder);
    return false;
  }
  if (ec) {  // cannot tell: never risk writing over a project
    setError(error, "cannot write project.json in " + folder);
    return false;
  }
  Project project;
  project.folder = folder;
  project.name = name;
  return project.save(error);
}

bool Project::load(const std::string& dir, std::string* error) {
  // A pipe named project.json would block the caller (the start screen's
  // worker among them) for good.
  std::string text, reason;
  if (!readInputFile(projectFilePath(dir), kSideFileMaxBytes, text, &reason)) {
    std::error_code ec;
    // Asked only to choose the message: a file that is there but could not be read, or none at
    // all.
    setError(error, std::filesystem::exists(projectFilePath(dir), ec)
                        ? "cannot open " + reason
                        : "no project.json in " + dir);
    return false;
  }
  try {
    const Json doc = Json::parse(text);
    std::string loadedName = readString(doc, "name", lastComponent(dir));
    const Json* list = jsonMember(doc, "maps");
    // "worlds" is read only when "maps" is absent. Saving writes "maps", so such a project changes
    // over at its first save. With neither member the project loads without maps.
    if (!list) list = jsonMember(doc, "worlds");
    std::vector<ProjectMap> loaded, setAside;
    // Entries that name one file share its map: it is read once. A change
    // to a project map replaces the entry's map, never edits a shared one.
    std::map<std::string, std::shared_ptr<Network>> read;
    if (list) {
      for (const Json& v : jsonArray(*list)) {
        ProjectMap m = mapEntryFromJson(v);
        // Comes before any read, so a file outside the folder is never opened.
        if (!mapFileInsideFolder(dir, m.file)) {
          setError(error, outsideFolderText(m.file));
          setAside.push_back(std::move(m));
          continue;
        }
        // The key is the name as text: "a.json" and "./a.json" are read separately. Only
        // successful loads are remembered, so a failing file listed twice is tried twice.
        if (const auto known = read.find(m.file); known != read.end()) {
          m.network = known->second;
          loaded.push_back(std::move(m));
          continue;
        }
        auto net = std::make_shared<Network>();
        std::string mapError;
        if (loadMapFile(*net, dir + "/" + m.file, &mapError)) {
          // Stores a second owner of the network before the pointer is moved into the entry.
          read[m.file] = net;
          m.network = std::move(net);
          loaded.push_back(std::move(m));
        } else {
          setError(error, "map " + m.file + ": " + mapError);
          setAside.push_back(std::move(m));
        }
      }
    }
    // The object changes only from here on; a throw while parsing or reading entries leaves the
    // old project standing.
    folder = dir;
    name = std::move(loadedName);
    maps = std::move(loaded);
    unloadedMaps = std::move(setAside);
    // True even when maps were set aside, so a caller who wants to know must look at error or
    // unloadedMaps as well.
    return true;
  } catch (const std::exception& e) {
    setError(error, e.what());
    return false;
  }
}

bool Project::save(std::string* error) const {
  std::string text;
  try {
    Json list = Json::array();
    for (const ProjectMap& m : maps) list.push_back(mapEntryToJson(m));
    // Set-aside entries lose their place among the others: A, B, C with B unloaded is written as
    // A, C, B.
    for (const ProjectMap& m : unloadedMaps) list.push_back(mapEntryToJson(m));
    const Json doc{
        {"format", "tarvane-project"}, {"maps", std::move(list)}, {"name", name}, {"version", 1}};
    text = dumpJson(doc, 2, true);
  } catch (const std::exception& e) {
    setError(error, e.what());
    return false;
  }
  // The loader refuses a project file past its bound: one is never written.
  if (text.size() > kSideFileMaxBytes) {
    setError(error, "cannot write " + projectFilePath(folder) + ": " +
                        tooLargeText(text.size(), kSideFileMaxBytes));
    return false;
  }
  // The last step, so each refusal above leaves the existing file untouched.
  if (!replaceFile(projectFilePath(folder), text)) {
    setError(error, "cannot write project.json in " + folder);
    return false;
  }
  return true;
}

std::string Project::mapPath(const ProjectMap& map) const { return folder + "/" + map.file; }

int32_t Project::findMap(const std::string& path) const {
  // A full pass over the texts comes first, so an exact name wins over an earlier entry that
  // reaches the same file by another path.
  for (size_t i = 0; i < maps.size(); ++i)
    if (maps[i].file == path) return static_cast<int32_t>(i);
  for (size_t i = 0; i < maps.size(); ++i) {
    std::error_code ec;
    // Finds other spellings and links of one file. If the comparison fails, say because a file is
    // gone, it gives false and the search goes on. A relative path is taken from the working
    // directory, not from the project folder.
    if (fs::equivalent(fs::path(folder) / maps[i].file, path, ec)) return static_cast<int32_t>(i);
  }
  return -1;
}

std::string Project::uniqueMapFileName(const std::string& mapName) const {
  std::string base = mapName;
  // Works on bytes: "Old Town" becomes "Old_Town", and a letter of two UTF-8 bytes becomes two
  // underscores.
  for (char& c : base) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_';
    if (!keep) c = '_';
  }
  if (base.empty()) base = "map";
  auto taken = [&](const std::string& candidate) {
    // An entry set aside keeps its name for the day its file is back.
    for (const ProjectMap& m : unloadedMaps)
      if (m.file == candidate) return true;
    std::error_code ec;
    return fs::exists(fs::path(folder) / candidate, ec);
  };
  std::string candidate = base + ".json";
  // With town.json and town_2.json taken the result is town_3.json.
  for (int n = 2; taken(candidate); ++n) candidate = base + "_" + std::to_string(n) + ".json";
  return candidate;
}

int32_t Project::addExistingMap(const std::string& path, vec2 corner, std::string* error) {
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    setError(error, ec ? path + ": " + ec.message() : path + " does not exist");
    return -1;
  }
  // A map already listed stays where it is: corner is ignored and nothing is saved.
  if (const int32_t found = findMap(path); found >= 0) return found;

  ProjectMap m;
  m.name = fs::path(path).stem().string();
  // Made absolute so that a bare "town.json" has a parent folder to compare.
  const fs::path source = fs::absolute(path, ec);
  if (!ec && fs::equivalent(source.parent_path(), folder, ec)) {
    m.file = source.filename().string();
  } else {
    m.file = uniqueMapFileName(m.name);
    // The calls above may have left an error that only meant "not in the folder"; below, ec must
    // speak for the copy alone.
    ec.clear();
    fs::copy_file(path, mapPath(m), fs::copy_options::none, ec);  // never overwrites
    if (ec) {
      setError(error, "copy failed: " + ec.message());
      return -1;
    }
  }

  auto net = std::make_shared<Network>();
  if (!loadMapFile(*net, mapPath(m), error)) return -1;
  // Chosen so that local origin plus offset lands on the corner: a grid origin of (-500, -500) and
  // a corner of (100, 50) give the offset (600, 550). The rotation is still 0, so no turn enters
  // the sum.
  m.offset = corner - vec2(net->terrain.originX, net->terrain.originZ);
  m.network = std::move(net);
  // The file is back: its set-aside entry would list it twice.
  std::erase_if(unloadedMaps, [&](const ProjectMap& old) { return old.file == m.file; });
  maps.push_back(std::move(m));
  save(error);
  return static_cast<int32_t>(maps.size()) - 1;
}

bool Project::reloadMap(int32_t i, std::string* error) {
  if (i < 0 || static_cast<size_t>(i) >= maps.size()) return false;
  ProjectMap& m = maps[size_t(i)];
  if (!mapFileInsideFolder(folder, m.file)) {
    setError(error, outsideFolderText(m.file));
    return false;
  }
  // Reads into a new network and swaps the pointer only on success. Other holders of the old one,
  // including a second entry for the same file, keep it unchanged.
  auto net = std::make_shared<Network>();
  if (!loadMapFile(*net, mapPath(m), error)) return false;
  m.network = std::move(net);
  return true;
}

void Project::removeMap(int32_t i) {
  if (i < 0 || static_cast<size_t>(i) >= maps.size()) return;
  // Later maps move down by one, so indices held elsewhere go stale: after removing map 1 of
  // three, the former map 2 is map 1.
  maps.erase(maps.begin() + i);
}

}  // namespace tarvane
