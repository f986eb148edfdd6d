#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "export/export_scene.h"
#include "geometry/geo_cache.h"
#include "model/network.h"
#include "model/utf8_text.h"

namespace tarvane {

// Everything an export needs, copied when it starts, so that the map can be
// edited while the job writes on another thread.
struct ExportJobData {
  Network network;
  GeoCache cache;           // a copy: gpuUpload off, nothing here may reach GL
  std::string path;         // UTF-8 output path
  std::string simulator;    // simulator target id; empty without settings
  std::string assetFolder;  // where the scene writers look models and textures up
  int32_t formatIndex = 0;
  // Negative n: the scenario at (scenario count + n); 0..23: a template.
  int32_t scenarioChoice = 0;
  int32_t odrMinor = 6;
  int32_t oscMinor = 2;
  SceneOptions options;
};

struct ExportOutcome {
  bool success = false;
  std::string message;  // "Exported ..." or "Export failed: ..."
};

// Writes the export with the writer of the format and returns the status
// line's message. Never throws: whatever a writer raises becomes a failure.
ExportOutcome runExportJob(const ExportJobData& data);

}  // namespace tarvane
