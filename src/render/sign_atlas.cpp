/*
 * Paints every sign on its own float canvas and packs the results, converted to bytes, into one
 * square image. buildSignAtlas loads the font once, has drawSign fill a fresh canvas for each
 * cell, and copyCell places it in the grid. The order of the cells is a contract with the code
 * that looks them up: kinds first, then the two speed signs.
 */
#include "render/sign_atlas.h"

#include <algorithm>

#include "diag/log.h"
#include "model/catalog.h"
#include "render/sign_picture.h"

namespace tarvane {

namespace {

uint8_t toByte(float v) { return uint8_t(std::clamp(int(v * 255.0f + 0.5f), 0, 255)); }

void copyCell(const SignCanvas& canvas, int32_t cell, int32_t columns, SignAtlas& atlas) {
  const int32_t n = canvas.size;
  // Cells run row by row: with 8 columns, cell 10 lands in column 2 of row 1.
  const int32_t x0 = (cell % columns) * n;
  const int32_t y0 = (cell / columns) * n;
  for (int32_t row = 0; row < n; ++row)
    for (int32_t col = 0; col < n; ++col) {
      const float* from = &canvas.pixels[(size_t(col) + size_t(row) * size_t(n)) * 4];
      uint8_t* to = &atlas.pixels[(size_t(x0 + col) + size_t(y0 + row) * size_t(atlas.width)) * 4];
      for (int c = 0; c < 4; ++c) to[c] = toByte(from[c]);
    }
}

}  // namespace

SignAtlas buildSignAtlas(const std::string& fontPath, int32_t cellSize) {
  SignFont font;
  if (!font.load(fontPath))
    logMessage("cannot use the sign font %s: the signs are drawn without their texts",
               fontPath.c_str());
  const std::vector<SignKind>& kinds = signKinds();
  const std::vector<int32_t>& speeds = speedLimitChoices();
  const int32_t K = int32_t(kinds.size());
  const int32_t S = int32_t(speeds.size());
  const int32_t columns = signAtlasColumns();
  SignAtlas atlas;
  if (cellSize <= 0) return atlas;
  atlas.width = atlas.height = columns * cellSize;
  atlas.pixels.assign(size_t(atlas.width) * size_t(atlas.height) * 4, 0);

  for (int32_t c = 0; c < K; ++c) {
    SignCanvas canvas(cellSize);
    drawSign(canvas, kinds[size_t(c)], 50, font);
    copyCell(canvas, c, columns, atlas);
  }
  const int32_t limit = signKindIndex("speed_limit");
  const int32_t end = signKindIndex("end_speed_limit");
  for (int32_t s = 0; s < S; ++s) {
    for (int32_t which = 0; which < 2; ++which) {
      const int32_t kind = which == 0 ? limit : end;
      // A catalogue without this key leaves these cells transparent, and the later cells keep
      // their numbers.
      if (kind < 0) continue;
      SignCanvas canvas(cellSize);
      drawSign(canvas, kinds[size_t(kind)], speeds[size_t(s)], font);
      // With K = 30 and S = 10, the end sign for s = 3 is cell 30 + 10 + 3 = 43.
      copyCell(canvas, K + which * S + s, columns, atlas);
    }
  }
  return atlas;
}

}  // namespace tarvane
