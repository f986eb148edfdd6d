#pragma once

// The small maps that the renderer's picture tests draw, the off-screen
// target they draw into and the comparison with committed references.
// Windowed tests only (GL calls).

#include <glad/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "geometry/geo_cache.h"
#include "model/lane_presets.h"
#include "model/network.h"
#include "render/asset_catalog.h"
#include "render/camera.h"
#include "render/rgba_image.h"
#include "render/ui/renderer.h"
#include "support/gl_test_window.h"
#include "support/golden.h"

namespace tarvane {

inline constexpr int32_t kShotWidth = 640;
inline constexpr int32_t kShotHeight = 400;

inline Profile presetProfile(const std::string& name) {
  for (const Profile& p : builtinLanePresets())
    if (p.name == name) return p;
  return builtinLanePresets().front();
}

// One started renderer on the laid-out assets (and the scanned catalogue)
// for every picture test of the binary; started once, never shut down.
// The mesh hooks are put back each time, since other tests' renderers
// remove them when they shut down.
inline Renderer& fixtureRenderer() {
  static Renderer* renderer = nullptr;
  const std::string assets = std::string(TARVANE_BIN_DIR) + "/assets";
  // Tests of the catalogue scan folders of their own; the same folder
  // scanned again gives the same indices, so cached models stay right.
  if (AssetCatalog::root() != assets) AssetCatalog::scan(assets);
  if (!renderer) {
    renderer = new Renderer();
    std::string error;
    EXPECT_TRUE(renderer->init(assets, &error)) << error;
    // llvmpipe filters anisotropically about a hundred times slower than
    // not at all; the pictures do without it.
    const bool anisotropic =
        GLAD_GL_ARB_texture_filter_anisotropic || GLAD_GL_EXT_texture_filter_anisotropic;
    for (GLuint texture : {renderer->albedoArray, renderer->normalArray}) {
      if (!anisotropic) break;
      glBindTexture(GL_TEXTURE_2D_ARRAY, texture);
      glTexParameterf(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_ANISOTROPY, 1.0f);
    }
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    if (anisotropic && renderer->decalTexture) {
      glBindTexture(GL_TEXTURE_2D, renderer->decalTexture);
      glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY, 1.0f);
      glBindTexture(GL_TEXTURE_2D, 0);
    }
  }
  setGpuMeshHooks({uploadMeshGl, uploadDecalsGl, releaseMeshGl});
  return *renderer;
}

// The geometry of the map, uploaded through the started renderer.
inline GeoCache uploadedCache(const Network& net) {
  fixtureRenderer();
  GeoCache cache;
  cache.update(net);
  return cache;
}

// A 192 m square grid of 2 m cells centred on the origin.
inline void smallGrid(Terrain& t) {
  t.resX = t.resZ = 97;
  t.cell = 2.0f;
  t.originX = t.originZ = -96.0f;
}

// Ground with a hill to the north-east and a lake in a hollow to the
// south-west; no roads.
inline Network hillAndLakeMap() {
  Network net;
  Terrain& t = net.terrain;
  smallGrid(t);
  float* h = t.mutableHeights();
  float* w = t.mutableWater();
  for (int32_t z = 0; z < t.resZ; ++z)
    for (int32_t x = 0; x < t.resX; ++x) {
      const float px = t.originX + float(x) * t.cell, pz = t.originZ + float(z) * t.cell;
      const float hill = 14.0f * std::exp(-((px - 35) * (px - 35) + (pz + 30) * (pz + 30)) / 600);
      const float hollow = 4.0f * std::exp(-((px + 40) * (px + 40) + (pz - 35) * (pz - 35)) / 500);
      const size_t i = size_t(z) * size_t(t.resX) + size_t(x);
      h[i] = hill - hollow;
      if (h[i] < -0.3f) w[i] = -0.3f;
    }
  t.updateHeightRange();
  return net;
}

struct StreetFixture {
  Network net;
  uint32_t straight = 0;  // the road along the south edge
  uint32_t raised = 0;    // the road on piers along the north edge
  uint32_t tNode = 0;     // the junction of the T
  uint32_t stem = 0;      // the T's stem road
};

// Flat ground with a straight road, a T junction of "2-lane street" roads,
// a raised road on piers, a sign, a decal, a tree and a street light.
inline StreetFixture streetMap() {
  StreetFixture f;
  Network& net = f.net;
  smallGrid(net.terrain);
  const Profile street = presetProfile("2-lane street");
  f.straight = net.addRoad(net.addNode({-90, 0, 55}), net.addNode({90, 0, 55}), street);

  const uint32_t west = net.addNode({-70, 0, 0});
  f.tNode = net.addNode({0, 0, 0});
  const uint32_t east = net.addNode({70, 0, 0});
  const uint32_t south = net.addNode({0, 0, 40});
  net.addRoad(west, f.tNode, street);
  net.addRoad(f.tNode, east, street);
  f.stem = net.addRoad(f.tNode, south, street);

  f.raised = net.addRoad(net.addNode({-80, 7, -55}), net.addNode({80, 7, -55}), street);
  for (float s : {40.0f, 80.0f, 120.0f}) {
    Pier pier;
    pier.id = net.nextId++;
    pier.road = f.raised;
    pier.s = s;
    net.piers.push_back(pier);
  }

  Sign sign;
  sign.id = net.nextId++;
  sign.road = f.straight;
  sign.s = 60.0f;
  sign.lateral = 7.0f;
  net.signs.push_back(sign);

  Decal decal;
  decal.id = net.nextId++;
  decal.road = f.stem;
  decal.s = 20.0f;
  decal.t = 1.7f;
  decal.length = 5.0f;
  net.decals.push_back(decal);

  net.props.push_back({.id = net.nextId++, .model = "tree_oak", .pos = {25, 0, 20}, .scale = 4});
  net.props.push_back(
      {.id = net.nextId++, .model = "light-square", .pos = {-20, 0, 8}, .yaw = 90, .scale = 1});
  return f;
}

// The cameras of the reference pictures.
inline Camera perspectiveCamera() {
  Camera c;
  c.target = {0, 0, 0};
  c.distance = 170.0f;
  c.pitch = glm::radians(20.0f);  // the horizon and some sky in the top rows
  return c;
}

inline Camera planCamera() {
  Camera c;
  c.topView = true;
  c.yaw = 0.0f;
  c.orthoHalfHeight = 100.0f;
  return c;
}

// A 640 x 400 colour target (with depth) that frames are resolved into.
class OffscreenTarget {
 public:
  OffscreenTarget(int32_t width = kShotWidth, int32_t height = kShotHeight)
      : width_(width), height_(height) {
    glGenFramebuffers(1, &fbo_);
    glGenRenderbuffers(1, &colour_);
    glBindRenderbuffer(GL_RENDERBUFFER, colour_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  ~OffscreenTarget() {
    glDeleteFramebuffers(1, &fbo_);
    glDeleteRenderbuffers(1, &colour_);
  }
  OffscreenTarget(const OffscreenTarget&) = delete;
  OffscreenTarget& operator=(const OffscreenTarget&) = delete;

  uint32_t framebuffer() const { return fbo_; }
  RgbaImage read() const {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    RgbaImage image = readFramebuffer(width_, height_);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return image;
  }

 private:
  int32_t width_, height_;
  GLuint fbo_ = 0, colour_ = 0;
};

// Reference pictures: llvmpipe is steady on one Mesa version, not across
// versions, so at most 1 % of the pixels may be off by more than 20 in a
// channel. TARVANE_UPDATE_GOLDEN=1 (scripts/update-goldens.sh) rewrites
// them; look at every rewritten picture before committing it.
inline constexpr int32_t kReferenceTolerance = 20;
inline constexpr double kReferenceBadShare = 0.01;

inline void expectMatchesReference(const RgbaImage& actual, const std::string& referencePng,
                                   const std::string& name) {
  if (updatingGoldens()) actual.savePng(referencePng);
  const ImageComparison c =
      compareWithPng(actual, referencePng, kReferenceTolerance, kReferenceBadShare, name);
  EXPECT_TRUE(c.same) << name << ": " << c.message;
}

}  // namespace tarvane
