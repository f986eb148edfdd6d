/*
 * Lays out the map that the self-test later draws, saves and exports, from fixed positions and
 * sizes. The terrain is shaped first, then come the grid, its roads, signals and buildings, and
 * last the tunnel road. Objects made here by hand take their ids from town.nextId.
 */
#include "selftest/test_town.h"

#include <cmath>

#include "geometry/terrain_edit.h"
#include "model/enums.h"
#include "model/lane_presets.h"
#include "render/asset_catalog.h"

namespace tarvane {

Profile presetByName(const std::string& name) {
  const std::vector<Profile> presets = builtinLanePresets();
  for (const Profile& p : presets)
    if (p.name == name) return p;
  // The preset list must not be empty, as front() of an empty vector is undefined.
  return presets.front();
}

void buildTestTown(Network& town) {
  Terrain& terrain = town.terrain;
  terrain.originX = -600.0f;
  terrain.originZ = -600.0f;
  terrain.resize(1200.0f, 1200.0f);
  terrainBrushOp(terrain, vec2(380.0f, -380.0f), 140.0f, kTerrainRaise, 30.0f, 0.0f);
  float* heights = terrain.mutableHeights();
  float* water = terrain.mutableWater();
  for (int32_t z = 0; z < terrain.resZ; ++z)
    for (int32_t x = 0; x < terrain.resX; ++x) {
      const float px = terrain.originX + float(x) * terrain.cell;
      const float pz = terrain.originZ + float(z) * terrain.cell;
      // The lake is a disc of radius 110 around (-420, 420). The nearest grid corner, (-330, 220),
      // is about 219 away, so no grid node stands in water.
      if (std::hypot(px + 420.0f, pz - 420.0f) >= 110.0f) continue;
      const size_t i = size_t(z) * size_t(terrain.resX) + size_t(x);
      heights[i] = -2.0f;
      water[i] = 0.6f;
    }
  terrain.updateHeightRange();

  uint32_t grid[6][6];
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 6; ++c)
      grid[r][c] = town.addNode(vec3(110.0f * float(c) - 330.0f, 0.0f, 110.0f * float(r) - 330.0f));
  const Profile avenue = presetByName("Avenue 4-lane divided");
  const Profile street = presetByName("2-lane street");
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 6; ++c) {
      // Goes by the road's first node, so side streets get trees too: the road from row 1, column
      // 0 to column 1 is a street with trees.
      const bool trees = c == 0 || c == 3 || r == 0 || r == 3;
      auto plant = [&](uint32_t id) {
        if (Road* road = town.findRoad(id)) road->treesLeft = road->treesRight = trees;
      };
      if (c < 5)
        plant(town.addRoad(grid[r][c], grid[r][c + 1], (r == 0 || r == 3) ? avenue : street));
      if (r < 5)
        plant(town.addRoad(grid[r][c], grid[r + 1][c], (c == 0 || c == 3) ? avenue : street));
    }
  // Done before the tunnel road's end nodes exist, so those get no signals.
  for (size_t i = 0; i < town.nodes.size(); i += 2) town.nodes[i].control = ControlSignals;

  int32_t k = 0;
  for (const AssetEntry& entry : AssetCatalog::entries()) {
    if (k == 16) break;
    if (entry.id.find(kBuildingsKitFolder) == std::string::npos) continue;
    Prop prop;
    prop.id = town.nextId++;
    prop.model = entry.id;
    // Sixteen places in a 4 x 4 pattern: k = 5 gives (-125, -125), which is 15 m inside the grid
    // lines at -110. k grows on a match only, so skipped entries leave no gap.
    prop.pos = vec3(float(k % 4) * 110.0f - 235.0f, 0.0f, float(k / 4) * 110.0f - 235.0f);
    town.props.push_back(prop);
    ++k;
  }

  const uint32_t west = town.addNode(vec3(250.0f, 0.0f, -380.0f));
  const uint32_t east = town.addNode(vec3(520.0f, 0.0f, -380.0f));
  Tunnel tunnel;
  tunnel.road = town.addRoad(west, east, street);
  tunnel.id = town.nextId++;
  // The end nodes are 270 m apart, so 70 m of open road remain on either side of the tunnel.
  tunnel.s0 = 70.0f;
  tunnel.s1 = 200.0f;
  town.tunnels.push_back(tunnel);
}

}  // namespace tarvane
