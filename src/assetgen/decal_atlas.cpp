#include "assetgen/decal_atlas.h"

#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/enums.h"
#include "render/font_check.h"
#include "render/model_texture.h"

namespace tarvane {

namespace {

using Polygon = std::vector<glm::vec2>;

// Paint rectangles of the line bands and the crosswalk stripe, in pixels.
constexpr int kWhiteBandY = 18, kWhiteBandH = 40;
constexpr int kYellowBandY = 480, kYellowBandH = 25;
constexpr int kStripeX = 36, kStripeY = 160, kStripeW = 58, kStripeH = 296;
const uint8_t kYellow[3] = {242, 194, 38};

struct PixelRect {
  int x, y, w, h;
};

PixelRect decalRect(int kind) {
  const DecalKind* k = decalKind(kind);
  return {static_cast<int>(k->atlasX), static_cast<int>(k->atlasY), static_cast<int>(k->atlasW),
          static_cast<int>(k->atlasH)};
}

// Paint with coverage c (0..1) at a pixel: alpha grows to the coverage.
void paint(RgbaImage& atlas, int x, int y, float c) {
  if (x < 0 || y < 0 || x >= atlas.width || y >= atlas.height || c <= 0.0f) return;
  uint8_t& a = atlas.pixels[(static_cast<size_t>(y) * atlas.width + x) * 4 + 3];
  a = std::max<uint8_t>(a, static_cast<uint8_t>(std::min(c, 1.0f) * 255.0f + 0.5f));
}

void fillRect(RgbaImage& atlas, int x, int y, int w, int h) {
  for (int yy = y; yy < y + h; ++yy)
    for (int xx = x; xx < x + w; ++xx) paint(atlas, xx, yy, 1.0f);
}

bool inside(const Polygon& poly, float x, float y) {
  bool in = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const glm::vec2 a = poly[i], b = poly[j];
    if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}

// The union of the polygons (atlas pixels), clipped to the rectangle,
// antialiased with 4 x 4 samples a pixel.
void fillPolygons(RgbaImage& atlas, const PixelRect& clip, const std::vector<Polygon>& polys) {
  for (int y = clip.y; y < clip.y + clip.h; ++y)
    for (int x = clip.x; x < clip.x + clip.w; ++x) {
      int hits = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
          const float px = x + (sx + 0.5f) / 4.0f, py = y + (sy + 0.5f) / 4.0f;
          for (const Polygon& p : polys)
            if (inside(p, px, py)) {
              ++hits;
              break;
            }
        }
      paint(atlas, x, y, hits / 16.0f);
    }
}

// Polygons drawn upright (forward up) in a w x h box, moved into the rectangle;
// a turned rectangle holds the picture a quarter turn clockwise, forward to
// the right, so the picture's (x, y) lands at (rect width - y, x).
std::vector<Polygon> place(std::vector<Polygon> polys, const PixelRect& r, bool turned) {
  for (Polygon& p : polys)
    for (glm::vec2& v : p)
      v = turned ? glm::vec2(r.x + r.w - v.y, r.y + v.x) : glm::vec2(r.x + v.x, r.y + v.y);
  return polys;
}

Polygon box(float x0, float y0, float x1, float y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// Arrow straight, 104 x 236: a shaft and a head.
std::vector<Polygon> straightArrow() {
  return {box(35, 92, 69, 230), {{6, 100}, {52, 6}, {98, 100}}};
}

// Arrow right, 200 x 246: up from the bottom, then right. Its lower right
// corner stays empty (the straight+left picture overlaps it there).
std::vector<Polygon> rightArrow() {
  return {box(34, 96, 70, 240),
          {{34, 120}, {34, 96}, {52, 76}, {128, 76}, {128, 112}, {70, 112}, {70, 120}},
          {{124, 40}, {194, 94}, {124, 148}}};
}

// Arrow straight+left, 202 x 296 upright: a shaft with a head, and a branch
// to the left; its lower left corner stays empty.
std::vector<Polygon> straightLeftArrow() {
  // The branch leaves the shaft's centre at 45 degrees, a band 34 wide
  // ending in a head whose base is square to it.
  return {box(104, 92, 138, 290),
          {{62, 100}, {121, 6}, {180, 100}},
          {{133, 218}, {69, 154}, {45, 178}, {109, 242}},
          {{18, 127}, {91, 138}, {29, 200}}};
}

// Bicycle in side view from strokes, 236 x 228.
void drawBike(RgbaImage& atlas, const PixelRect& r) {
  RgbaImage canvas = RgbaImage::filled(r.w, r.h, 0, 0, 0);
  const glm::vec3 white(1.0f);
  const float hw = 7.0f;
  auto line = [&](glm::vec2 a, glm::vec2 b) { rasterStrokeSegment(canvas, a, b, hw, white); };
  auto wheel = [&](glm::vec2 c, float radius) {
    const int n = 40;
    for (int i = 0; i < n; ++i) {
      const float a0 = 6.2831853f * i / n, a1 = 6.2831853f * (i + 1) / n;
      line(c + radius * glm::vec2(std::cos(a0), std::sin(a0)),
           c + radius * glm::vec2(std::cos(a1), std::sin(a1)));
    }
  };
  const glm::vec2 rear(60, 134), front(176, 134), crank(112, 134), seat(96, 70), head(160, 74);
  wheel(rear, 50);
  wheel(front, 50);
  line(rear, crank);           // chain stay
  line(rear, seat);            // seat stay
  line(crank, seat);           // seat tube
  line(seat, head);            // top tube
  line(crank, head);           // down tube
  line(head, front);           // fork
  line(head, {154, 48});       // stem
  line({146, 46}, {180, 44});  // handlebar
  line({80, 62}, {110, 62});   // saddle
  line(seat, {96, 62});
  for (int y = 0; y < r.h; ++y)
    for (int x = 0; x < r.w; ++x)
      paint(atlas, r.x + x, r.y + y,
            canvas.pixels[(static_cast<size_t>(y) * r.w + x) * 4] / 255.0f);
}

// A word in the bold font, stretched to fill the rectangle less a margin
// (road lettering is long in the driving direction).
void drawWord(RgbaImage& atlas, const stbtt_fontinfo& font, const char* word, const PixelRect& r) {
  const float margin = 8.0f;
  int minX = 0, maxX = 0, minY = 0, maxY = 0, pen = 0;
  bool first = true;
  for (const char* c = word; *c; ++c) {
    int x0, y0, x1, y1, advance, bearing;
    stbtt_GetCodepointBox(&font, *c, &x0, &y0, &x1, &y1);
    stbtt_GetCodepointHMetrics(&font, *c, &advance, &bearing);
    if (first) {
      minX = pen + x0;
      minY = y0;
      maxY = y1;
      first = false;
    }
    minY = std::min(minY, y0);
    maxY = std::max(maxY, y1);
    maxX = pen + x1;
    pen += advance;
    if (c[1]) pen += stbtt_GetCodepointKernAdvance(&font, c[0], c[1]);
  }
  const float sx = (r.w - 2 * margin) / static_cast<float>(maxX - minX);
  const float sy = (r.h - 2 * margin) / static_cast<float>(maxY - minY);
  const float baseline = r.y + margin + maxY * sy;
  const int baseRow = static_cast<int>(std::floor(baseline));
  pen = 0;
  std::vector<unsigned char> glyph;
  for (const char* c = word; *c; ++c) {
    const float originX = r.x + margin + (pen - minX) * sx;
    const int originCol = static_cast<int>(std::floor(originX));
    const float shiftX = originX - originCol, shiftY = baseline - baseRow;
    int x0, y0, x1, y1;
    stbtt_GetCodepointBitmapBoxSubpixel(&font, *c, sx, sy, shiftX, shiftY, &x0, &y0, &x1, &y1);
    const int w = x1 - x0, h = y1 - y0;
    if (w > 0 && h > 0) {
      glyph.assign(static_cast<size_t>(w) * h, 0);
      stbtt_MakeCodepointBitmapSubpixel(&font, glyph.data(), w, h, w, sx, sy, shiftX, shiftY, *c);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const int ax = originCol + x0 + x, ay = baseRow + y0 + y;
          if (ax >= r.x && ax < r.x + r.w && ay >= r.y && ay < r.y + r.h)
            paint(atlas, ax, ay, glyph[static_cast<size_t>(y) * w + x] / 255.0f);
        }
    }
    int advance, bearing;
    stbtt_GetCodepointHMetrics(&font, *c, &advance, &bearing);
    pen += advance;
    if (c[1]) pen += stbtt_GetCodepointKernAdvance(&font, c[0], c[1]);
  }
}

}  // namespace

bool makeDecalAtlas(const std::string& boldFontPath, RgbaImage& atlas, std::string* error) {
  const std::vector<uint8_t> fontData = readFileBytes(boldFontPath);
  stbtt_fontinfo font;
  if (!plausibleFont(fontData) ||
      !stbtt_InitFont(&font, fontData.data(), stbtt_GetFontOffsetForIndex(fontData.data(), 0))) {
    if (error) *error = "cannot read the font " + boldFontPath;
    return false;
  }
  atlas = RgbaImage::filled(kDecalAtlasSize, kDecalAtlasSize, 255, 255, 255, 0);

  // Line bands over the whole width (lines repeat the picture every 8 m).
  fillRect(atlas, 0, kWhiteBandY, kDecalAtlasSize, kWhiteBandH);
  fillRect(atlas, 0, kYellowBandY, kDecalAtlasSize, kYellowBandH);
  for (int y = kYellowBandY; y < kYellowBandY + kYellowBandH; ++y)
    for (int x = 0; x < kDecalAtlasSize; ++x)
      std::copy(kYellow, kYellow + 3,
                &atlas.pixels[(static_cast<size_t>(y) * kDecalAtlasSize + x) * 4]);

  // Crosswalk: eight stripes spread over the decal's rectangle, the first
  // one being the stripe that crosswalk paint repeats.
  const PixelRect crosswalk = decalRect(10);
  const int stripes = 8;
  const float pitch = static_cast<float>(crosswalk.x + crosswalk.w - (kStripeX - crosswalk.x) -
                                         kStripeX - kStripeW) /
                      (stripes - 1);
  for (int i = 0; i < stripes; ++i)
    fillRect(atlas, kStripeX + static_cast<int>(std::lround(i * pitch)), kStripeY, kStripeW,
             kStripeH);

  const PixelRect stopBar = decalRect(9);
  fillRect(atlas, stopBar.x, stopBar.y, stopBar.w, stopBar.h);

  fillPolygons(atlas, decalRect(0), place(straightArrow(), decalRect(0), false));
  fillPolygons(atlas, decalRect(1), place(rightArrow(), decalRect(1), false));
  fillPolygons(atlas, decalRect(4), place(straightLeftArrow(), decalRect(4), true));

  drawWord(atlas, font, "STOP", decalRect(5));
  drawWord(atlas, font, "SLOW", decalRect(6));
  drawWord(atlas, font, "ONLY", decalRect(7));
  drawBike(atlas, decalRect(8));
  return true;
}

}  // namespace tarvane
