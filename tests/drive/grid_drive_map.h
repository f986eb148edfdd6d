#pragma once

// The 2,000-road street grid with its terrain resized to cover it, built
// once per benchmark program: the cache's own build is not what is measured.

#include "geometry/grid_map.h"
#include "support/drive_maps.h"

namespace tarvane {

inline DriveMap& gridDriveMap() {
  static DriveMap* map = [] {
    auto* m = new DriveMap;
    m->net = gridMap(kGridRoads);
    m->net.terrain.originX = -100.0f;
    m->net.terrain.originZ = -100.0f;
    m->net.terrain.resize(2200.0f, 2200.0f);
    m->geo.threads = 0;
    m->update();
    return m;
  }();
  return *map;
}

}  // namespace tarvane
