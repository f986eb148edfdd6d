#include "export/export_formats.h"

#include <iterator>

namespace tarvane {

namespace {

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
static_assert(std::size(kExportFormatNames) == kExportFormatCount);

}  // namespace

const char* exportFormatName(int32_t index) {
  return index >= 0 && index < kExportFormatCount ? kExportFormatNames[index] : "";
}

bool exportGroupStartsAt(int32_t index) { return index == 4 || index == 6 || index == 7; }

}  // namespace tarvane
