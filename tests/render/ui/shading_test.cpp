// The lighting prelude through the solid program: a flat quad lit from
// straight above, seen from above, on the flat-filled ground textures.
#include <glad/gl.h>
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "render/ui/renderer.h"
#include "support/gl_test_window.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

constexpr int32_t kShotSize = 32;

// Holds what changes from one draw to the next; the other uniforms are set once before the loop
// and keep their values in the program.
struct Lighting {
  const char* what;
  int shadows;
  glm::mat4 lightVP;
  float fogStart, fogDensity;
  glm::vec4 highlight;
  int expected;  // red of the centre pixel
};

}  // namespace

TEST(Shading, SunFogHighlightAndShadowOutsideTheLightFrustum) {
  TempFolder empty;  // flat albedo (110 grey, sRGB) and a flat normal map
  Renderer r;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(r.init(empty.str()));
  testing::internal::GetCapturedStderr();

  GLuint fbo = 0, colour = 0;
  glGenFramebuffers(1, &fbo);
  glGenRenderbuffers(1, &colour);
  glBindRenderbuffer(GL_RENDERBUFFER, colour);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kShotSize, kShotSize);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
  glViewport(0, 0, kShotSize, kShotSize);
  glDisable(GL_DEPTH_TEST);

  MeshVertex v;
  v.normal = {0.0f, 1.0f, 0.0f};
  std::vector<MeshVertex> quad(4, v);
  quad[0].pos = {-2, 0, -2};
  quad[1].pos = {2, 0, -2};
  quad[2].pos = {2, 0, 2};
  quad[3].pos = {-2, 0, 2};
  GpuMesh mesh;
  mesh.upload(quad, std::vector<uint32_t>{0, 1, 2, 0, 2, 3});

  const glm::vec3 eye(0.0f, 10.0f, 0.0f);
  // The view covers x and z from -1 to 1 while the quad reaches from -2 to 2, so the quad fills
  // the picture. Up is -z because the camera looks along -y, and an up vector parallel to that
  // would leave lookAt without a sideways axis.
  const glm::mat4 vp = glm::ortho(-1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 100.0f) *
                       glm::lookAt(eye, glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, -1.0f));
  const glm::mat4 identity(1.0f);
  const GLuint p = r.solidProgram;
  glUseProgram(p);
  glUniformMatrix4fv(r.uniformLocation(p, "uVP"), 1, GL_FALSE, &vp[0][0]);
  glUniformMatrix4fv(r.uniformLocation(p, "uModel"), 1, GL_FALSE, &identity[0][0]);
  glUniform1f(r.uniformLocation(p, "uClipY"), 1e9f);
  // The sun direction equals the quad's normal, so their cosine is 1, and black sky and ground
  // colours add no ambient light. What remains is the sun's share alone, the base of the expected
  // values below.
  glUniform3f(r.uniformLocation(p, "uSunDir"), 0.0f, 1.0f, 0.0f);
  glUniform3f(r.uniformLocation(p, "uSunColor"), 1.0f, 1.0f, 1.0f);
  glUniform3f(r.uniformLocation(p, "uSkyColor"), 0.0f, 0.0f, 0.0f);
  glUniform3f(r.uniformLocation(p, "uGroundColor"), 0.0f, 0.0f, 0.0f);
  glUniform3f(r.uniformLocation(p, "uCamPos"), eye.x, eye.y, eye.z);
  glUniform3f(r.uniformLocation(p, "uFogColor"), 1.0f, 1.0f, 1.0f);
  // Samplers take texture unit numbers, so 5, 0 and 1 must match the units the textures are bound
  // to below.
  glUniform1i(r.uniformLocation(p, "uShadow"), 5);
  glUniform1i(r.uniformLocation(p, "uAlbedo"), 0);
  glUniform1i(r.uniformLocation(p, "uNormal"), 1);
  glUniform3f(r.uniformLocation(p, "uScale"), 7.0f, 3.5f, 9.0f);
  glUniform1i(r.uniformLocation(p, "uGround"), 0);
  glUniform1i(r.uniformLocation(p, "uTunN"), 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D_ARRAY, r.albedoArray);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D_ARRAY, r.normalArray);
  glActiveTexture(GL_TEXTURE5);
  glBindTexture(GL_TEXTURE_2D, r.shadowDepth);
  glActiveTexture(GL_TEXTURE0);

  // Albedo 110 in sRGB is 0.156 linear; full sun 1 plus the asphalt's
  // specular 0.10 gives 0.256, 137 after the 1/2.2 curve. A visibility of
  // V metres fogs a point V beyond the fog start to 95 %.
  const glm::mat4 away = glm::translate(identity, glm::vec3(10.0f, 0.0f, 0.0f));
  // The shifted light matrix moves the middle of the quad to x = 10, beyond the clip range of -1
  // to 1, so turning shadows on must not darken it. The eye is 10 above the quad: a fog start of 5
  // leaves 5 units of fog, and 0.256 + 0.95 * 0.744 = 0.963 gives 251, while a start of 20 leaves
  // none. The highlight is mixed in before the curve: 0.256 + 0.32 * 0.744 = 0.494 gives 185.
  const Lighting cases[] = {
      {"sun only", 0, identity, 0.0f, 0.0f, glm::vec4(0.0f), 137},
      {"outside the light frustum", 1, away, 0.0f, 0.0f, glm::vec4(0.0f), 137},
      {"fog at the visibility", 0, identity, 5.0f, 1.987f / 5.0f, glm::vec4(0.0f), 251},
      {"before the fog start", 0, identity, 20.0f, 1.987f / 5.0f, glm::vec4(0.0f), 137},
      {"selected", 0, identity, 0.0f, 0.0f, glm::vec4(1.0f, 1.0f, 1.0f, 0.32f), 185},
  };
  for (const Lighting& c : cases) {
    glUniform1i(r.uniformLocation(p, "uShadows"), c.shadows);
    glUniformMatrix4fv(r.uniformLocation(p, "uLightVP"), 1, GL_FALSE, &c.lightVP[0][0]);
    glUniform1f(r.uniformLocation(p, "uFogStart"), c.fogStart);
    glUniform1f(r.uniformLocation(p, "uFogDensity"), c.fogDensity);
    glUniform4fv(r.uniformLocation(p, "uHighlight"), 1, &c.highlight[0]);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindVertexArray(mesh.vao);
    glDrawElements(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_INT, nullptr);
    glBindVertexArray(0);
    const RgbaImage shot = readFramebuffer(kShotSize, kShotSize);
    // Four bytes a pixel: (16 * 32 + 16) * 4 = 2112 is the red byte of column 16 in row 16.
    const uint8_t* centre = &shot.pixels[(kShotSize / 2 * kShotSize + kShotSize / 2) * 4];
    EXPECT_NEAR(centre[0], c.expected, 2) << c.what;
    EXPECT_EQ(centre[0], centre[2]) << c.what;  // grey stays grey
  }
  // GL keeps an error flag until it is read, so this one check also catches errors from earlier
  // calls.
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

  glUseProgram(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  glDeleteRenderbuffers(1, &colour);
  glEnable(GL_DEPTH_TEST);
  mesh.release();
  r.shutdown();
}
