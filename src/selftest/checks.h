#pragma once

// The self-test's checks that need no window: each returns its row, and
// the windowed run records it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "diag/system_info.h"
#include "exportjob/export_job.h"
#include "geometry/geo_cache.h"
#include "model/network.h"
#include "selftest/self_test_state.h"

namespace tarvane {

// One of the twelve export formats, by the export job's format index.
struct SelfTestExport {
  const char* name;
  const char* extension;
};
inline constexpr SelfTestExport kSelfTestExports[12] = {
    {"glTF binary", ".glb"},
    {"glTF", ".gltf"},
    {"Wavefront OBJ", ".obj"},
    {"Heightmap", ".png"},
    {"OpenDRIVE", ".xodr"},
    {"OpenSCENARIO", ".xosc"},
    {"Perception ground truth", ".semantics.json"},
    {"Lanelet2", ".osm"},
    {"CommonRoad", ".cr.xml"},
    {"SUMO", ".netccfg"},
    {"USD", ".usda"},
    {"OpenSCENARIO 2.0", ".osc"},
};

// One look of the drawing check.
struct SelfTestLook {
  const char* name;
  bool linework;
  bool topView;
  bool semantic;
};
inline constexpr SelfTestLook kSelfTestLooks[5] = {
    {"Rendered 3D", false, false, false}, {"Linework 3D", true, false, false},
    {"Rendered 2D", false, true, false},  {"Linework 2D", true, true, false},
    {"Semantic 3D", false, false, true},
};

// Frames per look above this many milliseconds are slow.
inline constexpr double kSlowFrameMs = 60.0;
// Pictures of less contrast are blank.
inline constexpr double kBlankContrast = 2.0;

// "Graphics" / "OpenGL 4.1 driver": FAIL below 4.1, WARN on a software
// renderer, else PASS.
CheckResult glDriverCheck(const GlInfo& gl);
// "System" / "Computer": WARN with some but less than 3.5 GB of memory.
CheckResult computerCheck(const SystemInfo& info);
// "System" / "Displays", always PASS.
CheckResult displaysCheck(const SystemInfo& info, int32_t windowW, int32_t windowH,
                          int32_t framebufferW, int32_t framebufferH, float scale);
// "Files" / name: writes a small UTF-8 file in the folder (made first),
// reads it back and removes it.
CheckResult fileWriteCheck(const std::string& name, const std::filesystem::path& folder);
// "Rendering" / look from what its frames gave: FAIL on a GL error or a
// blank picture, WARN when slow and otherwise fine.
CheckResult lookCheck(const std::string& look, double msPerFrame, uint32_t glError,
                      double contrast);

// The spread of the luminance over every 4th pixel of every 4th row of an
// RGBA picture; 0 for a uniform one.
double pictureContrast(const unsigned char* rgba, int32_t width, int32_t height);
// The picture's name with every byte but ASCII letters and digits made "-",
// and ".png".
std::string shotFileName(const std::string& name);

using MapLoader = std::function<bool(Network&, const std::string&, std::string*)>;
// "Files" / "Save and open a map (Unicode name)": saves the town at path and
// loads it back with load (the map reader unless given); PASS when both
// worked and the roads and nodes match in number.
CheckResult saveAndOpenCheck(const Network& town, const std::filesystem::path& path,
                             const MapLoader& load = {});
// "Files" / "Blueprint preview": the map's plan picture at 512 px as a PNG.
CheckResult previewCheck(const Network& town, const std::filesystem::path& png);

using ExportRunner = std::function<ExportOutcome(const ExportJobData&)>;
// "Exports" / the format's name: the town in that format into the folder as
// "Test town" + extension, with the export job unless run is given.
CheckResult exportCheck(const Network& town, const GeoCache& cache, int32_t formatIndex,
                        const std::filesystem::path& folder, const std::string& root,
                        const ExportRunner& run = {});
// "Exports" / "Import the OpenDRIVE again".
CheckResult importBackCheck(const std::filesystem::path& xodr);
// "Assets" / "3D models": WARN when the catalogue holds none.
CheckResult modelsCheck(size_t models, const std::string& root);

// Milliseconds since a steadySeconds reading.
double millisecondsSince(double startSeconds);

}  // namespace tarvane
