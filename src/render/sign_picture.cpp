/*
 * Draws road signs by laying flat shapes over each other on a SignCanvas, so the order of the
 * calls decides what stays visible. drawSign picks a painter by the kind's shape number, and the
 * painter picks the symbol by its key. Nearly all shapes end in SignCanvas::cover as an inside
 * test on canvas coordinates, while texts go through drawText, which needs a loaded SignFont.
 * Nothing here clears the canvas, so a picture expects a fresh one.
 */
#include "render/sign_picture.h"

#include <algorithm>
#include <cmath>

#include "diag/input_file.h"
#include "model/types.h"
#include "render/font_check.h"

namespace tarvane {

namespace {

constexpr SignColour kRed{0.8f, 0.07f, 0.1f};
constexpr SignColour kWhite{0.97f, 0.97f, 0.96f};
constexpr SignColour kBlue{0.06f, 0.3f, 0.66f};
constexpr SignColour kYellow{0.98f, 0.76f, 0.06f};
constexpr SignColour kBlack{0.06f, 0.06f, 0.07f};
constexpr SignColour kGrey{0.55f, 0.56f, 0.58f};
constexpr SignColour kWarningGreen{0.1f, 0.62f, 0.3f};
constexpr SignColour kSignalGreen{0.1f, 0.75f, 0.35f};

void disc(SignCanvas& c, float cx, float cy, float r, SignColour colour) {
  c.cover([=](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r; },
          colour);
}

// r is the outer radius and the width grows inwards: r = 0.5 with width 0.1 covers the distances
// between 0.4 and 0.5.
void ring(SignCanvas& c, float cx, float cy, float r, float width, SignColour colour) {
  c.cover(
      [=](float x, float y) {
        const float d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
        return r - width < d && d < r;
      },
      colour);
}

// |x - cx| < hx and y0 < y < y1.
void box(SignCanvas& c, float cx, float hx, float y0, float y1, SignColour colour) {
  c.cover([=](float x, float y) { return std::fabs(x - cx) < hx && y0 < y && y < y1; }, colour);
}

// w is the half width. The ends are round, so the stroke reaches w beyond both end points.
void stroke(SignCanvas& c, float ax, float ay, float bx, float by, float w, SignColour colour) {
  c.cover([=](float x, float y) { return nearSegment(x, y, ax, ay, bx, by, w); }, colour);
}

// The corners may come in either turning direction, as the even-odd test does not depend on it.
void triangle(SignCanvas& c, float x0, float y0, float x1, float y1, float x2, float y2,
              SignColour colour) {
  fillPolygon(c, SignPolygon{{x0, y0, x1, y1, x2, y2}}, colour);
}

// The band along x + y = f / 0.7071, half-width h, inside the clip.
template <typename Clip>
void risingBand(SignCanvas& c, float f, float h, const Clip& clip, SignColour colour) {
  // With y downwards, the lines of constant x + y climb from lower left to upper right. The factor
  // 0.7071 turns the sum into a distance from the centre line, so f and h are true canvas lengths
  // and a positive f shifts the band to the lower right.
  c.cover([=](float x, float y) { return std::fabs((x + y) * 0.7071f - f) < h && clip(x, y); },
          colour);
}

// The mirror image of risingBand, running from upper left to lower right, and always through the
// centre.
template <typename Clip>
void fallingBand(SignCanvas& c, float h, const Clip& clip, SignColour colour) {
  c.cover([=](float x, float y) { return std::fabs((x - y) * 0.7071f) < h && clip(x, y); }, colour);
}

// Fills the ring between radii 0.36 and 0.56 from angle a to angle b, which is clockwise on screen
// because y points down.
void ringSector(SignCanvas& c, float a, float b, SignColour colour) {
  c.cover(
      [=](float x, float y) {
        const float r = std::sqrt(x * x + y * y);
        if (!(0.36f < r && r < 0.56f)) return false;
        // atan2 jumps at pi, so the angle is raised by whole turns until it is at least a. For a =
        // 2.89 and b = 3.99, a point at -2.9 becomes 3.38 and counts as inside. The angle is only
        // raised, so a must not lie below -pi.
        float angle = std::atan2(y, x);
        while (angle < a) angle += 2.0f * kPi;
        return angle < b;
      },
      colour);
}

void drawStop(SignCanvas& c, const SignFont& font) {
  // The turn by pi / 8 puts flat edges at the top and bottom instead of corners.
  const SignPolygon octagon = regularPolygon(8, 0.98f, kPi / 8.0f);
  fillPolygon(c, octagon, kWhite);
  fillPolygon(c, scalePolygon(octagon, 0.9f), kRed);
  c.drawText(font, "STOP", 0.0f, 0.0f, 0.5f, 1.45f, kWhite);
}

// Nested copies of one diamond, largest first, leave a white rim, a thin black line, a white field
// and a coloured core. The end sign differs by its grey core and the bands across it.
void drawDiamond(SignCanvas& c, const std::string& key) {
  const SignPolygon d{{0.0f, -0.98f, 0.98f, 0.0f, 0.0f, 0.98f, -0.98f, 0.0f}};
  const bool ended = key == "end_priority_road";
  fillPolygon(c, d, kWhite);
  fillPolygon(c, scalePolygon(d, 0.86f), kBlack);
  fillPolygon(c, scalePolygon(d, 0.8f), kWhite);
  fillPolygon(c, scalePolygon(d, 0.55f), ended ? kGrey : kYellow);
  if (!ended) return;
  // The offsets are 0.18 apart and each band is 0.09 wide, so bands and gaps are equal. The clip
  // at 0.8 lies between the white field's corner at 0.784 and the black line's at 0.843, so the
  // band ends run into the black line.
  for (float f : {-0.28f, -0.1f, 0.08f, 0.26f})
    risingBand(
        c, f, 0.045f, [](float x, float y) { return std::fabs(x) + std::fabs(y) < 0.8f; }, kBlack);
}

// Picks the ground by groups of keys and then adds the symbol. A key that no branch knows still
// gets the plain blue disc with its white rim, and "no_vehicles" is just the red ring around
// white.
void drawCircle(SignCanvas& c, const std::string& key, int32_t value, const SignFont& font) {
  if (key == "speed_limit" || key == "no_vehicles" || key == "no_overtaking") {
    disc(c, 0.0f, 0.0f, 0.98f, kRed);
    disc(c, 0.0f, 0.0f, 0.76f, kWhite);
    if (key == "speed_limit")
      c.drawText(font, std::to_string(value), 0.0f, 0.02f, 0.66f, 1.25f, kBlack);
    if (key == "no_overtaking") {
      // The lower box of a car is 0.17 to each side, so the two cars span 0.07 to 0.41 on either
      // side of the centre and keep a gap of 0.14.
      drawCar(c, -0.24f, kRed);
      drawCar(c, 0.24f, kBlack);
    }
  } else if (key == "end_speed_limit") {
    disc(c, 0.0f, 0.0f, 0.98f, kGrey);
    disc(c, 0.0f, 0.0f, 0.92f, kWhite);
    c.drawText(font, std::to_string(value), 0.0f, 0.02f, 0.62f, 1.25f, kGrey);
    // Painted after the number so that the bands cross it. The clip radius is the root of 0.85,
    // about 0.92, the edge of the white disc.
    for (float f : {-0.12f, 0.0f, 0.12f})
      risingBand(
          c, f, 0.035f, [](float x, float y) { return x * x + y * y < 0.85f; }, kBlack);
  } else if (key == "no_entry") {
    disc(c, 0.0f, 0.0f, 0.98f, kRed);
    box(c, 0.0f, 0.66f, -0.17f, 0.17f, kWhite);
  } else if (key == "no_stopping" || key == "no_parking") {
    disc(c, 0.0f, 0.0f, 0.98f, kRed);
    disc(c, 0.0f, 0.0f, 0.78f, kBlue);
    // The clip radius is the root of 0.8, about 0.89. That is between the blue disc's 0.78 and the
    // red disc's 0.98, so the bars merge into the red ring without a gap.
    auto clip = [](float x, float y) { return x * x + y * y < 0.8f; };
    fallingBand(c, 0.11f, clip, kRed);
    if (key == "no_stopping") risingBand(c, 0.0f, 0.11f, clip, kRed);
  } else {
    disc(c, 0.0f, 0.0f, 0.98f, kWhite);
    disc(c, 0.0f, 0.0f, 0.93f, kBlue);
    if (key == "ahead_only") {
      drawArrow(c, 0.0f, 0.62f, 0.0f, -0.62f, 0.12f, kWhite);
    } else if (key == "turn_left" || key == "turn_right") {
      // h mirrors the whole symbol. For a right turn the stem covers x from -0.37 to -0.13, and
      // its top at -0.1 lies within the arrow shaft, which covers y from -0.24 to 0, so the two
      // join.
      const float h = key == "turn_left" ? -1.0f : 1.0f;
      box(c, -0.25f * h, 0.12f, -0.1f, 0.62f, kWhite);
      drawArrow(c, -0.37f * h, -0.12f, 0.62f * h, -0.12f, 0.12f, kWhite);
    } else if (key == "keep_right") {
      drawArrow(c, -0.4f, -0.4f, 0.42f, 0.42f, 0.12f, kWhite);
    } else if (key == "roundabout") {
      for (int32_t i = 0; i < 3; ++i) {
        // 2.0944 is a third of a full turn. Each arc takes 1.1 radians and its head 0.35 more,
        // which leaves about 0.64 radians free before the next arc starts.
        const float a = 2.0944f * float(i) - 1.3f;
        const float b = a + 1.1f;
        ringSector(c, a, b, kWhite);
        // The tip lies on the middle radius 0.46, ahead of the arc's end, and the base runs from
        // 0.24 to 0.68, so it stands out 0.12 on both sides of the ring.
        triangle(c, 0.46f * std::cos(b + 0.35f), 0.46f * std::sin(b + 0.35f), 0.24f * std::cos(b),
                 0.24f * std::sin(b), 0.68f * std::cos(b), 0.68f * std::sin(b), kWhite);
      }
    }
  }
}

// Every key gets the red triangle with its white field; a key without a branch below stays without
// a symbol.
void drawWarning(SignCanvas& c, const std::string& key) {
  triangle(c, 0.0f, -0.9f, 0.98f, 0.8f, -0.98f, 0.8f, kRed);
  triangle(c, 0.0f, -0.52f, 0.64f, 0.6f, -0.64f, 0.6f, kWhite);
  if (key == "danger") {
    box(c, 0.0f, 0.07f, -0.28f, 0.22f, kBlack);
    disc(c, 0.0f, 0.38f, 0.08f, kBlack);
  } else if (key == "priority_next") {
    box(c, 0.0f, 0.08f, -0.3f, 0.5f, kBlack);
    c.cover([](float x, float y) { return std::fabs(y - 0.12f) < 0.07f && std::fabs(x) < 0.3f; },
            kBlack);
  } else if (key == "pedestrians") {
    drawFigure(c, 0.0f, 0.2f, 0.62f, kBlack, true);
  } else if (key == "children") {
    drawFigure(c, -0.12f, 0.2f, 0.62f, kBlack, true);
    // Feet are at y + 0.5 * s: 0.51 for the first figure and 0.505 for this smaller one, so both
    // seem to stand on the same ground.
    drawFigure(c, 0.2f, 0.28f, 0.45f, kBlack, true);
  } else if (key == "cyclists") {
    drawBicycle(c, 0.0f, 0.22f, 0.62f);
  } else if (key == "road_works") {
    drawFigure(c, -0.05f, 0.22f, 0.55f, kBlack, false);
    box(c, 0.0f, 0.4f, 0.42f, 0.5f, kBlack);
  } else if (key == "signals_ahead") {
    box(c, 0.0f, 0.16f, -0.3f, 0.52f, kBlack);
    const SignColour lamps[3] = {kRed, kYellow, kWarningGreen};
    // The lamps sit at y = -0.17, 0.09 and 0.35, which keeps all three within the black box from
    // -0.3 to 0.52.
    for (int32_t k = 0; k < 3; ++k) disc(c, 0.0f, 0.26f * float(k) - 0.17f, 0.09f, lamps[k]);
  }
}

void drawSquare(SignCanvas& c, const std::string& key, const SignFont& font) {
  box(c, 0.0f, 0.96f, -0.96f, 0.96f, kWhite);
  box(c, 0.0f, 0.88f, -0.88f, 0.88f, kBlue);
  if (key == "parking") {
    c.drawText(font, "P", 0.0f, 0.02f, 1.1f, 1.4f, kWhite);
  } else if (key == "pedestrian_crossing") {
    triangle(c, 0.0f, -0.72f, 0.72f, 0.66f, -0.72f, 0.66f, kWhite);
    // The four stripes lie below the figure, whose leg lines end at 0.02 + 0.31 = 0.33, and above
    // the triangle's base at 0.66.
    for (float f : {-0.36f, -0.12f, 0.12f, 0.36f}) box(c, f, 0.07f, 0.48f, 0.6f, kBlack);
    drawFigure(c, 0.0f, 0.02f, 0.62f, kBlack, true);
  }
}

}  // namespace

bool SignFont::load(const std::string& path) {
  // The old state is dropped first, so a failed second load does not leave the previous font in
  // use. plausibleFont has to pass before stbtt_InitFont, because stb_truetype follows the offsets
  // in the data without range checks.
  loaded = false;
  info = stbtt_fontinfo{};
  bytes.clear();
  if (!readInputFile(path, kFontFileMaxBytes, bytes, nullptr) || !plausibleFont(bytes)) {
    bytes.clear();
    return false;
  }
  // info now points into bytes, so bytes must not be changed or resized while the font is in use.
  loaded = stbtt_InitFont(&info, bytes.data(), 0) != 0;
  return loaded;
}

// Counts the edges crossed by a ray going right from the point; an odd count means inside. j
// trails i by one, starting at the last corner, which closes the outline.
bool SignPolygon::contains(float x, float y) const {
  const size_t n = xy.size() / 2;
  bool inside = false;
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const float xi = xy[2 * i], yi = xy[2 * i + 1];
    const float xj = xy[2 * j], yj = xy[2 * j + 1];
    // The first half is true only when the edge's ends lie on different sides of y, so the
    // division never meets a horizontal edge. A corner exactly at the height of y is not counted
    // twice: from the centre of the drawDiamond outline, only the edge from (0.98, 0) to (0, 0.98)
    // counts, giving inside.
    if ((y < yi) != (y < yj) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

SignPolygon regularPolygon(int32_t n, float r, float rotation) {
  SignPolygon p;
  for (int32_t i = 0; i < n; ++i) {
    const float a = 2.0f * kPi * float(i) / float(n) + rotation;
    p.xy.push_back(r * std::cos(a));
    p.xy.push_back(r * std::sin(a));
  }
  return p;
}

// Scales about the canvas centre, so only a polygon centred there shrinks in place.
SignPolygon scalePolygon(const SignPolygon& polygon, float factor) {
  SignPolygon p = polygon;
  for (float& v : p.xy) v *= factor;
  return p;
}

bool nearSegment(float x, float y, float ax, float ay, float bx, float by, float w) {
  const float dx = bx - ax;
  const float dy = by - ay;
  // t is the nearest point's place along the segment, held to 0..1 so that the ends become round.
  // The small floor avoids dividing by zero when a and b coincide; the test is then a disc around
  // a.
  const float t =
      std::clamp(((x - ax) * dx + (y - ay) * dy) / std::max(dx * dx + dy * dy, 1e-9f), 0.0f, 1.0f);
  const float ex = ax + t * dx - x;
  const float ey = ay + t * dy - y;
  return ex * ex + ey * ey <= w * w;
}

// pixels takes its length from size, which relies on size being declared first in the struct. A
// negative n gives an empty canvas.
SignCanvas::SignCanvas(int32_t n) : size(std::max(n, 0)), pixels(size_t(size) * size * 4, 0.0f) {}

// Measures the line in font units, fits the scale, then blends the glyphs from left to right. Each
// byte is looked up as one code point, which suits the digits and capitals drawn here; text in a
// multi-byte encoding would not be decoded.
void SignCanvas::drawText(const SignFont& font, const std::string& text, float x, float y,
                          float height, float maxWidth, SignColour colour) {
  if (!font.loaded || size <= 0) return;
  const float n = float(size);
  int ascent = 0, descent = 0, lineGap = 0;
  stbtt_GetFontVMetrics(&font.info, &ascent, &descent, &lineGap);
  const float span = 0.72f * float(ascent - descent);
  if (!(span > 0.0f)) return;
  // The canvas is 2 units across, so a height of 0.5 on 128 pixels is 32 pixels, and scale is the
  // number of pixels per font unit that stretches span to that.
  float scale = height * n / 2.0f / span;
  float advance = 0.0f;  // font units
  for (unsigned char ch : text) {
    int adv = 0, bearing = 0;
    stbtt_GetCodepointHMetrics(&font.info, ch, &adv, &bearing);
    advance += float(adv);
  }
  float width = advance * scale;
  const float limit = maxWidth * n / 2.0f;
  if (width > limit) {
    scale *= limit / width;
    width = limit;
  }
  float pen = (x + 1.0f) * n / 2.0f - width / 2.0f;
  // The baseline lies almost half the text height below the centre. For 32 pixels centred at row
  // 64 it is 64 + 15.52, rounded to 80. The scale is read after any shrinking, so narrowed text
  // stays centred.
  const int baseline = int(std::lround((y + 1.0f) * n / 2.0f + 0.97f * 0.5f * span * scale));
  for (unsigned char ch : text) {
    // The whole part of the pen picks the pixel column and the fraction goes to the rasteriser, so
    // the spacing between letters is not rounded.
    const float origin = std::floor(pen);
    int w = 0, h = 0, xoff = 0, yoff = 0;
    unsigned char* bitmap = stbtt_GetCodepointBitmapSubpixel(&font.info, scale, scale, pen - origin,
                                                             0.0f, ch, &w, &h, &xoff, &yoff);
    // A glyph without an outline, such as a space, yields no bitmap; the pen still moves on by its
    // advance.
    for (int j = 0; bitmap && j < h; ++j) {
      const int row = baseline + yoff + j;
      if (row < 0 || row >= size) continue;
      for (int i = 0; i < w; ++i) {
        const int col = int(origin) + xoff + i;
        if (col < 0 || col >= size) continue;
        const float a = float(bitmap[j * w + i]) / 255.0f;
        float* p = &pixels[(size_t(col) + size_t(row) * size_t(size)) * 4];
        p[0] = p[0] * (1.0f - a) + colour.r * a;
        p[1] = p[1] * (1.0f - a) + colour.g * a;
        p[2] = p[2] * (1.0f - a) + colour.b * a;
        // Keeps the larger alpha, so text on an opaque sign leaves it opaque.
        p[3] = std::max(p[3], a);
      }
    }
    if (bitmap) stbtt_FreeBitmap(bitmap, nullptr);
    int adv = 0, bearing = 0;
    stbtt_GetCodepointHMetrics(&font.info, ch, &adv, &bearing);
    pen += float(adv) * scale;
  }
}

void fillPolygon(SignCanvas& canvas, const SignPolygon& polygon, SignColour colour) {
  canvas.cover([&](float x, float y) { return polygon.contains(x, y); }, colour);
}

void drawArrow(SignCanvas& canvas, float sx, float sy, float tx, float ty, float w,
               SignColour colour) {
  float ux = tx - sx;
  float uy = ty - sy;
  const float len = std::sqrt(ux * ux + uy * uy);
  // With start and tip in the same place the direction stays zero, and only a dot of radius w is
  // drawn.
  if (len > 0.0f) {
    ux /= len;
    uy /= len;
  }
  // The shaft stops at the base of the head, 2.6 * w before the tip, so that its round end stays
  // hidden inside the head. With w = 0.12 and the tip at y = -0.62, an upward shaft ends at
  // -0.308.
  const float ex = tx - 2.6f * w * ux;
  const float ey = ty - 2.6f * w * uy;
  stroke(canvas, sx, sy, ex, ey, w, colour);
  // A vector across the arrow, giving the head a base 4.8 * w wide.
  const float px = -uy * 2.4f * w;
  const float py = ux * 2.4f * w;
  triangle(canvas, tx, ty, ex + px, ey + py, ex - px, ey - py, colour);
}

void drawCar(SignCanvas& canvas, float x, SignColour colour) {
  box(canvas, x, 0.17f, -0.12f, 0.18f, colour);
  box(canvas, x, 0.11f, -0.3f, 0.0f, colour);
}

// All lengths scale with s around (x, y): the head's top is 0.53 * s above and the leg lines end
// 0.5 * s below. striding only widens the legs and one arm.
void drawFigure(SignCanvas& canvas, float x, float y, float s, SignColour colour, bool striding) {
  disc(canvas, x, y - 0.42f * s, 0.11f * s, colour);
  const float w = 0.075f * s;
  const float neckY = y - 0.26f * s;
  const float hipY = y + 0.12f * s;
  const float arm = striding ? 0.2f : 0.15f;
  const float back = striding ? 0.2f : 0.08f;
  const float front = striding ? 0.22f : 0.08f;
  stroke(canvas, x, neckY, x, hipY, w, colour);
  stroke(canvas, x, neckY, x - arm * s, y + 0.02f * s, w, colour);
  stroke(canvas, x, neckY, x + 0.2f * s, y - 0.02f * s, w, colour);
  stroke(canvas, x, hipY, x - back * s, y + 0.5f * s, w, colour);
  stroke(canvas, x, hipY, x + front * s, y + 0.5f * s, w, colour);
}

// Both hubs are level at y + 0.2 * s, and the frame strokes meet in one point between them.
void drawBicycle(SignCanvas& canvas, float x, float y, float s) {
  ring(canvas, x - 0.3f * s, y + 0.2f * s, 0.22f * s, 0.06f * s, kBlack);
  ring(canvas, x + 0.3f * s, y + 0.2f * s, 0.22f * s, 0.06f * s, kBlack);
  const float w = 0.04f * s;
  stroke(canvas, x - 0.3f * s, y + 0.2f * s, x - 0.05f * s, y - 0.12f * s, w, kBlack);
  stroke(canvas, x - 0.05f * s, y - 0.12f * s, x + 0.3f * s, y + 0.2f * s, w, kBlack);
  stroke(canvas, x - 0.05f * s, y - 0.12f * s, x + 0.22f * s, y - 0.14f * s, w, kBlack);
  disc(canvas, x + 0.02f * s, y - 0.45f * s, 0.1f * s, kBlack);
}

void drawSign(SignCanvas& canvas, const SignKind& kind, int32_t value, const SignFont& font) {
  // The numbers are the catalogue's shape codes, so a new code there needs a case here. Cases 1, 6
  // and 7 ignore the key, so all their kinds look alike.
  switch (kind.shape) {
    case 0:
      drawStop(canvas, font);
      break;
    case 1:
      triangle(canvas, -0.98f, -0.8f, 0.98f, -0.8f, 0.0f, 0.9f, kRed);
      triangle(canvas, -0.62f, -0.6f, 0.62f, -0.6f, 0.0f, 0.47f, kWhite);
      break;
    case 2:
      drawDiamond(canvas, kind.key);
      break;
    case 3:
      drawCircle(canvas, kind.key, value, font);
      break;
    case 4:
      drawWarning(canvas, kind.key);
      break;
    case 5:
      drawSquare(canvas, kind.key, font);
      break;
    case 6:
      box(canvas, 0.0f, 0.98f, -0.36f, 0.36f, kWhite);
      box(canvas, 0.0f, 0.92f, -0.3f, 0.3f, kBlue);
      drawArrow(canvas, -0.66f, 0.0f, 0.72f, 0.0f, 0.1f, kWhite);
      break;
    case 7: {
      box(canvas, 0.0f, 0.34f, -0.94f, 0.94f, kBlack);
      const SignColour lamps[3] = {kRed, kYellow, kSignalGreen};
      // The lamps sit at -0.58, 0 and 0.58 with radius 0.22, clear of each other and of the box
      // ends at 0.94.
      for (int32_t k = 0; k < 3; ++k) disc(canvas, 0.0f, 0.58f * float(k - 1), 0.22f, lamps[k]);
      break;
    }
    default:
      break;
  }
}

}  // namespace tarvane
