#pragma once

#include <stb_truetype.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model/catalog.h"

namespace tarvane {

// Road-sign pictures, painted procedurally on a float canvas. Shapes are
// given in canvas units: a square from -1 to 1 on both axes, x to the right,
// y downwards.

// The font of the sign texts. Not copyable: the font info points into bytes.
struct SignFont {
  stbtt_fontinfo info{};
  std::vector<unsigned char> bytes;
  bool loaded = false;  // false when the file was missing, empty or no font

  SignFont() = default;
  SignFont(const SignFont&) = delete;
  SignFont& operator=(const SignFont&) = delete;

  // Reads the whole file and opens its first font; a failure leaves it unloaded.
  bool load(const std::string& path);
};

struct SignPolygon {
  std::vector<float> xy;  // (x, y) pairs

  // Even-odd crossing test; an empty polygon contains nothing.
  bool contains(float x, float y) const;
};

SignPolygon regularPolygon(int32_t n, float r, float rotation);
SignPolygon scalePolygon(const SignPolygon& polygon, float factor);
// Within w of the segment a-b (ends included).
bool nearSegment(float x, float y, float ax, float ay, float bx, float by, float w);

struct SignColour {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
};

// An N x N picture: RGBA floats in 0..1, not premultiplied, row 0 at the
// top; transparent black when made.
struct SignCanvas {
  int32_t size = 0;
  std::vector<float> pixels;

  explicit SignCanvas(int32_t n);

  // Blends the colour over every pixel by the share of its 16 sample points
  // (a 4 x 4 grid) for which inside(x, y) holds, times the opacity.
  template <typename Inside>
  void cover(const Inside& inside, SignColour colour, float opacity = 1.0f) {
    const float n = float(size);
    for (int32_t row = 0; row < size; ++row) {
      for (int32_t col = 0; col < size; ++col) {
        int32_t k = 0;
        for (int32_t j = 0; j < 4; ++j) {
          const float y = 2.0f * (float(row) + (float(j) + 0.5f) / 4.0f) / n - 1.0f;
          for (int32_t i = 0; i < 4; ++i) {
            const float x = 2.0f * (float(col) + (float(i) + 0.5f) / 4.0f) / n - 1.0f;
            k += inside(x, y) ? 1 : 0;
          }
        }
        if (k == 0) continue;
        const float c = float(k) / 16.0f * opacity;
        float* p = &pixels[(size_t(col) + size_t(row) * size_t(size)) * 4];
        p[0] = p[0] * (1.0f - c) + colour.r * c;
        p[1] = p[1] * (1.0f - c) + colour.g * c;
        p[2] = p[2] * (1.0f - c) + colour.b * c;
        p[3] = p[3] * (1.0f - c) + c;
      }
    }
  }

  // A line of text centred on (x, y), `height` canvas units tall, shrunk to
  // maxWidth when wider. Nothing without a loaded font.
  void drawText(const SignFont& font, const std::string& text, float x, float y, float height,
                float maxWidth, SignColour colour);
};

void fillPolygon(SignCanvas& canvas, const SignPolygon& polygon, SignColour colour);
// Shaft and head from start to tip, the shaft of half-width w.
void drawArrow(SignCanvas& canvas, float sx, float sy, float tx, float ty, float w,
               SignColour colour);
void drawCar(SignCanvas& canvas, float x, SignColour colour);
void drawFigure(SignCanvas& canvas, float x, float y, float s, SignColour colour, bool striding);
void drawBicycle(SignCanvas& canvas, float x, float y, float s);

// Paints the sign kind's picture; only the speed kinds show the value. A
// shape outside the known ones leaves the canvas as it was.
void drawSign(SignCanvas& canvas, const SignKind& kind, int32_t value, const SignFont& font);

}  // namespace tarvane
