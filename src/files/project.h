#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/network.h"
#include "model/types.h"

namespace tarvane {

// A project: a folder whose "project.json" lists several map files placed
// side by side in one plane. Paths are UTF-8 texts. Operations that can
// fail return false or -1 and write their reason to `error` when given.

// A rectangle in the plan (x, z).
struct PlanRect {
  float minX = 0.0f;
  float minZ = 0.0f;
  float maxX = 0.0f;
  float maxZ = 0.0f;
};

// A map's place in the project plane: rotation q and offset o put its local
// point p at R^q(p) + o, with R(x, z) = (-z, x) (a quarter turn clockwise
// seen from above with -z up).
struct ProjectMap {
  std::string file;  // relative to the project folder, as a rule a bare name
  std::string name;
  vec2 offset{0.0f};     // where the map's local origin lies in the project plane (x, z)
  int32_t rotation = 0;  // quarter turns about the local origin, 0..3
  std::shared_ptr<Network> network;  // null when not loaded

  // The terrain grid's rectangle in the map's own frame; all zero when not loaded.
  PlanRect localBounds() const;
  // The map's rectangle in the plane when placed at offset with rotation
  // (taken & 3); a map that is not loaded is the point at the offset.
  PlanRect boundsAt(vec2 offset, int32_t rotation) const;
};

// A map next to another one (map i): a point p of map i's own frame lies at
// R^(-rotation)(p - offset) in the neighbour's frame.
struct ProjectNeighbour {
  std::string file;
  std::string name;
  std::shared_ptr<Network> network;
  int32_t rotation = 0;  // the neighbour's rotation minus map i's, 0..3
  vec2 offset{0.0f};     // the offsets' difference turned into map i's frame

  // A point of this neighbour in map i's frame; the height stays.
  vec3 toMapFrame(vec3 p) const;
};

// The plan vector (x, z) turned by quarter turns; only turns mod 4 counts.
vec2 rotateQuarterTurns(vec2 v, int32_t turns);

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

  // ---- World layout ----
  // Indices outside the list give false, nothing, or no change.
  // The plan rectangle holding every map at its place; all zero without maps.
  PlanRect bounds() const;
  // Whether map i overlaps another by more than 0.01 m along both axes.
  bool overlapsOther(int32_t i) const;
  // The free rectangle around point for a new map of the wanted size (x
  // width, y depth), cut back by the maps in the way; all zero when the
  // point lies in a map or nothing free holds it.
  PlanRect freeArea(vec2 point, vec2 size) const;
  // Corner of the next map's area: beyond the map reaching furthest in +x,
  // level with the lowest edge in z; centred on the origin without maps.
  vec2 nextMapOffset(vec2 size) const;
  // The offset moved so that map i's edges meet other maps' edges closer
  // than snap metres (each axis by the smallest such gap).
  vec2 snapOffset(int32_t i, vec2 offset, float snap) const;
  // A quarter turn of map i (forward: clockwise) about its bounds' centre.
  void turnMap(int32_t i, bool forward);
  // The loaded maps whose bounds come within margin of map i's, in list order.
  std::vector<ProjectNeighbour> neighbours(int32_t i, float margin) const;
  // Blends map i's terrain into its neighbours' over width metres and saves
  // it; true only when it changed and was saved (then the loaded network is
  // replaced). The save's error text goes to error.
  bool blendMapEdges(int32_t i, float width, std::string* error = nullptr);
  // A new map over area (in the plane) with generated terrain, its local
  // origin at the area's centre, optionally blended into its neighbours;
  // writes its file and saves the project. The index, or -1 when the map
  // file cannot be written.
  int32_t addNewMap(const std::string& name, const PlanRect& area, std::string* error,
                    int32_t preset, int32_t seed, bool blend, float blendWidth);
};

// Whether a map's "file" names a file inside the folder: a relative path
// without "..", still inside once symbolic links are followed.
bool mapFileInsideFolder(const std::string& folder, const std::string& file);

// Creates the folder and an empty project named `name` in it; fails when
// the folder already holds a project.json.
bool createProject(const std::string& folder, const std::string& name,
                   std::string* error = nullptr);

}  // namespace tarvane
