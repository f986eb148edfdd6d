#pragma once

// Putting underlays on the map: coordinates of a fixed list of EPSG systems
// to map points through the map's georeference, a raster's affine
// transform, a point cloud's map positions, and an elevation model onto
// the terrain grid.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "import/underlay_records.h"
#include "model/types.h"

namespace tarvane {

class Network;

// The map point (y 0) of file coordinates (x, y) in the EPSG system code:
// Web Mercator (3857, 900913), degrees (4326, 4258), UTM north (32601..32660,
// 25828..25838) or south (32701..32760). False for other codes and on a map
// without a georeference.
bool epsgToMap(const Network& map, int32_t code, double x, double y, vec3& out);

// The affine (x = a0 + a1 col + a2 row, z = a3 + a4 col + a5 row) that puts
// the raster on the map: by its georeference when it converts, else centred
// on the terrain grid; note, when given, says which and why.
void placeUnderlayRaster(const Network& map, const UnderlayRaster& raster,
                         std::array<double, 6>& affine, std::string* note = nullptr);

// The map positions of all the cloud's points, in its order.
void placeUnderlayPoints(const Network& map, const PointCloud& cloud, std::vector<vec3>& positions,
                         std::string* note = nullptr);

// Writes the raster's heights plus offset, sampled bilinearly at each grid
// sample inside it, into the terrain; samples near no-data keep theirs.
// Returns the number of samples set.
int32_t applyElevationToTerrain(Network& map, const UnderlayRaster& raster,
                                const std::array<double, 6>& affine, float offset);

}  // namespace tarvane
