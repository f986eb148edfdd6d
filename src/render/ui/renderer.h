#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "geometry/gpu_mesh.h"
#include "geometry/mesh_data.h"
#include "render/camera.h"
#include "render/gpu_underlay.h"
#include "render/prop_batch.h"
#include "render/ui/model_cache.h"
#include "render/ui/road_chunks.h"
#include "render/ui/shaders.h"

namespace tarvane {

class Network;
struct GeoCache;
struct LineMesh;
struct TunnelGeo;

// Six unnormalised planes (a, b, c, d) of a view-projection: left, right,
// bottom, top, near, far; a point p is inside when a x + b y + c z + d >= 0.
using FrustumPlanes = std::array<glm::vec4, 6>;

// Lighting inputs of the frame, shared by every lit program; written by the
// frame and read by the lighting uniforms.
struct FrameParams {
  float fogStart = 400.0f;
  float clipY = 1e9f;
  float daylight = 1.0f;
  float overcast = 0.0f;
  float visibility = 0.0f;  // metres; 0 = no scenario fog
};

// Owns every GL resource of the 3D and linework views. Constructed without
// GL; init needs the context and the loaded functions; interface thread only.
class Renderer {
 public:
  Renderer() = default;
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Builds the programs, textures, sign atlas, model cache basics and the
  // shadow map from the assets folder. False when a program other than the
  // guide lines' failed; the compile and link messages go to *error.
  bool init(const std::string& assetsFolder, std::string* error = nullptr);
  // Releases the renderer's own meshes and removes the mesh upload hooks;
  // the rest ends with the context.
  void shutdown();

  // Underlays: an image (pixels may be null to keep the texture and rebuild
  // the mesh only) or a point cloud (three colour bytes a point).
  void uploadUnderlayImage(GpuUnderlay& underlay, const uint8_t* pixels, int32_t width,
                           int32_t height, const std::vector<glm::vec3>& positions,
                           const std::vector<glm::vec2>& uvs, const std::vector<uint32_t>& indices);
  void uploadUnderlayPoints(GpuUnderlay& underlay, const std::vector<glm::vec3>& positions,
                            const std::vector<uint8_t>& colours);
  void releaseUnderlay(GpuUnderlay& underlay);
  // Mode 0 over the scene with depth, 1 multiply, 2 screen, else over without depth.
  void drawUnderlays(const glm::mat4& viewProj, int mode);

  glm::mat4 view{1.0f};
  glm::mat4 proj{1.0f};
  std::vector<int32_t> semanticTags;
  uint32_t solidProgram = 0, decalProgram = 0, modelProgram = 0, depthProgram = 0, skyProgram = 0,
           modelDepthProgram = 0, waterProgram = 0;
  uint64_t staticInstanceCount = 0;
  uint64_t instanceCapacity = 0;
  uint64_t propStateKey = 0;
  uint64_t shadowStateKey = 0;
  uint32_t msaaFramebuffer = 0, msaaColour = 0, msaaDepth = 0;
  int32_t msaaWidth = 0, msaaHeight = 0;
  float pixelsPerMetre = 1000.0f;
  bool topView = false;
  uint32_t thumbFramebuffer = 0, thumbDepth = 0, thumbInstanceBuffer = 0;
  std::unordered_map<int32_t, uint32_t> thumbnails;
  const std::vector<GpuMesh>* neighbourMeshes = nullptr;
  const GpuMesh* waterPreview = nullptr;
  uint32_t targetFramebuffer = 0;
  const LineMesh* guideLines = nullptr;
  uint32_t linesProgram = 0;
  uint32_t linesVao = 0, linesPositions = 0, linesColours = 0, linesIndices = 0;
  const std::vector<GpuUnderlay>* underlayList = nullptr;
  uint64_t chunkRevision = ~uint64_t(0);
  bool chunked = false;
  uint32_t underlayImageProgram = 0, underlayPointProgram = 0, gbufSolidProgram = 0,
           gbufDecalProgram = 0, gbufModelProgram = 0, gbufWaterProgram = 0, compositeProgram = 0;
  uint32_t gbufFramebuffer = 0, gbufNormal = 0, gbufHeightClass = 0, gbufDepth = 0;
  int32_t gbufWidth = 0, gbufHeight = 0;
  uint32_t albedoArray = 0, normalArray = 0;
  float anisotropy = 1.0f;  // the textures' anisotropic filtering, decided by init
  uint32_t decalTexture = 0;
  uint32_t signAtlasTexture = 0;
  uint32_t shadowFramebuffer = 0, shadowDepth = 0;
  int32_t shadowSize = 4096;
  uint32_t emptyVao = 0;
  GpuMesh ground;
  glm::vec4 groundBounds{0.0f};
  GpuMesh previewSolid, previewPaint, previewOverlay;
  const std::vector<ModelInstance>* previewInstances = nullptr;
  const std::vector<ModelInstance>* carInstances = nullptr;
  glm::mat4 lightViewProj{1.0f};
  glm::vec3 sunDir{0.0f, 1.0f, 0.0f};
  glm::vec3 eye{0.0f};
  FrameParams frameParams;
  ModelCache models;
  // Test seam: an entry set here replaces that built-in text from init on.
  std::array<const char*, kShaderCount> shaderOverrides{};

  // Cached uniform location. The name must be a string literal: its address
  // is part of the key. -1 answers are cached too.
  int32_t uniformLocation(uint32_t program, const char* name);
  // The prelude uniforms of a lit program (sun, sky, fog, shadow, clip).
  void setFrameUniforms(uint32_t program, const glm::vec3& sun, const glm::vec3& camPos,
                        const glm::mat4& lightMatrix, bool shadows, float haze);
  // What the ground shader gets to cut the tunnels out of the terrain.
  void setTunnelUniforms(uint32_t program, const GeoCache& cache);

  // ---- The frame, the scene passes and the road chunks ----
  // Draws one frame of the 3D view, or hands it to the linework view, and
  // ends bound to targetFramebuffer. preview: the tool's ghost, or null.
  void render(const Camera& camera, int32_t width, int32_t height, const Network& network,
              const GeoCache& cache, const RenderSettings& settings, const Highlight& highlight,
              const MeshData* preview);
  // One pass over the cache: into the shadow map (shadow) or the colour target.
  void drawScene(bool shadow, const glm::mat4& viewProj, const Network& network,
                 const GeoCache& cache, const RenderSettings& settings, const Highlight& highlight);
  // The full or the lower-detail mesh of a terrain tile, by distance or pixel size.
  const GpuMesh& terrainTileMesh(const GeoCache& cache, std::size_t tile, float cell) const;
  // What the colour pass draws from, 0 when it cannot tell (something
  // uploaded anew each frame is drawn); equal keys draw equal pictures.
  uint64_t sceneKey(int32_t width, int32_t height, const Network& network, const GeoCache& cache,
                    const RenderSettings& settings, const Highlight& highlight) const;
  // The multisampled picture into targetFramebuffer, which stays bound.
  void blitScene(int32_t width, int32_t height);
  // The borrowed guide lines; with a depth texture they test against it themselves.
  void drawLines(const glm::mat4& viewProj, int32_t width, int32_t height, uint32_t depthTexture);
  // Re-merges the chunks whose members changed since the cache's last generation.
  void updateChunks(const GeoCache& cache);
  // Draws the chunks' solids; in normal mode one draw per run of equally
  // highlighted members, announced to onColour first.
  void drawChunkSolids(const FrustumPlanes& planes, const Highlight& highlight, bool shadow,
                       const std::function<void(const glm::vec4&)>& onColour);
  // The road and junction solids, merged in chunks or one by one, each
  // announced to onColour with its highlight (white mix in alpha) first.
  void drawRoadSolids(const GeoCache& cache, const FrustumPlanes& planes,
                      const Highlight& highlight, bool shadow,
                      const std::function<void(const glm::vec4&)>& onColour);

  std::unordered_map<uint64_t, RoadChunk> chunks;
  uint64_t chunkLineage = 0;   // GeoCache lineage the chunks were built from
  uint64_t shadowPasses = 0;   // shadow maps drawn so far (tests read it)
  uint64_t sceneStateKey = 0;  // sceneKey of the picture in the multisampled target
  uint64_t scenePasses = 0;    // colour passes drawn so far (tests read it)

  // --- Models, prop batches and the linework view ---
  // A catalogue model's 128 x 128 picture, or 0 (failed, or not made yet
  // because this frame's budget is spent; each one made takes one).
  uint32_t modelThumbnail(int32_t index, int32_t& budget);
  // Start of every frame: the static instances when their inputs changed,
  // the frame's preview and car instances, the instance buffer upload.
  void batchProps(const Network& network, const GeoCache& cache, const Highlight& highlight,
                  const RenderSettings& settings);
  // Appends one batch per entry (not culled); nothing when hidden or null.
  void addDynamicInstances(const std::vector<ModelInstance>* list, const glm::vec4& tint,
                           bool showProps);
  // Draws the batches with the bound program (model, model depth or the
  // linework's), culled by the frustum and thinned by projected size.
  void drawProps(bool shadow, const FrustumPlanes& planes);
  // The linework (or semantic colours) frame: G-buffer pass, then composite
  // into targetFramebuffer.
  void renderLinework(const Camera& camera, int32_t width, int32_t height, const Network& network,
                      const GeoCache& cache, const RenderSettings& settings,
                      const Highlight& highlight, const glm::mat4& viewProj);
  std::vector<PropInstance> instances;
  std::vector<PropBatch> batches;

 private:
  std::unordered_map<uint64_t, int32_t> uniformLocations_;
};

// Texture loaders, filtering anisotropically at the given level; 0 when the
// file cannot be read. The array has one layer per path, edge x edge
// texels; a layer that is missing or of another size gets a flat fill (grey
// for sRGB albedo, a flat normal otherwise).
uint32_t loadTexture(const std::string& path, bool srgb, float anisotropy);
// The anisotropic filtering for this driver (render/anisotropy.h:
// TARVANE_ANISOTROPY, else 16, or 1 on a software rasteriser, which is
// logged). Renderer::init decides and keeps it for its textures.
float decideAnisotropy();
// The same level without the log line, for textures loaded without a renderer.
float driverAnisotropy();
// That filtering for the bound texture, where the driver offers it.
void setAnisotropy(uint32_t target, float level);
uint32_t loadTextureArray(const std::vector<std::string>& paths, bool srgb, int32_t edge,
                          float anisotropy);

// Shader building. Errors are appended to *error; 0 on failure.
uint32_t compileShader(uint32_t stage, const char* source, std::string* error = nullptr);
uint32_t buildProgram(const char* vertexSource, const char* fragmentSource,
                      std::string* error = nullptr);
// "#version 410 core", the lit prelude, then the body.
std::string fragmentSource(const char* body);

// ---- Frame and scene helpers ----
FrustumPlanes frustumPlanes(const glm::mat4& viewProj);
// False for an empty or inverted box and for one wholly outside a plane.
bool boxInFrustum(const FrustumPlanes& planes, const glm::vec3& boxMin, const glm::vec3& boxMax);
// One indexed triangle draw of a mesh's own vertex array.
void drawMesh(const GpuMesh& mesh);
// A mesh with triangles whose bounds reach into the frustum.
bool drawable(const GpuMesh& mesh, const FrustumPlanes& planes);
// Horizon haze colour of the frame parameters.
glm::vec3 fogColor(const FrameParams& frame);

// What setTunnelUniforms gives the ground shader.
struct TunnelUniforms {
  std::vector<glm::vec4> boxes;     // xmin, zmin, xmax, zmax per tunnel
  std::vector<glm::ivec2> ranges;   // first segment, segment count per tunnel
  std::vector<glm::vec4> segStart;  // w = outer tube radius
  std::vector<glm::vec4> segEnd;
};
inline constexpr std::size_t kMaxTunnelBoxes = 32;
inline constexpr std::size_t kMaxTunnelSegments = 192;
TunnelUniforms collectTunnelUniforms(const std::vector<TunnelGeo>& tunnels);

// The four rectangles that frame the terrain extent (x0, z0, x1, z1) out
// to +-4000 m; a rectangle with no area is left out.
void buildGroundSkirt(const glm::vec4& extent, std::vector<MeshVertex>& vertices,
                      std::vector<uint32_t>& indices);

// Points instance attributes 4..7 (matrix columns) and 8 (tint) of the
// bound vertex array at buffer + byteOffset, stride 80, one per instance.
void bindInstanceAttributes(uint32_t buffer, uint64_t byteOffset);

// The 29 semantic class colours, 0..1, in class order.
std::array<glm::vec3, 29> semanticPalette();

// The GL side of GpuMesh, installed as its hooks by Renderer::init.
void uploadMeshGl(GpuMesh& mesh, std::span<const MeshVertex> vertices,
                  std::span<const uint32_t> indices);
void uploadDecalsGl(GpuMesh& mesh, std::span<const DecalVertex> vertices,
                    std::span<const uint32_t> indices);
void releaseMeshGl(GpuMesh& mesh);
// Binds the vertex array and fills its vertex and index buffers; the array
// stays bound for the caller's attribute layout.
void fillIndexedBuffers(uint32_t vao, uint32_t vbo, uint32_t ebo, const void* vertices,
                        std::size_t vertexBytes, std::span<const uint32_t> indices);

}  // namespace tarvane
