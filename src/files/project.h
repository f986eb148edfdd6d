#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/network.h"
#include "model/types.h"

// A project: a folder whose "project.json" lists several map files placed
// side by side in one plane. Paths are UTF-8 texts. Operations that can
// fail return false or -1 and write their reason to `error` when given.

struct ProjectMap {
  std::string file;  // relative to the project folder, as a rule a bare name
  std::string name;
  vec2 offset{0.0f};  // where the map's local origin lies in the project plane (x, z)
  int32_t rotation = 0;  // quarter turns about the local origin, 0..3
  std::shared_ptr<Network> network;  // null when not loaded
};

struct Project {
  std::string folder;
  std::string name;
  std::vector<ProjectMap> maps;  // loaded maps, in file order; the index names a map
  // Entries whose map did not load (missing, unreadable, or a file outside
  // the folder): kept as read, without a network, and written back after
  // `maps` on save so that a passing fault loses no map.
  std::vector<ProjectMap> unloadedMaps;

  // Reads folder/project.json and every map in it. A map that fails to load
  // is set aside with "map <file>: <reason>" in error and the load goes on;
  // a missing project.json or a JSON error fails and leaves *this unchanged.
  bool load(const std::string& folder, std::string* error = nullptr);
  // Writes project.json (indent 2, keys in byte order, no final newline)
  // through a temporary file, so a failed save leaves the old file whole.
  bool save(std::string* error = nullptr) const;

  // folder + "/" + file.
  std::string mapPath(const ProjectMap& map) const;
  // Index of the map whose file is the path as text, else whose file is the
  // same file on disk; -1 when none.
  int32_t findMap(const std::string& path) const;
  // A file name in the folder for a new map called `name` that no file on
  // disk and no set-aside entry has: name.json, name_2.json, ...
  std::string uniqueMapFileName(const std::string& name) const;
  // Adds a map file, copied into the folder unless it lies there already;
  // the map's terrain corner (grid origin) goes to `corner` in the plane.
  // Saves the project. The map's index, or -1.
  int32_t addExistingMap(const std::string& path, vec2 corner, std::string* error = nullptr);
  // Reads map i's file again; the old network stays when that fails.
  bool reloadMap(int32_t i, std::string* error = nullptr);
  // Drops map i from the list; no file is touched.
  void removeMap(int32_t i);
};

// Creates the folder and an empty project named `name` in it; fails when
// the folder already holds a project.json.
bool createProject(const std::string& folder, const std::string& name,
                   std::string* error = nullptr);
