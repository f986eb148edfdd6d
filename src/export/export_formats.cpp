/*
 * Answers what an export format is called in the menu and in the popup and how its path ends, from
 * three tables that share one index. An index outside the tables gives an empty string, never a
 * null pointer.
 */
#include "export/export_formats.h"

#include <iterator>

namespace tarvane {

namespace {

// The position is the format's number, so a new format needs its entry at the same place in all
// three tables.
constexpr const char* kExportFormatNames[] = {
    "glTF binary (.glb)...",
    "glTF (.gltf + .bin)...",
    "Wavefront OBJ (.obj)...",
    "Heightmap (16-bit PNG + RAW)...",
    "OpenDRIVE (.xodr)...",
    "OpenSCENARIO (.xosc + .xodr)...",
    "Perception ground truth (.json)...",
    "Lanelet2 (.osm)...",
    "CommonRoad (.xml)...",
    "SUMO network (.net.xml)...",
    "USD scene (.usda)...",
    "OpenSCENARIO 2.0 (.osc)...",
};
// Catches a missing or extra entry, but not two entries in swapped order.
static_assert(std::size(kExportFormatNames) == kExportFormatCount);

constexpr const char* kExportFormatTitles[] = {
    "glTF binary (.glb)",
    "glTF (.gltf + .bin)",
    "Wavefront OBJ (.obj)",
    "Heightmap (16-bit PNG + .r16 + .json)",
    "OpenDRIVE road network (.xodr)",
    "OpenSCENARIO scenario (.xosc + .xodr)",
    "Perception ground truth (.semantics.json)",
    "Lanelet2 map (.osm)",
    "CommonRoad scenario (.cr.xml)",
    "SUMO network (plain XML + .netccfg)",
    "USD scene (.usda)",
    "OpenSCENARIO 2.0 (.osc + .xodr, draft)",
};
static_assert(std::size(kExportFormatTitles) == kExportFormatCount);

// Unlike the names, these include the full double endings, such as ".cr.xml" for index 8.
constexpr const char* kExportFormatExtensions[] = {
    ".glb", ".gltf",   ".obj",     ".png",  ".xodr", ".xosc", ".semantics.json",
    ".osm", ".cr.xml", ".netccfg", ".usda", ".osc",
};
static_assert(std::size(kExportFormatExtensions) == kExportFormatCount);

bool isExportFormatIndex(int32_t index) { return index >= 0 && index < kExportFormatCount; }

}  // namespace

const char* exportFormatName(int32_t index) {
  return isExportFormatIndex(index) ? kExportFormatNames[index] : "";
}

const char* exportFormatTitle(int32_t index) {
  return isExportFormatIndex(index) ? kExportFormatTitles[index] : "";
}

const char* exportFormatExtension(int32_t index) {
  return isExportFormatIndex(index) ? kExportFormatExtensions[index] : "";
}

// Splits the formats into 0 to 3, 4 and 5, 6 alone, and 7 to 11. The numbers are positions in the
// tables and must move when a format is inserted before them.
bool exportGroupStartsAt(int32_t index) { return index == 4 || index == 6 || index == 7; }

}  // namespace tarvane
