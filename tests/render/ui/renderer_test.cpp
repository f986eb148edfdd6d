// Runs under a virtual X server with Mesa's software renderer, in the one
// hidden window of the binary (support/gl_test_main.cpp).
#include "render/ui/renderer.h"

#include <glad/gl.h>
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>

#include "render/anisotropy.h"
#include "render/rgba_image.h"
#include "render/ui/shaders.h"
#include "render/ui/test_paths.h"
#include "support/gl_spy.h"
#include "support/gl_test_window.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

// The search moves on by one character after a hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
int countOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Sizes and formats belong to a mipmap level and are read from level 0 when the flag is set;
// filters, wrapping and compare modes belong to the texture as a whole. The target is left
// unbound, whatever was bound before.
GLint texParameter(GLenum target, GLuint texture, GLenum name, bool level = false) {
  glBindTexture(target, texture);
  GLint value = 0;
  if (level)
    glGetTexLevelParameteriv(target, 0, name, &value);
  else
    glGetTexParameteriv(target, name, &value);
  glBindTexture(target, 0);
  return value;
}

}  // namespace

// One renderer on the laid-out assets for the tests that need a started one.
class RendererTest : public testing::Test {
 protected:
  // Starting a renderer is costly, so the suite shares one. The outcome is only stored here, and
  // each test asserts it first, which puts the start error into the test's own message.
  static void SetUpTestSuite() {
    renderer = new Renderer();
    std::string error;
    initOk = renderer->init(kAssets, &error);
    initError = error;
  }
  static void TearDownTestSuite() {
    // The GL objects are released by shutdown() before the object itself is deleted.
    renderer->shutdown();
    delete renderer;
    renderer = nullptr;
  }
  static Renderer* renderer;
  static bool initOk;
  static std::string initError;
};
Renderer* RendererTest::renderer = nullptr;
bool RendererTest::initOk = false;
std::string RendererTest::initError;

TEST_F(RendererTest, StartsOnTheLaidOutAssets) {
  ASSERT_TRUE(initOk) << initError;
  const Renderer& r = *renderer;
  // Listing all the programs catches one that failed to build without stopping the start, as the
  // guide line program can.
  const uint32_t programs[] = {r.solidProgram,         r.decalProgram,         r.modelProgram,
                               r.depthProgram,         r.modelDepthProgram,    r.waterProgram,
                               r.skyProgram,           r.gbufSolidProgram,     r.gbufDecalProgram,
                               r.gbufModelProgram,     r.gbufWaterProgram,     r.compositeProgram,
                               r.underlayImageProgram, r.underlayPointProgram, r.linesProgram};
  for (uint32_t p : programs) EXPECT_NE(p, 0u);
  EXPECT_NE(r.albedoArray, 0u);
  EXPECT_NE(r.normalArray, 0u);
  EXPECT_NE(r.decalTexture, 0u);
  EXPECT_NE(r.emptyVao, 0u);
  EXPECT_NE(r.models.whiteTexture, 0u);
  EXPECT_NE(r.models.instanceBuffer, 0u);
  EXPECT_EQ(r.models.assetRoot, kAssets);

  EXPECT_EQ(texParameter(GL_TEXTURE_2D, r.signAtlasTexture, GL_TEXTURE_WIDTH, true), 1024);
  EXPECT_EQ(texParameter(GL_TEXTURE_2D, r.signAtlasTexture, GL_TEXTURE_HEIGHT, true), 1024);
  EXPECT_EQ(texParameter(GL_TEXTURE_2D, r.signAtlasTexture, GL_TEXTURE_INTERNAL_FORMAT, true),
            GL_RGBA8);
  // For an array texture the depth is the number of layers.
  EXPECT_EQ(texParameter(GL_TEXTURE_2D_ARRAY, r.albedoArray, GL_TEXTURE_DEPTH, true), 3);
  // Albedo is stored as sRGB so that sampling converts it to linear light. Normals are plain
  // numbers, which that conversion would bend, so their array below is linear.
  EXPECT_EQ(texParameter(GL_TEXTURE_2D_ARRAY, r.albedoArray, GL_TEXTURE_INTERNAL_FORMAT, true),
            GL_SRGB8_ALPHA8);
  EXPECT_EQ(texParameter(GL_TEXTURE_2D_ARRAY, r.normalArray, GL_TEXTURE_INTERNAL_FORMAT, true),
            GL_RGBA8);

  EXPECT_EQ(texParameter(GL_TEXTURE_2D, r.shadowDepth, GL_TEXTURE_WIDTH, true), 4096);
  EXPECT_EQ(texParameter(GL_TEXTURE_2D, r.shadowDepth, GL_TEXTURE_HEIGHT, true), 4096);
  EXPECT_EQ(texParameter(GL_TEXTURE_2D, r.shadowDepth, GL_TEXTURE_INTERNAL_FORMAT, true),
            GL_DEPTH_COMPONENT32F);
  // The compare mode makes a lookup return the result of a depth test instead of the depth. With
  // GL_LEQUAL a point is lit when its depth is not beyond the stored one.
  EXPECT_EQ(texParameter(GL_TEXTURE_2D, r.shadowDepth, GL_TEXTURE_COMPARE_MODE),
            GL_COMPARE_REF_TO_TEXTURE);
  EXPECT_EQ(texParameter(GL_TEXTURE_2D, r.shadowDepth, GL_TEXTURE_COMPARE_FUNC), GL_LEQUAL);
  glBindFramebuffer(GL_FRAMEBUFFER, r.shadowFramebuffer);
  EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
  // Starts at -1 so that a query that fails is not mistaken for the default framebuffer, 0.
  GLint current = -1;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &current);
  EXPECT_EQ(current, 0);

  // The hooks connect the mesh code to GL. They are set by init and cleared by shutdown, as the
  // start tests below check.
  EXPECT_NE(gpuMeshHooks().upload, nullptr);
  EXPECT_NE(gpuMeshHooks().uploadDecals, nullptr);
  EXPECT_NE(gpuMeshHooks().release, nullptr);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RendererTest, UniformLocationsAreAskedOncePerProgramAndLiteral) {
  ASSERT_TRUE(initOk) << initError;
  // Two names are each asked twice and give two GL queries. The missing one counts as well: its -1
  // is remembered and not looked up again. This needs a renderer that has not asked for these
  // names before.
  GlSpy spy;
  const int32_t vp = renderer->uniformLocation(renderer->skyProgram, "uInvVP");
  EXPECT_GE(vp, 0);
  EXPECT_EQ(renderer->uniformLocation(renderer->skyProgram, "uInvVP"), vp);
  EXPECT_EQ(renderer->uniformLocation(renderer->skyProgram, "uNoSuchUniform"), -1);
  EXPECT_EQ(renderer->uniformLocation(renderer->skyProgram, "uNoSuchUniform"), -1);
  EXPECT_EQ(spy.count("glGetUniformLocation"), 2);
  // Another program with the same literal is its own entry.
  EXPECT_GE(renderer->uniformLocation(renderer->solidProgram, "uVP"), 0);
  EXPECT_GE(renderer->uniformLocation(renderer->decalProgram, "uVP"), 0);
  // The same name in two programs adds two queries, 2 + 2 = 4. Sharing one entry would hand one
  // program the location of the other.
  EXPECT_EQ(spy.count("glGetUniformLocation"), 4);
}

TEST_F(RendererTest, MeshUploadKeepsBuffersReleasesOnce) {
  ASSERT_TRUE(initOk) << initError;
  std::vector<MeshVertex> vertices(400);
  // The positions have known extremes: the last vertex, 399, lies at x = 399 and y = -199.5. The
  // falling y makes sure that the minimum and maximum are not just the first and last vertex.
  for (std::size_t i = 0; i < vertices.size(); ++i)
    vertices[i].pos = {float(i), -float(i) * 0.5f, 3.0f};
  std::vector<uint32_t> indices(1200);
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = uint32_t(i % 400);

  GpuMesh mesh;
  mesh.upload(vertices, indices);
  EXPECT_NE(mesh.vao, 0u);
  EXPECT_EQ(mesh.indexCount, 1200);
  EXPECT_EQ(mesh.boundsMin, glm::vec3(0.0f, -199.5f, 3.0f));
  EXPECT_EQ(mesh.boundsMax, glm::vec3(399.0f, 0.0f, 3.0f));
  // Kept to compare the ids after the next upload.
  const GpuMesh before = mesh;

  {
    GlSpy spy;
    // An upload without indices only sets the count to 0. The GL objects stay, ready for the next
    // upload, and vertices without indices are not sent.
    mesh.upload(vertices, {});
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(spy.calls().empty()) << spy.calls().front();
  }
  EXPECT_EQ(mesh.indexCount, 0);
  EXPECT_EQ(mesh.vao, before.vao);
  EXPECT_EQ(mesh.vbo, before.vbo);
  EXPECT_EQ(mesh.ebo, before.ebo);

  // A decal upload into a fresh mesh describes six attributes.
  GpuMesh decals;
  {
    GlSpy spy;
    decals.uploadDecals(std::vector<DecalVertex>(3), std::vector<uint32_t>{0, 1, 2});
    EXPECT_EQ(spy.count("glGenVertexArrays"), 1);
    // One buffer for the vertices and one for the indices.
    EXPECT_EQ(spy.count("glGenBuffers"), 2);
    EXPECT_EQ(spy.count("glVertexAttribPointer"), 6);
  }
  EXPECT_EQ(decals.indexCount, 3);

  {
    GlSpy spy;
    // Releasing deletes the vertex array and both buffers and sets the ids to 0. The second call
    // finds zeros and makes no GL call, so a mesh may be released twice.
    mesh.release();
    EXPECT_EQ(spy.count("glDeleteVertexArrays"), 1);
    EXPECT_EQ(spy.count("glDeleteBuffers"), 2);
    EXPECT_TRUE(spy.zeroIdDeletes().empty());
    spy.clear();
    mesh.release();
    EXPECT_TRUE(spy.calls().empty());
  }
  EXPECT_EQ(mesh.vao, 0u);
  EXPECT_EQ(mesh.vbo, 0u);
  EXPECT_EQ(mesh.ebo, 0u);
  EXPECT_EQ(mesh.indexCount, 0);
  decals.release();
}

TEST(RendererStart, ShaderErrorsCarryTheDriverLog) {
  std::string error;
  // The vertex stage is a real one and compiles, so the error must come from the fragment stage
  // with the missing expression.
  const uint32_t broken = buildProgram(
      shaderSource(kSkyVert), "#version 410 core\nout vec4 c;\nvoid main() { c = ; }\n", &error);
  EXPECT_EQ(broken, 0u);
  EXPECT_EQ(error.rfind("shader compile error: ", 0), 0u) << error;
  // The prefix and the newline alone would be a message without content. Anything longer means
  // that the driver's log was added.
  EXPECT_GT(error.size(), std::string("shader compile error: \n").size());
  EXPECT_EQ(error.back(), '\n');

  // Stages that compile but do not fit together fail at the link.
  error.clear();
  // Both stages are valid by themselves, but vA is a vec3 on one side and a vec4 on the other,
  // which only the link can detect.
  const uint32_t unlinked = buildProgram(
      "#version 410 core\nout vec3 vA;\nvoid main() { vA = vec3(1.0); gl_Position = vec4(0.0); }\n",
      "#version 410 core\nin vec4 vA;\nout vec4 c;\nvoid main() { c = vA; }\n", &error);
  EXPECT_EQ(unlinked, 0u);
  EXPECT_EQ(error.rfind("link error: ", 0), 0u) << error;

  // GLSL wants the version line before everything else, so it has to precede the shared prelude,
  // whose shadowAt is looked for next.
  EXPECT_EQ(fragmentSource("void main() {}").rfind("#version 410 core\n", 0), 0u);
  EXPECT_NE(fragmentSource("void main() {}").find("float shadowAt("), std::string::npos);
}

TEST(RendererStart, ABrokenPreludeFailsTheFourLitPrograms) {
  const char* brokenPrelude = "this is not GLSL;\n";
  TempFolder assets;
  Renderer r;
  // Overrides must be in place before init, which builds the programs.
  r.shaderOverrides[kPrelude] = brokenPrelude;
  std::string error;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(r.init(assets.str(), &error));
  testing::internal::GetCapturedStderr();
  // Four messages show that the start goes on after the first failure, so one run reports each
  // broken program.
  EXPECT_EQ(countOf(error, "shader compile error: "), 4) << error;
  EXPECT_EQ(r.solidProgram, 0u);
  EXPECT_EQ(r.decalProgram, 0u);
  EXPECT_EQ(r.modelProgram, 0u);
  EXPECT_EQ(r.waterProgram, 0u);
  // These programs are built without the prelude and succeed, although the start as a whole fails.
  EXPECT_NE(r.depthProgram, 0u);
  EXPECT_NE(r.skyProgram, 0u);
  EXPECT_NE(r.linesProgram, 0u);
  // Nothing else is created.
  EXPECT_EQ(r.albedoArray, 0u);
  EXPECT_EQ(r.shadowDepth, 0u);
  EXPECT_EQ(r.emptyVao, 0u);

  // Without an error string the failure is still reported.
  Renderer quiet;
  quiet.shaderOverrides[kPrelude] = brokenPrelude;
  // The error string is optional. Leaving it out must not change the result.
  EXPECT_FALSE(quiet.init(assets.str()));
}

TEST(RendererStart, WithoutTexturesFlatFillsGoesOnWithoutGuideLinesAndShutsDown) {
  TempFolder assets;
  Renderer r;
  // The guide lines are the one part that the start can do without: their shader fails, init still
  // succeeds and the program id stays 0.
  r.shaderOverrides[kLinesFrag] = "#version 410 core\nvoid main() { broken }\n";
  std::string error;
  testing::internal::CaptureStderr();
  const bool ok = r.init(assets.str(), &error);
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(r.linesProgram, 0u);
  EXPECT_NE(r.solidProgram, 0u);
  EXPECT_NE(r.underlayPointProgram, 0u);
  // The folder is empty, so each layer of the texture arrays is missing. Three of the six lines
  // are for the albedo layers.
  EXPECT_EQ(countOf(log, "missing or wrong size, using flat fill\n"), 6) << log;
  // One concrete normal map serves two layers, and each layer reports its own failure.
  EXPECT_EQ(countOf(log, "T_Concrete_Normal.png missing or wrong size"), 2) << log;
  // The folder part of the path is left open, since it is a temporary one.
  EXPECT_TRUE(std::regex_search(
      log, std::regex("failed to load texture [^\n]*/Textures/T_Street_Decals\\.png\n")))
      << log;
  // The decal texture has no flat replacement and stays 0, while the arrays are still created from
  // their fill colours.
  EXPECT_EQ(r.decalTexture, 0u);
  EXPECT_NE(r.albedoArray, 0u);
  EXPECT_NE(r.signAtlasTexture, 0u);

  // Shut down before any frame: the four own meshes are empty, so no call
  // at all (none with id 0), and the mesh hooks are gone.
  {
    GlSpy spy;
    r.shutdown();
    EXPECT_TRUE(spy.zeroIdDeletes().empty());
    EXPECT_TRUE(spy.calls().empty()) << spy.calls().front();
  }
  EXPECT_EQ(gpuMeshHooks().upload, nullptr);
  EXPECT_EQ(gpuMeshHooks().release, nullptr);
}

TEST(RendererStart, ASoftwareRasteriserFiltersAt1AndSaysSoUnlessTheSettingNamesALevel) {
  const std::string name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  // The rule applies only where the driver offers anisotropic filtering and renders in software.
  // On other machines the level may differ, so the test is skipped there.
  if (!(GLAD_GL_ARB_texture_filter_anisotropic || GLAD_GL_EXT_texture_filter_anisotropic) ||
      !isSoftwareRasteriser(name))
    GTEST_SKIP() << "needs a software rasteriser with anisotropic filtering, not " << name;
  const std::string line = "anisotropic filtering at 1 on the software renderer " + name +
                           "; TARVANE_ANISOTROPY sets another level\n";
  // A named level is used without comment. Without a setting the level drops to 1 and the line
  // appears exactly once.
  const struct {
    std::optional<std::string> setting;
    float level;
    int lines;
  } cases[] = {{"4", 4.0f, 0}, {std::nullopt, 1.0f, 1}};
  TempFolder assets;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting.value_or("unset"));
    // Declared before the renderer, so the setting is in force when init runs and is restored only
    // after the renderer has gone.
    ScopedEnv env{"TARVANE_ANISOTROPY", c.setting};
    Renderer r;
    testing::internal::CaptureStderr();
    const bool ok = r.init(assets.str());
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ok);
    EXPECT_FLOAT_EQ(r.anisotropy, c.level);
    EXPECT_EQ(countOf(log, line), c.lines) << log;
    GLfloat applied = 0.0f;
    glBindTexture(GL_TEXTURE_2D_ARRAY, r.albedoArray);
    // Read back from GL, because the renderer's own field would not show whether the level reached
    // the texture.
    glGetTexParameterfv(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_ANISOTROPY, &applied);
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    EXPECT_FLOAT_EQ(applied, c.level);
    r.shutdown();
  }
}

TEST(RendererStart, ALayerOfTheWrongSizeIsFilledFlatTheOthersLoad) {
  TempFolder folder;
  const std::string small = folder / "small.png";
  const std::string good = folder / "good.png";
  ASSERT_TRUE(RgbaImage::filled(1024, 1024, 250, 10, 10).savePng(small));
  ASSERT_TRUE(RgbaImage::filled(2048, 2048, 10, 250, 10).savePng(good));
  // The order gives the layers: 0 has the wrong size, 1 is good and 2 has no file. The good one in
  // the middle shows that a failure before it does not shift or stop the others.
  const std::vector<std::string> paths = {small, good, folder / "missing.png"};

  // The fill depends on the kind of texture: a mid grey for colour, and for normals (128, 128,
  // 255), which decodes to roughly (0, 0, 1), a flat surface.
  struct Case {
    bool srgb;
    uint8_t flat[4];
  } cases[] = {{true, {110, 110, 110, 255}}, {false, {128, 128, 255, 255}}};
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    const uint32_t texture = loadTextureArray(paths, c.srgb, 2048, 1.0f);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_NE(texture, 0u);
    EXPECT_EQ(log, "texture layer " + small + " missing or wrong size, using flat fill\n" +
                       "texture layer " + folder / "missing.png" +
                       " missing or wrong size, using flat fill\n");
    // All three layers in four channels, 2048 * 2048 * 3 * 4 = 50331648 bytes, since glGetTexImage
    // returns the whole array at once.
    std::vector<uint8_t> texels(2048u * 2048u * 3u * 4u);
    glBindTexture(GL_TEXTURE_2D_ARRAY, texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    const std::size_t layer = 2048u * 2048u * 4u;
    // Samples the first texel of layer 0, one at column 1000 of its middle row, and texel 77 of
    // layer 2. Looking inside the layers catches a fill that covers only the beginning.
    for (std::size_t at : {std::size_t(0), layer / 2 + 4 * 1000, 2 * layer + 4 * 77}) {
      const std::vector<uint8_t> texel(texels.begin() + long(at), texels.begin() + long(at) + 4);
      EXPECT_EQ(texel, std::vector<uint8_t>(c.flat, c.flat + 4)) << c.srgb << " " << at;
    }
    // Texel 5000 of layer 1 lies in row 2, column 904. The stored bytes come back unchanged for
    // the sRGB array too, so both cases expect the colour of the file.
    const uint8_t* loaded = &texels[layer + 4 * 5000];
    EXPECT_EQ(std::vector<uint8_t>(loaded, loaded + 4), (std::vector<uint8_t>{10, 250, 10, 255}));
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    glDeleteTextures(1, &texture);
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(RendererStart, SingleTexturesLoadOrSayWhyNot) {
  TempFolder folder;
  const std::string path = folder / "picture.png";
  // Width and height differ, so swapping them would show up in the width check.
  ASSERT_TRUE(RgbaImage::filled(8, 4, 1, 2, 3, 4).savePng(path));
  const uint32_t texture = loadTexture(path, false, 1.0f);
  ASSERT_NE(texture, 0u);
  EXPECT_EQ(texParameter(GL_TEXTURE_2D, texture, GL_TEXTURE_WIDTH, true), 8);
  EXPECT_EQ(texParameter(GL_TEXTURE_2D, texture, GL_TEXTURE_WRAP_S), GL_REPEAT);
  // This filter reads from the mipmap levels, so the texture needs a complete chain to be usable.
  EXPECT_EQ(texParameter(GL_TEXTURE_2D, texture, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
  glDeleteTextures(1, &texture);

  testing::internal::CaptureStderr();
  // A file that cannot be loaded gives id 0 and exactly one line with its path, and nothing takes
  // its place.
  EXPECT_EQ(loadTexture(folder / "none.png", true, 1.0f), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "failed to load texture " + folder / "none.png" + "\n");
}
