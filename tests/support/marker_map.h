#pragma once

// A small map for node markers, seen straight down at a chosen scale: a
// junction J with arms to the dead ends W and E and to the road point S,
// which runs on to the dead end F; a lone node L; W stands 6 cm and E 4 cm
// above the ground.

#include "geometry/geo_cache.h"
#include "model/network.h"
#include "render/camera.h"
#include "support/builders.h"

namespace tarvane {

struct MarkerMap {
  Network net;
  GeoCache cache;
  uint32_t junction = 0, west = 0, east = 0, south = 0, far = 0, lone = 0;
  vec2 viewport{1280.0f, 720.0f};

  MarkerMap() {
    cache.gpuUpload = false;
    junction = net.addNode(vec3(0.0f));
    west = net.addNode(vec3(-60.0f, 0.06f, 0.0f));
    east = net.addNode(vec3(60.0f, 0.04f, 0.0f));
    south = net.addNode(vec3(0.0f, 0.0f, 60.0f));
    far = net.addNode(vec3(0.0f, 0.0f, 120.0f));
    lone = net.addNode(vec3(80.0f, 0.0f, 100.0f));
    net.addRoad(west, junction, driving(2));
    net.addRoad(junction, east, driving(2));
    net.addRoad(junction, south, driving(2));
    net.addRoad(south, far, driving(2));
    cache.update(net);
  }

  // The plan view over the map where 10 m spans that many pixels.
  Camera topCamera(float pixelsPer10m) const {
    Camera c;
    c.topView = true;
    c.yaw = 0.0f;
    c.target = vec3(10.0f, 0.0f, 50.0f);
    c.orthoHalfHeight = viewport.y * 10.0f / (2.0f * pixelsPer10m);
    return c;
  }
};

}  // namespace tarvane
