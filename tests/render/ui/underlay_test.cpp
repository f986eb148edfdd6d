// Underlay upload and drawing, read back from an offscreen target.
#include <glad/gl.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "render/rgba_image.h"
#include "render/ui/renderer.h"
#include "support/gl_spy.h"
#include "support/gl_test_window.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

// Picture and target share this size, so a picture drawn over the whole target puts one texel on
// each pixel and can be compared pixel by pixel.
constexpr int32_t kSize = 64;

// A colour and depth target of kSize x kSize, bound while it lives.
struct Target {
  GLuint fbo = 0, colour = 0, depth = 0;
  // Leaves the framebuffer bound and the viewport at kSize; the destructor unbinds the framebuffer
  // but does not put the old viewport back.
  Target() {
    glGenFramebuffers(1, &fbo);
    glGenRenderbuffers(1, &colour);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kSize, kSize);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    glViewport(0, 0, kSize, kSize);
  }
  ~Target() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteRenderbuffers(1, &colour);
    glDeleteRenderbuffers(1, &depth);
  }
  // Depth goes back to the far value as well, so nothing from an earlier draw can hide the next
  // one.
  void clear(float grey) {
    glClearColor(grey, grey, grey, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
};

// Four quadrants of different colours, with a half transparent corner.
RgbaImage quadrants() {
  RgbaImage image = RgbaImage::filled(kSize, kSize, 0, 0, 0);
  for (int32_t y = 0; y < kSize; ++y)
    for (int32_t x = 0; x < kSize; ++x) {
      uint8_t* p = &image.pixels[std::size_t(y * kSize + x) * 4];
      const bool right = x >= kSize / 2, bottom = y >= kSize / 2;
      // Red tells left from right and green top from bottom, so a mirrored or flipped draw fails
      // the comparison. Alpha is 255 throughout; the tests vary transparency through the
      // underlay's opacity.
      p[0] = right ? 230 : 20;
      p[1] = bottom ? 200 : 40;
      p[2] = right && bottom ? 90 : 160;
      p[3] = 255;
    }
  return image;
}

// The whole target, the first image row at the top of the screen.
void fullScreen(std::vector<glm::vec3>& positions, std::vector<glm::vec2>& uvs,
                std::vector<uint32_t>& indices) {
  positions = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
  // The tests draw with an identity matrix, so the positions are clip coordinates. v runs from 1
  // at the bottom to 0 at the top, because the first row of uploaded pixels lies at v = 0.
  uvs = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  indices = {0, 1, 2, 0, 2, 3};
}

// One renderer serves the whole suite, so its state carries over from test to test. The tests
// check `ok` first, and those that set underlayList clear it again before their local list goes
// out of scope.
class UnderlayTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    renderer = new Renderer();
    TempFolder empty;
    testing::internal::CaptureStderr();  // no textures there
    ok = renderer->init(empty.str());
    testing::internal::GetCapturedStderr();
  }
  static void TearDownTestSuite() {
    renderer->shutdown();
    delete renderer;
  }
  static Renderer* renderer;
  static bool ok;
};
Renderer* UnderlayTest::renderer = nullptr;
bool UnderlayTest::ok = false;

}  // namespace

TEST_F(UnderlayTest, ImageReuploadWithoutPixelsKeepsTheTexture) {
  ASSERT_TRUE(ok);
  const RgbaImage image = quadrants();
  std::vector<glm::vec3> positions;
  std::vector<glm::vec2> uvs;
  std::vector<uint32_t> indices;
  fullScreen(positions, uvs, indices);
  GpuUnderlay u;
  // Starts as the kind a point upload sets, to show that an image upload changes it to 0.
  u.kind = 1;
  renderer->uploadUnderlayImage(u, image.pixels.data(), kSize, kSize, positions, uvs, indices);
  EXPECT_EQ(u.kind, 0);
  EXPECT_NE(u.texture, 0u);
  EXPECT_NE(u.ebo, 0u);
  EXPECT_EQ(u.count, 6);
  const uint32_t texture = u.texture;
  {
    // The spy lives in its own block so that it counts this one upload. Null pixels mean new
    // geometry for the old texture: the old vertex array and two buffers go, and the texture is
    // neither deleted nor made anew.
    GlSpy spy;
    renderer->uploadUnderlayImage(u, nullptr, 0, 0, positions, uvs, {0, 1, 2});
    EXPECT_EQ(spy.count("glDeleteTextures"), 0);
    EXPECT_EQ(spy.count("glGenTextures"), 0);
    EXPECT_EQ(spy.count("glDeleteVertexArrays"), 1);
    EXPECT_EQ(spy.count("glDeleteBuffers"), 2);
    EXPECT_TRUE(spy.zeroIdDeletes().empty());
  }
  EXPECT_EQ(u.texture, texture);
  EXPECT_EQ(u.count, 3);

  // New pixels replace the texture.
  renderer->uploadUnderlayImage(u, image.pixels.data(), kSize, kSize, positions, uvs, indices);
  EXPECT_NE(u.texture, 0u);

  u.opacity = 0.4f;
  renderer->releaseUnderlay(u);
  EXPECT_EQ(u.texture, 0u);
  EXPECT_EQ(u.vao, 0u);
  EXPECT_EQ(u.vbo, 0u);
  EXPECT_EQ(u.ebo, 0u);
  EXPECT_EQ(u.count, 0);
  EXPECT_EQ(u.opacity, 0.4f);  // display fields stay
  // A second release finds the ids at zero and must make no GL call at all.
  GlSpy spy;
  renderer->releaseUnderlay(u);
  EXPECT_TRUE(spy.calls().empty());
}

TEST_F(UnderlayTest, ImagesDrawOverMultiplyAndScreen) {
  ASSERT_TRUE(ok);
  const RgbaImage image = quadrants();
  TempFolder folder;
  const std::string reference = folder / "quadrants.png";
  ASSERT_TRUE(image.savePng(reference));

  std::vector<glm::vec3> positions;
  std::vector<glm::vec2> uvs;
  std::vector<uint32_t> indices;
  fullScreen(positions, uvs, indices);
  std::vector<GpuUnderlay> list(1);
  renderer->uploadUnderlayImage(list[0], image.pixels.data(), kSize, kSize, positions, uvs,
                                indices);
  renderer->underlayList = &list;
  Target target;

  // Opaque over any paper: the picture itself, in every mode.
  for (int mode : {0, 1, 2, 3}) {
    // Black paper leaves a screened picture unchanged, since 1 - (1 - a) * (1 - 0) = a, and white
    // paper a multiplied one, since a * 1 = a. One reference can therefore serve the four modes.
    target.clear(mode == 2 ? 0.0f : 1.0f);
    renderer->drawUnderlays(glm::mat4(1.0f), mode);
    const ImageComparison same = compareWithPng(readFramebuffer(kSize, kSize), reference, 1, 0.0,
                                                "underlay_mode" + std::to_string(mode));
    EXPECT_TRUE(same.same) << mode << ": " << same.message;
  }

  // Half opacity: over mixes with the background, multiply with white paper,
  // screen with black paper.
  list[0].opacity = 0.5f;
  // Over black, 20 * 0.5 = 10, and screening onto black gives the same. Multiplying onto white
  // gives 255 * 0.5 + 20 * 0.5 = 137.5, which rounds to 138.
  struct Case {
    int mode;
    float paper;
    uint8_t expected;  // red of the top-left quadrant (20)
  } cases[] = {{3, 0.0f, 10}, {1, 1.0f, 138}, {2, 0.0f, 10}};
  for (const Case& c : cases) {
    target.clear(c.paper);
    renderer->drawUnderlays(glm::mat4(1.0f), c.mode);
    const RgbaImage shot = readFramebuffer(kSize, kSize);
    EXPECT_NEAR(shot.pixels[(8 * kSize + 8) * 4], c.expected, 1) << c.mode;
  }

  // Hidden underlays are not drawn; nearly transparent texels are dropped.
  list[0].opacity = 1.0f;
  list[0].visible = false;
  target.clear(1.0f);
  renderer->drawUnderlays(glm::mat4(1.0f), 3);
  EXPECT_EQ(readFramebuffer(kSize, kSize).pixels[0], 255);
  list[0].visible = true;
  list[0].opacity = 0.002f;
  target.clear(1.0f);
  renderer->drawUnderlays(glm::mat4(1.0f), 1);
  EXPECT_EQ(readFramebuffer(kSize, kSize).pixels[0], 255);

  renderer->underlayList = nullptr;
  renderer->releaseUnderlay(list[0]);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(UnderlayTest, PointsAreRoundAndAtLeastAFifthOpaque) {
  ASSERT_TRUE(ok);
  std::vector<GpuUnderlay> list(1);
  renderer->uploadUnderlayPoints(list[0], {{0.0f, 0.0f, 0.0f}}, {200, 100, 50});
  EXPECT_EQ(list[0].kind, 1);
  EXPECT_EQ(list[0].count, 1);
  EXPECT_EQ(list[0].ebo, 0u);
  list[0].pointSize = 16.0f;
  // Lies below the floor of 0.2, which applies instead: over black the colour 200, 100, 50 comes
  // out as 40, 20, 10.
  list[0].opacity = 0.05f;
  renderer->underlayList = &list;
  Target target;
  target.clear(0.0f);
  renderer->drawUnderlays(glm::mat4(1.0f), 3);
  const RgbaImage shot = readFramebuffer(kSize, kSize);
  const uint8_t* centre = &shot.pixels[(32 * kSize + 32) * 4];
  EXPECT_NEAR(centre[0], 40, 1);
  EXPECT_NEAR(centre[1], 20, 1);
  EXPECT_NEAR(centre[2], 10, 1);
  // The corner of the point's square lies outside its disc.
  const uint8_t* corner = &shot.pixels[(25 * kSize + 25) * 4];
  // The point's square spans 24 to 40 around the centre at 32. The middle of pixel 25 is 6.5 away
  // on both axes, so about 9.2 in a straight line: past the radius of 8, yet inside the square.
  EXPECT_EQ(corner[0], 0);
  // Drawing leaves the state as the scene expects it.
  GLboolean depthTest = GL_FALSE, blend = GL_TRUE;
  // Both variables start out opposite to the expected values, so a query that writes nothing fails
  // the checks.
  glGetBooleanv(GL_DEPTH_TEST, &depthTest);
  glGetBooleanv(GL_BLEND, &blend);
  EXPECT_TRUE(depthTest);
  EXPECT_FALSE(blend);
  renderer->underlayList = nullptr;
  renderer->releaseUnderlay(list[0]);
}

TEST(PictureComparison, WritesActualAndDifferenceWhenPicturesDiffer) {
  TempFolder folder;
  const std::string reference = folder / "grey.png";
  ASSERT_TRUE(RgbaImage::filled(10, 10, 100, 100, 100).savePng(reference));
  RgbaImage actual = RgbaImage::filled(10, 10, 100, 100, 100);
  actual.pixels[0] = 130;  // one pixel off by 30
  actual.pixels[4] = 110;  // one within the tolerance

  // One bad pixel in 100 is a share of 0.01, just within the limit; the same picture fails below
  // at a limit of 0. The difference of 10 is under the tolerance of 20 and does not count.
  const ImageComparison loose = compareWithPng(actual, reference, 20, 0.01, "compare_loose");
  EXPECT_TRUE(loose.same) << loose.message;
  EXPECT_EQ(loose.badPixels, 1);

  const ImageComparison strict = compareWithPng(actual, reference, 20, 0.0, "compare_strict");
  EXPECT_FALSE(strict.same);
  const std::string out = testOutputFolder();
  EXPECT_TRUE(std::filesystem::exists(out + "/compare_strict.actual.png"));
  RgbaImage diff;
  ASSERT_TRUE(diff.load(out + "/compare_strict.diff.png"));
  EXPECT_EQ(diff.pixels[0], 255);
  EXPECT_EQ(diff.pixels[1], 0);
  EXPECT_EQ(diff.pixels[4], 25);  // a dimmed copy where the pixel passes
  EXPECT_NE(strict.message.find("compare_strict.diff.png"), std::string::npos);

  // A share of 1.0 would let every pixel differ, so this failure comes from the size alone.
  const ImageComparison sized =
      compareWithPng(RgbaImage::filled(9, 10, 0, 0, 0), reference, 20, 1.0, "compare_size");
  EXPECT_FALSE(sized.same);
  EXPECT_NE(sized.message.find("9x10"), std::string::npos);
}
