/*
 * Draws the 3D scene for a shadow pass or a colour pass, and guide lines over it. drawScene culls
 * with planes taken from the given matrix and goes through ground, underlays, roads, paint,
 * overlays, props and water in that order, since later layers rely on the depth and GL state left
 * by earlier ones. A shadow pass swaps in depth programs and leaves out underlays, paint and
 * water. Road chunks are brought up to date on the way, before the layers that read them.
 * drawLines works apart from this, with its own buffers.
 */
#include <glad/gl.h>

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

#include "geometry/geo_cache.h"
#include "model/network.h"
#include "render/line_mesh.h"
#include "render/ui/renderer.h"

namespace tarvane {

namespace {

// The alpha is the share of white that shade() mixes into the lit colour. drawChunkSolids holds
// the same three values, so change both together or the highlight shifts when a network crosses
// kChunkThreshold.
const glm::vec4 kSelected(1.0f, 1.0f, 1.0f, 0.32f);
const glm::vec4 kHovered(1.0f, 1.0f, 1.0f, 0.13f);
const glm::vec4 kPlain(0.0f);

// Paint of a chunk this much beyond its own extent is too small to see.
constexpr float kChunkPaintReach = 2500.0f;
constexpr float kLodDistance = 700.0f;
constexpr float kLodPixelsPerCell = 0.75f;
constexpr std::size_t kTunnelSegmentStop = 190;

// Id 0 stands for nothing selected or hovered, so it must not match. A selected element keeps its
// colour while hovered.
glm::vec4 highlightOf(uint32_t id, uint32_t selected, uint32_t hovered) {
  if (id != 0 && id == selected) return kSelected;
  if (id != 0 && id == hovered) return kHovered;
  return kPlain;
}

void setMat4(int32_t location, const glm::mat4& m) {
  glUniformMatrix4fv(location, 1, GL_FALSE, &m[0][0]);
}

// Distance from a point to a box, 0 inside it.
float distanceToBox(const glm::vec3& p, const glm::vec3& boxMin, const glm::vec3& boxMax) {
  return glm::length(p - glm::clamp(p, boxMin, boxMax));
}

}  // namespace

void drawMesh(const GpuMesh& mesh) {
  glBindVertexArray(mesh.vao);
  glDrawElements(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_INT, nullptr);
}

bool drawable(const GpuMesh& mesh, const FrustumPlanes& planes) {
  return mesh.indexCount > 0 && boxInFrustum(planes, mesh.boundsMin, mesh.boundsMax);
}

// Roads and junctions are matched against different highlight fields, as a road and a node may
// have the same id. The callback runs before each draw in the unchunked loops and decides itself
// whether the colour matters.
void Renderer::drawRoadSolids(const GeoCache& cache, const FrustumPlanes& planes,
                              const Highlight& highlight, bool shadow,
                              const std::function<void(const glm::vec4&)>& onColour) {
  if (chunked) {
    drawChunkSolids(planes, highlight, shadow, onColour);
    return;
  }
  for (const auto& [id, geo] : cache.roads) {
    if (!drawable(geo.gpuSolid, planes)) continue;
    onColour(highlightOf(id, highlight.selectedRoad, highlight.hoveredRoad));
    drawMesh(geo.gpuSolid);
  }
  for (const auto& [id, junction] : cache.junctions) {
    if (!drawable(junction.gpuSolid, planes)) continue;
    onColour(highlightOf(id, highlight.selectedNode, highlight.hoveredNode));
    drawMesh(junction.gpuSolid);
  }
}

// A point is inside the clip volume when x, y and z lie between -w and w, and each clip coordinate
// is a matrix row times the point. So row 3 plus or minus rows 0, 1 and 2 gives the left, right,
// bottom, top, near and far planes, not negative on the inside. They are not normalised: use the
// sign, not the value as a distance.
FrustumPlanes frustumPlanes(const glm::mat4& m) {
  // Rows of the column-major matrix.
  glm::vec4 r[4];
  for (int i = 0; i < 4; ++i) r[i] = glm::vec4(m[0][i], m[1][i], m[2][i], m[3][i]);
  return {r[3] + r[0], r[3] - r[0], r[3] + r[1], r[3] - r[1], r[3] + r[2], r[3] - r[2]};
}

// Tests the box corner farthest along each plane's normal: if even that lies outside, the whole
// box does. For a normal of (1, 0, -1) it is (max x, max y, min z). A box beyond a frustum corner
// can still pass, which costs a draw but loses nothing.
bool boxInFrustum(const FrustumPlanes& planes, const glm::vec3& boxMin, const glm::vec3& boxMax) {
  if (boxMin.x > boxMax.x) return false;
  for (const glm::vec4& p : planes) {
    const glm::vec3 far(p.x >= 0.0f ? boxMax.x : boxMin.x, p.y >= 0.0f ? boxMax.y : boxMin.y,
                        p.z >= 0.0f ? boxMax.z : boxMin.z);
    if (p.x * far.x + p.y * far.y + p.z * far.z + p.w < 0.0f) return false;
  }
  return true;
}

// Blends clear and overcast tints by f.overcast, then day and night by f.daylight: a full clear
// day gives (0.66, 0.74, 0.84), full night (0.03, 0.04, 0.08) whatever the clouds.
glm::vec3 fogColor(const FrameParams& f) {
  const float d = f.daylight, o = f.overcast;
  return {((1.0f - o) * 0.66f + o * 0.62f) * d + (1.0f - d) * 0.03f,
          ((1.0f - o) * 0.74f + o * 0.64f) * d + (1.0f - d) * 0.04f,
          ((1.0f - o) * 0.84f + o * 0.66f) * d + (1.0f - d) * 0.08f};
}

void Renderer::setFrameUniforms(uint32_t p, const glm::vec3& s, const glm::vec3& camPos,
                                const glm::mat4& lightMatrix, bool shadows, float haze) {
  const FrameParams& f = frameParams;
  const float day = f.daylight, overcast = f.overcast;
  glUniform1f(uniformLocation(p, "uClipY"), f.clipY);
  glUniform3f(uniformLocation(p, "uSunDir"), s.x, s.y, s.z);
  glUniform3f(uniformLocation(p, "uCamPos"), camPos.x, camPos.y, camPos.z);
  setMat4(uniformLocation(p, "uLightVP"), lightMatrix);
  glUniform1i(uniformLocation(p, "uShadows"), shadows ? 1 : 0);
  // The shadow sampler reads texture unit 5, clear of units 0 and 1 that drawScene binds itself.
  glUniform1i(uniformLocation(p, "uShadow"), 5);
  glUniform4f(uniformLocation(p, "uHighlight"), 0.0f, 0.0f, 0.0f, 0.0f);
  glUniform1f(uniformLocation(p, "uFogStart"), f.fogStart);
  const glm::vec3 fog = fogColor(f);
  glUniform3f(uniformLocation(p, "uFogColor"), fog.x, fog.y, fog.z);
  // An orange low sun that turns white-yellow as it climbs.
  const float y = std::max(s.y, 0.0f);
  // For s.y = 0.2, l is 0.5 and intensity is 0.95 * 0.8 + 0.25 = 1.01, so a clear day has a sun of
  // about (1.01, 0.76, 0.59). Intensity stops growing at s.y = 0.25, the colour at 0.4.
  const float l = std::min(1.0f, 2.5f * y);
  const float intensity = 0.95f * std::min(1.0f, 4.0f * y) + 0.25f;
  const glm::vec3 sun = glm::vec3(1.0f, 0.55f + 0.40f * l, 0.3f + 0.56f * l) * intensity *
                        (1.0f - 0.8f * overcast) * day;
  glUniform3f(uniformLocation(p, "uSunColor"), sun.x, sun.y, sun.z);
  const float ambient = 0.88f * day + 0.12f;
  glUniform3f(uniformLocation(p, "uSkyColor"), 0.52f * ambient, 0.62f * ambient, 0.78f * ambient);
  glUniform3f(uniformLocation(p, "uGroundColor"), 0.3f * ambient, 0.3f * ambient, 0.26f * ambient);
  // The factor suits the exponent 1.6 in applyFog: 1.987 to the power 1.6 is 3, and 1 - exp(-3) is
  // 0.95, so at a distance of f.visibility past fogStart the colour is 95 percent fog. Without a
  // visibility the haze setting scales the density.
  glUniform1f(uniformLocation(p, "uFogDensity"),
              f.visibility > 0.0f ? 1.987f / f.visibility : haze * 0.0006f);
}

// Boxes and ranges grow in step, one pair per tunnel, so that the shader finds a tunnel's segments
// by its box index. A tunnel with fewer than two axis points still gets its pair, with a count of
// 0.
TunnelUniforms collectTunnelUniforms(const std::vector<TunnelGeo>& tunnels) {
  TunnelUniforms u;
  for (const TunnelGeo& t : tunnels) {
    if (u.boxes.size() >= kMaxTunnelBoxes || u.segStart.size() >= kTunnelSegmentStop) break;
    const int32_t first = int32_t(u.segStart.size());
    const std::size_t n = t.axis.size();
    if (n >= 2) {
      std::size_t i = 0;
      do {
        const glm::vec3 a = t.axis[i];
        // Joins every fourth axis point and ends on the last: ten points give the segments 0-4,
        // 4-8 and 8-9.
        i = std::min(i + 4, n - 1);
        const glm::vec3 b = t.axis[i];
        u.segStart.push_back(glm::vec4(a, t.radius + 0.55f));
        u.segEnd.push_back(glm::vec4(b, 0.0f));
      } while (i + 1 < n && u.segStart.size() < kMaxTunnelSegments);
    }
    u.boxes.push_back(glm::vec4(t.minX, t.minZ, t.maxX, t.maxZ));
    u.ranges.push_back(glm::ivec2(first, int32_t(u.segStart.size()) - first));
  }
  return u;
}

void Renderer::setTunnelUniforms(uint32_t p, const GeoCache& cache) {
  const TunnelUniforms u = collectTunnelUniforms(cache.tunnels);
  const GLsizei boxes = GLsizei(u.boxes.size());
  glUniform1i(uniformLocation(p, "uTunN"), boxes);
  // The arrays below are passed by the address of element 0, which an empty vector does not have;
  // a count of 0 already turns the cut off.
  if (boxes == 0) return;
  const GLsizei segments = GLsizei(u.segStart.size());
  glUniform4fv(uniformLocation(p, "uTunBox"), boxes, &u.boxes[0].x);
  glUniform2iv(uniformLocation(p, "uTunSeg"), boxes, &u.ranges[0].x);
  if (segments == 0) return;
  glUniform4fv(uniformLocation(p, "uTunA"), segments, &u.segStart[0].x);
  glUniform4fv(uniformLocation(p, "uTunB"), segments, &u.segEnd[0].x);
}

// Falls back to the full tile where there is no coarse mesh with indices. From above the scale
// decides: a cell of 4 m at 0.1 pixels per metre covers 0.4 pixels, below 0.75, so the coarse one
// is taken. Otherwise the distance from the eye to the tile's box decides, so a tile the camera is
// in stays full.
const GpuMesh& Renderer::terrainTileMesh(const GeoCache& cache, std::size_t tile,
                                         float cell) const {
  const GpuMesh& full = cache.groundTiles[tile];
  if (tile >= cache.groundLodTiles.size() || cache.groundLodTiles[tile].indexCount <= 0)
    return full;
  const GpuMesh& coarse = cache.groundLodTiles[tile];
  if (topView) return cell * pixelsPerMetre < kLodPixelsPerCell ? coarse : full;
  return distanceToBox(eye, full.boundsMin, full.boundsMax) > kLodDistance ? coarse : full;
}

void Renderer::drawScene(bool shadow, const glm::mat4& viewProj, const Network& network,
                         const GeoCache& cache, const RenderSettings& settings,
                         const Highlight& highlight) {
  const FrustumPlanes planes = frustumPlanes(viewProj);
  const glm::mat4 identity(1.0f);
  const uint32_t solid = shadow ? depthProgram : solidProgram;
  glUseProgram(solid);
  setMat4(uniformLocation(solid, "uVP"), viewProj);
  setMat4(uniformLocation(solid, "uModel"), identity);
  auto bindGroundArrays = [&] {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D_ARRAY, albedoArray);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D_ARRAY, normalArray);
    glActiveTexture(GL_TEXTURE0);
  };
  if (!shadow) {
    setFrameUniforms(solid, sunDir, eye, lightViewProj, settings.shadows, settings.fog);
    glUniform1i(uniformLocation(solid, "uAlbedo"), 0);
    glUniform1i(uniformLocation(solid, "uNormal"), 1);
    glUniform3f(uniformLocation(solid, "uScale"), 7.0f, 3.5f, 9.0f);
    glUniform4f(uniformLocation(solid, "uGrid"), settings.gridSize, settings.grid ? 1.0f : 0.0f,
                0.0f, 0.0f);
    bindGroundArrays();
    // uGround switches on the tunnel cut and the grid in the shader, so it is set for the terrain
    // and cleared for what follows.
    glUniform1i(uniformLocation(solid, "uGround"), 1);
    setTunnelUniforms(solid, cache);
    // Ground is pushed back so that road surfaces at the same height win.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(2.0f, 4.0f);
  }

  if (ground.indexCount > 0) drawMesh(ground);
  const float cell = network.terrain.cell;
  for (std::size_t i = 0; i < cache.groundTiles.size(); ++i) {
    const GpuMesh& tile = terrainTileMesh(cache, i, cell);
    if (drawable(tile, planes)) drawMesh(tile);
  }
  if (neighbourMeshes) {
    if (!shadow) glUniform1i(uniformLocation(solid, "uGround"), 0);
    for (const GpuMesh& m : *neighbourMeshes)
      if (drawable(m, planes)) drawMesh(m);
  }

  if (!shadow) {
    glDisable(GL_POLYGON_OFFSET_FILL);
    glUniform1i(uniformLocation(solid, "uGround"), 0);
    if (underlayList && !underlayList->empty()) {
      drawUnderlays(viewProj, 0);
      // drawUnderlays breaks into this pass, so the solid program and its textures are bound anew
      // before the roads.
      glUseProgram(solid);
      bindGroundArrays();
    }
  }

  // Has to come before drawRoadSolids, which reads chunked and chunks; the paint loops below
  // depend on them too. A second pass with the same cache generation and lineage returns from it
  // at once.
  updateChunks(cache);
  // No highlight has negative parts, so in a colour pass the first call sends its colour; later
  // ones skip repeats.
  glm::vec4 lastColour(-1.0f);
  auto setHighlight = [&](const glm::vec4& colour) {
    if (shadow || colour == lastColour) return;
    glUniform4f(uniformLocation(solid, "uHighlight"), colour.r, colour.g, colour.b, colour.a);
    lastColour = colour;
  };
  drawRoadSolids(cache, planes, highlight, shadow, setHighlight);

  if (!shadow) {
    // Without chunks the colour of the last road drawn is still set and would tint the preview.
    glUniform4f(uniformLocation(solid, "uHighlight"), 0.0f, 0.0f, 0.0f, 0.0f);
    if (previewSolid.indexCount > 0) drawMesh(previewSolid);

    const uint32_t decal = decalProgram;
    glUseProgram(decal);
    setMat4(uniformLocation(decal, "uVP"), viewProj);
    setFrameUniforms(decal, sunDir, eye, lightViewProj, settings.shadows, settings.fog);
    glUniform1i(uniformLocation(decal, "uAtlas"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, decalTexture);
    // The negative offset pulls paint towards the viewer, off the road it lies on, and with depth
    // writes off overlapping paint does not hide other paint. Alpha to coverage softens the edges
    // from the alpha that the decal shader computes, without any sorting.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1.0f, -4.0f);
    glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    glDepthMask(GL_FALSE);
    // Far chunks are drawn without their paint.
    auto chunkLayerVisible = [&](const GpuMesh& m) {
      if (!drawable(m, planes)) return false;
      if (topView) return true;
      const glm::vec3 centre = (m.boundsMin + m.boundsMax) * 0.5f;
      const float halfDiagonal = glm::length(m.boundsMax - m.boundsMin) * 0.5f;
      // For a box of 200 by 200 m half the diagonal is 141 m, so its paint shows up to about 2641
      // m from its centre.
      return glm::length(eye - centre) < halfDiagonal + kChunkPaintReach;
    };
    if (chunked) {
      for (const auto& [key, chunk] : chunks)
        if (chunkLayerVisible(chunk.paint)) drawMesh(chunk.paint);
    } else {
      for (const auto& [id, geo] : cache.roads)
        if (drawable(geo.gpuPaint, planes)) drawMesh(geo.gpuPaint);
      for (const auto& [id, junction] : cache.junctions)
        if (drawable(junction.gpuPaint, planes)) drawMesh(junction.gpuPaint);
    }
    if (drawable(cache.decalGpu, planes)) drawMesh(cache.decalGpu);
    if (drawable(previewPaint, planes)) drawMesh(previewPaint);
    glDepthMask(GL_TRUE);
    glDisable(GL_POLYGON_OFFSET_FILL);

    glBindTexture(GL_TEXTURE_2D, signAtlasTexture);
    if (chunked) {
      for (const auto& [key, chunk] : chunks)
        if (chunkLayerVisible(chunk.overlay)) drawMesh(chunk.overlay);
    } else {
      for (const auto& [id, geo] : cache.roads)
        if (drawable(geo.gpuOverlay, planes)) drawMesh(geo.gpuOverlay);
    }
    if (drawable(previewOverlay, planes)) drawMesh(previewOverlay);
    glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
  }

  const uint32_t model = shadow ? modelDepthProgram : modelProgram;
  glUseProgram(model);
  setMat4(uniformLocation(model, "uVP"), viewProj);
  if (!shadow) setFrameUniforms(model, sunDir, eye, lightViewProj, settings.shadows, settings.fog);
  drawProps(shadow, planes);
  if (shadow) return;

  const uint32_t water = waterProgram;
  glUseProgram(water);
  setMat4(uniformLocation(water, "uVP"), viewProj);
  setFrameUniforms(water, sunDir, eye, lightViewProj, settings.shadows, settings.fog);
  glUniform1f(uniformLocation(water, "uTime"), settings.time);
  glUniform1i(uniformLocation(water, "uPreview"), 0);
  // Water is blended over what is already drawn and writes no depth, so it has to come after the
  // opaque layers.
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  for (const GpuMesh& tile : cache.waterTiles)
    if (drawable(tile, planes)) drawMesh(tile);
  if (waterPreview && waterPreview->indexCount > 0) {
    glUniform1i(uniformLocation(water, "uPreview"), 1);
    drawMesh(*waterPreview);
    glUniform1i(uniformLocation(water, "uPreview"), 0);
  }
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glBindVertexArray(0);
}

void Renderer::drawLines(const glm::mat4& viewProj, int32_t width, int32_t height,
                         uint32_t depthTexture) {
  if (!guideLines || guideLines->indices.empty() || linesProgram == 0) return;
  // Made on first use. The vertex array records the attribute layouts and the index buffer, so
  // later calls only refill the buffers. Strides are 12 bytes for three floats and 16 for four.
  if (linesVao == 0) {
    glGenVertexArrays(1, &linesVao);
    glGenBuffers(1, &linesPositions);
    glGenBuffers(1, &linesColours);
    glGenBuffers(1, &linesIndices);
    glBindVertexArray(linesVao);
    glBindBuffer(GL_ARRAY_BUFFER, linesPositions);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, linesColours);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 16, nullptr);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, linesIndices);
  }
  const LineMesh& lines = *guideLines;
  glBindVertexArray(linesVao);
  glBindBuffer(GL_ARRAY_BUFFER, linesPositions);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(lines.positions.size() * sizeof(glm::vec3)),
               lines.positions.data(), GL_STREAM_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, linesColours);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(lines.colours.size() * sizeof(glm::vec4)),
               lines.colours.data(), GL_STREAM_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, linesIndices);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(lines.indices.size() * sizeof(uint32_t)),
               lines.indices.data(), GL_STREAM_DRAW);

  const uint32_t p = linesProgram;
  glUseProgram(p);
  setMat4(uniformLocation(p, "uVP"), viewProj);
  glUniform1i(uniformLocation(p, "uManual"), depthTexture ? 1 : 0);
  glUniform2f(glGetUniformLocation(p, "uSize"), float(width), float(height));
  // With a depth texture the shader compares depths itself, so the fixed depth test is turned off;
  // uSize turns pixel positions into texture coordinates for that lookup.
  if (depthTexture) {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, depthTexture);
    glUniform1i(uniformLocation(p, "uD"), 0);
    glDisable(GL_DEPTH_TEST);
  } else {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
  }
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(-1.0f, -8.0f);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDrawElements(GL_TRIANGLES, GLsizei(lines.indices.size()), GL_UNSIGNED_INT, nullptr);

  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glDisable(GL_POLYGON_OFFSET_FILL);
  // drawScene sets neither the depth function nor the depth test itself, so both are put back
  // here.
  glDepthFunc(GL_LESS);
  glEnable(GL_DEPTH_TEST);
  glBindVertexArray(0);
}

}  // namespace tarvane
