#pragma once

// A small map for picking and dragging: a T junction, a bridge with a pier
// and a barrier over a lower road, a road in a tunnel, a sign, a decal, an
// area, a prop and a hill, with its geometry cached and a fixed view.

#include <cmath>

#include "geometry/geo_cache.h"
#include "model/network.h"
#include "render/camera.h"
#include "support/builders.h"
#include "tools/picking.h"

namespace tarvane {

struct PickMap {
  Network net;
  GeoCache cache;
  uint32_t centre = 0, west = 0, east = 0, south = 0;  // the T junction's nodes
  uint32_t roadW = 0, roadE = 0, roadS = 0;
  uint32_t bridge = 0, under = 0, tunnelRoad = 0;
  uint32_t sign = 0, decal = 0, area = 0, prop = 0, pier = 0, barrier = 0, tunnel = 0;
  Camera camera;
  vec2 viewport{1280.0f, 720.0f};

  // Lane 0's centre on a road at s, on the cached curve.
  vec3 onRoad(uint32_t road, float s, float t) const {
    const CurveFrame f = cache.findRoad(road)->curve.frameAt(s);
    return f.pos + f.lateral * t;
  }
  // The picking scene of this map from the fixed camera.
  PickScene scene() const {
    PickScene out;
    out.network = &net;
    out.cache = &cache;
    out.camera = camera;
    out.viewport = viewport;
    return out;
  }
  float laneCentre(uint32_t road, int32_t lane) const {
    return net.findRoad(road)->profile.laneCenterOffset(lane, 0.0f);
  }

  explicit PickMap(bool hill = true) {
    cache.gpuUpload = false;
    centre = net.addNode(vec3(0.0f));
    west = net.addNode(vec3(-60.0f, 0.0f, 0.0f));
    east = net.addNode(vec3(60.0f, 0.0f, 0.0f));
    south = net.addNode(vec3(0.0f, 0.0f, 60.0f));
    roadW = net.addRoad(west, centre, driving(2));
    roadE = net.addRoad(centre, east, driving(2));
    roadS = net.addRoad(centre, south, driving(2));
    bridge = net.addRoad(net.addNode(vec3(-60.0f, 8.0f, -60.0f)),
                         net.addNode(vec3(60.0f, 8.0f, -60.0f)), driving(2));
    under = net.addRoad(net.addNode(vec3(0.0f, 0.0f, -100.0f)),
                        net.addNode(vec3(0.0f, 0.0f, -30.0f)), driving(2));
    tunnelRoad = net.addRoad(net.addNode(vec3(100.0f, 0.0f, -100.0f)),
                             net.addNode(vec3(200.0f, 0.0f, -100.0f)), driving(2));
    pier = net.nextId;
    net.piers.push_back(Pier{net.nextId++, bridge, 30.0f, 0.0f, 1.0f});
    barrier = net.nextId;
    Barrier b;
    b.id = net.nextId++;
    b.road = bridge;
    b.kind = 0;
    b.s0 = 80.0f;
    b.s1 = 100.0f;
    net.barriers.push_back(b);
    tunnel = net.nextId;
    net.tunnels.push_back(Tunnel{net.nextId++, tunnelRoad, 20.0f, 80.0f, 10.0f, false});
    sign = net.nextId;
    net.signs.push_back(Sign{net.nextId++, roadW, 30.0f,
                             net.findRoad(roadW)->profile.laneCenterOffset(0, 30.0f), 1, 0, 50.0f});
    decal = addLaneDecal(net, roadE, 30.0f);
    area = net.nextId;
    Area a;
    a.id = net.nextId++;
    a.road = roadS;
    a.pts = {vec2(25.0f, -10.0f), vec2(45.0f, -10.0f), vec2(45.0f, 10.0f), vec2(25.0f, 10.0f)};
    net.areas.push_back(a);
    prop = net.nextId;
    Prop p;
    p.id = net.nextId++;
    p.model = "box";
    p.pos = vec3(-60.0f, 0.0f, 0.0f);  // on the west end node
    net.props.push_back(p);
    if (hill) {
      // A 40 m hill around (300, 300).
      float* h = net.terrain.mutableHeights();
      for (int32_t z = 0; z < net.terrain.resZ; ++z)
        for (int32_t x = 0; x < net.terrain.resX; ++x) {
          const float px = net.terrain.originX + float(x) * net.terrain.cell - 300.0f;
          const float pz = net.terrain.originZ + float(z) * net.terrain.cell - 300.0f;
          h[z * net.terrain.resX + x] =
              40.0f * std::exp(-(px * px + pz * pz) / (2.0f * 60.0f * 60.0f));
        }
      net.terrain.updateHeightRange();
    }
    cache.update(net);
    camera.target = vec3(0.0f, 0.0f, -20.0f);
    camera.yaw = 0.0f;
    camera.pitch = glm::radians(60.0f);
    camera.distance = 250.0f;
  }
};

// Bounds of the prop model "box": 2 m on each side, standing on its origin.
inline bool boxBounds(const std::string& model, vec3& min, vec3& max, float& scale) {
  if (model != "box") return false;
  min = vec3(-1.0f, 0.0f, -1.0f);
  max = vec3(1.0f, 2.0f, 1.0f);
  scale = 1.0f;
  return true;
}

}  // namespace tarvane
