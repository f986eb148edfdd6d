/*
 * Generates decals, ground textures and prop models, then measures the results instead of
 * comparing them with stored pictures. The atlas test holds pixels against rectangles from the
 * decal table and from constants, and the ground test weighs the step across the wrap against a
 * step inside. One model test writes OBJ and MTL files to a temporary folder and loads them back
 * for heights, mesh counts and winding; the other reads the generated vertices directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <glm/geometric.hpp>
#include <string>

#include "assetgen/decal_atlas.h"
#include "assetgen/ground_textures.h"
#include "assetgen/prop_models.h"
#include "model/enums.h"
#include "render/model_loader.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

const std::string kBoldFont = std::string(TARVANE_OPEN_SANS_DIR) + "/OpenSans-Bold.ttf";

// Pixels are stored row by row, four bytes each, with alpha last. There is no bounds check, so
// callers must stay inside the image.
int alphaAt(const RgbaImage& image, int x, int y) {
  return image.pixels[(static_cast<size_t>(y) * image.width + x) * 4 + 3];
}

struct Rect {
  int x, y, w, h;
  // Left and top edges belong to the rectangle, right and bottom do not: a band at y 18 with
  // height 40 covers rows 18 to 57.
  bool contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

// The table entry is used without a null check, so kind must run from 0 to kDecalKindCount - 1.
Rect decalRect(int kind) {
  const DecalKind* k = decalKind(kind);
  return {int(k->atlasX), int(k->atlasY), int(k->atlasW), int(k->atlasH)};
}

// Pixel rectangles of the line bands and the crosswalk stripe.
const Rect kWhiteBand{0, 18, 1024, 40}, kYellowBand{0, 480, 1024, 25}, kStripe{36, 160, 58, 296};

}  // namespace

TEST(DecalAtlas, PicturesSitInTheirRectangles) {
  RgbaImage atlas;
  std::string error;
  ASSERT_TRUE(makeDecalAtlas(kBoldFont, atlas, &error)) << error;
  // The loops below index the pixels with a fixed 1024, so a wrong size has to end the test here.
  ASSERT_EQ(atlas.width, 1024);
  ASSERT_EQ(atlas.height, 1024);

  // Bands and the stripe are solid paint; the yellow band is yellow, the
  // rest white (also where transparent, so filtering does not darken edges).
  for (const Rect& r : {kWhiteBand, kYellowBand, kStripe})
    for (int y = r.y; y < r.y + r.h; ++y)
      for (int x = r.x; x < r.x + r.w; x += 7)
        ASSERT_EQ(alphaAt(atlas, x, y), 255) << x << "," << y;
  // Rows 17 and 58 lie just outside the white band and must be fully transparent, which pins both
  // edges to the pixel.
  EXPECT_EQ(alphaAt(atlas, 500, kWhiteBand.y - 1), 0);
  EXPECT_EQ(alphaAt(atlas, 500, kWhiteBand.y + kWhiteBand.h), 0);
  for (int y = 0; y < 1024; ++y)
    for (int x = 0; x < 1024; ++x) {
      // Colour is checked whatever the alpha, because texture filtering blends in the colour of
      // transparent neighbours too.
      const uint8_t* p = &atlas.pixels[(static_cast<size_t>(y) * 1024 + x) * 4];
      if (kYellowBand.contains(x, y)) {
        ASSERT_GT(p[0], p[2] + 100) << "yellow at " << x << "," << y;
      } else {
        ASSERT_TRUE(p[0] == 255 && p[1] == 255 && p[2] == 255) << x << "," << y;
      }
    }

  // Every symbol has paint, and nothing lies outside the rectangles.
  std::vector<Rect> rects{kWhiteBand, kYellowBand, kStripe};
  for (int kind = 0; kind < kDecalKindCount; ++kind) {
    const Rect r = decalRect(kind);
    rects.push_back(r);
    // Alpha above 115 counts as paint, and over a tenth of the rectangle must have it. A symbol
    // that was left out, or drawn elsewhere, leaves its rectangle short.
    int painted = 0;
    for (int y = r.y; y < r.y + r.h; ++y)
      for (int x = r.x; x < r.x + r.w; ++x) painted += alphaAt(atlas, x, y) > 115;
    EXPECT_GT(painted, r.w * r.h / 10) << decalKind(kind)->name;
  }
  for (int y = 0; y < 1024; ++y)
    for (int x = 0; x < 1024; ++x) {
      // Rectangles may overlap, so one hit among all of them is enough; only pixels outside every
      // one must be transparent.
      bool inAny = false;
      for (const Rect& r : rects) inAny = inAny || r.contains(x, y);
      if (!inAny) {
        ASSERT_EQ(alphaAt(atlas, x, y), 0) << x << "," << y;
      }
    }

  // The corner shared by the turn arrows' rectangles stays empty.
  for (int y = 812; y < 824; ++y)
    for (int x = 612; x < 682; ++x) ASSERT_EQ(alphaAt(atlas, x, y), 0) << x << "," << y;

  // A second drawing must match byte for byte, which rules out uninitialised pixels and random
  // state. It also shows that the error pointer may be null.
  RgbaImage again;
  ASSERT_TRUE(makeDecalAtlas(kBoldFont, again, nullptr));
  EXPECT_EQ(again.pixels, atlas.pixels);
}

TEST(DecalAtlas, MissingFontFails) {
  TempFolder dir;
  RgbaImage atlas;
  std::string error;
  EXPECT_FALSE(makeDecalAtlas(dir / "none.ttf", atlas, &error));
  EXPECT_EQ(error, "cannot read the font " + dir / "none.ttf");
  // A file that exists but holds no font must fail as well, so being readable is not enough.
  EXPECT_FALSE(makeDecalAtlas(dir.file("junk.ttf", "not a font"), atlas, &error));
}

// Ground textures repeat without a seam: the step from the last column (row)
// to the first is like any step inside the image.
TEST(GroundTextures, TileSeamlesslyAndRepeatTheirBytes) {
  const int size = 256;
  struct Case {
    const char* name;
    RgbaImage (*make)(int32_t);
  };
  const Case cases[] = {{"asphalt", asphaltBaseColor},
                        {"concrete", concreteBaseColor},
                        {"dirt", dirtBaseColor},
                        {"concrete normal", concreteNormal},
                        {"dirt normal", dirtNormal}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RgbaImage image = c.make(size);
    ASSERT_EQ(image.width, size);
    ASSERT_EQ(image.height, size);
    auto at = [&](int x, int y, int ch) {
      return int(image.pixels[(static_cast<size_t>(y) * size + x) * 4 + ch]);
    };
    // Each sum covers 256 positions in three channels, 768 differences. The inner one compares
    // columns 127 and 128, the seams compare column or row 255 with 0.
    double inner = 0, seamX = 0, seamY = 0;
    for (int i = 0; i < size; ++i)
      for (int ch = 0; ch < 3; ++ch) {
        inner += std::abs(at(size / 2, i, ch) - at(size / 2 - 1, i, ch));
        seamX += std::abs(at(0, i, ch) - at(size - 1, i, ch));
        seamY += std::abs(at(i, 0, ch) - at(i, size - 1, ch));
      }
    // The seam may be 1.6 times as rough as the inside, plus 256 in total, or a third of a level
    // per difference. That allowance keeps a very smooth texture from failing on rounding.
    EXPECT_LT(seamX, inner * 1.6 + size);
    EXPECT_LT(seamY, inner * 1.6 + size);
    for (size_t i = 3; i < image.pixels.size(); i += 4) ASSERT_EQ(image.pixels[i], 255);
    EXPECT_EQ(c.make(size).pixels, image.pixels);
  }
  // Noise on a period repeats exactly.
  for (float x : {0.3f, 2.7f, 5.5f})
    EXPECT_NEAR(periodicNoise(x, 1.25f, 6, 3), periodicNoise(x + 6.0f, 1.25f - 12.0f, 6, 3), 1e-5f);
}

// Each model loads in metres: lamp posts 5 to 9 m, trees 3 to 12 m, with
// faces turned outwards (a positive enclosed volume).
TEST(PropModels, LoadAtPlausibleSizes) {
  TempFolder dir;
  struct Range {
    const char* prefix;
    float lo, hi;
  };
  const Range ranges[] = {{"light-", 5.0f, 9.0f},
                          {"traffic-light", 3.0f, 5.0f},
                          {"tree_", 3.0f, 12.0f},
                          {"plant_", 1.0f, 3.0f}};
  std::vector<NamedModel> models = streetPropModels();
  for (NamedModel& m : vegetationModels()) models.push_back(std::move(m));
  ASSERT_EQ(models.size(), 13u);
  for (const NamedModel& m : models) {
    SCOPED_TRACE(m.name);
    // The OBJ text refers to its MTL file by name, so both must be in the folder under matching
    // names before the model is loaded.
    dir.file(m.name + ".obj", m.model.objText(m.name + ".mtl"));
    dir.file(m.name + ".mtl", m.model.mtlText());
    LoadedModel loaded;
    std::string error;
    ASSERT_TRUE(loadModel(dir / (m.name + ".obj"), dir.str(), loaded, &error)) << error;
    const Range* range = nullptr;
    // A search that may only match at position 0 is a prefix test, so "traffic-light" does not
    // fall into the "light-" range although it contains that word.
    for (const Range& r : ranges)
      if (m.name.rfind(r.prefix, 0) == 0) range = &r;
    ASSERT_NE(range, nullptr);
    const float height = loaded.boundsMax.y - loaded.boundsMin.y;
    EXPECT_GE(height, range->lo);
    EXPECT_LE(height, range->hi);
    EXPECT_NEAR(loaded.boundsMin.y, 0.0f, 0.15f) << "stands on its foot";
    EXPECT_EQ(loaded.meshes.size(), m.model.materials.size()) << "one mesh per colour";

    double volume = 0;
    for (const ModelMesh& mesh : loaded.meshes)
      for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        const glm::vec3 a = mesh.vertices[mesh.indices[i]].position;
        const glm::vec3 b = mesh.vertices[mesh.indices[i + 1]].position;
        const glm::vec3 c = mesh.vertices[mesh.indices[i + 2]].position;
        // Each triangle and the origin span a tetrahedron whose signed volume is a sixth of this
        // product. Over a closed surface the parts outside the solid cancel, and reversing the
        // winding flips the sign.
        volume += glm::dot(a, glm::cross(b, c)) / 6.0;
      }
    EXPECT_GT(volume, 0.0);
  }
}

// Street lights reach over the road on -x; traffic lights face -x.
TEST(PropModels, FacingSides) {
  for (const NamedModel& m : streetPropModels()) {
    SCOPED_TRACE(m.name);
    // Starting at 0 keeps the origin, where the post stands, inside the measured range, so the
    // limits below are reaches from the foot.
    float minX = 0, maxX = 0;
    for (const glm::vec3& v : m.model.vertices) {
      minX = std::min(minX, v.x);
      maxX = std::max(maxX, v.x);
    }
    if (m.name == "traffic-light") {
      EXPECT_LT(minX, -0.3f);
      EXPECT_LT(maxX, 0.2f);
    } else if (m.name.find("double") != std::string::npos) {
      // A double light must reach more than 2 m to both sides; the single ones below must stay
      // within 0.2 m on +x.
      EXPECT_LT(minX, -2.0f);
      EXPECT_GT(maxX, 2.0f);
    } else {
      EXPECT_LT(minX, -2.0f);
      EXPECT_LT(maxX, 0.2f);
    }
  }
}
