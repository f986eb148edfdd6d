#include <glad/gl.h>

#include <algorithm>

#include "export/sensor_tables.h"
#include "geometry/geo_cache.h"
#include "model/network.h"
#include "render/ui/renderer.h"

namespace tarvane {

namespace {

// Surface categories of the G-buffer that are set from outside the shader;
// the composite picks fills and outlines by them.
constexpr float kCatNeighbour = 0.05f;
constexpr float kCatSkirt = 0.11f;
constexpr float kCatTerrain = 0.15f;
constexpr float kCatWater = 0.24f;
constexpr float kCatWaterPreview = 0.27f;
constexpr int32_t kClassTerrain = 10;
constexpr int32_t kClassGround = 25;

void setMat4(Renderer& r, uint32_t program, const char* name, const glm::mat4& m) {
  glUniformMatrix4fv(r.uniformLocation(program, name), 1, GL_FALSE, &m[0][0]);
}

// 1 selected, 2 hovered, 0 neither; selection wins.
void allocateTexture(GLuint texture, GLint internalFormat, GLenum format, GLenum type,
                     int32_t width, int32_t height) {
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, format, type, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

}  // namespace

std::array<glm::vec3, 29> semanticPalette() {
  std::array<glm::vec3, 29> palette{};
  for (int32_t i = 0; i < 29; ++i) {
    const SemanticClass& c = semanticClass(i);
    palette[std::size_t(i)] = glm::vec3(c.colour[0], c.colour[1], c.colour[2]) / 255.0f;
  }
  return palette;
}

namespace {

// The G-buffer follows the frame size.
void sizeGBuffer(Renderer& r, int32_t width, int32_t height) {
  if (r.gbufFramebuffer == 0) {
    glGenFramebuffers(1, &r.gbufFramebuffer);
    glGenTextures(1, &r.gbufNormal);
    glGenTextures(1, &r.gbufHeightClass);
    glGenTextures(1, &r.gbufDepth);
  }
  if (width == r.gbufWidth && height == r.gbufHeight) return;
  allocateTexture(r.gbufNormal, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, width, height);
  allocateTexture(r.gbufHeightClass, GL_RG32F, GL_RG, GL_FLOAT, width, height);
  allocateTexture(r.gbufDepth, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, width, height);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, r.gbufFramebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, r.gbufNormal, 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, r.gbufHeightClass, 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, r.gbufDepth, 0);
  r.gbufWidth = width;
  r.gbufHeight = height;
}

// G-buffer pass, first the solids: the cleared G-buffer, then the ground, the
// terrain, the neighbour maps, the road and junction surfaces and the tool
// preview through the solid program.
void drawGBufferSolids(Renderer& r, int32_t width, int32_t height, const Network& network,
                       const GeoCache& cache, const Highlight& highlight, const glm::mat4& viewProj,
                       const FrustumPlanes& planes, float clip) {
  glBindFramebuffer(GL_FRAMEBUFFER, r.gbufFramebuffer);
  const GLenum drawBuffers[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
  glDrawBuffers(2, drawBuffers);
  glViewport(0, 0, width, height);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDisable(GL_MULTISAMPLE);

  const uint32_t solid = r.gbufSolidProgram;
  glUseProgram(solid);
  setMat4(r, solid, "uVP", viewProj);
  setMat4(r, solid, "uModel", glm::mat4(1.0f));
  glUniform1f(r.uniformLocation(solid, "uClipY"), clip);
  glUniform4f(r.uniformLocation(solid, "uHighlight"), 0.0f, 0.0f, 0.0f, 0.0f);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(2.0f, 4.0f);
  glUniform1i(r.uniformLocation(solid, "uGround"), 0);
  glUniform1f(r.uniformLocation(solid, "uCat"), kCatSkirt);
  glUniform1i(r.uniformLocation(solid, "uSem"), kClassGround);
  if (drawable(r.ground, planes)) drawMesh(r.ground);
  glUniform1f(r.uniformLocation(solid, "uCat"), kCatTerrain);
  glUniform1i(r.uniformLocation(solid, "uSem"), kClassTerrain);
  r.setTunnelUniforms(solid, cache);
  glUniform1i(r.uniformLocation(solid, "uGround"), 1);
  for (std::size_t i = 0; i < cache.groundTiles.size(); ++i) {
    const GpuMesh& tile = r.terrainTileMesh(cache, i, network.terrain.cell);
    if (drawable(tile, planes)) drawMesh(tile);
  }
  glUniform1i(r.uniformLocation(solid, "uGround"), 0);
  glUniform1f(r.uniformLocation(solid, "uCat"), kCatNeighbour);
  if (r.neighbourMeshes)
    for (const GpuMesh& m : *r.neighbourMeshes)
      if (drawable(m, planes)) drawMesh(m);
  glDisable(GL_POLYGON_OFFSET_FILL);
  // From here on the shader derives both from the material.
  glUniform1f(r.uniformLocation(solid, "uCat"), -1.0f);
  glUniform1i(r.uniformLocation(solid, "uSem"), -1);

  r.updateChunks(cache);
  int32_t lastCode = -1;
  auto setCode = [&](int32_t code) {
    if (code == lastCode) return;
    glUniform4f(r.uniformLocation(solid, "uHighlight"), 0.0f, 0.0f, 0.0f, float(code));
    lastCode = code;
  };
  // The linework shader takes the highlight as a code: 1 selected, 2 hovered.
  r.drawRoadSolids(cache, planes, highlight, false, [&](const glm::vec4& colour) {
    setCode(colour.a > 0.3f ? 1 : (colour.a > 0.1f ? 2 : 0));
  });
  glUniform4f(r.uniformLocation(solid, "uHighlight"), 0.0f, 0.0f, 0.0f, 0.0f);
  if (drawable(r.previewSolid, planes)) drawMesh(r.previewSolid);
}

// G-buffer pass, then the layers: water, the painted decals and the models.
void drawGBufferLayers(Renderer& r, const GeoCache& cache, const glm::mat4& viewProj,
                       const FrustumPlanes& planes, float clip) {
  const uint32_t water = r.gbufWaterProgram;
  glUseProgram(water);
  setMat4(r, water, "uVP", viewProj);
  glUniform1f(r.uniformLocation(water, "uClipY"), clip);
  glUniform1f(r.uniformLocation(water, "uCat"), kCatWater);
  for (const GpuMesh& tile : cache.waterTiles)
    if (drawable(tile, planes)) drawMesh(tile);
  if (r.waterPreview && drawable(*r.waterPreview, planes)) {
    glUniform1f(r.uniformLocation(water, "uCat"), kCatWaterPreview);
    drawMesh(*r.waterPreview);
  }

  const uint32_t decal = r.gbufDecalProgram;
  glUseProgram(decal);
  setMat4(r, decal, "uVP", viewProj);
  glUniform1f(r.uniformLocation(decal, "uClipY"), clip);
  glUniform1i(r.uniformLocation(decal, "uAtlas"), 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, r.decalTexture);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(-1.0f, -4.0f);
  if (r.chunked) {
    for (const auto& [key, chunk] : r.chunks)
      if (drawable(chunk.paint, planes)) drawMesh(chunk.paint);
  } else {
    for (const auto& [id, geo] : cache.roads)
      if (drawable(geo.gpuPaint, planes)) drawMesh(geo.gpuPaint);
    for (const auto& [id, junction] : cache.junctions)
      if (drawable(junction.gpuPaint, planes)) drawMesh(junction.gpuPaint);
  }
  if (drawable(cache.decalGpu, planes)) drawMesh(cache.decalGpu);
  if (drawable(r.previewPaint, planes)) drawMesh(r.previewPaint);
  glDisable(GL_POLYGON_OFFSET_FILL);

  const uint32_t model = r.gbufModelProgram;
  glUseProgram(model);
  setMat4(r, model, "uVP", viewProj);
  glUniform1f(r.uniformLocation(model, "uClipY"), clip);
  r.drawProps(false, planes);
}

// Composite pass: fills, outlines and contours from the
// G-buffer in one full-screen triangle.
void drawComposite(Renderer& r, const Camera& camera, int32_t width, int32_t height,
                   const RenderSettings& settings, float clip) {
  glBindFramebuffer(GL_FRAMEBUFFER, r.targetFramebuffer);
  glViewport(0, 0, width, height);
  glDisable(GL_DEPTH_TEST);
  const uint32_t composite = r.compositeProgram;
  glUseProgram(composite);
  const std::pair<uint32_t, const char*> inputs[] = {
      {r.gbufNormal, "uN"}, {r.gbufHeightClass, "uH"}, {r.gbufDepth, "uD"}};
  for (int32_t unit = 0; unit < 3; ++unit) {
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_2D, inputs[unit].first);
  }
  glUniform1i(r.uniformLocation(composite, "uN"), 0);
  glUniform1i(r.uniformLocation(composite, "uH"), 1);
  glUniform1i(r.uniformLocation(composite, "uD"), 2);
  glUniform1i(r.uniformLocation(composite, "uPersp"), r.topView ? 0 : 1);
  glUniform1f(r.uniformLocation(composite, "uNear"),
              r.topView ? 1.0f : std::clamp(0.01f * camera.distance, 0.05f, 2.0f));
  glUniform1f(r.uniformLocation(composite, "uFar"), kCameraFar);
  glUniform1f(r.uniformLocation(composite, "uPxPerM"), r.pixelsPerMetre);
  glUniform1f(r.uniformLocation(composite, "uClipY"), clip);
  glUniform1i(r.uniformLocation(composite, "uClipOn"), settings.clipOn ? 1 : 0);
  glUniform1i(r.uniformLocation(composite, "uDark"), settings.blueprintDark ? 1 : 0);
  glUniform1i(r.uniformLocation(composite, "uSemantic"), settings.semantic ? 1 : 0);
  if (settings.semantic) {
    const std::array<glm::vec3, 29> palette = semanticPalette();
    glUniform3fv(glGetUniformLocation(composite, "uPal"), GLsizei(palette.size()), &palette[0].x);
  }
  glBindVertexArray(r.emptyVao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glEnable(GL_DEPTH_TEST);
}

}  // namespace

void Renderer::renderLinework(const Camera& camera, int32_t width, int32_t height,
                              const Network& network, const GeoCache& cache,
                              const RenderSettings& settings, const Highlight& highlight,
                              const glm::mat4& viewProj) {
  sizeGBuffer(*this, width, height);
  const float clip = settings.clipOn ? settings.clipY : 1e9f;
  const FrustumPlanes planes = frustumPlanes(viewProj);
  drawGBufferSolids(*this, width, height, network, cache, highlight, viewProj, planes, clip);
  drawGBufferLayers(*this, cache, viewProj, planes, clip);
  drawComposite(*this, camera, width, height, settings, clip);
  if (!settings.semantic) {
    drawLines(viewProj, width, height, gbufDepth);
    if (underlayList && !underlayList->empty())
      drawUnderlays(viewProj, settings.blueprintDark ? 2 : 1);
  }
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(0);
  glUseProgram(0);
}

}  // namespace tarvane
