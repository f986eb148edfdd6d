// Runs under a virtual X server: the model bounds come from models loaded
// into GL buffers.
#include "tools/ui/prop_bounds.h"

#include <glad/gl.h>
#include <gtest/gtest.h>

#include <memory>

#include "editor/editor.h"
#include "render/asset_catalog.h"
#include "render/ui/model_cache.h"
#include "support/pick_map.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

// A loose-model catalogue of its own: "crate", a box 2 m wide, 3 m high and
// 4 m deep standing on its origin, and "broken", a file that does not load.
struct PropBoundsTest : testing::Test {
  TempFolder folder;
  ModelCache models;

  void SetUp() override {
    folder.file("crate.obj",
                "v -1 0 -2\nv 1 0 -2\nv 1 3 -2\nv -1 3 -2\n"
                "v -1 0 2\nv 1 0 2\nv 1 3 2\nv -1 3 2\n"
                "f 1 2 3\nf 1 3 4\nf 5 6 7\nf 5 7 8\nf 1 2 6\nf 1 6 5\n");
    folder.file("broken.obj", "f 9 9 9\n");
    AssetCatalog::setAllowUnverified(true);
    AssetCatalog::scan(folder.str());
    AssetCatalog::setAllowUnverified(false);
    models.assetRoot = folder.str();
    glGenBuffers(1, &models.instanceBuffer);
  }
  void TearDown() override {
    glDeleteBuffers(1, &models.instanceBuffer);
    for (auto& [index, model] : models.gpuModels) {
      glDeleteVertexArrays(1, &model.vao);
      glDeleteBuffers(1, &model.vbo);
      glDeleteBuffers(1, &model.ebo);
    }
    AssetCatalog::scan(folder / "gone");
  }
};

}  // namespace

TEST_F(PropBoundsTest, ReadsTheLoadedModelsBoundsAndScale) {
  const PropBoundsLookup lookup = modelCacheBounds(models);
  // By id and by bare name, as map files name models.
  for (const char* name : {"misc/crate", "crate"}) {
    vec3 lo(0.0f), hi(0.0f);
    float scale = 0.0f;
    ASSERT_TRUE(lookup(name, lo, hi, scale)) << name;
    EXPECT_EQ(lo, vec3(-1.0f, 0.0f, -2.0f)) << name;
    EXPECT_EQ(hi, vec3(1.0f, 3.0f, 2.0f)) << name;
    EXPECT_EQ(scale, 1.0f) << name;
  }
  EXPECT_EQ(models.gpuModels.size(), 1u);
}

TEST_F(PropBoundsTest, UnknownAndBrokenModelsHaveNoBounds) {
  const PropBoundsLookup lookup = modelCacheBounds(models);
  for (const char* name : {"misc/absent", "", "misc/broken", "broken"}) {
    vec3 lo(7.0f), hi(7.0f);
    float scale = 7.0f;
    EXPECT_FALSE(lookup(name, lo, hi, scale)) << name;
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(PropBoundsTest, AnEditorWithTheLookupPicksTheProp) {
  PickMap map{false};
  map.net.props[0].model = "misc/crate";
  auto editor = std::make_unique<Editor>(nullptr);
  editor->network = map.net;
  editor->geoCache.gpuUpload = false;
  editor->geoCache.update(editor->network);
  editor->camera = map.camera;
  editor->viewportSize = map.viewport;
  editor->mode = ModeView;  // no node handle in front of the prop
  vec2 pixel(0.0f);
  ASSERT_TRUE(editor->worldToScreen(map.net.props[0].pos + vec3(0.0f, 2.5f, 0.0f), pixel));

  EXPECT_NE(editor->pickAt(pixel).kind, ItemProp);
  editor->propBounds = modelCacheBounds(models);
  const PickHit hit = editor->pickAt(pixel);
  EXPECT_EQ(hit.kind, ItemProp);
  EXPECT_EQ(hit.id, map.prop);
}
