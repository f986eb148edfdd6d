#include <glad/gl.h>

#include <algorithm>

#include "render/ui/renderer.h"

namespace tarvane {

namespace {

struct Attribute {
  GLuint location;
  GLint components;
  std::size_t offset;
};

constexpr Attribute kMeshLayout[] = {{0, 3, 0}, {1, 3, 12}, {2, 3, 24}, {3, 1, 36}};
constexpr Attribute kDecalLayout[] = {{0, 3, 0},  {1, 3, 12}, {2, 2, 24},
                                      {3, 4, 32}, {4, 4, 48}, {5, 4, 64}};
constexpr Attribute kImageLayout[] = {{0, 3, 0}, {1, 2, 12}};
constexpr Attribute kPointLayout[] = {{0, 3, 0}, {1, 3, 12}};

template <std::size_t N>
void describe(const Attribute (&layout)[N], GLsizei stride) {
  for (const Attribute& a : layout) {
    glEnableVertexAttribArray(a.location);
    glVertexAttribPointer(a.location, a.components, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(a.offset));
  }
}

}  // namespace

void fillIndexedBuffers(uint32_t vao, uint32_t vbo, uint32_t ebo, const void* vertices,
                        std::size_t vertexBytes, std::span<const uint32_t> indices) {
  glBindVertexArray(vao);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertexBytes), vertices, GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint32_t)),
               indices.data(), GL_STATIC_DRAW);
}

namespace {

template <typename Vertex, std::size_t N>
void uploadGl(GpuMesh& mesh, std::span<const Vertex> vertices, std::span<const uint32_t> indices,
              const Attribute (&layout)[N]) {
  // Nothing to draw; the buffers stay for the next upload.
  if (indices.empty()) {
    mesh.indexCount = 0;
    return;
  }
  if (mesh.vao == 0) {
    glGenVertexArrays(1, &mesh.vao);
    glGenBuffers(1, &mesh.vbo);
    glGenBuffers(1, &mesh.ebo);
  }
  mesh.boundsMin = glm::vec3(1e30f);
  mesh.boundsMax = glm::vec3(-1e30f);
  for (const Vertex& v : vertices) {
    mesh.boundsMin = glm::min(mesh.boundsMin, v.pos);
    mesh.boundsMax = glm::max(mesh.boundsMax, v.pos);
  }
  fillIndexedBuffers(mesh.vao, mesh.vbo, mesh.ebo, vertices.data(),
                     vertices.size() * sizeof(Vertex), indices);
  describe(layout, GLsizei(sizeof(Vertex)));
  glBindVertexArray(0);
  mesh.indexCount = int32_t(indices.size());
}

// Deletes the buffers and the vertex array of an underlay, never id 0.
void releaseUnderlayMesh(GpuUnderlay& u) {
  if (u.vbo) glDeleteBuffers(1, &u.vbo);
  if (u.ebo) glDeleteBuffers(1, &u.ebo);
  if (u.vao) glDeleteVertexArrays(1, &u.vao);
  u.vbo = u.ebo = u.vao = 0;
  u.count = 0;
}

}  // namespace

void uploadMeshGl(GpuMesh& mesh, std::span<const MeshVertex> vertices,
                  std::span<const uint32_t> indices) {
  uploadGl(mesh, vertices, indices, kMeshLayout);
}

void uploadDecalsGl(GpuMesh& mesh, std::span<const DecalVertex> vertices,
                    std::span<const uint32_t> indices) {
  uploadGl(mesh, vertices, indices, kDecalLayout);
}

void releaseMeshGl(GpuMesh& mesh) {
  if (mesh.vao) glDeleteVertexArrays(1, &mesh.vao);
  if (mesh.vbo) glDeleteBuffers(1, &mesh.vbo);
  if (mesh.ebo) glDeleteBuffers(1, &mesh.ebo);
  mesh.vao = mesh.vbo = mesh.ebo = 0;
  mesh.indexCount = 0;
}

void Renderer::uploadUnderlayImage(GpuUnderlay& underlay, const uint8_t* pixels, int32_t width,
                                   int32_t height, const std::vector<glm::vec3>& positions,
                                   const std::vector<glm::vec2>& uvs,
                                   const std::vector<uint32_t>& indices) {
  const bool newTexture = pixels && width > 0 && height > 0;
  if (newTexture && underlay.texture) {
    glDeleteTextures(1, &underlay.texture);
    underlay.texture = 0;
  }
  releaseUnderlayMesh(underlay);
  underlay.kind = 0;
  if (newTexture) {
    glGenTextures(1, &underlay.texture);
    glBindTexture(GL_TEXTURE_2D, underlay.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  std::vector<float> vertices;
  vertices.reserve(positions.size() * 5);
  for (std::size_t i = 0; i < positions.size(); ++i) {
    // A position without its uv gets (0, 0) rather than a read past the list.
    const glm::vec2 uv = i < uvs.size() ? uvs[i] : glm::vec2(0.0f);
    vertices.insert(vertices.end(), {positions[i].x, positions[i].y, positions[i].z, uv.x, uv.y});
  }
  glGenVertexArrays(1, &underlay.vao);
  glGenBuffers(1, &underlay.vbo);
  glGenBuffers(1, &underlay.ebo);
  fillIndexedBuffers(underlay.vao, underlay.vbo, underlay.ebo, vertices.data(),
                     vertices.size() * sizeof(float), indices);
  describe(kImageLayout, 20);
  glBindVertexArray(0);
  underlay.count = int32_t(indices.size());
}

void Renderer::uploadUnderlayPoints(GpuUnderlay& underlay, const std::vector<glm::vec3>& positions,
                                    const std::vector<uint8_t>& colours) {
  releaseUnderlayMesh(underlay);
  underlay.kind = 1;
  std::vector<float> vertices;
  vertices.reserve(positions.size() * 6);
  for (std::size_t i = 0; i < positions.size(); ++i) {
    // Missing colour bytes read as black rather than past the list.
    float rgb[3] = {0.0f, 0.0f, 0.0f};
    for (std::size_t c = 0; c < 3; ++c)
      if (3 * i + c < colours.size()) rgb[c] = float(colours[3 * i + c]) / 255.0f;
    vertices.insert(vertices.end(),
                    {positions[i].x, positions[i].y, positions[i].z, rgb[0], rgb[1], rgb[2]});
  }
  glGenVertexArrays(1, &underlay.vao);
  glGenBuffers(1, &underlay.vbo);
  glBindVertexArray(underlay.vao);
  glBindBuffer(GL_ARRAY_BUFFER, underlay.vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(),
               GL_STATIC_DRAW);
  describe(kPointLayout, 24);
  glBindVertexArray(0);
  underlay.count = int32_t(positions.size());
}

void Renderer::releaseUnderlay(GpuUnderlay& underlay) {
  if (underlay.texture) glDeleteTextures(1, &underlay.texture);
  underlay.texture = 0;
  releaseUnderlayMesh(underlay);
}

void Renderer::drawUnderlays(const glm::mat4& viewProj, int mode) {
  if (!underlayList) return;
  glEnable(GL_BLEND);
  switch (mode) {
    case 0:
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glEnable(GL_DEPTH_TEST);
      glEnable(GL_POLYGON_OFFSET_FILL);
      glPolygonOffset(1.0f, 2.0f);
      glDepthMask(GL_FALSE);
      break;
    case 1:
      glBlendFunc(GL_DST_COLOR, GL_ZERO);
      glDisable(GL_DEPTH_TEST);
      break;
    case 2:
      glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR);
      glDisable(GL_DEPTH_TEST);
      break;
    default:
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glDisable(GL_DEPTH_TEST);
      break;
  }

  glUseProgram(underlayImageProgram);
  glUniformMatrix4fv(uniformLocation(underlayImageProgram, "uVP"), 1, GL_FALSE, &viewProj[0][0]);
  glUniform1i(uniformLocation(underlayImageProgram, "uTex"), 2);
  glUniform1i(uniformLocation(underlayImageProgram, "uMode"), mode);
  glActiveTexture(GL_TEXTURE2);
  for (const GpuUnderlay& u : *underlayList) {
    if (!u.visible || u.kind != 0 || u.count <= 0) continue;
    glBindTexture(GL_TEXTURE_2D, u.texture);
    glUniform1f(uniformLocation(underlayImageProgram, "uOpacity"), u.opacity);
    glBindVertexArray(u.vao);
    glDrawElements(GL_TRIANGLES, u.count, GL_UNSIGNED_INT, nullptr);
  }

  glDisable(GL_POLYGON_OFFSET_FILL);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  if (mode == 0) glDepthMask(GL_TRUE);

  glEnable(GL_PROGRAM_POINT_SIZE);
  glUseProgram(underlayPointProgram);
  glUniformMatrix4fv(uniformLocation(underlayPointProgram, "uVP"), 1, GL_FALSE, &viewProj[0][0]);
  for (const GpuUnderlay& u : *underlayList) {
    if (!u.visible || u.kind == 0 || u.count <= 0) continue;
    glUniform1f(uniformLocation(underlayPointProgram, "uSize"), u.pointSize);
    glUniform1f(uniformLocation(underlayPointProgram, "uOpacity"), std::max(u.opacity, 0.2f));
    glBindVertexArray(u.vao);
    glDrawArrays(GL_POINTS, 0, u.count);
  }

  glDisable(GL_PROGRAM_POINT_SIZE);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(0);
}

}  // namespace tarvane
