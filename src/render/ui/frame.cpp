/*
 * Draws one frame of the 3D view. Renderer::render first refreshes props, ground skirt, preview
 * meshes, sun, fog and camera matrices, and then takes one of three ways: the linework drawing, a
 * repeated blit of the stored picture, or a full pass of shadow map, sky, scene and lines. Full
 * passes go to a multisampled target that blitScene resolves into the target framebuffer. sceneKey
 * and the shadow key decide what may be reused, so the state they hash has to be set before they
 * are computed.
 */
#include <glad/gl.h>

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>
#include <glm/trigonometric.hpp>

#include "geometry/geo_cache.h"
#include "model/network.h"
#include "render/fnv_hash.h"
#include "render/line_mesh.h"
#include "render/ui/renderer.h"

namespace tarvane {

namespace {

constexpr float kSkirtReach = 4000.0f;
// Slightly below height 0, so that the skirt does not fight in depth with ground lying at that
// height.
constexpr float kSkirtHeight = -0.04f;

void addGroundQuad(std::vector<MeshVertex>& vertices, std::vector<uint32_t>& indices, float xa,
                   float za, float xb, float zb) {
  // Past the reach the rectangle would turn inside out and cover the terrain.
  if (!(xb > xa) || !(zb > za)) return;
  MeshVertex v;
  v.normal = {0.0f, 1.0f, 0.0f};
  v.tint = {0.3f, 0.34f, 0.28f};
  v.material = 2.0f;
  // Indices count from the vertices already present, so several quads can share one pair of
  // buffers.
  const uint32_t d = uint32_t(vertices.size());
  const float corners[4][2] = {{xa, za}, {xb, za}, {xb, zb}, {xa, zb}};
  for (const auto& c : corners) {
    v.pos = {c[0], kSkirtHeight, c[1]};
    vertices.push_back(v);
  }
  indices.insert(indices.end(), {d, d + 1, d + 2, d, d + 2, d + 3});
}

// The shadow map's view-projection around the camera target, snapped to
// whole shadow texels so that the shadows do not shimmer as the camera moves.
glm::mat4 lightMatrix(const Camera& camera, const glm::vec3& sunDir, float aspect,
                      int32_t shadowSize) {
  // In top view the larger half side of the window decides: aspect 1.5 with a half height of 100
  // gives a reach of 150 and half = 240. Close views never go below 40, and far ones stop at 700,
  // beyond which no shadows are covered.
  const float reach =
      camera.topView ? std::max(aspect, 1.0f) * camera.orthoHalfHeight : camera.distance;
  const float half = std::clamp(1.6f * reach, 40.0f, 700.0f);
  // With the sun almost overhead, the usual up vector would be parallel to the view direction and
  // lookAt would have no sideways axis.
  const glm::vec3 up =
      std::abs(sunDir.y) > 0.99f ? glm::vec3(0.0f, 0.0f, 1.0f) : glm::vec3(0.0f, 1.0f, 0.0f);
  // The eye stands 800 units towards the sun; with the depth range of 1 to 1800, casters up to 799
  // before the target and ground up to 1000 behind it fit in.
  const glm::mat4 lightView = glm::lookAt(camera.target + 800.0f * sunDir, camera.target, up);
  const glm::mat4 lightProj = glm::ortho(-half, half, -half, half, 1.0f, 1800.0f);
  const glm::mat4 vp = lightProj * lightView;
  const glm::vec4 origin = vp * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
  // Clip space is 2 wide, so this is the size of one texel in it. The world origin serves as a
  // fixed mark: if it falls at 10.3 texels, the whole projection moves by -0.3. The projection is
  // orthographic, so that shift is the same for every point.
  const float texel = 2.0f / float(shadowSize);
  const float dx = std::round(origin.x / texel) * texel - origin.x;
  const float dy = std::round(origin.y / texel) * texel - origin.y;
  return glm::translate(glm::mat4(1.0f), glm::vec3(dx, dy, 0.0f)) * vp;
}

}  // namespace

// e holds the terrain's bounds as (min x, min z, max x, max z). Two strips run the full width
// before and behind the terrain, and two shorter ones fill the sides between them, so no quads
// overlap. For terrain from 0 to 1000 in x and 0 to 600 in z, the side strips cover z from 0 to
// 600 only.
void buildGroundSkirt(const glm::vec4& e, std::vector<MeshVertex>& vertices,
                      std::vector<uint32_t>& indices) {
  const float r = kSkirtReach;
  addGroundQuad(vertices, indices, -r, -r, r, e.y);
  addGroundQuad(vertices, indices, -r, e.w, r, r);
  addGroundQuad(vertices, indices, -r, e.y, e.x, e.w);
  addGroundQuad(vertices, indices, e.z, e.y, r, e.w);
}

void Renderer::render(const Camera& camera, int32_t width, int32_t height, const Network& network,
                      const GeoCache& cache, const RenderSettings& settings,
                      const Highlight& highlight, const MeshData* preview) {
  // Points into the caller's preview, so it must not be used after that object is gone.
  previewInstances = preview ? &preview->instances : nullptr;
  batchProps(network, cache, highlight, settings);

  const Terrain& t = network.terrain;
  // resX samples span resX - 1 cells: 101 samples 10 apart reach 1000 from the origin.
  const glm::vec4 extent(t.originX, t.originZ, t.originX + float(t.resX - 1) * t.cell,
                         t.originZ + float(t.resZ - 1) * t.cell);
  // The skirt is uploaded again only when the terrain's bounds change or when no skirt is present
  // yet.
  if (extent != groundBounds || ground.indexCount <= 0) {
    groundBounds = extent;
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices;
    buildGroundSkirt(extent, vertices, indices);
    ground.upload(vertices, indices);
  }

  if (preview) {
    previewSolid.upload(preview->solid.vertices, preview->solid.indices);
    previewPaint.uploadDecals(preview->paint.vertices, preview->paint.indices);
    previewOverlay.uploadDecals(preview->overlay.vertices, preview->overlay.indices);
  } else {
    // Zero counts keep the last preview from being drawn again, and let the reuse tests below see
    // that there is none.
    previewSolid.indexCount = previewPaint.indexCount = previewOverlay.indexCount = 0;
  }

  const float azimuth = glm::radians(settings.sunAzimuth);
  const float elevation = glm::radians(settings.sunElevation);
  // Azimuth 0 points along +z and 90 degrees along +x; the vector leads from the ground to the
  // sun.
  sunDir = glm::normalize(glm::vec3(std::sin(azimuth) * std::cos(elevation), std::sin(elevation),
                                    std::cos(azimuth) * std::cos(elevation)));
  eye = camera.eye();

  FrameParams& f = frameParams;
  // 1e9 puts the fog out of reach in top view. In perspective, a distance of 200 starts it at 600,
  // or at 180 when a scenario visibility is set.
  f.fogStart = camera.topView ? 1e9f : 1.5f * camera.distance + 300.0f;
  f.daylight = std::clamp(settings.daylight, 0.0f, 1.0f);
  f.overcast = std::clamp(settings.overcast, 0.0f, 1.0f);
  f.visibility = settings.scenarioFog;
  if (f.visibility > 0.0f) f.fogStart = camera.topView ? 1e9f : 0.9f * camera.distance;
  f.clipY = settings.clipOn ? settings.clipY : 1e9f;

  // The matrices are computed before the check for an empty window, so a height of 0 must not be
  // divided by.
  const float aspect = float(width) / float(std::max(height, 1));
  view = camera.view();
  proj = camera.projection(aspect);
  topView = camera.topView;
  const glm::mat4 viewProj = proj * view;
  // In top view, 1000 pixels over a half height of 50 give 10 pixels per unit. In perspective the
  // value holds at distance 1 from the eye and shrinks with distance.
  pixelsPerMetre = camera.topView ? float(height) / (2.0f * std::max(0.01f, camera.orthoHalfHeight))
                                  : float(height) / (2.0f * std::tan(camera.fov * 0.5f));

  // A window without pixels (minimised) has nothing to draw into.
  if (width <= 0 || height <= 0) {
    glBindFramebuffer(GL_FRAMEBUFFER, targetFramebuffer);
    return;
  }

  if (settings.linework || settings.semantic) {
    renderLinework(camera, width, height, network, cache, settings, highlight, viewProj);
    return;
  }

  // Must come before sceneKey, which hashes this matrix.
  lightViewProj = lightMatrix(camera, sunDir, aspect, shadowSize);

  // The multisampled target keeps the last picture: a frame that would draw
  // the same one (an idle window, a script waiting) only blits it again.
  const uint64_t key = sceneKey(width, height, network, cache, settings, highlight);
  if (key != 0 && key == sceneStateKey && msaaFramebuffer != 0 && width == msaaWidth &&
      height == msaaHeight) {
    blitScene(width, height);
    return;
  }
  // A key of 0 is stored as well, so the frame after an uncacheable one cannot match it and is
  // drawn afresh.
  sceneStateKey = key;
  ++scenePasses;

  if (settings.shadows) {
    // The shadow map has its own key, with only what affects the depth picture. Turning the camera
    // around a fixed target can therefore redraw the scene and still keep the shadows.
    uint64_t key = fnvBytes(kFnvBasis, &lightViewProj[0][0], sizeof(glm::mat4));
    key = fnvBytes(key, &cache.generation, sizeof(cache.generation));
    key = fnvBytes(key, &cache.lineage, sizeof(cache.lineage));
    key = fnvBytes(key, &propStateKey, sizeof(propStateKey));
    key = fnvBytes(key, &f.clipY, sizeof(f.clipY));
    if (key == 0) key = 1;  // 0 means "no valid shadow map"
    // Previews, moving instances and neighbour meshes are not part of the key, so their presence
    // forces a new map. Storing 0 then also forces one on the first frame without them, which
    // removes their shadows.
    const bool forced = previewSolid.indexCount > 0 || instances.size() > staticInstanceCount ||
                        neighbourMeshes != nullptr;
    if (forced || key != shadowStateKey) {
      shadowStateKey = forced ? 0 : key;
      ++shadowPasses;
      glBindFramebuffer(GL_FRAMEBUFFER, shadowFramebuffer);
      glViewport(0, 0, shadowSize, shadowSize);
      glClear(GL_DEPTH_BUFFER_BIT);
      glEnable(GL_DEPTH_TEST);
      glDisable(GL_CULL_FACE);
      glEnable(GL_POLYGON_OFFSET_FILL);
      // Pushes the stored depths slightly away from the light, so that lit surfaces do not shadow
      // themselves.
      glPolygonOffset(1.5f, 3.0f);
      drawScene(true, lightViewProj, network, cache, settings, highlight);
      glDisable(GL_POLYGON_OFFSET_FILL);
    }
  }

  if (msaaFramebuffer == 0) {
    glGenFramebuffers(1, &msaaFramebuffer);
    glGenRenderbuffers(1, &msaaColour);
    glGenRenderbuffers(1, &msaaDepth);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, msaaFramebuffer);
  // Storage is allocated only when the window size changes; both buffers need the same size and
  // sample count for the framebuffer to be complete.
  if (width != msaaWidth || height != msaaHeight) {
    glBindRenderbuffer(GL_RENDERBUFFER, msaaColour);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, msaaDepth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_DEPTH_COMPONENT24, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaaColour);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msaaDepth);
    msaaWidth = width;
    msaaHeight = height;
  }

  glViewport(0, 0, width, height);
  const glm::vec3 fog = fogColor(f);
  glClearColor(fog.r, fog.g, fog.b, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_MULTISAMPLE);
  glDisable(GL_CULL_FACE);
  // The shadow map stays on unit 5 for the scene's shaders. Unit 0 is made active again so that
  // later texture binds do not replace it.
  glActiveTexture(GL_TEXTURE5);
  glBindTexture(GL_TEXTURE_2D, shadowDepth);
  glActiveTexture(GL_TEXTURE0);

  // The sky writes no depth, so everything drawn after it can cover it. The mask has to be turned
  // on again before the scene, and also for the next depth clear, which obeys it.
  glDepthMask(GL_FALSE);
  const uint32_t sky = skyProgram;
  glUseProgram(sky);
  const glm::mat4 inverseViewProj = glm::inverse(viewProj);
  glUniformMatrix4fv(uniformLocation(sky, "uInvVP"), 1, GL_FALSE, &inverseViewProj[0][0]);
  glUniform3f(uniformLocation(sky, "uSunDir"), sunDir.x, sunDir.y, sunDir.z);
  glUniform3f(uniformLocation(sky, "uFogColor"), fog.r, fog.g, fog.b);
  glUniform3f(uniformLocation(sky, "uWeather"), f.daylight, f.overcast,
              f.visibility > 0.0f ? 1.0f : 0.0f);
  // A core profile needs a vertex array bound even for a draw without attributes; the three
  // corners have to come from the shader itself.
  glBindVertexArray(emptyVao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glDepthMask(GL_TRUE);

  drawScene(false, viewProj, network, cache, settings, highlight);
  drawLines(viewProj, width, height, 0);
  blitScene(width, height);
}

// Resolves the samples into the target framebuffer. A multisampled source does not allow scaling,
// so both rectangles are the same size. The target stays bound afterwards, ready for whatever is
// drawn on top.
void Renderer::blitScene(int32_t width, int32_t height) {
  glBindVertexArray(0);
  glUseProgram(0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, msaaFramebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, targetFramebuffer);
  glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, targetFramebuffer);
}

// Hashes what the scene pass depends on; 0 means that the picture must not be reused. A new
// setting or input that changes the picture has to be added here, or an old picture stays on
// screen.
uint64_t Renderer::sceneKey(int32_t width, int32_t height, const Network& network,
                            const GeoCache& cache, const RenderSettings& settings,
                            const Highlight& highlight) const {
  // Drawn from what changes without a trace here: the tool's ghost and the
  // neighbours are uploaded anew, underlay textures are replaced in place.
  if (previewSolid.indexCount > 0 || neighbourMeshes || waterPreview ||
      (underlayList && !underlayList->empty()))
    return 0;
  uint64_t h = kFnvBasis;
  // Hashes the raw bytes of the value, so pass only types without padding, whose bytes could
  // differ between equal values.
  auto add = [&h](const auto& value) { h = fnvBytes(h, &value, sizeof value); };
  add(width);
  add(height);
  add(view);
  add(proj);
  add(eye);
  add(sunDir);
  add(lightViewProj);
  add(frameParams.fogStart);
  add(frameParams.clipY);
  add(frameParams.daylight);
  add(frameParams.overcast);
  add(frameParams.visibility);
  add(settings.shadows);
  add(settings.grid);
  add(settings.gridSize);
  add(settings.showProps);
  add(settings.fog);
  // The clock moves only the water.
  bool water = false;
  for (const GpuMesh& tile : cache.waterTiles) water = water || tile.indexCount > 0;
  // Without water the running clock leaves the key alone, and an idle view keeps its stored
  // picture.
  if (water) add(settings.time);
  add(highlight.selectedRoad);
  add(highlight.selectedNode);
  add(highlight.selectedProp);
  add(highlight.hoveredRoad);
  add(highlight.hoveredNode);
  add(highlight.hoveredProp);
  add(cache.generation);
  add(cache.lineage);
  add(network.terrain.cell);
  add(groundBounds);
  add(propStateKey);
  const uint64_t uploads = gpuMeshChanges();
  add(uploads);
  // The map's own props are named by the prop key; only this frame's
  // cars and ghosts after them are read.
  add(staticInstanceCount);
  // The minimum keeps the start within the array when fewer instances exist than the static count
  // says.
  const size_t dynamic = std::min<size_t>(instances.size(), staticInstanceCount);
  h = fnvWords(h, instances.data() + dynamic, (instances.size() - dynamic) * sizeof(PropInstance));
  for (const PropBatch& b : batches) {
    if (b.firstInstance < staticInstanceCount) continue;
    add(b.model);
    add(b.firstInstance);
    add(b.instanceCount);
  }
  if (guideLines) {
    const LineMesh& lines = *guideLines;
    // The contents are hashed along with the counts, so guide lines edited in place also give a
    // new key.
    add(lines.positions.size());
    add(lines.indices.size());
    h = fnvWords(h, lines.positions.data(), lines.positions.size() * sizeof(glm::vec3));
    h = fnvWords(h, lines.colours.data(), lines.colours.size() * sizeof(glm::vec4));
    h = fnvWords(h, lines.indices.data(), lines.indices.size() * sizeof(uint32_t));
  }
  // A hash that happens to be 0 becomes 1, since 0 is reserved for no reuse.
  return h == 0 ? 1 : h;
}

}  // namespace tarvane
