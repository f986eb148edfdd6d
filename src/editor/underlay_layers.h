#pragma once

// The editor's side of the underlays without GL: how their files are read
// (a seam the tests count through), when their drawing is rebuilt, and what
// each rebuild hands the renderer.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "import/underlay_draw.h"
#include "import/underlay_records.h"
#include "model/types.h"
#include "render/gpu_underlay.h"

namespace tarvane {

// Point clouds are thinned to this many points on every read.
inline constexpr uint64_t kUnderlayMaxPoints = 2000000;
// Textures are reduced to at most this many pixels a side.
inline constexpr int32_t kUnderlayTextureLimit = 4096;
inline constexpr float kUnderlayStatusSeconds = 6.0f;

// The file readers the Editor uses; the readers of import/ unless a test
// replaces them.
struct UnderlayReaders {
  std::function<bool(const std::string&, bool, UnderlayRaster&, std::string*)> raster;
  std::function<bool(const std::string&, uint64_t, PointCloud&, std::string*)> las;
  UnderlayReaders();
};

// The underlays' files and drawing records. Per document: the files, read
// again from the new map's folder (reset()); the drawing records follow at
// the next rebuild, which releases the old ones.
struct UnderlayLayers {
  // Entry i holds the files of the map's underlay i once in step.
  std::vector<UnderlayFile> underlayFiles;
  bool underlaysChanged = false;          // forces a full rebuild of the drawing
  std::vector<GpuUnderlay> gpuUnderlays;  // record i draws underlay i
  uint64_t underlaySignature = 0;
  int32_t underlayEditStamp = 0;
  UnderlayReaders underlayReaders;

  void reset() { underlayFiles.clear(); }
};

enum UnderlayRebuild : int32_t { UnderlayKeep = 0, UnderlayMeshes = 1, UnderlayAll = 2 };

// What one underlay's record gets from a rebuild.
struct UnderlayUpload {
  int32_t kind = -1;  // -1 nothing, 0 a draped mesh, 1 points
  // The mesh's picture, of width x height; without one the record keeps its texture.
  bool withPicture = false;
  const std::vector<uint8_t>* borrowed = nullptr;  // the raster's own pixels when they fit
  std::vector<uint8_t> ownPixels;                  // a hillshade or a reduced picture
  int32_t width = 0;
  int32_t height = 0;
  const uint8_t* picture() const {
    return !withPicture ? nullptr : borrowed ? borrowed->data() : ownPixels.data();
  }
  DrapedGrid grid;
  std::vector<vec3> points;
  std::vector<uint8_t> colours;
};

class Editor;

// One undo step.
void removeUnderlay(Editor& editor, size_t index);
// Places raster underlay i by its middle (map x, z), its metres per pixel
// and its rotation in degrees: scale and rotation turn about the middle,
// which stays put. An undo step unless fieldStep (the field's own).
void placeUnderlayAt(Editor& editor, size_t index, const float centre[2], float metresPerPixel,
                     float rotation, bool fieldStep);
// Gives the terrain elevation underlay i's heights where it covers the map,
// as one undo step, and says how many points it set on the status line.
void applyUnderlayToTerrain(Editor& editor, size_t index);
// Syncs, then tells what the drawing needs; a full rebuild leaves fresh
// records and hands the old ones back to be released.
UnderlayRebuild chooseUnderlayRebuild(Editor& editor, bool buttonDown,
                                      std::vector<GpuUnderlay>& released);
// Underlay i's drawing data for a rebuild (full: its picture too).
UnderlayUpload underlayUpload(Editor& editor, size_t index, bool full);

}  // namespace tarvane
