// Runs under a virtual X server with Mesa's software renderer.
#include "render/ui/model_cache.h"

#include <glad/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "render/asset_catalog.h"
#include "render/model_loader.h"
#include "render/rgba_image.h"
#include "render/ui/renderer.h"
#include "render/ui/test_paths.h"
#include "support/gl_spy.h"
#include "support/gl_test_window.h"
#include "support/pixels.h"
#include "support/render_fixtures.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

// One square of two triangles with the material "m".
const char* kSquareObj =
    "mtllib m.mtl\n"
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
    "usemtl m\nf 1/1 2/2 3/3\nf 1/1 3/3 4/4\n";

// A loose-model catalogue in a temporary folder and a cache of its own.
struct LooseModels {
  TempFolder folder;
  ModelCache cache;

  // The white texture is borrowed from the shared fixture renderer, so models without an image can
  // be compared against a known id. The instance buffer is this cache's own, and the destructor
  // deletes it.
  LooseModels() {
    cache.assetRoot = folder.str();
    cache.whiteTexture = fixtureRenderer().models.whiteTexture;
    glGenBuffers(1, &cache.instanceBuffer);
  }
  // The error check comes first, so a GL error left by the test body is reported in that test and
  // not mixed up with the cleanup calls.
  ~LooseModels() {
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glDeleteBuffers(1, &cache.instanceBuffer);
    // The other tests of the binary draw the laid-out assets.
    AssetCatalog::scan(kAssets);
    // An entry can hold id 0, and those are skipped. The white texture is not deleted by name
    // here, because it belongs to the fixture renderer.
    for (auto& [key, texture] : cache.textures)
      if (texture.id) glDeleteTextures(1, &texture.id);
  }
  // Call this after the model files are written and before the cache is asked, since the indices
  // given to get() refer to the latest scan. Unverified assets are allowed only during this scan,
  // so the scan in the destructor runs with the switch off again.
  void scan() {
    AssetCatalog::setAllowUnverified(true);
    AssetCatalog::scan(folder.str());
    AssetCatalog::setAllowUnverified(false);
  }
  // A square model whose material has that colour and, when given, texture.
  void square(const std::string& name, const std::string& kd, const std::string& texture = "") {
    // Offset 7 with length 5 is exactly the "m.mtl" after "mtllib ", so each model names its own
    // material file. The "usemtl m" further down stays, which is why the material file must define
    // "m".
    folder.file(name + ".obj", std::string(kSquareObj).replace(7, 5, name + ".mtl"));
    folder.file(name + ".mtl",
                "newmtl m\nKd " + kd + "\n" + (texture.empty() ? "" : "map_Kd " + texture + "\n"));
  }
  // Writes a 4 x 4 white PNG that is opaque except for one texel. A single low alpha value is
  // enough to tell whether the whole image is scanned.
  void picture(const std::string& name, uint8_t lowestAlpha) {
    RgbaImage image = RgbaImage::filled(4, 4, 255, 255, 255, 255);
    // Texel 5 is column 1 of row 1, and byte 4 * 5 + 3 = 23 is its alpha.
    image.pixels[4 * 5 + 3] = lowestAlpha;
    ASSERT_TRUE(image.savePng(folder / name));
  }
};

// The model's uploaded vertices, read back from its vertex buffer.
std::vector<ModelVertex> vertexBuffer(const GpuModel& model) {
  glBindBuffer(GL_ARRAY_BUFFER, model.vbo);
  GLint bytes = 0;
  // The size is asked from GL, so the vertex count in the result is what was really uploaded and
  // not what the loader claims.
  glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &bytes);
  std::vector<ModelVertex> out(std::size_t(bytes) / sizeof(ModelVertex));
  glGetBufferSubData(GL_ARRAY_BUFFER, 0, bytes, out.data());
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  return out;
}

}  // namespace

// With one entry, 0 is the only valid index, so -1 and 1 test the nearest values on both sides.
TEST(ModelCache, IndexOutsideTheCatalogueIsNullAndNotCached) {
  LooseModels m;
  m.square("box", "1 1 1");
  m.scan();
  ASSERT_EQ(AssetCatalog::entries().size(), 1u);
  // The spy starts after the scan, so its empty record speaks for the two refused lookups alone:
  // they must return before they touch GL or add an entry.
  GlSpy spy;
  EXPECT_EQ(m.cache.get(-1), nullptr);
  EXPECT_EQ(m.cache.get(1), nullptr);
  EXPECT_TRUE(m.cache.gpuModels.empty());
  EXPECT_TRUE(spy.calls().empty());
}

TEST(ModelCache, LoadsOnceAndLinearisesVertexColours) {
  LooseModels m;
  // The three channels each take a different path: 0.5 is an ordinary value, -0.2 lies below the
  // range and 1 is the upper end.
  m.square("box", "0.5 -0.2 1");
  m.scan();
  const GpuModel* model = m.cache.get(0);
  ASSERT_NE(model, nullptr);
  EXPECT_TRUE(model->loaded);
  EXPECT_EQ(model->triangleCount, 2u);
  ASSERT_EQ(model->parts.size(), 1u);
  // The two triangles use six indices but share the corners 1 and 3, so only four vertices are
  // expected in the buffer below.
  EXPECT_EQ(model->parts[0].indexCount, 6u);
  EXPECT_EQ(model->parts[0].texture, m.cache.whiteTexture);
  EXPECT_EQ(model->boundsMax, glm::vec3(1.0f, 1.0f, 0.0f));
  const std::vector<ModelVertex> vertices = vertexBuffer(*model);
  ASSERT_EQ(vertices.size(), 4u);
  // The curve is a plain power of 2.2, which turns 0.5 into about 0.218.
  EXPECT_NEAR(vertices[0].colour.r, std::pow(0.5f, 2.2f), 1e-5f);
  // The negative channel has to be clamped before the power is taken, because a negative base with
  // a fractional exponent gives NaN, which would fail this comparison.
  EXPECT_EQ(vertices[0].colour.g, 0.0f);
  EXPECT_EQ(vertices[0].colour.b, 1.0f);

  GlSpy spy;
  // The second lookup must return the same address without any GL call, which rules out a second
  // upload.
  EXPECT_EQ(m.cache.get(0), model);
  EXPECT_TRUE(spy.calls().empty());
}

TEST(ModelCache, FailedLoadIsRememberedAndNotRetried) {
  LooseModels m;
  m.folder.file("broken.obj", "this is not a model\n");
  m.scan();
  // A failed load reports on stderr. Capturing it keeps the test log quiet and lets the text be
  // checked.
  testing::internal::CaptureStderr();
  EXPECT_EQ(m.cache.get(0), nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
  // The rest of the message is left open.
  EXPECT_EQ(err.rfind("model broken.obj: ", 0), 0u) << err;
  ASSERT_EQ(m.cache.gpuModels.size(), 1u);
  // The failure is kept as an entry with loaded false, and this entry is what lets the next lookup
  // return null without reading the file.
  EXPECT_FALSE(m.cache.gpuModels.at(0).loaded);

  // Repairing the file changes nothing for the rest of the run.
  m.square("broken", "1 1 1");
  testing::internal::CaptureStderr();
  // The file is valid now and index 0 is still the same entry, since no new scan was made. A null
  // result with nothing on stderr shows that the loader did not run again.
  EXPECT_EQ(m.cache.get(0), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(ModelCache, TexturesAreSharedAndAlphaTestedBelow250) {
  LooseModels m;
  // The two pictures sit on either side of the limit: a lowest alpha of 249 turns the alpha test
  // on, 250 leaves it off.
  m.picture("cut.png", 249);
  m.picture("solid.png", 250);
  m.square("a", "1 1 1", "cut.png");
  m.square("b", "1 1 1", "cut.png");
  m.square("c", "1 1 1", "solid.png");
  m.square("d", "1 1 1", "missing.png");
  m.scan();
  // The indices are looked up by name, so the test does not depend on the order in which the scan
  // lists the files.
  const int32_t a = AssetCatalog::find("a"), b = AssetCatalog::find("b"),
                c = AssetCatalog::find("c"), d = AssetCatalog::find("d");
  const GpuModel* ma = m.cache.get(a);
  const GpuModel* mb = m.cache.get(b);
  const GpuModel* mc = m.cache.get(c);
  const GpuModel* md = m.cache.get(d);
  // All four pointers are used after the last load, so the address of a cached model has to
  // survive later insertions.
  ASSERT_TRUE(ma && mb && mc && md);
  EXPECT_TRUE(ma->parts[0].alphaTest);
  EXPECT_NE(ma->parts[0].texture, m.cache.whiteTexture);
  EXPECT_EQ(mb->parts[0].texture, ma->parts[0].texture);  // decoded and uploaded once
  EXPECT_FALSE(mc->parts[0].alphaTest);
  EXPECT_NE(mc->parts[0].texture, ma->parts[0].texture);
  // An image that cannot be read leaves the vertex colours alone.
  EXPECT_EQ(md->parts[0].texture, m.cache.whiteTexture);
  EXPECT_FALSE(md->parts[0].alphaTest);
}

// Thumbnails need a started renderer over the laid-out assets.
class ModelThumbnailTest : public testing::Test {
 protected:
  // The tests ask for the indices 0, 1 and 2, so three entries are the least they can work with.
  // The renderer member is initialised before SetUp runs, so the fixture renderer has been
  // obtained by then.
  void SetUp() override { ASSERT_GE(AssetCatalog::entries().size(), 3u); }
  void TearDown() override { EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)); }
  Renderer* renderer = &fixtureRenderer();
};

// The thumbnails live in the shared renderer. The counts below hold only if the indices 0 to 2
// have not been drawn by an earlier test.
TEST_F(ModelThumbnailTest, BudgetBoundsTheThumbnailsMadePerFrame) {
  Renderer& r = *renderer;
  int32_t budget = 0;
  // With nothing left to spend, the answer is 0 and no entry is stored. That missing entry
  // separates "not yet" from a failure, which is stored as 0.
  EXPECT_EQ(r.modelThumbnail(0, budget), 0u);
  EXPECT_EQ(r.thumbnails.count(0), 0u);  // asked again on a later frame

  // A budget of 2 pays for the first two requests, going 2, 1, 0. The third finds 0 and is put off
  // like the one above.
  budget = 2;
  const uint32_t first = r.modelThumbnail(0, budget);
  const uint32_t second = r.modelThumbnail(1, budget);
  const uint32_t third = r.modelThumbnail(2, budget);
  EXPECT_NE(first, 0u);
  EXPECT_NE(second, 0u);
  EXPECT_EQ(third, 0u);
  EXPECT_EQ(budget, 0);
  EXPECT_EQ(r.thumbnails.count(2), 0u);

  // Made ones come back at once, without budget.
  EXPECT_EQ(r.modelThumbnail(0, budget), first);
  budget = 2;
  EXPECT_NE(r.modelThumbnail(2, budget), 0u);
  // Only the new thumbnail for index 2 was paid for, so the budget falls from 2 to 1.
  EXPECT_EQ(budget, 1);
}

TEST_F(ModelThumbnailTest, OutsideTheCatalogueIsAFailureCachedAsZero) {
  Renderer& r = *renderer;
  // The size of the catalogue is the first index past its end.
  const auto outside = int32_t(AssetCatalog::entries().size());
  int32_t budget = 1;
  EXPECT_EQ(r.modelThumbnail(outside, budget), 0u);
  // A failed attempt costs as much as a successful one, so a run of bad entries cannot exceed the
  // limit of a frame either.
  EXPECT_EQ(budget, 0);
  ASSERT_EQ(r.thumbnails.count(outside), 1u);
  budget = 1;
  EXPECT_EQ(r.modelThumbnail(outside, budget), 0u);
  EXPECT_EQ(budget, 1);  // not tried again
}

TEST_F(ModelThumbnailTest, DrawsTheModelOnTheDarkBackgroundAndRestoresTheTarget) {
  Renderer& r = *renderer;
  const int32_t tree = AssetCatalog::find("tree_oak");
  ASSERT_GE(tree, 0);
  GLint viewport[4] = {0, 0, 0, 0};
  // An unusual viewport size makes it visible if the thumbnail pass leaves its own viewport
  // behind.
  glViewport(0, 0, 320, 200);
  // A cut in the view (at the foot of the tree) does not reach the picture.
  const float clipY = r.frameParams.clipY;
  r.frameParams.clipY = 0.5f;
  int32_t budget = 1;
  // A cached picture would be returned without drawing. Dropping the entry forces the draw that
  // this test is about.
  r.thumbnails.erase(tree);
  const uint32_t texture = r.modelThumbnail(tree, budget);
  // Put back before the next ASSERT, which would leave the test early and hand the changed cut to
  // later tests through the shared renderer.
  r.frameParams.clipY = clipY;
  ASSERT_NE(texture, 0u);
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 320);
  EXPECT_EQ(viewport[3], 200);
  GLint bound = -1;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(bound, 0);

  // The size has to match the thumbnail's 128 x 128, because glGetTexImage writes the whole level
  // into this memory whatever its size. Each row is 128 * 4 = 512 bytes, the step used for the
  // flip below.
  RgbaImage picture = RgbaImage::filled(128, 128, 0, 0, 0, 0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, picture.pixels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  // GL rows run bottom up; the picture top down.
  for (int y = 0; y < 64; ++y)
    std::swap_ranges(picture.pixels.begin() + y * 512, picture.pixels.begin() + (y + 1) * 512,
                     picture.pixels.begin() + (127 - y) * 512);
  const Rgba background = {41, 46, 54, 255};
  EXPECT_EQ(pixelAt(picture, 1, 1), background);
  // Counts the pixels of the central 64 x 64 square that differ from the background. More than a
  // quarter of them, 1024 of 4096, must belong to the tree, so an empty or tiny picture fails.
  int modelPixels = 0;
  for (int y = 32; y < 96; ++y)
    for (int x = 32; x < 96; ++x) modelPixels += pixelAt(picture, x, y) != background;
  EXPECT_GT(modelPixels, 64 * 64 / 4);
  writeTestOutput(picture, "thumbnail_tree_oak");
}
